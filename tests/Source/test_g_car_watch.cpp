/*
 * Checks the timers that find a slow, overturned or stuck car, the reset that puts it back on the
 * road, the hull test and the packing of its state into bytes. Time passes only through the step
 * given to each call, so a limit is tested by counting calls. Steps of 0.25 and 0.5 s add up
 * exactly in floating point, which lets a test stand right on a limit. Comments records what the
 * car reports through its links, and Map supplies a road for the resets.
 */
#include "Source/g_car_watch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "tests/support/LogCapture.h"
#include "tests/Source/car_race_fixture.h"

namespace {

// Every ordered comparison with NaN is false, so a clamp made of comparisons can let it through;
// the packing rows need it for that reason.
const float kNaN = std::numeric_limits<float>::quiet_NaN();

float Dot(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

struct Comments {
  std::vector<uint32_t> kinds;
  // Static because the link holds a plain function pointer; the recorder comes back through the
  // context argument.
  static void Roll(void* c, uint32_t, uint32_t kind) {
    static_cast<Comments*>(c)->kinds.push_back(kind);
  }
  // The links keep this object's address, so it must stay in place while the car is stepped. The
  // context is a single field that the lineInit link uses too, so one car cannot serve two
  // different contexts.
  void attach(CAR_RACE_LINKS* l) {
    l->context = this;
    l->commentRoll = Roll;
  }
  int count(uint32_t kind) const {
    int n = 0;
    for (uint32_t k : kinds) n += k == kind;
    return n;
  }
};

// Owns both the road image and the map made from it. The destructor body runs before the members
// are destroyed, so the image still exists while the map is freed.
struct Map {
  std::vector<uint8_t> image;
  WCOL_MAP* map;
  Map(uint32_t n, float grade, bool closed) : image(TestRoad(n, grade, closed)) {
    map = wcol_Init(image.data(), static_cast<uint32_t>(image.size()));
  }
  ~Map() { wcol_Free(map); }
};

}  // namespace

TEST(CarWatch, SlowTimerAndStuckFlag) {
  TestCar car;
  Comments c;
  c.attach(&car.links);
  // Exactly 20.0 s is still within the limit; the flag needs more than that. The two calls after
  // it, at 20.5 and 21.0 s, each raise a comment.
  for (int i = 0; i < 40; ++i) car_Watchdogs(&car.racer, 0.5f);  // 20.0 s
  EXPECT_FALSE(car.physics.flags & CAR_FLAG_STUCK);
  EXPECT_EQ(c.count(7), 0);
  car_Watchdogs(&car.racer, 0.5f);
  car_Watchdogs(&car.racer, 0.5f);
  EXPECT_TRUE(car.physics.flags & CAR_FLAG_STUCK);
  EXPECT_EQ(c.count(7), 2);
  car.physics.speedKmh = 10.0f;
  car_Watchdogs(&car.racer, 0.5f);
  EXPECT_FALSE(car.physics.flags & CAR_FLAG_STUCK);
}

TEST(CarWatch, UpsideDownUntilTheWheelsStayDown) {
  TestCar car;
  Comments c;
  c.attach(&car.links);
  car.physics.body.matrix->up[1] = -1.0f;
  car_Watchdogs(&car.racer, 0.5f);
  EXPECT_TRUE(car.physics.flags & CAR_FLAG_UPSIDE_DOWN);
  car.physics.body.matrix->up[1] = 1.0f;
  car.physics.flags |= CAR_FLAG_WHEEL0_GROUND;
  // One wheel on the ground is enough to start the count. These two calls reach 1.0 s, which the
  // bounce then throws away.
  car_Watchdogs(&car.racer, 0.5f);
  car_Watchdogs(&car.racer, 0.5f);
  car.physics.flags &= ~CAR_FLAG_WHEEL0_GROUND;  // a bounce starts the count again
  car_Watchdogs(&car.racer, 0.5f);
  car.physics.flags |= CAR_FLAG_WHEEL0_GROUND;
  for (int i = 0; i < 3; ++i) car_Watchdogs(&car.racer, 0.5f);  // 1.5 s: not yet
  EXPECT_TRUE(car.physics.flags & CAR_FLAG_UPSIDE_DOWN);
  car_Watchdogs(&car.racer, 0.5f);
  EXPECT_FALSE(car.physics.flags & CAR_FLAG_UPSIDE_DOWN);
  // Eight calls give six comments, as many as there are calls (the second to the seventh) with the
  // flag set both before and after.
  EXPECT_EQ(c.count(2), 6);
}

TEST(CarWatch, StuckCheckTiming) {
  {  // On its side at rest: comment after 1 s, reset after 4 s.
    TestCar car;
    Comments c;
    c.attach(&car.links);
    // Counts the calls that let the car go on; the call that returns 0 is not included. So 16
    // steps mean that the 17th call, at 4.25 s, asked for the reset. The bound of 100 keeps a
    // check that never fires from looping forever.
    int steps = 0;
    while (car_StuckCheck(&car.racer, 0.25f)) ASSERT_LT(++steps, 100);
    EXPECT_EQ(steps, 16);  // 4.25 s
    EXPECT_EQ(c.count(1), 13);  // from 1.25 s on
    EXPECT_EQ(car.physics.overturnTimer, 0.0f);
  }
  {  // Throttle against a wall: first gear alone is not enough.
    TestCar car;
    car.physics.flags = 0xFu * CAR_FLAG_WHEEL0_GROUND;
    car.physics.throttle = 1.0f;
    car.physics.gear = 1;
    // Ten seconds in gear 1 neither reset the car nor shorten the wait in reverse, which still
    // takes 21 calls, or 5.25 s.
    for (int i = 0; i < 40; ++i) ASSERT_EQ(car_StuckCheck(&car.racer, 0.25f), 1);
    car.physics.gear = 0;
    int steps = 0;
    while (car_StuckCheck(&car.racer, 0.25f)) ASSERT_LT(++steps, 100);
    EXPECT_EQ(steps, 20);  // reverse for more than 5 s
    EXPECT_EQ(car.physics.stallTimer[0] + car.physics.stallTimer[1], 0.0f);
  }
}

// A computer car is judged by what its driver reports of its progress
// along the track, whatever its speed reads: more than 5 s in recovery
// without reaching new ground, or a driver that reached none for too long,
// puts it back. Steps of 0.25 s.
TEST(CarWatch, ComputerCarsByTheirProgressAlongTheTrack) {
  const uint32_t R = CAR_DRIVER_RECOVERY, G = CAR_DRIVER_GAINED, S = CAR_DRIVER_STALLED;
  struct Row {
    const char* name;
    float speedKmh;
    std::vector<uint32_t> states;  // driver state per step, the last one repeated
    // Counted from 0, so 20 is the 21st call, at 5.25 s. In the row with new ground, step 16
    // clears the time and recovery counts again from step 17: 17 + 20 = 37. A stalled driver is
    // put back on the very step that reports it.
    int putBackAt;                 // step that returns 0; -1 none in 60 steps
  } rows[] = {
      {"driving on", 20.0f, {0}, -1},
      {"in recovery, slow", 20.0f, {R}, 20},
      // Pinned against a tree, the body still moving into it.
      {"in recovery at 40 km/h", 40.0f, {R}, 20},
      {"in recovery at 100 km/h", 100.0f, {R}, 20},
      {"new ground after 4 s starts again", 20.0f, {R, R, R, R, R, R, R, R, R, R, R, R, R, R, R, R, G, R}, 37},
      {"gaining while it recovers", 20.0f, {R | G}, -1},
      {"recovery then driving on", 20.0f, {R, R, R, R, R, R, R, R, 0}, -1},
      {"stalled", 20.0f, {0, 0, S}, 2},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    TestCar car(CAR_COMPUTER);
    car.physics.flags = 0xFu * CAR_FLAG_WHEEL0_GROUND;
    car.physics.speedKmh = r.speedKmh;
    int putBack = -1;
    for (int step = 0; step < 60 && putBack < 0; ++step) {
      car.racer.driverState = r.states[std::min<size_t>(step, r.states.size() - 1)];
      if (!car_StuckCheck(&car.racer, 0.25f)) putBack = step;
    }
    EXPECT_EQ(putBack, r.putBackAt);
    if (putBack >= 0) {
      EXPECT_EQ(car.physics.stallTimer[0] + car.physics.overturnTimer, 0.0f);
    }
  }
}

TEST(CarWatch, ResetPlacesTheCarOnTheSegment) {
  // A closed road of 20 segments wraps the number both ways: 43 becomes 3, and -21 becomes 19. A
  // grid offset of 5 turns the car to face against the road, while 0 faces along it.
  struct Row { int32_t segment; int32_t grid; bool closed; uint32_t expect; float fz; };
  const Row rows[] = {{-1, 0, true, 19, 1.0f},  {10, 5, true, 10, -1.0f}, {43, 0, true, 3, 1.0f},
                      {-21, 0, true, 19, 1.0f}, {0, 0, false, 0, 1.0f},  {19, 5, false, 19, -1.0f}};
  for (const Row& r : rows) {
    Map m(20, 0.0f, r.closed);
    ASSERT_NE(m.map, nullptr);
    TestCar car(CAR_HUMAN, m.map);
    car.links.gridOffset = r.grid;
    car.physics.rpm = 5000.0f;
    car.physics.body.velocity[0] = 30.0f;
    ASSERT_EQ(car_ResetOntoTrack(&car.racer, r.segment, 0.0f, 0.0f), 1);
    const WCOL_SEGMENT& s = m.map->segments[r.expect];
    EXPECT_FLOAT_EQ(car.position()[2], s.z) << r.segment;
    EXPECT_FLOAT_EQ(car.position()[1], s.y + 0.2f);
    EXPECT_NEAR(car.physics.body.matrix->forward[2], r.fz, 1e-6f) << r.segment << " " << r.grid;
    EXPECT_EQ(car.physics.rpm, 1000.0f);
    EXPECT_EQ(car.physics.body.velocity[0], 0.0f);
    // The reset must also move the probes of the wheels and the body to the new segment and clear
    // their last surface, or they would still describe the place the car left.
    for (const PHY_WHEEL& w : car.physics.wheels) {
      EXPECT_EQ(w.probe.segmentIndex, r.expect);
      EXPECT_EQ(w.probe.hitSurface, -1);
      EXPECT_EQ(w.probe.surfaceLimit, uint32_t{WCOL_LIMIT_ALL});
    }
    EXPECT_EQ(car.physics.body.pointProbes[11].segmentIndex, r.expect);
  }
}

TEST(CarWatch, ResetOnASlopeIsUprightAndUnit) {
  Map m(20, 0.3f, false);
  TestCar car(CAR_HUMAN, m.map);
  int placed = 0;
  car.links.context = &placed;
  // The increment counts the call and is never zero here, so the link returns 7. The reset passes
  // that value on, where the tests without this link get 1.
  car.links.lineInit = [](void* c, uint32_t) { return ++*static_cast<int*>(c) ? 7 : 0; };
  car.received.received = 1;
  car.racer.received = &car.received;
  EXPECT_EQ(car_ResetOntoTrack(&car.racer, 5, 2.0f, 3.0f), 7);
  EXPECT_EQ(placed, 1);
  EXPECT_EQ(car.received.received, 0u);
  const float* q = car.physics.body.orientation;
  EXPECT_NEAR(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3], 1.0f, 1e-6f);
  const GE_MATRIX* mm = car.physics.body.matrix;
  EXPECT_NEAR(Dot(mm->forward, mm->forward), 1.0f, 1e-6f);
  EXPECT_NEAR(Dot(mm->right, mm->right), 1.0f, 1e-6f);
  EXPECT_NEAR(Dot(mm->right, mm->forward), 0.0f, 1e-6f);
  // The car is set down level with the world, not tilted to the 0.3 grade of the road.
  EXPECT_NEAR(mm->up[1], 1.0f, 1e-6f);
  // Lateral along the across vector (-x), longitudinal along the road.
  const WCOL_SEGMENT& s = m.map->segments[5];
  EXPECT_FLOAT_EQ(mm->position[0], s.x - 2.0f);
  EXPECT_FLOAT_EQ(mm->position[2], s.z + 3.0f);
}

