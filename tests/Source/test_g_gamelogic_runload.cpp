// The race loader: the order of its steps around the race event, the
// controllers and cameras of the race slots, and a failing step that
// leaves nothing allocated and runs no race.
#include "Source/g_gamelogic_runload.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Source/g_eventlogic.h"
#include "Source/g_gamelogic.h"
#include "Source/g_gamelogic_event.h"
#include "Source/g_gamelogic_run.h"
#include "Source/g_main.h"
#include "Source/g_script.h"
#include "tests/support/LogCapture.h"

namespace {

std::vector<std::string> g_calls;
// Name of the step that is to fail. Step matches by name alone, so a step that runs once per car
// fails at the first car.
std::string g_failAt;
uint32_t g_controllers[2];

// Records the call before deciding its result, so a failing step still appears in g_calls.
int Step(const char* name) {
  g_calls.push_back(name);
  return g_failAt == name ? 0 : 1;
}

// Static storage handed out as the player array. playersFree has nothing to release, so
// playersAlloc resets every car to keep one load's state out of the next.
CAR g_cars[GAME_MAX_CARS];

// The player array callbacks bypass Step: they leave no entry in g_calls and cannot be made to
// fail through g_failAt.
GAME_RACE_LOADER Loader() {
  GAME_RACE_LOADER l{};
  l.playersAlloc = [](CAR** players, uint32_t) {
    for (CAR& c : g_cars) c = CAR{};
    *players = g_cars;
    return 1;
  };
  l.playersFree = [](CAR*) { return 1; };
  l.initPlatform = [] { return Step("init"); };
  l.trackLoad = [](uint32_t) { return Step("track"); };
  l.audioTrackInit = [](uint32_t, uint32_t) { return Step("audio track"); };
  l.audioCarInit = [](uint32_t, uint32_t) { return Step("audio car"); };
  l.carModelLoad = [](uint32_t) { return Step("model"); };
  l.resourcesInit = [] { return Step("resources"); };
  l.viewsCreate = [] { return Step("views"); };
  // This callback and the two ff ones return nothing, so naming them in g_failAt would only record
  // them, not stop the load.
  l.viewsFree = [] { Step("views free"); };
  l.ffInit = [] { Step("ff"); };
  l.ffShutdown = [] { Step("ff off"); };
  return l;
}

// Copies the controllers while the player array still exists; game_Globals.players is null again
// by the time game_RaceLoad returns.
int32_t RaceRun() {
  g_calls.push_back("race");
  for (uint32_t i = 0; i < 2; ++i) g_controllers[i] = game_Globals.players[i].controller;
  game_Globals.players[0].cameraPreference = 3;  // the player changed the view
  return RACE_RESULT_LEAVE;
}

class RaceLoad : public ::testing::Test {
 protected:
  void SetUp() override {
    g_calls.clear();
    g_failAt.clear();
    event_State = EVENT_STATE{};
    event_State.raceCars = 2;
    event_RaceCars[0] = EVENT_RACE_CAR{};
    event_RaceCars[1] = EVENT_RACE_CAR{};
    // Only the second car's controller is set; the first keeps its default, which the order test
    // expects to become CAR_HUMAN.
    event_RaceCars[1].controller = 1;
    game_Globals.players = nullptr;
    game_Globals.prefs.viewMode = 2;
    const GAME_RACE_LOADER loader = Loader();
    game_RaceLoaderSet(&loader);
    const RACE_EVENT_SERVICES services{RaceRun, [] { return 1; }, [] { return 1; }};
    game_RaceEventServicesSet(&services);
  }
  void TearDown() override {
    game_RaceLoaderSet(nullptr);
    game_RaceEventServicesSet(nullptr);
  }
};

TEST_F(RaceLoad, StepsInOrderAroundTheRaceEventWithTheSlotsControllers) {
  LogCapture log;
  EXPECT_EQ(game_RaceLoad(), 1);
  // "audio car" and "model" alternate once per car, here two pairs for raceCars = 2. The teardown
  // runs backwards: ff goes off before the views are freed.
  const std::vector<std::string> order = {"init",      "track", "audio track", "audio car", "model", "audio car",
                                          "model",     "resources", "views", "ff", "race", "ff off", "views free"};
  EXPECT_EQ(g_calls, order);
  EXPECT_EQ(g_controllers[0], uint32_t{CAR_HUMAN});
  EXPECT_EQ(g_controllers[1], uint32_t{CAR_COMPUTER});
  EXPECT_EQ(game_Globals.viewCount, 1u);
  // The view the human chose carries over; the player array is gone.
  EXPECT_EQ(game_Globals.prefs.viewMode, 3u);
  EXPECT_EQ(game_Globals.players, nullptr);
  EXPECT_EQ(game_CarCount, 0u);
}

TEST_F(RaceLoad, AFailingStepRunsNoRaceAndLeavesNoPlayerArray) {
  for (const char* step : {"init", "track", "audio track", "audio car", "model", "resources", "views"}) {
    SCOPED_TRACE(step);
    // Cleared each round, so the count and the last entry below concern this failure alone.
    g_calls.clear();
    g_failAt = step;
    LogCapture log;
    EXPECT_EQ(game_RaceLoad(), 0);
    EXPECT_EQ(std::count(g_calls.begin(), g_calls.end(), std::string("race")), 0);
    EXPECT_EQ(g_calls.back(), "views free");  // the views go, whatever was made of them
    EXPECT_EQ(game_Globals.players, nullptr);
  }
}

TEST_F(RaceLoad, MoreCarsThanThePlayerArrayHoldsAreRefused) {
  event_State.raceCars = GAME_MAX_CARS + 1;
  LogCapture log;
  EXPECT_EQ(game_RaceLoad(), 0);
  // Not even "init" was recorded: the car count is refused before the first recorded step.
  EXPECT_TRUE(g_calls.empty());
  EXPECT_EQ(game_Globals.players, nullptr);
}

}  // namespace
