// Computer drivers' driving: the look-ahead, the line curve, the pace
// schedule, the braking targets, the pedals and steering, the other cars,
// degenerate lines, and whole races of computer cars on demo tracks.
#include "Source/g_cpu_drive.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "Source/g_car_body.h"
#include "Source/g_car_engine.h"
#include "Source/g_car_surface.h"
#include "Source/g_car_step.h"
#include "Source/g_car_update.h"
#include "Source/g_car_watch.h"
#include "Source/g_cpu_prepare.h"
#include "Source/g_gamelogic.h"
#include "Source/g_main.h"
#include "tests/support/CarRig.h"
#include "tests/support/DemoTrack.h"
#include "tools/race/RaceRun.h"

namespace {

// A straight racing line along +z from z = z0, a segment every `spacing`
// metres (the last segment's length runs back to the first).
std::vector<CPU_SEGMENT> straightLine(uint32_t n, float spacing, float z0 = 0.0f,
                                      uint32_t surface = 1, float radius = 300.0f) {
  std::vector<CPU_SEGMENT> s(n);
  for (uint32_t i = 0; i < n; ++i) {
    s[i] = CPU_SEGMENT{};
    s[i].pos[2] = z0 + spacing * static_cast<float>(i);
    s[i].acrossX = -1.0f;
    s[i].acrossZ = 0.0f;
    s[i].surface = surface;
    s[i].radius = radius;
    s[i].length = spacing;
  }
  if (n > 0) s[n - 1].length = spacing * static_cast<float>(n - 1);
  return s;
}

// Cars on the flat tarmac proving ground (a road along +z) driven by the
// computer driver along a line, with the least physics step around it.
struct Field {
  std::vector<uint8_t> image = drive_ProvingGround({1}, 3000.0f, 0.0f);
  WCOL_MAP* map = wcol_Init(image.data(), static_cast<uint32_t>(image.size()));
  CAR_DATA data = test_RigCar(0);
  std::vector<CPU_SEGMENT> line;
  std::unique_ptr<CAR[]> cars;
  std::unique_ptr<GE_MATRIX[]> matrices;
  uint32_t count = 0;

  Field(uint32_t n, std::vector<CPU_SEGMENT> segments, int32_t direction = 1)
      : line(std::move(segments)), cars(new CAR[n]()), matrices(new GE_MATRIX[5 * n]()), count(n) {
    EXPECT_NE(map, nullptr);
    wcol_TrackMap = map;
    cpu_Line = CPU_LINE{static_cast<uint32_t>(line.size()), line.empty() ? nullptr : line.data(),
                        direction, 0.0f};
    for (const CPU_SEGMENT& s : line) cpu_Line.totalLength += s.length;
    game_Globals.players = cars.get();
    game_CarCount = static_cast<uint16_t>(n);
    game_Globals.raceTime = 0;
    game_StartBlock = RACE_START_BLOCK{};
    game_StartBlock.start[1] = 1;
    car_RandomSeed(CAR_RANDOM_SEED);
    for (uint32_t i = 0; i < n; ++i) {
      CAR* c = &cars[i];
      c->controller = CAR_COMPUTER;
      GE_MATRIX* m[5];
      for (int k = 0; k < 5; ++k) {
        ge_MatrixIdentity(&matrices[5 * i + k]);
        m[k] = &matrices[5 * i + k];
      }
      EXPECT_EQ(car_Init(&c->physics, &data, m, 0, 0, nullptr), 1);
      game_CarBind(c, i);
      c->progress.laps = 1;
      c->position = i;
      place(i, 0.0f, 5.0f * static_cast<float>(i), 0.0f);
    }
  }
  ~Field() {
    cpu_Line = CPU_LINE{};
    game_Globals.players = nullptr;
    game_CarCount = 0;
    wcol_TrackMap = nullptr;
    wcol_Free(map);
  }
  Field(const Field&) = delete;
  Field& operator=(const Field&) = delete;

  CAR& car(uint32_t i = 0) { return cars[i]; }
  CAR_PHYSICS& p(uint32_t i = 0) { return cars[i].physics; }

  // At (x, z) 0.7 m up, heading in radians about y (0 faces +z).
  void place(uint32_t i, float x, float z, float heading) {
    drive_BodyPlace(&p(i).body, map, std::array<float, 3>{x, 0.7f, z}.data(),
                    std::array<float, 4>{std::cos(heading / 2.0f), 0.0f, std::sin(heading / 2.0f),
                                         0.0f}.data());
    for (PHY_WHEEL& w : p(i).wheels) w.probe.segmentIndex = p(i).body.pointProbes[0].segmentIndex;
    if (!line.empty()) cpu_CarInit(&cars[i]);
  }

  // Turns car i about y to a heading (radians, 0 faces +z) where it stands,
  // without rotation.
  void face(uint32_t i, float heading) {
    PHY_BODY& b = p(i).body;
    b.orientation[0] = std::cos(heading / 2.0f);
    b.orientation[1] = b.orientation[3] = 0.0f;
    b.orientation[2] = std::sin(heading / 2.0f);
    car_MatrixFromOrientation(&b);
    for (int k = 0; k < 3; ++k) b.angularMomentum[k] = b.angularVelocity[k] = 0.0f;
  }
  void setVelocity(uint32_t i, float x, float z) {
    PHY_BODY& b = p(i).body;
    b.velocity[0] = x;
    b.velocity[1] = 0.0f;
    b.velocity[2] = z;
  }

  // One physics step of every car in a driver mode.
  void step(uint32_t mode, float dt = 0.00625f) {
    for (uint32_t i = 0; i < count; ++i) {
      cars[i].racer.sim.raceTime = game_Globals.raceTime;
      CAR_PHYSICS& ph = p(i);
      ph.gripModifier = ph.gripSource;
      ph.body.flags = 0;
      if (mode == CPU_MODE_RACE) ph.flags &= ~uint32_t{CAR_FLAG_HELD};
      else ph.flags |= CAR_FLAG_HELD;
      cpu_CarUpdate(&cars[i], mode, dt);
      car_AirDrag(&ph);
    }
  }
  void settle() {
    for (int i = 0; i < 100; ++i) step(CPU_MODE_SETTLE);
  }
  // Race steps with the race clock running from `from` (0.1 ms).
  void race(uint32_t steps, uint32_t from = 0) {
    for (uint32_t t = 0; t < steps; ++t) {
      game_Globals.raceTime = from + t * 10000u / 160u;
      step(CPU_MODE_RACE);
    }
  }
  bool finite(uint32_t i) {
    const CPU_TRACK& b = cars[i].cpu;
    const float v[] = {b.pace, b.aimSpeed, b.distance, b.aimPoint[0], b.aimPoint[2], b.aimDir[0],
                       b.aimDir[2], p(i).throttle, p(i).brake, p(i).steerAngle[0]};
    for (float x : v)
      if (!std::isfinite(x)) return false;
    return car_BodyFinite(&p(i).body) == 1;
  }
};

}  // namespace

