// Near clipping and queued shadow polygons.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/support/EngineScene.h"

namespace {

class Clip : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    ge_Proj.nearDist = 1.0f;
    ge_Proj.invNear = 1.0f;
    ge_Proj.xScale = 320.0f;
    ge_Proj.yScale = -320.0f;
    gp_EmptyBuckets();
  }

  // A source triangle at the cursor: vertex k at camera z zs[k], x = k.
  GP_TRIANGLE* Source(const float zs[3], uint32_t flags = GP_TRI_UV) {
    GP_TRIANGLE* t = gp_Work.cursor;
    t->flags = flags;
    t->texture = 7;
    for (int k = 0; k < 3; ++k) {
      t->v[k] = TL_VERTEX{float(k), 0.5f * float(k), zs[k], 0.0f, 0xFF000000u | (k ? 0xFFFFFFu : 0u),
                          0xFF000000u, float(k), 1.0f - float(k)};
    }
    ++gp_Work.cursor;
    return t;
  }
};

TEST_F(Clip, MaskTable) {
  struct Row {
    uint32_t mask;
    int outputs;
  } rows[] = {{0, 0}, {7, 0}, {1, 2}, {2, 2}, {4, 2}, {3, 1}, {5, 1}, {6, 1}};
  for (const Row& r : rows) {
    gp_EmptyBuckets();
    float zs[3];
    for (int k = 0; k < 3; ++k) zs[k] = (r.mask >> k & 1) ? 0.5f : 3.0f;
    GP_TRIANGLE* src = Source(zs);
    GP_TRIANGLE* before = gp_Work.cursor;
    GP_TRIANGLE* chain = nullptr;
    gp_ClipTriangleNear(&chain, src, r.mask);
    EXPECT_EQ(gp_Work.cursor - before, r.outputs) << r.mask;
    EXPECT_EQ(ChainLength(chain), r.outputs) << r.mask;
    if (!r.outputs) continue;
    // T2 heads the chain; every new vertex lies on the near plane.
    if (r.outputs == 2) {
      EXPECT_EQ(chain, before + 1);
    }
    int onPlane = 0;
    for (const GP_TRIANGLE* t = chain; t; t = t->next) {
      EXPECT_EQ(t->texture, 7u);
      for (const TL_VERTEX& v : t->v)
        if (v.z == 0.0f) {
          EXPECT_EQ(v.rhw, 1.0f);
          ++onPlane;
        } else {
          EXPECT_NEAR(v.z, 1.0f - 1.0f / 3.0f, 1e-6f);
        }
    }
    EXPECT_EQ(onPlane, r.outputs == 2 ? 3 : 2) << r.mask;
  }
}

TEST_F(Clip, VertexZeroBehindKeepsWinding) {
  const float zs[3] = {0.0f, 2.0f, 2.0f};
  GP_TRIANGLE* src = Source(zs);
  GP_TRIANGLE* t1 = gp_Work.cursor;
  GP_TRIANGLE* chain = nullptr;
  gp_ClipTriangleNear(&chain, src, 1);
  GP_TRIANGLE* t2 = t1 + 1;
  // A on P0->P1 at t = 0.5: x = 0.5 -> screen 0.5 * 320 + 320.
  EXPECT_FLOAT_EQ(t1->v[0].x, 0.5f * 320.0f + 320.0f);
  EXPECT_EQ(t1->v[1].u, 1.0f);  // P1
  EXPECT_EQ(t1->v[2].u, 2.0f);  // P2
  EXPECT_EQ(t2->v[0].x, t1->v[0].x);
  EXPECT_EQ(t2->v[1].u, 2.0f);
  // Colours interpolated byte by byte, truncated.
  EXPECT_EQ(t1->v[0].diffuse, 0xFF7F7F7Fu);
  EXPECT_FLOAT_EQ(t1->v[0].u, 0.5f);
}

TEST_F(Clip, UntexturedSourceLeavesUVUnwritten) {
  const float zs[3] = {0.0f, 2.0f, 2.0f};
  GP_TRIANGLE* src = Source(zs, 0);
  GP_TRIANGLE* t1 = gp_Work.cursor;
  t1->v[0].u = 99.0f;
  GP_TRIANGLE* chain = nullptr;
  gp_ClipTriangleNear(&chain, src, 1);
  EXPECT_EQ(t1->v[0].u, 99.0f);
}

