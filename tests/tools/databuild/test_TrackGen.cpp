#include "tools/databuild/TrackGen.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "PC/Source/Geo/WorldCollision.h"
#include "tests/support/LogCapture.h"
#include "tools/databuild/DemoDatabases.h"

namespace {

TRACK_INFO Track(uint32_t location, uint32_t number, bool circuit, uint8_t tyre, uint32_t length) {
  TRACK_INFO t;
  std::memset(&t, 0, sizeof t);
  t.trackId = location << 16 | number;
  t.circuitFlags = circuit ? 1 : 0;
  t.tyreType = tyre;
  t.length = length;
  return t;
}

// A world point of the road: fraction f from point i's line towards the
// next, lateral metres across, height metres above the stretch's ground.
void RoadPoint(const TRACKGEN_ROAD& road, size_t i, double f, double lateral, double height,
               float out[3]) {
  double at[3];
  ASSERT_TRUE(trackgen_SurfacePoint(road, i, f, lateral, at)) << i << " " << f << " " << lateral;
  at[1] += height;
  for (int k = 0; k < 3; ++k) out[k] = static_cast<float>(at[k]);
}

WCOL_QUERY Probe(const float at[3], float dx, float dy, float dz, uint32_t segment) {
  WCOL_QUERY q{};
  q.x = at[0];
  q.y = at[1];
  q.z = at[2];
  q.dx = dx;
  q.dy = dy;
  q.dz = dz;
  q.surfaceLimit = WCOL_LIMIT_ALL;
  q.segmentIndex = segment;
  return q;
}

}  // namespace

// The map of a track loads, four wheel-sized probes driven along the centre
// line find its road surface segment by segment, and beside the road the
// side ground and the walls are found.
static void CheckTrack(const TRACK_INFO& info) {
  SCOPED_TRACE(info.trackId);
  TRACKGEN_ROAD road = trackgen_Road(info);
  std::vector<uint8_t> image = trackgen_CollisionMap(road);
  LogCapture log;
  WCOL_MAP* map = wcol_Init(image.data(), static_cast<uint32_t>(image.size()));
  ASSERT_NE(map, nullptr) << (log.all().empty() ? "" : log.all()[0]);
  const size_t n = road.points.size();
  ASSERT_EQ(map->segmentCount, n);
  EXPECT_EQ((map->flags & WCOL_FLAG_CLOSED) != 0, road.closed);
  EXPECT_NEAR(map->segments[0].totalLength, road.length, road.length * 0.01);

  // Four wheel-sized probes round a car driven along the centre line,
  // each keeping its segment from step to step.
  const double corners[4][2] = {{0.2, 0.8}, {0.2, -0.8}, {0.8, -0.8}, {0.8, 0.8}};
  uint32_t segment[4];
  for (int w = 0; w < 4; ++w) {
    float at[3];
    RoadPoint(road, 0, corners[w][0], corners[w][1], 0.0, at);
    WCOL_QUERY q = Probe(at, 0, -1, 0, 0);
    wcol_FindSegment(map, &q);
    segment[w] = q.segmentIndex;
  }
  const size_t last = road.closed ? n : n - 1;
  int misses = 0;
  for (size_t i = 0; i < last; ++i) {
    for (int w = 0; w < 4; ++w) {
      float at[3];
      RoadPoint(road, i, corners[w][0], corners[w][1], -0.05, at);
      WCOL_QUERY q = Probe(at, 0, -1, 0, segment[w]);
      wcol_Query(map, &q);
      segment[w] = q.segmentIndex;
      if (q.segmentIndex != i || q.hitSurface != int32_t(road.points[i].roadSurface)) ++misses;
      if (misses == 1 && (q.segmentIndex != i || q.hitSurface != int32_t(road.points[i].roadSurface)))
        ADD_FAILURE() << "segment " << i << " wheel " << w << ": found " << q.segmentIndex
                      << " surface " << q.hitSurface;
      EXPECT_NEAR(q.sideValue / q.normalDotDir, 0.05f, 0.01f);
    }
  }
  EXPECT_EQ(misses, 0);

  // The ground joins across every segment line: probed a millimetre before
  // and after each line, across the road and its sides, the map's ground
  // heights agree within millimetres (the side strips lie a few millimetres
  // below their faces; in bends the planes of one segment once stepped by
  // up to 15 cm to the next one's).
  int steps = 0;
  for (size_t i = 1; i < last; ++i) {
    const TRACKGEN_POINT& p = road.points[i];
    for (double lateral : {-p.halfWidth + 0.05, -1.5, 0.0, 1.5, p.halfWidth - 0.05, p.halfWidth + 0.5,
                           -p.halfWidth - 0.5}) {
      float before[3], after[3];
      RoadPoint(road, i - 1, 0.9997, lateral, 0.3, before);
      RoadPoint(road, i, 0.0003, lateral, 0.3, after);
      WCOL_QUERY a = Probe(before, 0, -1, 0, uint32_t(i - 1)), b = Probe(after, 0, -1, 0, uint32_t(i));
      a.y -= 0.6f;
      b.y -= 0.6f;
      wcol_Query(map, &a);
      wcol_Query(map, &b);
      const float ya = before[1] - 0.6f + a.sideValue / a.normalDotDir;
      const float yb = after[1] - 0.6f + b.sideValue / b.normalDotDir;
      if (a.hitSurface < 0 || b.hitSurface < 0 || std::fabs(ya - yb) > 0.005f) {
        if (++steps == 1)
          ADD_FAILURE() << "line " << i << " lateral " << lateral << ": " << ya << " then " << yb;
      }
    }
  }
  EXPECT_EQ(steps, 0);

  // Beside the road: the first side piece under a point past the edge,
  // and the outermost wall when driven into it, just past the segment's
  // line (on the inside of a hairpin the next segment's line is less than
  // a metre ahead near the wall).
  for (size_t i = 5; i < last; i += 97) {
    const TRACKGEN_POINT& p = road.points[i];
    for (int side = 0; side < 2; ++side) {
      const double sigma = side == 0 ? 1.0 : -1.0;
      float at[3];
      RoadPoint(road, i, 0.1, sigma * (p.halfWidth + 0.5), -0.03, at);
      WCOL_QUERY q = Probe(at, 0, -1, 0, uint32_t(i));
      wcol_Query(map, &q);
      EXPECT_EQ(q.hitSurface, int32_t(p.sides[side][0].surface)) << i << " side " << side;

      const TRACKGEN_PIECE& wall = p.sides[side].back();
      ASSERT_TRUE(wall.wall);
      // Where the wall steps in or out from one segment to the next, the
      // probe between them need not meet this segment's wall.
      bool steady = true;
      for (size_t j : {i - 1, i + 1})
        if (road.points[j % n].sides[side].back().start != wall.start) steady = false;
      if (!steady) continue;
      // Half a metre up, just inside the wall, then pushed 0.2 through it.
      double N[3], A[3];
      trackgen_Frame(p, N, A);
      RoadPoint(road, i, 0.1, sigma * (wall.start - 0.01), 0.5, at);
      for (int k = 0; k < 3; ++k) at[k] += static_cast<float>(0.21 * sigma * A[k]);
      q = Probe(at, float(sigma * A[0]), float(sigma * A[1]), float(sigma * A[2]), uint32_t(i));
      wcol_Query(map, &q);
      EXPECT_EQ(q.hitSurface, int32_t(wall.surface)) << i << " side " << side;
    }
  }
  wcol_Free(map);
}

