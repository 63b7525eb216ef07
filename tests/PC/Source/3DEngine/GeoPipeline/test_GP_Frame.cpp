// Frame set-up and visibility: frustum, visible cells, light collection,
// the sky and the static world.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "tests/support/EngineScene.h"

namespace {

using FrameSetup = EngineTest;

TEST_F(FrameSetup, FrustumAndVisibility) {
  GE_HANDLE c = MakeCamera();
  MakeWorld();
  Frame();
  const GE_CAMERA* cam = ge_CameraFromHandle(c);
  EXPECT_NEAR(cam->cornersView[0][0], -0.1f, 1e-6f);
  EXPECT_NEAR(cam->cornersView[0][1], 0.075f, 1e-6f);
  EXPECT_NEAR(cam->cornersView[0][2], 0.1f, 1e-6f);
  EXPECT_NEAR(cam->cornersView[6][0], 160.0f, 1e-3f);
  EXPECT_NEAR(cam->cornersView[6][1], -120.0f, 1e-3f);
  EXPECT_EQ(cam->flags & GE_CAMERA_DIRTY, 0u);
  GE_OBJECT o{};
  o.radius = 1.0f;
  GE_MATRIX m;
  ge_MatrixIdentity(&m);
  struct Row {
    float x, z;
    uint32_t vis;
  } rows[] = {{0, 50, 0},                       // inside
              {0, 170, GE_VIS_OUTSIDE},         // beyond far
              {-80, 50, GE_VIS_OUTSIDE},        // left of the left plane
              {0, 161, 0},                      // touching far from outside: neither
              {0, 159, 0},                      // touching far from inside: neither
              {0, 160, 2},                      // crossing far
              {0, 0.5f, 0x3D}};                 // crossing near and the four sides
  for (const Row& r : rows) {
    m.position[0] = r.x, m.position[2] = r.z;
    ASSERT_EQ(gp_ObjectVisible(&o, &m), 1u);
    EXPECT_EQ(o.visibility, r.vis) << r.x << " " << r.z;
  }
}

TEST_F(FrameSetup, CameraWithoutClipDistancesDrawsNothing) {
  GE_HANDLE c;
  ASSERT_EQ(ge_CameraCreate(&c), 1u);
  ge_CameraSelect(c);
  MakeWorld();
  EXPECT_EQ(ge_FrameSetup(), nullptr);  // never given a field of view
  ge_CameraSetFOV(c, 70.0f);
  gp_File(&gp_Buckets.clipped.flat);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(ge_FrameSetup(), nullptr);
  EXPECT_EQ(gp_Buckets.clipped.flat, nullptr);  // emptied all the same
  EXPECT_EQ(gp_Work.cursor, gp_Work.base);
  ge_CameraSetNearPlane(c, 0.5f);
  ge_CameraSetFarPlane(c, 300.0f);
  EXPECT_NE(ge_FrameSetup(), nullptr);
  GE_HANDLE none = c;
  ge_CameraDelete(&none);
  EXPECT_EQ(ge_FrameSetup(), nullptr);
}

TEST_F(FrameSetup, VisibleCellsTable) {
  GE_HANDLE c = MakeCamera();
  GE_WORLD* w = ge_WorldFromHandle(MakeWorld());
  const float origin[3] = {0, 0, 0};
  GE_GRID* g = ge_WorldCreateGrid(w, 8, 8, 10.0f, 10.0f, origin);
  ASSERT_NE(g, nullptr);
  GE_AREA& a = ge_State.viewArea;
  a.flags = GE_AREA_RECT;
  a.minX = -34.0f, a.maxX = 75.0f, a.minZ = 5.0f, a.maxZ = 25.0f;
  ASSERT_EQ(gp_SetVisibleCells(g), 1u);
  EXPECT_EQ(a.x0, 0);
  EXPECT_EQ(a.x1, 7);
  EXPECT_EQ(a.z0, 0);
  EXPECT_EQ(a.z1, 3);
  // Non-finite view rectangles stay in range.
  a.minX = -std::numeric_limits<float>::infinity();
  a.maxX = std::numeric_limits<float>::quiet_NaN();
  ASSERT_EQ(gp_SetVisibleCells(g), 1u);
  EXPECT_GE(a.x0, 0);
  EXPECT_LE(a.x1, 7);
  // After a larger grid, one of zero cell size draws nothing and reads no
  // cell beyond its array.
  a.minX = 0, a.maxX = 75;
  gp_SetVisibleCells(g);
  GE_GRID small = *g;
  small.cellsX = small.cellsZ = 1;
  small.sizeX = 0.0f;
  EXPECT_EQ(gp_SetVisibleCells(&small), 0u);
  EXPECT_EQ(a.flags & GE_AREA_CELLS, 0u);
  EXPECT_EQ(gp_DrawGrid(&small), 0u);
  (void)c;
}

TEST_F(FrameSetup, LightCollectionTable) {
  MakeCamera();
  GE_WORLD* w = ge_WorldFromHandle(MakeWorld());
  const float origin[3] = {-200, 0, -200};
  ASSERT_NE(ge_WorldCreateGrid(w, 40, 40, 10.0f, 10.0f, origin), nullptr);
  // 32 lights in view, one of them off: 30 collected.
  GE_HANDLE lights[32];
  for (int i = 0; i < 32; ++i) {
    ASSERT_EQ(ge_LightCreate(&lights[i], GE_LIGHT_POINT), 1u);
    ge_LightSetPosition(lights[i], 0, 0, 20.0f + float(i));
    ge_LightSetRange(lights[i], 5.0f);
    ge_LightPutCurrentWorld(lights[i]);
  }
  ge_LightOff(lights[31]);  // the head of the list
  Frame();
  EXPECT_EQ(gp_LightsCollected.count, 30u);
  EXPECT_NE(gp_LightsCollected.lights[0], ge_LightFromHandle(lights[31]));
  // A spot at (10, 0, 10) facing +z with range 8: rectangle x 2..18, z 10..18.
  GE_HANDLE s;
  ASSERT_EQ(ge_LightCreateSpot(&s), 1u);
  ge_LightSetPosition(s, 10, 0, 10);
  ge_LightSetDirection(s, 0, 0, 1);
  ge_LightSetRange(s, 8);
  ge_LightPutCurrentWorld(s);
  Frame();
  const GE_AREA& fa = ge_LightFromHandle(s)->area;
  EXPECT_EQ(fa.x0, int32_t((2.0f + 200.0f) / 10.0f) - 1);
  EXPECT_EQ(fa.x1, int32_t((18.0f + 200.0f) / 10.0f) + 1);
  EXPECT_EQ(fa.z0, int32_t((10.0f + 200.0f) / 10.0f) - 1);
  EXPECT_EQ(fa.z1, int32_t((18.0f + 200.0f) / 10.0f) + 1);
  // A moved light gets its new footprint on the next frame only.
  GE_LIGHT* l0 = ge_LightFromHandle(lights[30]);
  const int32_t before = l0->area.x0;
  EXPECT_EQ(before, 19);
  ge_LightMove(lights[30], 100.0f, 0, 0);
  EXPECT_EQ(l0->area.x0, before);
  Frame();
  EXPECT_EQ(l0->area.x0, before + 10);
  // Another world without a grid: footprints are made again as rectangles.
  GE_HANDLE other;
  ASSERT_EQ(ge_WorldCreate(&other), 1u);
  ge_WorldSelect(other);
  ge_LightPutCurrentWorld(lights[5]);
  Frame();
  EXPECT_EQ(ge_LightFromHandle(lights[5])->area.flags, GE_AREA_RECT);
  EXPECT_EQ(gp_LightsCollected.count, 1u);
}

TEST_F(FrameSetup, SkyIsClippedAndFlashed) {
  MakeCamera();
  MakeWorld();
  // A dome of four triangles: two ahead, one across the camera plane, one behind.
  GE_OBJECT_DATA* d = ge_ObjectDataAlloc(7, 1, 4, 0);
  const float v[7][3] = {{-50, 0, 50}, {50, 0, 50}, {0, 50, 50}, {0, -50, 50},
                         {-50, 0, -50}, {50, 0, -50}, {0, 50, 0}};
  std::memcpy(d->vertices, v, sizeof v);
  const uint16_t tris[4][3] = {{0, 2, 1}, {0, 1, 3}, {0, 6, 4}, {4, 6, 5}};
  for (int t = 0; t < 4; ++t)
    for (int k = 0; k < 3; ++k) d->triangles[t].vertex[k] = tris[t][k], d->triangles[t].colour[k] = 0xFF3366CCu;
  GE_HANDLE sky = MakeObject(d, 100.0f);
  ge_SetSkyFlash(1);
  Frame();
  EXPECT_EQ(ge_Settings.skyFlash, 1u);  // no sky yet: the flash waits
  ge_SetSkyObject(sky);
  GP_BUCKETS* b = Frame();
  EXPECT_EQ(ge_Settings.skyFlash, 0u);
  ASSERT_NE(b->sky, nullptr);
  EXPECT_EQ(b->sky->v[0].diffuse, 0xFFD0D0D0u);
  int n = 0;
  for (const GP_TRIANGLE* t = b->sky; t; t = t->next, ++n)
    for (const TL_VERTEX& vx : t->v) {
      EXPECT_TRUE(std::isfinite(vx.x) && std::isfinite(vx.y) && std::isfinite(vx.rhw));
      EXPECT_GT(vx.rhw, 0.0f);
      EXPECT_FLOAT_EQ(vx.z, 0.999999f);
    }
  EXPECT_EQ(n, 3);  // two ahead, one clipped; the one behind is dropped
  b = Frame();
  EXPECT_EQ(b->sky->v[0].diffuse, 0xFF3366CCu);
}

TEST_F(FrameSetup, CellGeometryRoutes) {
  MakeCamera();
  GE_WORLD* w = ge_WorldFromHandle(MakeWorld());
  const float origin[3] = {-40, 0, 0};
  ASSERT_NE(ge_WorldCreateGrid(w, 8, 8, 10.0f, 10.0f, origin), nullptr);
  // One segment object per cell, each two triangles at its centre.
  for (uint32_t x = 0; x < 8; ++x)
    for (uint32_t z = 0; z < 8; ++z) {
      const float cx = -35.0f + 10.0f * float(x), cz = 5.0f + 10.0f * float(z);
      const float v[9] = {cx - 1, -1, cz, cx + 1, -1, cz, cx, 1, cz};
      const float c[3] = {cx, 0, cz};
      ASSERT_NE(ge_WorldAddSegment(w, x, z, MakeTriangleLevel(v, 1), 1.5f, c), nullptr);
    }
  GP_BUCKETS* b = Frame();
  // Every visible cell reached the flat chain, with finite screen values.
  const int n = ChainLength(b->clipped.flat);
  EXPECT_GT(n, 10);
  EXPECT_LT(n, 64);
  for (const GP_TRIANGLE* t = b->clipped.flat; t; t = t->next)
    for (const TL_VERTEX& v : t->v) EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(v.z));
  // Fog far away: the far cells are fogged per vertex.
  ge_SetFogStart(0.0f);
  b = Frame();
  bool fogged = false;
  for (const GP_TRIANGLE* t = b->clipped.flat; t; t = t->next) fogged |= (t->v[0].specular >> 24) < 255;
  EXPECT_TRUE(fogged);
}

