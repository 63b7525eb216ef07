// Emitters: the spawn timeline, the quad table, the lifecycle refusals, a
// seeded run that repeats exactly and frames that allocate nothing.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "PC/Source/3DEngine/pfx/pfx_Internal.h"
#include "tests/support/LogCapture.h"
#include "tests/support/MemoryBudget.h"
#include "tests/support/ParticleScene.h"

namespace {

constexpr float kStep = 1.0f / 60.0f;

// Global because the colour callbacks are plain functions and carry no state of their own. SetUp
// resets it, so a test may change it freely.
float g_colour[4] = {1.0f, 1.0f, 1.0f, 1.0f};  // alpha, red, green, blue
void halfSize(float* x, float* y, float, float) { *x = *y = 0.5f; }
void fixedColour(float* a, float* r, float* g, float* b, float, float) {
  *a = g_colour[0], *r = g_colour[1], *g = g_colour[2], *b = g_colour[3];
}
void fadingColour(float* a, float* r, float* g, float* b, float life, float speed) {
  *a = 1.0f - life, *r = 0.8f, *g = 0.7f + 0.01f * speed, *b = 0.6f;
}
void growingSize(float* x, float* y, float life, float) { *x = *y = 0.2f + life; }

// Shared scene for the emitter tests: one particle type with constant size and colour, and a view
// written straight into pfx_State so that expected screen positions can be worked out by hand.
class Emitter : public ParticleTest {
 protected:
  void SetUp() override {
    ParticleTest::SetUp();
    OpenDisplay();
    ASSERT_EQ(pfx_Init(), 1u);
    g_colour[0] = g_colour[1] = g_colour[2] = g_colour[3] = 1.0f;
    ASSERT_EQ(pfx_ParticleCreate(&type_), 1u);
    pfx_ParticleSetSizeFunction(type_, halfSize);
    pfx_ParticleSetColourFunction(type_, fixedColour);
    pfx_ParticleSetColour(type_, 1.0f, 1.0f, 1.0f);
    // Ten seconds with no variance: particles outlive the short runs below unless a test sets a
    // shorter life.
    pfx_ParticleSetLife(type_, 10.0f, 0.0f);
    // Identity view, near 1, far 100, screen centre (320, 240).
    PFX_VIEW_SNAPSHOT& v = pfx_State.view;
    v = PFX_VIEW_SNAPSHOT{};
    v.M[0] = v.M[4] = v.M[8] = 1.0f;
    // The negative y scale turns world up into a smaller screen y.
    v.scaleX = 320.0f, v.scaleY = -320.0f, v.centreX = 320.0f, v.centreY = 240.0f;
    v.nearDist = 1.0f, v.farDist = 100.0f, v.invFar = 0.01f;
    pfx_State.fog = PFX_FOG_SNAPSHOT{};
  }

  // Returns a started emitter at depth z that has not been updated yet. The next update spawns
  // nothing, so a test needs two updates before it has a particle.
  uint32_t MakeEmitter(uint32_t elements, float z, float rate = 300.0f) {
    uint32_t e = 0;
    EXPECT_EQ(pfx_EmitterCreate(&e), 1u);
    EXPECT_EQ(pfx_EmitterAllocateElementBuffer(e, elements), 1u);
    pfx_EmitterResetMatrix(e);
    pfx_EmitterSetPosition(e, 0.0f, 0.0f, z);
    pfx_EmitterSetRate(e, rate);
    pfx_EmitterSetParticle(e, type_);
    pfx_EmitterStart(e);
    return e;
  }

  // One particle at depth z: its quad, or null when it is not drawn.
  const PRIM_QUAD* OneQuad(float z) {
    // The first update spawns nothing and the second fills the single slot. The rate then goes to
    // 0 so that the drawing call adds no particle, and mode 1 with a zero step draws without
    // moving it. The returned quad lies in the shared PrimBuffer, so use it before the next
    // pfx_FrameBegin.
    const uint32_t e = MakeEmitter(1, z);
    pfx_EmitterUpdateHandle(e, 0, kStep);
    pfx_EmitterUpdateHandle(e, 0, kStep);
    pfx_EmitterSetRate(e, 0.0f);
    pfx_FrameBegin();
    pfx_EmitterUpdateHandle(e, 1, 0.0f);
    return pfx_State.count ? &pfx_State.PrimBuffer[0] : nullptr;
  }

