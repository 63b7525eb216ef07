// Particle module: start-up, shut-down, the quad buffer and the snapshots.
#include <gtest/gtest.h>

#include "PC/Source/3DEngine/pfx/pfx_Internal.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ParticleScene.h"

namespace {

using Module = ParticleTest;

// Takes the particle module through its shared state, pfx_State, before start-up, with a display
// open and after shut-down. Types, emitters and the camera snapshot work without pfx_Init; the
// quad buffer needs it, and pfx_Init in turn needs an open display. Emitter updates append their
// quads behind those already in the buffer until pfx_FrameBegin sets the count back to 0, so the
// order of these calls decides what a test finds there.
void tinySize(float* x, float* y, float, float) { *x = *y = 0.5f; }
void white(float* a, float* r, float* g, float* b, float, float) { *a = *r = *g = *b = 1.0f; }

TEST_F(Module, Lifecycle) {
  LogCapture log;
  uint32_t count = 7;
  PRIM_QUAD* quads = nullptr;
  EXPECT_EQ(pfx_GetPrimBuffer(&count, &quads), 0u);
  EXPECT_EQ(pfx_Shutdown(), 1u);  // without init

  EXPECT_EQ(pfx_Init(), 0u);  // no display mode
  EXPECT_TRUE(log.contains("pfx_Init: DRender not initiated"));

  // Before init a frame begun and an emitter rendered write nothing.
  uint32_t type = 0, emitter = 0;
  ASSERT_EQ(pfx_ParticleCreate(&type), 1u);
  pfx_ParticleSetSizeFunction(type, tinySize);
  pfx_ParticleSetColourFunction(type, white);
  pfx_ParticleSetLife(type, 5.0f, 0.0f);
  ASSERT_EQ(pfx_EmitterCreate(&emitter), 1u);
  ASSERT_EQ(pfx_EmitterAllocateElementBuffer(emitter, 4), 1u);
  pfx_EmitterResetMatrix(emitter);
  pfx_EmitterSetPosition(emitter, 0.0f, 0.0f, 10.0f);
  pfx_EmitterSetRate(emitter, 300.0f);
  pfx_EmitterSetParticle(emitter, type);
  pfx_EmitterStart(emitter);
  MakeCamera();
  pfx_FrameBegin();
  // The snapshot succeeds before pfx_Init, so the count of 0 below comes from the missing quad
  // buffer and not from a missing camera.
  EXPECT_EQ(pfx_FrameSetCamera(), 1u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(pfx_EmitterUpdateHandle(emitter, 2, 1.0f / 60.0f), 1u);
  EXPECT_GT(pfx_EmitterFromHandle(emitter)->liveCount, 0u);
  EXPECT_EQ(pfx_State.count, 0u);

  OpenDisplay();
  ASSERT_EQ(pfx_Init(), 1u);
  ASSERT_EQ(pfx_GetPrimBuffer(&count, &quads), 1u);
  EXPECT_EQ(count, 0u);
  PRIM_QUAD* first = quads;
  pfx_FrameBegin();
  // A step of 0 still draws what is alive: the three updates above left two particles, hence two
  // quads.
  EXPECT_EQ(pfx_EmitterUpdateHandle(emitter, 1, 0.0f), 1u);
  ASSERT_EQ(pfx_GetPrimBuffer(&count, &quads), 1u);
  EXPECT_EQ(count, 2u);
  // A second init keeps the buffer and its contents.
  EXPECT_EQ(pfx_Init(), 1u);
  ASSERT_EQ(pfx_GetPrimBuffer(&count, &quads), 1u);
  EXPECT_EQ(quads, first);
  EXPECT_EQ(count, 2u);

  // Shut-down deletes types, emitters and systems.
  EXPECT_EQ(pfx_Shutdown(), 1u);
  EXPECT_EQ(pfx_GetPrimBuffer(&count, &quads), 0u);
  EXPECT_EQ(pfx_ParticleFromHandle(type), nullptr);
  EXPECT_EQ(pfx_EmitterFromHandle(emitter), nullptr);
}

TEST_F(Module, CameraSnapshotKeptWithoutCamera) {
  GE_HANDLE cam = MakeCamera(0.0f, 0.0f, -5.0f);
  ASSERT_EQ(pfx_FrameSetCamera(), 1u);
  const PFX_VIEW_SNAPSHOT before = pfx_State.view;
  // M takes world to camera space: with the camera at z = -5 the world origin lies 5 in front of
  // it, so the z translation is +5.
  EXPECT_FLOAT_EQ(before.M[11], 5.0f);
  EXPECT_FLOAT_EQ(before.invFar, 1.0f / 160.0f);
  ge_CameraDelete(&cam);
  EXPECT_EQ(pfx_FrameSetCamera(), 0u);
  EXPECT_EQ(std::memcmp(&before, &pfx_State.view, sizeof before), 0);
}

TEST_F(Module, BufferFillsTo500WithoutFrameBegin) {
  OpenDisplay();
  ASSERT_EQ(pfx_Init(), 1u);
  MakeCamera();
  pfx_FrameBegin();
  pfx_FrameSetCamera();
  uint32_t type = 0, emitter = 0;
  pfx_ParticleCreate(&type);
  pfx_ParticleSetSizeFunction(type, tinySize);
  pfx_ParticleSetColourFunction(type, white);
  pfx_ParticleSetLife(type, 30.0f, 0.0f);
  pfx_EmitterCreate(&emitter);
  // 600 elements are more than the 560 updates fill, and 560 steps of 1/60 s last about 9.3 s,
  // well inside the life of 30 s, so no particle is lost for want of room or by age.
  pfx_EmitterAllocateElementBuffer(emitter, 600);
  pfx_EmitterResetMatrix(emitter);
  pfx_EmitterSetPosition(emitter, 0.0f, 0.0f, 10.0f);
  pfx_EmitterSetRate(emitter, 300.0f);
  pfx_EmitterSetParticle(emitter, type);
  pfx_EmitterStart(emitter);
  for (int i = 0; i < 560; ++i) pfx_EmitterUpdateHandle(emitter, 0, 1.0f / 60.0f);
  PFX_EMITTER* e = pfx_EmitterFromHandle(emitter);
  EXPECT_EQ(e->liveCount, 559u);
  pfx_EmitterUpdateHandle(emitter, 1, 0.0f);
  EXPECT_EQ(pfx_State.count, 500u);
  // The 501st particle is not drawn but still ages.
  const float age = e->ElementBuffer[558].age;
  // The buffer is still full from the update before, so this one can add no quad. Element 558 is
  // the last of the 559 live ones.
  pfx_EmitterUpdateHandle(emitter, 2, 0.01f);
  EXPECT_EQ(pfx_State.count, 500u);
  EXPECT_FLOAT_EQ(e->ElementBuffer[558].age, age + 0.01f);
  pfx_FrameBegin();
  EXPECT_EQ(pfx_State.count, 0u);
}

}  // namespace