TEST(CarWatch, ResetBetweenSegmentsWithOneOriginFacesAlongTheRoad) {
  // Segments 1 and 2 share their origin: the heading comes from the
  // across vector (-x, so the road runs +z) instead of a zero length.
  WCOLW_MAP road;
  road.closed = false;
  // Both rows reset onto one of the two segments at z = 5, one facing along the road and one
  // against it, so each must end at z = 5.
  for (float z : {0.0f, 5.0f, 5.0f, 10.0f}) {
    WCOLW_SEGMENT s;
    s.origin[0] = 0.0f;
    s.origin[1] = 0.0f;
    s.origin[2] = z;
    s.ux = -1.0f;
    s.uz = 0.0f;
    s.halfWidth = 6.0f;
    s.nodes.push_back(wcolw_Plane(0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1));
    wcolw_Chain(&s.nodes);
    road.segments.push_back(s);
  }
  std::vector<uint8_t> image = wcolw_Write(road);
  WCOL_MAP* map = wcol_Init(image.data(), static_cast<uint32_t>(image.size()));
  ASSERT_NE(map, nullptr);
  struct Row { int32_t segment; int32_t grid; float fz; };
  for (const Row& r : {Row{2, 0, 1.0f}, Row{1, 5, -1.0f}}) {
    TestCar car(CAR_HUMAN, map);
    car.links.gridOffset = r.grid;
    ASSERT_EQ(car_ResetOntoTrack(&car.racer, r.segment, 0.0f, 0.0f), 1);
    const GE_MATRIX* m = car.physics.body.matrix;
    // Normalising a zero length would give NaN, which also fails this check, since NaN is near
    // nothing.
    EXPECT_NEAR(m->forward[2], r.fz, 1e-6f) << r.segment;
    EXPECT_NEAR(m->up[1], 1.0f, 1e-6f) << r.segment;
    EXPECT_EQ(m->position[2], 5.0f);
  }
  wcol_Free(map);
}