TEST(CpuDrive, SlipCurveByLayoutAndSlip) {
  struct Row {
    uint32_t layout;
    float slip, expected;
  } rows[] = {
      {0, 0.0f, -0.0f},  {0, 0.05f, 0.0f},   {0, 0.35f, 0.3f},   {0, -0.35f, -0.3f},
      {1, 0.75f, 0.1f},  {2, 0.75f, 0.15f},  {0, 1.0f, 0.12f},   {2, 7.0f, 0.15f},
      {0, -100.0f, -0.12f}, {1, INFINITY, 0.1f},
      // Layouts outside the table read row 0; a slip that is not a number drives nothing.
      {3, 0.75f, 0.12f}, {0xFFFFFFFFu, 0.35f, 0.3f}, {0, NAN, 0.0f}};
  for (const Row& r : rows)
    EXPECT_FLOAT_EQ(cpu_SlipCurveValue(r.layout, r.slip), r.expected)
        << "layout " << r.layout << " slip " << r.slip;
}

TEST(CpuDrive, SlideGripIsTheGripBlocksSlidingGrip) {
  car_GripBlockSelect(1);
  CAR_PHYSICS p{};
  p.tyreType = 0;
  p.gripModifier = 0.5f;
  const GRIP_ENTRY* e = car_GripEntry(1, 0);
  ASSERT_NE(e, nullptr);
  EXPECT_FLOAT_EQ(cpu_SlideGrip(1, &p), (e->grip + 0.7f * 0.5f * e->gripVariation) * e->slideRatio);
  EXPECT_FLOAT_EQ(cpu_SlideGrip(32, &p), 1.0f);
  EXPECT_FLOAT_EQ(cpu_SlideGrip(500, &p), 1.0f);
}

// Along a straight line of 5 m segments the aim point follows from the
// look-ahead distance L = max(0.7 aimSpeed + 5 pace, 20): the walk stops at
// the segment j holding L and t = (L - a) / 5 on the curve from j to j + 2.
TEST(CpuDrive, LookAheadDistance) {
  struct Row {
    float aimSpeed, pace, aimZ;
  } rows[] = {
      {30.0f, 1.0f, 27.4f},  // L = 26: j = 5, t = 0.2
      {0.0f, 1.0f, 25.0f},   // L = 20 (the minimum): j = 3, t = 1
      {0.0f, 0.4f, 25.0f},   // still 20
      {10.0f, 1.0f, 25.0f},  // 12 below the minimum
      {40.0f, 1.0f, 36.6f},  // L = 33: j = 6, t = 0.6
  };
  for (const Row& r : rows) {
    Field f(1, straightLine(100, 5.0f));
    f.car().cpu.aimSpeed = r.aimSpeed;
    f.car().cpu.pace = r.pace;
    cpu_LookAhead(f.line.data(), &f.car());
    EXPECT_NEAR(f.car().cpu.aimPoint[2], r.aimZ, 1e-3f) << "aimSpeed " << r.aimSpeed;
    EXPECT_NEAR(f.car().cpu.aimPoint[0], 0.0f, 1e-6f);
  }
}

// A slow car on a bend aims no farther on than a chord that keeps near the
// line: round a 10 m hairpin of 5 m segments the 20 m least look-ahead
// aimed it across the inside, 6.7 m off the line (the aim curve runs on to
// the segment after next), and up the inner bank; now it stays within
// about 3.5 m. A wide bend keeps the 20 m.
TEST(CpuDrive, LookAheadHoldsToATightBend) {
  struct Row {
    float radius;
    uint32_t n;
    float leastClearance;  // from the bend's centre to the straight towards the aim
  } rows[] = {{10.0f, 12, 6.0f}, {60.0f, 72, 56.0f}};
  for (const Row& r : rows) {
    std::vector<CPU_SEGMENT> s(r.n);
    const float step = 2.0f * 3.14159265f / static_cast<float>(r.n);
    for (uint32_t i = 0; i < r.n; ++i) {
      const float a = step * static_cast<float>(i);
      s[i] = CPU_SEGMENT{};
      s[i].pos[0] = r.radius * std::cos(a);
      s[i].pos[2] = r.radius * std::sin(a);
      s[i].acrossX = -std::cos(a);
      s[i].acrossZ = -std::sin(a);
      s[i].surface = 1;
      s[i].radius = r.radius;
      s[i].length = 2.0f * r.radius * std::sin(step / 2.0f);
    }
    Field f(1, s);
    f.place(0, r.radius, 0.0f, 0.0f);
    f.car().cpu.aimSpeed = 0.0f;
    f.car().cpu.pace = 1.0f;
    cpu_LookAhead(f.line.data(), &f.car());
    const float* q = f.car().cpu.aimPoint;
    const float* c = f.p().body.matrix->position;
    // The nearest point to the centre on the straight from the car to the aim.
    const float dx = q[0] - c[0], dz = q[2] - c[2];
    const float u = std::clamp(-(c[0] * dx + c[2] * dz) / (dx * dx + dz * dz), 0.0f, 1.0f);
    const float cx = c[0] + u * dx, cz = c[2] + u * dz;
    EXPECT_GE(std::sqrt(cx * cx + cz * cz), r.leastClearance) << "radius " << r.radius;
    // The aim stays ahead of the car, at least a segment on.
    EXPECT_GT(std::sqrt(dx * dx + dz * dz), s[0].length) << "radius " << r.radius;
  }
}

TEST(CpuDrive, LookAheadWithinALongSegment) {
  // Segment 0 is 100 m long: L = 26 fits, t = along / length.
  std::vector<CPU_SEGMENT> s = straightLine(10, 100.0f);
  Field f(1, s);
  f.place(0, 0.0f, 50.0f, 0.0f);
  f.car().cpu.aimSpeed = 30.0f;
  cpu_LookAhead(f.line.data(), &f.car());
  // t = 0.5 on the curve from segment 0 to 2 (P0 is segment 9, 900 m on).
  const float t = 0.5f, h01 = 3 * t * t - 2 * t * t * t, h10 = t * t * t - 2 * t * t + t,
              h11 = t * t * t - t * t;
  const float m1 = 0.5f * (0.0f - 900.0f) + 200.0f, m2 = 0.5f * (300.0f - 0.0f);
  EXPECT_NEAR(f.car().cpu.aimPoint[2], h01 * 200.0f + h10 * m1 + h11 * m2, 1e-2f);
}

