#include "Source/g_gamelogic_services.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "PC/Source/Main/main_Databases.h"
#include "Source/g_cpu.h"
#include "Source/g_main.h"
#include "Source/g_script.h"
#include "tools/databuild/DemoDatabases.h"

namespace {

// A player array of the given controllers, with a matrix per car.
struct Field {
  std::vector<CAR> cars;
  std::vector<GE_MATRIX> matrices;
  explicit Field(const std::vector<uint32_t>& controllers)
      : cars(controllers.size()), matrices(controllers.size()) {
    for (size_t i = 0; i < cars.size(); ++i) {
      cars[i].controller = controllers[i];
      ge_MatrixIdentity(&matrices[i]);
      cars[i].physics.body.matrix = &matrices[i];
    }
    game_Globals.players = cars.empty() ? nullptr : cars.data();
    game_CarCount = static_cast<uint16_t>(cars.size());
  }
  ~Field() {
    game_Globals.players = nullptr;
    game_CarCount = 0;
    game_Globals.viewCount = 0;
  }
};

constexpr uint32_t H = CAR_HUMAN, C = CAR_COMPUTER;

}  // namespace

TEST(RaceViews, SplitByTheHumans) {
  const uint32_t expected[6] = {1, 1, 2, 4, 4, 0};
  for (uint32_t h = 0; h < 6; ++h) EXPECT_EQ(game_ViewsForHumans(h), expected[h]) << h;
  {
    Field f({C, H, C, H, H});
    ASSERT_EQ(game_ViewsSplit(), 1);
    EXPECT_EQ(game_Globals.viewCount, 4u);
    CAR* owners[GAME_VIEW_COUNT];
    game_ViewOwners(owners, game_Globals.viewCount);
    // Three humans: their views, then the first computer car's.
    EXPECT_EQ(owners[0], &f.cars[1]);
    EXPECT_EQ(owners[1], &f.cars[3]);
    EXPECT_EQ(owners[2], &f.cars[4]);
    EXPECT_EQ(owners[3], &f.cars[0]);
  }
  {
    Field f({H, H, H});  // no computer car for the fourth view: a free camera
    ASSERT_EQ(game_ViewsSplit(), 1);
    CAR* owners[GAME_VIEW_COUNT];
    game_ViewOwners(owners, game_Globals.viewCount);
    EXPECT_EQ(owners[2], &f.cars[2]);
    EXPECT_EQ(owners[3], nullptr);
  }
  {
    Field f({C, C});
    ASSERT_EQ(game_ViewsSplit(), 1);
    CAR* owners[GAME_VIEW_COUNT];
    game_ViewOwners(owners, game_Globals.viewCount);
    EXPECT_EQ(game_Globals.viewCount, 1u);
    EXPECT_EQ(owners[0], &f.cars[0]);
  }
  {
    Field f({H, H, H, H, H});
    game_Globals.viewCount = 2;
    EXPECT_EQ(game_ViewsSplit(), 0);
    EXPECT_EQ(game_Globals.viewCount, 2u);  // unchanged
  }
}

TEST(RaceWeather, UnitDirectionAndStrengthWithinItsRange) {
  Field f({C, C, C});
  game_Globals.weatherStrength = 1.0f;
  game_Globals.weatherActive = 1.0f;
  for (uint32_t tick = 0; tick < 160 * 600; tick += 997) {
    game_Globals.tickCounter = tick;
    for (size_t i = 0; i < f.cars.size(); ++i) {
      f.matrices[i].position[0] = -3000.0f + 37.0f * static_cast<float>(tick % 163) + 11.0f * i;
      f.matrices[i].position[2] = 2000.0f - 13.0f * static_cast<float>(tick % 311);
    }
    ASSERT_EQ(game_WeatherUpdate(), 1);
    for (size_t i = 0; i < f.cars.size(); ++i) {
      const RACE_WEATHER& w = game_Weather[i];
      EXPECT_NEAR(std::hypot(w.direction[0], w.direction[2]), 1.0f, 1e-5f);
      EXPECT_EQ(w.direction[1], 0.0f);
      EXPECT_GE(w.strength, 1.0f / 13.0f - 1e-6f);
      EXPECT_LE(w.strength, 1.0f + 1e-6f);
      EXPECT_EQ(w.precipitation, w.strength);
    }
  }
  // At the origin and tick 0: s = 7, direction (0, 0, 4.1) normalised.
  game_Globals.tickCounter = 0;
  f.matrices[0].position[0] = f.matrices[0].position[2] = 0.0f;
  game_Globals.weatherStrength = 0.2f;  // a dry day with a weather level of 0
  game_Globals.weatherActive = 0.0f;
  game_WeatherUpdate();
  EXPECT_FLOAT_EQ(game_Weather[0].strength, 0.2f * 7.0f / 13.0f);
  EXPECT_EQ(game_Weather[0].precipitation, 0.0f);
  EXPECT_FLOAT_EQ(game_Weather[0].direction[2], 1.0f);
}

