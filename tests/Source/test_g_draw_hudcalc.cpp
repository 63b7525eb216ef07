// The race display's element arithmetic: the start lights, the times
// panel's rows, the names' fading, the map aid without a racing line, the
// pace-note arrow ring, the camera icon, the damage ramp, the progress bar,
// the menu panel's values and the replay overlay's panel, bar and order.
#include <gtest/gtest.h>

#include <cmath>

#include "Source/g_draw_hudcalc.h"
#include "Source/g_view.h"

namespace {

TEST(HudCountdown, ShowsTheLightsOfEachSecondAndSlidesThemInAndOut) {
  const struct {
    uint32_t tick;
    bool shown;
    uint32_t image;
    float shift;
  } cases[] = {{159, false, 0, 0},  {160, true, 250, 600}, {239, true, 250, 3.75f * 81}, {320, true, 250, 0},
               {700, true, 252, 0}, {959, true, 253, 0},   {960, true, 254, 0},          {1120, true, 254, 0},
               {1121, true, 254, 3.75f}, {1279, true, 254, 3.75f * 159}, {1280, false, 0, 0}};
  for (const auto& c : cases) {
    const DRAW_COUNTDOWN d = draw_CountdownAt(int32_t(c.tick) - 480);
    EXPECT_EQ(d.shown, c.shown) << c.tick;
    if (!c.shown) continue;
    EXPECT_EQ(d.image, c.image) << c.tick;
    EXPECT_FLOAT_EQ(d.shift, c.shift) << c.tick;
  }
  EXPECT_FALSE(draw_CountdownAt(-5000).shown);
}

TEST(HudTimesPanel, RowFlagsCountsAndHeightFollowTheRaceState) {
  struct Case {
    DRAW_TIMES_STATE s;
    uint32_t flags, rows;
  };
  const Case cases[] = {
      // lap 1, nothing displayed, alone: the race time only
      {{1, -1, false, false, false, false, false, 0, false, 1, 1}, 0x100, 0},
      // lap 1 at a checkpoint with a field of 4: checkpoint time and field
      {{1, 2, false, false, false, false, false, 0, false, 4, 4}, 0x201, 4},
      // lap 3 at the line with a lap reference, 2 cars
      {{3, 0, false, false, false, true, false, 0, false, 2, 2}, 0x219, 4},
      // lap 2 at the line: not yet the lap rows
      {{2, 0, false, false, false, true, false, 0, false, 1, 1}, 0x208, 1},
      // a stage with a race reference, not finished, checkpoint times of 3 drivers
      {{1, -1, false, true, false, false, true, 12345, true, 3, 3}, 0x143, 1 + 3 + 3},
      // the same stage with the reference of no time
      {{1, -1, false, true, false, false, true, 240000, false, 3, 3}, 0x101, 3},
      // finished with a race reference, on a two-lane track
      {{1, -1, true, false, true, false, true, 500, false, 2, 2}, 0x180, 1},
  };
  for (const Case& c : cases) {
    const DRAW_TIMES_ROWS r = draw_TimesPanelRows(c.s, 0);
    EXPECT_EQ(r.flags, c.flags) << c.flags;
    EXPECT_EQ(r.rows, c.rows) << c.flags;
    EXPECT_FLOAT_EQ(r.height, 16.0f + 12.0f * float(c.rows) + 4.0f) << c.flags;
  }
  // Sixteen rows do not fit a 240-unit frame: the rows are cut to what fits.
  const DRAW_TIMES_STATE many{1, 1, false, false, false, false, false, 0, true, 8, 8};
  const DRAW_TIMES_ROWS all = draw_TimesPanelRows(many, 0), fit = draw_TimesPanelRows(many, 120);
  EXPECT_EQ(all.rows, 16u);
  EXPECT_EQ(fit.rows, 8u);
  EXPECT_LE(fit.height, 120.0f);
}

TEST(HudTimesPanel, HeightReachesItsTargetInATenthOfASecond) {
  DRAW_PANEL_HEIGHT h;
  draw_PanelHeightStep(&h, 40.0f, 0.05f);
  EXPECT_FLOAT_EQ(h.shown, 20.0f);
  EXPECT_FALSE(h.settled);
  draw_PanelHeightStep(&h, 40.0f, 0.05f);
  EXPECT_FLOAT_EQ(h.shown, 40.0f);
  EXPECT_TRUE(h.settled);
  draw_PanelHeightStep(&h, 16.0f, 1.0f);  // never past the target
  EXPECT_FLOAT_EQ(h.shown, 16.0f);
}

TEST(HudNames, AlphaFadesOverTheLastTenMetresOfTheRange) {
  EXPECT_EQ(draw_NameAlpha(10.0f, 1.0f, false), 255u);
  EXPECT_EQ(draw_NameAlpha(35.0f, 1.0f, false), 127u);
  EXPECT_EQ(draw_NameAlpha(40.0f, 1.0f, false), 0u);
  EXPECT_EQ(draw_NameAlpha(500.0f, 1.0f, true), 255u);  // a playback sees 1000 m
  EXPECT_EQ(draw_NameAlpha(995.0f, 1.0f, true), 127u);
  EXPECT_EQ(draw_NameAlpha(10.0f, 0.0f, true), 0u);
  EXPECT_EQ(draw_NameAlpha(NAN, 1.0f, false), 0u);
  EXPECT_FLOAT_EQ(draw_OwnNameFactor(0), 0.0f);
  EXPECT_FLOAT_EQ(draw_OwnNameFactor(40), 1.0f);
  EXPECT_FLOAT_EQ(draw_OwnNameFactor(120), 0.5f);
  EXPECT_FLOAT_EQ(draw_OwnNameFactor(160), 0.0f);
}

TEST(HudMap, NoRacingLineDrawsNothingAndIndicesStayInRange) {
  EXPECT_EQ(draw_MapFirstSegment(5, 0, false), -1);
  EXPECT_EQ(draw_MapFirstSegment(5, 0, true), -1);
  EXPECT_EQ(draw_MapSegment(-1, 3, 0, false), 0u);
  EXPECT_EQ(draw_MapFirstSegment(5, 100, false), 89);  // a circuit wraps backwards
  EXPECT_EQ(draw_MapFirstSegment(5, 100, true), 0);    // a stage stops at its start
  EXPECT_EQ(draw_MapFirstSegment(50, 100, false), 34);
  EXPECT_EQ(draw_MapSegment(89, 20, 100, false), 9u);
  EXPECT_EQ(draw_MapSegment(90, 20, 100, true), 99u);
  EXPECT_EQ(draw_MapAlpha(0), 0);
  EXPECT_EQ(draw_MapAlpha(8), 127);
  EXPECT_EQ(draw_MapAlpha(20), 255);
  EXPECT_EQ(draw_MapAlpha(63), 0);
}

TEST(HudArrows, NotesStartHalfASecondApartStackAndOverwriteTheOldest) {
  PACE_NOTE_RING ring;
  draw_ArrowRingClear(&ring);
  ASSERT_EQ(draw_ArrowRingAdd(&ring, 1, 10000), 1);
  ASSERT_EQ(draw_ArrowRingAdd(&ring, 9, 11000), 1);
  ASSERT_EQ(draw_ArrowRingAdd(&ring, 3, 12000), 1);
  // Newest first in ring order: head 0, then 1, then 2.
  EXPECT_EQ(ring.head, 0u);
  EXPECT_EQ(ring.arrows[2].expiry, 65000u);
  EXPECT_EQ(ring.arrows[1].expiry, 70000u);
  EXPECT_EQ(ring.arrows[0].expiry, 75000u);
  EXPECT_FLOAT_EQ(ring.arrows[2].offset, -20.0f);
  EXPECT_FLOAT_EQ(ring.arrows[1].offset, -41.0f);
  EXPECT_FLOAT_EQ(ring.arrows[0].offset, -62.0f);
  // Types outside the pictures are ignored.
  EXPECT_EQ(draw_ArrowRingAdd(&ring, 0, 13000), 0);
  EXPECT_EQ(draw_ArrowRingAdd(&ring, 17, 13000), 0);
  EXPECT_EQ(ring.head, 0u);
  // Two seconds on every arrow has started and settled at its stack place;
  // the second is the mirrored picture of type 9.
  DRAW_ARROW out[3];
  ASSERT_EQ(draw_ArrowRingStep(&ring, 30000, 1.0f, out), 3u);
  EXPECT_EQ(out[0].image, 212u);
  EXPECT_FALSE(out[0].mirrored);
  EXPECT_FLOAT_EQ(out[0].offset, 68.0f);
  EXPECT_EQ(out[1].image, 212u);
  EXPECT_TRUE(out[1].mirrored);
  EXPECT_FLOAT_EQ(out[1].offset, 47.0f);
  EXPECT_FLOAT_EQ(out[2].offset, 26.0f);
  EXPECT_FLOAT_EQ(out[0].size, 20.0f);
  EXPECT_EQ(out[0].alpha, 160);
  // A fourth takes the oldest one's slot.
  ASSERT_EQ(draw_ArrowRingAdd(&ring, 2, 31000), 1);
  EXPECT_EQ(ring.head, 2u);
  EXPECT_EQ(ring.arrows[2].arrow, 1);
  // Past their lives the slots are freed.
  EXPECT_EQ(draw_ArrowRingStep(&ring, 200000, 0.1f, out), 0u);
  for (const PACE_NOTE_ARROW& a : ring.arrows) EXPECT_EQ(a.expiry, 0u);
}

TEST(HudCameraIcon, FadesInAndOutOverItsTwoSeconds) {
  const struct {
    int64_t e;
    int32_t alpha;
  } cases[] = {{-1, -1}, {0, 1}, {500, 65}, {1000, 128}, {17000, 128}, {19999, 1}, {20000, -1}};
  for (const auto& c : cases) EXPECT_EQ(draw_CameraIconAlpha(c.e), c.alpha) << c.e;
  EXPECT_EQ(draw_CameraIconImage(0), 239u);
  EXPECT_EQ(draw_CameraIconImage(7), 238u);
  EXPECT_EQ(draw_CameraIconImage(4), 0u);
  EXPECT_EQ(draw_CameraIconImage(5), 0u);
}

TEST(HudDamage, RampRunsGreenYellowRedAndIsSafeOutsideIt) {
  const struct {
    float v;
    uint8_t r, g, b;
  } cases[] = {{0, 0, 255, 0}, {20, 127, 255, 0}, {40, 255, 255, 0}, {70, 255, 127, 0},
               {100, 255, 0, 0}, {150, 255, 0, 0}, {-5, 0, 255, 0},   {NAN, 0, 255, 0}};
  for (const auto& c : cases) {
    const GFX_COLOUR k = draw_DamageColour(c.v);
    EXPECT_EQ(k.r, c.r) << c.v;
    EXPECT_EQ(k.g, c.g) << c.v;
    EXPECT_EQ(k.b, c.b) << c.v;
    EXPECT_EQ(k.a, 255) << c.v;
  }
  float d[12] = {};
  d[0] = 0.1f, d[2] = 0.1f, d[6] = 0.2f, d[10] = 0.25f, d[11] = 0.5f;
  DRAW_DAMAGE_PART parts[DRAW_DAMAGE_PARTS];
  draw_DamageParts(d, parts);
  EXPECT_EQ(parts[0].image, 243u);
  EXPECT_NEAR(parts[1].percent, 40.0f, 1e-4);
  EXPECT_EQ(parts[6].image, 248u);
  EXPECT_NEAR(parts[6].percent, 50.0f, 1e-4);  // the engine counts double
  EXPECT_NEAR(parts[5].percent, 50.0f, 1e-4);
}

TEST(HudProgressBar, PositionsAndMarkers) {
  EXPECT_EQ(draw_ProgressX(100, 296, 0.0f, 1000.0f), 98);
  EXPECT_EQ(draw_ProgressX(100, 296, 500.0f, 1000.0f), 248);
  EXPECT_EQ(draw_ProgressX(100, 296, 500.0f, 0.0f), 98);
  EXPECT_EQ(draw_ProgressSegment(130, 100, false), 30u);
  EXPECT_EQ(draw_ProgressSegment(130, 100, true), 99u);  // the last lap stays at its end
  EXPECT_EQ(draw_ProgressSegment(-4, 100, false), 0u);
  EXPECT_EQ(draw_ProgressSegment(7, 0, false), 0u);
  const int32_t watched[4] = {2, 5, -1, -1};
  EXPECT_TRUE(draw_ProgressHighlighted(2, watched, 2));
  EXPECT_FALSE(draw_ProgressHighlighted(5, watched, 2));  // the two-view layout lights view 0's car only
  EXPECT_TRUE(draw_ProgressHighlighted(5, watched, 4));
  EXPECT_FALSE(draw_ProgressHighlighted(3, watched, 4));
}

TEST(HudInfoPanel, DigitsAndChoicesStayInBounds) {
  uint8_t digits[10];
  ASSERT_EQ(draw_PanelDigits(100, digits), 3u);
  EXPECT_EQ(digits[0], 0);
  EXPECT_EQ(digits[2], 1);
  EXPECT_EQ(draw_PanelDigits(0, digits), 1u);
  EXPECT_EQ(draw_PanelDigits(-7, digits), 1u);
  EXPECT_EQ(digits[0], 0);
  const uint32_t rest[4] = {490, 491, 492, 0};
  EXPECT_EQ(draw_PanelChoice(rest, 3, 1), 491u);
  EXPECT_EQ(draw_PanelChoice(rest, 3, 7), 492u);
  EXPECT_EQ(draw_PanelChoice(rest, 9, 7), 0u);  // never past the four choices
  EXPECT_EQ(draw_PanelChoice(rest, 3, -2), 490u);
  EXPECT_EQ(draw_PanelHeight(4), 76);
}

TEST(HudReplayOverlay, ResultsGeometryControlBarAndOrder) {
  DRAW_RESULTS_GEOMETRY g = draw_ResultsGeometry(4, 240, false);
  EXPECT_EQ(g.rowHeight, 12);
  EXPECT_EQ(g.height, 112);
  EXPECT_EQ(g.top, (240 - 112) / 5);
  g = draw_ResultsGeometry(5, 240, false);
  EXPECT_EQ(g.rowHeight, 9);
  EXPECT_EQ(g.height, 106);
  EXPECT_EQ(g.top, 0);
  EXPECT_EQ(draw_ResultsGeometry(2, 240, true).height, 26 * 2 + 8 + 14);
  uint32_t icons[7];
  ASSERT_EQ(draw_ControlBarIcons(3, 0.5, icons), 7u);
  EXPECT_EQ(icons[2], 227u);
  EXPECT_EQ(icons[3], 229u);
  ASSERT_EQ(draw_ControlBarIcons(3, 2.0, icons), 7u);
  EXPECT_EQ(icons[2], 228u);
  EXPECT_EQ(icons[3], 227u);
  EXPECT_EQ(icons[5], 236u);
  ASSERT_EQ(draw_ControlBarIcons(1, 1.0, icons), 6u);
  EXPECT_EQ(icons[5], 231u);
  const uint32_t times[16] = {300, 240000, 100, 300, 200, 240000, 50, 400, 1, 2, 3, 4, 5, 6, 7, 8};
  uint8_t order[16];
  draw_SortByTime(times, 8, order);
  const uint8_t expected[8] = {6, 2, 4, 0, 3, 7, 1, 5};  // equal times keep their order
  for (int i = 0; i < 8; ++i) EXPECT_EQ(order[i], expected[i]) << i;
  draw_SortByTime(times, 16, order);
  EXPECT_EQ(order[0], 8);
  EXPECT_EQ(order[15], 5);
}

}  // namespace
