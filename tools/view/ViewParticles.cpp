// kt_view's particle scene: a fountain of four jets beside the road and a
// car, scripted along the road at a steady speed, trailing dust.
#include <cmath>
#include <cstdio>

#include "PC/Source/3DEngine/DRender/DRenderTexture.h"
#include "PC/Source/3DEngine/pfx/pfx.h"
#include "tools/view/ViewCamera.h"
#include "tools/view/ViewEffectsScenes.h"

namespace {

// The dust car's speed along the road and the fountain's place ahead.
constexpr float kDustCarSpeed = 14.0f;
// Measured along the road from the scene's start distance, like the car's own travel.
constexpr double kFountainAhead = 45.0;

// The whole state of the scene, handles included. A handle of 0 means not created, which Start
// tests for at its end.
struct Particles {
  VIEW_TRACK* track = nullptr;
  double start = 0;
  uint32_t dropType = 0, dustType = 0, gravity = 0, air = 0;
  uint32_t fountain[4] = {}, dust = 0;
  GE_MATRIX car{};
};
Particles g;

// Particle looks over their life (fraction 0..1).
void DropSize(float* x, float* y, float, float) { *x = *y = 0.16f; }
// Opacity falls slowly at first, then fast: 0.85 at birth, about 0.64 at half life, 0 at the end.
void DropColour(float* a, float* r, float* gr, float* b, float life, float) {
  *r = 0.45f, *gr = 0.65f, *b = 1.0f;
  *a = 0.85f * (1.0f - life * life);
}
// A puff grows from 0.5 to 2.7 over its life.
void DustSize(float* x, float* y, float life, float) { *x = *y = 0.5f + 2.2f * life; }
// The last factor fades the puff in over the first eighth of its life, so it does not pop up at
// full strength: opacity is 0 at birth, about 0.48 at 0.125, then falls evenly to 0.
void DustColour(float* a, float* r, float* gr, float* b, float life, float) {
  *r = *gr = *b = 1.0f;
  *a = 0.55f * (1.0f - life) * std::fmin(1.0f, life * 8.0f);
}

bool Start(std::string* error) {
  const char* fail = nullptr;
  if (!pfx_Init()) fail = "pfx_Init failed";
  // A fixed seed, so runs start from the same random state.
  pfx_RandomSeed(1);
  pfx_ParticleCreate(&g.dropType);
  pfx_ParticleSetTexture(g.dropType, "data\\fx\\champagne.tga", 1.0f);
  pfx_ParticleSetLife(g.dropType, 1.6f, 0.4f);
  pfx_ParticleSetSizeFunction(g.dropType, DropSize);
  pfx_ParticleSetColourFunction(g.dropType, DropColour);
  pfx_ParticleSetColour(g.dropType, 1.0f, 1.0f, 1.0f);
  pfx_ParticleCreate(&g.dustType);
  const uint32_t location = track_Location(&g.track->info);
  // Location 2 gets the snow cloud, every other location the smoke.
  const char* dustTexture = location == 2 ? "data\\fx\\swe_bigsnowcloud.tga" : "data\\fx\\usa_smoke.tga";
  pfx_ParticleSetTexture(g.dustType, dustTexture, 1.0f);
  pfx_ParticleSetLife(g.dustType, 2.5f, 0.8f);
  pfx_ParticleSetSizeFunction(g.dustType, DustSize);
  pfx_ParticleSetColourFunction(g.dustType, DustColour);
  pfx_ParticleSetColour(g.dustType, 1.0f, 1.0f, 1.0f);
  pfx_ParticleSetSpin(g.dustType, 0.2f);
  pfx_ParticleSetDamping(g.dustType, 1.0f);
  pfx_ParticleSetInheritVelocity(g.dustType, 0.2f);
  pfx_SystemCreate(&g.gravity);
  pfx_SystemAddForce(g.gravity, "gravity", 0.0f, -1.0f, 0.0f, 9.81f);
  pfx_SystemCreate(&g.air);
  pfx_SystemAddForce(g.air, "lift", 0.0f, 1.0f, 0.0f, 0.4f);
  pfx_SystemAddForce(g.air, "wind", 1.0f, 0.0f, 0.3f, 0.3f);

  // The fountain beside the road ahead: jets up, falling back. An emitter
  // spawns at most one particle per update, so four make the spray.
  float p[3], f[3];
  view_RoadPoint(g.track->road, g.start + kFountainAhead, p, f);
  const VIEW_ROAD_POINT& near = view_RoadPointNear(g.track->road, g.start + kFountainAhead);
  // Puts the jets 2 beyond the road's edge: a half width of 4 gives 6 from the centre line.
  const float side = near.halfWidth + 2.0f;
  // By reference, so that each new handle lands in g.fountain.
  for (uint32_t& jet : g.fountain) {
    pfx_EmitterCreate(&jet);
    pfx_EmitterAllocateElementBuffer(jet, 120);
    pfx_EmitterResetMatrix(jet);
    pfx_EmitterSetPosition(jet, p[0] + float(near.ux) * side, p[1] + 0.3f, p[2] + float(near.uz) * side);
    pfx_EmitterSetSpeed(jet, 8.5f);
    pfx_EmitterSetAngle1(jet, 0.0f, 1.0f);
    pfx_EmitterSetAngle2(jet, 0.82f, 0.1f);
    pfx_EmitterSetRate(jet, 60.0f);
    pfx_EmitterSetParticle(jet, g.dropType);
    pfx_EmitterSetSystem(jet, g.gravity);
    pfx_EmitterStart(jet);
  }

  // The dust behind the car, in the car's frame: from the back, up and out.
  pfx_EmitterCreate(&g.dust);
  pfx_EmitterAllocateElementBuffer(g.dust, 160);
  // Relative to the car, unlike the jets' world position: view_ParticlesStep hands this emitter
  // the car's matrix.
  pfx_EmitterSetPosition(g.dust, 0.0f, -0.3f, -2.2f);
  pfx_EmitterSetSpeed(g.dust, 2.0f);
  pfx_EmitterSetAngle1(g.dust, 0.5f, 0.25f);   // backwards, spread
  pfx_EmitterSetAngle2(g.dust, 0.3f, 0.2f);
  pfx_EmitterSetRate(g.dust, 40.0f);
  pfx_EmitterSetParticle(g.dust, g.dustType);
  pfx_EmitterSetSystem(g.dust, g.air);
  pfx_EmitterStart(g.dust);
  if (!fail && (!g.dropType || !g.dustType || !g.fountain[3] || !g.dust)) fail = "particle set-up failed";
  if (fail) *error = fail;
  return !fail;
}

}  // namespace