TEST(RaceCues, FinishCueIndexAndSample) {
  struct Case {
    uint32_t finish, reference, index;
  } cases[] = {{950, 1000, 0},  {999, 1000, 0},  {1000, 1000, 0}, {1001, 1000, 1},
               {1020, 1000, 1}, {1041, 1000, 2}, {2700, 1000, 8}, {5, 0, 0},
               {0, 1000, 0},    {4000000000u, 1, 8}};
  for (const Case& c : cases)
    EXPECT_EQ(game_FinishCueIndex(c.finish, c.reference), c.index) << c.finish << " " << c.reference;
  // 2 % slower: index 1, sample 285; faster: index 0, sample 286.
  EXPECT_EQ(RACE_FINISH_CUE_BASE + game_FinishCueTable[game_FinishCueIndex(1020, 1000)], 285);
  EXPECT_EQ(RACE_FINISH_CUE_BASE + game_FinishCueTable[game_FinishCueIndex(900, 1000)], 286);
}

#include "Source/g_draw_hud.h"

// The finishing comment of a watched car, once, a second after its finish,
// against the reference time of its car on the track.
TEST(RaceCues, FinishCommentOfAWatchedCarOnce) {
  std::vector<CAR_DATA> cars = databuild_DemoCars();
  std::vector<TRACK_INFO> tracks = databuild_DemoTracks();
  const GAME_DATABASES saved = main_Databases;
  main_Databases.cars = cars.data();
  main_Databases.carCount = static_cast<uint32_t>(cars.size());
  main_Databases.tracks = tracks.data();
  main_Databases.trackCount = static_cast<uint32_t>(tracks.size());
  game_Globals.prefs.trackIndex = 2;
  game_Globals.prefs.trackMode = 0;
  event_State.light = 0;
  const uint32_t reference = cpu_ReferenceTime(2, 1, 2, 0, 100, 0);
  struct Case {
    uint32_t finish;  // 1/100 s
    uint32_t level;
    uint32_t sample;
  } cases[] = {
      {reference, 4, RACE_FINISH_CUE_BASE + 2},              // on the reference: index 0
      {reference * 102 / 100, 4, RACE_FINISH_CUE_BASE + 1},  // 2 % slower: index 1
      {reference / 2, 9, RACE_FINISH_CUE_BASE + 2},          // a level past the table counts as the last
  };
  for (const Case& c : cases) {
    CAR car{};
    car.physics.carData = &cars[1];
    car.progress.laps = 2;
    car.progress.flags = PROGRESS_FLAG_FINISHED;
    car.progress.currentTime = c.finish * 100;
    event_State.level = static_cast<uint16_t>(c.level);
    game_Globals.raceTime = car.progress.currentTime + RACE_FINISH_CUE_DELAY;
    EXPECT_EQ(game_RaceCue(&car, true), 0u);  // not yet a second
    game_Globals.raceTime += 1;
    EXPECT_EQ(game_RaceCue(&car, false), 0u);  // nobody watches it
    EXPECT_EQ(game_RaceCue(&car, true), c.sample);
    EXPECT_TRUE(car.progress.flags & PROGRESS_FLAG_FINISH_CUE);
    EXPECT_EQ(game_RaceCue(&car, true), 0u);  // once
  }
  CAR running{};
  running.progress.currentTime = 1;
  EXPECT_EQ(game_RaceCue(&running, true), 0u);
  main_Databases = saved;
  event_State = EVENT_STATE{};
  game_Globals.raceTime = 0;
}

TEST(HudLayout, FlagsByViewsTrackLapsAndCarsRacing) {
  struct Case {
    uint32_t views;
    bool twoLane;
    uint32_t laps, racing, flags;
  } cases[] = {
      {1, true, 3, 2, 0xE9},   // one view on the two-lane track, laps
      {2, false, 1, 1, 0xE5},  // two views on a stage, one car racing
      {1, false, 1, 1, 0xE7},  // one lap: no lap counter
      {1, false, 1, 2, 0xF7},  // two cars on a stage: the position box
      {4, false, 3, 8, 0xFD},
  };
  for (const Case& c : cases)
    EXPECT_EQ(draw_HudLayoutFlags(c.views, c.twoLane, c.laps, c.racing), c.flags)
        << c.views << " " << c.twoLane << " " << c.laps << " " << c.racing;
}
