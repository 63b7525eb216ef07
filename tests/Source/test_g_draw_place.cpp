// The race display's placement: elements in the display frame of one, two
// and four views on a 640 x 480 screen with margins (20, 10, 20, 10), in
// place and slid out; the table's race modes and layouts; records and
// identifiers out of range refused.
#include "Source/g_draw_place.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "PC/Source/Game/game.h"
#include "Source/g_draw_fade.h"
#include "Source/g_main.h"
#include "Source/g_view.h"
#include "tests/support/LogCapture.h"

namespace {

// The views shared by every test here. Layout rebuilds them and activates one, the placement calls
// then work in that view's frame, and each test deactivates it when done, because the active view
// is global state that outlives a test.
GAME_VIEW g_views[4];

// Lays out count views and activates view index.
void Layout(uint32_t count, uint32_t index) {
  // The reset comes first, since it would wipe the screen size, view count and margins that the
  // view set-up below works from.
  game_GlobalsReset();
  game_Globals.systemScreenWidth = 640;
  game_Globals.systemScreenHeight = 480;
  game_Globals.viewCount = count;
  game_Globals.prefs.borderLeft = 20;
  game_Globals.prefs.borderTop = 10;
  game_Globals.prefs.borderRight = 20;
  game_Globals.prefs.borderBottom = 10;
  for (GAME_VIEW& v : g_views) view_Init(&v);
  // A count other than 1 or 2 gets the four-view set-up, so callers pass only 1, 2 or 4, and an
  // index below that count.
  const int laidOut = count == 1   ? view_SetupOnePlatform(&g_views[0])
                      : count == 2 ? view_SetupTwoPlatform(g_views)
                                   : view_SetupFourPlatform(g_views);
  // A failed ASSERT returns from Layout only: the calling test is marked failed but runs on,
  // without the view having been activated.
  ASSERT_EQ(laidOut, 1);
  view_Activate(&g_views[index]);
}

// Content sizes are in display units, the expected rectangle in screen pixels. A lap box with
// content width 40 is 80 pixels wide at scale 2 and 40 at scale 1. Its content height of 0 still
// gives a height, 28 or 14, from the element's own 14 units.
struct PlaceCase {
  uint32_t views, index, element;
  float slide, contentWidth, contentHeight;
  DRAW_RECT expected;
};

class Placement : public ::testing::TestWithParam<PlaceCase> {};

// A full slide moves an element 160 units across and 120 down or up, times the view's position
// scale. The lap box of a single view, at scale 2, goes from (520, 54) to (840, -186), and the
// bottom view's digital meter, at y scale 1, drops only from 442 to 562.
TEST_P(Placement, ElementInTheViewsFrame) {
  const PlaceCase& c = GetParam();
  Layout(c.views, c.index);
  draw_Fades.slide.level = c.slide;
  // No case expects -1, so a field the call leaves unwritten fails its comparison.
  DRAW_RECT r{-1, -1, -1, -1};
  ASSERT_EQ(draw_ElementPlace(c.element, c.contentWidth, c.contentHeight, &r), 1);
  EXPECT_EQ(r.x, c.expected.x) << draw_Elements[c.element].name;
  EXPECT_EQ(r.y, c.expected.y) << draw_Elements[c.element].name;
  EXPECT_EQ(r.width, c.expected.width) << draw_Elements[c.element].name;
  EXPECT_EQ(r.height, c.expected.height) << draw_Elements[c.element].name;
  view_Deactivate();
  draw_FadesReset();
}

// One view: frame (20, 10) 280 x 220, scales 2 and 2.
// Two views: 640 x 240 each, position scale y 1 and size scale y 2; the
// top view's frame (20, 20) 280 x 212, the bottom one's (20, 8) 280 x 212.
// Four views: 320 x 240 each, scales 1; top left (40, 20) 275 x 212,
// bottom right (5, -4) 275 x 224.
INSTANTIATE_TEST_SUITE_P(
    Views, Placement,
    ::testing::Values(
        PlaceCase{1, 0, DRAW_ELEMENT_ANALOG_METER, 0, 0, 0, {472, 332, 128, 128}},
        PlaceCase{1, 0, DRAW_ELEMENT_ANALOG_METER, 1, 0, 0, {792, 572, 128, 128}},  // off the screen
        PlaceCase{1, 0, DRAW_ELEMENT_LAP_BOX, 0, 40, 0, {520, 54, 80, 28}},
        PlaceCase{1, 0, DRAW_ELEMENT_LAP_BOX, 1, 40, 0, {840, -186, 80, 28}},
        PlaceCase{1, 0, DRAW_ELEMENT_TIMES_PANEL, 0, 60, 44, {44, 372, 120, 88}},
        PlaceCase{1, 0, DRAW_ELEMENT_TIMES_PANEL, 1, 60, 44, {-276, 612, 120, 88}},
        PlaceCase{1, 0, DRAW_ELEMENT_START_LIGHT, 0, 0, 0, {250, 114, 32, 64}},
        PlaceCase{1, 0, DRAW_ELEMENT_FINISH_BANNER, 0, 220, 0, {100, 102, 440, 128}},
        PlaceCase{1, 0, DRAW_ELEMENT_DEMO_CAPTION, 0.5f, 0, 0, {640, -80, 0, 0}},
        PlaceCase{2, 0, DRAW_ELEMENT_LAP_BOX, 0, 40, 0, {520, 37, 80, 28}},
        PlaceCase{2, 1, DRAW_ELEMENT_LAP_BOX, 0, 40, 0, {520, 265, 80, 28}},
        PlaceCase{2, 1, DRAW_ELEMENT_DIGITAL_METER, 0, 50, 0, {500, 442, 100, 36}},
        PlaceCase{2, 1, DRAW_ELEMENT_DIGITAL_METER, 1, 50, 0, {820, 562, 100, 36}},
        PlaceCase{4, 0, DRAW_ELEMENT_LAP_BOX, 0, 40, 0, {275, 37, 40, 14}},
        PlaceCase{4, 3, DRAW_ELEMENT_LAP_BOX, 0, 40, 0, {560, 253, 40, 14}},
        PlaceCase{4, 3, DRAW_ELEMENT_DEADLINE_BOX, 0, 20, 0, {343, 252, 20, 16}},
        PlaceCase{4, 3, DRAW_ELEMENT_DEADLINE_BOX, 1, 20, 0, {183, 132, 20, 16}}));

// Slid out means clear of the element's own view, not of the screen. With four views the bottom
// right deadline box ends at (183, 132), which is still on the screen but left of its view's edge
// at 320.
TEST(Placement, EachElementSlidesOutOfItsView) {
  for (uint32_t views : {1u, 2u, 4u})
    for (uint32_t index = 0; index < views; ++index)
      for (uint32_t e = 0; e < DRAW_ELEMENT_COUNT; ++e) {
        Layout(views, index);
        const GAME_VIEW& v = g_views[index];
        draw_Fades.slide.level = 1.0f;
        DRAW_RECT r{};
        ASSERT_EQ(draw_ElementPlace(e, 20, 10, &r), 1);
        // Being past one side is enough, and touching the edge counts as outside. The casts keep
        // the comparison signed, as slid-out positions can be negative.
        const bool outside = r.x >= int32_t(v.x + v.width) || r.x + r.width <= int32_t(v.x) ||
                             r.y >= int32_t(v.y + v.height) || r.y + r.height <= int32_t(v.y);
        EXPECT_TRUE(outside) << draw_Elements[e].name << " in view " << index << " of " << views;
        view_Deactivate();
      }
  draw_FadesReset();
}

// The answer depends on the arguments alone, so no view is laid out. Mode 3 and the view counts 0
// and 3 must give false; 3 lies between two valid counts, so an upper bound alone would not catch
// it.
TEST(Placement, RaceModesAndLayouts) {
  struct Case {
    uint32_t element, mode, views;
    bool shown;
  } const cases[] = {
      {DRAW_ELEMENT_ANALOG_METER, 0, 1, true},   {DRAW_ELEMENT_ANALOG_METER, 0, 2, false},
      {DRAW_ELEMENT_DRIVING_AID, 1, 1, true},    {DRAW_ELEMENT_DRIVING_AID, 0, 4, false},
      {DRAW_ELEMENT_LAP_BOX, 1, 4, true},        {DRAW_ELEMENT_LAP_BOX, 2, 1, false},
      {DRAW_ELEMENT_START_LIGHT, 0, 2, true},    {DRAW_ELEMENT_START_LIGHT, 1, 2, false},
      {DRAW_ELEMENT_DEMO_CAPTION, 2, 1, true},   {DRAW_ELEMENT_DEMO_CAPTION, 0, 1, false},
      {DRAW_ELEMENT_LAP_BOX, 3, 1, false},       {DRAW_ELEMENT_LAP_BOX, 0, 3, false},
      {DRAW_ELEMENT_LAP_BOX, 0, 0, false},       {DRAW_ELEMENT_COUNT, 0, 1, false},
      {0xFFFFFFFFu, 0, 1, false},                {DRAW_ELEMENT_LAP_BOX, 0, 0xFFFFFFFFu, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(draw_ElementShown(c.element, c.mode, c.views), c.shown)
        << c.element << " mode " << c.mode << " views " << c.views;
}

TEST(Placement, OutOfRangeRefused) {
  // With a valid view active, the refusals that follow come from the bad argument and not from a
  // missing view.
  Layout(1, 0);
  LogCapture log;
  const DRAW_RECT untouched{7, 7, 7, 7};
  DRAW_RECT r = untouched;
  EXPECT_EQ(draw_ElementPlace(DRAW_ELEMENT_COUNT, 0, 0, &r), 0);
  // As a signed number this identifier is -1, which would slip under a signed check against the
  // element count.
  EXPECT_EQ(draw_ElementPlace(0xFFFFFFFFu, 0, 0, &r), 0);
  EXPECT_TRUE(log.contains("no such display element"));

  // Comparisons with NaN are false, so a test of the form "below 0 or above 1" lets it through; a
  // range check has to ask whether the value is inside.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const DRAW_ELEMENT_PLACE good = draw_Elements[DRAW_ELEMENT_LAP_BOX];
  // The element is taken by value and the output starts at 7, so each call stands alone. A refusal
  // must return 0 and also leave the rectangle's x and width as they were.
  auto refused = [&](DRAW_ELEMENT_PLACE e, float slide, float cw, float ch) {
    DRAW_RECT out = untouched;
    const int result = draw_Place(view_Active, &view_Frame, &e, slide, cw, ch, &out);
    return result == 0 && out.x == 7 && out.width == 7;
  };
  EXPECT_TRUE(refused(good, nan, 10, 0));
  EXPECT_TRUE(refused(good, 1.5f, 10, 0));
  EXPECT_TRUE(refused(good, -0.1f, 10, 0));
  EXPECT_TRUE(refused(good, 0, -10, 0));   // negative content
  EXPECT_TRUE(refused(good, 0, inf, 0));
  DRAW_ELEMENT_PLACE e = good;
  e.anchorX = 2.0f;
  EXPECT_TRUE(refused(e, 0, 10, 0));
  // Going back to the good record before each change leaves one bad field at a time, so a refusal
  // can be put down to that field.
  e = good;
  e.offsetY = nan;
  EXPECT_TRUE(refused(e, 0, 10, 0));
  e = good;
  e.originY = -1.0f;
  EXPECT_TRUE(refused(e, 0, 10, 0));
  e = good;
  e.height = -14.0f;
  EXPECT_TRUE(refused(e, 0, 10, 0));
  EXPECT_EQ(draw_Place(nullptr, &view_Frame, &good, 0, 10, 0, &r), 0);
  EXPECT_EQ(draw_Place(view_Active, &view_Frame, &good, 0, 10, 0, nullptr), 0);
  EXPECT_TRUE(log.contains("out of range"));

  // Huge but finite values stay within the text record's range.
  e = good;
  // Finite input is accepted however large, but the result is held to 32767, the top of a signed
  // 16-bit value. Converting a float that the integer type cannot hold is undefined in C++, so the
  // limit has to apply before the conversion.
  e.offsetX = 1e30f;
  ASSERT_EQ(draw_Place(view_Active, &view_Frame, &e, 0, 1e30f, 0, &r), 1);
  EXPECT_EQ(r.width, 32767);
  EXPECT_LE(r.x, 32767);

  // The element is valid from here on, so only the lack of an active view can cause the refusal.
  view_Deactivate();
  r = untouched;
  EXPECT_EQ(draw_ElementPlace(DRAW_ELEMENT_LAP_BOX, 10, 0, &r), 0);
  EXPECT_TRUE(log.contains("no active view"));
  EXPECT_EQ(r.x, 7);
}

}  // namespace
