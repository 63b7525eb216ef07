// The demo racing lines: on every demo track and in both directions the
// line loads within the race set-up's segment estimate, stays on the road
// well inside its edges, finds the road surface under every segment, and a
// car moved along it is tracked lap after lap.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>

#include "PC/Source/Geo/WorldCollision.h"
#include "Source/g_cpu.h"
#include "Source/g_gamelogic.h"
#include "tests/support/DemoTrack.h"
#include "tools/databuild/CpuLineGen.h"

namespace {

// Lateral distance of a point from the map's centre line, through the
// segment whose line it has passed last (the query's tracking).
float Lateral(WCOL_MAP* map, const float p[3], uint32_t* segment) {
  WCOL_QUERY q{};
  q.x = p[0];
  q.y = p[1];
  q.z = p[2];
  q.dy = -1.0f;
  q.segmentIndex = *segment;
  wcol_SegmentTrack(map, &q);
  *segment = q.segmentIndex;
  const WCOL_SEGMENT& s = map->segments[q.segmentIndex];
  return (p[0] - s.x) * s.ux + (p[2] - s.z) * s.uz;
}

class EveryDemoTrack : public ::testing::TestWithParam<size_t> {};

TEST_P(EveryDemoTrack, LineLoadsAndStaysOnTheRoad) {
  const size_t index = GetParam();
  {
    for (int reverse = 0; reverse < 2; ++reverse) {
      SCOPED_TRACE(testing::Message() << "track " << index << (reverse ? " reverse" : ""));
      DemoTrack track(index, reverse != 0);
      ASSERT_NE(track.map(), nullptr);
      ASSERT_TRUE(track.ok());
      const CPU_LINE& line = cpu_Line;
      ASSERT_GE(line.segmentCount, 3u);
      ASSERT_LE(line.segmentCount, track.estimate());
      EXPECT_EQ(line.direction, reverse ? -1 : 1);

      std::set<uint32_t> roadSurfaces;
      for (const TRACKGEN_POINT& p : track.road().points) roadSurfaces.insert(p.roadSurface);
      uint32_t segment = 0;
      WCOL_QUERY start{};
      start.x = line.segments[0].pos[0];
      start.z = line.segments[0].pos[2];
      wcol_FindSegment(track.map(), &start);
      segment = start.segmentIndex;
      // The line runs in the map's segment order in both files.
      const int64_t mapN = track.map()->segmentCount;
      int64_t mapSteps = 0;
      for (uint32_t i = 0; i < line.segmentCount; ++i) {
        const CPU_SEGMENT& s = line.segments[i];
        const uint32_t before = segment;
        ASSERT_TRUE(roadSurfaces.count(s.surface)) << "segment " << i << " surface " << s.surface;
        const float half = track.map()->segments[segment].halfWidth;
        const float lateral = Lateral(track.map(), s.pos, &segment);
        ASSERT_LE(std::fabs(lateral), half - 1.5f) << "segment " << i;
        // Where the road bends (past the transitions into its bends), the
        // line's radius says so; only an open
        // line's ends, outside the stretch between start and finish, may
        // read straight (the ends of the spline).
        const double curvature = track.road().points[segment].curvature;
        const bool end = !track.road().closed && (i < 3 || i + 3 > line.segmentCount);
        // A bend, not the swing of a chicane, which the line may cut straight.
        bool bend = true;
        const size_t roadN = track.road().points.size();
        for (int k = -4; k <= 4; ++k) {
          const double c = track.road().points[(segment + roadN + k) % roadN].curvature;
          if (c * curvature <= 0.0 || std::fabs(c) < 1.0 / 80.0) bend = false;
        }
        if (!end && bend) {
          ASSERT_LT(std::fabs(s.radius), 250.0f) << "segment " << i << " road radius " << 1.0 / curvature;
        }
        int64_t step = static_cast<int64_t>(segment) - before;
        if (step < -mapN / 2) step += mapN;
        if (step > mapN / 2) step -= mapN;
        mapSteps += step;
        ASSERT_TRUE(std::isfinite(s.radius) && std::fabs(s.radius) <= CPU_RADIUS_STRAIGHT);
        ASSERT_GT(s.radius * s.radius, 0.0f);
        ASSERT_NEAR(s.acrossX * s.acrossX + s.acrossZ * s.acrossZ, 1.0f, 1e-3f);
        if (i + 2 < line.segmentCount) {
          ASSERT_NEAR(s.length, 5.0f, 0.5f) << "segment " << i;
        }
      }
      EXPECT_GT(mapSteps, mapN * 9 / 10);
    }
  }
}

// The start blocks of the track record name segments of this map, in
// driving order, with the grid behind the line.
TEST_P(EveryDemoTrack, StartBlocksFitTheMap) {
  const TRACK_INFO info = databuild_DemoTrack(GetParam());
  // The map has one segment per road point.
  const int64_t n = static_cast<int64_t>(trackgen_Road(info).points.size());
  ASSERT_EQ(static_cast<size_t>(n), trackgen_PointCount(info));
  const bool circuit = (info.circuitFlags & 1) != 0;
  for (uint32_t d = 0; d < 2; ++d) {
    SCOPED_TRACE(d);
    RACE_START_BLOCK b;
    game_StartBlockRead(&info, d, &b);
    const int64_t dir = d ? -1 : 1;
    EXPECT_EQ(b.rowSpacing > 0, d == 1);  // the grid's reverse flag
    // Distance from the start in driving direction.
    auto ahead = [&](int64_t s) { return ((s - b.start[0]) * dir % n + n) % n; };
    for (int side = 0; side < 2; ++side) {
      ASSERT_LT(b.start[side], n);
      ASSERT_LT(b.finish[side], n);
      EXPECT_EQ(b.start[side] == b.finish[side], circuit);
      // Four rows of cars stand behind the line, on the map without a wrap
      // on a stage.
      const int64_t back = b.start[side] + b.gridOffset + 3 * b.rowSpacing;
      if (!circuit) {
        EXPECT_GE(back, 1);
        EXPECT_LT(back, n - 1);
      }
    }
    // Three checkpoints, the list ended by 0.
    EXPECT_EQ(b.checkpoints[3], 0);
    int64_t previous = 0;
    for (int k = 0; k < 3; ++k) {
      const uint16_t c = b.checkpoints[k];
      ASSERT_NE(c, 0);
      ASSERT_LT(c, n);
      EXPECT_GT(ahead(c), previous);
      previous = ahead(c);
    }
    if (!circuit) {
      EXPECT_GT(ahead(b.finish[0]), previous);
    }
    EXPECT_EQ(b.fractions[0], 0.0f);
    EXPECT_EQ(b.fractions[3], 0.75f);
  }
}

INSTANTIATE_TEST_SUITE_P(CpuLineGen, EveryDemoTrack, ::testing::Range<size_t>(0, DemoTrack::Count()));

TEST(CpuLineGen, LinesCutCornersAndCarryOverrides) {
  const size_t index = DemoTrack::FirstCircuit();
  DemoTrack track(index, false);
  ASSERT_TRUE(track.ok());
  const CPULINEGEN_LINE forward = cpulinegen_Line(track.road(), false);
  const CPULINEGEN_LINE backward = cpulinegen_Line(track.road(), true);
  ASSERT_EQ(forward.points.size(), backward.points.size());
  // Both lists run in the map's order from the same road point, the
  // circuit's straightest: point k lies beside road point origin + 3k.
  const std::vector<TRACKGEN_POINT>& road = track.road().points;
  size_t origin = 0;
  float nearest = 1e30f;
  for (size_t i = 0; i < road.size(); ++i) {
    const float dx = forward.points[0].x - static_cast<float>(road[i].pos[0]);
    const float dz = forward.points[0].z - static_cast<float>(road[i].pos[2]);
    if (dx * dx + dz * dz < nearest) {
      nearest = dx * dx + dz * dz;
      origin = i;
    }
  }
  EXPECT_NE(origin, 0u);  // this circuit's road point 0 lies in a bend
  EXPECT_LT(std::fabs(road[origin].curvature), 1.0 / 300.0);
  float largest = 0.0f, differ = 0.0f;
  for (size_t k = 0; k < forward.points.size(); ++k) {
    const TRACKGEN_POINT& p = road[(origin + std::min(k * 3, road.size() - 1)) % road.size()];
    const float dx = forward.points[k].x - static_cast<float>(p.pos[0]);
    const float dz = forward.points[k].z - static_cast<float>(p.pos[2]);
    largest = std::max(largest, std::sqrt(dx * dx + dz * dz));
    differ = std::max(differ, std::fabs(forward.points[k].x - backward.points[k].x) +
                                  std::fabs(forward.points[k].z - backward.points[k].z));
  }
  EXPECT_GT(largest, 1.5f);  // some bend pulls the line well off the centre
  EXPECT_GT(differ, 0.1f);
  EXPECT_LT(differ, 2.0f * 2.0f * 3.0f);  // point k of both lies near road point 3k
  // Overrides land on segments of the built line (else the init fails).
  ASSERT_FALSE(forward.overrides.empty());
  for (const CPULINEGEN_OVERRIDE& o : forward.overrides) {
    const float p[3] = {o.x, o.y, o.z};
    const CPU_SEGMENT& s = cpu_Line.segments[cpu_SegmentNearest(p)];
    EXPECT_EQ(s.radius, o.value);
    EXPECT_LT(std::fabs(o.value), 150.0f);
  }
}

TEST(CpuLineGen, CarMovedAlongTheLineIsTrackedInBothDirections) {
  for (size_t index : {DemoTrack::FirstCircuit(), DemoTrack::FirstStage()}) {
    for (int reverse = 0; reverse < 2; ++reverse) {
      SCOPED_TRACE(testing::Message() << "track " << index << (reverse ? " reverse" : ""));
      DemoTrack track(index, reverse != 0);
      ASSERT_TRUE(track.ok());
      const CPU_LINE& line = cpu_Line;
      const uint32_t n = line.segmentCount;
      const int32_t dir = line.direction;
      // Two laps in race direction in steps of 2 m, from segment 0.
      CPU_TRACK block;
      cpu_TrackPlace(&block, line.segments[0].pos);
      ASSERT_EQ(block.current, 0u);
      uint32_t at = 0;
      int32_t expectProgress = 0;
      float expectDistance = 0.0f;
      for (uint32_t k = 0; k < 2 * n; ++k) {
        const uint32_t next = (at + n + dir) % n;
        const CPU_SEGMENT& a = line.segments[at];
        const CPU_SEGMENT& b = line.segments[next];
        const float between = dir > 0 ? a.length : b.length;
        // An open line's closing jump is no road to drive: place the car.
        const int steps = between > 6.0f ? 1 : 3;
        for (int j = 1; j <= steps; ++j) {
          const float f = static_cast<float>(j) / steps;
          const float p[3] = {a.pos[0] + (b.pos[0] - a.pos[0]) * f, a.pos[1] + (b.pos[1] - a.pos[1]) * f,
                              a.pos[2] + (b.pos[2] - a.pos[2]) * f};
          cpu_SegmentUpdate(&block, p);
        }
        at = next;
        ++expectProgress;
        expectDistance += between;
        ASSERT_EQ(block.current, at) << k;
        ASSERT_EQ(block.progress, expectProgress) << k;
        ASSERT_EQ(block.target, (at + n + dir) % n);
      }
      EXPECT_NEAR(block.distance, expectDistance, 1.0f);
      EXPECT_NEAR(block.distance, 2.0f * line.totalLength, 1.0f);
      // And back against the race direction for 20 segments.
      for (uint32_t k = 0; k < 20; ++k) {
        at = (at + n - dir) % n;
        cpu_SegmentUpdate(&block, line.segments[at].pos);
      }
      EXPECT_EQ(block.progress, expectProgress - 20);
      EXPECT_LT(block.distance, expectDistance - 80.0f);
    }
  }
}

}  // namespace

