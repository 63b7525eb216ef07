// Triangle emitters: the drawing class of every kind of triangle, culling
// and rejection, sprites.
#include <gtest/gtest.h>

#include "tests/support/EngineScene.h"

namespace {

class Emit : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    MakeCamera();
    MakeWorld();
    Frame();
    gp_LightsAccepted.count = 0;
    GP_FRAME& f = gp_Frame;
    f.fadeFlag = f.fogFlag = 0;
    f.fadeAlpha = f.fogAlpha = 0xFF000000u;
    for (float& c : f.childTint) c = 255.0f;
  }

  // Emits one triangle through the path and returns the chain it went to.
  GP_TRIANGLE* const* Emitted(bool object, bool textured, uint32_t flags, bool nearCrossing) {
    gp_EmptyBuckets();
    const float zs = nearCrossing ? 0.05f : 10.0f;
    const float v[9] = {-1, -1, zs, 1, -1, 10, 0, 1, 10};
    GE_OBJECT_DATA* d = MakeTriangleLevel(v, flags, textured ? 77u : 0u, 5);
    GE_OBJECT o{};
    o.kind = object ? GE_KIND_CREATED : GE_KIND_SEGMENT;
    GE_MATRIX id;
    ge_MatrixIdentity(&id);
    const GE_MATRIX* m = object ? &id : nullptr;
    if (nearCrossing) {
      gp_TransformCamera(gp_Slots(), 0, d->vertices, &gp_Frame.view, 3);
      gp_EmitNear(&o, d, m);
    } else {
      gp_TransformProject(gp_Slots(), 1, 0, d->vertices, &gp_Frame.view, 3);
      gp_EmitProjected(&o, d, m);
    }
    ge_ObjectDataFree(d);
    return Find();
  }

  // The one non-empty chain of the buckets, or null.
  GP_TRIANGLE* const* Find() {
    GP_TRIANGLE* const* found = nullptr;
    auto check = [&](GP_TRIANGLE* const* c) {
      if (*c) found = c;
    };
    check(&gp_Buckets.sky);
    check(&gp_Buckets.nearAlpha);
    for (GP_BUCKET_HALF* h : {&gp_Buckets.clipped, &gp_Buckets.unclipped}) {
      for (GP_TRIANGLE** c : {&h->fadedFlat, &h->windowLayer, &h->crashedWindowLayer, &h->envLayer,
                              &h->dirtLayer, &h->shadow, &h->flat})
        check(c);
      for (GP_SLOT_TABLE* t : {&h->worldOpaque, &h->objectOpaque, &h->depthBins, &h->worldFaded,
                               &h->objectFaded, &h->worldAlphaTest, &h->objectAlphaTest})
        for (uint32_t i = 0; i < t->capacity; ++i) check(&t->chains[i]);
    }
    return found;
  }
};

TEST_F(Emit, ClassificationTable) {
  GP_BUCKET_HALF& h = gp_Buckets.clipped;
  const float depth10[3] = {10.0f / 160.0f, 10.0f / 160.0f, 10.0f / 160.0f};
  const uint32_t bin10 = gp_DepthBin(depth10, 200);
  struct Row {
    bool object, textured;
    uint32_t flags;
    bool alphaTest, fading, nearCrossing;
    GP_TRIANGLE* const* chain;
  } rows[] = {
      // In front of the near plane.
      {false, true, 1, true, false, false, &h.worldOpaque.chains[5]},
      {false, true, 3, true, false, false, &h.worldOpaque.chains[5]},  // flag 1 first
      {false, true, 2, true, false, false, &h.worldAlphaTest.chains[5]},
      {false, true, 2, false, false, false, &h.depthBins.chains[bin10]},
      {false, false, 1, true, false, false, &h.flat},
      {false, true, 0, true, false, false, nullptr},                 // neither flag
      {true, true, 1, true, false, false, &h.objectOpaque.chains[5]},
      {true, true, 2, true, false, false, &h.objectAlphaTest.chains[5]},
      {true, true, 0, true, true, false, &h.objectFaded.chains[5]},  // fading takes any flags
      {true, true, 0, true, false, false, nullptr},
      {true, false, 1, true, false, false, &h.flat},
      {false, true, 1, true, true, false, &h.worldOpaque.chains[5]},  // fading, all before the fade start
      // Across the near plane.
      {false, true, 1, true, false, true, &h.worldOpaque.chains[5]},
      {false, true, 2, true, false, true, &gp_Buckets.nearAlpha},
      {false, false, 1, true, false, true, &h.flat},
      {true, true, 2, false, false, true, &h.depthBins.chains[199]},
      {true, true, 2, true, false, true, &h.objectAlphaTest.chains[5]},
      {true, true, 0, true, false, true, nullptr},
  };
  int row = 0;
  for (const Row& r : rows) {
    ge_Settings.renderFlag2 = r.alphaTest;
    gp_Frame.fadeFlag = r.fading;
    EXPECT_EQ(Emitted(r.object, r.textured, r.flags, r.nearCrossing), r.chain) << "row " << row;
    ++row;
  }
}

