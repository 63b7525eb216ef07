// Cars moved along a demo track's racing line, with no physics: the grid
// puts them on the track, each tick their wheels follow the line and the
// positions step tracks them. They pass every checkpoint in order,
// complete the laps of a circuit or finish a stage, in both directions, and
// the running order follows their progress.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Source/g_gamelogic.h"
#include "Source/g_main.h"
#include "Source/g_script.h"
#include "tests/support/DemoTrack.h"

namespace {

struct DemoCase {
  bool circuit;
  bool reverse;
};

// Events of one car: checkpoint k (1..), 'L' a completed lap, 'F' the finish.
using Events = std::string;

class DemoRace : public ::testing::TestWithParam<DemoCase> {
 protected:
  void TearDown() override {
    main_Databases.tracks = nullptr;
    main_Databases.trackCount = 0;
    game_Globals.players = nullptr;
    game_CarCount = 0;
    event_State = EVENT_STATE{};
  }
};

// A start block in the map's segments: the line, the intermediate
// checkpoints in driving order and, on a stage, a separate finish.
RACE_START_BLOCK DemoBlock(uint32_t n, bool circuit, bool reverse) {
  RACE_START_BLOCK b{};
  const auto seg = [&](uint32_t alongRace) {  // a segment counted in driving order
    return static_cast<uint16_t>(reverse ? n - 1 - alongRace : alongRace);
  };
  const uint32_t start = circuit ? n / 8 : 8;
  b.gridOffset = static_cast<int16_t>(reverse ? 1 : -1);
  b.rowSpacing = static_cast<int16_t>(reverse ? 2 : -2);
  b.start[0] = b.start[1] = seg(start);
  b.finish[0] = b.finish[1] = circuit ? seg(start) : seg(n - 1 - 8);
  const uint32_t span = circuit ? n : n - 16;
  const uint32_t marks = circuit ? 3 : 2;
  for (uint32_t k = 0; k < marks; ++k) b.checkpoints[k] = seg(start + span * (k + 1) / (marks + 1));
  return b;
}

// A point of the racing line at distance s (metres) from segment first,
// in the line's driving direction (down the indices in reverse), with the
// horizontal direction of travel there. An open line ends at its last
// segment in driving order.
void LinePoint(uint32_t first, double s, bool closed, float out[3], float dir[3]) {
  const CPU_LINE& line = cpu_Line;
  const uint32_t n = line.segmentCount;
  const int32_t d = line.direction < 0 ? -1 : 1;
  uint32_t i = first, next = first;
  for (;;) {
    next = static_cast<uint32_t>((int64_t(i) + n + d) % n);
    const bool wraps = d > 0 ? next < i : next > i;
    if (!closed && wraps) {
      next = i;
      s = 0.0;
      break;
    }
    const float len = d > 0 ? line.segments[i].length : line.segments[next].length;
    if (s < len || len <= 0.0f) break;
    s -= len;
    i = next;
  }
  const CPU_SEGMENT& a = line.segments[i];
  const CPU_SEGMENT& b = line.segments[next];
  const float dx = b.pos[0] - a.pos[0], dz = b.pos[2] - a.pos[2];
  const float len = std::sqrt(dx * dx + dz * dz);
  const float f = len > 0.0f ? static_cast<float>(std::fmin(s / len, 1.0)) : 0.0f;
  for (int k = 0; k < 3; ++k) out[k] = a.pos[k] + f * (b.pos[k] - a.pos[k]);
  dir[0] = len > 0.0f ? dx / len : 0.0f;
  dir[1] = 0.0f;
  dir[2] = len > 0.0f ? dz / len : 1.0f;
}

TEST_P(DemoRace, CheckpointsLapsFinishAndRunningOrder) {
  const DemoCase c = GetParam();
  DemoTrack demo(c.circuit ? DemoTrack::FirstCircuit() : DemoTrack::FirstStage(), c.reverse);
  ASSERT_TRUE(demo.ok());
  WCOL_MAP* map = demo.map();
  const uint32_t n = map->segmentCount;
  ASSERT_EQ(((map->flags & WCOL_FLAG_CLOSED) != 0), c.circuit);

  game_GlobalsReset();
  TRACK_INFO track = demo.info();
  const RACE_START_BLOCK block = DemoBlock(n, c.circuit, c.reverse);
  std::memcpy(reinterpret_cast<uint8_t*>(&track) + RACE_START_BLOCK_OFFSET +
                  (c.reverse ? sizeof block : 0),
              &block, sizeof block);
  main_Databases.tracks = &track;
  main_Databases.trackCount = 1;
  game_Globals.prefs.trackMode = c.reverse ? 1 : 0;
  game_Globals.prefs.timeCheckPoint = 2.0f;
  game_Globals.prefs.timeWrongWay = 2.0f;
  event_State = EVENT_STATE{};
  event_State.laps = 2;

  // Three computer cars; the one at the back of the grid is the fastest.
  constexpr uint32_t kCars = 3;
  const double speed[kCars] = {0.9, 1.1, 1.3};  // metres per tick
  std::vector<CAR> cars(kCars);
  std::vector<GE_MATRIX> bodies(kCars);
  for (uint32_t i = 0; i < kCars; ++i) {
    cars[i].controller = CAR_COMPUTER;
    cars[i].physics.body.matrix = &bodies[i];
  }
  game_Globals.players = cars.data();
  game_CarCount = kCars;
  ASSERT_EQ(game_GridInit(), 1);
  for (uint32_t i = 0; i < kCars; ++i) ASSERT_EQ(cars[i].gridSlot, i);

  // Each car follows the line from the segment nearest its grid place.
  uint32_t first[kCars];
  for (uint32_t i = 0; i < kCars; ++i) first[i] = cpu_SegmentNearest(bodies[i].position);

  std::vector<Events> events(kCars);
  std::vector<uint32_t> finishOrder;
  const uint32_t maxTicks = static_cast<uint32_t>(cpu_Line.totalLength * 2.5f / 0.9f) + 2000;
  uint32_t tick = 0;
  for (; tick < maxTicks && finishOrder.size() < kCars; ++tick) {
    game_Globals.raceTime = tick * 125 / 2;  // 62.5 units of 0.1 ms per tick
    for (uint32_t i = 0; i < kCars; ++i) {
      float pos[3], dir[3];
      LinePoint(first[i], speed[i] * tick, c.circuit, pos, dir);
      for (uint32_t w = 0; w < 4; ++w) {
        // Front wheels 1.3 m ahead, rear wheels 1.3 m behind, 0.75 m to the sides.
        const float along = w < 2 ? 1.3f : -1.3f;
        const float side = (w == 0 || w == 3) ? -0.75f : 0.75f;
        WCOL_QUERY& q = cars[i].physics.wheels[w].probe;
        q.x = pos[0] + along * dir[0] + side * dir[2];
        q.y = pos[1];
        q.z = pos[2] + along * dir[2] - side * dir[0];
        wcol_SegmentTrack(map, &q);
      }
    }
    std::vector<RACE_PROGRESS> before(kCars);
    for (uint32_t i = 0; i < kCars; ++i) before[i] = cars[i].progress;
    ASSERT_EQ(game_RacePositions(), 1);
    if (tick % 3 == 2)
      for (CAR& car : cars) game_ProgressFrameStep(&car.progress);

    for (uint32_t i = 0; i < kCars; ++i) {
      const RACE_PROGRESS& was = before[i];
      const RACE_PROGRESS& p = cars[i].progress;
      for (uint32_t k = 1; k < p.checkpointCount; ++k)
        if ((p.passedMask & ~was.passedMask) & (1u << k)) events[i] += static_cast<char>('0' + k);
      if (p.lap > was.lap) events[i] += 'L';
      if ((p.flags & ~was.flags) & PROGRESS_FLAG_FINISHED) {
        events[i] += 'F';
        finishOrder.push_back(i);
      }
      EXPECT_FALSE(p.flags & PROGRESS_FLAG_WRONG_WAY) << i << " at tick " << tick;
    }
    // The running order follows the progress keys.
    for (uint32_t k = 0; k + 1 < kCars; ++k)
      ASSERT_GE(game_RaceOrder[k]->progress.progressKey, game_RaceOrder[k + 1]->progress.progressKey)
          << "tick " << tick;
    for (uint32_t k = 0; k < kCars; ++k) ASSERT_EQ(game_RaceOrder[k]->position, k);
  }
  ASSERT_EQ(finishOrder.size(), kCars) << "ticks " << tick;

  const Events expected = c.circuit ? "123L123F" : "12F";
  for (uint32_t i = 0; i < kCars; ++i) EXPECT_EQ(events[i], expected) << "car " << i;
  // Faster cars finish first and lead the order.
  EXPECT_EQ(finishOrder, (std::vector<uint32_t>{2, 1, 0}));
  for (uint32_t k = 0; k < kCars; ++k) EXPECT_EQ(game_RaceOrder[k], &cars[2 - k]);
  if (c.circuit) {
    EXPECT_GT(cars[2].progress.bestLap, 0u);
    EXPECT_LT(cars[2].progress.bestLap, cars[0].progress.bestLap);
  }
  // Split times of the first lap, in order of passing.
  const uint32_t* split = cars[0].splitTimes[0];
  EXPECT_GT(split[1], 0u);
  EXPECT_GT(split[2], split[1]);
}

INSTANTIATE_TEST_SUITE_P(Tracks, DemoRace,
                         ::testing::Values(DemoCase{true, false}, DemoCase{true, true},
                                           DemoCase{false, false}, DemoCase{false, true}),
                         [](const auto& info) {
                           return std::string(info.param.circuit ? "Circuit" : "Stage") +
                                  (info.param.reverse ? "Reverse" : "Forward");
                         });

}  // namespace
