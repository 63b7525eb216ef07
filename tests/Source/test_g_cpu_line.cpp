// The racing line: building from "Track.cpu" images, radii, refused files,
// and tracking a car along the line in both directions.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "Source/g_cpu.h"
#include "Source/g_gamelogic.h"
#include "Source/g_script.h"
#include "tests/support/LogCapture.h"
#include "PC/Source/Geo/WorldCollision.h"
#include "tools/databuild/WcolWriter.h"

namespace {

const float kPi = 3.14159265f;

struct Override {
  float x, y, z, value;
};

std::vector<uint8_t> CpuFile(const std::vector<std::vector<float>>& points,
                             const std::vector<Override>* overrides = nullptr) {
  std::vector<uint8_t> out(4);
  const uint32_t n = static_cast<uint32_t>(points.size());
  std::memcpy(out.data(), &n, 4);
  for (const auto& p : points) {
    const size_t at = out.size();
    out.resize(at + 12);
    std::memcpy(out.data() + at, p.data(), 12);
  }
  if (overrides != nullptr) {
    const uint32_t m = static_cast<uint32_t>(overrides->size());
    const size_t at = out.size();
    out.resize(at + 4 + 16 * m);
    std::memcpy(out.data() + at, &m, 4);
    if (m) std::memcpy(out.data() + at + 4, overrides->data(), 16 * m);
  }
  return out;
}

// Control points of a circle of radius r around the origin, counter-
// clockwise seen from above (+y) unless mirrored (z negated).
std::vector<std::vector<float>> Circle(float r, int count, bool mirrored) {
  std::vector<std::vector<float>> points;
  for (int i = 0; i < count; ++i) {
    const float a = 2.0f * kPi * static_cast<float>(i) / static_cast<float>(count);
    const float z = r * std::sin(a);
    points.push_back({r * std::cos(a), 0.0f, mirrored ? -z : z});
  }
  return points;
}

// A line built into its own segment array.
struct Built {
  std::vector<CPU_SEGMENT> segments;
  CPU_LINE line{0, nullptr, 1, 0.0f};
  int result = 0;
};

Built Build(const std::vector<uint8_t>& file, uint32_t estimate) {
  Built b;
  b.segments.assign(estimate, CPU_SEGMENT{});
  b.line.segments = b.segments.data();
  b.result = cpu_TrackInit(file.data(), &b.line, estimate, static_cast<uint32_t>(file.size()));
  return b;
}

class CpuLineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    event_State.raceOptions = 0;
    saved_ = cpu_Line;
  }
  void TearDown() override {
    event_State.raceOptions = 0;
    cpu_Line = saved_;
  }
  CPU_LINE saved_{};
};

TEST_F(CpuLineTest, CircleGivesFiveMetreSegmentsAndItsRadiusWithTheTurnsSign) {
  const float signs[2] = {1.0f, -1.0f};
  for (int mirrored = 0; mirrored < 2; ++mirrored) {
    SCOPED_TRACE(mirrored);
    Built b = Build(CpuFile(Circle(100.0f, 64, mirrored != 0)), 400);
    ASSERT_EQ(b.result, 1);
    const CPU_LINE& line = b.line;
    // The spline runs from the first to the last control point: 63/64 of
    // the circle; the last segment closes the ring.
    EXPECT_NEAR(line.segmentCount, 2.0f * kPi * 100.0f * 63.0f / 64.0f / 5.0f, 2.0f);
    EXPECT_NEAR(line.totalLength, 2.0f * kPi * 100.0f, 3.0f);
    EXPECT_EQ(line.direction, 1);
    for (uint32_t i = 0; i + 1 < line.segmentCount; ++i) {
      const CPU_SEGMENT& s = line.segments[i];
      // Samples are 0.1 m apart: a segment ends at the first one past 5 m.
      // The one before the last ends at the spline's end: what is left.
      if (i + 2 < line.segmentCount) {
        EXPECT_NEAR(s.length, 5.0f, 0.15f) << i;
      }
      // The across vector is horizontal, unit and at right angles to the
      // line; on a circle around the origin it points along the radius.
      EXPECT_NEAR(s.acrossX * s.acrossX + s.acrossZ * s.acrossZ, 1.0f, 1e-4f);
      const float radial = (s.acrossX * s.pos[0] + s.acrossZ * s.pos[2]) / 100.0f;
      EXPECT_NEAR(std::fabs(radial), 1.0f, 0.01f) << i;
      EXPECT_EQ(s.surface, uint32_t{CPU_SURFACE_NONE});  // no collision map
      // Away from the open spline's ends, whose end tangents are chords.
      if (i > 4 && i + 5 < line.segmentCount) {
        EXPECT_NEAR(s.radius, 100.0f * signs[mirrored], 5.0f) << i;
      }
    }
    // The end segments are averages of magnitudes: positive either way.
    EXPECT_GT(line.segments[0].radius, 90.0f);
    EXPECT_GT(line.segments[line.segmentCount - 1].radius, 90.0f);
  }
}