TEST(CarWatch, ResetWithoutSegmentsFails) {
  // Has to exist before the reset so that it catches the message.
  LogCapture log;
  TestCar car;
  EXPECT_EQ(car_ResetOntoTrack(&car.racer, 0, 0.0f, 0.0f), 0);
  EXPECT_TRUE(log.contains("Error!!"));
}

TEST(CarWatch, PointInHull) {
  TestCar car;
  car.place(0.0f, 0.0f, 0.0f);
  const float front = car.physics.body.hullOffset[4];  // plane (0, 0, 1)
  struct Row { float p[3]; int inside; };
  const Row rows[] = {{{0.0f, 0.0f, 0.0f}, 1},
                      {{0.0f, 0.0f, front - 0.01f}, 1},
                      {{0.0f, 0.0f, front}, 0},  // on the plane: outside
                      {{0.0f, 5.0f, 0.0f}, 0}};
  for (const Row& r : rows) EXPECT_EQ(car_PointInHull(&car.physics, r.p), r.inside) << r.p[2];
  // Turned to face +x and moved: the hull goes with it.
  car.place(5.0f, 0.0f, 5.0f, 3.14159265f / 2.0f);
  // Both points lie 5 cm short of the front plane's distance, one along world x and one along
  // world z. After the quarter turn only x is the car's long axis, so the second point is out past
  // its side.
  const float ahead[3] = {5.0f + front - 0.05f, 0.0f, 5.0f};
  const float beside[3] = {5.0f, 0.0f, 5.0f + front - 0.05f};
  EXPECT_EQ(car_PointInHull(&car.physics, ahead), 1);
  EXPECT_EQ(car_PointInHull(&car.physics, beside), 0);
}

