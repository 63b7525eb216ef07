// Checkpoint flags: placement on the ground at the road edges (through a
// stub ground query), the tipping by a car, and the demo flag.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "PC/Source/Main/main_Databases.h"
#include "Source/g_gamelogic.h"
#include "Source/g_gamelogic_markers.h"
#include "Source/g_main.h"
#include "Source/g_script.h"
#include "tests/support/LogCapture.h"

namespace {

// The query stub: a hit at a fixed side value, or a miss; records the
// queries it answered.
struct StubGround {
  bool hit = true;
  float side = -0.3f;
  std::vector<WCOL_QUERY> seen;
};

struct MatrixCall {
  uint32_t object;
  GE_MATRIX m;
};

class Markers : public ::testing::Test {
 protected:
  std::vector<WCOL_SEGMENT> segments;
  WCOL_MAP map{};
  StubGround ground;
  std::vector<MatrixCall> calls;
  std::unique_ptr<CAR[]> cars;
  GE_MATRIX carMatrix{};

  void SetUp() override {
    // Four segments along a line; segment i at x = 10 i, across (0.6, 0.8).
    for (uint32_t i = 0; i < 4; ++i) {
      WCOL_SEGMENT s{};
      s.x = 10.0f * static_cast<float>(i);
      s.y = 2.0f + static_cast<float>(i);
      s.z = -5.0f;
      s.ux = 0.6f;
      s.uz = 0.8f;
      s.halfWidth = 4.0f;
      segments.push_back(s);
    }
    map.segmentCount = 4;
    map.segments = segments.data();
    wcol_TrackMap = &map;
    race_Markers = RACE_MARKER_STATE{};
    race_MarkerHooks.context = this;
    race_MarkerHooks.matrixSet = [](void* c, uint32_t object, const GE_MATRIX* m) {
      static_cast<Markers*>(c)->calls.push_back({object, *m});
    };
    race_MarkerHooks.query = [](void* c, WCOL_MAP*, WCOL_QUERY* q) {
      StubGround& g = static_cast<Markers*>(c)->ground;
      g.seen.push_back(*q);
      q->hitSurface = g.hit ? 1 : -1;
      q->sideValue = g.hit ? g.side : 0.0f;
    };
    cars.reset(new CAR[1]());
    game_Globals.players = cars.get();
    game_CarCount = 1;
    event_State = EVENT_STATE{};
  }
  void TearDown() override {
    wcol_TrackMap = nullptr;
    race_MarkerHooks = RACE_MARKER_HOOKS{};
    game_Globals.players = nullptr;
    game_CarCount = 0;
  }

  // One checkpoint at segment s with both flag objects.
  void OneCheckpoint(uint32_t s) {
    race_Markers.checkpointCount = 1;
    race_Markers.checkpoints[0] = s;
    race_Markers.markers[0].object = 0x30001;
    race_Markers.markers[1].object = 0x30002;
  }

