/*
 * Checks how a fade level moves to its target, how the screen fade becomes an alpha, and which
 * overlays each display mode turns on. The step rule is tested with plain values. The other tests
 * change the shared draw_Fades and the mode word, so they call draw_FadesReset before and after.
 */
#include "Source/g_draw_fade.h"

#include <gtest/gtest.h>

TEST(DrawFade, StepRule) {
  struct Case {
    float level, target;
    double dt;
    float expected;
  } cases[] = {
      {0.5f, 1.0f, 0.0, 0.501f},   // no time still moves by 0.001
      {0.5f, 0.0f, 0.0, 0.499f},
      {0.9f, 1.0f, 0.1, 1.0f},     // stops at the target
      {0.1f, 0.0f, 0.1, 0.0f},
      {0.3f, 0.3f, 0.1, 0.3f},
      {1.5f, 2.0f, 0.01, 1.0f},    // clamped
      {-0.5f, -1.0f, 0.01, 0.0f},
  };
  for (const Case& c : cases)
    EXPECT_FLOAT_EQ(draw_FadeStep(c.level, c.target, c.dt), c.expected)
        << c.level << " -> " << c.target << " dt " << c.dt;
}

TEST(DrawFade, FullToPointEightTakesFourFramesOfSixteenMilliseconds) {
  float level = 1.0f;
  int frames = 0;
  // At 4 per second a frame moves the level by 0.064: three steps reach 0.808 and the fourth stops
  // exactly on 0.8, which is why the exact compare can end the loop.
  while (level != 0.8f && frames < 10) {
    level = draw_FadeStep(level, 0.8f, 0.016);
    ++frames;
  }
  EXPECT_EQ(frames, 4);
}

TEST(DrawFade, ScreenFadeNudgesAStepTooSmallToChangeTheLevel) {
  draw_FadesReset();
  draw_Fades.screen = DRAW_FADE{0.8f, 0.801f};
  draw_FadeUpdate(1e-12);  // 4 dt is not 0 but too small to change 0.8
  EXPECT_GT(draw_Fades.screen.level, 0.8f);
  EXPECT_LE(draw_Fades.screen.level, 0.801f);
  draw_FadesReset();
}

TEST(DrawFade, ScreenFadeAlpha) {
  draw_FadesReset();
  struct Case {
    float screen, camera;
    int32_t alpha;
  } cases[] = {{0.96f, 1.0f, -1}, {0.95f, 1.0f, 13}, {0.0f, 1.0f, 255}, {1.0f, 0.0f, 255},
               {0.5f, 1.0f, 128}};
  // The darkness is scaled to 255 and rounded: 0.05 x 255 = 12.75 gives 13. At 0.96 the result is
  // -1 instead of an alpha.
  for (const Case& c : cases) {
    draw_Fades.screen.level = c.screen;
    draw_Fades.camera = c.camera;
    EXPECT_EQ(draw_ScreenFadeAlpha(), c.alpha) << c.screen << " " << c.camera;
  }
  draw_FadesReset();
}

TEST(DrawFade, DisplayModeWordSetsTheOverlayTargets) {
  draw_FadesReset();
  EXPECT_EQ(draw_DisplayMode, 2u);
  const float expected[4][3] = {{0, 1, 1}, {1, 0, 1}, {1, 1, 1}, {1, 1, 0}};
  for (uint32_t m = 0; m < 4; ++m) {
    draw_DisplayModeSet(m);
    EXPECT_EQ(draw_DisplayMode, m);
    EXPECT_EQ(draw_Fades.resultsPanel.target, expected[m][0]) << m;
    EXPECT_EQ(draw_Fades.controlBar.target, expected[m][1]) << m;
    EXPECT_EQ(draw_Fades.replayDisplay.target, expected[m][2]) << m;
  }
  // A mode above 3 is held at 3.
  draw_DisplayModeSet(7);
  EXPECT_EQ(draw_DisplayMode, 3u);
  draw_FadesReset();
}