// A fading segment object's triangles beyond the fade start fade per
// vertex into the world faded table or the faded flat chain.
TEST_F(Emit, FadingWorldTriangles) {
  GE_OBJECT o{};
  o.kind = GE_KIND_SEGMENT;
  gp_Frame.fadeFlag = 1;
  for (uint32_t texture : {9u, 0u}) {
    const float v[9] = {-10, -10, 150, 10, -10, 150, 0, 10, 100};
    GE_OBJECT_DATA* d = MakeTriangleLevel(v, 2, texture, 4);
    gp_TransformProject(gp_Slots(), 1, 0, d->vertices, &gp_Frame.view, 3);
    gp_EmptyBuckets();
    gp_EmitProjected(&o, d, nullptr);
    const GP_TRIANGLE* t =
        texture ? gp_Buckets.clipped.worldFaded.chains[4] : gp_Buckets.clipped.fadedFlat;
    ASSERT_NE(t, nullptr) << texture;
    EXPECT_LT(t->v[0].diffuse >> 24, 255u);
    EXPECT_EQ(t->v[2].diffuse >> 24, 0xFFu);  // depth 0.625: before the fade start, own alpha
    ge_ObjectDataFree(d);
  }
}

TEST_F(Emit, NearAlphaFadesTowardsTheNearPlane) {
  Emitted(false, true, 2, true);
  ASSERT_NE(gp_Buckets.nearAlpha, nullptr);
  // Vertices on the near plane carry the interpolated alpha, kept ones 255.
  for (const GP_TRIANGLE* t = gp_Buckets.nearAlpha; t; t = t->next)
    for (const TL_VERTEX& v : t->v) {
      if (v.z == 0.0f) {
        EXPECT_LT(v.diffuse >> 24, 255u);
      } else {
        EXPECT_EQ(v.diffuse >> 24, 0xFFu);
      }
    }
}

TEST_F(Emit, CullingAndRejection) {
  GE_OBJECT o{};
  o.kind = GE_KIND_SEGMENT;
  // Edge-on (plane value 0) is emitted, a back face is not.
  const float v[9] = {-1, -1, 10, 1, -1, 10, 0, 1, 10};
  GE_OBJECT_DATA* d = MakeTriangleLevel(v, 1);
  gp_TransformProject(gp_Slots(), 1, 0, d->vertices, &gp_Frame.view, 3);
  float* p = d->planes;
  p[0] = 1, p[1] = 0, p[2] = 0, p[3] = 0;  // eye at the origin lies on it
  gp_EmptyBuckets();
  gp_EmitProjected(&o, d, nullptr);
  EXPECT_EQ(ChainLength(gp_Buckets.clipped.flat), 1);
  p[3] = -0.5f;
  gp_EmptyBuckets();
  gp_EmitProjected(&o, d, nullptr);
  EXPECT_EQ(gp_Buckets.clipped.flat, nullptr);
  ge_ObjectDataFree(d);
  // All three off the left edge: rejected; straddling it: kept.
  const float left[9] = {-30, -1, 10, -20, -1, 10, -25, 1, 10};
  const float straddle[9] = {-30, -1, 10, 1, -1, 10, -25, 1, 10};
  for (const float* pts : {left, straddle}) {
    d = MakeTriangleLevel(pts, 1);
    gp_TransformProject(gp_Slots(), 1, 0, d->vertices, &gp_Frame.view, 3);
    gp_EmptyBuckets();
    gp_EmitProjected(&o, d, nullptr);
    EXPECT_EQ(ChainLength(gp_Buckets.clipped.flat), pts == left ? 0 : 1);
    ge_ObjectDataFree(d);
  }
  // A texture slot beyond the table is dropped, not written past it.
  d = MakeTriangleLevel(v, 1, 9, 400);
  gp_TransformProject(gp_Slots(), 1, 0, d->vertices, &gp_Frame.view, 3);
  gp_EmptyBuckets();
  gp_EmitProjected(&o, d, nullptr);
  EXPECT_EQ(gp_Work.cursor, gp_Work.base);
  ge_ObjectDataFree(d);
}

TEST_F(Emit, Sprites) {
  GE_OBJECT_DATA* d = ge_ObjectDataAlloc(0, 0, 0, 3);
  GE_SPRITE* s = d->sprites;
  const float pos[3][3] = {{0, 0, 10}, {0, 0, 0.1f - 0.5f}, {0, 0, 150}};
  for (int i = 0; i < 3; ++i) {
    std::memcpy(s[i].position, pos[i], sizeof pos[i]);
    s[i].size[0] = 1, s[i].size[1] = 2;
    s[i].colour[0] = s[i].colour[1] = s[i].colour[2] = s[i].colour[3] = 255;
    s[i].texture = 5;
    s[i].textureSlot = 3;
    s[i].flags = i == 2 ? 2 : 0;
  }
  GE_OBJECT o{};
  o.kind = GE_KIND_SEGMENT;
  gp_EmptyBuckets();
  gp_EmitSprites(&o, d, nullptr);
  // The near sprite: 64 pixels wide, rising 64 pixels above its position.
  GP_TRIANGLE* t = gp_Buckets.clipped.worldOpaque.chains[3];
  ASSERT_EQ(ChainLength(t), 2);
  const GP_TRIANGLE* first = t->next;
  EXPECT_FLOAT_EQ(first->v[1].x - first->v[0].x, 64.0f);
  EXPECT_FLOAT_EQ(first->v[2].y - first->v[0].y, 64.0f);
  EXPECT_FLOAT_EQ(first->v[2].y, 240.0f);
  // The one behind the near plane: nothing. The far one with an alpha
  // texture fades and carries the alpha-reference flag.
  GP_TRIANGLE* faded = gp_Buckets.clipped.worldFaded.chains[3];
  ASSERT_EQ(ChainLength(faded), 2);
  EXPECT_EQ(faded->flags, GP_TRI_ALPHAREF20);
  EXPECT_LT(faded->v[0].diffuse >> 24, 255u);
  EXPECT_EQ(gp_Work.cursor - gp_Work.base, 4);
  ge_ObjectDataFree(d);
}

}  // namespace