TEST(CpuDrive, LineInterpolateEndsAtItsTwoSegments) {
  // Points on a curve, so that every neighbour matters.
  std::vector<CPU_SEGMENT> s(12);
  for (uint32_t i = 0; i < s.size(); ++i) {
    const float a = 0.5f * static_cast<float>(i);
    s[i].pos[0] = 40.0f * std::cos(a);
    s[i].pos[1] = 7.0f;
    s[i].pos[2] = 40.0f * std::sin(a);
    s[i].length = 20.0f;
  }
  for (int32_t dir : {1, -1}) {
    Field f(1, s, dir);
    CPU_TRACK& b = f.car().cpu;
    // i1 = 0 in reverse takes its P0 from segment 1 and i2 = 10 its P3 from 9.
    for (const auto& [i1, i2] : {std::pair<uint32_t, uint32_t>{3, 5}, {0, 10}, {11, 1}}) {
      const CPU_SEGMENT* r = cpu_LineInterpolate(&b, i1, i2, 0.0f);
      EXPECT_EQ(r, &f.line[i2]);
      EXPECT_FLOAT_EQ(b.aimPoint[0], s[i1].pos[0]);
      EXPECT_FLOAT_EQ(b.aimPoint[2], s[i1].pos[2]);
      EXPECT_FLOAT_EQ(b.aimPoint[1], 0.0f);
      cpu_LineInterpolate(&b, i1, i2, 1.0f);
      EXPECT_NEAR(b.aimPoint[0], s[i2].pos[0], 1e-4f);
      EXPECT_NEAR(b.aimPoint[2], s[i2].pos[2], 1e-4f);
    }
  }
  cpu_Line = CPU_LINE{};
  CPU_TRACK b{};
  EXPECT_EQ(cpu_LineInterpolate(&b, 0, 2, 0.5f), nullptr);
}

// The schedule: a car ahead of its stage time slows down, one behind
// speeds up, within 0.4 and the cap of the race distance.
TEST(CpuDrive, PaceSchedule) {
  struct Row {
    uint32_t h;  // race time in hundredths; the schedule at half distance is 10000
    float distance;
    uint32_t following, finished;
    float drivetrain, gearbox;
    float pace;
  } rows[] = {
      {9800, 2000.0f, 0, 0, 0, 0, 0.8f},     // 2 s ahead
      {10200, 409.6f, 0, 0, 0, 0, 1.2f},     // 2 s behind: the cap reaches 1.2 at 409.6 m
      {10200, 300.0f, 0, 0, 0, 0, 1.0f + 300.0f / 2048.0f},
      {10400, 1023.0f, 0, 0, 0, 0, 1.4f},    // just under 1.5 allows 1.4
      {10400, 1024.0f, 0, 0, 0, 0, 1.25f},   // from 1024 m on: 1.25
      {9000, 2000.0f, 0, 0, 0, 0, 0.4f},     // 1 - 1 = 0: the minimum
      {10200, 2000.0f, 0, 1, 0, 0, 0.4f},    // finished
      {9800, 2000.0f, 1, 0, 0, 0, 0.9f},     // following keeps its pace (0.9)
      // Damage lengthens the schedule by 10 % per unit: 2 s ahead of 11000.
      {10800, 2000.0f, 0, 0, 0.5f, 0.5f, 0.8f},
  };
  for (const Row& r : rows) {
    Field f(1, straightLine(100, 5.0f));
    CAR& c = f.car();
    c.progress.laps = 2;
    c.cpu.progress = 100;  // half of 2 laps x 100 segments
    c.stageTime = 20000;
    c.cpu.distance = r.distance;
    c.cpu.pace = 0.9f;
    if (r.following) c.cpu.driverFlags |= CPU_FLAG_FOLLOWING;
    if (r.finished) c.progress.flags |= PROGRESS_FLAG_FINISHED;
    c.area.damage.drivetrain = r.drivetrain;
    c.area.damage.gearbox = r.gearbox;
    // Scheduled 10000 hundredths at half distance; the race clock is in 0.1 ms.
    game_Globals.raceTime = r.h * 100u + 99u;
    cpu_PaceUpdate(&c);
    EXPECT_NEAR(c.cpu.pace, r.pace, 1e-5f) << r.h << " at " << r.distance;
  }
}

TEST(CpuDrive, PaceWithoutLapsOrProgress) {
  Field f(1, straightLine(100, 5.0f));
  CAR& c = f.car();
  c.progress.laps = 0;  // no schedule fraction: f = 0, D = -h
  c.cpu.progress = 50;
  c.stageTime = 20000;
  c.cpu.distance = 5000.0f;
  game_Globals.raceTime = 20000;  // 200 hundredths
  cpu_PaceUpdate(&c);
  EXPECT_NEAR(c.cpu.pace, 1.0f + 0.004f * 200.0f * 0.125f, 1e-5f);
  c.progress.laps = 1;
  c.cpu.progress = -30;  // behind the line counts as 0
  cpu_PaceUpdate(&c);
  EXPECT_NEAR(c.cpu.pace, 1.1f, 1e-5f);
}

// With zero-length segments every examined segment is within reach, so the
// brake request shows whether the car is faster than the target speed
// max(|r| (muK + 0.2) 0.3 pace, 8); the walk still ends after one round.
TEST(CpuDrive, BrakeTargetSpeed) {
  struct Row {
    float radius, pace, aimSpeed;
    bool brake;
  } rows[] = {
      {300.0f, 1.0f, 108.05f, true}, {300.0f, 1.0f, 107.95f, false},
      {-300.0f, 1.0f, 108.05f, true}, {300.0f, 0.5f, 54.05f, true},
      {300.0f, 0.5f, 53.95f, false}, {10.0f, 1.0f, 8.05f, true},
      {10.0f, 1.0f, 7.95f, false},   // 10 x 1.2 x 0.3 = 3.6 lifts to 8
  };
  for (const Row& r : rows) {
    std::vector<CPU_SEGMENT> s = straightLine(50, 5.0f, 0.0f, 40, r.radius);  // surface 40: muK 1
    for (CPU_SEGMENT& seg : s) seg.length = 0.0f;
    Field f(1, s);
    CPU_TRACK& b = f.car().cpu;
    b.pace = r.pace;
    b.aimSpeed = r.aimSpeed;
    f.p().gear = 3;
    cpu_BrakeCheck(f.line.data(), &b, &f.p());
    EXPECT_EQ((b.driverFlags & CPU_FLAG_BRAKE) != 0, r.brake) << r.radius << " " << r.aimSpeed;
    EXPECT_EQ((b.driverFlags & CPU_FLAG_THROTTLE) != 0, !r.brake) << r.radius << " " << r.aimSpeed;
  }
}

