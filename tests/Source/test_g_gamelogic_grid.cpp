// The grid: slots, grid modes, segments with their wrap, the side and
// offsets of each car, and the progress records with their checkpoints.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Source/g_gamelogic.h"
#include "Source/g_main.h"
#include "Source/g_script.h"
#include "tests/support/LogCapture.h"

namespace {

// A closed straight map of n segments, segment k at z = 10 k, with cars
// whose bodies have display matrices, and one track in the catalogue.
class Grid : public ::testing::Test {
 protected:
  std::vector<WCOL_SEGMENT> segments;
  WCOL_MAP map{};
  TRACK_INFO track{};
  std::vector<CAR> cars;
  std::vector<GE_MATRIX> matrices;

  void SetUp() override {
    game_GlobalsReset();
    event_State = EVENT_STATE{};
    event_State.laps = 3;
    Map(100);
    main_Databases.tracks = &track;
    main_Databases.trackCount = 1;
    game_Globals.prefs.trackIndex = 0;
  }
  void TearDown() override {
    wcol_TrackMap = nullptr;
    main_Databases.tracks = nullptr;
    main_Databases.trackCount = 0;
    game_Globals.players = nullptr;
    game_CarCount = 0;
    event_State = EVENT_STATE{};
  }
  void Map(uint32_t n) {
    segments.assign(n, WCOL_SEGMENT{});
    for (uint32_t k = 0; k < n; ++k) {
      segments[k].z = 10.0f * static_cast<float>(k);
      segments[k].ux = 1.0f;
      segments[k].halfWidth = 6.0f;
    }
    map = WCOL_MAP{};
    map.segmentCount = n;
    map.flags = WCOL_FLAG_CLOSED;
    map.segments = segments.data();
    wcol_TrackMap = &map;
  }
  // The start block of a direction, written where the record keeps it.
  void Block(uint32_t direction, const RACE_START_BLOCK& b) {
    std::memcpy(reinterpret_cast<uint8_t*>(&track) + RACE_START_BLOCK_OFFSET +
                    direction * sizeof b,
                &b, sizeof b);
  }
  // Cars by controller letters: H human, C computer, R remote.
  void Cars(const std::string& kinds) {
    cars.assign(kinds.size(), CAR{});
    matrices.assign(kinds.size(), GE_MATRIX{});
    for (size_t i = 0; i < kinds.size(); ++i) {
      cars[i].controller = kinds[i] == 'H' ? CAR_HUMAN : kinds[i] == 'C' ? CAR_COMPUTER : CAR_REMOTE;
      cars[i].physics.body.matrix = &matrices[i];
    }
    game_Globals.players = cars.data();
    game_CarCount = static_cast<uint16_t>(kinds.size());
  }
  // Where the placement put car i: its segment, lateral offset (x) and
  // distance along the track from the segment origin.
  uint32_t SegmentOf(uint32_t i) const {
    return static_cast<uint32_t>(std::lround(matrices[i].position[2] / 10.0f));
  }
  float Lateral(uint32_t i) const { return matrices[i].position[0]; }
  float Along(uint32_t i) const {
    return std::fabs(matrices[i].position[2] - 10.0f * static_cast<float>(SegmentOf(i)));
  }
};

RACE_START_BLOCK StartBlock(int16_t offset, int16_t spacing, uint16_t start0, uint16_t start1,
                            uint16_t finish0, uint16_t finish1) {
  RACE_START_BLOCK b{};
  b.gridOffset = offset;
  b.rowSpacing = spacing;
  b.start[0] = start0;
  b.start[1] = start1;
  b.finish[0] = finish0;
  b.finish[1] = finish1;
  return b;
}

struct Placed {
  uint32_t slot, segment, side;
  float lateral, along;
};

struct GridCase {
  const char* name;
  uint32_t trackNumber;
  const char* cars;
  RACE_START_BLOCK block;
  bool outsideLane;  // race option 0x10
  bool network;      // GAME_FLAGS 0x4
  uint32_t segments;
  std::vector<Placed> expected;
};

class GridTable : public Grid, public ::testing::WithParamInterface<GridCase> {};

TEST_P(GridTable, SlotsSegmentsAndSides) {
  const GridCase& c = GetParam();
  Map(c.segments);
  track.trackId = 1u << 16 | c.trackNumber;
  Block(0, c.block);
  if (c.outsideLane) event_State.raceOptions = RACE_OPTION_SIDE;
  if (c.network) game_Globals.flags = GAME_FLAG_NETWORK;
  Cars(c.cars);
  CAR earlier{};  // the running order of an earlier race
  for (CAR*& o : game_RaceOrder) o = &earlier;
  ASSERT_EQ(game_GridInit(), 1);
  ASSERT_EQ(c.expected.size(), cars.size());
  for (uint32_t k = static_cast<uint32_t>(cars.size()); k < GAME_MAX_CARS; ++k)
    EXPECT_EQ(game_RaceOrder[k], nullptr) << k;
  for (uint32_t i = 0; i < cars.size(); ++i) {
    const Placed& e = c.expected[i];
    SCOPED_TRACE(i);
    EXPECT_EQ(cars[i].gridSlot, e.slot);
    EXPECT_EQ(cars[i].position, e.slot);
    EXPECT_EQ(game_RaceOrder[e.slot], &cars[i]);
    EXPECT_EQ(cars[i].progress.covered, -2 * static_cast<int32_t>(e.slot) - 1);
    EXPECT_EQ(SegmentOf(i), e.segment);
    EXPECT_EQ((cars[i].flags & CAR_FLAG_SECOND_SIDE) != 0, e.side == 1);
    EXPECT_FLOAT_EQ(Lateral(i), e.lateral);
    EXPECT_NEAR(Along(i), e.along, 1e-4f);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GridTable,
    ::testing::Values(
        // Pairs on a circuit: the even slot 1.5 to one side and 1.0 ahead.
        GridCase{"Pairs", 0, "CCCC", StartBlock(-1, -2, 50, 50, 50, 50), false, false, 100,
                 {{0, 49, 0, 1.5f, 1.0f}, {1, 49, 0, -1.5f, 0}, {2, 47, 0, 1.5f, 1.0f},
                  {3, 47, 0, -1.5f, 0}}},
        // Computers take slots 0..3 in array order, the humans 5 and 4.
        GridCase{"TwoHumansFourComputers", 1, "HCCHCC", StartBlock(-1, -2, 50, 50, 50, 50), false,
                 false, 100,
                 {{5, 45, 0, -1.5f, 0}, {0, 49, 0, 1.5f, 1.0f}, {1, 49, 0, -1.5f, 0},
                  {4, 45, 0, 1.5f, 1.0f}, {2, 47, 0, 1.5f, 1.0f}, {3, 47, 0, -1.5f, 0}}},
        // One car on equal start segments: single file, no offsets.
        GridCase{"SingleFile", 5, "H", StartBlock(-1, -2, 30, 30, 30, 30), false, false, 100,
                 {{0, 29, 0, 0, 0}}},
        // One car on a circuit with two start segments: two sides.
        GridCase{"OneCarTwoSides", 0, "C", StartBlock(0, -2, 30, 70, 30, 70), false, false, 100,
                 {{0, 30, 0, 0, 0}}},
        // Two sides: side by slot parity.
        GridCase{"TwoSides", 3, "CCC", StartBlock(-2, -3, 10, 60, 10, 60), false, false, 100,
                 {{0, 8, 0, 0, 0}, {1, 58, 1, 0, 0}, {2, 5, 0, 0, 0}}},
        // The outside-lane option swaps the sides.
        GridCase{"TwoSidesSwapped", 3, "CC", StartBlock(-2, -3, 10, 60, 10, 60), true, false, 100,
                 {{0, 58, 1, 0, 0}, {1, 8, 0, 0, 0}}},
        // Cars before segment 0 stand at the end of the track.
        GridCase{"WrapBelowZero", 0, "CCCC", StartBlock(-1, -2, 1, 1, 1, 1), false, false, 100,
                 {{0, 0, 0, 1.5f, 1.0f}, {1, 0, 0, -1.5f, 0}, {2, 98, 0, 1.5f, 1.0f},
                  {3, 98, 0, -1.5f, 0}}},
        // A spacing that reaches more than a lap back still lands on the map.
        GridCase{"WrapBeyondALap", 0, "CCC", StartBlock(0, -120, 5, 5, 5, 5), false, false, 100,
                 {{0, 5, 0, 1.5f, 1.0f}, {1, 5, 0, -1.5f, 0}, {2, 85, 0, 1.5f, 1.0f}}},
        // Reverse: rows go up the segment order.
        GridCase{"Reverse", 2, "CC", StartBlock(1, 2, 98, 98, 98, 98), false, false, 100,
                 {{0, 99, 0, 1.5f, 1.0f}, {1, 99, 0, -1.5f, 0}}},
        // A network client takes the array index as its slot.
        GridCase{"NetworkClient", 0, "HCH", StartBlock(-1, -2, 50, 50, 50, 50), false, true, 100,
                 {{0, 49, 0, 1.5f, 1.0f}, {1, 49, 0, -1.5f, 0}, {2, 47, 0, 1.5f, 1.0f}}}),
    [](const auto& info) { return std::string(info.param.name); });

struct CheckpointCase {
  const char* name;
  RACE_START_BLOCK block;
  uint16_t checkpoints[4];
  uint32_t eventLaps;
  std::vector<uint32_t> expected;  // the progress checkpoints
  uint32_t laps;
  bool stage;
};

class CheckpointTable : public Grid, public ::testing::WithParamInterface<CheckpointCase> {};

TEST_P(CheckpointTable, ProgressCheckpoints) {
  const CheckpointCase& c = GetParam();
  RACE_START_BLOCK b = c.block;
  std::memcpy(b.checkpoints, c.checkpoints, sizeof b.checkpoints);
  for (float& f : b.fractions) f = 0.5f;  // bytes after the list that are not segments
  Block(0, b);
  event_State.laps = static_cast<uint16_t>(c.eventLaps);
  Cars("C");
  ASSERT_EQ(game_GridInit(), 1);
  const RACE_PROGRESS& p = cars[0].progress;
  ASSERT_LE(p.checkpointCount, static_cast<uint32_t>(GAME_CHECKPOINTS));
  EXPECT_EQ(std::vector<uint32_t>(p.checkpoints, p.checkpoints + p.checkpointCount), c.expected);
  EXPECT_EQ(p.laps, c.laps);
  EXPECT_EQ((p.flags & PROGRESS_FLAG_STAGE) != 0, c.stage);
  EXPECT_EQ(p.segments, 100u);
  EXPECT_EQ(p.wheelCount, 4u);
  EXPECT_EQ(p.lap, 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CheckpointTable,
    ::testing::Values(
        CheckpointCase{"Circuit", StartBlock(0, -2, 10, 10, 10, 10), {30, 60, 0, 0}, 3, {10, 30, 60}, 3,
                       false},
        // The list is read cyclically from the entry equal to the start.
        CheckpointCase{"ListWithTheStart", StartBlock(0, -2, 10, 10, 10, 10), {30, 10, 60, 80}, 3,
                       {10, 60, 80, 30}, 3, false},
        // Four entries and no terminator: the fractions after them are not read.
        CheckpointCase{"FourEntries", StartBlock(0, -2, 10, 10, 10, 10), {20, 40, 60, 80}, 3,
                       {10, 20, 40, 60, 80}, 3, false},
        CheckpointCase{"Stage", StartBlock(0, -2, 10, 10, 90, 90), {40, 70, 0, 0}, 5, {10, 40, 70, 90}, 1,
                       true},
        CheckpointCase{"StageFourEntries", StartBlock(0, -2, 10, 10, 90, 90), {20, 40, 60, 80}, 2,
                       {10, 20, 40, 60, 80, 90}, 1, true},
        // Laps are kept within 1..255.
        CheckpointCase{"NoLaps", StartBlock(0, -2, 10, 10, 10, 10), {0, 0, 0, 0}, 0, {10}, 1, false},
        CheckpointCase{"TooManyLaps", StartBlock(0, -2, 10, 10, 10, 10), {0, 0, 0, 0}, 300, {10}, 255,
                       false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Grid, ProgressFieldsFromPreferencesAndDirection) {
  game_Globals.prefs.trackMode = 1;
  game_Globals.prefs.timeCheckPoint = 2.5f;
  game_Globals.prefs.timeWrongWay = 1.0f;
  Block(0, StartBlock(-1, -2, 10, 10, 10, 10));
  Block(1, StartBlock(1, 2, 20, 20, 20, 20));  // the one raced
  Cars("HC");
  cars[0].physics.commentKind = 4;
  cars[0].physics.commentPause = 1.0f;
  cars[1].physics.commentKind = 1234;  // only humans have theirs cleared
  cars[0].splitTimes[3][2] = 77;
  cars[0].flags = uint32_t(CAR_RACE_FLAG_HIDDEN) | CAR_FLAG_SECOND_SIDE;
  ASSERT_EQ(game_GridInit(), 1);
  const RACE_PROGRESS& p = cars[0].progress;
  EXPECT_EQ(p.checkpoints[0], 20u);
  EXPECT_TRUE(p.flags & PROGRESS_FLAG_REVERSE);
  EXPECT_EQ(p.checkpointDisplayTime, 25000u);
  EXPECT_EQ(p.wrongWayDelay, 10000u);
  EXPECT_EQ(cars[0].physics.commentKind, 0u);
  EXPECT_EQ(cars[0].physics.commentPause, 0.0f);
  EXPECT_EQ(cars[1].physics.commentKind, 1234u);
  EXPECT_EQ(cars[0].splitTimes[3][2], 0u);
  EXPECT_EQ(cars[0].flags, uint32_t(CAR_RACE_FLAG_HIDDEN));  // side 0; display bits kept
  EXPECT_EQ(game_RaceLinks.gridOffset, 1);
  EXPECT_EQ(game_StartBlock.start[0], 20u);
  // Every car is bound to the map for the car modules.
  EXPECT_EQ(cars[1].racer.sim.map, &map);
  EXPECT_EQ(cars[1].racer.sim.physics, &cars[1].physics);
  EXPECT_EQ(cars[1].racer.index, 1u);
}

TEST_F(Grid, RefusesSegmentsOutsideTheMapAndMissingTrack) {
  LogCapture log;
  Cars("CC");
  const RACE_START_BLOCK bad[] = {StartBlock(0, -2, 100, 10, 10, 10), StartBlock(0, -2, 10, 10, 10, 250),
                                  StartBlock(0, -2, 10, 10, 10, 10)};
  for (int k = 0; k < 3; ++k) {
    RACE_START_BLOCK b = bad[k];
    if (k == 2) {  // a checkpoint past the last segment
      b.checkpoints[0] = 30;
      b.checkpoints[1] = 100;
    }
    Block(0, b);
    log.clear();
    EXPECT_EQ(game_GridInit(), 0) << k;
    EXPECT_TRUE(log.contains("start block names a segment outside the track")) << k;
  }
  main_Databases.trackCount = 0;
  EXPECT_EQ(game_GridInit(), 0);
  main_Databases.trackCount = 1;
  wcol_TrackMap = nullptr;
  EXPECT_EQ(game_GridInit(), 0);
  EXPECT_TRUE(log.contains("no track loaded"));
}

}  // namespace
