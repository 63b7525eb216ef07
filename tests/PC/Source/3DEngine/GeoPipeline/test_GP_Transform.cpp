// Vertex transforms: fog table, outcodes, rotation, front layer.
#include <gtest/gtest.h>

#include "tests/support/EngineScene.h"

namespace {

using Transform = EngineTest;

GE_MATRIX Identity() {
  GE_MATRIX m;
  ge_MatrixIdentity(&m);
  return m;
}

TEST_F(Transform, FogTable) {
  ge_Proj.farDist = 160.0f;
  ge_Proj.invFar = 1.0f / 160.0f;
  // The expected fog falls in a straight line from 255 at a tenth of the far distance to 0 at the
  // far distance: z = 64 is 0.4 of 160, and (1 - 0.4) / 0.9 x 255 = 170. Depths outside that span
  // stay at 255 or 0.
  struct Row {
    float z;
    uint8_t fog;
  } rows[] = {{16.0f, 255}, {64.0f, 170}, {160.0f, 0}, {200.0f, 0}, {1.0f, 255}};
  const GE_MATRIX m = Identity();
  for (const Row& r : rows) {
    const float p[3] = {0, 0, r.z};
    GP_VSLOT s{};
    gp_TransformCamera(&s, 1, p, &m, 1);
    EXPECT_EQ(s.fog, r.fog) << r.z;
    gp_TransformCamera(&s, 0, p, &m, 1);
    EXPECT_EQ(s.fog, 255);
  }
}

TEST_F(Transform, OutcodeTable) {
  ge_Proj.nearDist = 0.1f;
  ge_Proj.invFar = 1.0f / 160.0f;
  const GE_MATRIX m = Identity();
  // Screen x = x / z * 320 + 320, screen y = -y / z * 320 + 240.
  struct Row {
    // The second row lands at x = -0.5 and y = 500, the last at x = 1600 and y = -1040. The two
    // depth rows expect GP_OUT_DEPTH alone, with no edge bits beside it.
    float p[3];
    uint32_t outcode;
  } rows[] = {{{0, 0, -5}, GP_OUT_DEPTH},                       // behind the camera
              {{-320.5f / 320.0f * 1.0f, -(500.0f - 240.0f) / 320.0f, 1.0f}, GP_OUT_LEFT | GP_OUT_BOTTOM},
              {{0, 0, 0.05f}, GP_OUT_DEPTH},                    // nearer than near: unusable
              {{0, 0, 10}, 0},
              {{40, 40, 10}, GP_OUT_RIGHT | GP_OUT_TOP}};
  for (const Row& r : rows) {
    GP_VSLOT s{};
    gp_TransformProject(&s, 1, 0, r.p, &m, 1);
    EXPECT_EQ(s.outcode, r.outcode) << r.p[0] << " " << r.p[2];
    // Holds for the rows at z = -5 and 0.05 too, so a refused depth must not leave an infinity or
    // NaN in the slot.
    EXPECT_TRUE(std::isfinite(s.x) && std::isfinite(s.y));
  }
}

TEST_F(Transform, FrontLayerAndRotation) {
  ge_Proj.nearDist = 0.1f;
  const GE_MATRIX m = Identity();
  const float p[3] = {0, 0, 0.2f};
  GP_VSLOT s{};
  gp_TransformProjectFront(&s, p, &m, 1);
  EXPECT_NEAR(s.z, 0.005f, 1e-7f);
  EXPECT_EQ(s.outcode, 0u);
  const float q[3] = {0, 0, 0.05f};
  gp_TransformProjectFront(&s, q, &m, 1);
  EXPECT_EQ(s.outcode, GP_OUT_NEAR);
  GE_MATRIX moved = Identity();
  moved.position[0] = moved.position[1] = moved.position[2] = 5.0f;
  const float sky[3] = {0, 0, 10};
  // The slot still carries GP_OUT_NEAR from the call before, so the zero outcode below shows that
  // it is overwritten. The matrix position of 5 must not appear in the result: only the rotation
  // applies.
  gp_TransformRotate(&s, sky, &moved, 1);
  EXPECT_EQ(s.x, 0.0f);
  EXPECT_EQ(s.y, 0.0f);
  EXPECT_EQ(s.z, 10.0f);
  EXPECT_EQ(s.outcode, 0u);
}

// A split-screen view: the projection is centred on the view's rectangle
// and the outcodes use its edges.
TEST_F(Transform, ViewRectangle) {
  ge_SetViewRect(320.0f, 240.0f, 320.0f, 240.0f);  // lower right quarter
  ge_Proj.xScale = 160.0f;
  ge_Proj.yScale = -160.0f;
  const GE_MATRIX m = Identity();
  const float centre[3] = {0, 0, 10}, left[3] = {-11, 0, 10};
  GP_VSLOT s{};
  gp_TransformProject(&s, 1, 0, centre, &m, 1);
  EXPECT_FLOAT_EQ(s.x, 480.0f);
  EXPECT_FLOAT_EQ(s.y, 360.0f);
  EXPECT_EQ(s.outcode, 0u);
  // -11 / 10 x 160 + 480 = 304, which is right of 0 but left of this view's edge at 320.
  gp_TransformProject(&s, 1, 0, left, &m, 1);
  EXPECT_EQ(s.outcode, GP_OUT_LEFT);
}

}  // namespace
