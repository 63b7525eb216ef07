#include "Source/g_replay_keys.h"

#include <gtest/gtest.h>

#include <vector>

#include "Source/g_draw_fade.h"
#include "Source/g_gamelogic.h"
#include "Source/g_main.h"
#include "Source/g_view.h"

namespace {

std::vector<uint32_t> g_cues;
void CueLog(uint32_t c) { g_cues.push_back(c); }

struct Keys {
  INPUT_STATE input{};
  CAR cars[3]{};
  GAME_VIEW view{};
  Keys() {
    game_Globals.menuInput = &input;
    game_Globals.players = cars;
    game_CarCount = 3;
    view.camera.followed = &cars[0];
    game_Globals.views[0] = &view;
    game_Globals.viewCount = 1;
    const REPLAY_KEY_HOOKS h = {CueLog, nullptr};
    replay_KeyHooksSet(&h);
    g_cues.clear();
    draw_FadesReset();
    replay_Icon = 0;
  }
  ~Keys() {
    game_Globals.menuInput = nullptr;
    game_Globals.players = nullptr;
    game_Globals.views[0] = nullptr;
    game_Globals.viewCount = 0;
    game_CarCount = 0;
    replay_KeyHooksSet(nullptr);
    draw_FadesReset();
  }
  int32_t press(uint32_t button, bool held = false) {
    input.pressed = held ? 0 : 1u << button;
    input.held = 1u << button;
    const int32_t r = replay_ViewKeys();
    input.pressed = input.held = 0;
    return r;
  }
};

}  // namespace

TEST(ReplayKeys, ModeWordCyclesAndTheOverlayKeys) {
  Keys k;
  EXPECT_EQ(draw_DisplayMode, 2u);
  k.press(REPLAY_BUTTON_MODE_NEXT);
  EXPECT_EQ(draw_DisplayMode, 3u);
  k.press(REPLAY_BUTTON_MODE_NEXT);
  EXPECT_EQ(draw_DisplayMode, 0u);
  k.press(REPLAY_BUTTON_MODE_PREVIOUS);
  EXPECT_EQ(draw_DisplayMode, 3u);
  EXPECT_EQ(g_cues, (std::vector<uint32_t>{3, 3, 3}));
  EXPECT_EQ(k.press(REPLAY_BUTTON_MENU), 5);
  EXPECT_EQ(k.press(REPLAY_BUTTON_LEFT), 4);
  EXPECT_EQ(k.press(REPLAY_BUTTON_RIGHT, true), 0);
  EXPECT_EQ(replay_TimeScale, 3.0);
  EXPECT_EQ(k.press(10), 0);  // a button the playback does not use
  EXPECT_EQ(replay_TimeScale, 1.0);
}

TEST(ReplayKeys, ControlBarIcons) {
  Keys k;
  draw_DisplayModeSet(1);
  k.press(REPLAY_BUTTON_LEFT);  // wraps to the last of six icons
  EXPECT_EQ(replay_Icon, 5u);
  EXPECT_EQ(k.press(REPLAY_BUTTON_SELECT), 0);  // the next car
  EXPECT_EQ(k.cars[0].watchedCar, 1u);
  EXPECT_EQ(k.view.camera.reset, 1u);
  k.press(REPLAY_BUTTON_RIGHT);
  EXPECT_EQ(replay_Icon, 0u);
  EXPECT_EQ(k.press(REPLAY_BUTTON_SELECT), 5);
  k.press(REPLAY_BUTTON_RIGHT);
  EXPECT_EQ(k.press(REPLAY_BUTTON_SELECT), 4);
  k.press(REPLAY_BUTTON_RIGHT);
  EXPECT_EQ(k.press(REPLAY_BUTTON_SELECT, true), 7);  // pause while held
  EXPECT_EQ(replay_TimeScale, 0.5);
  k.press(REPLAY_BUTTON_RIGHT);
  EXPECT_EQ(k.press(REPLAY_BUTTON_SELECT, true), 0);
  EXPECT_EQ(replay_TimeScale, 3.0);
  // One car: five icons.
  game_CarCount = 1;
  replay_Icon = 0;
  k.press(REPLAY_BUTTON_LEFT);
  EXPECT_EQ(replay_Icon, 4u);
}
