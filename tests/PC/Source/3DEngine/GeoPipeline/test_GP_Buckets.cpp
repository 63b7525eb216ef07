// Render buckets: depth bins, chain order, the buffer's limit.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "tests/support/EngineScene.h"
#include "tests/support/LogCapture.h"

namespace {

using Buckets = EngineTest;

TEST(BucketsBins, DepthBinTable) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Row {
    float d[3];
    uint32_t bin;
  } rows[] = {{{1, 1, 1}, 0},       {{2, 2, 2}, 0},          {{0, 0, 0}, 199},
              {{0.25f, 0.25f, 0.25f}, 149}, {{0.5f, 0.5f, 0.5f}, 99}, {{nan, 0, 0}, 0},
              {{-5, -5, -5}, 199}};
  for (const Row& r : rows) EXPECT_EQ(gp_DepthBin(r.d, 200), r.bin) << r.d[0];
}

TEST_F(Buckets, ChainsComeOutReversed) {
  gp_EmptyBuckets();
  GP_TRIANGLE* first = gp_Work.cursor;
  // Files the triangle at the cursor at the head of the chain and moves the cursor on, which is
  // why the later one comes out first.
  gp_File(&gp_Buckets.clipped.flat);
  GP_TRIANGLE* second = gp_Work.cursor;
  gp_File(&gp_Buckets.clipped.flat);
  EXPECT_EQ(gp_Buckets.clipped.flat, second);
  EXPECT_EQ(second->next, first);
  EXPECT_EQ(first->next, nullptr);
  EXPECT_EQ(gp_Work.cursor - gp_Work.base, 2);
  gp_EmptyBuckets();
  EXPECT_EQ(gp_Buckets.clipped.flat, nullptr);
  EXPECT_EQ(gp_Work.cursor, gp_Work.base);
  // A slot equal to the table's size is already out of range: 250 for the world table, 150 for the
  // object table.
  EXPECT_EQ(gp_SlotChain(&gp_Buckets.clipped.worldOpaque, 250), nullptr);
  EXPECT_NE(gp_SlotChain(&gp_Buckets.clipped.worldOpaque, 249), nullptr);
  EXPECT_EQ(gp_SlotChain(&gp_Buckets.clipped.objectOpaque, 150), nullptr);
}

// A world of 25,010 visible triangles: the buffer takes what it holds, the
// rest are dropped and counted, with one warning.
TEST_F(Buckets, FullBufferDropsTheRest) {
  LogCapture log;
  MakeCamera();
  GE_HANDLE w = MakeWorld();
  GE_WORLD* world = ge_WorldFromHandle(w);
  const float origin[3] = {-100, 0, -100};
  ASSERT_NE(ge_WorldCreateGrid(world, 1, 1, 200.0f, 200.0f, origin), nullptr);
  constexpr uint32_t kPerLevel = 1000;
  uint32_t total = 0;
  for (int s = 0; s < 26 && total < 25010; ++s) {
    // Cuts the last level short: 25 levels of 1000 make 25000, so the 26th gets 10, the number
    // expected as dropped.
    const uint32_t n = total + kPerLevel > 25010 ? 25010 - total : kPerLevel;
    GE_OBJECT_DATA* d = ge_ObjectDataAlloc(3, 1, n, 0);
    const float v[9] = {-1, -1, 20, 1, -1, 20, 0, 1, 20};
    std::memcpy(d->vertices, v, sizeof v);
    d->normals[2] = -1;
    for (uint32_t t = 0; t < n; ++t) {
      d->triangles[t].plane = t;
      d->triangles[t].vertex[1] = 1;
      d->triangles[t].vertex[2] = 2;
      d->triangles[t].flags = 1;
      // The plane is -z + 20 = 0, which holds the three vertices at z = 20. The fields not set
      // here are expected to be zero from the allocation.
      d->planes[4 * t + 2] = -1;
      d->planes[4 * t + 3] = 20;
    }
    const float c[3] = {0, 0, 20};
    ASSERT_NE(ge_WorldAddSegment(world, 0, 0, d, 2.0f, c), nullptr);
    total += n;
  }
  GP_BUCKETS* b = Frame();
  EXPECT_EQ(ChainLength(b->clipped.flat), GP_WORK_TRIANGLES);
  EXPECT_EQ(gp_Work.dropped, 10u);
  EXPECT_EQ(gp_Work.cursor, gp_Work.end);
  int warnings = 0;
  for (const auto& l : log.all()) warnings += l.find("Work-triangle buffer full") != std::string::npos;
  EXPECT_EQ(warnings, 1);
}

TEST_F(Buckets, FreedBucketsReadEmpty) {
  gp_FreeBuckets();
  EXPECT_EQ(gp_Buckets.clipped.worldOpaque.capacity, 0u);
  EXPECT_EQ(gp_Buckets.unclipped.depthBins.capacity, 0u);
  gp_EmptyBuckets();  // touches no table
  // With a capacity of 0 even a low slot is out of range, so the lookup returns null without
  // reading the freed table.
  EXPECT_EQ(gp_SlotChain(&gp_Buckets.clipped.worldOpaque, 1), nullptr);
}

}  // namespace
