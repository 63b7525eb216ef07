// Object layers and the environment-map route.
#include <gtest/gtest.h>

#include "tests/support/EngineScene.h"

namespace {

class Layers : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    MakeCamera();
    MakeWorld();
    Frame();
    gp_LightsAccepted.count = 0;
    gp_Frame.fadeAlpha = gp_Frame.fogAlpha = 0xFF000000u;
    for (float& c : gp_Frame.childTint) c = 255.0f;
  }
  // A car-like object 10 units ahead: a box with window and dirt triangles.
  // Even triangles are windows, odd ones dirt (the front face, seen by the
  // camera, has one of each); envOnly makes the front window an untextured
  // triangle with the environment layer alone.
  GE_HANDLE Car(bool envOnly = false) {
    GE_OBJECT_DATA* d = MakeBoxLevel(1.0f, 1, 3, 2);
    for (uint32_t t = 0; t < 12; ++t) d->triangles[t].flags |= (t % 2) ? GE_TRI_DIRT : GE_TRI_WINDOW;
    if (envOnly) {
      GE_TRIANGLE& front = d->triangles[0];
      front.flags = 1 | GE_TRI_DIRT;
      front.texture = 0;
      front.textureNumber = 0;
    }
    GE_HANDLE h = MakeObject(d, 2.0f, 0, 0, 10);
    EXPECT_EQ(ge_ObjectCalcEnvMap(h), 1u);
    GE_OBJECT* o = ge_ObjectValid(h);
    o->windowTexture = 11, o->crashedWindowTexture = 12, o->envMapTexture = 13, o->dirtTexture = 14;
    return h;
  }
  void Emit(GE_OBJECT* o) {
    gp_EmptyBuckets();
    GE_MATRIX m = o->matrix;
    for (int k = 0; k < 3; ++k) m.position[k] = o->matrix.position[k];
    gp_Frame.objectToCamera = m;
    gp_TransformProject(gp_Slots(), 1, 0, o->lods->vertices, &m, o->lods->vertexCount);
    gp_EmitLayersProjected(o, o->lods, &m);
  }
};

TEST_F(Layers, GatingTable) {
  GE_OBJECT* o = ge_ObjectValid(Car());
  GP_BUCKET_HALF& h = gp_Buckets.clipped;
  struct Row {
    float scale, alpha;
    bool env, dirt;
  } rows[] = {{0.01f, 1.0f, false, false}, {0.02f, 1.0f, true, false}, {0.0f, 1.5f, false, true}};
  for (const Row& r : rows) {
    o->scale = r.scale;
    o->alpha = r.alpha;
    Emit(o);
    EXPECT_EQ(h.envLayer != nullptr, r.env) << r.scale;
    EXPECT_EQ(h.dirtLayer != nullptr, r.dirt) << r.alpha;
    EXPECT_NE(h.windowLayer, nullptr);
    EXPECT_EQ(h.crashedWindowLayer, nullptr);  // nothing damaged
  }
  EXPECT_EQ(h.windowLayer->texture, 11u);
  EXPECT_EQ(h.windowLayer->v[0].diffuse >> 24, 0x40u);
}

// With the dirt layer off the cache is reset, so a triangle with only the
// environment layer reads full brightness: factor 0.02 gives alpha 5.
// A window triangle lights the cache first and its gloss follows the light.
TEST_F(Layers, EnvironmentStrength) {
  GE_OBJECT* o = ge_ObjectValid(Car(true));
  o->scale = 0.02f;
  o->alpha = 0.0f;
  Emit(o);
  const GP_TRIANGLE* env = gp_Buckets.clipped.envLayer;
  ASSERT_NE(env, nullptr);
  EXPECT_EQ(env->v[0].diffuse >> 24, 5u);
  EXPECT_EQ(env->texture, 13u);
}

TEST_F(Layers, CrashedWindowFacesTheDamagedSide) {
  GE_OBJECT* o = ge_ObjectValid(Car());
  // Plane normals of a window triangle (0.2, 0, 0.9): mask 1 draws it,
  // mask 2 does not.
  for (uint32_t t = 0; t < 6; ++t) {
    float* p = o->lods->planes + 4 * t;
    p[0] = 0.2f, p[1] = 0.0f, p[2] = -0.9f, p[3] = 100.0f;  // all facing the camera
  }
  o->damageMask = 2;
  Emit(o);
  EXPECT_EQ(gp_Buckets.clipped.crashedWindowLayer, nullptr);
  for (uint32_t t = 0; t < 6; ++t) o->lods->planes[4 * t + 2] = 0.9f;
  o->damageMask = 1;
  Emit(o);
  ASSERT_NE(gp_Buckets.clipped.crashedWindowLayer, nullptr);
  EXPECT_EQ(gp_Buckets.clipped.crashedWindowLayer->texture, 12u);
  EXPECT_EQ(gp_Buckets.clipped.crashedWindowLayer->v[0].diffuse >> 24, 0xFFu);
}

TEST_F(Layers, Coordinates) {
  GE_OBJECT* o = ge_ObjectValid(Car());
  o->scrollU = o->scrollV = 0.0f;
  o->scale = 1.0f;
  // A window vertex whose offset position points along +z in camera space.
  GE_OBJECT_DATA* d = o->lods;
  for (uint32_t i = 0; i < 8; ++i) d->vertices[3 * i + 1] = -0.5f, d->vertices[3 * i] = 0.0f;
  Emit(o);
  const GP_TRIANGLE* w = gp_Buckets.clipped.windowLayer;
  ASSERT_NE(w, nullptr);
  EXPECT_NEAR(w->v[0].u, 0.5f, 1e-6f);
  EXPECT_NEAR(w->v[0].v, 0.5f, 1e-6f);
}

TEST_F(Layers, EnvironmentRoute) {
  const float v[9] = {-1, -1, 10, 1, -1, 10, 0, 1, 10};
  GE_OBJECT_DATA* d = MakeTriangleLevel(v, 1);
  d->normals[0] = 1.0f, d->normals[2] = 0.0f;  // sphere map u = 1.0
  GE_OBJECT o{};
  o.kind = GE_KIND_CREATED;
  GE_MATRIX id;
  ge_MatrixIdentity(&id);
  struct Row {
    float opacity;
    uint32_t alpha;
  } rows[] = {{3.5f - 3.0f, 128}, {2.0f - 3.0f, 0}};
  for (const Row& r : rows) {
    gp_EmptyBuckets();
    gp_TransformProject(gp_Slots(), 1, 0, d->vertices, &id, 3);
    gp_EmitEnvironment(&o, d, &id, 21, r.opacity);
    const GP_TRIANGLE* t = gp_Buckets.unclipped.envLayer;
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->v[0].diffuse, r.alpha << 24 | 0x00FFFFFFu);
    EXPECT_FLOAT_EQ(t->v[0].u, 1.0f);
    EXPECT_EQ(t->texture, 21u);
  }
  // Straddling the left edge: the clipped half.
  d->vertices[0] = -30.0f;
  gp_EmptyBuckets();
  gp_TransformProject(gp_Slots(), 1, 0, d->vertices, &id, 3);
  gp_EmitEnvironment(&o, d, &id, 21, 1.0f);
  EXPECT_EQ(gp_Buckets.unclipped.envLayer, nullptr);
  EXPECT_NE(gp_Buckets.clipped.envLayer, nullptr);
  ge_ObjectDataFree(d);
}

}  // namespace
