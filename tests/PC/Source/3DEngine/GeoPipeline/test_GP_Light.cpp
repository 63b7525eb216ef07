// Lights prepared per object and vertex lighting on the object, world,
// sprite and environment-layer paths.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "tests/support/EngineScene.h"

namespace {

class Light : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    gp_EmptyBuckets();
    GP_FRAME& f = gp_Frame;
    for (int i = 0; i < 3; ++i) f.ambient[i] = 0.2f, f.sunColour[i] = 1.0f, f.objectSun[i] = 0.0f;
    f.objectSun[1] = 1.0f;  // sun from above
    f.viewBound = 0;
    gp_LightsAccepted.count = 0;
    // One triangle at the origin facing -z; its normal is (0, 0, -1).
    const float v[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    level_ = MakeTriangleLevel(v, 1, 0, 0, 0xFF204060u);
    gp_ResetLitCache(level_);
  }
  void TearDown() override {
    ge_ObjectDataFree(level_);
    EngineTest::TearDown();
  }
  GE_LIGHT* NewLight(uint32_t type, float x, float y, float z, float range) {
    GE_HANDLE h;
    EXPECT_EQ(ge_LightCreate(&h, type), 1u);
    ge_LightSetPosition(h, x, y, z);
    ge_LightSetRange(h, range);
    ge_LightSetColour(h, 1.0f, 1.0f, 1.0f);
    return ge_LightFromHandle(h);
  }
  void Accept(GE_LIGHT* l) { gp_LightsAccepted.lights[gp_LightsAccepted.count++] = l; }
  uint32_t Lit(int k) const { return gp_Work.cursor->v[k].diffuse; }

  GE_OBJECT_DATA* level_ = nullptr;
  const float white_[3] = {255.0f, 255.0f, 255.0f};
};

TEST_F(Light, ObjectPathTable) {
  const GE_TRIANGLE& t = level_->triangles[0];
  // No lights, sun behind the normal: ambient times the colour scale.
  gp_LightObjectTriangle(GP_LIGHT_FORCE, &t, level_->vertices, level_->normals, white_, nullptr,
                         0xFF000000u);
  EXPECT_EQ(Lit(0) & 0xFFFFFFu, 0x333333u);  // 0.2 x 255 = 51
  EXPECT_EQ(gp_Work.cursor->v[0].specular, 0xFF000000u);
  // A point light at half its range in front of the triangle: 0.25 x colour.
  GE_OBJECT o{};
  o.radius = 1.0f;
  GE_MATRIX m;
  ge_MatrixIdentity(&m);
  GE_LIGHT* p = NewLight(GE_LIGHT_POINT, 0, 0, -5, 10);
  ASSERT_EQ(gp_LightPrepareForObject(p, &o, &m), 1u);
  EXPECT_NEAR(p->objColour[0], 0.25f, 1e-6f);
  Accept(p);
  const uint32_t alpha = 0x80000000u;
  gp_LightObjectTriangle(GP_LIGHT_FORCE, &t, level_->vertices, level_->normals, white_, &alpha,
                         0xFF000000u);
  EXPECT_EQ(Lit(0), 0x80000000u | (uint32_t(std::lrintf(0.45f * 255.0f)) * 0x10101u));
  // Its own light never lights an object; nor does one out of reach.
  o.light = p;
  EXPECT_EQ(gp_LightPrepareForObject(p, &o, &m), 0u);
  o.light = nullptr;
  m.position[2] = 100.0f;
  EXPECT_EQ(gp_LightPrepareForObject(p, &o, &m), 0u);
  // A spot 10 units in front of the vertex lights nothing (inside 22).
  gp_LightsAccepted.count = 0;
  ge_MatrixIdentity(&m);
  GE_LIGHT* s = NewLight(GE_LIGHT_SPOT, 0, 0, -10, 50);
  s->direction[2] = 1.0f;
  Accept(s);  // even when handed over, it adds nothing
  gp_LightObjectTriangle(GP_LIGHT_FORCE, &t, level_->vertices, level_->normals, white_, nullptr, 0);
  EXPECT_EQ(Lit(0) & 0xFFFFFFu, 0x333333u);
  // Its whole shell misses the object's sphere, so it is not accepted; nor
  // is one beyond its range.
  EXPECT_EQ(gp_LightPrepareForObject(s, &o, &m), 0u);
  s->matrix.position[2] = -80.0f;
  EXPECT_EQ(gp_LightPrepareForObject(s, &o, &m), 0u);
  // A spot with a range of 22 or less gets a finite factor.
  o.radius = 10.0f;
  s->matrix.position[2] = -15.0f;
  s->range = 20.0f;
  ASSERT_EQ(gp_LightPrepareForObject(s, &o, &m), 1u);
  EXPECT_TRUE(std::isfinite(s->spotFactor));
  // A spot 30 units in front, straight at the vertex: lit.
  gp_LightsAccepted.count = 0;
  o.radius = 1.0f;
  s->matrix.position[2] = -30.0f;
  s->range = 50.0f;
  ASSERT_EQ(gp_LightPrepareForObject(s, &o, &m), 1u);
  Accept(s);
  gp_LightObjectTriangle(GP_LIGHT_FORCE, &t, level_->vertices, level_->normals, white_, nullptr, 0);
  EXPECT_GT(Lit(0) & 0xFFu, 0x33u);
}

