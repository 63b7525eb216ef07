// The in-race menu's pages: the main page follows the race, the settings
// pages show and write the preferences, the cursor skips what is off, and
// the buttons continue, restart, leave, open pages and go back.
#include <gtest/gtest.h>

#include "Source/g_draw_racemenu.h"
#include "Source/g_main.h"
#include "Source/g_prefs.h"

namespace {

class RaceMenu : public ::testing::Test {
 protected:
  PREFS saved{};
  uint32_t flags = 0;
  RACE_MENU_CONTEXT race{false, false, false, false, true, 0xFF};
  void SetUp() override {
    saved = game_Globals.prefs;
    flags = game_Globals.flags;
    game_Globals.prefs.hudFlags = 0x7F;
    game_Globals.prefs.volumeCars = 0.7f;
    game_Globals.prefs.cameras = 0xFFFF;
    racemenu_Open();
    racemenu_Refresh(race);
  }
  void TearDown() override {
    game_Globals.prefs = saved;
    game_Globals.flags = flags;
  }
  RACE_MENU_ANSWER Press(uint32_t button) {
    const RACE_MENU_ANSWER a = racemenu_Button(button, race);
    racemenu_Refresh(race);
    return a;
  }
  static RACE_MENU* Current() { return racemenu_State.current; }
};

TEST_F(RaceMenu, MainPageActionsContinueRestartAndLeave) {
  EXPECT_EQ(Current(), &racemenu_Pages[RACE_MENU_MAIN]);
  EXPECT_EQ(Press(RACE_MENU_BUTTON_SELECT).result, RACE_MENU_CONTINUE);
  EXPECT_EQ(Press(RACE_MENU_BUTTON_MENU).result, RACE_MENU_CONTINUE);
  EXPECT_EQ(Press(RACE_MENU_BUTTON_DOWN).cue, RACE_MENU_CUE_MOVE);
  EXPECT_EQ(Press(RACE_MENU_BUTTON_SELECT).result, RACE_MENU_RESTART);
  Press(RACE_MENU_BUTTON_DOWN);
  EXPECT_EQ(Press(RACE_MENU_BUTTON_SELECT).result, RACE_MENU_LEAVE);
  // Up from the top wraps to the last item (options).
  Current()->selected = 0;
  Press(RACE_MENU_BUTTON_UP);
  EXPECT_EQ(Current()->selected, 3);
}

TEST_F(RaceMenu, MainPageFollowsTheRace) {
  race.restartAllowed = false;
  Current()->selected = 1;
  racemenu_Refresh(race);
  EXPECT_EQ(Current()->selected, 0);  // off restart
  Press(RACE_MENU_BUTTON_DOWN);
  EXPECT_EQ(Current()->selected, 2);  // restart skipped
  race.timeLimit = true;
  race.completed = true;
  Current()->selected = 0;
  racemenu_Refresh(race);
  const RACE_MENU& main = racemenu_Pages[RACE_MENU_MAIN];
  EXPECT_EQ(main.title, 433u);
  EXPECT_EQ(main.items[2].text, uint32_t(RACE_MENU_TEXT_LEAVE_COMPLETED));
  EXPECT_NE(main.selected, 0);
  EXPECT_EQ(Press(RACE_MENU_BUTTON_MENU).result, RACE_MENU_STAY);  // no continuing past the limit
  race.playback = true;
  race.leaveReplay = true;
  race.timeLimit = false;
  racemenu_Refresh(race);
  EXPECT_EQ(main.items[0].text, uint32_t(RACE_MENU_TEXT_CONTINUE_PLAYBACK));
  EXPECT_EQ(main.items[2].text, uint32_t(RACE_MENU_TEXT_LEAVE_REPLAY));
}

TEST_F(RaceMenu, SettingsPagesWriteThePreferencesAndBackReturns) {
  Current()->selected = 3;
  Press(RACE_MENU_BUTTON_SELECT);
  ASSERT_EQ(Current(), &racemenu_Pages[RACE_MENU_OPTIONS]);
  Current()->selected = 2;  // display
  Press(RACE_MENU_BUTTON_SELECT);
  ASSERT_EQ(Current(), &racemenu_Pages[RACE_MENU_DISPLAY]);
  // The damage panel's switch (the sixth item) off.
  Current()->selected = 5;
  const RACE_MENU_ANSWER a = Press(RACE_MENU_BUTTON_LEFT);
  EXPECT_TRUE(a.changed);
  EXPECT_EQ(a.cue, RACE_MENU_CUE_CHANGE);
  EXPECT_EQ(game_Globals.prefs.hudFlags, 0x7Fu & ~0x20u);
  EXPECT_TRUE(game_Globals.flags & GAME_FLAG_PREFS_CHANGED);
  // The border at its minimum does not move.
  Current()->selected = 8;
  EXPECT_FALSE(Press(RACE_MENU_BUTTON_LEFT).changed);
  Press(RACE_MENU_BUTTON_RIGHT);
  EXPECT_EQ(game_Globals.prefs.borderLeft, 1);
  // Back twice: the options, then the main page.
  Press(RACE_MENU_BUTTON_BACK);
  EXPECT_EQ(Current(), &racemenu_Pages[RACE_MENU_OPTIONS]);
  Press(RACE_MENU_BUTTON_BACK);
  EXPECT_EQ(Current(), &racemenu_Pages[RACE_MENU_MAIN]);
  EXPECT_EQ(Press(RACE_MENU_BUTTON_BACK).result, RACE_MENU_CONTINUE);
}

TEST_F(RaceMenu, VolumesAndCamerasRoundTrip) {
  Current()->selected = 3;
  Press(RACE_MENU_BUTTON_SELECT);
  Current()->selected = 1;  // sound
  Press(RACE_MENU_BUTTON_SELECT);
  ASSERT_EQ(Current(), &racemenu_Pages[RACE_MENU_SOUND]);
  EXPECT_EQ(Current()->items[0].value, 70);
  for (int k = 0; k < 20; ++k) Press(RACE_MENU_BUTTON_LEFT);
  EXPECT_EQ(Current()->items[0].value, 0);
  EXPECT_FLOAT_EQ(game_Globals.prefs.volumeCars, 0.001f);
  Press(RACE_MENU_BUTTON_BACK);
  Current()->selected = 3;  // cameras
  Press(RACE_MENU_BUTTON_SELECT);
  ASSERT_EQ(Current(), &racemenu_Pages[RACE_MENU_CAMERAS]);
  Current()->selected = 1;  // bit 7
  Press(RACE_MENU_BUTTON_RIGHT);
  EXPECT_EQ(game_Globals.prefs.cameras, 0xFFFFu & ~0x80u);  // the other bits kept
}

TEST_F(RaceMenu, DisplayItemsTheLayoutLacksAreSkipped) {
  race.layoutFlags = 0xE1;  // no driving aid, progress bar, lap or position box
  racemenu_Refresh(race);
  const RACE_MENU& d = racemenu_Pages[RACE_MENU_DISPLAY];
  EXPECT_EQ(d.items[1].enabled, 0u);
  EXPECT_EQ(d.items[4].enabled, 0u);
  EXPECT_EQ(d.items[5].enabled, 1u);
  racemenu_State.current = &racemenu_Pages[RACE_MENU_DISPLAY];
  racemenu_State.current->selected = 0;
  Press(RACE_MENU_BUTTON_DOWN);
  EXPECT_EQ(racemenu_State.current->selected, 5);
}

}  // namespace