TEST_F(CpuLineTest, CurveRadius) {
  const float a[3] = {0, 0, 0}, b[3] = {10, 5, 0}, c[3] = {20, -3, 0};
  EXPECT_EQ(cpu_CurveRadius(a, b, c), CPU_RADIUS_STRAIGHT);  // collinear in x/z
  const float d[3] = {10, 0, 0};
  EXPECT_EQ(cpu_CurveRadius(a, d, d), CPU_RADIUS_STRAIGHT);  // zero-length chord
  // Three points on a circle of radius 10: left and right turns of the
  // same shape give the same size with opposite signs.
  const float p0[3] = {10, 0, 0}, p1[3] = {0, 0, 10}, p2[3] = {-10, 0, 0};
  const float m1[3] = {0, 0, -10};
  EXPECT_NEAR(cpu_CurveRadius(p0, p1, p2), 10.0f, 1e-4f);
  EXPECT_NEAR(cpu_CurveRadius(p0, m1, p2), -10.0f, 1e-4f);
  // Wide bends stop at 300.
  const float w0[3] = {0, 0, 0}, w1[3] = {100, 0, 1}, w2[3] = {200, 0, 0};
  EXPECT_EQ(cpu_CurveRadius(w0, w1, w2), -CPU_RADIUS_STRAIGHT);
}