TEST(CpuDrive, BrakeCheckOnRealLengths) {
  // 5 m segments and 40 m of look at 20 m/s; a bend of radius 20 (target
  // 8, 12 too fast) at segment 9.
  std::vector<CPU_SEGMENT> s = straightLine(60, 5.0f, 0.0f, 40);
  s[9].radius = 20.0f;
  Field f(1, s);
  CPU_TRACK& b = f.car().cpu;
  b.pace = 1.0f;
  b.aimSpeed = 20.0f;
  f.p().gear = 2;
  const uint32_t both = CPU_FLAG_BRAKE | CPU_FLAG_THROTTLE;
  b.current = 0;  // the walk ends before the bend
  cpu_BrakeCheck(f.line.data(), &b, &f.p());
  EXPECT_EQ(b.driverFlags & both, CPU_FLAG_THROTTLE);
  b.current = 4;  // seen 25 m on: off the throttle
  cpu_BrakeCheck(f.line.data(), &b, &f.p());
  EXPECT_EQ(b.driverFlags & both, 0u);
  b.current = 5;  // 20 m on, within twice the 12 m/s: brake
  cpu_BrakeCheck(f.line.data(), &b, &f.p());
  EXPECT_EQ(b.driverFlags & both, uint32_t{CPU_FLAG_BRAKE});
  // Reverse gear always asks for the brake (which shifts to first).
  b.current = 40;
  f.p().gear = 0;
  cpu_BrakeCheck(f.line.data(), &b, &f.p());
  EXPECT_EQ(b.driverFlags & both, uint32_t{CPU_FLAG_BRAKE});
}

TEST(CpuDrive, CountdownRevvingWindow) {
  struct Row {
    uint32_t mode;
    float settleTime, throttle;
  } rows[] = {{CPU_MODE_COUNTDOWN, 0.05f, 0.0f}, {CPU_MODE_COUNTDOWN, 0.5f, 1.0f},
              {CPU_MODE_COUNTDOWN, 0.95f, 0.0f}, {CPU_MODE_COUNTDOWN, 3.0f, 0.0f},
              {CPU_MODE_COUNTDOWN, 5.3f, 1.0f},  {CPU_MODE_SETTLE, 0.0f, 0.0f},
              {CPU_MODE_SETTLE, 0.5f, 1.0f}};
  for (const Row& r : rows) {
    Field f(1, straightLine(100, 5.0f));
    f.settle();
    f.p().settleTime = r.settleTime;
    f.p().throttle = 0.5f;
    f.step(r.mode);
    EXPECT_EQ(f.p().throttle, r.throttle) << r.mode << " at " << r.settleTime;
    // Held at the start: no steering and the drivetrain disengaged.
    EXPECT_EQ(f.p().steerAngle[0], 0.0f);
    EXPECT_NE(f.p().flags & CAR_FLAG_DISENGAGED, 0u);
  }
}

TEST(CpuDrive, PedalsRampAndThrottleStaysBelowPaceSquared) {
  Field f(1, straightLine(400, 5.0f));
  f.settle();
  CAR& c = f.car();
  c.stageTime = 0;  // behind any schedule: the pace at its cap
  f.race(16);
  // Throttle rises at 2 per second.
  EXPECT_NEAR(f.p().throttle, 16 * 2.0f * 0.00625f, 1e-4f);
  EXPECT_EQ(f.p().brake, 0.0f);
  // 2 s ahead of the schedule at half distance: the pace falls to 0.8 (a
  // little below once the car moves on within the step).
  c.stageTime = 20000;
  c.progress.laps = 2;
  float top = 0.0f;
  for (uint32_t t = 0; t < 480; ++t) {
    c.cpu.progress = 400;            // half of 2 x 400 segments
    game_Globals.raceTime = 980000;  // 9800 hundredths at a schedule of 10000
    f.step(CPU_MODE_RACE);
    if (f.p().throttle > top) top = f.p().throttle;
    ASSERT_LE(f.p().throttle, c.cpu.pace * c.cpu.pace + 1e-6f);
  }
  EXPECT_NEAR(c.cpu.pace, 0.8f, 0.03f);
  EXPECT_LE(top, 0.64f + 1e-6f);
  EXPECT_GT(top, 0.55f);
}

TEST(CpuDrive, DrivesAStraightLineAndStopsWhenFinished) {
  Field f(1, straightLine(600, 5.0f));
  f.settle();
  f.race(160 * 8);
  CAR& c = f.car();
  ASSERT_TRUE(f.finite(0));
  // It drives off along the line and stays on it.
  EXPECT_GT(f.p().body.localVelocity[2], 15.0f);
  EXPECT_LT(std::fabs(f.p().body.matrix->position[0]), 1.0f);
  EXPECT_GT(c.cpu.distance, 60.0f);
  EXPECT_EQ(c.cpu.driverFlags & CPU_FLAG_RECOVERY, 0u);
  // Finished on a track whose two sides start at one segment: full brake.
  game_StartBlock.start[0] = game_StartBlock.start[1] = 5;
  c.progress.flags |= PROGRESS_FLAG_FINISHED;
  f.race(160 * 4);
  EXPECT_LT(std::fabs(f.p().body.localVelocity[2]), 1.0f);
  // It stays where it stopped, braked, instead of creeping on in first
  // gear; a recovery under way at the finish ends.
  const float z = f.p().body.matrix->position[2];
  c.cpu.driverFlags |= CPU_FLAG_RECOVERY;
  f.race(1, 160 * 12 * 62);
  EXPECT_EQ(c.cpu.driverFlags & CPU_FLAG_RECOVERY, 0u);
  f.race(160 * 30, 160 * 12 * 62);
  EXPECT_NEAR(f.p().body.matrix->position[2], z, 0.5f);
  EXPECT_EQ(f.p().throttle, 0.0f);
  EXPECT_EQ(f.p().brake, 1.0f);
  // Two sides with their own starts: it rolls on at pace 0.4.
  Field g(1, straightLine(600, 5.0f));
  g.settle();
  g.car().progress.flags |= PROGRESS_FLAG_FINISHED;
  g.race(160 * 4);
  EXPECT_EQ(g.car().cpu.pace, 0.4f);
  EXPECT_GT(g.p().body.localVelocity[2], 1.0f);
  EXPECT_LE(g.p().throttle, 0.16f + 1e-6f);
}