  uint32_t type_ = 0;
};

TEST_F(Emitter, SpawnTimeline) {
  const uint32_t h = MakeEmitter(8, 10.0f);
  PFX_EMITTER* e = pfx_EmitterFromHandle(h);
  ASSERT_EQ(pfx_EmitterUpdateHandle(h, 0, kStep), 1u);
  EXPECT_EQ(e->liveCount, 0u);  // no spawn on the first update
  // One particle per update, although 300 a second over a sixtieth of a second would come to 5.
  for (uint32_t n = 1; n <= 4; ++n) {
    pfx_EmitterUpdateHandle(h, 0, kStep);
    EXPECT_EQ(e->liveCount, n);
  }
  // A particle ends the update that spawned it two steps old.
  EXPECT_FLOAT_EQ(e->ElementBuffer[e->cursor].age, 2.0f * kStep);

  // Mode 2 with a step under a millisecond draws without ageing.
  const float age = e->ElementBuffer[0].age;
  pfx_FrameBegin();
  pfx_EmitterUpdateHandle(h, 2, 0.0005f);
  EXPECT_EQ(e->ElementBuffer[0].age, age);
  EXPECT_EQ(pfx_State.count, 4u);
  // The short step is carried into the next call instead of being lost.
  pfx_EmitterSetRate(h, 0.0f);
  // 0.0005 carried over plus 0.0005 now reaches a full millisecond, so the particle ages by 0.001
  // in one go.
  pfx_EmitterUpdateHandle(h, 0, 0.0005f);
  EXPECT_FLOAT_EQ(e->ElementBuffer[0].age, age + 0.001f);

  // Rate 0.1 or less spawns nothing.
  const uint32_t slow = MakeEmitter(8, 10.0f, 0.1f);
  for (int i = 0; i < 30; ++i) pfx_EmitterUpdateHandle(slow, 0, kStep);
  EXPECT_EQ(pfx_EmitterFromHandle(slow)->liveCount, 0u);
}

TEST_F(Emitter, AgeEqualToLifeDrawsOnce) {
  // Two steps is exactly the age a particle has at the end of the update that spawns it, so the
  // particle meets its limit at once. Age equal to life still counts as alive; the next step takes
  // it past.
  pfx_ParticleSetLife(type_, 2.0f * kStep, 0.0f);
  const uint32_t h = MakeEmitter(1, 10.0f);
  pfx_EmitterUpdateHandle(h, 0, kStep);
  pfx_FrameBegin();
  pfx_EmitterUpdateHandle(h, 2, kStep);
  PFX_EMITTER* e = pfx_EmitterFromHandle(h);
  // Compared exactly, not nearly: a rounding difference would move the case off the boundary being
  // tested.
  EXPECT_EQ(e->ElementBuffer[0].age, e->ElementBuffer[0].life);
  EXPECT_EQ(pfx_State.count, 1u);
  // Without this the next update could spawn a replacement and liveCount would not reach 0. With
  // no spawning and no particle left, the emitter also drops its LIVE flag.
  pfx_EmitterSetRate(h, 0.0f);
  pfx_EmitterUpdateHandle(h, 0, kStep);
  EXPECT_EQ(e->liveCount, 0u);
  EXPECT_EQ(e->flags & PFX_EMITTER_LIVE, 0u);
}

TEST_F(Emitter, RingOverwritesOldest) {
  const uint32_t h = MakeEmitter(3, 10.0f);
  PFX_EMITTER* e = pfx_EmitterFromHandle(h);
  // The four spawns go to slots 0, 1, 2 and 0 again. The cursor names the slot written last, so
  // slot 0 is the newest at two steps old, while slot 1, filled two updates earlier, is now the
  // oldest at four.
  for (int i = 0; i < 5; ++i) pfx_EmitterUpdateHandle(h, 0, kStep);  // four spawns
  EXPECT_EQ(e->cursor, 0);
  EXPECT_EQ(e->liveCount, 3u);
  EXPECT_FLOAT_EQ(e->ElementBuffer[0].age, 2.0f * kStep);
  EXPECT_FLOAT_EQ(e->ElementBuffer[1].age, 4.0f * kStep);
}

TEST_F(Emitter, QuadTable) {
  // Alpha fades in over one unit of depth. For type 0 the fade starts at 2.7, so 3.2 gives 0.5 x
  // 255 = 127.5, cut to 0x7F; type 5 ignores the bias and starts at the near distance of 1, so 1.5
  // gives the same. Colour parts are limited to 0..1 first: -0.01 becomes 0 and 1.2 becomes 0xFF.
  // The top byte of specular is the fog, where 255 means none. Depth decides whether a quad is
  // drawn: the row with a colour alpha of -2 still yields one.
  struct Row {
    const char* what;
    float z;
    uint32_t type;
    float colour[4];
    uint32_t fogMode;
    bool drawn;
    uint32_t diffuse;
    uint32_t specular;
  } rows[] = {
      {"at near + bias", 2.7f, 0, {1, 1, 1, 1}, 0, false, 0, 0},
      {"half faded in", 3.2f, 0, {1, 1, 1, 1}, 0, true, 0x7FFFFFFFu, 0xFF000000u},
      {"additive near", 1.5f, 5, {1, 1, 1, 1}, 1, true, 0x7FFFFFFFu, 0xFF000000u},
      {"additive at near", 1.0f, 5, {1, 1, 1, 1}, 0, false, 0, 0},
      {"at far", 100.0f, 0, {1, 1, 1, 1}, 0, false, 0, 0},
      {"negative and bright", 10.0f, 0, {1, -0.01f, 1.2f, 0.5f}, 0, true, 0xFF00FF7Fu, 0xFF000000u},
      {"far below -1", 10.0f, 0, {-2.0f, -2.0f, 0, 0}, 0, true, 0x00000000u, 0xFF000000u},
      {"fogged", 50.0f, 0, {1, 1, 1, 1}, 1, true, 0xFFFFFFFFu, 215u << 24},
      {"before fog start", 5.0f, 0, {1, 1, 1, 1}, 1, true, 0xFFFFFFFFu, 0xFF000000u},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    // Each row needs a fresh emitter, because OneQuad makes its own. The particle type survives
    // and only has its settings replaced.
    pfx_EmitterDeleteAll();
    pfx_ParticleSetType(type_, r.type);
    std::memcpy(g_colour, r.colour, sizeof g_colour);
    pfx_State.fog = PFX_FOG_SNAPSHOT{r.fogMode, 0.1f, 1.0f, 100.0f, 0};
    const PRIM_QUAD* q = OneQuad(r.z);
    ASSERT_EQ(q != nullptr, r.drawn);
    if (!q) continue;
    EXPECT_EQ(q->type, r.type);
    for (const TL_VERTEX& v : q->v) {
      EXPECT_EQ(v.diffuse, r.diffuse);
      EXPECT_EQ(v.specular, r.specular);
      EXPECT_FLOAT_EQ(v.rhw, 1.0f / r.z);
    }
  }
}

TEST_F(Emitter, QuadCornersAndDepth) {
  pfx_ParticleSetDepthBias(type_, 1.0f);
  pfx_ParticleSetDepthBiasWeight(type_, 0.5f);
  const PRIM_QUAD* q = OneQuad(10.0f);
  ASSERT_NE(q, nullptr);
  // Handle 1 is the emitter OneQuad just made, the first one in this test. Its angle is read back
  // because the test does not choose it.
  const PFX_ELEMENT& el = pfx_EmitterFromHandle(1)->ElementBuffer[0];
  const float c = el.cosAngle, s = el.sinAngle;
  const float h = 0.5f * 0.1f * 320.0f;  // half extent on screen
  // Corner (-1, -1) turned by the particle's angle is (s - c, -s - c). At angle 0 it would sit 16
  // pixels left of the centre and 16 below, at (304, 256). Vertex 2 is corner (1, 1) and vertex 3
  // is (-1, 1).
  EXPECT_NEAR(q->v[0].x, 320.0f + (s - c) * h, 1e-3f);
  EXPECT_NEAR(q->v[0].y, 240.0f + (-s - c) * -h, 1e-3f);
  EXPECT_NEAR(q->v[2].x, 320.0f + (c - s) * h, 1e-3f);
  EXPECT_NEAR(q->v[3].y, 240.0f + (c - s) * -h, 1e-3f);
  // Nearer than 20: the near term is scaled by 1 + bias x weight.
  EXPECT_FLOAT_EQ(q->v[0].z, 1.0f - 1.0f * 0.1f * 1.5f);
  EXPECT_EQ(q->v[0].u, 0.001f);
  EXPECT_EQ(q->v[2].v, 0.999f);
}

TEST_F(Emitter, SpawnDirectionPositionAndMotion) {
  struct Row {
    const char* what;
    float angle1, angle2;      // turns, quarter turns; no variance
    bool turnedFrame;          // frame's up along +x, right along -y
    float inherit;
    float wantVelocity[3];
  } rows[] = {
      {"straight up", 0.0f, 1.0f, false, 0.0f, {0.0f, 4.0f, 0.0f}},
      {"quarter turn", 0.25f, 0.0f, false, 0.0f, {-4.0f, 0.0f, 0.0f}},
      {"forward", 0.0f, 0.0f, false, 0.0f, {0.0f, 0.0f, 4.0f}},
      {"up in a turned frame", 0.0f, 1.0f, true, 0.0f, {4.0f, 0.0f, 0.0f}},
      {"inherited velocity", 0.0f, 0.0f, false, 0.5f, {1.0f, 0.0f, 4.0f}},
  };
  // The first angle turns the direction about the frame's up axis, from forward towards -x at a
  // quarter turn; the second raises it towards up. Both work in the emitter's frame, so with up
  // laid along +x the upward shot leaves along +x.
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    pfx_EmitterDeleteAll();
    // Set for each row, since the type is shared and would otherwise keep the value of the row
    // before.
    pfx_ParticleSetInheritVelocity(type_, r.inherit);
    const uint32_t h = MakeEmitter(2, 0.0f);
    GE_MATRIX m;
    ge_MatrixIdentity(&m);
    if (r.turnedFrame) m.right[0] = 0, m.right[1] = -1, m.up[0] = 1, m.up[1] = 0;
    m.position[0] = 1.0f, m.position[1] = 2.0f, m.position[2] = 3.0f;
    pfx_EmitterSetMatrix(h, &m);
    // Clears only the emitter's own position. The matrix position stays in effect, as the expected
    // particle positions start from it.
    pfx_EmitterSetPosition(h, 0.0f, 0.0f, 0.0f);
    pfx_EmitterSetOffset(h, 0.5f);
    pfx_EmitterSetSpeed(h, 4.0f);
    pfx_EmitterSetVelocity(h, 2.0f, 0.0f, 0.0f);
    pfx_EmitterSetAngle1(h, r.angle1, 0.0f);
    pfx_EmitterSetAngle2(h, r.angle2, 0.0f);
    pfx_EmitterUpdateHandle(h, 0, kStep);
    pfx_EmitterUpdateHandle(h, 0, kStep);  // spawns and moves one step
    const PFX_ELEMENT& el = pfx_EmitterFromHandle(h)->ElementBuffer[0];
    for (int i = 0; i < 3; ++i) {
      EXPECT_NEAR(el.velocity[i], r.wantVelocity[i], 1e-5f) << i;
      // Takes the inherited part off the velocity and divides by the speed of 4 to get the unit
      // direction. The particle starts 0.5 along it and has moved one step, so straight up gives y
      // = 2 + 0.5 + 4 / 60 = 2.567.
      const float dir = (r.wantVelocity[i] - (i == 0 ? 2.0f * r.inherit : 0.0f)) / 4.0f;
      EXPECT_NEAR(el.position[i], m.position[i] + 0.5f * dir + kStep * r.wantVelocity[i], 1e-5f) << i;
    }
  }
  // Forces accelerate, damping slows.
  uint32_t sys = 0;
  pfx_SystemCreate(&sys);
  pfx_SystemAddForce(sys, "gravity", 0.0f, -1.0f, 0.0f, 4.5f);
  pfx_EmitterDeleteAll();
  pfx_ParticleSetInheritVelocity(type_, 0.0f);
  pfx_ParticleSetDamping(type_, 1.0f);
  const uint32_t h = MakeEmitter(2, 0.0f);
  pfx_EmitterSetSystem(h, sys);
  pfx_EmitterSetAngle2(h, 1.0f, 0.0f);
  pfx_EmitterSetSpeed(h, 4.0f);
  pfx_EmitterUpdateHandle(h, 0, kStep);
  pfx_EmitterUpdateHandle(h, 0, kStep);
  pfx_EmitterSetRate(h, 0.0f);
  const PFX_ELEMENT& el = pfx_EmitterFromHandle(h)->ElementBuffer[0];
  // The order within a step is force, move, damp. Gravity brings 4 down to 3.925, the particle
  // moves with that undamped speed, and then damping of 1 multiplies velocity and speed by 0.97,
  // leaving about 3.807.
  const float v = 4.0f - 4.5f * kStep;
  EXPECT_NEAR(el.position[1], kStep * v, 1e-6f);
  EXPECT_NEAR(el.velocity[1], v * 0.97f, 1e-6f);
  EXPECT_NEAR(el.speed, v * 0.97f, 1e-6f);
  // An emptied force system contributes nothing.
  pfx_SystemDelete(&sys);
  // The emitter still refers to the deleted system here. Only damping acts in this step, hence a
  // second factor of 0.97 and no further pull.
  pfx_EmitterUpdateHandle(h, 0, kStep);
  EXPECT_NEAR(el.velocity[1], v * 0.97f * 0.97f, 1e-6f);
}