// Split screen: two views side by side, each with its own camera; each
// view's set-up projects into its own rectangle and files its own frame.
TEST_F(FrameSetup, SplitScreenViewsProjectIntoTheirRectangles) {
  GE_HANDLE left = MakeCamera(0, 0, 0);
  GE_HANDLE right = MakeCamera(0, 0, 0);
  ge_CameraYaw(right, 3.14159265f);  // looks the other way
  GE_HANDLE world = MakeWorld();
  GE_HANDLE ahead = MakeObject(MakeBoxLevel(1.0f), 2.0f, 0, 0, 20);
  GE_HANDLE behind = MakeObject(MakeBoxLevel(1.0f), 2.0f, 0, 0, -20);
  ge_ObjectPutWorld(ahead, world);
  ge_ObjectPutWorld(behind, world);
  struct View {
    GE_HANDLE camera;
    float x;
  } views[] = {{left, 0.0f}, {right, 320.0f}};
  for (const View& v : views) {
    ge_SetViewRect(v.x, 0.0f, 320.0f, 480.0f);
    ge_CameraSelect(v.camera);
    GP_BUCKETS* b = Frame();
    ASSERT_NE(b, nullptr);
    const int n = ChainLength(b->clipped.flat);
    EXPECT_GT(n, 0);
    EXPECT_LE(n, 6);  // one box, the faces it turns to the camera
    for (const GP_TRIANGLE* t = b->clipped.flat; t; t = t->next)
      for (const TL_VERTEX& vx : t->v) {
        EXPECT_GE(vx.x, v.x);
        EXPECT_LE(vx.x, v.x + 320.0f);
      }
    EXPECT_FLOAT_EQ(ge_Proj.xScale, 160.0f);
  }
  ge_SetScreenSize(640, 480, 1.0f, 16);
  EXPECT_FLOAT_EQ(ge_Proj.centreX, 320.0f);
}

}  // namespace