class Shadow : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    MakeCamera();
    MakeWorld();
    Frame();
    gp_Frame.sunColour[0] = gp_Frame.sunColour[1] = gp_Frame.sunColour[2] = 1.0f;
  }
  // A square fan of n rim points (n - 1 + repeat) centred at (0, y, z).
  void Fan(float* pts, uint32_t n, float y, float z) {
    pts[0] = 0, pts[1] = y, pts[2] = z;
    for (uint32_t i = 1; i <= n; ++i) {
      const float a = float(i - 1) * 6.2831853f / float(n - 1);
      pts[3 * i] = std::cos(a);
      pts[3 * i + 1] = y;
      pts[3 * i + 2] = z + std::sin(a);
    }
  }
};

TEST_F(Shadow, FanUsesTheRepeatedPoint) {
  float pts[3 * 4];
  Fan(pts, 3, -1.0f, 10.0f);
  gp_DrawQueuedPolygon(pts, 3);
  EXPECT_EQ(ChainLength(gp_Buckets.clipped.shadow), 2);
  for (const GP_TRIANGLE* t = gp_Buckets.clipped.shadow; t; t = t->next) {
    EXPECT_EQ(t->flags, GP_TRI_UV);
    for (const TL_VERTEX& v : t->v) {
      EXPECT_GE(v.z, 0.0f);
      EXPECT_LE(v.z, 1.0f);
    }
  }
}

TEST_F(Shadow, ColourTable) {
  float pts[3 * 4];
  Fan(pts, 3, -1.0f, 10.0f);
  gp_Frame.ambient[0] = 0.4f, gp_Frame.ambient[1] = 0.2f, gp_Frame.ambient[2] = 0.0f;
  gp_DrawQueuedPolygon(pts, 3);
  EXPECT_EQ(gp_Buckets.clipped.shadow->v[0].diffuse, 0xFF1F0700u);  // (31, 7, 0)
  gp_EmptyBuckets();
  for (float& s : gp_Frame.sunColour) s = 0.0f;
  gp_DrawQueuedPolygon(pts, 3);
  EXPECT_EQ(gp_Buckets.clipped.shadow->v[0].diffuse >> 24, 0u);
  gp_EmptyBuckets();
  for (float& s : gp_Frame.sunColour) s = -4.0f;  // a hostile world colour
  gp_DrawQueuedPolygon(pts, 3);
  EXPECT_EQ(gp_Buckets.clipped.shadow->v[0].diffuse >> 24, 0u);
}

TEST_F(Shadow, DroppedAndClampedCases) {
  float pts[3 * 64];
  // The centre 5.5 behind the near plane: nothing, though the rim is in view.
  Fan(pts, 3, -1.0f, 0.1f - 5.5f);
  for (int i = 1; i <= 3; ++i) pts[3 * i + 2] = 5.0f;
  gp_DrawQueuedPolygon(pts, 3);
  EXPECT_EQ(gp_Buckets.clipped.shadow, nullptr);
  // A point count of 200 reads no more than the 64 points of the polygon
  // (the sanitizers see any read beyond).
  Fan(pts, 63, -1.0f, 10.0f);
  gp_DrawQueuedPolygon(pts, 200);
  EXPECT_EQ(ChainLength(gp_Buckets.clipped.shadow), 62);
  // Camera half a unit above the shadow: every depth stays in [0, 1].
  gp_EmptyBuckets();
  Fan(pts, 9, -0.5f, 0.6f);
  gp_DrawQueuedPolygon(pts, 9);
  ASSERT_NE(gp_Buckets.clipped.shadow, nullptr);
  for (const GP_TRIANGLE* t = gp_Buckets.clipped.shadow; t; t = t->next)
    for (const TL_VERTEX& v : t->v) {
      EXPECT_GE(v.z, 0.0f);
      EXPECT_LE(v.z, 1.0f);
    }
}

}  // namespace
