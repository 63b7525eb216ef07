// kt_view's effect scenes: the one chosen, its car object and the camera
// that follows it.
#include "tools/view/ViewEffects.h"

#include <cmath>

#include "PC/Source/3DEngine/GeoEngine/GeoEngine.h"
#include "tools/view/ViewEffectsScenes.h"

namespace {

constexpr double kCarStart = 30.0;  // metres past the front of the grid

struct Scene {
  VIEW_EFFECTS kind = VIEW_EFFECTS_NONE;
  GE_HANDLE car = 0;  // the car's engine object
  GE_MATRIX carMatrix{};
  // The frame of the last view_EffectsStep, from which the next call works out how many steps to
  // run.
  uint32_t lastFrame = 0;
};
// The one scene at a time, shared by all the functions below. Its kind decides which scene's
// functions they call.
Scene g;

// A chase camera behind the car's direction of travel.
GE_MATRIX Chase(const GE_MATRIX& car, float back, float up) {
  // Only the level part of the heading is used, so the camera does not swing up and down as the
  // car pitches.
  float f[3] = {car.forward[0], 0.0f, car.forward[2]};
  const float l = std::sqrt(f[0] * f[0] + f[2] * f[2]);
  if (l > 0) f[0] /= l, f[2] /= l;
  GE_MATRIX m{};
  for (int c = 0; c < 3; ++c) m.position[c] = car.position[c] - back * f[c];
  m.position[1] += up;
  // Aims 6 m ahead of the car at the height of its origin. With back 9 and up 3.2 that is 15 m
  // along and 3.2 m down, about 12 degrees.
  float fw[3] = {car.position[0] + 6.0f * f[0] - m.position[0], car.position[1] - m.position[1],
                 car.position[2] + 6.0f * f[2] - m.position[2]};
  const float fl = std::sqrt(fw[0] * fw[0] + fw[1] * fw[1] + fw[2] * fw[2]);
  for (float& x : fw) x /= fl;
  float r[3] = {fw[2], 0.0f, -fw[0]};
  const float rl = std::sqrt(r[0] * r[0] + r[2] * r[2]);
  r[0] /= rl, r[2] /= rl;
  const float u[3] = {fw[1] * r[2] - fw[2] * r[1], fw[2] * r[0] - fw[0] * r[2], fw[0] * r[1] - fw[1] * r[0]};
  for (int c = 0; c < 3; ++c) m.right[c] = r[c], m.up[c] = u[c], m.forward[c] = fw[c];
  return m;
}

}  // namespace

int view_EffectsStart(VIEW_EFFECTS kind, VIEW_TRACK* track, std::string* error) {
  g = Scene{};
  // Set before the scene starts, so that after a failed start view_EffectsStop still calls that
  // scene's stop function.
  g.kind = kind;
  if (kind == VIEW_EFFECTS_NONE) return 1;
  // The scene runs down the road from past the grid.
  const double start = view_TrackGridFront(*track) + kCarStart;
  const bool ok = kind == VIEW_EFFECTS_PARTICLES ? view_ParticlesStart(track, start, error)
                                                 : view_SkidStart(track, start, error);
  if (!ok) return 0;
  g.car = view_StandInCar(kind == VIEW_EFFECTS_PARTICLES ? 0xFF2050B0u : 0xFFD8D8D0u);
  if (!g.car) {
    *error = "no car object";
    return 0;
  }
  ge_ObjectPutWorld(g.car, track->world);
  return 1;
}

void view_EffectsStep(uint32_t frame, GE_MATRIX* camera) {
  if (g.kind == VIEW_EFFECTS_NONE) return;
  // Frames passed since the last call: from 10 to 13 gives 3 steps. A repeated or earlier frame
  // gives 0, where the unsigned subtraction would wrap to a huge count.
  const uint32_t steps = frame > g.lastFrame ? frame - g.lastFrame : 0;
  g.lastFrame = frame;
  if (g.kind == VIEW_EFFECTS_PARTICLES) view_ParticlesStep(frame, steps, &g.carMatrix);
  else view_SkidStep(frame, steps, &g.carMatrix);
  // The scene's step has just filled carMatrix, so the car and the chase camera both use this
  // frame's position.
  ge_ObjectSetMatrix(g.car, &g.carMatrix.right[0]);
  if (camera) *camera = Chase(g.carMatrix, g.kind == VIEW_EFFECTS_SKID ? 11.0f : 9.0f, 3.2f);
}

void view_EffectsDraw() {
  if (g.kind == VIEW_EFFECTS_PARTICLES) view_ParticlesDraw();
  if (g.kind == VIEW_EFFECTS_SKID) view_SkidDraw();
}

void view_EffectsStop() {
  if (g.kind == VIEW_EFFECTS_PARTICLES) view_ParticlesStop();
  if (g.kind == VIEW_EFFECTS_SKID) view_SkidStop();
  // Back to no scene, so a second stop or a later draw does nothing.
  g = Scene{};
}

// Must be called before view_EffectsStop, which clears the kind and leaves only the empty text.
std::string view_EffectsSummary() {
  if (g.kind == VIEW_EFFECTS_PARTICLES) return view_ParticlesSummary();
  if (g.kind == VIEW_EFFECTS_SKID) return view_SkidSummary();
  return "";
}
