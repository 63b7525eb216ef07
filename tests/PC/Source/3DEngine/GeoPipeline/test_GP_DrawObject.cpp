// Object drawing: level of detail, fade, fog, child tint, view binding and
// the routes of children.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tests/support/EngineScene.h"

namespace {

float g_slotColour[3];
uint32_t g_slotSet;
uint32_t SlotSet(uint32_t slot) {
  g_slotSet = slot;
  return 0;
}
const float* AtPoint(float, float) { return g_slotColour; }

class DrawObject : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    camera_ = MakeCamera();
    world_ = MakeWorld();
  }
  // An object with levels at 0, 30 and 80, told apart by their sizes.
  GE_HANDLE Leveled(float z) {
    GE_HANDLE h = MakeObject(MakeBoxLevel(1.0f), 2.0f, 0, 0, z);
    GE_OBJECT* o = ge_ObjectValid(h);
    GE_OBJECT_DATA* l30 = MakeBoxLevel(0.5f);
    GE_OBJECT_DATA* l80 = MakeBoxLevel(0.25f);
    ge_ObjectAddLOD(o, l30, 30.0f);
    ge_ObjectAddLOD(o, l80, 80.0f);
    ge_ObjectDataFree(l30);
    ge_ObjectDataFree(l80);
    return h;
  }
  GE_HANDLE camera_ = 0, world_ = 0;
};

// Vertex 0's x of the chosen level shows through the transformed slots.
float ChosenSize(GE_OBJECT* o) {
  gp_EmptyBuckets();
  gp_DrawObject(o);
  const GP_VSLOT& s = gp_Slots()[0];
  // Back to camera x from screen x; the object sits on the view axis.
  return std::fabs((s.x - ge_Proj.centreX) / ge_Proj.xScale / s.rhw);
}

TEST_F(DrawObject, LevelOfDetailTable) {
  Frame();
  struct Row {
    float distance;
    uint32_t priority, lod;
    float size;
  } rows[] = {{50, 0, 1, 0.5f},  {50, 1, 1, 0.25f}, {50, 5, 1, 0.25f},
              {30, 0, 1, 1.0f},  {50, 5, 0, 1.0f},  {90, 0, 1, 0.25f}};
  for (const Row& r : rows) {
    GE_HANDLE h = Leveled(r.distance);
    ge_ObjectSetPriority(h, r.priority);
    ge_SetLODEnable(r.lod);
    EXPECT_NEAR(ChosenSize(ge_ObjectValid(h)), r.size, 1e-3f)
        << r.distance << " " << r.priority << " " << r.lod;
    ge_ObjectDelete(&h);
  }
}

TEST_F(DrawObject, FadeFogAndFrontLayer) {
  Frame();
  GE_HANDLE h = MakeObject(MakeBoxLevel(1.0f, 1, 3, 2), 2.0f, 0, 0, 140);
  GE_OBJECT* o = ge_ObjectValid(h);
  gp_DrawObject(o);
  EXPECT_EQ(gp_Frame.fadeFlag, 1u);
  EXPECT_EQ(gp_Frame.fadeAlpha, 228u << 24);
  EXPECT_EQ(gp_Frame.fogFlag, 1u);
  // Textured triangles of a fading object go to the object faded table.
  EXPECT_NE(gp_Buckets.clipped.objectFaded.chains[2], nullptr);
  ge_ObjectSetFrontLayer(h);
  gp_EmptyBuckets();
  gp_DrawObject(o);
  EXPECT_EQ(gp_Frame.fadeAlpha, 0xFF000000u);
  EXPECT_EQ(gp_Frame.fogAlpha, 0xFF000000u);
  const GP_TRIANGLE* t = gp_Buckets.clipped.objectFaded.chains[2];
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->v[0].diffuse >> 24, 0xFFu);
  EXPECT_LE(t->v[0].z, 0.01f);
}

