// The stages' roadside: the dressing stands out of a car's reach (the check
// against the collision map finds what a car could reach), chevrons and
// boards are posts of the map and drawn where they stand, and the
// track-side cameras stand on the drawn ground and see their stretch
// through the world's own triangles.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Source/g_gamelogic.h"
#include "tools/databuild/CameraSight.h"
#include "tools/databuild/DemoDatabases.h"
#include "tools/databuild/PropDressing.h"
#include "tools/databuild/WorldGen.h"

namespace {

struct STAGE {
  TRACK_INFO track;
  TRACKGEN_ROAD road;
  uint32_t location;
  PROPGEN_MARKS marks;
};

STAGE Stage(const TRACK_INFO& track) {
  STAGE s{track, trackgen_Road(track), track_Location(&track), {}};
  RACE_START_BLOCK block;
  std::memcpy(&block, track.startBlock[0], sizeof block);
  s.marks = {block.start[0], block.finish[0]};
  return s;
}

// The first special stage of every location, and a circuit.
std::vector<STAGE> Stages() {
  std::vector<STAGE> out;
  uint32_t seen = 0;
  bool circuit = false;
  for (const TRACK_INFO& track : databuild_DemoTracks()) {
    const uint32_t bit = 1u << track_Location(&track);
    const bool isCircuit = (track.circuitFlags & 1) != 0;
    if (isCircuit && !circuit) {
      circuit = true;
      out.push_back(Stage(track));
    }
    if (track_Number(&track) != TRACK_ST1 || (seen & bit)) continue;
    seen |= bit;
    out.push_back(Stage(track));
  }
  return out;
}

struct MAP {
  explicit MAP(const TRACKGEN_ROAD& road) : image(trackgen_CollisionMap(road)) {
    map = wcol_Init(image.data(), uint32_t(image.size()));
  }
  ~MAP() { wcol_Free(map); }
  std::vector<uint8_t> image;
  WCOL_MAP* map = nullptr;
};

TEST(PropDressing, EveryLocationsDressingStandsOutOfReach) {
  const std::vector<STAGE> stages = Stages();
  ASSERT_EQ(stages.size(), 7u);
  for (const STAGE& s : stages) {
    ASSERT_TRUE(s.road.error.empty()) << s.road.error;
    const PROPDRESSING_PLAN plan = propdressing_Plan(s.road, s.location, s.marks);
    uint32_t count[10] = {}, taped = 0, wired = 0, boardKinds = 0;
    for (size_t k = 0; k < plan.items.size(); ++k) {
      const PROPDRESSING_ITEM& item = plan.items[k];
      ++count[item.kind];
      if (k) {
        EXPECT_LE(plan.items[k - 1].point, item.point);
      }
      if (item.next >= 0) {
        ASSERT_LT(size_t(item.next), plan.items.size());
        EXPECT_EQ(plan.items[size_t(item.next)].kind, item.kind);
        (item.kind == PROPDRESSING_STAKE ? taped : wired) += 1;
      }
      if (item.kind == PROPDRESSING_BOARD) boardKinds |= 1u << item.board.kind;
    }
    const bool stage = !s.road.closed;
    SCOPED_TRACE(testing::Message() << "location " << s.location << (stage ? " stage" : " circuit"));
    EXPECT_GT(count[PROPDRESSING_SPECTATOR], 40u);
    EXPECT_GT(count[PROPDRESSING_MARSHAL], 3u);
    EXPECT_EQ(count[PROPDRESSING_STAND], count[PROPDRESSING_MARSHAL]);
    EXPECT_GT(taped, 20u);
    EXPECT_GT(count[PROPDRESSING_HOUSE], 0u);
    // Start, kilometres, finish and stop on a stage; none on a circuit.
    EXPECT_EQ(boardKinds, stage ? 0xFu : 0u);
    const bool forest = s.location <= 2 || s.location == 5, poles = s.location != 2;
    EXPECT_EQ(count[PROPDRESSING_TREE] > 300, forest);
    EXPECT_EQ(wired > 5, poles);

    MAP map(s.road);
    ASSERT_NE(map.map, nullptr);
    const PROPDRESSING_FAULTS f = propdressing_Check(plan, s.road, map.map);
    EXPECT_EQ(f.solidsInReach, 0u);
    EXPECT_EQ(f.peopleInReach, 0u);
  }
}

// Items moved where a car gets to, and boards whose legs the map lacks.
TEST(PropDressing, CheckFindsWhatACarCanReach) {
  const STAGE s = Stage(databuild_DemoTracks()[size_t(TRACK_ST1)]);
  ASSERT_FALSE(s.road.closed);
  const PROPDRESSING_PLAN plan = propdressing_Plan(s.road, s.location, s.marks);
  MAP map(s.road);
  ASSERT_NE(map.map, nullptr);
  auto first = [&](PROPDRESSING_KIND kind) {
    for (const PROPDRESSING_ITEM& item : plan.items)
      if (item.kind == kind) return item;
    ADD_FAILURE() << "no item of kind " << kind;
    return PROPDRESSING_ITEM{};
  };
  struct CASE {
    PROPDRESSING_KIND kind;
    float lateralFromEdge;  // where it is moved: beside the road edge, on the point's line
    uint32_t solids, people;
  } const kCases[] = {
      {PROPDRESSING_SPECTATOR, -1.0f, 0, 1},  // on the road
      {PROPDRESSING_MARSHAL, 1.0f, 0, 1},     // on the verge
      {PROPDRESSING_HOUSE, 0.5f, 1, 0},       // its wall over the road
      {PROPDRESSING_POLE, 1.5f, 1, 0},
  };
  for (const CASE& c : kCases) {
    PROPDRESSING_ITEM item = first(c.kind);
    const TRACKGEN_POINT& p = s.road.points[item.point];
    const float lateral = p.halfWidth + c.lateralFromEdge + item.radius;
    item.x = float(p.pos[0] + lateral * p.ux);
    item.z = float(p.pos[2] + lateral * p.uz);
    item.next = -1;
    const PROPDRESSING_FAULTS f = propdressing_Check({{item}}, s.road, map.map);
    EXPECT_EQ(f.solidsInReach, c.solids) << c.kind;
    EXPECT_EQ(f.peopleInReach, c.people) << c.kind;
  }
  // A bridge whose piers stand on the verges.
  PROPDRESSING_ITEM bridge{};
  bridge.kind = PROPDRESSING_BRIDGE;
  bridge.point = 200;
  bridge.x = float(s.road.points[200].pos[0]);
  bridge.z = float(s.road.points[200].pos[2]);
  bridge.radius = 1.3f;
  bridge.span = s.road.points[200].halfWidth + 1.5f;
  bridge.next = -1;
  EXPECT_EQ(propdressing_Check({{bridge}}, s.road, map.map).solidsInReach, 1u);
  // The boards against a map made without their legs.
  PROPDRESSING_PLAN boards;
  for (const PROPDRESSING_ITEM& item : plan.items)
    if (item.kind == PROPDRESSING_BOARD) boards.items.push_back(item);
  ASSERT_GE(boards.items.size(), 3u);
  EXPECT_EQ(propdressing_Check(boards, s.road, map.map).solidsInReach, 0u);
  TRACKGEN_ROAD bare = s.road;
  for (TRACKGEN_POINT& p : bare.points)
    p.posts.erase(std::remove_if(p.posts.begin(), p.posts.end(),
                                 [](const TRACKGEN_POST_SPEC& q) { return q.radius == TRACKGEN_BOARD_LEG_RADIUS; }),
                  p.posts.end());
  MAP bareMap(bare);
  EXPECT_EQ(propdressing_Check(boards, bare, bareMap.map).solidsInReach, uint32_t(boards.items.size()));
}

// World triangles that come within a distance of (x, z) in plan, and how
// high they reach there.
uint32_t TrianglesNear(const GEO_WORLD& w, double x, double z, double d, double yAbove) {
  uint32_t found = 0;
  for (const GEO_LEVEL& s : w.segments)
    for (const GEO_TRIANGLE& t : s.triangles) {
      const float* v = &s.vertices[3 * t.vertex[0]];
      if (std::hypot(v[0] - x, v[2] - z) < d && v[1] > yAbove) ++found;
    }
  return found;
}

TEST(PropDressing, ChevronsAndBoardsAreSolidAndDrawn) {
  const STAGE s = Stage(databuild_DemoTracks()[size_t(TRACK_ST1) + 1]);
  MAP map(s.road);
  ASSERT_NE(map.map, nullptr);
  const GEO_WORLD world = worldgen_World(s.road, s.location, 0, &s.marks);
  uint32_t chevrons = 0, legs = 0;
  for (size_t i = 0; i < s.road.points.size(); ++i) {
    const TRACKGEN_POINT& p = s.road.points[i];
    for (const TRACKGEN_POST_SPEC& post : p.posts) {
      const bool chevron = post.radius == TRACKGEN_CHEVRON_RADIUS, leg = post.radius == TRACKGEN_BOARD_LEG_RADIUS;
      if (!chevron && !leg) continue;
      chevrons += chevron;
      legs += leg;
      // Beside the road inside its wall, on the outside of a tight bend.
      const int side = post.lateral > 0 ? 0 : 1;
      float wall = 0;
      for (const TRACKGEN_PIECE& piece : p.sides[side])
        if (piece.wall) {
          wall = piece.start;
          break;
        }
      EXPECT_GT(std::fabs(post.lateral) - post.radius, p.halfWidth);
      EXPECT_LT(std::fabs(post.lateral) + post.radius, wall);
      if (chevron) {
        EXPECT_GT(std::fabs(p.curvature), 1.0 / 60.0);
        EXPECT_LT(p.curvature * post.lateral, 0.0);
      }
      // Solid in the map where it stands, its board drawn above it.
      const double x = p.pos[0] + post.lateral * p.ux + p.uz, z = p.pos[2] + post.lateral * p.uz - p.ux;
      // A metre above the ground it stands on (a bank may rise beside the road).
      float ground[3];
      worldgen_GroundPoint(p, post.lateral, ground);
      WCOL_QUERY q{};
      q.x = float(x);
      q.y = std::max(float(p.pos[1]), ground[1]) + 1.0f;
      q.z = float(z);
      q.dx = float(p.ux);
      q.dz = float(p.uz);
      q.dy = -1.0f;
      q.surfaceLimit = WCOL_LIMIT_ALL;
      q.segmentIndex = uint32_t(i);
      wcol_Query(map.map, &q);
      EXPECT_EQ(q.hitSurface, int32_t(TRACKGEN_POST)) << "point " << i;
      EXPECT_GT(TrianglesNear(world, x, z, 1.0, p.pos[1] + 1.3), 4u) << "point " << i;
    }
  }
  EXPECT_GT(chevrons, 10u);
  EXPECT_GE(legs, 6u);
}

TEST(CameraSight, TrackSideCamerasStandOnTheGroundAndSeeTheirStretch) {
  for (const STAGE& s : Stages()) {
    SCOPED_TRACE(testing::Message() << "location " << s.location);
    CAMERAGEN_VIEWS views = cameragen_Views(s.road, s.marks.start, s.marks.finish);
    cameragen_Settle(s.road, s.location, s.marks, &views);
    const CAMERAGEN_SIGHT sight = cameragen_CheckSight(s.road, s.location, s.marks, views);
    EXPECT_EQ(sight.underGround, 0u);
    EXPECT_EQ(sight.blind, 0u);
    // Against the world's own triangles: none over a camera, none across
    // its line to the road at its stretch's middle (but for the last two
    // metres, where the car is).
    const GEO_WORLD world = worldgen_World(s.road, s.location, 0, &s.marks);
    const uint32_t n = uint32_t(s.road.points.size());
    uint32_t trackSide = 0, under = 0, blind = 0;
    for (size_t k = 0; k < views.views.size(); ++k) {
      const CAMERA_VIEW& v = views.views[k];
      if (views.kinds[k] == CAMERAGEN_RIDE) continue;
      ++trackSide;
      const double eye[3] = {v.a[0], v.a[1], v.a[2]}, sky[3] = {v.a[0], v.a[1] + 500.0, v.a[2]};
      const uint32_t middle = (v.first + ((uint32_t(v.last) + n - v.first) % n) / 2) % n;
      const TRACKGEN_POINT& p = s.road.points[middle];
      double target[3] = {p.pos[0], p.pos[1] + 1.0, p.pos[2]};
      const double len = std::sqrt((target[0] - eye[0]) * (target[0] - eye[0]) + (target[1] - eye[1]) * (target[1] - eye[1]) +
                                   (target[2] - eye[2]) * (target[2] - eye[2]));
      for (int c = 0; c < 3; ++c) target[c] = eye[c] + (target[c] - eye[c]) * (len - 2.0) / len;
      bool over = false, hidden = false;
      for (const GEO_LEVEL& seg : world.segments)
        for (const GEO_TRIANGLE& t : seg.triangles) {
          const float* a = &seg.vertices[3 * t.vertex[0]];
          const float* b = &seg.vertices[3 * t.vertex[1]];
          const float* c = &seg.vertices[3 * t.vertex[2]];
          over = over || cameragen_SegmentCrossesTriangle(a, b, c, eye, sky);
          hidden = hidden || cameragen_SegmentCrossesTriangle(a, b, c, eye, target);
        }
      under += over;
      blind += hidden;
    }
    EXPECT_GT(trackSide, 3u);
    EXPECT_EQ(under, 0u);
    EXPECT_EQ(blind, 0u) << "of " << trackSide;
  }
}

}  // namespace
