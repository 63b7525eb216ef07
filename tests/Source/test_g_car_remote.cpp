#include "Source/g_car_remote.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Source/g_car_watch.h"
#include "tests/Source/car_race_fixture.h"

namespace {

struct Map {
  std::vector<uint8_t> image;
  WCOL_MAP* map;
  Map() : image(TestRoad(60, 0.0f, false)) {
    map = wcol_Init(image.data(), static_cast<uint32_t>(image.size()));
  }
  ~Map() { wcol_Free(map); }
};

// A state 0.4 m above the road at z, reversing at 6 m/s, turned 0.5 rad.
CAR_STATE Reversing(float z) {
  CAR_STATE s{};
  s.received = 1;
  s.position[0] = 1.0f;
  s.position[1] = 0.4f;
  s.position[2] = z;
  s.orientation[0] = std::cos(0.25f);
  s.orientation[2] = std::sin(0.25f);
  s.direction[0] = -std::sin(0.5f);
  s.direction[2] = -std::cos(0.5f);
  s.speed = 6.0f;
  s.engineNote = 2000.0f;
  s.boost = 3.0f;
  s.steer[0] = s.steer[1] = 0.1f;
  s.suspExtension[0] = 0.5f;
  s.surface[0] = 1;
  s.surface[1] = -1;
  s.surface[2] = 13;
  s.surface[3] = -1;
  s.gear = 0;
  s.visualFlags = 2u << 6 | 0x5;
  s.motionFlags = CAR_MOTION_BRAKE;  // not forward
  s.brokenMask = 0x21;
  return s;
}

}  // namespace

TEST(CarRemote, StateDrivesTheCar) {
  Map m;
  TestCar car(CAR_REMOTE, m.map);
  car.area.impact.impactStrength = 400.0f;
  car.area.impact.scrapeStrength = 30.0f;
  const CAR_STATE s = Reversing(50.0f);
  ASSERT_EQ(car_RemoteStateApply(&car.racer, &s), 1);
  const PHY_BODY& b = car.physics.body;
  EXPECT_EQ(car.position()[2], 50.0f);
  EXPECT_NEAR(b.matrix->forward[0], std::sin(0.5f), 1e-6f);
  EXPECT_NEAR(b.matrix->forward[2], std::cos(0.5f), 1e-6f);
  // Backwards along the car: the direction already points back.
  EXPECT_NEAR(b.velocity[2], -6.0f * std::cos(0.5f), 1e-5f);
  EXPECT_NEAR(b.localVelocity[2], -6.0f, 1e-5f);
  const CAR_VISUAL& v = car.area.visual;
  EXPECT_EQ(v.forwardSpeed, -6.0f);
  EXPECT_EQ(v.brakeShown, 1.0f);
  EXPECT_EQ(v.throttleShown, 0.0f);
  EXPECT_EQ(v.visualFlags, 0x5u);
  EXPECT_EQ(v.engineSpeedShown, 2000.0f);
  EXPECT_FLOAT_EQ(car.area.damage.drivetrain, 2.0f / 6.0f);
  EXPECT_EQ(car.physics.flags >> 16 & 0xF, 0x5u);  // wheels 0 and 2 on the ground
  EXPECT_EQ(car.area.contact[2].surfaceId, 13u);
  EXPECT_EQ(car.area.impact.impactStrength, 0.0f);
  EXPECT_EQ(car.area.impact.scrapeStrength, 0.0f);
  EXPECT_EQ(car.area.brokenMask, 0x21u);
  EXPECT_NEAR(car.physics.wheels[1].omega, -6.0f / car.physics.wheelRadius, 1e-4f);
  EXPECT_EQ(car.physics.suspExtension[0], 0.5f);
  EXPECT_EQ(car.physics.steerAngle[1], 0.1f);
  // A far jump finds every wheel's segment again (segments every 5 m).
  for (const PHY_WHEEL& w : car.physics.wheels)
    EXPECT_NEAR(static_cast<float>(w.probe.segmentIndex), 10.0f, 1.0f);
}