  // The car's body: a 2 m box around its position, moving with velocity v.
  void CarAt(const float pos[3], float vx, float vz) {
    CAR_PHYSICS& p = cars[0].physics;
    ge_MatrixIdentity(&carMatrix);
    std::memcpy(carMatrix.position, pos, sizeof carMatrix.position);
    p.body.matrix = &carMatrix;
    const float normals[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (int i = 0; i < CAR_HULL_PLANES; ++i) {
      const int k = i % 6;
      std::memcpy(p.body.hullNormal[i], normals[k], sizeof normals[k]);
      p.body.hullOffset[i] = 2.0f;
    }
    p.body.velocity[0] = vx;
    p.body.velocity[1] = 0.0f;
    p.body.velocity[2] = vz;
  }
};

TEST_F(Markers, PlacedAtTheRoadEdgesOnTheGroundTheQueryFinds) {
  struct Row {
    bool hit;
    float side;
    float lift;  // y above P.y
  } rows[] = {
      {true, -0.3f, -8.0f + 0.3f + 0.65f},  // the side value is the depth under the ground
      {true, -8.0f, 0.65f},
      {false, 0.0f, 0.65f},                 // nothing hit: as deep as the probe's start
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.side);
    ground = StubGround{r.hit, r.side, {}};
    calls.clear();
    OneCheckpoint(2);
    race_MarkersPlace();
    const WCOL_SEGMENT& s = segments[2];
    const RACE_MARKER& right = race_Markers.markers[0];
    const RACE_MARKER& left = race_Markers.markers[1];
    EXPECT_FLOAT_EQ(right.position[0], s.x + 4.0f * 0.6f);
    EXPECT_FLOAT_EQ(right.position[2], s.z + 4.0f * 0.8f);
    EXPECT_FLOAT_EQ(left.position[0], s.x - 4.0f * 0.6f);
    EXPECT_FLOAT_EQ(left.position[2], s.z - 4.0f * 0.8f);
    EXPECT_NEAR(right.position[1], s.y + r.lift, 1e-5f);
    EXPECT_NEAR(left.position[1], s.y + r.lift, 1e-5f);
    EXPECT_EQ(right.tilt, 0.0f);
    // The probe goes straight down from 8 below the road.
    ASSERT_EQ(ground.seen.size(), 2u);
    EXPECT_FLOAT_EQ(ground.seen[0].y, s.y - 8.0f);
    EXPECT_EQ(ground.seen[0].dy, -1.0f);
    ASSERT_EQ(calls.size(), 2u);
    const GE_MATRIX& m = calls[0].m;
    EXPECT_EQ(calls[0].object, 0x30001u);
    EXPECT_FLOAT_EQ(m.right[0], 0.6f);
    EXPECT_FLOAT_EQ(m.right[2], 0.8f);
    EXPECT_FLOAT_EQ(m.up[1], 1.0f);
    EXPECT_FLOAT_EQ(m.forward[0], 0.8f);
    EXPECT_FLOAT_EQ(m.forward[2], -0.6f);
    EXPECT_FLOAT_EQ(m.position[1], right.position[1]);
  }
}

TEST_F(Markers, ReverseRaceUsesTheNextSegmentWrapped) {
  cars[0].progress.flags = PROGRESS_FLAG_REVERSE;
  OneCheckpoint(3);
  race_MarkersPlace();
  EXPECT_FLOAT_EQ(race_Markers.markers[0].position[0], segments[0].x + 4.0f * 0.6f);
  OneCheckpoint(1);
  race_MarkersPlace();
  EXPECT_FLOAT_EQ(race_Markers.markers[0].position[0], segments[2].x + 4.0f * 0.6f);
}

TEST_F(Markers, FlagsWithoutObjectsOrOffTheMapStandNowhere) {
  LogCapture log;
  race_Markers.checkpointCount = 2;
  race_Markers.checkpoints[0] = 1;  // no objects
  race_Markers.checkpoints[1] = 9;  // past the map's four segments
  race_Markers.markers[2].object = 7;
  race_MarkersPlace();
  EXPECT_EQ(race_Markers.markers[0].tilt, RACE_MARKER_TILT_NONE);
  EXPECT_EQ(race_Markers.markers[2].tilt, RACE_MARKER_TILT_NONE);
  EXPECT_TRUE(calls.empty());
  EXPECT_TRUE(log.contains("checkpoint segment outside the track"));
  // No map: nothing is placed.
  wcol_TrackMap = nullptr;
  OneCheckpoint(1);
  race_MarkersPlace();
  EXPECT_TRUE(calls.empty());
}

TEST_F(Markers, TiltPerTickBySpeed) {
  struct Row {
    float vx, vz;
    float step;  // degrees per tick
    float ux, uz;
  } rows[] = {
      {0.0f, 0.0f, 1.16f, 0.0f, 1.0f},   // standing: u = (0, 1), speed 0.4
      {0.0f, 0.5f, 1.45f, 0.0f, 1.0f},
      {6.0f, 8.0f, 2.0f, 0.6f, 0.8f},    // 10 units/s: at most 2 per tick
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.vz);
    OneCheckpoint(1);
    race_MarkersPlace();
    calls.clear();
    CarAt(race_Markers.markers[0].position, r.vx, r.vz);
    race_MarkersCollide();
    EXPECT_NEAR(race_Markers.markers[0].tilt, r.step, 1e-5f);
    race_MarkersCollide();
    EXPECT_NEAR(race_Markers.markers[0].tilt, 2.0f * r.step, 1e-5f);
    // The second tick's rows use the tilt before its increment.
    ASSERT_EQ(calls.size(), 2u);
    const GE_MATRIX& m = calls[1].m;
    const float a = r.step * 0.017453292f, s = std::sin(a), c = std::cos(a);
    EXPECT_NEAR(m.right[0], r.uz, 1e-6f);
    EXPECT_NEAR(m.right[2], -r.ux, 1e-6f);
    EXPECT_NEAR(m.up[0], s * r.ux, 1e-6f);
    EXPECT_NEAR(m.up[1], c, 1e-6f);
    EXPECT_NEAR(m.up[2], s * r.uz, 1e-6f);
    EXPECT_NEAR(m.forward[0], c * r.ux, 1e-6f);
    EXPECT_NEAR(m.forward[1], -s, 1e-6f);
    EXPECT_NEAR(m.forward[2], c * r.uz, 1e-6f);
    EXPECT_FLOAT_EQ(m.position[1], race_Markers.markers[0].position[1]);
  }
}

