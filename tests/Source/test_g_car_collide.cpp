#include "Source/g_car_collide.h"

#include <gtest/gtest.h>

#include <cmath>

#include "Source/g_car_vec.h"
#include "Source/g_car_watch.h"
#include "tests/Source/car_race_fixture.h"

namespace {

const float kPi = 3.14159265f;

// Two demo cars nose to nose, gap metres between their origins.
struct Pair {
  TestCar a{CAR_HUMAN, nullptr, 0};
  TestCar b{CAR_HUMAN, nullptr, 1};
  explicit Pair(float gap) {
    a.place(0.0f, 0.0f, 0.0f, 0.0f);
    b.place(0.0f, 0.0f, gap, kPi);
  }
};

}  // namespace

TEST(CarCollide, PairsThatAreLeftAlone) {
  struct Row { const char* what; float gap; uint32_t flagsA, flagsB; };
  const Row rows[] = {{"hidden car", 3.9f, CAR_RACE_FLAG_HIDDEN, 0},
                      {"other display mode", 3.9f, 0, CAR_RACE_FLAG_SHOWN_ALT},
                      {"spheres overlap, hulls do not", 4.4f, 0, 0},
                      {"far apart", 50.0f, 0, 0}};
  for (const Row& r : rows) {
    Pair p(r.gap);
    p.a.racer.raceFlags = r.flagsA;
    p.b.racer.raceFlags = r.flagsB;
    p.a.physics.body.velocity[2] = 10.0f;
    car_CarCollide(&p.a.racer, &p.b.racer);
    EXPECT_EQ(p.a.position()[2], 0.0f) << r.what;
    EXPECT_EQ(p.b.position()[2], r.gap) << r.what;
    EXPECT_EQ(p.a.physics.body.velocity[2], 10.0f) << r.what;
    EXPECT_EQ(p.a.area.impact.stepStrength, 0.0f) << r.what;
  }
}

TEST(CarCollide, TouchingSpheresGoOnToTheHullTest) {
  for (float radius : {1.95f, 1.949f}) {
    Pair p(3.9f);
    p.a.physics.body.boundingRadius = radius;
    p.b.physics.body.boundingRadius = radius;
    car_CarCollide(&p.a.racer, &p.b.racer);
    const bool moved = p.a.position()[2] != 0.0f;
    EXPECT_EQ(moved, radius == 1.95f) << radius;
  }
}

TEST(CarCollide, HeadOnSeparatesAndPushesApart) {
  for (float speed : {10.0f, 300.0f}) {
    Pair p(3.9f);
    p.a.physics.body.velocity[2] = speed;
    p.b.physics.body.velocity[2] = -speed;
    car_CarCollide(&p.a.racer, &p.b.racer);
    // Half each along z, nothing across.
    const float movedA = -p.a.position()[2], movedB = p.b.position()[2] - 3.9f;
    EXPECT_GT(movedA, 0.0f);
    EXPECT_NEAR(movedA, movedB, 1e-5f);
    EXPECT_NEAR(p.a.position()[0], 0.0f, 1e-5f);
    // The impulse turns the approach round and stays within its limit.
    const float before = -2.0f * speed;
    const float after = p.b.physics.body.velocity[2] - p.a.physics.body.velocity[2];
    EXPECT_GT(after, before);
    for (TestCar* c : {&p.a, &p.b}) {
      const IMPACT_RECORD& im = c->area.impact;
      EXPECT_EQ(im.impactSurface, uint32_t{SURFACE_CAR});
      EXPECT_EQ(im.impactKind, uint32_t{IMPACT_KIND_WALL});
      EXPECT_GT(im.stepStrength, 0.0f);
      EXPECT_LE(im.stepStrength, 30000.0f);
      EXPECT_EQ(im.stepStrength, im.impactStrength);
      EXPECT_GT(im.stepPoint[2], 1.0f);  // at the car's own front
    }
    if (speed > 100.0f) {
      EXPECT_EQ(p.a.area.impact.stepStrength, 30000.0f);
    }
  }
}