// The drivers brake for hairpins: on a mountain stage, in both directions,
// the line's radius falls ahead of every hairpin so that the speed it asks
// for 40 m before the apex is one a car can brake down from.
TEST(CpuLineGen, LineSlowsTheDriversBeforeEveryHairpin) {
  // Tracks are in location order, then track number.
  const size_t index = size_t{LOCATION_GRANCANARIA - 1} * TRACK_NUMBER_COUNT + TRACK_ST1;
  const TRACK_INFO stage = databuild_DemoTrack(index);
  ASSERT_EQ(track_Location(&stage), uint32_t{LOCATION_GRANCANARIA});
  ASSERT_EQ(track_Number(&stage), uint32_t{TRACK_ST1});
  for (int reverse = 0; reverse < 2; ++reverse) {
    SCOPED_TRACE(reverse ? "reverse" : "forward");
    DemoTrack track(index, reverse != 0);
    ASSERT_TRUE(track.ok());
    const CPU_LINE& line = cpu_Line;
    const uint32_t n = line.segmentCount;
    int hairpins = 0;
    for (uint32_t i = 0; i < n; ++i) {
      // A hairpin apex of the road under the line.
      WCOL_QUERY q{};
      q.x = line.segments[i].pos[0];
      q.z = line.segments[i].pos[2];
      wcol_FindSegment(track.map(), &q);
      const TRACKGEN_POINT& p = track.road().points[q.segmentIndex];
      if (std::fabs(p.curvature) < 1.0 / 15.0) continue;
      // The segments from 30 to 50 m before it, in driving direction.
      float slowest = CPU_RADIUS_STRAIGHT, before = 0.0f;
      uint32_t j = i;
      while (before < 50.0f) {
        j = (j + n - static_cast<uint32_t>(line.direction + n) % n) % n;
        if ((line.direction > 0 && j > i) || (line.direction < 0 && j < i)) break;  // off the line's start
        before += line.segments[j].length;
        if (before >= 30.0f) slowest = std::min(slowest, std::fabs(line.segments[j].radius));
      }
      if (before < 50.0f) continue;
      ++hairpins;
      EXPECT_LT(slowest, 45.0f) << "segment " << i;
    }
    EXPECT_GT(hairpins, 0);
  }
}