TEST_F(Markers, LiesFlatAfter43TicksAndIsNoLongerTested) {
  OneCheckpoint(1);
  race_MarkersPlace();
  CarAt(race_Markers.markers[0].position, 0.0f, 10.0f);
  for (int t = 0; t < 42; ++t) race_MarkersCollide();
  EXPECT_NEAR(race_Markers.markers[0].tilt, 84.0f, 1e-4f);
  race_MarkersCollide();
  EXPECT_EQ(race_Markers.markers[0].tilt, RACE_MARKER_TILT_MAX);
  calls.clear();
  race_MarkersCollide();
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(race_Markers.markers[0].tilt, RACE_MARKER_TILT_MAX);
}

TEST_F(Markers, OnlyABodyReachingIntoTheFlagTipsIt) {
  OneCheckpoint(1);
  race_MarkersPlace();
  const float* flag = race_Markers.markers[0].position;
  // Within the 5 m box but the flag outside the 2 m hull.
  const float near[3] = {flag[0] + 3.0f, flag[1], flag[2]};
  CarAt(near, 0.0f, 10.0f);
  race_MarkersCollide();
  EXPECT_EQ(race_Markers.markers[0].tilt, 0.0f);
  // Inside the hull, but the flag has no object.
  race_Markers.markers[0].object = 0;
  CarAt(flag, 0.0f, 10.0f);
  race_MarkersCollide();
  EXPECT_EQ(race_Markers.markers[0].tilt, 0.0f);
  EXPECT_EQ(race_Markers.markers[1].tilt, 0.0f);  // 6.4 m away across the road
}

// The race's flags from the track's start block: the checkpoints other than
// the start segments of the race's direction, an object for each edge,
// placed there and tipped by a car that runs into one of them.
class FlagsCreate : public Markers {
 protected:
  TRACK_INFO track{};
  int failAt = -1;  // the flag whose making fails
  int failure = RACE_MARKER_NOT_FOUND;
  int made = 0;

  void SetUp() override {
    Markers::SetUp();
    // Forwards: start 3, checkpoints 2, 3 (a start: skipped), 1, ended by
    // 0. Reverse: checkpoint 2 only.
    const RACE_START_BLOCK forward{0, -1, {3, 3}, {0, 0}, {2, 3, 1, 0}, {}};
    const RACE_START_BLOCK reverse{0, 1, {1, 1}, {3, 3}, {2, 0, 3, 0}, {}};
    std::memcpy(track.startBlock[0], &forward, sizeof forward);
    std::memcpy(track.startBlock[1], &reverse, sizeof reverse);
    main_Databases = GAME_DATABASES{};
    main_Databases.tracks = &track;
    main_Databases.trackCount = 1;
    game_Globals.prefs.trackIndex = 0;
    game_Globals.prefs.trackMode = 0;
    race_MarkerHooks.objectMake = [](void* c, uint32_t* object) {
      FlagsCreate* t = static_cast<FlagsCreate*>(static_cast<Markers*>(c));
      if (t->made == t->failAt) return t->failure;
      *object = 0x40000u + uint32_t(t->made++);
      return int(RACE_MARKER_MADE);
    };
  }
  void TearDown() override {
    main_Databases = GAME_DATABASES{};
    game_CheckpointFlagsClear();
    Markers::TearDown();
  }
};