TEST_F(Light, ViewBoundClampThenMultiply) {
  const GE_TRIANGLE& t = level_->triangles[0];
  gp_Frame.ambient[0] = 3.0f;  // clamped to 1 before the slot colour
  gp_Frame.viewBound = 1;
  gp_Frame.viewBoundColour[0] = 0.5f;
  gp_Frame.viewBoundColour[1] = gp_Frame.viewBoundColour[2] = 1.0f;
  gp_LightObjectTriangle(GP_LIGHT_FORCE, &t, level_->vertices, level_->normals, white_, nullptr, 0);
  EXPECT_EQ((Lit(0) >> 16) & 0xFFu, 128u);  // 1.0 x 0.5 x 255 = 127.5 -> 128
}

TEST_F(Light, CacheLightsASharedNormalOnce) {
  const GE_TRIANGLE& t = level_->triangles[0];
  gp_LightObjectTriangle(GP_LIGHT_CACHE, &t, level_->vertices, level_->normals, white_, nullptr, 0);
  const uint32_t first = ge_State.litCache[0];
  EXPECT_NE(first, 0x00FF00FFu);
  gp_Frame.ambient[0] = 1.0f;  // a second triangle on the same normal keeps the cached value
  gp_LightObjectTriangle(GP_LIGHT_CACHE, &t, level_->vertices, level_->normals, white_, nullptr, 0);
  EXPECT_EQ(Lit(2), first);
  gp_LightObjectTriangle(GP_LIGHT_CACHE | GP_LIGHT_FORCE, &t, level_->vertices, level_->normals,
                         white_, nullptr, 0);
  EXPECT_NE(Lit(2), first);
}

TEST_F(Light, WorldPathTable) {
  const GE_TRIANGLE& t = level_->triangles[0];
  const float depth[3] = {0.5f, 0.5f, 0.5f};
  // A spot straight at vertex 0 from q = 0.5 x range² adds 1.0 x colour.
  GE_LIGHT* s = NewLight(GE_LIGHT_SPOT, 0, 0, -std::sqrt(0.5f) * 30.0f, 30.0f);
  s->direction[2] = 1.0f;
  s->colour[0] = s->colour[1] = s->colour[2] = 0.5f;
  Accept(s);
  EXPECT_EQ(gp_LightWorldTriangle(&t, level_->vertices, level_->normals, depth, 0, 0), 0u);
  EXPECT_EQ(Lit(0), 0xFF000000u | (0x20 + 128) << 16 | (0x40 + 128) << 8 | (0x60 + 128));
  // At q = range² it adds nothing.
  gp_ResetLitCache(level_);
  s->matrix.position[2] = -29.999f;
  gp_LightWorldTriangle(&t, level_->vertices, level_->normals, depth, 0, 0);
  EXPECT_NEAR(double((Lit(0) >> 16) & 0xFF), 0x20, 1.0);
  // A point light exactly at a vertex gives a finite colour.
  gp_LightsAccepted.count = 0;
  gp_ResetLitCache(level_);
  Accept(NewLight(GE_LIGHT_POINT, 0, 0, 0, 5));
  gp_LightWorldTriangle(&t, level_->vertices, level_->normals, depth, 0, 0);
  EXPECT_EQ(Lit(0), 0xFF204060u);
  // Fade at depth 1.0 with fade start 0.86: alpha 0, reported translucent.
  gp_ResetLitCache(level_);
  const float far[3] = {1.0f, 1.0f, 1.0f};
  EXPECT_EQ(gp_LightWorldTriangle(&t, level_->vertices, level_->normals, far, 1, 1), 1u);
  EXPECT_EQ(Lit(0) >> 24, 0u);
  EXPECT_EQ(gp_Work.cursor->v[0].specular >> 24, 0u);
  // A level without normals takes no light and touches no cache entry.
  gp_ResetLitCache(level_);
  gp_LightWorldTriangle(&t, level_->vertices, nullptr, depth, 0, 0);
  EXPECT_EQ(Lit(0), 0xFF204060u);
  EXPECT_EQ(ge_State.litCache[0], 0x00FF00FFu);
}