TEST_F(Emitter, TextureGivenLaterAppliesToLiveParticles) {
  const uint32_t h = MakeEmitter(2, 10.0f);
  pfx_EmitterUpdateHandle(h, 0, kStep);
  pfx_EmitterUpdateHandle(h, 0, kStep);
  // Written to the type after the particle was spawned. The quad must show it, so the texture is
  // read from the type when drawing and not fixed at spawn.
  pfx_ParticleFromHandle(type_)->texture = 42;
  pfx_FrameBegin();
  pfx_EmitterUpdateHandle(h, 1, 0.0f);
  ASSERT_EQ(pfx_State.count, 1u);
  EXPECT_EQ(pfx_State.PrimBuffer[0].texture, 42u);
}

TEST_F(Emitter, Refusals) {
  // The refusals come in a fixed order: null emitter, no element buffer, no particle type, no
  // colour function, no size function. Each step below supplies just what the last message asked
  // for, so the next refusal can show.
  LogCapture log;
  EXPECT_EQ(pfx_EmitterUpdate(nullptr, 2, kStep), 0u);
  EXPECT_TRUE(log.contains("pfx_EmitterUpdate: pEmitter==NULL"));
  uint32_t h = 0;
  ASSERT_EQ(pfx_EmitterCreate(&h), 1u);
  EXPECT_EQ(pfx_EmitterUpdateHandle(h, 2, kStep), 0u);
  EXPECT_TRUE(log.contains("pfx_EmitterUpdate: ElementBuffer has not been initiated"));
  // No element buffer of 0 elements.
  EXPECT_EQ(pfx_EmitterAllocateElementBuffer(h, 0), 0u);
  // This many elements times the size of one would overflow 32 bits. The refused call must leave
  // the buffer null.
  EXPECT_EQ(pfx_EmitterAllocateElementBuffer(h, 0xFFFFFFFFu), 0u);
  EXPECT_EQ(pfx_EmitterFromHandle(h)->ElementBuffer, nullptr);
  ASSERT_EQ(pfx_EmitterAllocateElementBuffer(h, 4), 1u);
  EXPECT_EQ(pfx_EmitterUpdateHandle(h, 2, kStep), 0u);
  EXPECT_TRUE(log.contains("pfx_EmitterUpdate: No Particle has been assigned to Emitter"));
  EXPECT_EQ(pfx_EmitterSetParticle(h, 0), 0u);
  EXPECT_EQ(pfx_EmitterSetParticle(h, 600), 0u);
  EXPECT_EQ(pfx_EmitterSetSystem(h, 3), 0u);

  uint32_t bare = 0;
  ASSERT_EQ(pfx_ParticleCreate(&bare), 1u);
  ASSERT_EQ(pfx_EmitterSetParticle(h, bare), 1u);
  EXPECT_EQ(pfx_EmitterUpdateHandle(h, 2, kStep), 0u);
  EXPECT_TRUE(log.contains("pfx_EmitterUpdate: Particle - missing ColourFunction"));
  pfx_ParticleSetColourFunction(bare, fixedColour);
  EXPECT_EQ(pfx_EmitterUpdateHandle(h, 2, kStep), 0u);
  EXPECT_TRUE(log.contains("pfx_EmitterUpdate: Particle - missing SizeFunction"));
  // Any other mode makes the refusal tests and does nothing.
  pfx_ParticleSetSizeFunction(bare, halfSize);
  EXPECT_EQ(pfx_EmitterUpdateHandle(h, 7, kStep), 1u);

  // A deleted type with live particles: refused, and a render-only update
  // reads nothing of the freed record.
  const uint32_t live = MakeEmitter(4, 10.0f);
  for (int i = 0; i < 3; ++i) pfx_EmitterUpdateHandle(live, 2, kStep);
  // Drops earlier messages, so the one checked below comes from the update after the type was
  // deleted.
  log.clear();
  pfx_ParticleDelete(&type_);
  pfx_FrameBegin();
  EXPECT_EQ(pfx_EmitterUpdateHandle(live, 1, 0.0f), 0u);
  EXPECT_TRUE(log.contains("pfx_EmitterUpdate: Assigned Particle doesn't exist"));
  EXPECT_EQ(pfx_State.count, 0u);

  // Settings are limited.
  ASSERT_EQ(pfx_EmitterSetRate(h, 500.0f), 1u);
  EXPECT_EQ(pfx_EmitterFromHandle(h)->rate, 300.0f);
  pfx_EmitterSetSpeed(h, -4.0f);
  EXPECT_EQ(pfx_EmitterFromHandle(h)->speed, 0.0f);
  pfx_EmitterSetOffset(h, 11.0f);
  EXPECT_EQ(pfx_EmitterFromHandle(h)->offset, 10.0f);
  // Deleting clears the handle it is given, so a copy is passed and h keeps the old value. Using
  // that stale handle must then be refused.
  uint32_t gone = h;
  EXPECT_EQ(pfx_EmitterDelete(&gone), 1u);
  EXPECT_EQ(gone, 0u);
  EXPECT_EQ(pfx_EmitterSetRate(h, 1.0f), 0u);
}