TEST(CarWatch, PackAndUnpack) {
  TestCar car;
  car.place(1.5f, 2.5f, -3.5f, 0.4f);
  PHY_BODY& b = car.physics.body;
  // The direction comes from the normalised velocity: -3.7 along z alone gives -1, stored as -127.
  // The speed byte drops the fraction, so 3.7 comes back as 3.
  b.velocity[0] = 0.0f;
  b.velocity[2] = -3.7f;
  b.localVelocity[2] = -3.7f;
  car.physics.gear = 2;
  car.physics.throttle = 0.5f;
  car.physics.boost = 12.7f;
  car.physics.steerAngle[0] = -0.5f;
  car.physics.suspExtension[2] = 0.5f;
  car.physics.wheels[1].probe.hitSurface = -1;
  car.physics.wheels[2].probe.hitSurface = 13;
  // The packed engine note is taken from this shown speed, in units of 64: 6400 / 64 = 100, and
  // unpacking multiplies it back.
  car.area.visual.engineSpeedShown = 6400.0f;
  car.area.visual.visualFlags = 0x13;
  car.area.contact[3].effectLevel = 0.5f;
  car.area.contact[3].spinEffect = -0.5f;
  car.area.damage.drivetrain = 0.34f;
  car.area.brokenMask = 0x91;
  CAR_STATE_PACKED p;
  car_StatePack(&p, &car.racer);
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&p);
  EXPECT_EQ(bytes[31], 3);
  EXPECT_EQ(p.gearMotion, 2 * 32 + 1);  // throttle, not forward
  EXPECT_EQ(p.direction[2], -127);
  EXPECT_EQ(p.engineNote, 100);
  // The top two bits hold the drivetrain damage level, 2 for 0.34, and the low six the visual
  // flags. Unpacking leaves both in visualFlags, hence the shift by 6 in the last check.
  EXPECT_EQ(p.damageVisual, 2 * 64 + 0x13);
  EXPECT_EQ(p.surface[1], 0xFF);

  CAR_STATE s{};
  // Not part of the packed form, so unpacking must leave it as it was.
  s.received = 9;
  car_StateUnpack(&s, &p);
  EXPECT_EQ(s.received, 9u);
  EXPECT_EQ(s.speed, 3.0f);
  EXPECT_EQ(s.gear, 2u);
  EXPECT_EQ(s.motionFlags, uint32_t{CAR_MOTION_THROTTLE});
  EXPECT_EQ(s.surface[1], -1);
  EXPECT_EQ(s.surface[2], 13);
  EXPECT_EQ(s.position[0], 1.5f);
  EXPECT_EQ(s.orientation[2], b.orientation[2]);
  EXPECT_EQ(s.engineNote, 6400.0f);
  EXPECT_EQ(s.boost, 12.0f);
  EXPECT_NEAR(s.steer[1], -0.5f, 1.0f / 127.0f);
  EXPECT_NEAR(s.suspExtension[2], 0.5f, 1.0f / 255.0f);
  EXPECT_NEAR(s.effectLevel[3], 0.5f, 1.0f / 255.0f);
  EXPECT_NEAR(s.signedEffect[3], -0.5f, 1.0f / 127.0f);
  EXPECT_NEAR(s.direction[2], -1.0f, 1e-6f);
  EXPECT_EQ(s.brokenMask, 0x91);
  EXPECT_EQ(s.visualFlags >> 6, 2);
}