// The radii smoothed by hand: each inner segment averages in a neighbour
// whose integer radius has the same sign, always with the neighbours'
// values from before the smoothing; then segment 0 becomes the mean of
// |last|, |smoothed 1| and |0|, the last the mean of |smoothed count - 2|,
// |last| and the unsmoothed |0|.
TEST(CpuRadiusSmooth, NeighboursFromBeforeTheSmoothing) {
  struct Row {
    const char* name;
    std::vector<float> raw, smoothed;
  } rows[] = {
      {"one way, then the other",
       {40, 40, 80, 120, -60, -60},
       {51.111111f, 53.333333f, 80, 100, -60, 53.333333f}},
      {"an integer part of 0 averages with nothing", {300, 300, 0.9f, 300, 300}, {300, 300, 0.9f, 300, 300}},
      {"left turns", {-20, -20, -10, 5, 5, -30}, {22.222222f, -16.666667f, -15, 5, 5, 18.333333f}},
      {"three segments", {10, 20, 30}, {20, 20, 20}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    std::vector<CPU_SEGMENT> s(r.raw.size());
    for (size_t i = 0; i < s.size(); ++i) s[i].radius = r.raw[i];
    cpu_RadiusSmooth(s.data(), static_cast<uint32_t>(s.size()));
    for (size_t i = 0; i < s.size(); ++i) EXPECT_NEAR(s[i].radius, r.smoothed[i], 1e-4f) << i;
  }
  // Too short a line is left as it is.
  std::vector<CPU_SEGMENT> two(2);
  two[0].radius = 7.0f;
  two[1].radius = 9.0f;
  cpu_RadiusSmooth(two.data(), 2);
  EXPECT_EQ(two[0].radius, 7.0f);
  EXPECT_EQ(two[1].radius, 9.0f);
}

TEST_F(CpuLineTest, StraightLineIsStraightEverywhere) {
  std::vector<std::vector<float>> points;
  for (int i = 0; i < 30; ++i) points.push_back({0.0f, 0.0f, 10.0f * i});
  Built b = Build(CpuFile(points), 100);
  ASSERT_EQ(b.result, 1);
  for (uint32_t i = 0; i < b.line.segmentCount; ++i) {
    EXPECT_EQ(b.line.segments[i].radius, CPU_RADIUS_STRAIGHT) << i;
    // The last segment leads back to the start (its length below).
    if (i + 1 == b.line.segmentCount) break;
    // Across vector of a line running along +z: (-1, 0).
    EXPECT_NEAR(b.line.segments[i].acrossX, -1.0f, 1e-5f) << i;
    EXPECT_NEAR(b.line.segments[i].acrossZ, 0.0f, 1e-5f) << i;
  }
  // Open line: the last segment's length is the jump back to the start.
  EXPECT_NEAR(b.line.segments[b.line.segmentCount - 1].length, 290.0f, 5.0f);
}

TEST_F(CpuLineTest, EstimateIsTheSegmentCapacity) {
  const std::vector<uint8_t> file = CpuFile(Circle(100.0f, 64, false));
  const uint32_t needed = Build(file, 400).line.segmentCount;
  ASSERT_GT(needed, 3u);
  EXPECT_EQ(Build(file, needed).result, 1);
  LogCapture log;
  // One short: refused before anything is written past the capacity
  // (ASan sees the exact-size array).
  Built shortBy1 = Build(file, needed - 1);
  EXPECT_EQ(shortBy1.result, 0);
  EXPECT_EQ(shortBy1.line.segmentCount, 0u);
  EXPECT_TRUE(log.contains("Warning!"));
  EXPECT_TRUE(log.contains("Number of CPU Segements more than estimated!!"));
  EXPECT_TRUE(log.contains("Couldn't init CPU segments!"));
}

TEST_F(CpuLineTest, RadiusOverrides) {
  const auto circle = Circle(100.0f, 64, false);
  {
    // Near segment 10 (about 50 m along the circle).
    const float a = 50.0f / 100.0f;
    std::vector<Override> o = {{100.0f * std::cos(a), 1.0f, 100.0f * std::sin(a), -42.0f}};
    Built b = Build(CpuFile(circle, &o), 400);
    ASSERT_EQ(b.result, 1);
    std::vector<uint32_t> hits;
    for (uint32_t i = 0; i < b.line.segmentCount; ++i)
      if (b.line.segments[i].radius == -42.0f) hits.push_back(i);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_NEAR(static_cast<float>(hits[0]), 10.0f, 1.0f);
  }
  {
    // An empty block is no override.
    std::vector<Override> none;
    EXPECT_EQ(Build(CpuFile(circle, &none), 400).result, 1);
  }
  {
    // A point with squared distance >= 100000 to every segment fails the line.
    std::vector<Override> far = {{0.0f, 0.0f, 0.0f, 50.0f}, {0.0f, 400.0f, 0.0f, 50.0f}};
    LogCapture log;
    Built b = Build(CpuFile(circle, &far), 400);
    EXPECT_EQ(b.result, 0);
    EXPECT_EQ(b.line.segmentCount, 0u);
    EXPECT_TRUE(log.contains("cpu_TrackInit: Error applying CPU Tweaks !!"));
  }
}

TEST_F(CpuLineTest, SurfacesComeFromTheCollisionMap) {
  // A flat tarmac road along +z; the line over it rises 12 m above the
  // ground for a stretch, where the ground query (from 5 m below the line)
  // finds nothing.
  WCOLW_MAP m;
  for (int i = 0; i < 60; ++i) {
    WCOLW_SEGMENT seg{};
    seg.origin[2] = 4.0f * static_cast<float>(i);
    seg.ux = -1.0f;
    seg.halfWidth = 5.0f;
    seg.nodes.push_back(wcolw_Plane(0, 1, 0, 0, 0, 0, 1));
    wcolw_Chain(&seg.nodes);
    m.segments.push_back(seg);
  }
  const std::vector<uint8_t> image = wcolw_Write(m);
  WCOL_MAP* map = wcol_Init(image.data(), static_cast<uint32_t>(image.size()));
  ASSERT_NE(map, nullptr);
  wcol_TrackMap = map;
  std::vector<std::vector<float>> points;
  for (int i = 0; i < 20; ++i) points.push_back({0.0f, (i >= 8 && i <= 10) ? 12.0f : 0.5f, 10.0f + 10.0f * i});
  Built b = Build(CpuFile(points), 100);
  wcol_TrackMap = nullptr;
  wcol_Free(map);
  ASSERT_EQ(b.result, 1);
  int lifted = 0;
  for (uint32_t i = 0; i < b.line.segmentCount; ++i) {
    const CPU_SEGMENT& s = b.line.segments[i];
    if (s.surface == 1) continue;
    // No ground: surface 2 and the height of the segment before.
    ++lifted;
    EXPECT_EQ(s.surface, uint32_t{CPU_SURFACE_NONE});
    ASSERT_GT(i, 0u);
    EXPECT_EQ(s.pos[1], b.line.segments[i - 1].pos[1]) << i;
  }
  EXPECT_GT(lifted, 3);
  EXPECT_EQ(b.line.segments[0].surface, 1u);
}

TEST_F(CpuLineTest, ReverseRaceRunsTheLineBackwards) {
  event_State.raceOptions = RACE_OPTION_REVERSE;
  Built b = Build(CpuFile(Circle(100.0f, 64, false)), 400);
  ASSERT_EQ(b.result, 1);
  EXPECT_EQ(b.line.direction, -1);
}

TEST_F(CpuLineTest, HostileFilesAreRefusedWithAMessage) {
  const std::vector<uint8_t> good = CpuFile(Circle(100.0f, 64, false));
  struct Case {
    const char* name;
    std::vector<uint8_t> file;
    const char* message;
  };
  auto withN = [&](uint32_t n) {
    std::vector<uint8_t> f = good;
    std::memcpy(f.data(), &n, 4);
    return f;
  };
  auto withM = [&](uint32_t m) {
    std::vector<uint8_t> f = good;
    f.resize(f.size() + 4 + 16);  // room for one override, the count says more
    std::memcpy(f.data() + good.size(), &m, 4);
    return f;
  };
  std::vector<uint8_t> nan = good;
  const float bad = std::nanf("");
  std::memcpy(nan.data() + 4 + 12 * 5 + 4, &bad, 4);
  std::vector<uint8_t> equal = CpuFile({{1, 2, 3}, {1, 2, 3}, {1, 2, 3}});
  const Case cases[] = {
      {"empty", {}, "too short"},
      {"3 bytes", {1, 0, 0}, "too short"},
      {"count only", std::vector<uint8_t>(good.begin(), good.begin() + 4), "larger than the file"},
      {"n = 0", withN(0), "at least two"},
      {"n = 1", withN(1), "at least two"},
      {"n one more than the file", withN(65), "larger than the file"},
      {"n wraps 12n in 32 bits", withN(0x15555556u), "larger than the file"},
      {"m larger than the file", withM(2), "override count"},
      {"m wraps 16m in 32 bits", withM(0x10000000u), "override count"},
      {"NaN point", nan, "not a finite number"},
      {"all points equal", equal, "shorter than three segments"},
      {"two points 4 m apart", CpuFile({{0, 0, 0}, {0, 0, 4}}), "shorter than three segments"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LogCapture log;
    // Exact-size copies so that ASan catches any read past the end.
    std::vector<uint8_t> exact(c.file);
    Built b;
    b.segments.assign(400, CPU_SEGMENT{});
    b.line.segments = b.segments.data();
    b.result = cpu_TrackInit(exact.empty() ? nullptr : exact.data(), &b.line, 400,
                             static_cast<uint32_t>(exact.size()));
    EXPECT_EQ(b.result, 0);
    EXPECT_EQ(b.line.segmentCount, 0u);
    EXPECT_TRUE(log.contains(c.message));
    EXPECT_TRUE(log.contains("Couldn't init CPU segments!"));
  }
  // n = 2 with points far enough apart makes a line.
  EXPECT_EQ(Build(CpuFile({{0, 0, 0}, {0, 0, 40}}), 20).result, 1);
  // Trailing bytes too few for an override count are ignored.
  std::vector<uint8_t> tail = good;
  tail.push_back(7);
  tail.push_back(7);
  EXPECT_EQ(Build(tail, 400).result, 1);
}

// A synthetic line of n segments on a straight, 5 m apart, for tracking.
struct Track {
  std::vector<CPU_SEGMENT> segments;
  explicit Track(uint32_t n, int32_t direction) {
    segments.resize(n);
    for (uint32_t i = 0; i < n; ++i) {
      segments[i] = CPU_SEGMENT{{0.0f, 0.0f, 5.0f * i}, -1.0f, 0.0f, 2, 300.0f, 5.0f + 0.001f * i};
    }
    cpu_Line = CPU_LINE{n, segments.data(), direction, 0.0f};
  }
  float Length(uint32_t i) const { return segments[i].length; }
};

const float* At(const Track& t, uint32_t i) { return t.segments[i].pos; }

TEST_F(CpuLineTest, TrackingCountsProgressAndDistanceInRaceDirection) {
  // Segment positions are far apart for the wrap case: a car that crosses
  // segment 0 jumps from the last segment to the first. The positions of a
  // ring would do the same; the straight keeps the test short.
  for (uint32_t n : {300u, 150u, 20u}) {
    for (int32_t direction : {1, -1}) {
      SCOPED_TRACE(testing::Message() << "n=" << n << " direction=" << direction);
      Track t(n, direction);
      CPU_TRACK block;
      cpu_TrackPlace(&block, At(t, 0));
      EXPECT_EQ(block.current, 0u);
      EXPECT_EQ(block.target, direction > 0 ? 1u : n - 1);  // reverse at segment 0
      EXPECT_EQ(block.pace, 1.0f);
      EXPECT_EQ(block.progress, 0);

      // One segment in race direction across segment 0.
      const uint32_t ahead = direction > 0 ? 1 : n - 1;
      cpu_SegmentUpdate(&block, At(t, ahead));
      EXPECT_EQ(block.current, ahead);
      EXPECT_EQ(block.progress, 1);
      // The length between segments 0 and 1 is segment 0's, between n-1
      // and 0 the last one's.
      EXPECT_FLOAT_EQ(block.distance, direction > 0 ? t.Length(0) : t.Length(n - 1));
      EXPECT_EQ(block.target, (ahead + n + direction) % n);

      // Back over segment 0 again: both decrease.
      cpu_SegmentUpdate(&block, At(t, 0));
      EXPECT_EQ(block.progress, 0);
      EXPECT_NEAR(block.distance, 0.0f, 1e-5f);

      // Three segments backwards at once.
      const uint32_t behind = direction > 0 ? n - 3 : 3;
      cpu_SegmentUpdate(&block, At(t, behind));
      EXPECT_EQ(block.current, behind);
      EXPECT_EQ(block.progress, -3);
      const float back = direction > 0 ? t.Length(n - 1) + t.Length(n - 2) + t.Length(n - 3)
                                       : t.Length(0) + t.Length(1) + t.Length(2);
      EXPECT_NEAR(block.distance, -back, 1e-3f);
    }
  }
}

TEST_F(CpuLineTest, TrackingAWholeLapInBothDirections) {
  for (uint32_t n : {300u, 150u}) {
    for (int32_t direction : {1, -1}) {
      SCOPED_TRACE(testing::Message() << "n=" << n << " direction=" << direction);
      Track t(n, direction);
      float lap = 0.0f;
      for (uint32_t i = 0; i < n; ++i) lap += t.Length(i);
      CPU_TRACK block;
      cpu_TrackPlace(&block, At(t, 0));
      uint32_t i = 0;
      for (uint32_t k = 0; k < n + 10; ++k) {
        i = (i + n + direction) % n;
        cpu_SegmentUpdate(&block, At(t, i));
        ASSERT_EQ(block.current, i);
      }
      EXPECT_EQ(block.progress, static_cast<int32_t>(n + 10));
      float ten = 0.0f;
      for (uint32_t k = 0; k < 10; ++k) ten += t.Length(direction > 0 ? k : n - 1 - k);
      EXPECT_NEAR(block.distance, lap + ten, 0.01f);
    }
  }
}

TEST_F(CpuLineTest, WindowAndNearest) {
  Track t(300, 1);
  CPU_TRACK block;
  cpu_TrackPlace(&block, At(t, 100));
  EXPECT_EQ(block.current, 100u);
  // Beyond the window (17 segments around the target 101): the update
  // takes the window's nearest segment, the full search the true one.
  cpu_SegmentUpdate(&block, At(t, 115));
  EXPECT_EQ(block.current, 101u + 8u);
  EXPECT_EQ(block.progress, 9);
  EXPECT_EQ(cpu_SegmentNearest(At(t, 115)), 115u);
  // Nothing of the window within reach: its start.
  cpu_SegmentUpdate(&block, At(t, 200));
  EXPECT_EQ(block.current, 110u - 8u);
  // Nothing within reach: segment 0 and an unchanged place.
  const float away[3] = {500.0f, 0.0f, 500.0f};
  EXPECT_EQ(cpu_SegmentNearest(away), 0u);
  block = CPU_TRACK{};
  block.target = 1;
  cpu_SegmentUpdate(&block, away);
  EXPECT_EQ(block.current, 300u - 7u);  // the window start, (1 + 300 - 8) mod 300
  // Within 100 of the point but outside the 200 box in x: not taken.
  std::vector<CPU_SEGMENT> one(3, CPU_SEGMENT{{0, 0, 0}, 0, 1, 2, 300, 5});
  one[1].pos[0] = 250.0f;
  cpu_Line = CPU_LINE{3, one.data(), 1, 0.0f};
  const float p[3] = {250.0f, 0.0f, 0.0f};
  EXPECT_EQ(cpu_SegmentNearest(p), 1u);
}

TEST_F(CpuLineTest, ShortLinesKeepTheirIndicesInRange) {
  // n smaller than the window and than the 8 behind the target.
  for (uint32_t n : {3u, 5u}) {
    for (int32_t direction : {1, -1}) {
      Track t(n, direction);
      CPU_TRACK block;
      cpu_TrackPlace(&block, At(t, 0));
      for (uint32_t k = 0; k < 3 * n; ++k) {
        cpu_SegmentUpdate(&block, At(t, (k * (n + direction)) % n));
        ASSERT_LT(block.current, n);
        ASSERT_LT(block.target, n);
      }
    }
  }
}

TEST_F(CpuLineTest, NoLineLeavesTheBlockAndCarInitReports) {
  cpu_Line = CPU_LINE{0, nullptr, 1, 0.0f};
  CPU_TRACK block{};
  block.current = 5;
  const float p[3] = {0, 0, 0};
  cpu_SegmentUpdate(&block, p);
  EXPECT_EQ(block.current, 5u);
  EXPECT_EQ(cpu_SegmentNearest(p), 0u);

  std::unique_ptr<CAR> car(new CAR{});
  car->cpu.current = 7;
  LogCapture log;
  cpu_CarInit(car.get());
  EXPECT_TRUE(log.contains("cpu_CarInit: No segments found !"));
  EXPECT_EQ(car->cpu.current, 7u);
}

TEST_F(CpuLineTest, CarInitPlacesTheCarAndClearsTheDriver) {
  Track t(300, -1);
  std::unique_ptr<CAR> car(new CAR{});
  GE_MATRIX m{};
  m.position[2] = 5.0f * 42 + 1.0f;
  car->physics.body.matrix = &m;
  car->cpu.driverFlags = 0xF;
  car->cpu.stuckTime = 3.0f;
  car->cpu.distance = 99.0f;
  cpu_CarInit(car.get());
  EXPECT_EQ(car->cpu.current, 42u);
  EXPECT_EQ(car->cpu.target, 41u);
  EXPECT_EQ(car->cpu.driverFlags, 0u);
  EXPECT_EQ(car->cpu.stuckTime, 0.0f);
  EXPECT_EQ(car->cpu.distance, 0.0f);
  EXPECT_EQ(car->cpu.pace, 1.0f);
}

}  // namespace