// A road out along +z at x = 0 and back along -z at x = 30 after a hairpin.
// A state that jumps from the start onto the way back, beside segment 14 of
// the way out, is more than nine segment lines ahead: the walk along the
// segment lines alone would stop on the way out, 30 m off; the search from
// scratch finds the way back.
TEST(CarRemote, AFarJumpFindsTheRoadItLandsOn) {
  WCOLW_MAP road;
  const auto add = [&](float x, float z, float fx, float fz) {
    WCOLW_SEGMENT s;
    s.origin[0] = x;
    s.origin[1] = 0.0f;
    s.origin[2] = z;
    s.ux = -fz;
    s.uz = fx;
    s.halfWidth = 6.0f;
    s.nodes.push_back(wcolw_Plane(0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1));
    wcolw_Chain(&s.nodes);
    road.segments.push_back(s);
  };
  for (int i = 0; i <= 20; ++i) add(0.0f, 5.0f * static_cast<float>(i), 0.0f, 1.0f);
  for (int i = 1; i < 10; ++i) {  // the hairpin, radius 15 about (15, 100)
    const float a = 3.14159265f * static_cast<float>(i) / 10.0f;
    add(15.0f - 15.0f * std::cos(a), 100.0f + 15.0f * std::sin(a), std::sin(a), std::cos(a));
  }
  for (int i = 20; i >= 0; --i) add(30.0f, 5.0f * static_cast<float>(i), 0.0f, -1.0f);
  std::vector<uint8_t> image = wcolw_Write(road);
  WCOL_MAP* map = wcol_Init(image.data(), static_cast<uint32_t>(image.size()));
  ASSERT_NE(map, nullptr);
  {
    TestCar car(CAR_REMOTE, map);
    car.place(0.0f, 0.4f, 0.0f);
    for (PHY_WHEEL& w : car.physics.wheels) w.probe.segmentIndex = 0;
    CAR_STATE s = Reversing(70.0f);
    s.position[0] = 30.0f;
    ASSERT_EQ(car_RemoteStateApply(&car.racer, &s), 1);
    for (const PHY_WHEEL& w : car.physics.wheels) {
      ASSERT_LT(w.probe.segmentIndex, map->segmentCount);
      const WCOL_SEGMENT& seg = map->segments[w.probe.segmentIndex];
      EXPECT_NEAR(seg.x, 30.0f, 0.01f) << "on the way back";
      EXPECT_NEAR(seg.z, 70.0f, 5.0f);
    }
  }
  wcol_Free(map);
}

TEST(CarRemote, BadStatesAreRefused) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Row { const char* what; int field; float value; };
  const Row rows[] = {{"position", 0, nan}, {"orientation", 1, inf}, {"direction", 2, nan},
                      {"speed", 3, inf},    {"zero orientation", 4, 0.0f}};
  Map m;
  for (const Row& r : rows) {
    TestCar car(CAR_REMOTE, m.map);
    car.place(0.0f, 0.5f, 10.0f);
    CAR_STATE s = Reversing(50.0f);
    if (r.field == 0) s.position[1] = r.value;
    if (r.field == 1) s.orientation[3] = r.value;
    if (r.field == 2) s.direction[1] = r.value;
    if (r.field == 3) s.speed = r.value;
    if (r.field == 4) s.orientation[0] = s.orientation[1] = s.orientation[2] = s.orientation[3] = 0;
    EXPECT_EQ(car_RemoteStateApply(&car.racer, &s), 0) << r.what;
    EXPECT_EQ(car.position()[2], 10.0f) << r.what;
  }
  // A quaternion that is not unit is used normalised.
  TestCar car(CAR_REMOTE, m.map);
  CAR_STATE s = Reversing(50.0f);
  for (float& q : s.orientation) q *= 3.0f;
  ASSERT_EQ(car_RemoteStateApply(&car.racer, &s), 1);
  EXPECT_NEAR(car.physics.body.orientation[0], std::cos(0.25f), 1e-6f);
  const float* f = car.physics.body.matrix->forward;
  EXPECT_NEAR(f[0] * f[0] + f[1] * f[1] + f[2] * f[2], 1.0f, 1e-5f);
}

TEST(CarRemote, ImpactsWithoutChangingTheMotion) {
  Map m;
  TestCar car(CAR_REMOTE, m.map);
  // Sunk into the road and falling: the body points touch the ground.
  CAR_STATE s = Reversing(50.0f);
  s.position[1] = 0.1f;
  s.orientation[0] = 1.0f;
  s.orientation[2] = 0.0f;
  s.direction[0] = 0.0f;
  s.direction[1] = -1.0f;
  s.direction[2] = 0.0f;
  s.speed = 8.0f;
  ASSERT_EQ(car_RemoteStateApply(&car.racer, &s), 1);
  car.physics.body.flags = 0;
  car_RemoteWorldCollide(&car.racer);
  EXPECT_TRUE(car.physics.body.flags & BODY_FLAG_CONTACT);
  EXPECT_TRUE(car.physics.body.flags & BODY_FLAG_ALL_POINTS);
  car_RemoteImpacts(&car.physics.body, &car.area.impact, 0.00625f);
  EXPECT_GT(car.area.impact.impactStrength, 0.0f);
  EXPECT_GT(car.area.impact.stepStrength, 0.0f);
  EXPECT_EQ(car.area.impact.impactSurface, 1u);
  EXPECT_EQ(car.physics.body.velocity[1], -8.0f);
  EXPECT_EQ(car.position()[1], 0.1f);
}
