// Car lighting: the corner rule on a small map with distinct edge colours,
// the slot fill from the wheels and the bilinear lookup, and the light-map
// reader.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "PC/Source/Main/main_Databases.h"
#include "Source/g_camera.h"
#include "Source/g_car.h"
#include "tests/Source/camera_fixture.h"

namespace {

// Segment i: first edge (+x side) colour (i + 1) / 10 in red, second edge
// (-x side) (i + 1) / 10 in blue.
std::vector<LIGHT_RECORD> Records(uint32_t n) {
  std::vector<LIGHT_RECORD> r(n);
  for (uint32_t i = 0; i < n; ++i) {
    const float v = static_cast<float>(i + 1) / 10.0f;
    r[i] = LIGHT_RECORD{{v, 0.5f, 0.0f}, {0.0f, 0.5f, v}};
  }
  return r;
}

void ExpectColour(const float* c, float r, float g, float b) {
  EXPECT_NEAR(c[0], r, 1e-5f);
  EXPECT_NEAR(c[1], g, 1e-5f);
  EXPECT_NEAR(c[2], b, 1e-5f);
}

struct Light : ::testing::Test {
  WCOL_MAP* open = camtest_StraightMap(3, false);
  WCOL_MAP* closed = camtest_StraightMap(3, true);
  std::vector<LIGHT_RECORD> rec = Records(3);
  void TearDown() override {
    wcol_Free(open);
    wcol_Free(closed);
    camera_LightSlotSet(0);
  }
};

TEST_F(Light, CornerRule) {
  float c[3];
  // At corner L of segment 0 (x = +4): its first-edge colour.
  camera_CornerLight(rec.data(), open, 0, 4.0f, 0.0f, c);
  ExpectColour(c, 0.1f, 0.5f, 0.0f);
  // On the road's diagonal L-R', half-way: the mean of CL and CR'.
  camera_CornerLight(rec.data(), open, 0, 0.0f, 2.0f, c);
  ExpectColour(c, 0.05f, 0.5f, 0.1f);
  // In the triangle L, R', R near R: mostly CR.
  camera_CornerLight(rec.data(), open, 0, -3.0f, 0.5f, c);
  ExpectColour(c, 0.0125f, 0.5f, 0.0875f + 0.0125f);
  // Off the road beyond the second edge, half-way between the lines: the
  // mean of CR and CR'.
  camera_CornerLight(rec.data(), open, 0, -6.0f, 2.0f, c);
  ExpectColour(c, 0.0f, 0.5f, 0.15f);
  // Beyond the first edge a quarter of the way: 3/4 CL + 1/4 CL'.
  camera_CornerLight(rec.data(), open, 0, 7.0f, 1.0f, c);
  ExpectColour(c, 0.125f, 0.5f, 0.0f);
  // The last segment of an open map: white.
  camera_CornerLight(rec.data(), open, 2, 0.0f, 9.0f, c);
  ExpectColour(c, 1.0f, 1.0f, 1.0f);
  // A closed map goes on to segment 0: at its line the colour is record 0's.
  camera_CornerLight(rec.data(), closed, 2, 4.0f, 0.0f, c);
  EXPECT_FALSE(c[0] == 1.0f && c[1] == 1.0f && c[2] == 1.0f);
  EXPECT_NEAR(c[1], 0.5f, 1e-5f);
  // No light map, or a segment outside the map: white.
  camera_CornerLight(nullptr, open, 0, 0.0f, 2.0f, c);
  ExpectColour(c, 1.0f, 1.0f, 1.0f);
  camera_CornerLight(rec.data(), open, 7, 0.0f, 2.0f, c);
  ExpectColour(c, 1.0f, 1.0f, 1.0f);
}

TEST_F(Light, SlotFillAndLookup) {
  CAR_DATA* data = new CAR_DATA{};
  data->boxMin[0] = -1.0f, data->boxMin[2] = -2.0f;
  data->boxMax[0] = 1.0f, data->boxMax[2] = 2.0f;
  CAR_PHYSICS* physics = new CAR_PHYSICS{};
  // Wheels 0 (front, +x), 1 (front, -x), 2 (rear, -x), 3 (rear, +x) at the
  // road's corners of segment 0 and 1.
  const float at[4][3] = {{4, 0, 4}, {-4, 0, 4}, {-4, 0, 0}, {4, 0, 0}};
  for (int w = 0; w < 4; ++w) {
    WCOL_QUERY& q = physics->wheels[w].probe;
    q.segmentIndex = at[w][2] > 0.0f ? 1 : 0;
    q.x = at[w][0];
    q.z = at[w][2] - 4.0f * static_cast<float>(q.segmentIndex);
  }
  EXPECT_EQ(camera_LightSlotSet(3), 0u);
  camera_CarLightUpdate(rec.data(), open, data, physics);
  ExpectColour(camera_LightAtPoint(-1.0f, -2.0f), 0.1f, 0.5f, 0.0f);  // minimum corner: wheel 3 (C3)
  ExpectColour(camera_LightAtPoint(1.0f, 2.0f), 0.0f, 0.5f, 0.2f);    // (x1, z1): wheel 1 (C1)
  ExpectColour(camera_LightAtPoint(0.0f, 0.0f), 0.075f, 0.5f, 0.075f);
  // Another slot keeps its own light.
  camera_LightSlotSet(4);
  camera_CarLightUpdate(nullptr, open, data, physics);
  ExpectColour(camera_LightAtPoint(0.3f, 0.7f), 1.0f, 1.0f, 1.0f);
  camera_LightSlotSet(3);
  ExpectColour(camera_LightAtPoint(-1.0f, -2.0f), 0.1f, 0.5f, 0.0f);
  // The front end: a light map but no physics part gives white.
  camera_CarLightUpdate(rec.data(), open, data, nullptr);
  ExpectColour(camera_LightAtPoint(-1.0f, -2.0f), 1.0f, 1.0f, 1.0f);
  // A flat footprint stays finite.
  data->boxMax[0] = data->boxMin[0];
  camera_CarLightUpdate(rec.data(), open, data, physics);
  const float* c = camera_LightAtPoint(0.5f, 0.5f);
  for (int k = 0; k < 3; ++k) EXPECT_TRUE(std::isfinite(c[k]));
  // Slot 8 and beyond: nothing is written, lookups are white.
  EXPECT_EQ(camera_LightSlotSet(8), 3u);
  camera_CarLightUpdate(rec.data(), open, data, physics);
  ExpectColour(camera_LightAtPoint(0.0f, 0.0f), 1.0f, 1.0f, 1.0f);
  delete physics;
  delete data;
}

TEST_F(Light, PointLineDistance) {
  const float a[2] = {0, 0}, b[2] = {4, 0}, p[2] = {2, 3};
  EXPECT_FLOAT_EQ(camera_PointLineDistance(a, b, p), 3.0f);
  EXPECT_FLOAT_EQ(camera_PointLineDistance(a, a, p), std::sqrt(13.0f));
}

TEST_F(Light, LoaderChecksTheCountAndClampsValues) {
  camtest_Log().clear();
  log_SetHook(camtest_Hook);
  std::vector<LIGHT_RECORD> r = Records(3);
  r[1].edge1[0] = std::numeric_limits<float>::quiet_NaN();
  r[1].edge2[2] = 1e30f;
  r[2].edge1[1] = -3.0f;
  const std::vector<uint8_t> image = lightfile_Image(r);
  LIGHT_RECORD* loaded = camera_LightMapLoad(image.data(), static_cast<uint32_t>(image.size()), 3);
  ASSERT_NE(loaded, nullptr);
  EXPECT_FLOAT_EQ(loaded[1].edge1[0], 1.0f);
  EXPECT_FLOAT_EQ(loaded[1].edge2[2], LIGHTFILE_MAX);
  EXPECT_FLOAT_EQ(loaded[2].edge1[1], 0.0f);
  EXPECT_FLOAT_EQ(loaded[0].edge1[0], 0.1f);
  camera_LightMapFree(loaded);
  // One record short, or a size that is not whole records.
  EXPECT_EQ(camera_LightMapLoad(image.data(), static_cast<uint32_t>(image.size()), 4), nullptr);
  EXPECT_TRUE(camtest_Logged("Light map and collision map doesn't match"));
  EXPECT_EQ(camera_LightMapLoad(image.data(), static_cast<uint32_t>(image.size()) - 1, 3), nullptr);
  log_SetHook(nullptr);
}

}  // namespace