TEST(CarCollide, SideImpactRepelsWhicheverCarIsFirst) {
  // B's nose runs into A's flank; the depths differ, so each argument order
  // resolves the contact from the other car's hull.
  for (int order = 0; order < 2; ++order) {
    TestCar a(CAR_HUMAN, nullptr, 0), b(CAR_HUMAN, nullptr, 1);
    a.place(0.0f, 0.0f, 0.0f, kPi / 2.0f);
    b.place(0.3f, 0.0f, 2.7f, kPi);
    b.physics.body.velocity[2] = -8.0f;
    if (order == 0) car_CarCollide(&a.racer, &b.racer);
    else car_CarCollide(&b.racer, &a.racer);
    EXPECT_GT(a.area.impact.stepStrength, 0.0f) << order;
    EXPECT_GT(b.physics.body.velocity[2], -8.0f) << order;
    EXPECT_LT(a.physics.body.velocity[2], 0.0f) << order;
    EXPECT_GT(b.position()[2] - a.position()[2], 2.7f) << order;
  }
}

TEST(CarCollide, LandingOnAnotherCarMovesTheLowerOneDown) {
  TestCar a(CAR_HUMAN, nullptr, 0), b(CAR_HUMAN, nullptr, 1);
  a.place(0.0f, 0.0f, 0.0f);
  b.place(0.0f, 0.9f, 0.0f);
  b.physics.body.velocity[1] = -3.0f;
  car_CarCollide(&a.racer, &b.racer);
  EXPECT_LT(a.position()[1], 0.0f);
  EXPECT_EQ(b.position()[1], 0.9f);
  EXPECT_GT(b.physics.body.velocity[1], -3.0f);
}

// The pair impulse turns each car about its contact point, but its
// vertical part counts a quarter: with J the impulse (mass x velocity
// change) and r the contact point, both in the car's frame, the yaw,
// pitch and roll momentum change by r x (J.x, J.y / 4, J.z).
TEST(CarCollide, TheVerticalImpulseTurnsACarAQuarterAsMuch) {
  TestCar a(CAR_HUMAN, nullptr, 0), b(CAR_HUMAN, nullptr, 1);
  a.place(0.0f, 0.0f, 0.0f);
  b.place(0.3f, 0.9f, 1.2f, 0.4f);  // landing off-centre, turned
  b.physics.body.velocity[1] = -3.0f;
  b.physics.body.velocity[2] = -1.0f;
  const float before[2][3] = {{0.0f, 0.0f, 0.0f}, {0.0f, -3.0f, -1.0f}};
  car_CarCollide(&a.racer, &b.racer);
  int index = 0;
  for (TestCar* c : {&a, &b}) {
    const PHY_BODY& body = c->physics.body;
    const GE_MATRIX* m = body.matrix;
    float Jw[3], J[3], r[3];
    for (int k = 0; k < 3; ++k) Jw[k] = (body.velocity[k] - before[index][k]) * body.mass;
    car_ToBody(m, Jw, J);
    car_ToBody(m, body.prevContactPoint, r);
    ASSERT_GT(std::fabs(J[1]), 100.0f) << index;
    const float quarter[3] = {J[0], J[1] / 4.0f, J[2]};
    float expected[3];
    car_Cross3(r, quarter, expected);
    for (int k = 0; k < 3; ++k)
      EXPECT_NEAR(body.angularMomentum[k], expected[k], 1e-3f * std::fabs(J[1])) << index << " " << k;
    ++index;
  }
}

TEST(CarCollide, EveryPairInOrder) {
  TestCar c0(CAR_HUMAN, nullptr, 0), c1(CAR_HUMAN, nullptr, 1), c2(CAR_HUMAN, nullptr, 2);
  c0.place(0.0f, 0.0f, 0.0f);
  c1.place(0.0f, 0.0f, 3.9f, kPi);
  c2.place(0.0f, 0.0f, -3.9f, kPi);  // tail to tail with c0
  CAR_RACER* cars[3] = {&c0.racer, &c1.racer, &c2.racer};
  car_CarCollideAll(cars, 3);
  EXPECT_GT(c1.position()[2], 3.9f);
  EXPECT_LT(c2.position()[2], -3.9f);
}

