#include "PC/Source/Geo/WorldCollision.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "tests/support/LogCapture.h"
#include "tools/databuild/WcolWriter.h"

namespace {

enum { GROUND = 1, WALL = 5, POST = 9 };
const float kHalfWidth = 4.0f;

// A segment with ground and two walls kHalfWidth beside the centre line,
// facing along +z (across vector (-1, 0): the walls stand at x = -+4).
WCOLW_SEGMENT RoadSegment(float x, float y, float z, float fx, float fz) {
  WCOLW_SEGMENT s{};
  s.origin[0] = x;
  s.origin[1] = y;
  s.origin[2] = z;
  s.ux = -fz;
  s.uz = fx;
  s.halfWidth = kHalfWidth;
  s.nodes.push_back(wcolw_Plane(0, 1, 0, 0, 0, 0, GROUND));
  s.nodes.push_back(wcolw_Plane(-s.ux, 0, -s.uz, s.ux * kHalfWidth, 0, s.uz * kHalfWidth, WALL));
  s.nodes.push_back(wcolw_Plane(s.ux, 0, s.uz, -s.ux * kHalfWidth, 0, -s.uz * kHalfWidth, WALL));
  wcolw_Chain(&s.nodes);
  return s;
}

// Ten segments 5 m apart along +z, open.
WCOLW_MAP OpenStraight() {
  WCOLW_MAP m;
  for (int i = 0; i < 10; ++i) m.segments.push_back(RoadSegment(0, 0, 5.0f * i, 0, 1));
  m.segments[2].circles.push_back({-2.0f, 1.0f, 0.5f, POST});
  return m;
}

// Four segments on a square of side 10, closed.
WCOLW_MAP ClosedSquare() {
  WCOLW_MAP m;
  m.closed = true;
  const float pts[4][2] = {{0, 0}, {0, 10}, {10, 10}, {10, 0}};
  for (int i = 0; i < 4; ++i) {
    const float* a = pts[i];
    const float* b = pts[(i + 1) % 4];
    float fx = (b[0] - a[0]) / 10.0f, fz = (b[1] - a[1]) / 10.0f;
    m.segments.push_back(RoadSegment(a[0], 0, a[1], fx, fz));
  }
  return m;
}

struct MapHolder {
  explicit MapHolder(const std::vector<uint8_t>& image)
      : map(wcol_Init(image.data(), static_cast<uint32_t>(image.size()))) {}
  ~MapHolder() { wcol_Free(map); }
  WCOL_MAP* map;
};

WCOL_QUERY Query(float x, float y, float z, float dx, float dy, float dz, uint32_t seg) {
  WCOL_QUERY q{};
  q.x = x;
  q.y = y;
  q.z = z;
  q.dx = dx;
  q.dy = dy;
  q.dz = dz;
  q.surfaceLimit = WCOL_LIMIT_ALL;
  q.segmentIndex = seg;
  return q;
}

void PutU32(std::vector<uint8_t>* img, size_t at, uint32_t v) {
  for (int k = 0; k < 4; ++k) (*img)[at + k] = static_cast<uint8_t>(v >> (8 * k));
}
void PutU16(std::vector<uint8_t>* img, size_t at, uint16_t v) {
  (*img)[at] = static_cast<uint8_t>(v);
  (*img)[at + 1] = static_cast<uint8_t>(v >> 8);
}
size_t SegAt(size_t i) { return WCOL_HEADER_SIZE + WCOL_SEGMENT_SIZE * i; }
size_t NodeAt(size_t nSeg, size_t j) { return SegAt(nSeg) + WCOL_NODE_SIZE * j; }

}  // namespace

