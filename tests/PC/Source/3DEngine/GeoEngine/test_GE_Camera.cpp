// Cameras: clamps and the cotangent, turns, the pool.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/support/EngineScene.h"

namespace {

using Camera = EngineTest;

// Each row drives one setter past an end of its range and reads the clamped field through a member
// pointer: field of view 10 to 120 degrees, near plane 0.01 to 5, far plane 1 to 1000.
TEST_F(Camera, ClampAndCotTable) {
  GE_HANDLE c;
  ASSERT_EQ(ge_CameraCreate(&c), 1u);
  GE_CAMERA* cam = ge_CameraFromHandle(c);
  EXPECT_EQ(cam->flags, 0u);
  struct Row {
    uint32_t (*set)(GE_HANDLE, float);
    float in;
    float GE_CAMERA::*field;
    float out;
  } rows[] = {{ge_CameraSetFOV, 5.0f, &GE_CAMERA::fov, 10.0f},
              {ge_CameraSetFOV, 170.0f, &GE_CAMERA::fov, 120.0f},
              {ge_CameraSetNearPlane, 0.0f, &GE_CAMERA::nearDist, 0.01f},
              {ge_CameraSetNearPlane, 9.0f, &GE_CAMERA::nearDist, 5.0f},
              {ge_CameraSetFarPlane, 0.5f, &GE_CAMERA::farDist, 1.0f},
              {ge_CameraSetFarPlane, 5000.0f, &GE_CAMERA::farDist, 1000.0f}};
  for (const Row& r : rows) {
    // Cleared per row, so the dirty bit seen below comes from this call alone.
    cam->flags = 0;
    ASSERT_EQ(r.set(c, r.in), 1u);
    EXPECT_EQ(cam->*r.field, r.out);
    EXPECT_EQ(cam->flags & GE_CAMERA_DIRTY, GE_CAMERA_DIRTY);
  }
  ge_CameraSetFOV(c, 90.0f);
  // cot(90/2) is 1, and cot(60/2) below is the square root of 3.
  EXPECT_NEAR(cam->cotHalfFov, 1.0f, 1e-6f);
  ge_CameraSetFOV(c, 60.0f);
  EXPECT_NEAR(cam->cotHalfFov, 1.732f, 1e-3f);
  EXPECT_EQ(ge_CameraSetFOV(0x10000u | 5u, 60.0f), 0u);
}

TEST_F(Camera, YawPitchAndDrift) {
  GE_HANDLE c;
  ASSERT_EQ(ge_CameraCreate(&c), 1u);
  GE_MATRIX* m = ge_CameraGetMatrix(c);
  ge_CameraYaw(c, 1.5707963f);
  EXPECT_NEAR(m->right[0], 0.0f, 1e-6f);
  // A positive quarter turn carries forward from +z to +x and right from +x to -z.
  EXPECT_NEAR(m->right[2], -1.0f, 1e-6f);
  EXPECT_NEAR(m->forward[0], 1.0f, 1e-6f);
  EXPECT_NEAR(m->forward[2], 0.0f, 1e-6f);
  ge_MatrixIdentity(m);
  ge_CameraPitch(c, 0.1f);
  // Positive pitch tips the view down about the right row, which therefore stays exactly (1, 0,
  // 0).
  EXPECT_LT(m->forward[1], 0.0f);
  EXPECT_GT(m->up[2], 0.0f);
  EXPECT_EQ(m->right[0], 1.0f);
  // A free camera turned every frame keeps an orthonormal frame.
  for (int i = 0; i < 10000; ++i) {
    ge_CameraYaw(c, 0.0137f);
    ge_CameraPitch(c, (i & 1) ? 0.0091f : -0.0089f);
  }
  for (const float* row : {m->right, m->up, m->forward})
    EXPECT_NEAR(std::sqrt(row[0] * row[0] + row[1] * row[1] + row[2] * row[2]), 1.0f, 1e-4f);
  EXPECT_NEAR(m->right[0] * m->forward[0] + m->right[1] * m->forward[1] + m->right[2] * m->forward[2],
              0.0f, 1e-4f);
}

TEST_F(Camera, MovesAlongOwnRows) {
  GE_HANDLE c;
  ASSERT_EQ(ge_CameraCreate(&c), 1u);
  ge_CameraYaw(c, 1.5707963f);
  ge_CameraMoveForward(c, 2.0f);
  ge_CameraMoveUp(c, 1.0f);
  ge_CameraMoveRight(c, 3.0f);
  float m[12];
  ASSERT_EQ(ge_CameraCopyMatrix(c, m), 1u);
  // After the quarter turn forward is +x and right is -z, so moves of 2 and 3 land in x and as -3
  // in z.
  EXPECT_NEAR(m[9], 2.0f, 1e-5f);
  EXPECT_NEAR(m[10], 1.0f, 1e-5f);
  EXPECT_NEAR(m[11], -3.0f, 1e-5f);
}

TEST_F(Camera, Pool) {
  GE_HANDLE h[GE_MAX_CAMERAS];
  for (GE_HANDLE& c : h) ASSERT_EQ(ge_CameraCreate(&c), 1u);
  GE_HANDLE extra = 0;
  EXPECT_EQ(ge_CameraCreate(&extra), 0u);
  EXPECT_EQ(extra, 0u);
  const uint32_t slot = h[3] & 0x1FFu;
  // Deleting the selected camera must also clear the selection, or ge_State.camera would point
  // into a freed slot.
  ge_CameraSelect(h[3]);
  ASSERT_EQ(ge_CameraDelete(&h[3]), 1u);
  EXPECT_EQ(ge_State.camera, nullptr);
  // The sevens show that a failed read leaves the caller's array alone.
  float pos[3] = {7.0f, 7.0f, 7.0f};
  EXPECT_EQ(ge_CameraGetPosition(pos), 0u);
  EXPECT_EQ(pos[0], 7.0f);
  // With the pool otherwise full, the new camera can only take the hole; the low 9 bits of a
  // handle are its slot.
  ASSERT_EQ(ge_CameraCreate(&extra), 1u);
  EXPECT_EQ(extra & 0x1FFu, slot);
  ASSERT_EQ(ge_CameraDeleteAll(), 1u);
  EXPECT_EQ(ge_State.cameraCount, 0u);
}

}  // namespace