TEST(CpuDrive, SteersTowardsTheLine) {
  // A line 4 m to the right of the car: it turns right and drives onto it.
  std::vector<CPU_SEGMENT> s = straightLine(600, 5.0f);
  for (CPU_SEGMENT& seg : s) seg.pos[0] = 4.0f;
  Field f(1, s);
  f.settle();
  f.race(20);
  EXPECT_GT(f.p().steerAngle[0], 0.0f);
  f.race(160 * 6, 20 * 62);
  EXPECT_NEAR(f.p().body.matrix->position[0], 4.0f, 1.0f);
  ASSERT_TRUE(f.finite(0));
}

TEST(CpuDrive, BacksOutWhenStuck) {
  // Facing backwards against the line the aim is behind the car: slow and
  // turning, it passes 4 s below 2 m/s towards the aim and backs out.
  Field f(1, straightLine(600, 5.0f, -40.0f));
  f.place(0, 0.0f, 100.0f, 3.14159265f);
  f.settle();
  bool recovered = false, reversed = false;
  for (uint32_t t = 0; t < 160 * 20; ++t) {
    f.race(1, t * 62);
    if (f.car().cpu.driverFlags & CPU_FLAG_RECOVERY) recovered = true;
    if (f.p().gear == 0) reversed = true;
    ASSERT_TRUE(f.finite(0));
  }
  EXPECT_TRUE(recovered);
  EXPECT_TRUE(reversed);
  // In the end it faces along the line and drives on.
  EXPECT_GT(f.p().body.matrix->forward[2], 0.8f);
  EXPECT_GT(f.p().body.velocity[2], 5.0f);
}

// A car pinned nose-first against an obstacle whose contact keeps a body
// velocity of 4 m/s into it: the car does not move, yet its speed towards
// the aim never drops below 2 m/s. The driver judges it by its progress
// along the line: once it has reached no new ground for 5 s the stuck time
// runs, so it backs out when that passes 4 s; after 20 s without new ground
// it asks the watchdogs to put it back.
TEST(CpuDrive, PinnedCarRecoversAndAsksToBePutBack) {
  Field f(1, straightLine(600, 5.0f));
  f.settle();
  f.race(160 * 3);
  CAR& c = f.car();
  PHY_BODY& b = f.p().body;
  ASSERT_GT(c.cpu.distance, 10.0f);
  ASSERT_EQ(c.cpu.driverFlags & CPU_FLAG_RECOVERY, 0u);
  float pin[3];
  std::memcpy(pin, b.matrix->position, sizeof pin);
  auto pinnedStep = [&](uint32_t t) {
    std::memcpy(b.matrix->position, pin, sizeof pin);
    f.setVelocity(0, 0.0f, 4.0f);
    f.race(1, (160 * 3 + t) * 62);
  };
  pinnedStep(0);  // the line tracking settles on the pinned place
  const double stall0 = c.cpu.stallTime, stuck0 = c.cpu.stuckTime;
  double recovery = -1.0, stalled = -1.0;
  bool gained = false;
  for (uint32_t t = 1; t <= 160 * 25; ++t) {
    pinnedStep(t);
    ASSERT_TRUE(f.finite(0));
    const double now = t * 0.00625;
    if (recovery < 0.0 && (c.cpu.driverFlags & CPU_FLAG_RECOVERY)) recovery = now;
    if (stalled < 0.0 && (c.racer.driverState & CAR_DRIVER_STALLED)) stalled = now;
    gained = gained || (c.racer.driverState & CAR_DRIVER_GAINED);
    if (recovery < 0.0) {
      ASSERT_GE(c.cpu.aimSpeed, 2.0f) << now;
    }
  }
  EXPECT_NEAR(recovery, (5.0 - stall0) + (4.0 - stuck0), 0.02);
  EXPECT_NEAR(stalled, 20.0 - stall0, 0.02);
  EXPECT_FALSE(gained);
  // The watchdogs see the recovery and the request in the racer record.
  EXPECT_EQ(c.racer.driverState & ~uint32_t{CAR_DRIVER_STALLED}, c.cpu.driverFlags);
}

// A spun car pushed tail-first along the line by the car behind moves
// towards its aim at 10 m/s while it faces away from it. Facing more than
// 90 degrees away for more than 1 s starts a recovery; a spin that it
// comes out of sooner does not. Being pushed along is no new ground.
TEST(CpuDrive, CarFacingAwayFromItsAimRecovers) {
  struct Row {
    float heading;    // while facing away
    double awayFor;   // seconds, then it faces along the line
    double recovery;  // when the recovery begins; -1 none within 3 s
  } rows[] = {{3.14159265f, 3.0, 1.0}, {1.7f, 3.0, 1.0}, {3.14159265f, 0.9, -1.0},
              {1.45f, 3.0, -1.0}};  // 83 degrees off: not away
  for (const Row& r : rows) {
    SCOPED_TRACE(r.heading);
    SCOPED_TRACE(r.awayFor);
    Field f(1, straightLine(600, 5.0f));
    f.settle();
    CAR& c = f.car();
    double recovery = -1.0;
    bool gained = false;
    for (uint32_t t = 1; t <= 160 * 3 && recovery < 0.0; ++t) {
      const double now = t * 0.00625;
      f.face(0, now <= r.awayFor ? r.heading : 0.0f);
      f.setVelocity(0, 0.0f, 10.0f);
      f.race(1, t * 62);
      if (c.cpu.driverFlags & CPU_FLAG_RECOVERY) recovery = now;
      if (now <= r.awayFor) gained = gained || (c.racer.driverState & CAR_DRIVER_GAINED);
    }
    if (r.recovery < 0.0) {
      EXPECT_LT(recovery, 0.0);
    } else {
      EXPECT_NEAR(recovery, r.recovery, 0.02);
    }
    if (r.heading > 1.57f) {
      EXPECT_FALSE(gained);
    }
  }
}

// One race step of a settled car on the line, facing `heading` (radians,
// 0 along the line) at rest, with the driver's block prepared by `prepare`.
template <typename Prepare>
void oneStep(Field& f, float heading, Prepare prepare) {
  f.settle();
  f.face(0, heading);
  f.setVelocity(0, 0.0f, 0.0f);
  prepare(f.car().cpu);
  f.race(1, 1000);
}