// Every track of the demo track database, one location per test.
class TrackGenLocation : public testing::TestWithParam<uint32_t> {};

TEST_P(TrackGenLocation, EveryTrackLoadsAndItsRoadIsFoundAllTheWay) {
  int checked = 0;
  for (const TRACK_INFO& info : databuild_DemoTracks()) {
    if (track_Location(&info) != GetParam()) continue;
    CheckTrack(info);
    ++checked;
  }
  EXPECT_EQ(checked, TRACK_NUMBER_COUNT);
}

INSTANTIATE_TEST_SUITE_P(DemoTracks, TrackGenLocation,
                         testing::Range(uint32_t(LOCATION_ENGLAND), uint32_t(LOCATION_COUNT + 1)));

TEST(TrackGen, RecordsWithoutLengthOrKnownTyreType) {
  CheckTrack(Track(LOCATION_USA, TRACK_EXTRA1, false, TYRE_GRAVEL, 0));
  CheckTrack(Track(LOCATION_GRANCANARIA, TRACK_ST1 + 5, true, 0xFF, 3000));
  CheckTrack(Track(LOCATION_SWEDEN, TRACK_SHORT, true, TYRE_SNOWHEAVY, 1600));
}

// A road too long for the map's 16-bit first-node indices is refused with
// the reason, never written with indices that wrap.
TEST(TrackGen, RoadTooLongForTheMapIsRefused) {
  const TRACKGEN_ROAD stage = trackgen_Road(Track(LOCATION_ENGLAND, TRACK_ST1, false, TYRE_GRAVEL, 9000));
  ASSERT_EQ(stage.error, "");
  std::string why;
  EXPECT_FALSE(trackgen_CollisionMap(stage, &why).empty()) << why;
  // Three copies of it side by side, far apart, as one road.
  TRACKGEN_ROAD tripled = stage;
  for (int copy = 1; copy < 3; ++copy)
    for (TRACKGEN_POINT p : stage.points) {
      p.pos[0] += 20000.0 * copy;
      tripled.points.push_back(p);
    }
  EXPECT_TRUE(trackgen_CollisionMap(tripled, &why).empty());
  EXPECT_NE(why.find("more than 65535 nodes"), std::string::npos) << why;
}

TEST(TrackGen, DeterministicAndVaried) {
  TRACK_INFO a = Track(LOCATION_ITALY, TRACK_ST1 + 1, false, TYRE_TARMAC, 8500);
  TRACK_INFO b = Track(LOCATION_ITALY, TRACK_ST1 + 2, false, TYRE_TARMAC, 8500);
  std::vector<uint8_t> first = trackgen_CollisionMap(trackgen_Road(a));
  EXPECT_EQ(first, trackgen_CollisionMap(trackgen_Road(a)));
  EXPECT_NE(first, trackgen_CollisionMap(trackgen_Road(b)));

  // Curves, crests and dips, banking, and a few posts or trees.
  TRACKGEN_ROAD road = trackgen_Road(a);
  double minY = 1e9, maxY = -1e9, maxBank = 0, maxCurve = 0;
  size_t posts = 0;
  for (const TRACKGEN_POINT& p : road.points) {
    minY = std::min(minY, p.pos[1]);
    maxY = std::max(maxY, p.pos[1]);
    maxBank = std::max(maxBank, std::fabs(p.bank));
    maxCurve = std::max(maxCurve, std::fabs(p.curvature));
    posts += p.posts.size();
  }
  EXPECT_GT(maxY - minY, 5.0);
  EXPECT_GT(maxBank, 0.02);
  EXPECT_GT(maxCurve, 1.0 / 45.0);  // a tight bend or a hairpin
  EXPECT_LT(maxCurve, 1.0 / 9.5);   // none tighter than a hairpin
  EXPECT_GT(posts, 5u);
}
