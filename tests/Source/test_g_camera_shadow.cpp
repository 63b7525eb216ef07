// Car shadow polygon: the hull and fan of a few hull outlines, and the
// vertices laid on flat ground at y = 0.
#include <gtest/gtest.h>

#include <cmath>

#include "PC/Source/Main/main_Databases.h"
#include "Source/g_camera.h"
#include "Source/g_car.h"
#include "tests/Source/camera_fixture.h"

namespace {

struct Shadow : ::testing::Test {
  WCOL_MAP* map = camtest_StraightMap(20, false);
  CAR_DATA* data = new CAR_DATA{};
  CAR_PHYSICS* physics = new CAR_PHYSICS{};
  GE_MATRIX body;
  float poly[64][3];
  void SetUp() override {
    ASSERT_NE(map, nullptr);
    ge_MatrixIdentity(&body);
    body.position[2] = 20.0f;
    body.position[1] = 0.3f;  // the lowest hull points 0.3 above the road
    physics->body.matrix = &body;
    for (PHY_WHEEL& w : physics->wheels) {
      w.probe.hitSurface = 1;
      w.probe.segmentIndex = 5;
    }
    for (auto& v : poly)
      for (float& c : v) c = -99.0f;
  }
  void TearDown() override {
    wcol_Free(map);
    delete data;
    delete physics;
  }
  void Hull(std::initializer_list<std::array<float, 3>> points) {
    data->hullPointCount = static_cast<uint32_t>(points.size());
    int i = 0;
    for (const auto& p : points) {
      for (int k = 0; k < 3; ++k) data->hullPoint[i][k] = p[k];
      ++i;
    }
  }
};

TEST_F(Shadow, RectangleGivesFourPointsAndTheClosingCopy) {
  Hull({{-1, 0, -2}, {1, 0, -2}, {1, 0, 2}, {-1, 0, 2}});
  ASSERT_EQ(camera_CarShadowBuild(map, data, physics, poly), 5);
  for (int k = 0; k < 3; ++k) EXPECT_FLOAT_EQ(poly[5][k], poly[1][k]);
  // The pivot is the first point with the smallest z.
  EXPECT_FLOAT_EQ(poly[1][0], -1.0f);
  EXPECT_FLOAT_EQ(poly[1][2], 18.0f);
  // The centre is the middle of the ranges; all on the ground.
  EXPECT_FLOAT_EQ(poly[0][0], 0.0f);
  EXPECT_FLOAT_EQ(poly[0][2], 20.0f);
  for (int v = 0; v <= 5; ++v) EXPECT_NEAR(poly[v][1], 0.0f, 1e-4f) << v;
  EXPECT_FLOAT_EQ(poly[6][0], -99.0f);  // nothing written past the closing copy
}

TEST_F(Shadow, OctagonKeepsItsOutlineAndDropsInnerPoints) {
  Hull({{0, 0, -2}, {0.8f, 0, -1.5f}, {1, 0, 0}, {0.8f, 0, 1.5f}, {0, 0, 2}, {-0.8f, 0, 1.5f},
        {-1, 0, 0}, {-0.8f, 0, -1.5f}, {0, 0.5f, 0}, {0.2f, 0.3f, 0.1f}});
  const int32_t n = camera_CarShadowBuild(map, data, physics, poly);
  ASSERT_EQ(n, 9);
  for (int v = 1; v < n; ++v) EXPECT_GT(std::hypot(poly[v][0], poly[v][2] - 20.0f), 0.9f) << v;
}

TEST_F(Shadow, DegenerateCountsAndOutlines) {
  for (uint32_t count : {0u, 1u, 2u, 33u, 0xFFFFFFFFu}) {
    data->hullPointCount = count;
    EXPECT_EQ(camera_CarShadowBuild(map, data, physics, poly), -1) << count;
  }
  // Collinear points: a bounded, degenerate fan.
  Hull({{0, 0, -2}, {0, 0, -1}, {0, 0, 0}, {0, 0, 1}, {0, 0, 2}});
  const int32_t n = camera_CarShadowBuild(map, data, physics, poly);
  ASSERT_GE(n, 3);
  ASSERT_LE(n, 6);
  for (int v = 0; v <= n; ++v)
    for (int k = 0; k < 3; ++k) EXPECT_TRUE(std::isfinite(poly[v][k]));
  // A point beyond every z the search allows: no pivot, no shadow.
  Hull({{0, 0, 40000}, {1, 0, 40000}, {0, 1, 40000}});
  body.position[2] = 0.0f;
  EXPECT_EQ(camera_CarShadowBuild(map, data, physics, poly), -1);
  // No body matrix (a car without a model).
  physics->body.matrix = nullptr;
  EXPECT_EQ(camera_CarShadowBuild(map, data, physics, poly), -1);
}

TEST_F(Shadow, GroundTable) {
  Hull({{-1, 0, -2}, {1, 0, -2}, {1, 0, 2}, {-1, 0, 2}});
  struct Case {
    float height;    // car origin above the ground
    int wheels;      // wheels on the ground
    float expected;  // vertex height
  };
  // On the ground the queries start 0.4 (4 wheels) to 2.2 (1 wheel) below
  // the car and land on the road; far up in the air (no wheel: 10 below)
  // they start above it and still land; a car so high that the query
  // starts above nothing it can reach keeps the lowest hull height.
  for (const Case& c : {Case{0.3f, 4, 0.0f}, Case{1.0f, 1, 0.0f}, Case{5.0f, 0, 0.0f}, Case{0.3f, 2, 0.0f}}) {
    SCOPED_TRACE(::testing::Message() << c.height << " " << c.wheels);
    body.position[1] = c.height;
    for (int w = 0; w < 4; ++w) physics->wheels[w].probe.hitSurface = w < c.wheels ? 1 : -1;
    ASSERT_EQ(camera_CarShadowBuild(map, data, physics, poly), 5);
    for (int v = 0; v <= 5; ++v) EXPECT_NEAR(poly[v][1], c.expected, 1e-3f) << v;
  }
  // Over no ground at all (beside the map): the vertices keep minY.
  body.position[0] = 500.0f;
  body.position[1] = 30.0f;
  for (PHY_WHEEL& w : physics->wheels) w.probe.hitSurface = -1;
  ASSERT_EQ(camera_CarShadowBuild(map, data, physics, poly), 5);
  for (int v = 0; v <= 5; ++v) EXPECT_TRUE(std::isfinite(poly[v][1]));
}

}  // namespace