TEST_F(FlagsCreate, AFlagAtBothEdgesOfEveryCheckpointThatIsNotTheStart) {
  EXPECT_EQ(game_CheckpointFlagsCreate(), 1);
  ASSERT_EQ(race_Markers.checkpointCount, 2u);
  EXPECT_EQ(race_Markers.checkpoints[0], 2u);
  EXPECT_EQ(race_Markers.checkpoints[1], 1u);
  for (uint32_t j = 0; j < 4; ++j) EXPECT_EQ(race_Markers.markers[j].object, 0x40000u + j);
  EXPECT_EQ(race_Markers.markers[4].object, 0u);

  race_MarkersPlace();
  for (uint32_t m = 0; m < 2; ++m) {
    const WCOL_SEGMENT& seg = segments[race_Markers.checkpoints[m]];
    for (uint32_t side = 0; side < 2; ++side) {
      const RACE_MARKER& mk = race_Markers.markers[2 * m + side];
      const float sign = side == 0 ? 1.0f : -1.0f;
      EXPECT_FLOAT_EQ(mk.position[0], seg.x + sign * seg.halfWidth * seg.ux);
      EXPECT_FLOAT_EQ(mk.position[2], seg.z + sign * seg.halfWidth * seg.uz);
      EXPECT_EQ(mk.tilt, 0.0f);  // upright
    }
  }
  EXPECT_EQ(calls.size(), 4u);  // every flag's object moved to its place

  // A car through the left flag of checkpoint 1 (segment 1) knocks that one alone.
  CarAt(race_Markers.markers[3].position, 10.0f, 0.0f);
  for (int t = 0; t < 60; ++t) race_MarkersCollide();
  EXPECT_EQ(race_Markers.markers[3].tilt, RACE_MARKER_TILT_MAX);
  for (uint32_t j : {0u, 1u, 2u}) EXPECT_EQ(race_Markers.markers[j].tilt, 0.0f) << j;
  EXPECT_EQ(calls.back().object, 0x40003u);
  EXPECT_NEAR(calls.back().m.up[1], std::cos(84.0f * 0.017453292f), 1e-5f);  // its last step, from 84 degrees
}

TEST_F(FlagsCreate, TheReverseDirectionHasItsOwnCheckpoints) {
  game_Globals.prefs.trackMode = 1;
  game_CheckpointFlagsCreate();
  ASSERT_EQ(race_Markers.checkpointCount, 1u);
  EXPECT_EQ(race_Markers.checkpoints[0], 2u);
  EXPECT_EQ(made, 2);
}

TEST_F(FlagsCreate, AFlagThatCannotBeMadeEndsTheMakingWithAWarning) {
  struct Row {
    int failure;
    const char* warning;
  } rows[] = {{RACE_MARKER_NOT_FOUND, "CPFlagObject not found"},
              {RACE_MARKER_NOT_PUT, "CPFlagObject could not be initiated"}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.warning);
    LogCapture log;
    made = 0;
    failAt = 1;
    failure = r.failure;
    EXPECT_EQ(game_CheckpointFlagsCreate(), 1);  // the race goes on
    EXPECT_TRUE(log.contains(r.warning));
    EXPECT_EQ(race_Markers.checkpointCount, 2u);
    EXPECT_EQ(race_Markers.markers[0].object, 0x40000u);
    EXPECT_EQ(race_Markers.markers[1].object, 0u);
    race_MarkersPlace();
    EXPECT_EQ(race_Markers.markers[1].tilt, RACE_MARKER_TILT_NONE);  // no object: stands nowhere
  }
}

TEST_F(FlagsCreate, NoTrackRecordNoFlags) {
  main_Databases.trackCount = 0;
  EXPECT_EQ(game_CheckpointFlagsCreate(), 1);
  EXPECT_EQ(race_Markers.checkpointCount, 0u);
  EXPECT_EQ(made, 0);
}

TEST(MarkersRava, DemoFlagIsRaceOption0x20) {
  event_State.raceOptions = RACE_OPTION_DEMO | RACE_OPTION_REVERSE;
  EXPECT_EQ(race_RavaFlagGet(), uint32_t{RACE_OPTION_DEMO});
  event_State.raceOptions = RACE_OPTION_REVERSE;
  EXPECT_EQ(race_RavaFlagGet(), 0u);
  event_State = EVENT_STATE{};
}

}  // namespace
