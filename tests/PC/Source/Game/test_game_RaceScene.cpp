// The game program's own race, end to end on the demo data with the null
// drivers: from the title screen a single race with a human on scripted
// input, raced for a few seconds, left through the in-race menu, and back
// to the menus; then the race's saved replay played back through
// "-replay".
#include "PC/Source/Game/game_RaceScene.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "Host/Registry/HostRegistry.h"
#include "PC/Source/Input/InputState.h"
#include "PC/Source/Main/main_Startup.h"
#include "Source/g_draw_racemenu.h"
#include "Source/g_gamelogic.h"
#include "Source/g_input.h"
#include "Source/g_main.h"
#include "Source/g_menu.h"
#include "Source/g_menu_screens.h"
#include "Source/g_menulogic.h"
#include "Source/g_script.h"
#include "tests/support/TempFolder.h"

namespace fs = std::filesystem;

namespace {

const fs::path kDemoRoot = KT_DEMO_DATA_ROOT;

// What the scripted player saw and did.
struct PLAY {
  uint32_t reads = 0;          // menu reads
  uint32_t raceReads = 0;      // reads of the human's input in a race
  uint32_t races = 0;          // races entered (a player array appeared)
  uint32_t maxTick = 0;        // the furthest race tick seen
  float maxSpeed = 0.0f;       // the human's top speed (km/h)
  bool menuOpened = false;     // the in-race menu was seen open
  bool inRace = false;
  uint32_t modes = 0;          // the race modes seen (bit per RACE_MODE_*)
  bool leaveMenu = false;      // the script asks the in-race menu to quit the race
  uint32_t menuKeys = 0;
  uint32_t titlesAfterRace = 0;
  uint32_t settledReads = 0;
};
PLAY g_play;
uint32_t g_raceSeconds = 1;

void Press(INPUT_STATE* s, uint32_t action) { s->value[action] = INPUT_ACTION_FULL; }

// The player: in the menus Enter every 40th read (once a screen has had
// time to settle); in the race full throttle, weaving a little, the menu
// key after a few seconds and then down to "quit" and Enter.
int Script(INPUT_STATE* s) {
  for (uint32_t& v : s->value) v = 0;
  PLAY& p = g_play;
  CAR* cars = game_Globals.players;
  const bool human = cars && s >= &cars[0].input && s < &cars[game_CarCount].input + 1 &&
                     cars[(reinterpret_cast<const char*>(s) - reinterpret_cast<const char*>(cars)) / sizeof(CAR)].controller ==
                         CAR_HUMAN;
  if (cars && !p.inRace) {
    p.inRace = true;
    ++p.races;
  }
  if (cars) p.modes |= 1u << game_RaceMode;
  if (!cars && p.inRace) p.inRace = false;
  if (!human) {
    ++p.reads;
    // Back at the title after a race: the player quits the game.
    if (!cars && p.races && menu_Globals.current == menu_ScreenTable[MENU_SCREEN_START]) {
      if (++p.titlesAfterRace > 60) game_Globals.flags |= GAME_FLAG_QUIT;
      return 1;
    }
    // The main menu's race with the single race as its kind (the choice a
    // race-kind screen makes: the single race's script, "SR.SCR").
    if (menu_Globals.mode == MENULOGIC_MODE_RACE)
      menu_Globals.mode = MENULOGIC_MODE_RACE | 3u;
    // Enter once a screen has settled (three reads after its fades and moves).
    const bool settled = !(menu_Globals.state & (MENU_STATE_FADE_IN | MENU_STATE_FADE_OUT | MENU_STATE_LEAVING |
                                                 MENU_STATE_PUSH | MENU_STATE_POP | MENU_STATE_EXIT | MENU_STATE_BACK));
    p.settledReads = settled ? p.settledReads + 1 : 0;
    if (p.settledReads >= 3) {
      Press(s, INPUT_ACTION_SELECT);
      p.settledReads = 0;
    }
    return 1;
  }
  ++p.raceReads;
  const CAR& car = cars[0];
  const uint32_t tick = game_Globals.tickCounter;
  if (tick > p.maxTick) p.maxTick = tick;
  if (car.physics.speedKmh > p.maxSpeed) p.maxSpeed = car.physics.speedKmh;
  if (game_RaceMode == RACE_MODE_PLAYBACK) return 1;  // the recording drives
  if (const RACE_MENU* page = game_RaceMenuShown()) {
    p.menuOpened = true;
    if (p.raceReads % 8 == 4) {
      ++p.menuKeys;
      const uint32_t key = page != &racemenu_Pages[RACE_MENU_MAIN] ? RACE_MENU_BUTTON_BACK
                           : page->selected != 2                    ? RACE_MENU_BUTTON_DOWN
                                                                    : RACE_MENU_BUTTON_SELECT;
      Press(s, key);
    }
    return 1;
  }
  if (tick == 0 && p.raceReads % 2) Press(s, INPUT_ACTION_SELECT);  // the introduction is skipped
  Press(s, INPUT_ACTION_THROTTLE);
  if (!p.menuOpened && tick >= RACE_COUNTDOWN_TICKS + g_raceSeconds * RACE_TICKS_PER_SECOND)
    Press(s, INPUT_ACTION_MENU);
  return 1;
}

class GameRace : public ::testing::Test {
 protected:
  void SetUp() override {
    saved = fs::current_path();
    dir = test_MakeTempFolder("kt-gamerace-");
    fs::current_path(dir);
    // The package and the track and car files beside it.
    fs::create_directories(dir / "Data");
    for (const auto& e : fs::directory_iterator(kDemoRoot / "Data"))
      fs::create_symlink(e.path(), dir / "Data" / e.path().filename());
    fs::create_directory_symlink(kDemoRoot / "Languages", dir / "Languages");
    fs::create_directory_symlink(kDemoRoot / "ControlLayouts", dir / "ControlLayouts");
    setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("KT_CD_ROOTS", "", 1);
    host_RegistryForget();
    g_play = PLAY{};
    INPUT_GAME_HOOKS hooks{};
    hooks.snapshotKey = Script;
    input_SetGameHooks(&hooks);
  }
  void TearDown() override {
    input_SetGameHooks(nullptr);
    fs::current_path(saved);
    host_RegistryForget();
    unsetenv("XDG_CONFIG_HOME");
    unsetenv("KT_CD_ROOTS");
    if (!std::getenv("KT_GAMERACE_KEEP")) fs::remove_all(dir);
  }
  int Run(std::vector<const char*> words) {
    return main_WinMain(nullptr, static_cast<int32_t>(words.size()), words.data());
  }
  fs::path saved, dir;
};

TEST_F(GameRace, ASingleRaceFromTheTitleIsLeftThroughTheMenuAndItsReplayPlaysBack) {
  EXPECT_EQ(Run({"-nointro", "-fps", "15"}), 0);
  const PLAY& p = g_play;
  EXPECT_EQ(p.races, 1u);
  EXPECT_EQ(p.modes, 1u << RACE_MODE_NORMAL);
  // Raced past the start signal for the seconds of the script, not beyond.
  EXPECT_GE(p.maxTick, RACE_COUNTDOWN_TICKS + g_raceSeconds * RACE_TICKS_PER_SECOND);
  EXPECT_LT(p.maxTick, RACE_COUNTDOWN_TICKS + (g_raceSeconds + 2) * RACE_TICKS_PER_SECOND);
  EXPECT_GT(p.maxSpeed, 20.0f);  // the human's car drove off on the throttle
  EXPECT_TRUE(p.menuOpened);
  EXPECT_GE(p.menuKeys, 3u);  // down, down, quit
  EXPECT_GT(game_RaceMenuFrames, 0u);
  EXPECT_GT(p.titlesAfterRace, 0u);  // the menus again after the race

  // The race's replay, kept under a name of its own, plays back through
  // "-replay" to the point where the race was left, and the game ends.
  ASSERT_TRUE(fs::exists(dir / "$Temp$.KC"));
  fs::copy_file(dir / "$Temp$.KC", dir / "left.KC");
  g_play = PLAY{};
  EXPECT_EQ(Run({"-nointro", "-fps", "15", "-replay", "left.KC", "-script", "REPLAY.SCR"}), 0);
  EXPECT_EQ(g_play.races, 1u);
  EXPECT_EQ(g_play.modes, 1u << RACE_MODE_PLAYBACK);
  EXPECT_GE(g_play.maxTick, RACE_COUNTDOWN_TICKS + g_raceSeconds * RACE_TICKS_PER_SECOND);
  EXPECT_FALSE(g_play.menuOpened);
}

}  // namespace