// World triangles under a dynamic light: corners that share a normal (as
// the builder's props do) or a vertex with another colour keep their own
// colour; the cache still serves a corner that matches.
TEST_F(Light, WorldCacheKeepsEachCornersColour) {
  // Two triangles facing -z: A (0, 1, 2) near the light, B (0, 2, 3) with
  // vertex 3 far out; one shared normal; B darker than A.
  GE_OBJECT_DATA* d = ge_ObjectDataAlloc(4, 1, 2, 0);
  const float v[12] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 9, 9, 0};
  std::memcpy(d->vertices, v, sizeof v);
  d->normals[2] = -1.0f;
  const uint16_t corners[2][3] = {{0, 1, 2}, {0, 2, 3}};
  const uint32_t colours[2] = {0xFF604020u, 0xFF102030u};
  for (int i = 0; i < 2; ++i)
    for (int k = 0; k < 3; ++k) {
      d->triangles[i].vertex[k] = corners[i][k];
      d->triangles[i].normal[k] = 0;
      d->triangles[i].colour[k] = colours[i];
    }
  Accept(NewLight(GE_LIGHT_POINT, 0, 0, -2, 8));
  const float depth[3] = {0.5f, 0.5f, 0.5f};
  auto lit = [&](int i) {
    gp_LightWorldTriangle(&d->triangles[i], d->vertices, d->normals, depth, 0, 0);
    return std::vector<uint32_t>{Lit(0), Lit(1), Lit(2)};
  };
  gp_ResetLitCache(d);
  const std::vector<uint32_t> alone = lit(1);
  EXPECT_NE(alone[0], alone[2]);  // the far vertex takes less light
  gp_ResetLitCache(d);
  lit(0);
  EXPECT_EQ(lit(1), alone);
  // A second triangle on A's corners with A's colour is served from the cache.
  const std::vector<uint32_t> a = lit(0);
  gp_LightsAccepted.count = 0;
  EXPECT_EQ(lit(0), a);
  ge_ObjectDataFree(d);
}

