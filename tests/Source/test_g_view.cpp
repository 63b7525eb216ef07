// Views: the display frame of the active view in every split-screen place,
// and the activation sequence.
#include <gtest/gtest.h>

#include "PC/Source/Game/game.h"
#include "Source/g_main.h"
#include "Source/g_view.h"
#include "tests/support/LogCapture.h"

namespace {

struct MarginCase {
  uint32_t viewCount, number;
  uint8_t left, top, right, bottom;  // "HudBorder*" preferences
  VIEW_FRAME expected;
};

class ViewMargins : public ::testing::TestWithParam<MarginCase> {};

TEST_P(ViewMargins, FrameOfTheActivatedView) {
  const MarginCase& c = GetParam();
  game_GlobalsReset();
  game_Globals.viewCount = c.viewCount;
  game_Globals.prefs.borderLeft = c.left;
  game_Globals.prefs.borderTop = c.top;
  game_Globals.prefs.borderRight = c.right;
  game_Globals.prefs.borderBottom = c.bottom;
  GAME_VIEW view{};
  view.number = c.number;
  ASSERT_EQ(view_Activate(&view), 1);
  const VIEW_FRAME& f = view_Frame;
  const VIEW_FRAME& e = c.expected;
  EXPECT_EQ(f.left, e.left);
  EXPECT_EQ(f.top, e.top);
  EXPECT_EQ(f.right, e.right);
  EXPECT_EQ(f.bottom, e.bottom);
  EXPECT_EQ(f.width, e.width);
  EXPECT_EQ(f.height, e.height);
  view_Deactivate();
}

INSTANTIATE_TEST_SUITE_P(
    Table, ViewMargins,
    ::testing::Values(
        // One view, and the main view in any split: the preference margins.
        MarginCase{1, 0, 20, 20, 20, 20, {20, 20, 20, 20, 280, 200}},
        MarginCase{4, 0, 20, 20, 20, 20, {20, 20, 20, 20, 280, 200}},
        // Two views: the top view 40/11 (height 189), the bottom one 11/40.
        MarginCase{2, 1, 20, 20, 20, 20, {20, 40, 20, 11, 280, 189}},
        MarginCase{2, 2, 20, 20, 20, 20, {20, 11, 20, 40, 280, 189}},
        MarginCase{2, 1, 0, 0, 0, 0, {0, 0, 0, 6, 320, 234}},
        // Four views; the bottom views' top margin is -1.
        MarginCase{4, 1, 20, 20, 20, 20, {40, 40, 5, 11, 275, 189}},
        MarginCase{4, 2, 20, 20, 20, 20, {10, 40, 20, 11, 290, 189}},
        MarginCase{4, 3, 20, 20, 20, 20, {40, -1, 5, 40, 275, 201}},
        MarginCase{4, 4, 20, 20, 20, 20, {5, -1, 40, 40, 275, 201}},
        // The top-right view halves the left margin down to an even number.
        MarginCase{4, 2, 22, 20, 20, 20, {10, 40, 20, 11, 290, 189}},
        MarginCase{4, 2, 25, 20, 20, 20, {12, 40, 20, 11, 288, 189}},
        MarginCase{4, 4, 25, 25, 25, 25, {6, 0, 50, 50, 264, 190}}));

TEST(Views, ActivationReplacesTheActiveViewSilently) {
  game_GlobalsReset();
  game_Globals.systemScreenWidth = 640;
  game_Globals.systemScreenHeight = 480;
  LogCapture log;
  GAME_VIEW views[2]{};
  ASSERT_EQ(view_SetupTwoPlatform(views), 1);
  ASSERT_EQ(view_Activate(&views[0]), 1);
  EXPECT_EQ(view_ActiveGet(), &views[0]);
  ASSERT_EQ(view_Activate(&views[1]), 1);
  EXPECT_EQ(view_ActiveGet(), &views[1]);
  EXPECT_EQ(game_Viewport.y, 240u);  // the platform viewport followed
  EXPECT_TRUE(log.all().empty());
  EXPECT_EQ(view_Deactivate(), 1);
  EXPECT_EQ(view_ActiveGet(), nullptr);
  EXPECT_EQ(game_Viewport.active, 0u);
  EXPECT_TRUE(log.all().empty());
  // Nothing left to deactivate: a warning, still 1.
  EXPECT_EQ(view_Deactivate(), 1);
  EXPECT_TRUE(log.contains("No view to deactivate"));
}

TEST(Views, InitLaysOutOneScreenAndClearEmpties) {
  game_GlobalsReset();
  game_Globals.systemScreenWidth = 800;
  game_Globals.systemScreenHeight = 600;
  GAME_VIEW view{};
  view.targetChangeTick = 99;
  view.camera.mode = 4;
  ASSERT_EQ(view_Init(&view), 1);
  EXPECT_EQ(view.targetChangeTick, 0u);
  EXPECT_EQ(view.camera.mode, 0u);
  EXPECT_EQ(view.width, 800u);
  EXPECT_FLOAT_EQ(view.scaleX, 2.5f);
  EXPECT_EQ(view_Clear(&view), 1);
  EXPECT_EQ(view.width, 0u);
  EXPECT_EQ(view.scaleX, 0.0f);
  // Without a screen the layout fails and the scales stay 1.0.
  game_Globals.systemScreenWidth = 0;
  LogCapture log;
  EXPECT_EQ(view_Init(&view), 0);
  EXPECT_EQ(view.scaleY, 1.0f);
}

}  // namespace
