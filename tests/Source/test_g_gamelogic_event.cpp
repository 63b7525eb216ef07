/*
 * Tests the sequence around a race: loading cars, running, restarting, playing back, then settling
 * times and damage. The fixture replaces the race run with a scripted service that returns the
 * next entry of runs.results and records the flags and damage it finds, so a test sets the script,
 * calls game_RaceEvent and inspects runs, the cars and the driver records. The last two tests
 * stand apart: one checks the initials taken from a player name, the other drives the in-race menu
 * by button numbers and checks the preferences it writes back.
 */
#include "Source/g_gamelogic_event.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "PC/Source/Main/main_Databases.h"
#include "Source/g_eventlogic.h"
#include "Source/g_gamelogic.h"
#include "Source/g_gamelogic_run.h"
#include "Source/g_main.h"
#include "Source/g_script_run.h"
#include "tests/support/LogCapture.h"

// The services of the switches, which the game program links for real.
int cd_PlayTrack(uint32_t, uint32_t) { return 1; }
int record_LoadAsTemporary(const char*) { return 1; }

namespace {

// Shared by the tests and the services, which are lambdas without captures and so cannot reach the
// fixture.
struct Runs {
  // Needs at least one entry per expected run, since the run service indexes it with next and
  // checks no bounds.
  std::vector<int32_t> results;
  size_t next = 0;
  std::vector<uint32_t> flagsAtRun;  // GAME_FLAGS at each run
  std::vector<float> damageAtRun;    // car 0's carried damage at each run
  std::vector<std::string> calls;
} runs;

class RaceEvent : public ::testing::Test {
 protected:
  void SetUp() override {
    runs = Runs{};
    game_GlobalsReset();
    script_Reset();
    // The array has no initialiser of its own, so it is zeroed here before the globals point at
    // it.
    std::memset(cars, 0, sizeof cars);
    game_Globals.players = cars;
    game_CarCount = 2;
    cars[0].controller = CAR_HUMAN;
    cars[1].controller = CAR_COMPUTER;
    cars[1].stageTime = 7000;
    std::strcpy(game_Globals.prefs.playerName[0], "Jo Smith");
    event_State.drivers = 2;
    event_State.raceCars = 2;
    event_State.laps = 1;
    event_Drivers[0].driverId = EVENT_DRIVER_HUMAN;
    event_Drivers[0].computer = 0;
    event_Drivers[1].driverId = 3;
    event_Drivers[1].computer = 1;
    // Slot k, driver record k and cars[k] stand for the same racer: 0 is the human, 1 the
    // computer.
    for (int k = 0; k < 2; ++k) event_State.slots[k] = &event_Drivers[k];
    RACE_EVENT_SERVICES s{};
    s.run = [] {
      // Recorded on entry, because the replay flag is cleared again by the time game_RaceEvent
      // returns.
      runs.flagsAtRun.push_back(game_Globals.flags);
      runs.damageAtRun.push_back(event_Drivers[0].damage[EVENT_DAMAGE_CARRIED].suspension[0]);
      // As the race run: it starts from the saved damage and damages the
      // car's own record, never the driver's carried damage.
      event_Drivers[0].damage[EVENT_DAMAGE_CARRIED] = event_Drivers[0].damage[EVENT_DAMAGE_RACE_START];
      const int32_t r = runs.results[runs.next++];
      if (r == RACE_RESULT_OVER) event_State.raceFlags |= EVENT_RACE_FLAG_COMPLETED;
      return r;
    };
    s.replayBegin = [] { runs.calls.push_back("begin"); return 1; };
    s.replayEnd = [] { runs.calls.push_back("end"); return 1; };
    game_RaceEventServicesSet(&s);
    EVENT_PLATFORM p{};
    p.carsLoad = [] { runs.calls.push_back("carsLoad"); return 1; };
    p.carsFree = [] { runs.calls.push_back("carsFree"); return 1; };
    event_PlatformSet(&p);
  }
  void TearDown() override {
    game_RaceEventServicesSet(nullptr);
    event_PlatformSet(nullptr);
    script_Reset();
    game_GlobalsReset();
    game_CarCount = 0;
  }
  CAR cars[2];
};

TEST_F(RaceEvent, PlaybacksAndRestarts) {
  LogCapture log;
  // The first run is the race. Since it ends as over, playback follows; that ends as over too and
  // is played again, until the third run leaves.
  runs.results = {RACE_RESULT_OVER, RACE_RESULT_OVER, RACE_RESULT_LEAVE};
  ASSERT_EQ(game_RaceEvent(), 1);
  EXPECT_EQ(runs.flagsAtRun.size(), 3u);
  EXPECT_EQ(runs.flagsAtRun[0] & GAME_FLAG_REPLAY, 0u);
  EXPECT_EQ(runs.flagsAtRun[1] & GAME_FLAG_REPLAY, GAME_FLAG_REPLAY);
  EXPECT_EQ(runs.flagsAtRun[2] & GAME_FLAG_REPLAY, GAME_FLAG_REPLAY);
  EXPECT_EQ(game_Globals.flags & GAME_FLAG_REPLAY, 0u);
  EXPECT_EQ(runs.calls.front(), "carsLoad");
  EXPECT_EQ(runs.calls.back(), "carsFree");
  // Completed without carried damage: cleared.
  EXPECT_EQ(event_Drivers[0].damage[EVENT_DAMAGE_CARRIED].suspension[0], 0.0f);
  EXPECT_EQ(cars[0].initials[0], 'J');
  EXPECT_EQ(cars[0].initials[1], 'S');
}

TEST_F(RaceEvent, RestartStartsFromTheSavedDamage) {
  LogCapture log;
  event_State.raceOptions |= RACE_OPTION_DAMAGE_CARRY;
  event_Drivers[0].damage[EVENT_DAMAGE_CARRIED].suspension[0] = 5.0f;
  // Differs from the carried 5, so a run that wrongly started from the last race's damage would
  // show up as 9.
  event_Drivers[0].damage[EVENT_DAMAGE_LAST_RACE].suspension[0] = 9.0f;
  runs.results = {RACE_RESULT_RESTART, RACE_RESULT_OVER, RACE_RESULT_LEAVE};
  ASSERT_EQ(game_RaceEvent(), 1);
  // Every run, the restarted one too, starts from the damage carried in.
  EXPECT_EQ(runs.damageAtRun, (std::vector<float>{5.0f, 5.0f, 5.0f}));
  // Completed with carried damage: the post-race damage goes on.
  EXPECT_EQ(event_Drivers[0].damage[EVENT_DAMAGE_CARRIED].suspension[0], 9.0f);
}

TEST_F(RaceEvent, LeavingBeforeTheFinishAndFailures) {
  LogCapture log;
  // Leaving at once means the race is not completed. The human car gets the fixed time 24000000 in
  // place of a result, and its driver has no last time.
  runs.results = {RACE_RESULT_LEAVE};
  cars[1].progress.flags = PROGRESS_FLAG_FINISHED;
  cars[1].progress.currentTime = 700000;
  ASSERT_EQ(game_RaceEvent(), 1);
  EXPECT_EQ(cars[0].progress.currentTime, 24000000u);
  EXPECT_EQ(cars[0].progress.bestLap, 24000000u);
  EXPECT_EQ(event_Drivers[0].lastTime, EVENT_TIME_NONE);
  // Taken from the stageTime set in SetUp, not from the 700000 in the car's progress.
  EXPECT_EQ(event_Drivers[1].lastTime, 7000u);
  EXPECT_EQ(event_Drivers[1].wins, 1);

  // Also sets next back to 0, so the new script is read from its first entry.
  runs = Runs{};
  runs.results = {RACE_RESULT_FAIL};
  EXPECT_EQ(game_RaceEvent(), 0);
  // The cars are released even when the run fails and game_RaceEvent returns 0.
  EXPECT_EQ(runs.calls.back(), "carsFree");

  // A recording that cannot start: the race runs, no playback follows.
  runs = Runs{};
  // One result is enough: with replayBegin returning 0, an ended race is not followed by a
  // playback run.
  runs.results = {RACE_RESULT_OVER};
  RACE_EVENT_SERVICES s{};
  s.run = [] { runs.flagsAtRun.push_back(game_Globals.flags); return runs.results[runs.next++]; };
  s.replayBegin = [] { return 0; };
  s.replayEnd = [] { return 1; };
  game_RaceEventServicesSet(&s);
  EXPECT_EQ(game_RaceEvent(), 1);
  EXPECT_EQ(runs.flagsAtRun.size(), 1u);
  EXPECT_TRUE(log.contains("The race is not recorded"));
}

// The initials are the first and the last capital letter of the name: "AMB" gives A and B, not A
// and M. With a single capital the second place is 0, and with none, or with a null name, both
// are.
TEST(RaceInitials, Table) {
  struct Case {
    const char* name;
    char a, b;
  };
  const std::vector<Case> cases = {{"", 0, 0},       {"abc", 0, 0},       {"AMB", 'A', 'B'},
                                   {"Jo Smith", 'J', 'S'}, {"x Y z", 'Y', 0}, {nullptr, 0, 0}};
  for (const Case& c : cases) {
    // Filled with question marks to prove that both places are written even when there is no
    // initial.
    char out[2] = {'?', '?'};
    game_Initials(c.name, out);
    EXPECT_EQ(out[0], c.a) << (c.name ? c.name : "null");
    EXPECT_EQ(out[1], c.b) << (c.name ? c.name : "null");
  }
}

TEST(RaceMenu, PagesAndWriteBack) {
  game_GlobalsReset();
  script_Reset();
  game_RaceMenuOpen();
  PREFS& p = game_Globals.prefs;
  p.volumeCars = 0.5f;
  p.fieldOfView = 85;
  p.cameras = 0xFFFF;
  // Must follow the assignments above, as it brings the preferences into the menu items: volume
  // 0.5 becomes the item value 50.
  game_RaceMenuRefresh(0xFF);
  // main -> options -> sound: cars volume 50 down to 0 and up to 100.
  EXPECT_EQ(game_RaceMenuButton(27), RACE_MENU_STAY);
  EXPECT_EQ(game_RaceMenuButton(27), RACE_MENU_STAY);
  EXPECT_EQ(game_RaceMenuButton(27), RACE_MENU_STAY);
  EXPECT_EQ(game_RaceMenuButton(RACE_BUTTON_SKIP), RACE_MENU_STAY);  // options
  EXPECT_EQ(game_RaceMenuButton(27), RACE_MENU_STAY);
  EXPECT_EQ(game_RaceMenuButton(RACE_BUTTON_SKIP), RACE_MENU_STAY);  // sound
  EXPECT_EQ(game_RaceMenuState.page, static_cast<uint32_t>(RACE_PAGE_SOUND));
  EXPECT_EQ(game_RaceMenus[RACE_PAGE_SOUND].items[0].value, 50);
  for (int i = 0; i < 12; ++i) game_RaceMenuButton(24);
  // The bottom of the scale is stored as 0.001, not as 0.
  EXPECT_FLOAT_EQ(p.volumeCars, 0.001f);
  for (int i = 0; i < 25; ++i) game_RaceMenuButton(25);
  EXPECT_FLOAT_EQ(p.volumeCars, 1.0f);  // never above the range
  EXPECT_TRUE(game_Globals.flags & GAME_FLAG_PREFS_CHANGED);
  // back twice: the main page; back again closes.
  EXPECT_EQ(game_RaceMenuButton(29), RACE_MENU_STAY);
  EXPECT_EQ(game_RaceMenuButton(29), RACE_MENU_STAY);
  EXPECT_EQ(game_RaceMenuState.page, static_cast<uint32_t>(RACE_PAGE_MAIN));
  EXPECT_EQ(game_RaceMenuButton(29), 0);

  // Field of view 60..90 in steps of 5; the cameras keep bits 4, 5, 8-15.
  game_RaceMenuState.page = RACE_PAGE_GRAPHICS;
  game_RaceMenus[RACE_PAGE_GRAPHICS].selected = 1;
  // Starting from 85, one step reaches 90 and the further presses leave it there.
  for (int i = 0; i < 3; ++i) game_RaceMenuButton(25);
  EXPECT_FLOAT_EQ(p.fieldOfView, 90.0f);
  game_RaceMenuState.page = RACE_PAGE_CAMERAS;
  for (int k = 0; k < 6; ++k) {
    game_RaceMenus[RACE_PAGE_CAMERAS].selected = k;
    game_RaceMenuButton(24);  // every flag item off
  }
  // The six items clear bits 0 to 3, 6 and 7, together 0xCF, and 0xFFFF without 0xCF is 0xFF30.
  EXPECT_EQ(p.cameras, 0xFF30u);

  // After the time limit: continue disabled, button 23 does not close.
  game_RaceMenuState.page = RACE_PAGE_MAIN;
  game_Globals.tickCounter = RACE_TIME_LIMIT_TICKS;
  game_Globals.raceTime = 1000;
  event_State.raceOptions = 0;
  // Titles and enabled items are worked out by the refresh, so it has to be repeated after each
  // change of state below.
  game_RaceMenuRefresh(0);
  EXPECT_EQ(game_RaceMenus[RACE_PAGE_MAIN].title, 433u);
  EXPECT_EQ(game_RaceMenus[RACE_PAGE_MAIN].items[0].enabled, 0u);
  EXPECT_EQ(game_RaceMenuButton(RACE_BUTTON_MENU), RACE_MENU_STAY);
  // Restart: only with the option, or before the start signal outside playback.
  EXPECT_EQ(game_RaceMenus[RACE_PAGE_MAIN].items[1].enabled, 0u);
  game_Globals.raceTime = 0;
  game_RaceMenuRefresh(0);
  EXPECT_EQ(game_RaceMenus[RACE_PAGE_MAIN].items[1].enabled, 1u);
  // Playback takes away the permission that a race time of 0 had given. The restart option set
  // next outweighs playback.
  game_Globals.flags |= GAME_FLAG_REPLAY;
  game_RaceMenuRefresh(0);
  EXPECT_EQ(game_RaceMenus[RACE_PAGE_MAIN].items[1].enabled, 0u);
  event_State.raceOptions = RACE_OPTION_RESTART;
  game_RaceMenuRefresh(0);
  EXPECT_EQ(game_RaceMenus[RACE_PAGE_MAIN].items[1].enabled, 1u);
  // This test has no fixture to clean up after it, so it resets the globals itself.
  game_GlobalsReset();
}

}  // namespace