// A headlight's beam as the car effects place it (3 up, pointing along +z):
// the ground ahead inside its cone is lit on the world, object and sprite
// paths; ground behind it, beside the cone or beyond its range is not.
TEST_F(Light, SpotLightsItsConeOnly) {
  GE_LIGHT* s = NewLight(GE_LIGHT_SPOT, 0, 3, 0, 90);
  s->direction[2] = 1.0f;
  Accept(s);
  GE_OBJECT_DATA* ground = ge_ObjectDataAlloc(3, 1, 1, 0);
  ground->normals[1] = 1.0f;  // facing up
  GE_TRIANGLE& t = ground->triangles[0];
  for (uint16_t k = 0; k < 3; ++k) t.vertex[k] = k, t.normal[k] = 0, t.colour[k] = 0xFF101010u;
  GE_OBJECT o{};
  o.radius = 120.0f;  // a stretch of ground around the light
  struct Row {
    const char* where;
    float x, z;
    bool lit;
  } rows[] = {{"ahead at the peak", 0, 63, true},
              {"ahead, near the car", 0, 30, true},
              {"ahead, off the axis inside the cone", 8, 50, true},
              {"behind", 0, -40, false},
              {"beside the cone", 30, 40, false},
              {"beyond the range", 0, 95, false},
              {"under the light", 0, 0, false}};
  const float depth[3] = {0.5f, 0.5f, 0.5f};
  for (const Row& r : rows) {
    for (int k = 0; k < 3; ++k) {
      ground->vertices[3 * k] = r.x + (k == 1 ? 0.5f : 0.0f);
      ground->vertices[3 * k + 1] = 0.0f;
      ground->vertices[3 * k + 2] = r.z + (k == 2 ? 0.5f : 0.0f);
    }
    gp_ResetLitCache(ground);
    gp_LightWorldTriangle(&t, ground->vertices, ground->normals, depth, 0, 0);
    EXPECT_EQ(Lit(0) != 0xFF101010u, r.lit) << "world: " << r.where;
    const uint8_t grey[4] = {16, 16, 16, 255};
    EXPECT_EQ(gp_LightSprite(grey, ground->vertices) != 0xFF101010u, r.lit) << "sprite: " << r.where;
    // The same ground as an object at the origin (its own frame).
    for (int i = 0; i < 3; ++i) gp_Frame.ambient[i] = 0.0f, gp_Frame.objectSun[i] = 0.0f;
    GE_MATRIX m;
    ge_MatrixIdentity(&m);
    ASSERT_EQ(gp_LightPrepareForObject(s, &o, &m), 1u);
    gp_LightObjectTriangle(GP_LIGHT_FORCE, &t, ground->vertices, ground->normals, white_, nullptr, 0);
    EXPECT_EQ((Lit(0) & 0xFFFFFFu) != 0u, r.lit) << "object: " << r.where;
  }
  // A car turned round (the object's frame rotated half a turn): what lies
  // ahead of the light in the world is behind the car's own axis, and the
  // beam follows the world, not the object's frame.
  GE_MATRIX turned;
  ge_MatrixIdentity(&turned);
  turned.right[0] = -1.0f, turned.forward[2] = -1.0f;
  for (int k = 0; k < 3; ++k) ground->vertices[3 * k + 2] = -50.0f - (k == 2 ? 0.5f : 0.0f);
  for (int k = 0; k < 3; ++k) ground->vertices[3 * k] = (k == 1 ? -0.5f : 0.0f);
  ASSERT_EQ(gp_LightPrepareForObject(s, &o, &turned), 1u);
  gp_LightObjectTriangle(GP_LIGHT_FORCE, &t, ground->vertices, ground->normals, white_, nullptr, 0);
  EXPECT_NE(Lit(0) & 0xFFFFFFu, 0u);
  ge_ObjectDataFree(ground);
}

TEST_F(Light, SpritesAndEnvironmentAlpha) {
  const uint8_t colour[4] = {10, 20, 30, 200};
  const float at[3] = {0, 0, 0};
  EXPECT_EQ(gp_LightSprite(colour, at), 0xC80A141Eu);
  GE_LIGHT* p = NewLight(GE_LIGHT_POINT, 0, 0, 5, 10);
  Accept(p);
  EXPECT_EQ(gp_LightSprite(colour, at), 0xC8000000u | uint32_t(10 + 45) << 16 | uint32_t(20 + 45) << 8 |
                                            uint32_t(30 + 45));
  const GE_TRIANGLE& t = level_->triangles[0];
  ge_State.litCache[0] = 0x00FFFFFFu;
  gp_LightEnvAlpha(&t, 1.0f, 0xFF000000u);
  EXPECT_EQ(Lit(0), 0xFFFFFFFFu);  // 382 capped at 255
  ge_State.litCache[0] = 0x00FF00FFu;  // not lit yet: full brightness
  gp_LightEnvAlpha(&t, 0.5f, 0);
  EXPECT_EQ(Lit(0) >> 24, 127u);
}

}  // namespace
