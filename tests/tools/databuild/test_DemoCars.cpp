// The demo cars of the data builder: the points that lights, dents, effects
// and the shadow read, and suspension that carries each car at rest well
// clear of bottoming out.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "Source/g_car_race.h"
#include "Source/g_car_step.h"
#include "Source/g_car_visual.h"
#include "tools/databuild/DemoDatabases.h"
#include "tools/drive/DriveMulti.h"
#include "tools/drive/DriveRun.h"

namespace {

bool inBox(const CAR_DATA& d, const float p[3]) {
  for (int k = 0; k < 3; ++k)
    if (!(p[k] >= d.boxMin[k] && p[k] <= d.boxMax[k])) return false;
  return true;
}

float length(const float v[3]) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

TEST(DemoCars, PointsOfLightsEffectsAndShadowSitOnTheBody) {
  const std::vector<CAR_DATA> cars = databuild_DemoCars();
  ASSERT_FALSE(cars.empty());
  for (size_t c = 0; c < cars.size(); ++c) {
    SCOPED_TRACE(cars[c].colourName[0]);
    const CAR_DATA& d = cars[c];
    for (int k = 0; k < 3; ++k) EXPECT_LT(d.boxMin[k] + 0.5f, d.boxMax[k]) << k;
    for (const auto& p : d.bodyPoint) EXPECT_TRUE(inBox(d, p));
    EXPECT_TRUE(inBox(d, d.attachA));
    EXPECT_TRUE(inBox(d, d.attachB));
    for (const auto& p : d.attachPoint) EXPECT_TRUE(inBox(d, p));
    for (uint32_t i = 0; i < CAR_LAMPS; ++i) {
      SCOPED_TRACE(i);
      const bool head = i < 2;
      const float* p = d.lampPoint[i];
      const float* dir = d.lampDir[i];
      EXPECT_TRUE(inBox(d, p));
      EXPECT_TRUE(inBox(d, d.lampPoint2[i]));
      // On the side of the lower corner of the same number, at its end.
      EXPECT_EQ(p[0] < 0.0f, d.bodyPoint[i][0] < 0.0f);
      EXPECT_GT(std::fabs(p[0]), 0.3f);
      if (head) EXPECT_GT(p[2], 0.9f * d.boxMax[2]);
      else EXPECT_LT(p[2], 0.9f * d.boxMin[2]);
      EXPECT_NEAR(length(dir), 1.0f, 1e-5f);
      EXPECT_GT(head ? dir[2] : -dir[2], 0.99f) << "shines out of its end";
    }
    ASSERT_GE(d.hullPointCount, 3u);
    ASSERT_LE(d.hullPointCount, static_cast<uint32_t>(CAR_HULL_POINTS));
    // A convex outline round the car, seen from above, in one turning sense.
    const uint32_t n = d.hullPointCount;
    float turn = 0.0f;
    for (uint32_t i = 0; i < n; ++i) {
      const float* a = d.hullPoint[i];
      const float* b = d.hullPoint[(i + 1) % n];
      const float* e = d.hullPoint[(i + 2) % n];
      EXPECT_TRUE(inBox(d, a));
      const float cross = (b[0] - a[0]) * (e[2] - b[2]) - (b[2] - a[2]) * (e[0] - b[0]);
      if (i == 0) turn = cross;
      EXPECT_GT(cross * turn, 0.0f) << i;
    }
  }
}


// Frames in which the bottoming out is recorded, with the sound consuming
// the impact record every frame as in the game.
struct BottomingCount {
  MULTI_RACE race;
  std::vector<uint8_t> image = drive_ProvingGround({1}, 1000.0f, 0.0f);
  WCOL_MAP* map = wcol_Init(image.data(), static_cast<uint32_t>(image.size()));
  MULTI_CAR* car = nullptr;
  explicit BottomingCount(const CAR_DATA* data) {
    multi_RaceInit(&race, map, 0);
    car = multi_CarAdd(&race, data, CAR_HUMAN, 0.0f, 0.0f, 0.0f, DRIVE_SCRIPT{});
    EXPECT_NE(car, nullptr);
  }
  ~BottomingCount() { wcol_Free(map); }
  BottomingCount(const BottomingCount&) = delete;
  BottomingCount& operator=(const BottomingCount&) = delete;
  uint32_t steps(uint32_t mode, int count) {
    uint32_t frames = 0;
    for (int i = 0; i < count; ++i) {
      IMPACT_RECORD& im = car->area.impact;
      im.consumed = IMPACT_CONSUMED_IMPACT | IMPACT_CONSUMED_SCRAPE;
      im.impactSurface = 0;
      multi_Step(&race, mode, DRIVE_STEP);
      if (im.impactSurface == SURFACE_BOTTOMING) ++frames;
    }
    return frames;
  }
};

// Every demo car rests about a quarter into its travel, so it bottoms out neither
// at rest nor under full acceleration and braking on a smooth road, but
// does when it lands from a jump.
TEST(DemoCars, BottomOutOnHardLandingsOnly) {
  const std::vector<CAR_DATA> cars = databuild_DemoCars();
  for (const CAR_DATA& d : cars) {
    SCOPED_TRACE(d.colourName[0]);
    BottomingCount b(&d);
    b.steps(CAR_MODE_SETTLE, DRIVE_SETTLE_STEPS);
    EXPECT_EQ(b.steps(CAR_MODE_RACE, 320), 0u) << "at rest";
    for (uint32_t w = 0; w < CAR_WHEELS; ++w)
      EXPECT_NEAR(b.car->physics.suspExtension[w], 0.76f, 0.03f) << w;
    CAR_PHYSICS& p = b.car->physics;
    p.controls.throttle = 1.0f;
    EXPECT_EQ(b.steps(CAR_MODE_RACE, 160 * 12), 0u) << "accelerating";
    EXPECT_GT(p.speedKmh, 70.0f);
    p.controls = CAR_CONTROLS{};
    p.controls.brake = 1.0f;
    uint32_t braking = 0;
    for (int i = 0; i < 160 * 6 && p.body.localVelocity[2] > 0.05f; ++i)
      braking += b.steps(CAR_MODE_RACE, 1);
    EXPECT_EQ(braking, 0u) << "braking";
    EXPECT_LT(p.body.localVelocity[2], 0.05f);
    p.controls = CAR_CONTROLS{};
    const float* at = p.body.matrix->position;
    multi_CarPlace(b.car, at[0], 2.5f, at[2], 0.0f, 0.0f);
    EXPECT_GT(b.steps(CAR_MODE_RACE, 320), 0u) << "landing from 2 m";
  }
}

}  // namespace