// The stuck time adds the step while the last speed towards the aim is
// below 2 m/s, and a recovery begins once it passes 4 s (steps of 1/160 s).
TEST(CpuDrive, StuckTimeStartsARecoveryBeyondFourSeconds) {
  struct Row {
    float stuckTime, aimSpeed;
    bool recovery;
    float stuckAfter;
  } rows[] = {{3.99f, 0.0f, false, 3.99625f}, {3.995f, 0.0f, true, 4.00125f},
              {3.995f, 1.99f, true, 4.00125f}, {3.995f, 2.0f, false, 3.995f},
              {4.0f, 5.0f, false, 4.0f},       {4.001f, 5.0f, true, 4.001f}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.stuckTime);
    SCOPED_TRACE(r.aimSpeed);
    Field f(1, straightLine(600, 5.0f));
    oneStep(f, 0.0f, [&](CPU_TRACK& b) {
      b.stuckTime = r.stuckTime;
      b.aimSpeed = r.aimSpeed;
    });
    EXPECT_EQ((f.car().cpu.driverFlags & CPU_FLAG_RECOVERY) != 0, r.recovery);
    EXPECT_NEAR(f.car().cpu.stuckTime, r.stuckAfter, 1e-5f);
  }
}

// A recovery ends after 1.5 s once the car faces its aim within
// acos 0.85 (31.8 degrees), else after 5 s; its end clears the stuck time.
TEST(CpuDrive, RecoveryEndsAfterOneAndAHalfOrFiveSeconds) {
  struct Row {
    float heading, recoveryTime;
    bool ends;
  } rows[] = {{0.0f, 1.49f, false},  {0.0f, 1.495f, true},  {0.54f, 1.495f, true},
              {0.58f, 1.495f, false}, {0.56f, 1.6f, false},   {0.58f, 4.99f, false},
              {0.58f, 4.995f, true},
              {2.5f, 4.995f, true},   {-0.58f, 1.6f, false}, {-0.54f, 1.6f, true}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.heading);
    SCOPED_TRACE(r.recoveryTime);
    Field f(1, straightLine(600, 5.0f));
    oneStep(f, r.heading, [&](CPU_TRACK& b) {
      b.driverFlags |= CPU_FLAG_RECOVERY;
      b.recoveryTime = r.recoveryTime;
      b.stuckTime = 4.5f;
    });
    const CPU_TRACK& b = f.car().cpu;
    EXPECT_EQ((b.driverFlags & CPU_FLAG_RECOVERY) == 0, r.ends);
    EXPECT_EQ(b.stuckTime, r.ends ? 0.0f : 4.5f);
    if (!r.ends) {
      EXPECT_NEAR(b.recoveryTime, r.recoveryTime + 0.00625f, 1e-5f);
    }
  }
}

// At rest the heading is the forward row and the gain 2: the steering is
// 2 e^2 towards the aim for a heading error e, clamped to 0.45. The aim
// lies along +z; a car turned towards +x (positive heading) steers left.
TEST(CpuDrive, SteeringGrowsWithTheSquaredErrorUpToTheClamp) {
  struct Row {
    float heading, steer;
  } rows[] = {{0.1f, -0.02f},  {0.3f, -0.18f},  {-0.3f, 0.18f}, {0.47f, -0.4418f},
              {-0.47f, 0.4418f}, {0.48f, -0.45f}, {0.5f, -0.45f}, {-0.9f, 0.45f},
              {0.0f, 0.0f}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.heading);
    Field f(1, straightLine(600, 5.0f));
    oneStep(f, r.heading, [](CPU_TRACK&) {});
    EXPECT_NEAR(f.p().steerAngle[0], r.steer, 2e-4f);
    EXPECT_EQ(f.p().steerAngle[1], f.p().steerAngle[0]);
  }
}

TEST(CpuDrive, AimTooFarAwayFindsTheLineAgain) {
  Field f(1, straightLine(600, 5.0f));
  f.settle();
  // Tracking 300 m off: the aim is beyond 60 m, recovery starts and the
  // nearest segment to the one under the car is taken.
  f.car().cpu.current = 60;
  f.car().cpu.target = 61;
  f.race(1);
  EXPECT_NE(f.car().cpu.driverFlags & CPU_FLAG_RECOVERY, 0u);
  EXPECT_LT(f.car().cpu.current, 3u);
  // The watchdogs see the recovery in the racer record.
  EXPECT_EQ(f.car().racer.driverState & CAR_DRIVER_RECOVERY, CAR_DRIVER_RECOVERY);
}

TEST(CpuDrive, FollowsAComputerCarAhead) {
  Field f(2, straightLine(600, 5.0f));
  f.place(0, 0.0f, 10.0f, 0.0f);  // behind
  f.place(1, 0.0f, 20.0f, 0.0f);  // 10 m ahead, leading
  CAR& me = f.car(0);
  CAR& other = f.car(1);
  me.position = 1;
  other.position = 0;
  for (uint32_t i = 0; i < 2; ++i) f.p(i).body.velocity[2] = 20.0f;
  me.cpu.aimDir[2] = 1.0f;
  me.cpu.aimSpeed = 20.0f;
  me.cpu.pace = 1.0f;
  other.cpu.pace = 0.9f;
  float steer = 0.1f;
  cpu_Avoid(&me.cpu, &me, &steer);
  EXPECT_NE(me.cpu.driverFlags & CPU_FLAG_FOLLOWING, 0u);
  EXPECT_NEAR(me.cpu.pace, 0.9f * (1.0f - 5.0f * 0.013333334f), 1e-6f);
  EXPECT_EQ(steer, 0.1f);
  // Once the car ahead is out of reach (10 or more segments on) the
  // following ends, also with no other car near at all.
  f.place(1, 0.0f, 90.0f, 0.0f);
  f.p(1).body.velocity[2] = 20.0f;
  cpu_Avoid(&me.cpu, &me, &steer);
  EXPECT_EQ(me.cpu.driverFlags & CPU_FLAG_FOLLOWING, 0u);
  f.place(1, 0.0f, 20.0f, 0.0f);
  f.p(1).body.velocity[2] = 20.0f;
  cpu_Avoid(&me.cpu, &me, &steer);
  EXPECT_NE(me.cpu.driverFlags & CPU_FLAG_FOLLOWING, 0u);
  me.cpu.aimSpeed = 1.0f;  // too slow to look at other cars
  cpu_Avoid(&me.cpu, &me, &steer);
  EXPECT_EQ(me.cpu.driverFlags & CPU_FLAG_FOLLOWING, 0u);
  me.cpu.aimSpeed = 20.0f;
  // A human ahead is not followed.
  other.controller = CAR_HUMAN;
  me.cpu.pace = 1.0f;
  cpu_Avoid(&me.cpu, &me, &steer);
  EXPECT_EQ(me.cpu.driverFlags & CPU_FLAG_FOLLOWING, 0u);
  EXPECT_EQ(me.cpu.pace, 1.0f);
}