TEST_F(DrawObject, ChildTintAndEnvironmentLevel) {
  Frame();
  ge_Neighbours.camera_LightSlotSet = SlotSet;
  ge_Neighbours.camera_LightAtPoint = AtPoint;
  float level = 0.58f;
  ge_Neighbours.audio_EnvironmentLevel = &level;
  g_slotColour[0] = 0.25f, g_slotColour[1] = 1.0f, g_slotColour[2] = -1.0f;
  GE_HANDLE body = MakeObject(MakeBoxLevel(1.0f), 2.0f, 0, 0, 10);
  GE_HANDLE wheel = MakeObject(MakeBoxLevel(0.3f), 0.6f, 1, 0, 0);
  ASSERT_EQ(ge_ObjectAttach(body, wheel), 1u);
  ge_ObjectSetViewport(body, 3);
  ge_ObjectSetAlpha(body, 255.0f);
  ge_ObjectSetColour(body, 200.0f, 100.0f, 0.0f);
  gp_DrawObject(ge_ObjectValid(body));
  EXPECT_EQ(g_slotSet, 3u);
  EXPECT_FLOAT_EQ(gp_Frame.viewBoundColour[0], 0.5f);  // square root below 0.59
  EXPECT_EQ(gp_Frame.viewBoundColour[2], 0.0f);        // a negative colour is dark
  EXPECT_NEAR(gp_Frame.childTint[0], 140.0f, 1e-3f);
  EXPECT_NEAR(gp_Frame.childTint[1], 70.0f, 1e-3f);
  EXPECT_NEAR(gp_Frame.childTint[2], 0.0f, 1e-3f);
  level = 0.59f;
  ge_ObjectSetAlpha(body, 0.0f);
  gp_DrawObject(ge_ObjectValid(body));
  EXPECT_FLOAT_EQ(gp_Frame.viewBoundColour[0], 0.25f);
  EXPECT_EQ(gp_Frame.childTint[0], 255.0f);
  EXPECT_EQ(gp_Frame.childTint[2], 255.0f);
}

TEST_F(DrawObject, ChildrenOfAnOutsideParentAndTheEnvironmentRoute) {
  Frame();
  // Parent far to the side, its child placed back in view.
  GE_HANDLE parent = MakeObject(MakeBoxLevel(1.0f), 2.0f, 500, 0, 10);
  GE_HANDLE child = MakeObject(MakeBoxLevel(0.5f), 1.0f, -500, 0, 0);
  ASSERT_EQ(ge_ObjectAttach(parent, child), 1u);
  gp_DrawObject(ge_ObjectValid(parent));
  EXPECT_GT(ChainLength(gp_Buckets.clipped.flat), 0);
  // The environment route: a parent across the near plane draws nothing,
  // its child (in view, beyond 4 units) takes the route with the parent's
  // texture.
  gp_EmptyBuckets();
  GE_OBJECT* p = ge_ObjectValid(parent);
  p->matrix.position[0] = 0, p->matrix.position[2] = 0.5f;
  ge_ObjectSetFlag2(parent);
  ge_ObjectSetEnvMapTexture(parent, 31);
  GE_OBJECT* c = ge_ObjectValid(child);
  c->matrix.position[0] = 0, c->matrix.position[2] = 10.0f;
  gp_DrawObject(p);
  EXPECT_EQ(gp_Buckets.clipped.flat, nullptr);
  const GP_TRIANGLE* env = gp_Buckets.unclipped.envLayer ? gp_Buckets.unclipped.envLayer
                                                         : gp_Buckets.clipped.envLayer;
  ASSERT_NE(env, nullptr);
  EXPECT_EQ(env->texture, 31u);
  EXPECT_EQ(env->v[0].diffuse >> 24, 255u);
  // A child that crosses the near plane itself is dropped.
  gp_EmptyBuckets();
  c->matrix.position[2] = 0.0f;
  gp_DrawObject(p);
  EXPECT_EQ(gp_Buckets.unclipped.envLayer, nullptr);
  EXPECT_EQ(gp_Buckets.clipped.envLayer, nullptr);
}

TEST_F(DrawObject, NearCrossingCarIsClippedWithItsLayers) {
  Frame();
  GE_OBJECT_DATA* d = MakeBoxLevel(1.0f, 1, 3, 2);
  for (uint32_t t = 0; t < 12; ++t) d->triangles[t].flags |= GE_TRI_WINDOW;
  // Its left face, seen by the camera, runs from z = 0 to 2.
  GE_HANDLE h = MakeObject(d, 2.0f, 1.5f, 0, 1.0f);
  ge_ObjectCalcEnvMap(h);
  gp_DrawObject(ge_ObjectValid(h));
  EXPECT_EQ(ge_ObjectValid(h)->visibility & 1u, 1u);
  EXPECT_NE(gp_Buckets.clipped.windowLayer, nullptr);
  for (const GP_TRIANGLE* t = gp_Buckets.clipped.windowLayer; t; t = t->next)
    for (const TL_VERTEX& v : t->v) {
      EXPECT_GE(v.z, 0.0f);
      EXPECT_GT(v.rhw, 0.0f);
    }
}

}  // namespace