// Clearing g first zeroes the handles that Start checks.
bool view_ParticlesStart(VIEW_TRACK* track, double start, std::string* error) {
  g = Particles{};
  g.track = track;
  g.start = start;
  return Start(error);
}

// The car's place comes from frame alone, not from the previous call, while the emitters advance
// by steps. Half a second of frames puts the car 7 past the start.
void view_ParticlesStep(uint32_t frame, uint32_t steps, GE_MATRIX* car) {
  // The scripted car: a steady speed along the road, on its surface.
  const double s = g.start + kDustCarSpeed * VIEW_FRAME_SECONDS * frame;
  float p[3], f[3];
  view_RoadPoint(g.track->road, s, p, f);
  GE_MATRIX m{};
  for (int c = 0; c < 3; ++c) m.forward[c] = f[c];
  // Forward turned a quarter in the ground plane, so the car never rolls: forward (0, 0, 1) gives
  // right (1, 0, 0).
  m.right[0] = f[2], m.right[1] = 0, m.right[2] = -f[0];
  // On a slope the flat part of forward is shorter than 1, so right is scaled back to unit length.
  const float rl = std::sqrt(m.right[0] * m.right[0] + m.right[2] * m.right[2]);
  m.right[0] /= rl, m.right[2] /= rl;
  // Forward cross right, which points up; swapping the operands would turn the car's up axis down.
  m.up[0] = f[1] * m.right[2] - f[2] * m.right[1];
  m.up[1] = f[2] * m.right[0] - f[0] * m.right[2];
  m.up[2] = f[0] * m.right[1] - f[1] * m.right[0];
  m.position[0] = p[0], m.position[1] = p[1] + 0.45f, m.position[2] = p[2];
  g.car = m;
  *car = m;
  // Set before the updates below, so all steps of one call emit from this frame's pose. The matrix
  // passed is the copy in g, which outlives this call.
  pfx_EmitterSetMatrix(g.dust, &g.car);
  pfx_EmitterSetVelocity(g.dust, f[0] * kDustCarSpeed, f[1] * kDustCarSpeed, f[2] * kDustCarSpeed);
  // The emitters simulate every frame that passed (and draw in view_ParticlesDraw).
  for (uint32_t i = 0; i < steps; ++i) {
    for (uint32_t jet : g.fountain) pfx_EmitterUpdateHandle(jet, 0, VIEW_FRAME_SECONDS);
    pfx_EmitterUpdateHandle(g.dust, 0, VIEW_FRAME_SECONDS);
  }
}

void view_ParticlesDraw() {
  // Frame, camera and fog are set before the emitters fill their quads.
  pfx_FrameBegin();
  pfx_FrameSetCamera();
  pfx_FrameSetFog();
  // The 1 asks for drawing, where view_ParticlesStep passes 0 to simulate.
  for (uint32_t jet : g.fountain) pfx_EmitterUpdateHandle(jet, 1, VIEW_FRAME_SECONDS);
  pfx_EmitterUpdateHandle(g.dust, 1, VIEW_FRAME_SECONDS);
}

void view_ParticlesStop() {
  // The types' textures go with the scene.
  for (uint32_t type : {g.dropType, g.dustType}) {
    PFX_PARTICLE* p = nullptr;
    // Done before pfx_Shutdown, while the types can still be looked up by handle.
    if (pfx_ParticleGetPointer(type, &p)) drender_ReleaseTexture(p->texture);
  }
  pfx_Shutdown();
  g = Particles{};
}

// Call before view_ParticlesStop, which clears the handles the live counts are read through.
std::string view_ParticlesSummary() {
  uint32_t fountain = 0;
  for (uint32_t jet : g.fountain) {
    PFX_EMITTER* e = nullptr;
    if (pfx_EmitterGetPointer(jet, &e)) fountain += e->liveCount;
  }
  PFX_EMITTER* d = nullptr;
  pfx_EmitterGetPointer(g.dust, &d);
  uint32_t quads = 0;
  PRIM_QUAD* q = nullptr;
  pfx_GetPrimBuffer(&quads, &q);
  char line[160];
  std::snprintf(line, sizeof line, "particles: fountain %u live, dust %u live, %u quads drawn", fountain,
                d ? d->liveCount : 0, quads);
  return line;
}
