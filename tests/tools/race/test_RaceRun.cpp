// Headless races: repeatable in one process and across optimised and
// unoptimised builds, and credible on the demo tracks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Source/g_car.h"
#include "Source/g_car_engine.h"
#include "Source/g_gamelogic.h"
#include "Source/g_gamelogic_comments.h"
#include "Source/g_main.h"
#include "Source/g_script.h"
#include "PC/Source/Geo/WorldCollision.h"
#include "PC/Source/Main/main_Databases.h"
#include "PC/Source/Main/main_Files.h"
#include "Source/g_cpu.h"
#include "tests/support/MemoryBudget.h"
#include "tests/support/TempFolder.h"
#include "tools/databuild/DataBuild.h"
#include "tools/databuild/DemoDatabases.h"
#include "tools/race/RaceRun.h"

#if defined(__SANITIZE_ADDRESS__)
#define KT_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KT_SANITIZED 1
#endif
#endif

namespace {

// The first circuit and the first stage of a location.
uint32_t FirstOf(uint32_t location, bool circuit) {
  for (uint32_t i = 0; i < databuild_DemoTrackCount(); ++i) {
    const TRACK_INFO track = databuild_DemoTrack(i);
    if (track_Location(&track) == location && ((track.circuitFlags & 1) != 0) == circuit) return i;
  }
  ADD_FAILURE() << "no such track";
  return 0;
}

RACERUN_RESULT RaceOf(const RACERUN_SETUP& setup) {
  RACERUN_RESULT r;
  std::string error;
  EXPECT_EQ(racerun_Run(setup, &r, &error), 1) << error;
  return r;
}

TEST(RaceRun, SameRaceTwiceInOneProcessGivesTheSameResult) {
  RACERUN_SETUP setup;
  setup.track = FirstOf(1, true);
  setup.laps = 1;
  const RACERUN_RESULT a = RaceOf(setup);
  // Leftovers of another race or of the game must not reach the next one.
  car_RandomSeed(77);
  car_Random();
  race_CommentRandom = 5;
  event_State.raceOptions = RACE_OPTION_NO_AI | RACE_OPTION_REVERSE;
  event_State.raceFirstSlot = 9;
  game_Globals.raceTime = 123456;
  const RACERUN_RESULT b = RaceOf(setup);
  EXPECT_EQ(a.hash, b.hash);
  EXPECT_EQ(a.raceTicks, b.raceTicks);
  ASSERT_EQ(a.cars.size(), b.cars.size());
  for (size_t i = 0; i < a.cars.size(); ++i) {
    EXPECT_EQ(a.cars[i].finishTime, b.cars[i].finishTime) << i;
    EXPECT_EQ(a.cars[i].position, b.cars[i].position) << i;
  }
  // Another seed draws other stage times and another field, and so another race.
  setup.seed = 1;
  const RACERUN_RESULT c = RaceOf(setup);
  EXPECT_NE(c.hash, a.hash);
  EXPECT_NE(c.cars[0].scheduled, a.cars[0].scheduled);
}

TEST(RaceRun, CountdownStepsThePhysicsFromTick121AndTheRaceReleasesTheCars) {
  RACERUN_SETUP setup;
  setup.track = FirstOf(1, true);
  setup.cars = 2;
  std::string error;
  RACERUN_SESSION* race = racerun_Begin(setup, &error);
  ASSERT_NE(race, nullptr) << error;
  // Ticks 121..959 in countdown mode: settleTime counts only there.
  float expected = 0.0f;
  for (int k = 121; k < 960; ++k) expected += 0.00625f;
  for (uint32_t i = 0; i < setup.cars; ++i) {
    const CAR_PHYSICS& p = game_Globals.players[i].physics;
    EXPECT_EQ(p.settleTime, expected) << i;
    EXPECT_NE(p.flags & CAR_FLAG_HELD, 0u) << i;
  }
  EXPECT_EQ(racerun_Ticks(race, 1), 1u);
  for (uint32_t i = 0; i < setup.cars; ++i) {
    const CAR_PHYSICS& p = game_Globals.players[i].physics;
    EXPECT_EQ(p.settleTime, expected) << i;
    EXPECT_EQ(p.flags & CAR_FLAG_HELD, 0u) << i;
  }
  racerun_End(race, nullptr);
}

// The race takes the display times of a player who never set them (5 s),
// and every car records the split time of each checkpoint of a stage in
// driving order, before its finish.
TEST(RaceRun, CarsRecordTheSplitTimeOfEveryCheckpoint) {
  RACERUN_SETUP setup;
  setup.track = FirstOf(2, false);
  setup.cars = 2;
  std::string error;
  RACERUN_SESSION* race = racerun_Begin(setup, &error);
  ASSERT_NE(race, nullptr) << error;
  for (uint32_t i = 0; i < setup.cars; ++i) {
    EXPECT_EQ(game_Globals.players[i].progress.checkpointDisplayTime, 50000u);
    EXPECT_EQ(game_Globals.players[i].progress.wrongWayDelay, 50000u);
  }
  while (racerun_Ticks(race, 160) > 0) {
  }
  for (uint32_t i = 0; i < setup.cars; ++i) {
    const CAR& car = game_Globals.players[i];
    SCOPED_TRACE(i);
    ASSERT_NE(car.progress.flags & PROGRESS_FLAG_FINISHED, 0u);
    ASSERT_EQ(car.progress.checkpointCount, 5u);  // line, three checkpoints, finish
    EXPECT_EQ(car.splitTimes[0][0], 0u);           // the line from the grid is no lap
    EXPECT_GT(car.splitTimes[0][1], 0u);
    EXPECT_GT(car.splitTimes[0][2], car.splitTimes[0][1]);
    EXPECT_GT(car.splitTimes[0][3], car.splitTimes[0][2]);
    EXPECT_GT(car.progress.currentTime, car.splitTimes[0][3]);
  }
  racerun_End(race, nullptr);
}

std::string Tool(const char* tool, const std::string& args) {
  const std::string out =
      (test_ProcessTempFolder().string() + "/") + "race." + std::to_string(std::hash<std::string>{}(tool + args)) + ".out";
  const std::string cmd = std::string(tool) + " " + args + " > " + out + " 2>/dev/null";
  EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
  std::ifstream in(out);
  std::stringstream text;
  text << in.rdbuf();
  std::remove(out.c_str());
  return text.str();
}

TEST(RaceRun, OptimisedAndUnoptimisedBuildsRaceTheSame) {
  // The state hash of every simulated second, and the results.
  const std::string circuit =
      "--track " + std::to_string(FirstOf(2, true)) + " --laps 1 --cars 4 --trace 160";
  const std::string stage =
      "--track " + std::to_string(FirstOf(5, false)) + " --reverse --cars 3 --trace 160";
  for (const std::string& args : {circuit, stage}) {
    const std::string fast = Tool(KT_RACE_TOOL, args);
    const std::string slow = Tool(KT_RACE_TOOL_O0, args);
    EXPECT_NE(fast.find("trace 1 hash "), std::string::npos) << args;
    EXPECT_EQ(fast, slow) << args;
  }
}

TEST(RaceRun, RefusesWhatItCannotSetUp) {
  struct Row {
    uint32_t track, cars;
    const char* message;
  } rows[] = {
      {racerun_TrackCount(), 8, "no such track"},
      {0, 0, "cars must be 1..16"},
      {0, 17, "cars must be 1..16"},
  };
  for (const Row& r : rows) {
    RACERUN_SETUP setup;
    setup.track = r.track;
    setup.cars = r.cars;
    RACERUN_RESULT result;
    std::string error;
    EXPECT_EQ(racerun_Run(setup, &result, &error), 0);
    EXPECT_EQ(error, r.message);
    EXPECT_EQ(game_Globals.players, nullptr);
  }
}

// The race reads the catalogues, the collision map and the racing line
// from the main package it is given, through the game's loaders, and
// lets them all go afterwards.
TEST(RaceRun, RacesOnTheFilesOfItsPackageAndLetsThemGo) {
  RACERUN_SETUP setup;
  setup.track = FirstOf(4, false);
  setup.reverse = true;
  setup.cars = 3;
  const RACERUN_RESULT demo = RaceOf(setup);
  {
    MemoryBudget memory;
    const RACERUN_RESULT again = RaceOf(setup);
    EXPECT_EQ(again.hash, demo.hash);
    EXPECT_EQ(memory.Live(), 0);
  }
  EXPECT_EQ(main_Files.mainPack, nullptr);
  EXPECT_EQ(main_Databases.cars, nullptr);
  EXPECT_EQ(wcol_TrackMap, nullptr);
  EXPECT_EQ(cpu_Line.segments, nullptr);

  // A package of its own with the same catalogues and track files races
  // the same; one without the track files, or none at all, is refused.
  const std::filesystem::path root = test_MakeTempFolder("kt_racerun_");
  const char* const all[] = {"databases", "tracks", nullptr};
  ASSERT_EQ(databuild_Run(root.c_str(), all), 1);
  setup.package = (root / "Data" / "KvollTrenbok.DTA").string();
  EXPECT_EQ(RaceOf(setup).hash, demo.hash);
  const std::filesystem::path bare = test_MakeTempFolder("kt_racerun_bare_");
  const char* const catalogues[] = {"databases", nullptr};
  ASSERT_EQ(databuild_Run(bare.c_str(), catalogues), 1);
  const struct {
    std::string package, error;
  } refused[] = {
      {(bare / "Data" / "KvollTrenbok.DTA").string(), "the track's files are refused"},
      {(bare / "nothing.DTA").string(), "can't open the data package " + (bare / "nothing.DTA").string()},
  };
  for (const auto& r : refused) {
    setup.package = r.package;
    RACERUN_RESULT result;
    std::string error;
    EXPECT_EQ(racerun_Run(setup, &result, &error), 0) << r.package;
    EXPECT_EQ(error, r.error);
    EXPECT_EQ(main_Files.mainPack, nullptr);
    EXPECT_EQ(main_Databases.cars, nullptr);
  }
  std::error_code ec;
  std::filesystem::remove_all(root, ec);
  std::filesystem::remove_all(bare, ec);
}

TEST(RaceRun, CheckNamesWhatIsNotCredible) {
  // Four cars scheduled at 100 s that finish 1 s apart.
  auto field = [] {
    RACERUN_RESULT r;
    for (uint32_t i = 0; i < 4; ++i) {
      RACERUN_CAR c{};
      c.scheduled = 10000;
      c.finished = true;
      c.finishTime = (100 + i) * 10000;
      c.position = i;
      c.longestStall = 1.0;
      c.driverName = "Demo";
      r.cars.push_back(c);
    }
    return r;
  };
  struct Row {
    const char* name;
    void (*spoil)(RACERUN_RESULT*);
    const char* fault;  // empty: credible
  } rows[] = {
      {"credible", [](RACERUN_RESULT*) {}, ""},
      {"retired", [](RACERUN_RESULT* r) { r->cars[2].finished = false; }, "did not finish"},
      {"slow", [](RACERUN_RESULT* r) { r->cars[1].finishTime = 1410000; }, "1.41 times"},
      {"just in time", [](RACERUN_RESULT* r) { r->cars[1].finishTime = 1400000; }, ""},
      {"fast", [](RACERUN_RESULT* r) { r->cars[1].finishTime = 590000; }, "0.59 times"},
      {"stuck", [](RACERUN_RESULT* r) { r->cars[3].longestStall = 30.5; }, "no progress for 30.5"},
      {"stuck a while", [](RACERUN_RESULT* r) { r->cars[3].longestStall = 29.5; }, ""},
      {"off the map", [](RACERUN_RESULT* r) { r->cars[0].leftMap = true; }, "car 0 (Demo) ran off"},
      {"dead heat", [](RACERUN_RESULT* r) { r->cars[1].finishTime = r->cars[0].finishTime; }, ""},
      {"two ties",
       [](RACERUN_RESULT* r) {
         r->cars[1].finishTime = r->cars[0].finishTime;
         r->cars[3].finishTime = r->cars[2].finishTime;
       },
       "cars 2 and 3 finished in the same time"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    RACERUN_RESULT r = field();
    row.spoil(&r);
    const std::string faults = racerun_Check(r);
    if (*row.fault == 0) {
      EXPECT_EQ(faults, "");
    } else {
      EXPECT_NE(faults.find(row.fault), std::string::npos) << faults;
    }
  }
}

TEST(RaceRun, SixteenCarsRaceInTwoHeatsOfTheirOwnSlots) {
  RACERUN_SETUP setup;
  setup.track = FirstOf(3, true);
  setup.laps = 1;
  setup.cars = 12;
  const RACERUN_RESULT r = RaceOf(setup);
  ASSERT_EQ(r.cars.size(), 12u);
  EXPECT_EQ(racerun_Check(r), "") << racerun_Format(setup, r);
  // The second heat drives for slots 8..11 with the drivers and schedules
  // those slots have in the first eight's field of a 16-car event.
  RACERUN_SETUP wide = setup;
  wide.cars = 16;
  RACERUN_RESULT whole;
  std::string error;
  RACERUN_SESSION* second = racerun_Begin(wide, &error, 1);
  ASSERT_NE(second, nullptr) << error;
  racerun_End(second, &whole);
  ASSERT_EQ(whole.cars.size(), 8u);
  for (uint32_t k = 0; k < 12; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(r.cars[k].slot, k);
    EXPECT_EQ(r.cars[k].heat, k / 8);
    if (k >= 8) {
      EXPECT_EQ(r.cars[k].driverIndex, whole.cars[k - 8].driverIndex);
      EXPECT_EQ(r.cars[k].scheduled, whole.cars[k - 8].scheduled);
    }
  }
  // Positions count within each heat.
  std::vector<uint32_t> seen[2];
  for (const RACERUN_CAR& c : r.cars) seen[c.heat].push_back(c.position);
  EXPECT_EQ(seen[0].size(), 8u);
  EXPECT_EQ(seen[1].size(), 4u);
  for (auto& v : seen) {
    std::sort(v.begin(), v.end());
    for (uint32_t i = 0; i < v.size(); ++i) EXPECT_EQ(v[i], i);
  }
}

// A circuit and a stage of every location with eight cars, each location
// in the other direction than the one before (`kt_race --all` races every
// demo track both ways).
struct Demo {
  uint32_t location;
  bool circuit;
  bool reverse;
};
class DemoRace : public ::testing::TestWithParam<Demo> {};

TEST_P(DemoRace, EightCarsFinishWithCredibleDistinctTimes) {
  const Demo d = GetParam();
  RACERUN_SETUP setup;
  setup.track = FirstOf(d.location, d.circuit);
  setup.reverse = d.reverse;
  setup.laps = 2;
  const RACERUN_RESULT r = RaceOf(setup);
  ASSERT_EQ(r.cars.size(), 8u);
  EXPECT_EQ(racerun_Check(r), "") << racerun_Format(setup, r);
  // The running order is the finishing order.
  for (const RACERUN_CAR& a : r.cars)
    for (const RACERUN_CAR& b : r.cars)
      if (a.finished && b.finished && a.finishTime < b.finishTime) {
        EXPECT_LT(a.position, b.position);
      }
}

std::vector<Demo> DemoRaces() {
  std::vector<Demo> out;
#if defined(KT_SANITIZED)
  // Sanitizer builds run ten times slower: one circuit and one stage.
  out = {{1, true, false}, {4, false, true}};
#else
  for (uint32_t location = 1; location <= LOCATION_COUNT; ++location) {
    const bool odd = (location & 1) != 0;
    out.push_back({location, true, !odd});
    out.push_back({location, false, odd});
  }
#endif
  return out;
}

INSTANTIATE_TEST_SUITE_P(Tracks, DemoRace, ::testing::ValuesIn(DemoRaces()),
                         [](const ::testing::TestParamInfo<Demo>& p) {
                           return "Location" + std::to_string(p.param.location) +
                                  (p.param.circuit ? "Circuit" : "Stage") +
                                  (p.param.reverse ? "Reverse" : "Forward");
                         });

}  // namespace