// A slower car just off the aim direction pushes the steering away from
// its side; a car beside pushes against the steering towards it.
TEST(CpuDrive, SteersPastAndAwayFromOtherCars) {
  struct Row {
    float otherX, otherZ, otherSpeed, steerIn, steerOut;
  } rows[] = {
      {-1.0f, 20.0f, 5.0f, 0.0f, 0.3f - std::atan(1.0f / 20.0f)},  // ahead on the left: right
      {1.0f, 20.0f, 5.0f, 0.0f, -(0.3f - std::atan(1.0f / 20.0f))},
      {10.0f, 20.0f, 5.0f, 0.0f, 0.0f},     // outside 0.3 rad
      {-1.0f, 20.0f, 20.0f, 0.0f, 0.0f},    // not closing and 20 m ahead
      {-1.0f, 32.0f, 5.0f, 0.0f, 0.0f},     // closing, but ahead >= 2 x closing
      // Beside and a little ahead, steering towards it: pushed back.
      {1.5f, 1.0f, 20.0f, 0.2f, 0.2f - (16.0f - 3.25f) * 0.009375f},
      {-1.5f, 1.0f, 20.0f, -0.2f, -0.2f + (16.0f - 3.25f) * 0.009375f},
      {-1.5f, 1.0f, 20.0f, 0.2f, 0.2f},     // steering away from it
  };
  for (const Row& r : rows) {
    Field f(2, straightLine(600, 5.0f));
    f.place(0, 0.0f, 10.0f, 0.0f);
    f.place(1, r.otherX, 10.0f + r.otherZ, 0.0f);
    CAR& me = f.car(0);
    f.p(0).body.velocity[2] = 20.0f;
    f.p(1).body.velocity[2] = r.otherSpeed;
    f.car(1).controller = CAR_HUMAN;  // never followed
    me.cpu.aimDir[2] = 1.0f;
    me.cpu.aimSpeed = 20.0f;
    float steer = r.steerIn;
    cpu_Avoid(&me.cpu, &me, &steer);
    EXPECT_NEAR(steer, r.steerOut, 1e-5f) << r.otherX << ", " << r.otherZ;
  }
}

TEST(CpuDrive, AvoidSkipsFinishedHiddenFarAndCoincidentCars) {
  Field f(2, straightLine(600, 5.0f));
  f.place(0, 0.0f, 10.0f, 0.0f);
  CAR& me = f.car(0);
  CAR& other = f.car(1);
  other.controller = CAR_HUMAN;
  f.p(0).body.velocity[2] = 20.0f;
  me.cpu.aimDir[2] = 1.0f;
  me.cpu.aimSpeed = 20.0f;
  auto steerWith = [&](float x, float z) {
    f.place(1, x, z, 0.0f);
    float steer = 0.0f;
    cpu_Avoid(&me.cpu, &me, &steer);
    return steer;
  };
  EXPECT_GT(steerWith(-0.5f, 25.0f), 0.0f);
  other.progress.flags |= PROGRESS_FLAG_FINISHED;
  EXPECT_EQ(steerWith(-0.5f, 25.0f), 0.0f);
  other.progress.flags = 0;
  other.flags |= CAR_RACE_FLAG_HIDDEN;
  EXPECT_EQ(steerWith(-0.5f, 25.0f), 0.0f);
  other.flags = 0;
  EXPECT_EQ(steerWith(-0.5f, 80.0f), 0.0f);  // 10 or more segments ahead
  // Exactly at the car's place: no direction to steer away from.
  const float s = steerWith(0.0f, 10.0f);
  EXPECT_TRUE(std::isfinite(s));
  // Slow, in recovery or finished: no avoiding at all.
  me.cpu.aimSpeed = 1.0f;
  EXPECT_EQ(steerWith(-0.5f, 25.0f), 0.0f);
}

// The physics step with each computer car's step split in its parts (held,
// prepared side by side, finished in order) drives exactly as the step
// that takes one car after the other. In a pack the drivers read the cars
// ahead of them in the order, which are prepared but not finished; one of
// them is put back on the track in the middle of it, and a human car is
// stepped in its place among them.
TEST(CpuDrive, SplitStepsDriveAsTheCarsOneByOne) {
  const auto whole = [](void*, uint32_t i, uint32_t mode, float dt) {
    cpu_CarUpdate(&game_Globals.players[i], car_DriverMode(mode), dt);
  };
  const auto hold = [](void*, uint32_t i) { cpu_CarHold(&game_Globals.players[i]); };
  const auto prepare = [](void*, const uint32_t* indices, uint32_t count, float dt) {
    cpu_PrepareStart(game_Globals.players, indices, count, dt);
  };
  const auto finish = [](void*, uint32_t i, uint32_t mode, float dt) {
    cpu_PrepareWait(i);
    cpu_CarFinish(&game_Globals.players[i], car_DriverMode(mode), dt);
  };
  struct State {
    float position[3], velocity[3], orientation[4], pace, steer;
  };
  const auto drive = [&](bool split, uint32_t workers) {
    cpu_PrepareWorkersSet(workers);
    Field f(5, straightLine(600, 5.0f));
    // Car 0 at the back, the others ahead of it and after it in the order;
    // nobody follows (the cars ahead are behind in the running order), so
    // the drivers steer round the cars ahead.
    for (uint32_t i = 0; i < f.count; ++i) {
      f.place(i, (i % 2 ? 1.0f : -1.0f), 10.0f + 6.0f * float(i), 0.0f);
      f.setVelocity(i, 0.0f, 24.0f - float(i));
      f.car(i).position = i;
    }
    // A human car among them, stepped in its place in the order.
    f.car(3).controller = CAR_HUMAN;
    f.p(3).controls.throttle = 0.6f;
    CAR_STEP_HOOKS hooks{};
    hooks.computerStep = whole;
    if (split) {
      hooks.computerHold = hold;
      hooks.computerPrepare = prepare;
      hooks.computerFinish = finish;
    }
    CAR_RACER* racers[5];
    for (uint32_t i = 0; i < f.count; ++i) racers[i] = &f.car(i).racer;
    std::vector<State> states;
    for (uint32_t t = 0; t < 400; ++t) {
      game_Globals.raceTime = t * 10000u / 160u;
      // Car 1, just ahead of car 0, gives up and is put back.
      if (t == 150) f.p(1).stallTimer[0] = 6.0f;
      for (uint32_t i = 0; i < f.count; ++i) racers[i]->sim.raceTime = game_Globals.raceTime;
      car_CarsStep(racers, f.count, CAR_MODE_RACE, 0.00625f, &hooks);
      for (uint32_t i = 0; i < f.count; ++i) {
        const PHY_BODY& b = f.p(i).body;
        State s{};
        std::memcpy(s.position, b.matrix->position, sizeof s.position);
        std::memcpy(s.velocity, b.velocity, sizeof s.velocity);
        std::memcpy(s.orientation, b.orientation, sizeof s.orientation);
        s.pace = f.car(i).cpu.pace;
        s.steer = f.p(i).steerAngle[0];
        states.push_back(s);
      }
    }
    cpu_PrepareWorkersSet(0);
    return states;
  };
  const std::vector<State> reference = drive(false, 0);
  for (uint32_t workers : {0u, 1u, 3u}) {
    const std::vector<State> split = drive(true, workers);
    ASSERT_EQ(split.size(), reference.size());
    for (size_t k = 0; k < split.size(); ++k)
      ASSERT_EQ(std::memcmp(&split[k], &reference[k], sizeof(State)), 0)
          << workers << " workers: car " << k % 5 << " differs at step " << k / 5;
  }
}