// Values must be limited before they are converted, because turning an out-of-range float into an
// integer is undefined in C++. Signed bytes stop at 127 and -128, although a plain -1 packs as
// -127, and NaN becomes 0.
TEST(CarWatch, PackSaturates) {
  struct Row { const char* what; float value; size_t offset; int expected; };
  const Row rows[] = {{"speed", 300.0f, 31, 255},          {"speed NaN", kNaN, 31, 0},
                      {"extension", 1.5f, 48, 255},        {"extension", -0.2f, 48, 0},
                      {"steer", 2.0f, 52, 127},            {"steer", -2.0f, 52, -128},
                      {"steer NaN", kNaN, 52, 0},          {"drivetrain", 0.9f, 47, 3 * 64},
                      {"drivetrain", -1.0f, 47, 0},        {"effect", 7.0f, 34, 255},
                      {"spin", -9.0f, 38, -128},           {"boost", 1.0e9f, 33, 255}};
  for (const Row& r : rows) {
    TestCar car;
    PHY_BODY& b = car.physics.body;
    const std::string w = r.what;
    // Matches the start of the name, so the NaN row sets the same field as the plain one.
    if (w.rfind("speed", 0) == 0) b.localVelocity[2] = r.value;
    if (w == "extension") car.physics.suspExtension[0] = r.value;
    if (w.rfind("steer", 0) == 0) car.physics.steerAngle[0] = r.value;
    if (w == "drivetrain") car.area.damage.drivetrain = r.value;
    if (w == "effect") car.area.contact[0].effectLevel = r.value;
    if (w == "spin") car.area.contact[0].spinEffect = r.value;
    if (w == "boost") car.physics.boost = r.value;
    // Byte 47 shares its low bits with these flags; clearing them leaves only the damage level, 3
    // x 64 = 192 at most.
    car.area.visual.visualFlags = 0;
    CAR_STATE_PACKED p;
    car_StatePack(&p, &car.racer);
    const uint8_t byte = reinterpret_cast<const uint8_t*>(&p)[r.offset];
    // The steering and spin bytes are signed, so 0x80 has to read as -128 and not 128.
    const int got = (r.offset == 52 || r.offset == 38) ? static_cast<int8_t>(byte) : byte;
    EXPECT_EQ(got, r.expected) << r.what << " " << r.value;
  }
}

TEST(CarWatch, StateRecordKeepsTheQuantisedState) {
  TestCar car;
  car.place(4.0f, 1.0f, 9.0f);
  car.physics.gear = 3;
  // Position and gear both survive the packed form exactly, so they can be compared without a
  // tolerance.
  car_StateRecord(&car.racer);
  EXPECT_EQ(car.physics.state.position[2], 9.0f);
  EXPECT_EQ(car.physics.state.gear, 3u);
}