// A fountain under gravity with spread, spin, damping and inherited
// velocity: its quads after some frames.
std::vector<PRIM_QUAD> RunFountain(uint32_t type, uint32_t seed, int frames) {
  // Seeded before anything is spawned, so every random choice of the run comes from this seed. The
  // type's settings are all set again here, which makes a run independent of the one before.
  pfx_RandomSeed(seed);
  pfx_ParticleSetSizeFunction(type, growingSize);
  pfx_ParticleSetColourFunction(type, fadingColour);
  pfx_ParticleSetLife(type, 1.5f, 1.0f);
  pfx_ParticleSetSpin(type, 0.5f);
  pfx_ParticleSetDamping(type, 1.0f);
  pfx_ParticleSetInheritVelocity(type, 0.5f);
  uint32_t sys = 0, e = 0;
  pfx_SystemCreate(&sys);
  pfx_SystemAddForce(sys, "gravity", 0.0f, -1.0f, 0.0f, 4.5f);
  pfx_EmitterCreate(&e);
  pfx_EmitterAllocateElementBuffer(e, 100);
  pfx_EmitterResetMatrix(e);
  pfx_EmitterSetPosition(e, 0.0f, -1.0f, 12.0f);
  pfx_EmitterSetVelocity(e, 1.0f, 0.0f, 0.0f);
  pfx_EmitterSetSpeed(e, 6.0f);
  pfx_EmitterSetAngle1(e, 0.0f, 1.0f);
  pfx_EmitterSetAngle2(e, 0.8f, 0.3f);
  pfx_EmitterSetRate(e, 120.0f);
  pfx_EmitterSetParticle(e, type);
  pfx_EmitterSetSystem(e, sys);
  pfx_EmitterStart(e);
  for (int i = 0; i < frames; ++i) {
    // Empties the quad list each frame, so what is left after the loop is the last frame only.
    pfx_FrameBegin();
    pfx_EmitterUpdateHandle(e, 2, kStep);
  }
  // Copied out because the next run writes to the same PrimBuffer.
  std::vector<PRIM_QUAD> quads(pfx_State.PrimBuffer, pfx_State.PrimBuffer + pfx_State.count);
  pfx_EmitterDelete(&e);
  pfx_SystemDelete(&sys);
  return quads;
}

