// Race progress along N = 100 segments, in both directions, and the running
// order of several cars.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Source/g_gamelogic.h"
#include "Source/g_main.h"

namespace {

constexpr uint32_t kN = 100;

// A progress record driven in "race space": position r counts segments in
// the driving direction. Forward, the wheels stand on segment r; in
// reverse on N - 1 - r, so the front segment is r either way. Checkpoints
// are given in race space too and turned into map segments.
struct Driver {
  bool reverse;
  RACE_PROGRESS p;
  uint32_t t = 0;

  Driver(bool rev, std::vector<uint32_t> checkpoints, bool stage, uint32_t laps, int32_t covered)
      : reverse(rev) {
    game_ProgressInit(&p);
    p.segments = kN;
    p.wheelCount = 4;
    p.laps = laps;
    p.checkpointDisplayTime = 30000;
    p.wrongWayDelay = 10000;
    if (rev) p.flags |= PROGRESS_FLAG_REVERSE;
    if (stage) p.flags |= PROGRESS_FLAG_STAGE;
    p.checkpointCount = static_cast<uint32_t>(checkpoints.size());
    for (size_t k = 0; k < checkpoints.size(); ++k) p.checkpoints[k] = Map(checkpoints[k]);
    p.covered = covered;
  }
  uint32_t Map(uint32_t r) const { return reverse ? kN - 1 - r % kN : r % kN; }
  // One tick at race position r, dt 0.1 ms units later; the frame closes
  // after every tick unless asked not to.
  void At(uint32_t r, uint32_t dt = 1000, bool closeFrame = true) {
    t += dt;
    for (uint32_t& w : p.wheelSegments) w = Map(r);
    game_ProgressUpdate(&p, t);
    if (closeFrame) game_ProgressFrameStep(&p);
  }
  // Every segment from a to b (b > a; positions past N wrap).
  void Drive(uint32_t a, uint32_t b, uint32_t dt = 1000) {
    for (uint32_t r = a; r <= b; ++r) At(r, dt);
  }
};

class Progress : public ::testing::TestWithParam<bool> {};
INSTANTIATE_TEST_SUITE_P(Directions, Progress, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Reverse" : "Forward"; });

TEST_P(Progress, CrossingTheLineFromTheGridGivesNoLap) {
  // Line at 10, checkpoints at 40 and 70; the car starts in slot 1.
  Driver d(GetParam(), {10, 40, 70}, false, 3, -3);
  d.Drive(7, 12);
  EXPECT_EQ(d.p.lap, 1u);
  EXPECT_EQ(d.p.passedMask, 1u);
  EXPECT_EQ(d.p.bestLap, 0u);
  EXPECT_EQ(d.p.displayedCheckpoint, -1);
  EXPECT_EQ(d.p.covered, 2);  // reset to 0 on the line, then 10 -> 12
  EXPECT_EQ(d.p.progressKey, 2);
}

TEST_P(Progress, LapsCheckpointsAndBestTimes) {
  Driver d(GetParam(), {10, 40, 70}, false, 3, -1);
  d.Drive(9, 10);  // the line from the grid
  d.Drive(11, 40);
  EXPECT_EQ(d.p.displayedCheckpoint, 1);
  EXPECT_EQ(d.p.checkpointTime, d.t);
  d.Drive(41, 70);
  EXPECT_EQ(d.p.displayedCheckpoint, 2);
  EXPECT_EQ(d.p.passedMask, 7u);
  const uint32_t lapStart = d.p.lapStart;
  d.Drive(71, 110);  // round to the line: lap 1 complete
  EXPECT_EQ(d.p.lap, 2u);
  EXPECT_EQ(d.p.lastLap, d.t - lapStart);
  EXPECT_EQ(d.p.bestLap, d.p.lastLap);
  EXPECT_EQ(d.p.previousBest, 0u);
  EXPECT_EQ(d.p.displayedCheckpoint, 0);
  EXPECT_EQ(d.p.passedMask, 1u);
  EXPECT_EQ(d.p.progressKey, static_cast<int32_t>(kN));
  const uint32_t first = d.p.bestLap;
  d.Drive(111, 210, 500);  // a faster lap
  EXPECT_EQ(d.p.lap, 3u);
  EXPECT_EQ(d.p.previousBest, first);
  EXPECT_EQ(d.p.bestLap, 100u * 500u);
  d.Drive(211, 310, 2000);  // a slower last lap: finished, best kept
  EXPECT_TRUE(d.p.flags & PROGRESS_FLAG_FINISHED);
  EXPECT_EQ(d.p.bestLap, 100u * 500u);
  EXPECT_EQ(d.p.progressKey, static_cast<int32_t>(0x7FFFFFFF - d.t));
  // A finished record no longer changes in an update (but for the wheels
  // copied in).
  RACE_PROGRESS done = d.p;
  for (uint32_t r = 311; r <= 330; ++r) d.At(r, 1000, false);
  std::memcpy(done.wheelSegments, d.p.wheelSegments, sizeof done.wheelSegments);
  EXPECT_EQ(std::memcmp(&done, &d.p, sizeof done), 0);
}

TEST_P(Progress, CheckpointsCountOnlyInOrder) {
  Driver d(GetParam(), {10, 40, 70}, false, 3, -1);
  d.Drive(9, 10);
  d.p.lastFront = 60;  // past checkpoint 1 without crossing it
  d.Drive(61, 75);
  EXPECT_EQ(d.p.passedMask, 1u);
  EXPECT_EQ(d.p.displayedCheckpoint, -1);
}

TEST_P(Progress, WrongWayAfterTheDelayOnly) {
  Driver d(GetParam(), {10, 40, 70}, false, 3, -1);
  d.Drive(9, 30);
  for (uint32_t r = 29; r >= 15; --r) {
    d.At(r, 1000);  // the delay of 10000 passes after more than ten ticks back
    const uint32_t backFor = (29 - r) * 1000;
    EXPECT_EQ((d.p.flags & PROGRESS_FLAG_WRONG_WAY) != 0, backFor > 10000) << r;
  }
  d.At(15, 2000);  // standing still keeps the warning
  EXPECT_TRUE(d.p.flags & PROGRESS_FLAG_WRONG_WAY);
  d.At(16);  // the first step forward clears it
  EXPECT_FALSE(d.p.flags & PROGRESS_FLAG_WRONG_WAY);
  EXPECT_EQ(d.p.wrongWaySince, 0u);
}

TEST_P(Progress, StageFinishRanksByFinishTime) {
  // Start 10, checkpoint 40, finish 90; the finish ends the only lap.
  Driver d(GetParam(), {10, 40, 90}, true, 1, -1);
  d.Drive(9, 89);
  EXPECT_FALSE(d.p.flags & PROGRESS_FLAG_FINISHED);
  d.At(90);
  EXPECT_TRUE(d.p.flags & PROGRESS_FLAG_FINISHED);
  EXPECT_EQ(d.p.progressKey, static_cast<int32_t>(0x7FFFFFFF - d.t));
  EXPECT_EQ(d.p.currentTime, d.t);
}

TEST_P(Progress, CheckpointsPastTheWrapInOneStep) {
  // The line at 50 and a checkpoint at segment 1: one tick moves the car
  // from 98 to 102, over segment 0 and the checkpoint's trigger (0).
  Driver d(GetParam(), {50, 1, 80}, false, 3, -1);
  d.Drive(49, 98);
  d.At(102);
  EXPECT_EQ(d.p.displayedCheckpoint, 1);
  EXPECT_EQ(d.p.passedMask, 3u);

  // A line at segment 1 crossed from 99 to 101 in one tick completes the lap.
  Driver e(GetParam(), {1, 40, 70}, false, 3, -1);
  e.Drive(0, 99);
  e.At(101);
  EXPECT_EQ(e.p.lap, 2u);
  EXPECT_EQ(e.p.displayedCheckpoint, 0);
}

TEST_P(Progress, FrameSpans) {
  Driver d(GetParam(), {10, 40, 70}, false, 3, -1);
  d.Drive(9, 20);
  // Two ticks in one frame make one span from where the frame began.
  d.At(22, 1000, false);
  d.At(25, 1000, false);
  EXPECT_EQ(d.p.spanStart, 20);
  EXPECT_EQ(d.p.spanEnd, 25);
  game_ProgressFrameStep(&d.p);
  EXPECT_EQ(d.p.spanConsumed, 25);
  // A frame without forward movement closes the span.
  d.At(25, 1000, false);
  EXPECT_EQ(d.p.spanStart, -1);
  EXPECT_EQ(d.p.spanEnd, -1);
  game_ProgressFrameStep(&d.p);
  EXPECT_EQ(d.p.spanStart, -1);
  // A span reaching N wraps what has been handed out to 0.
  d.Drive(26, 98);
  d.At(101);
  EXPECT_EQ(d.p.spanStart, 98);
  EXPECT_EQ(d.p.spanEnd, 101);
  EXPECT_EQ(d.p.spanConsumed, 0);
}

TEST_P(Progress, SpansRunOnPastTheWrapWithinAFrame) {
  Driver d(GetParam(), {10, 40, 70}, false, 3, -1);
  d.Drive(9, 97);
  // One frame of three ticks over segment 0: the span ends past N.
  d.At(99, 1000, false);
  d.At(101, 1000, false);
  d.At(103, 1000, false);
  EXPECT_EQ(d.p.spanStart, 97);
  EXPECT_EQ(d.p.spanEnd, 103);
  game_ProgressFrameStep(&d.p);
  EXPECT_EQ(d.p.spanStart, 97);
  EXPECT_EQ(d.p.spanConsumed, 0);
  // The next frame's span is handed out, not held back for a lap.
  d.At(105);
  EXPECT_EQ(d.p.spanStart, 3);
  EXPECT_EQ(d.p.spanEnd, 5);
}

TEST_P(Progress, FramesOfAnySizeGiveTheSameProgress) {
  // The line at 0 and a checkpoint at 2 just past it, driven over two and
  // a half laps with steps of 0 to 2 segments a tick, in frames of 1 to 5
  // ticks: a crossing counts once, in the tick that makes it.
  RACE_PROGRESS one{};
  for (uint32_t frame : {1u, 2u, 3u, 5u}) {
    SCOPED_TRACE(frame);
    Driver d(GetParam(), {0, 2, 50}, false, 3, -5);
    d.At(95);
    static const uint32_t kSteps[] = {1, 2, 0, 1};
    uint32_t r = 95;
    for (uint32_t tick = 1; r < 350; ++tick) {
      r += kSteps[tick % 4];
      d.At(r, 1000, tick % frame == 0);
    }
    game_ProgressFrameStep(&d.p);
    EXPECT_EQ(d.p.lap, 3u);
    EXPECT_EQ(d.p.passedMask, 7u);
    if (frame == 1) {
      // The covered count restarts in the tick that reaches the line.
      EXPECT_GE(d.p.covered, static_cast<int32_t>(r) - 301);
      EXPECT_EQ(d.p.progressKey, 200 + d.p.covered);
      one = d.p;
      continue;
    }
    EXPECT_EQ(d.p.covered, one.covered);
    EXPECT_EQ(d.p.progressKey, one.progressKey);
    EXPECT_EQ(d.p.lapStart, one.lapStart);
    EXPECT_EQ(d.p.bestLap, one.bestLap);
    EXPECT_EQ(d.p.checkpointTime, one.checkpointTime);
    EXPECT_EQ(d.p.displayedCheckpoint, one.displayedCheckpoint);
  }
}

// The line completes a lap only once the lap's covered count has reached
// three quarters of the segment count, 3N/4 in integers: 75 of 100, 76 of
// 102 (76.5 rounded down), 75 of 101 (75.75).
TEST(ProgressLapThreshold, ThreeQuartersOfTheLapInIntegers) {
  struct Row {
    uint32_t n;
    int32_t covered;  // covered count on reaching the line
    bool lap;
  } rows[] = {{100, 74, false}, {100, 75, true},  {102, 75, false}, {102, 76, true},
              {101, 74, false}, {101, 75, true},  {7, 4, false},    {7, 5, true},
              {100, -3, false}, {100, 300, true}};
  for (const Row& r : rows) {
    RACE_PROGRESS p;
    game_ProgressInit(&p);
    p.segments = r.n;
    p.wheelCount = 4;
    p.laps = 3;
    p.checkpointDisplayTime = 30000;
    p.checkpointCount = 1;
    p.checkpoints[0] = r.n / 2;  // the line; its trigger is the segment before
    p.lastFront = static_cast<int32_t>(r.n / 2 - 1);
    p.covered = r.covered - 1;
    for (uint32_t& w : p.wheelSegments) w = r.n / 2;
    ASSERT_EQ(game_ProgressUpdate(&p, 5000), 1);
    EXPECT_EQ(p.lap, r.lap ? 2u : 1u) << r.n << " " << r.covered;
    EXPECT_EQ(p.lastLap, r.lap ? 5000u : 0u) << r.n << " " << r.covered;
    EXPECT_EQ(p.covered, 0) << r.n << " " << r.covered;
  }
}

// ---------------------------------------------------------------------------
// Running order.

// Cars on a straight map of N segments along +z (segment k at z = 10 k).
class Positions : public ::testing::Test {
 protected:
  std::vector<WCOL_SEGMENT> segments;
  WCOL_MAP map{};
  std::vector<CAR> cars;

  void SetUp() override {
    game_GlobalsReset();
    segments.resize(kN);
    for (uint32_t k = 0; k < kN; ++k) {
      segments[k] = WCOL_SEGMENT{};
      segments[k].z = 10.0f * static_cast<float>(k);
      segments[k].ux = 1.0f;
      segments[k].halfWidth = 5.0f;
    }
    map.segmentCount = kN;
    map.flags = WCOL_FLAG_CLOSED;
    map.segments = segments.data();
    wcol_TrackMap = &map;
  }
  void TearDown() override {
    wcol_TrackMap = nullptr;
    game_Globals.players = nullptr;
    game_CarCount = 0;
  }
  void Cars(uint32_t n) {
    cars.assign(n, CAR{});
    for (uint32_t i = 0; i < n; ++i) {
      RACE_PROGRESS& p = cars[i].progress;
      game_ProgressInit(&p);
      p.segments = kN;
      p.wheelCount = 4;
      p.laps = 3;
      p.checkpointCount = 1;
      p.checkpoints[0] = 10;
      p.checkpointDisplayTime = 30000;
    }
    game_Globals.players = cars.data();
    game_CarCount = static_cast<uint16_t>(n);
  }
  // Wheels of car i on segment s, wheel 0 at world (x, z). Its query point
  // is relative to the segment as the physics leaves it.
  void Wheels(uint32_t i, uint32_t s, float x = 0.0f, float z = 0.0f) {
    for (PHY_WHEEL& w : cars[i].physics.wheels) w.probe.segmentIndex = s;
    cars[i].area.contact[0].contactPos[0] = x;
    cars[i].area.contact[0].contactPos[2] = z;
    cars[i].physics.wheels[0].probe.x = x - segments[s].x;
    cars[i].physics.wheels[0].probe.z = z - segments[s].z;
  }
  void Tick(uint32_t t) {
    game_Globals.raceTime = t;
    ASSERT_EQ(game_RacePositions(), 1);
  }
  std::vector<uint32_t> Order() const {
    std::vector<uint32_t> order;
    for (uint32_t i = 0; i < game_CarCount; ++i)
      order.push_back(static_cast<uint32_t>(game_RaceOrder[i] - cars.data()));
    return order;
  }
};

TEST_F(Positions, GridOrderUntilTheFirstCarCrossesTheLine) {
  // Slots 2, 1, 0 in array order, all behind the line at 10.
  Cars(3);
  for (uint32_t i = 0; i < 3; ++i) {
    cars[i].progress.covered = -2 * static_cast<int32_t>(2 - i) - 1;
    Wheels(i, 8 - (2 - i));
  }
  Tick(100);
  EXPECT_EQ(Order(), (std::vector<uint32_t>{2, 1, 0}));
  // The car at the back drives past the two ahead and over the line.
  for (uint32_t s = 7; s <= 12; ++s) {
    Wheels(0, s);
    Tick(100 + s);
  }
  EXPECT_GE(cars[0].progress.progressKey, 0);
  EXPECT_EQ(Order(), (std::vector<uint32_t>{0, 2, 1}));
  EXPECT_EQ(cars[0].position, 0u);
  EXPECT_EQ(cars[2].position, 1u);
  EXPECT_EQ(cars[1].position, 2u);
}

TEST_F(Positions, EqualKeysByTrackDistanceThenArrayOrder) {
  Cars(3);
  // Same segment (origin z = 200) and key. The distance is the squared
  // component of wheel 0's world position along the track: car 1 is 4
  // units further on, cars 0 and 2 level.
  Wheels(0, 20, 0.5f, 201.0f);
  Wheels(1, 20, 0.5f, 204.0f);
  Wheels(2, 20, -3.0f, 201.0f);
  Tick(10);
  EXPECT_FLOAT_EQ(cars[1].physics.trackDistance, 204.0f * 204.0f);
  EXPECT_FLOAT_EQ(cars[0].physics.trackDistance, 201.0f * 201.0f);
  EXPECT_EQ(Order(), (std::vector<uint32_t>{1, 0, 2}));

  // In reverse the distance is negated: the smaller one leads.
  for (CAR& c : cars) {
    game_ProgressInit(&c.progress);
    c.progress.segments = kN;
    c.progress.wheelCount = 4;
    c.progress.laps = 3;
    c.progress.flags = PROGRESS_FLAG_REVERSE;
  }
  Tick(20);
  EXPECT_FLOAT_EQ(cars[1].physics.trackDistance, -204.0f * 204.0f);
  EXPECT_EQ(Order(), (std::vector<uint32_t>{0, 2, 1}));
}

TEST_F(Positions, ZeroLengthLateralVectorGivesNoDistance) {
  Cars(1);
  segments[20].ux = segments[20].uz = 0.0f;
  Wheels(0, 20, 3.0f, 4.0f);
  Tick(10);
  EXPECT_EQ(cars[0].physics.trackDistance, 0.0f);
}

TEST_F(Positions, SplitTimesStayInsideTheTable) {
  Cars(2);
  // Lap 10 (the last row) and lap 11 and 12 of a twelve-lap race: a
  // checkpoint on display is kept in row lap - 1 only while that row exists.
  for (uint32_t lap : {10u, 11u, 12u}) {
    RACE_PROGRESS& p = cars[0].progress;
    p.laps = 12;
    p.lap = lap;
    p.displayedCheckpoint = 3;
    p.checkpointTime = 1000 * lap;
    Wheels(0, 30);
    Wheels(1, 30);
    Tick(1000 * lap + 1);
  }
  EXPECT_EQ(cars[0].splitTimes[9][3], 10000u);
  uint32_t written = 0;
  for (auto& row : cars[0].splitTimes)
    for (uint32_t v : row) written += v != 0;
  EXPECT_EQ(written, 1u);
  const INPUT_STATE untouched{};  // the record's field after the table
  EXPECT_EQ(std::memcmp(&untouched, &cars[0].input, sizeof untouched), 0);
}

// A checkpoint display time of 0 takes a passed checkpoint off the display
// in the tick it is passed; its split time is recorded all the same, for
// the checkpoints and the line, and the table is the same as with a
// checkpoint on display for 3 s.
TEST_F(Positions, SplitTimesWhateverTheDisplayTime) {
  uint32_t tables[2][GAME_SPLIT_LAPS][GAME_CHECKPOINTS];
  const uint32_t displayTimes[2] = {0, 30000};
  for (int k = 0; k < 2; ++k) {
    Cars(1);
    RACE_PROGRESS& p = cars[0].progress;
    p.checkpointCount = 3;
    p.checkpoints[1] = 40;
    p.checkpoints[2] = 70;
    p.checkpointDisplayTime = displayTimes[k];
    p.covered = -1;
    uint32_t t = 1000;
    for (uint32_t r = 9; r <= 2 * kN + 45; ++r) {
      Wheels(0, r % kN);
      Tick(t += 100);
    }
    if (k == 0) {
      EXPECT_EQ(p.displayedCheckpoint, -1);
    }
    std::memcpy(tables[k], cars[0].splitTimes, sizeof tables[k]);
  }
  // The car stands on segment 9 at 1100 and moves one segment per 100: it
  // passes checkpoint 1 (segment 40) at 4200, checkpoint 2 at 7200, the
  // line after a lap at 11200 (in the next lap's row), and so on. The line
  // crossed from the grid is no lap and has no split time.
  const uint32_t expected[3][3] = {{0, 4200, 7200}, {11200, 14200, 17200}, {21200, 24200, 0}};
  for (uint32_t lap = 0; lap < 3; ++lap)
    for (uint32_t c = 0; c < 3; ++c) {
      EXPECT_EQ(tables[0][lap][c], expected[lap][c]) << lap << " " << c;
      EXPECT_EQ(tables[1][lap][c], expected[lap][c]) << lap << " " << c;
    }
}

// A network race exchanges no car states, so a network game counts its
// cars' progress and order itself, exactly as any race does.
TEST_F(Positions, ANetworkRaceCountsItsOwnCars) {
  std::vector<uint32_t> orders[2];
  for (int network = 0; network < 2; ++network) {
    Cars(3);
    game_Globals.flags = network ? uint32_t{GAME_FLAG_NETWORK} : 0u;
    for (uint32_t i = 0; i < 3; ++i) {
      cars[i].progress.covered = -2 * static_cast<int32_t>(2 - i) - 1;
      Wheels(i, 8 - (2 - i));
    }
    Tick(100);
    for (uint32_t seg = 7; seg <= 12; ++seg) {
      Wheels(0, seg);
      Tick(100 + seg);
    }
    orders[network] = Order();
    EXPECT_EQ(orders[network][0], 0u) << "the car over the line leads";
  }
  EXPECT_EQ(orders[1], orders[0]);
  game_Globals.flags = 0;
}

}  // namespace