// Cars side by side, nose to tail, crossed and tilted, near each other and
// tens of kilometres from the origin: the penetration test finds a depth
// exactly when a body point of P lies inside Q's hull, whether the hulls
// are far enough apart for it to stop before testing the points or not.
TEST(CarCollide, PenetrationFoundExactlyWhenAPointIsInside) {
  uint32_t seed = 2024;
  auto random = [&seed](float lo, float hi) {
    seed = seed * 1664525u + 1013904223u;
    return lo + (hi - lo) * static_cast<float>(seed >> 8) / 16777216.0f;
  };
  uint32_t inside = 0, outside = 0;
  for (const float origin : {0.0f, 15000.0f, -24000.0f}) {
    for (int n = 0; n < 3000; ++n) {
      TestCar a{CAR_HUMAN, nullptr, 0};
      TestCar b{CAR_HUMAN, nullptr, 1};
      a.place(origin, 0.0f, origin, random(-kPi, kPi));
      b.place(origin + random(-3.0f, 3.0f), random(-0.6f, 0.6f), origin + random(-5.5f, 5.5f),
              random(-kPi, kPi));
      if (n % 3 == 0) {
        // Tilted: a small roll of Q about its forward axis.
        PHY_BODY* q = &b.physics.body;
        const float r = random(-0.4f, 0.4f);
        const float w = q->orientation[0], y = q->orientation[2];
        q->orientation[0] = w * std::cos(r);
        q->orientation[1] = -y * std::sin(r);
        q->orientation[2] = y * std::cos(r);
        q->orientation[3] = w * std::sin(r);
        car_MatrixFromOrientation(q);
      }
      const PHY_BODY* p = &a.physics.body;
      bool any = false;
      for (uint32_t i = 0; i < p->pointCount && i < CAR_BODY_POINTS; ++i) {
        float w[3];
        car_ToWorld(p->matrix, p->points[i], w);
        for (int k = 0; k < 3; ++k) w[k] += p->matrix->position[k];
        any = any || car_PointInHull(&b.physics, w);
      }
      CAR_PENETRATION pen;
      car_CarPenetration(&pen, p, &b.physics.body);
      ASSERT_EQ(pen.depth < float(CAR_PENETRATION_NONE), any) << origin << " pose " << n;
      ++(any ? inside : outside);
    }
  }
  EXPECT_GT(inside, 1000u);
  EXPECT_GT(outside, 1000u);
}

// P lying on Q: every body point is inside, and the mean point is that of
// the first four points only, also with a point list that does not fill its
// last group of four and with the points before them outside.
TEST(CarCollide, MeanPointOfTheFirstFourPointsInside) {
  struct Row { uint32_t pointCount; uint32_t outsideFirst; };
  for (const Row r : {Row{CAR_BODY_POINTS, 0}, Row{6, 0}, Row{10, 5}, Row{5, 3}}) {
    Pair p(0.0f);
    p.b.place(0.0f, 0.0f, 0.0f, 0.0f);
    PHY_BODY* a = &p.a.physics.body;
    a->pointCount = r.pointCount;
    for (uint32_t i = 0; i < r.outsideFirst; ++i) a->points[i][1] = 50.0f;
    CAR_PENETRATION pen;
    car_CarPenetration(&pen, a, &p.b.physics.body);
    const uint32_t first = r.outsideFirst;
    const uint32_t taken = std::min(4u, r.pointCount - first);
    float mean[3] = {0.0f, 0.0f, 0.0f};
    for (uint32_t i = first; i < first + taken; ++i)
      for (int k = 0; k < 3; ++k) mean[k] += a->points[i][k];
    for (int k = 0; k < 3; ++k)
      EXPECT_NEAR(pen.meanPoint[k], mean[k] / float(taken), 1e-5f)
          << r.pointCount << " " << r.outsideFirst << " " << k;
  }
}