TEST_F(Emitter, SeededRunRepeatsExactly) {
  const std::vector<PRIM_QUAD> a = RunFountain(type_, 1234, 120);
  const std::vector<PRIM_QUAD> b = RunFountain(type_, 1234, 120);
  const std::vector<PRIM_QUAD> c = RunFountain(type_, 99, 120);
  // Guards the comparison below: two empty runs would match without proving anything.
  ASSERT_GT(a.size(), 30u);
  ASSERT_EQ(a.size(), b.size());
  EXPECT_EQ(std::memcmp(a.data(), b.data(), a.size() * sizeof(PRIM_QUAD)), 0);
  // The size test must come first. When the counts differ it ends the expression, so memcmp does
  // not read past the end of c.
  EXPECT_TRUE(a.size() != c.size() ||
              std::memcmp(a.data(), c.data(), a.size() * sizeof(PRIM_QUAD)) != 0);
}

TEST_F(Emitter, FramesAllocateNothing) {
  uint32_t handles[50];
  // All creation and buffer allocation happens before the budget is closed. At 60 a second each
  // emitter can spawn once per frame and has 40 slots, so 120 frames also cover the ring wrapping
  // round.
  for (uint32_t& h : handles) h = MakeEmitter(40, 20.0f, 60.0f);
  LogCapture log;
  MemoryBudget budget;
  budget.Allow(0);  // any allocation from here on fails and is reported
  for (int frame = 0; frame < 120; ++frame) {
    pfx_FrameBegin();
    pfx_FrameSetCamera();
    pfx_FrameSetFog();
    for (uint32_t h : handles) ASSERT_EQ(pfx_EmitterUpdateHandle(h, 2, kStep), 1u);
  }
  // A refused allocation would be reported in the log, so an empty log covers both allocations and
  // update errors. The live count below shows that the emitters were really working.
  EXPECT_TRUE(log.all().empty());
  EXPECT_GT(pfx_EmitterFromHandle(handles[0])->liveCount, 30u);
}

}  // namespace