// Lines a driver cannot really follow: every walk ends, nothing turns into
// a NaN.
TEST(CpuDrive, DegenerateLinesEndAndStayFinite) {
  struct Case {
    const char* name;
    std::vector<CPU_SEGMENT> line;
  };
  std::vector<Case> cases;
  {
    std::vector<CPU_SEGMENT> s = straightLine(40, 5.0f);
    for (CPU_SEGMENT& seg : s) {
      seg.pos[2] = 30.0f;  // all at one point
      seg.length = 0.0f;
      seg.acrossX = seg.acrossZ = 0.0f;
    }
    cases.push_back({"all points equal", s});
  }
  cases.push_back({"a 10 m line", straightLine(3, 5.0f)});
  {
    std::vector<CPU_SEGMENT> s = straightLine(60, 5.0f);
    for (uint32_t i = 0; i < s.size(); i += 2) {
      s[i].length = 0.0f;
      if (i + 1 < s.size()) s[i].pos[2] = s[i + 1].pos[2];
    }
    cases.push_back({"zero-length segments", s});
  }
  {
    std::vector<CPU_SEGMENT> s = straightLine(1, 5.0f);
    cases.push_back({"one segment", s});
  }
  {
    // The aim point exactly at the car.
    std::vector<CPU_SEGMENT> s = straightLine(20, 0.0f);
    cases.push_back({"all at the car", s});
  }
  for (Case& c : cases) {
    for (int32_t dir : {1, -1}) {
      Field f(2, c.line, dir);
      f.settle();
      f.race(160 * 6);
      for (uint32_t i = 0; i < 2; ++i) {
        EXPECT_TRUE(f.finite(i)) << c.name << " direction " << dir;
        EXPECT_LT(f.car(i).cpu.current, f.line.size()) << c.name;
      }
    }
  }
}

TEST(CpuDrive, NothingWithoutALineOrForOtherControllers) {
  Field f(1, {});
  f.settle();
  const float before[3] = {f.p().body.matrix->position[0], f.p().body.matrix->position[1],
                           f.p().body.matrix->position[2]};
  f.race(10);
  EXPECT_EQ(std::memcmp(before, f.p().body.matrix->position, sizeof before), 0);
  Field g(1, straightLine(100, 5.0f));
  g.car().controller = CAR_HUMAN;
  const float y = g.p().body.matrix->position[1];
  g.race(10);
  EXPECT_EQ(g.p().body.matrix->position[1], y);
}

// ---------------------------------------------------------------------------
// Computer cars racing on demo tracks through the whole race step.

namespace {

struct RaceWatch {
  RACERUN_RESULT result;
  double longestRecovery = 0.0;  // seconds, any car
  bool finite = true;
};

RaceWatch watchRace(const RACERUN_SETUP& setup) {
  RaceWatch w;
  std::string error;
  RACERUN_SESSION* s = racerun_Begin(setup, &error);
  EXPECT_NE(s, nullptr) << error;
  if (!s) return w;
  std::vector<double> recovery(setup.cars, 0.0);
  while (racerun_Ticks(s, 1) == 1) {
    for (uint32_t i = 0; i < setup.cars; ++i) {
      const CAR& c = game_Globals.players[i];
      recovery[i] = (c.cpu.driverFlags & CPU_FLAG_RECOVERY) ? recovery[i] + 0.00625 : 0.0;
      if (recovery[i] > w.longestRecovery) w.longestRecovery = recovery[i];
      const float v[] = {c.cpu.pace, c.cpu.aimSpeed, c.cpu.aimPoint[0], c.cpu.aimPoint[2],
                         c.physics.throttle, c.physics.brake, c.physics.steerAngle[0]};
      for (float x : v) w.finite = w.finite && std::isfinite(x);
      w.finite = w.finite && car_BodyFinite(&c.physics.body) == 1;
    }
  }
  racerun_End(s, &w.result);
  return w;
}

}  // namespace

TEST(CpuDriveRace, FourCarsRaceThreeLapsOfADemoCircuit) {
  for (bool reverse : {false, true}) {
    RACERUN_SETUP setup;
    setup.track = static_cast<uint32_t>(DemoTrack::FirstCircuit());
    setup.reverse = reverse;
    setup.laps = 3;
    setup.cars = 4;
    const RaceWatch a = watchRace(setup);
    ASSERT_EQ(a.result.cars.size(), 4u);
    EXPECT_TRUE(a.result.circuit);
    EXPECT_TRUE(a.finite);
    // A recovery ends after 5 s of front wheels on the ground at most.
    EXPECT_LE(a.longestRecovery, 5.5) << "reverse " << reverse;
    for (const RACERUN_CAR& c : a.result.cars) {
      EXPECT_TRUE(c.finished) << c.driverName << " reverse " << reverse;
      // The pace keeps each car close to its schedule.
      const double finish = c.finishTime / 100.0, scheduled = c.scheduled;
      EXPECT_NEAR(finish, scheduled, 0.1 * scheduled) << c.driverName << " reverse " << reverse;
    }
    if (!reverse) {
      const RaceWatch b = watchRace(setup);
      EXPECT_EQ(a.result.hash, b.result.hash);
    }
  }
}

