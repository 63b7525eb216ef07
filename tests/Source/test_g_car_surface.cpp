// Surface and grip tables.
#include "Source/g_car_surface.h"

#include <gtest/gtest.h>

#include "tests/support/LogCapture.h"

namespace {

TEST(CarSurface, GivenGripRowsAndTheOneLocationDifference) {
  // car_GripEntry takes no block argument and reads the block selected last, so block 1 is chosen
  // here rather than relying on what an earlier test left selected.
  ASSERT_EQ(car_GripBlockSelect(1), 1);
  struct Row {
    uint32_t surface;
    float grip[5];
    float variation, slide;
  } rows[] = {
      {0, {0.808f, 1.203f, 1.502f, 1.35f, 1.449f}, -0.137f, 0.8f},
      {1, {2.151f, 2.025f, 1.9f, 1.7f, 1.6f}, -0.366f, 0.856f},
      {2, {1.55f, 1.71f, 1.775f, 1.35f, 1.305f}, -0.264f, 0.8f},
      {7, {0.35f, 0.45f, 0.45f, 1.35f, 1.45f}, -0.06f, 0.8f},
      {8, {0.25f, 0.35f, 0.35f, 1.35f, 1.55f}, -0.043f, 0.8f},
      {23, {1.0f, 1.0f, 1.0f, 1.0f, 1.0f}, -0.17f, 0.8f},
  };
  // Grip is compared for all five tyre types, while variation and slide ratio are compared only
  // for type 0.
  for (const Row& r : rows) {
    for (uint32_t t = 0; t < 5; ++t) EXPECT_EQ(car_GripEntry(r.surface, t)->grip, r.grip[t]);
    EXPECT_EQ(car_GripEntry(r.surface, 0)->gripVariation, r.variation);
    EXPECT_EQ(car_GripEntry(r.surface, 0)->slideRatio, r.slide);
  }
  EXPECT_EQ(car_GripEntry(1, 1)->slideRatio, 0.84f);
  // A block is laid out as five tyre types per surface, so 5 * 1 + 2 is surface 1, type 2.
  // car_GripBlockGet reads each location without changing the selection.
  for (uint32_t loc = 1; loc <= 6; ++loc)
    EXPECT_EQ(car_GripBlockGet(loc)->entry[5 * 1 + 2].slideRatio, loc == 3 ? 0.825f : 0.8f);
  // Terrain rows grip the same for every tyre type.
  for (uint32_t m = 12; m <= 29; ++m)
    for (uint32_t t = 1; t < 5; ++t) {
      EXPECT_EQ(car_GripEntry(m, t)->grip, car_GripEntry(m, 0)->grip) << m;
      EXPECT_EQ(car_GripEntry(m, t)->gripVariation, car_GripEntry(m, 0)->gripVariation) << m;
    }
}

TEST(CarSurface, GripRulesAndLocationSelection) {
  ASSERT_EQ(car_GripBlockSelect(1), 1);
  // Road tyres: tarmac grips most, gravel less, snow and ice least.
  EXPECT_GT(car_GripStatic(1, 0, 0.0f), car_GripStatic(2, 0, 0.0f));
  EXPECT_GT(car_GripStatic(2, 0, 0.0f), car_GripStatic(7, 0, 0.0f));
  EXPECT_GT(car_GripStatic(7, 0, 0.0f), car_GripStatic(8, 0, 0.0f));
  // Precipitation: grip + 0.7 x modifier x variation; sliding scales that.
  EXPECT_FLOAT_EQ(car_GripStatic(1, 0, 1.0f), 2.151f + 0.7f * -0.366f);
  // In numbers: 2.151 - 0.2562 = 1.8948 static grip, and 1.8948 * 0.856 is about 1.622 sliding.
  EXPECT_FLOAT_EQ(car_GripSliding(1, 0, 1.0f), (2.151f + 0.7f * -0.366f) * 0.856f);
  // Surfaces without an entry and unknown tyre types grip 1.0.
  for (uint32_t s : {31u, 32u, 62u, 1000u}) {
    EXPECT_EQ(car_GripStatic(s, 0, 0.5f), 1.0f);
    EXPECT_EQ(car_GripSliding(s, 0, 0.5f), 1.0f);
    EXPECT_EQ(car_GripEntry(s, 0), nullptr);
  }
  EXPECT_EQ(car_GripEntry(1, 5), nullptr);

  // From here the same lookup answers from block 3, whose slide ratio for surface 1, type 2 is the
  // one that differs.
  EXPECT_EQ(car_GripBlockSelect(3), 1);
  EXPECT_EQ(car_GripEntry(1, 2)->slideRatio, 0.825f);
  // Block 3 is selected when the first bad location arrives, so ending on block 1 shows that a
  // refused selection falls back to location 1 and does not keep the previous block.
  for (uint32_t bad : {0u, 7u, 15u}) {
    LogCapture log;
    EXPECT_EQ(car_GripBlockSelect(bad), 0);
    EXPECT_TRUE(log.contains("Warning!"));
    EXPECT_EQ(car_GripBlockCurrent(), car_GripBlockGet(1));
  }
}

TEST(CarSurface, SurfaceTableRows) {
  // Only the bumpy bit is tested; the other flag bits of the row may change freely.
  EXPECT_EQ(car_SurfaceTable[0].flags & SURFACE_BUMPY, SURFACE_BUMPY);
  EXPECT_EQ(car_SurfaceTable[1].sinkDepth, 0.0f);
  EXPECT_EQ(car_SurfaceTable[1].impactScale, 1.0f);
  EXPECT_EQ(car_SurfaceTable[35].sinkDepth, 0.04f);
  EXPECT_EQ(car_SurfaceTable[44].impactFriction, 1.3f);
  EXPECT_EQ(car_SurfaceTable[62].impactScale, 0.2f);
  EXPECT_EQ(car_SurfaceTable[31].impactFriction, 0.01f);
}

}  // namespace