TEST(WorldCollisionInit, AcceptsGoodImagesAndRefusesHostileOnes) {
  const std::vector<uint8_t> good = wcolw_Write(OpenStraight());
  const size_t n = 10, m = 30;
  const size_t circlesAt = NodeAt(n, m);
  ASSERT_EQ(good.size(), circlesAt + WCOL_CIRCLE_SIZE);

  struct Case {
    const char* name;
    std::function<void(std::vector<uint8_t>*)> spoil;
    const char* message;  // null: accepted
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const Case cases[] = {
      {"good", [](std::vector<uint8_t>*) {}, nullptr},
      {"tag byte 8 not zero", [](std::vector<uint8_t>* i) { (*i)[19] = 'X'; }, nullptr},
      {"version and tag wrong",
       [](std::vector<uint8_t>* i) {
         (*i)[23] = '7';
         (*i)[12] = 'Q';
       },
       "incompatible version number"},
      {"tag wrong", [](std::vector<uint8_t>* i) { (*i)[18] = 'X'; }, "not created for the PC platform"},
      {"shorter than the header", [](std::vector<uint8_t>* i) { i->resize(35); }, "shorter than its header"},
      {"truncated in the segments", [&](std::vector<uint8_t>* i) { i->resize(SegAt(n) - 1); },
       "shorter than its segment and node counts"},
      {"truncated in the nodes", [&](std::vector<uint8_t>* i) { i->resize(circlesAt - 1); },
       "shorter than its segment and node counts"},
      {"truncated in the circles", [&](std::vector<uint8_t>* i) { i->resize(circlesAt + 19); },
       "circles outside the circle array"},
      {"no segments", [](std::vector<uint8_t>* i) { PutU32(i, 0, 0); }, "has no segments"},
      {"huge segment count", [](std::vector<uint8_t>* i) { PutU32(i, 0, 0xFFFFFFFFu); },
       "shorter than its segment and node counts"},
      {"segment nodes past the array",
       [&](std::vector<uint8_t>* i) { PutU16(i, SegAt(9) + WCOL_SEG_FIRST_NODE, 28); },
       "nodes outside the node array"},
      {"link past the segment's range",
       [&](std::vector<uint8_t>* i) { PutU32(i, NodeAt(n, 4) + 16, 2); },  // segment 1's second node
       "node links outside its segment"},
      {"back link past the range",
       [&](std::vector<uint8_t>* i) { PutU32(i, NodeAt(n, 0) + 16, 1 | 0xFFFFu << 16); },
       "node links outside its segment"},
      {"link valid only for a wider overlapping segment",
       [&](std::vector<uint8_t>* i) {
         PutU16(i, SegAt(1) + WCOL_SEG_FIRST_NODE, 0);
         PutU16(i, SegAt(1) + WCOL_SEG_NODE_COUNT, 6);
         PutU32(i, NodeAt(n, 2) + 16, 2);  // node 2 -> 4: inside segment 1, outside segment 0
       },
       "node links outside its segment"},
      {"circle index out of range",
       [&](std::vector<uint8_t>* i) { PutU16(i, SegAt(2) + WCOL_SEG_FIRST_CIRCLE, 1); },
       "circles outside the circle array"},
      {"NaN origin",
       [&](std::vector<uint8_t>* i) { std::memcpy(&(*i)[SegAt(3)], &nan, 4); },
       "not a number"},
      {"NaN plane", [&](std::vector<uint8_t>* i) { std::memcpy(&(*i)[NodeAt(n, 7) + 12], &nan, 4); },
       "not a number"},
      {"unknown surface", [&](std::vector<uint8_t>* i) { PutU32(i, NodeAt(n, 5) + 20, 63); },
       "unknown surface"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> image = good;
    c.spoil(&image);
    LogCapture log;
    WCOL_MAP* map = wcol_Init(image.data(), static_cast<uint32_t>(image.size()));
    if (!c.message) {
      ASSERT_NE(map, nullptr);
      EXPECT_EQ(map->segmentCount, n);
      EXPECT_EQ(map->nodeCount, m);
      EXPECT_EQ(map->circleCount, 1u);
      EXPECT_EQ(map->surfaceBits[0], (1u << GROUND) | (1u << WALL) | (1u << POST));
      EXPECT_TRUE(log.all().empty());
    } else {
      EXPECT_EQ(map, nullptr);
      ASSERT_EQ(log.all().size(), 1u);
      EXPECT_NE(log.all()[0].find("Error!!"), std::string::npos) << log.all()[0];
      EXPECT_TRUE(log.contains(c.message)) << log.all()[0];
    }
    wcol_Free(map);
  }
  // The image is only read.
  std::vector<uint8_t> copy = good;
  MapHolder h(copy);
  EXPECT_EQ(copy, good);
}

TEST(WorldCollisionInit, LengthsAlongTheSpline) {
  MapHolder open(wcolw_Write(OpenStraight()));
  ASSERT_NE(open.map, nullptr);
  for (uint32_t i = 0; i < 10; ++i)
    EXPECT_NEAR(open.map->segments[i].cumulativeLength, 5.0f * i, 1e-3f) << i;
  // The clamp at the open end adds 0.001 of a key.
  EXPECT_NEAR(open.map->segments[0].totalLength, 45.005f, 1e-3f);

  MapHolder square(wcolw_Write(ClosedSquare()));
  ASSERT_NE(square.map, nullptr);
  const WCOL_SEGMENT* s = square.map->segments;
  const float total = s[0].totalLength;
  // The seam stretches (into and out of segment 0) are alike, and so are
  // the two inner ones; the smooth curve runs outside the square.
  const float first = s[1].cumulativeLength, last = total - s[3].cumulativeLength;
  EXPECT_NEAR(first, last, 1e-3f);
  EXPECT_NEAR(s[2].cumulativeLength - s[1].cumulativeLength,
              s[3].cumulativeLength - s[2].cumulativeLength, 1e-3f);
  EXPECT_GT(first, 10.0f);
  EXPECT_GT(total, 40.0f);
  EXPECT_LT(total, 10.0f * 3.14159265f * 1.41421356f);  // below the circumcircle
}

TEST(WorldCollisionWalk, TrackFindAndRange) {
  MapHolder open(wcolw_Write(OpenStraight()));
  WCOL_MAP* map = open.map;
  ASSERT_NE(map, nullptr);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Walk {
    const char* name;
    float x, z;
    uint32_t start, expect;
  };
  const Walk walks[] = {
      {"on the start segment's line", 0, 15.0f, 3, 2},
      {"just ahead of it", 0, 15.001f, 3, 3},
      {"forward several segments", 1, 38.0f, 1, 7},
      {"back several segments", -1, 6.0f, 8, 1},
      {"index out of range is wrapped", 0, 12.0f, 12, 2},
      {"index -1 starts at the last segment", 0, 12.0f, UINT32_MAX, 2},
      // Off the open ends: the end segments, however far off.
      {"past the last line", 0, 500.0f, 4, 9},
      {"behind the first line", 1, -80.0f, 6, 0},
      {"on the first line", 0, 0.0f, 0, 0},
      {"NaN", nan, nan, 5, 5},
      // Points that stay in the segment they had (the usual case).
      {"inside its segment", 0.5f, 17.0f, 3, 3},
      {"on the next segment's line", 0, 20.0f, 3, 3},
      {"just past the next line", 0, 20.001f, 3, 4},
      {"inside the last segment", 0, 47.0f, 9, 9},
      {"inside the first segment", 0, 2.0f, 0, 0},
      {"infinite x keeps the segment", std::numeric_limits<float>::infinity(), 17.0f, 3, 3},
  };
  LogCapture log;
  for (const Walk& w : walks) {
    SCOPED_TRACE(w.name);
    WCOL_QUERY q = Query(w.x, 0, w.z, 0, -1, 0, w.start);
    wcol_SegmentTrack(map, &q);
    EXPECT_EQ(q.segmentIndex, w.expect);
  }
  // The failed walk warns once for the map.
  EXPECT_EQ(log.all().size(), 1u);
  EXPECT_TRUE(log.contains("Warning!"));

  struct Range {
    float z;
    uint32_t index;
    int expect;
  };
  const Range ranges[] = {{12.0f, 2, 1}, {12.0f, 0, 1}, {12.0f, UINT32_MAX, 0}, {12.0f, 10, 0},
                          {43.0f, 0, 0},  {38.0f, 0, 1}, {2.0f, 9, 1}};
  for (const Range& r : ranges) {
    WCOL_QUERY q = Query(0, 0, r.z, 0, -1, 0, r.index);
    EXPECT_EQ(wcol_InRange(map, &q), r.expect) << r.z << " from " << r.index;
    EXPECT_EQ(q.segmentIndex, r.index);
  }
  WCOL_QUERY nq = Query(nan, 0, nan, 0, -1, 0, 3);
  EXPECT_EQ(wcol_InRange(map, &nq), 0);

  WCOL_QUERY q = Query(0.5f, 0, 21.0f, 0, -1, 0, 0);
  wcol_FindSegment(map, &q);
  EXPECT_EQ(q.segmentIndex, 4u);
  q = Query(0, 0, 12.5f, 0, -1, 0, 0);  // equally near segments 2 and 3
  wcol_FindSegment(map, &q);
  EXPECT_EQ(q.segmentIndex, 2u);
  q = Query(1200.0f, 0, 0, 0, -1, 0, 7);  // every origin farther than 1000
  wcol_FindSegment(map, &q);
  EXPECT_EQ(q.segmentIndex, 7u);
}

// A car that runs off an open end of the map: every query finds the end
// segment in one step (no walk round the chain, no failed walk) and meets
// that segment's ground; driving back onto the map walks back in.
TEST(WorldCollisionQuery, PointsOffAnOpenEndStayInTheEndSegment) {
  MapHolder open(wcolw_Write(OpenStraight()));
  WCOL_MAP* map = open.map;
  ASSERT_NE(map, nullptr);
  LogCapture log;
  uint32_t index = 7;
  for (float z = 41.0f; z < 3000.0f; z += 7.0f) {
    WCOL_QUERY q = Query(0.5f, -0.05f, z, 0, -1, 0, index);
    wcol_Query(map, &q);
    EXPECT_EQ(q.segmentIndex, z < 45.0f ? 8u : 9u) << z;
    EXPECT_EQ(q.hitSurface, GROUND) << z;
    index = q.segmentIndex;
  }
  WCOL_QUERY back = Query(0.5f, -0.05f, 21.0f, 0, -1, 0, index);
  wcol_Query(map, &back);
  EXPECT_EQ(back.segmentIndex, 4u);
  for (float z = -1.0f; z > -2000.0f; z -= 9.0f) {
    WCOL_QUERY q = Query(-0.5f, -0.05f, z, 0, -1, 0, index);
    wcol_Query(map, &q);
    EXPECT_EQ(q.segmentIndex, 0u) << z;
    index = q.segmentIndex;
  }
  EXPECT_EQ(map->walkFailures, 0u);
  EXPECT_TRUE(log.all().empty());
}

TEST(WorldCollisionQuery, PlanesAndCircles) {
  MapHolder open(wcolw_Write(OpenStraight()));
  WCOL_MAP* map = open.map;
  ASSERT_NE(map, nullptr);

  // Below the ground: the ground plane with distance side / (n . d).
  WCOL_QUERY q = Query(1.0f, -0.3f, 11.0f, 0, -1, 0, 0);
  wcol_Query(map, &q);
  EXPECT_EQ(q.segmentIndex, 2u);
  EXPECT_EQ(q.hitSurface, GROUND);
  EXPECT_FLOAT_EQ(q.x, 1.0f);
  EXPECT_FLOAT_EQ(q.z, 1.0f);
  EXPECT_FLOAT_EQ(q.sideValue, -0.3f);
  EXPECT_FLOAT_EQ(q.normalDotDir, -1.0f);
  EXPECT_FLOAT_EQ(q.sideValue / q.normalDotDir, 0.3f);
  EXPECT_FLOAT_EQ(q.hitNormal[1], 1.0f);

  // Into the corner of ground and the wall at x = +4, moving diagonally: the
  // ground plane is nearer back along the direction but the point went in
  // through the wall.
  const float r = std::sqrt(0.5f);
  q = Query(4.5f, -0.1f, 21.0f, r, -r, 0, 4);
  wcol_Query(map, &q);
  EXPECT_EQ(q.hitSurface, WALL);
  EXPECT_FLOAT_EQ(q.hitNormal[0], -1.0f);
  EXPECT_NEAR(q.sideValue, -0.5f, 1e-6f);

  // Straight down into the same corner: the ground is the only plane the
  // direction crosses, and the point just above it is still behind the wall,
  // so no plane passes the check and the last candidate, the ground, counts.
  q = Query(4.5f, -0.1f, 21.0f, 0, -1, 0, 4);
  wcol_Query(map, &q);
  EXPECT_EQ(q.hitSurface, GROUND);
  EXPECT_FLOAT_EQ(q.sideValue, -0.1f);
  EXPECT_FLOAT_EQ(q.normalDotDir, -1.0f);

  // Parallel to a wall nothing but the ground can be hit; with the ground
  // filtered out by the surface limit nothing is hit.
  q = Query(4.5f, 1.0f, 21.0f, 0, -1, 0, 4);
  wcol_Query(map, &q);
  EXPECT_EQ(q.hitSurface, -1);
  q = Query(1.0f, -0.2f, 21.0f, 0, -1, 0, 4);
  q.surfaceLimit = GROUND;
  wcol_Query(map, &q);
  EXPECT_EQ(q.hitSurface, -1);

  // Above the ground: the post of segment 2 at (-2, 1) + (0, 10), radius 0.5.
  q = Query(-1.6f, 0.5f, 11.0f, -1, 0, 0, 2);
  wcol_Query(map, &q);
  EXPECT_EQ(q.hitSurface, POST);
  EXPECT_NEAR(q.sideValue, -0.1f, 1e-5f);
  EXPECT_NEAR(q.hitNormal[0], 1.0f, 1e-5f);
  EXPECT_EQ(q.hitNormal[1], 0.0f);
  EXPECT_NEAR(q.normalDotDir, -1.0f, 1e-5f);
  // Within 0.0005 of the entry point: no hit, yet the depth is written.
  q = Query(-1.5003f, 0.5f, 11.0f, -1, 0, 0, 2);
  wcol_Query(map, &q);
  EXPECT_EQ(q.hitSurface, -1);
  EXPECT_LT(q.sideValue, 0.0f);
  EXPECT_GT(q.sideValue, -0.0005f);
  // Posts above the limit do not count.
  q = Query(-1.6f, 0.5f, 11.0f, -1, 0, 0, 2);
  q.surfaceLimit = POST;
  wcol_Query(map, &q);
  EXPECT_EQ(q.hitSurface, -1);

  // A segment without planes goes straight to its circles, even below the
  // ground level of its neighbours.
  WCOLW_MAP bare = OpenStraight();
  bare.segments[2].nodes.clear();
  MapHolder b(wcolw_Write(bare));
  ASSERT_NE(b.map, nullptr);
  q = Query(-1.6f, -0.5f, 11.0f, -1, 0, 0, 2);
  wcol_Query(b.map, &q);
  EXPECT_EQ(q.hitSurface, POST);
  q = Query(1.0f, -0.5f, 11.0f, 0, -1, 0, 2);
  wcol_Query(b.map, &q);
  EXPECT_EQ(q.hitSurface, -1);

  // A NaN point ends with no hit.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  LogCapture log;
  q = Query(nan, nan, nan, 0, -1, 0, 3);
  wcol_Query(map, &q);
  EXPECT_EQ(q.segmentIndex, 3u);
  EXPECT_EQ(q.hitSurface, -1);
}

TEST(WorldCollisionQuery, ClosedLoopTrackedAllTheWayRound) {
  // Sixteen segments round a circle of radius 20, driven round twice.
  WCOLW_MAP ring;
  ring.closed = true;
  const int n = 16;
  const float pi = 3.14159265f;
  for (int i = 0; i < n; ++i) {
    float a = 2 * pi * i / n;
    ring.segments.push_back(RoadSegment(20 * std::cos(a), 0, 20 * std::sin(a), -std::sin(a),
                                        std::cos(a)));
  }
  MapHolder h(wcolw_Write(ring));
  WCOL_MAP* map = h.map;
  ASSERT_NE(map, nullptr);
  EXPECT_NEAR(map->segments[0].totalLength, 2 * pi * 20, 0.5f);
  WCOL_QUERY probe = Query(20, 0, 0.5f, 0, -1, 0, 0);
  wcol_FindSegment(map, &probe);
  for (int step = 0; step < 2 * 4 * n; ++step) {
    float a = 2 * pi * (step + 0.5f) / (4 * n);
    WCOL_QUERY q = Query(20 * std::cos(a), -0.05f, 20 * std::sin(a), 0, -1, 0, probe.segmentIndex);
    wcol_Query(map, &q);
    EXPECT_EQ(q.segmentIndex, uint32_t(step / 4 % n)) << step;
    EXPECT_EQ(q.hitSurface, GROUND) << step;
    probe.segmentIndex = q.segmentIndex;
  }
}

// Chain segments and run trees (chains behind split planes) are tested
// four planes at a time; the same queries with the segments taken as plain
// trees (the descent node by node) must give the same bits in every field,
// for chains of 1 to 9 planes (every length of a last, partial group of
// four), trees of 2 to 4 runs of 1 to 5 planes, any surface limit, points in
// and out of the solid, directions along planes and points that are not
// numbers.
TEST(WorldCollisionQuery, ChainsAndRunsGiveWhatTheDescentGives) {
  uint32_t seed = 12345;
  auto random = [&seed](float lo, float hi) {
    seed = seed * 1664525u + 1013904223u;
    return lo + (hi - lo) * static_cast<float>(seed >> 8) / 16777216.0f;
  };
  // Mostly ground-like planes, some walls, a few of any slope.
  auto plane = [&random](int j) {
    const int kind = j % 3;
    const float nx = kind == 1 ? (j % 2 ? 1.0f : -1.0f) : random(-0.6f, 0.6f);
    const float ny = kind == 1 ? 0.0f : kind == 0 ? 1.0f : random(-1.0f, 1.0f);
    return wcolw_Plane(nx, ny, random(-0.3f, 0.3f), random(-4, 4), random(-0.5f, 0.5f),
                       random(-2, 2), uint32_t(1 + j * 7 % 40));
  };
  for (const uint32_t shape : {uint32_t{WCOL_TREE_CHAIN}, uint32_t{WCOL_TREE_RUNS}}) {
    SCOPED_TRACE(shape);
    WCOLW_MAP m;
    for (int i = 0; i < 9; ++i) {
      WCOLW_SEGMENT s = RoadSegment(0, 0, 5.0f * i, 0, 1);
      s.nodes.clear();
      if (shape == WCOL_TREE_CHAIN) {
        for (int j = 0; j <= i; ++j) s.nodes.push_back(plane(j));
        wcolw_Chain(&s.nodes);
      } else {
        const int runs = 2 + i % 3;
        for (int r = 0; r < runs; ++r) {
          size_t split = 0;
          if (r + 1 < runs) {
            // A vertical plane across the road chooses the run.
            split = s.nodes.size();
            s.nodes.push_back(wcolw_Plane(r % 2 ? 1.0f : -1.0f, 0, random(-0.2f, 0.2f),
                                          random(-3, 3), 0, 0, uint32_t(2 + r)));
          }
          std::vector<WCOLW_NODE> chain;
          const int length = 1 + (i + 2 * r) % 5;
          for (int j = 0; j < length; ++j) chain.push_back(plane(j + r));
          wcolw_Chain(&chain);
          s.nodes.insert(s.nodes.end(), chain.begin(), chain.end());
          if (r + 1 < runs) {
            s.nodes[split].front = 1;
            s.nodes[split].back = uint16_t(s.nodes.size() - split);
          }
        }
      }
      m.segments.push_back(s);
    }
    MapHolder h(wcolw_Write(m));
    ASSERT_NE(h.map, nullptr);
    for (uint32_t i = 0; i < h.map->segmentCount; ++i) ASSERT_EQ(h.map->segments[i].chain, shape);

    const float nan = std::numeric_limits<float>::quiet_NaN();
    LogCapture log;
    uint32_t hits = 0;
    for (int n = 0; n < 20000; ++n) {
      float d[3] = {random(-1, 1), random(-1, 0.2f), random(-1, 1)};
      if (n % 10 == 0) d[0] = d[2] = 0.0f;  // straight down
      if (n % 13 == 0) d[1] = 0.0f;         // along the ground planes
      const float l = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
      WCOL_QUERY q = Query(random(-6, 6), random(-1.5f, 1.0f), random(-2, 44), d[0] / l, d[1] / l,
                           d[2] / l, uint32_t(n % 9));
      if (n % 7 == 0) q.surfaceLimit = uint32_t(n % 40);
      if (n % 997 == 0) q.y = nan;
      WCOL_QUERY plain = q;
      wcol_Query(h.map, &q);
      for (uint32_t i = 0; i < h.map->segmentCount; ++i) h.map->segments[i].chain = WCOL_TREE_PLAIN;
      wcol_Query(h.map, &plain);
      for (uint32_t i = 0; i < h.map->segmentCount; ++i) h.map->segments[i].chain = shape;
      ASSERT_EQ(0, std::memcmp(&q, &plain, sizeof q)) << "query " << n;
      if (q.hitSurface >= 0) ++hits;
    }
    EXPECT_GT(hits, 5000u);
  }
}

// Only the shapes the four-at-a-time tests hold for are taken as chains or
// runs; any other tree is descended node by node.
TEST(WorldCollisionInit, TreeShapes) {
  struct Case {
    std::vector<std::pair<uint16_t, uint16_t>> links;  // front, back of each node
    uint32_t shape;
  };
  const Case cases[] = {
      {{{1, 0}, {1, 0}, {0, 0}}, WCOL_TREE_CHAIN},
      {{{1, 2}, {0, 0}, {1, 0}, {0, 0}}, WCOL_TREE_RUNS},
      {{{1, 2}, {0, 0}, {1, 2}, {0, 0}, {0, 0}}, WCOL_TREE_RUNS},
      {{{1, 3}, {0, 1}, {0, 0}, {0, 0}}, WCOL_TREE_PLAIN},  // a split inside a run
      {{{2, 1}, {0, 0}, {0, 0}}, WCOL_TREE_PLAIN},          // the front skips a node
      {{{1, 2}, {1, 0}, {0, 0}}, WCOL_TREE_PLAIN},          // the run goes on past the split
      {{{1, 0}, {0, 1}, {0, 0}}, WCOL_TREE_PLAIN},          // a chain ending on a split
      {{{1, 2}, {0, 0}, {0, 0}, {0, 0}}, WCOL_TREE_PLAIN},  // a node after the last run
  };
  for (const Case& c : cases) {
    WCOLW_MAP m;
    WCOLW_SEGMENT s = RoadSegment(0, 0, 0, 0, 1);
    s.nodes.clear();
    for (const auto& [front, back] : c.links) {
      s.nodes.push_back(wcolw_Plane(0, 1, 0, 0, 0, 0, GROUND));
      s.nodes.back().front = front;
      s.nodes.back().back = back;
    }
    m.segments.push_back(s);
    m.segments.push_back(RoadSegment(0, 0, 5, 0, 1));
    MapHolder h(wcolw_Write(m));
    ASSERT_NE(h.map, nullptr);
    EXPECT_EQ(h.map->segments[0].chain, c.shape) << &c - cases;
  }
}
