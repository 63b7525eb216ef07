// The race's visual effects glue: what the effects read of each car, worked
// out from the car's physics once per displayed frame. Nothing here writes
// to a car: the race runs the same with or without effects.
#include "Source/g_draw_effects.h"

#include <cmath>
#include <cstring>

#include "PC/Source/3DEngine/GeoDraw/GeoDraw.h"
#include "PC/Source/Draw/fx.h"
#include "PC/Source/Game/game_CarModels.h"
#include "Source/g_Log.h"
#include "Source/g_camera.h"
#include "Source/g_car_race.h"
#include "Source/g_gamelogic.h"
#include "Source/g_main.h"
#include "Source/g_script.h"
#include "Source/g_view.h"

namespace {

FX_CAR_INPUT g_cars[FX_MAX_CARS];
bool g_haveLast[FX_MAX_CARS];

// Where a car's lights sit in its body frame (x right, y up, z forward):
// headlights, tail lights, brake lights, reversing lights, left then right.
// They sit just outside the body, so that its own faces do not hide them.
const float kLights[8][3] = {{-0.62f, 0.05f, 2.3f}, {0.62f, 0.05f, 2.3f},  {-0.66f, 0.12f, -2.3f},
                             {0.66f, 0.12f, -2.3f}, {-0.55f, 0.16f, -2.32f}, {0.55f, 0.16f, -2.32f},
                             {-0.35f, 0.1f, -2.32f},  {0.35f, 0.1f, -2.32f}};

void toWorld(const GE_MATRIX& m, const float p[3], float out[3]) {
  for (int k = 0; k < 3; ++k)
    out[k] = m.position[k] + p[0] * m.right[k] + p[1] * m.up[k] + p[2] * m.forward[k];
}

// The car's wheel as the effects see it: the surface under it while it
// touches the ground, its slide values and its contact point.
void wheel(const CAR_PHYSICS& p, uint32_t w, FX_WHEEL* out) {
  const PHY_WHEEL& wh = p.wheels[w];
  const bool ground = (p.flags & (CAR_FLAG_WHEEL0_GROUND << w)) != 0;
  out->surface = ground ? wh.probe.hitSurface : -1;
  out->a = std::isfinite(wh.slipTan) ? wh.slipTan : 0.0f;
  out->b = std::isfinite(wh.slipRatio) ? wh.slipRatio : 0.0f;
  if (wh.matrix) {
    for (int k = 0; k < 3; ++k) out->contact[k] = wh.matrix->position[k] - p.wheelRadius * wh.matrix->up[k];
  } else if (p.body.matrix) {
    toWorld(*p.body.matrix, wh.mount, out->contact);
  }
}

void fill(uint32_t i, const CAR& car, uint32_t light) {
  FX_CAR_INPUT& c = g_cars[i];
  float last[4][3];
  std::memcpy(last, c.lights, sizeof last);
  c = FX_CAR_INPUT{};
  const CAR_PHYSICS& p = car.physics;
  c.human = car.controller == CAR_HUMAN;
  c.playerName = i < PREFS_PLAYERS ? game_Globals.prefs.playerName[i] : nullptr;
  c.out = (car.flags & CAR_RACE_FLAG_HIDDEN) != 0;
  c.body = p.body.matrix;
  c.exterior = i < GAME_CAR_MODELS ? game_CarModels[i].exterior : 0;
  const float* v = p.body.velocity;
  const float speed = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  const float forward = p.body.localVelocity[2];
  c.speed = forward < 0.0f ? -speed : speed;
  if (speed > 0.05f)
    for (int k = 0; k < 3; ++k) c.heading[k] = v[k] / speed;
  else if (p.body.matrix)
    for (int k = 0; k < 3; ++k) c.heading[k] = p.body.matrix->forward[k];
  c.gear = p.gear;
  c.brake = p.brake;
  // The light of the track at the car, from its light slot.
  const uint32_t before = camera_LightSlotSet(i);
  const float* lit = camera_LightAtPoint(0.0f, 0.0f);
  camera_LightSlotSet(before);
  for (int k = 0; k < 3; ++k) c.lightColour[k] = lit ? lit[k] : 1.0f;
  if (p.body.matrix) {
    const GE_MATRIX& m = *p.body.matrix;
    const float engine[3] = {0.0f, 0.1f, 1.3f}, exhaust[3] = {0.45f, -0.3f, -2.15f};
    toWorld(m, engine, c.enginePoint);
    toWorld(m, exhaust, c.exhaustPoint);
    for (int l = 0; l < 8; ++l) {
      toWorld(m, kLights[l], c.lights[l]);
      const float s = l < 2 ? 1.0f : -1.0f;
      for (int k = 0; k < 3; ++k) c.lightDirection[l][k] = s * m.forward[k];
    }
  }
  if (g_haveLast[i]) std::memcpy(c.lightsLast, last, sizeof last);
  else std::memcpy(c.lightsLast, c.lights, sizeof c.lightsLast);
  g_haveLast[i] = true;
  // Overrun pops while the engine runs high off the throttle, a big pop
  // at a fast shift up.
  if (p.throttle < 0.05f && p.rpm > 5200.0f) c.backfireBits |= 2u;
  if (p.shiftState == 1 && p.rpm > 6000.0f) c.backfireBits |= 1u;
  c.damageBits = car.area.brokenMask;
  for (uint32_t w = 0; w < 4; ++w) wheel(p, w, &c.wheels[w]);
  c.engineSmoke = 0.0f;
  c.wind[0] = 1.0f, c.wind[1] = 0.0f, c.wind[2] = 1.0f;
  c.windStrength = 5.0f;
  c.weather = light == 1 ? 1.0f : 0.0f;
  c.watchedCar = car.watchedCar;
}

uint32_t update(uint32_t clock, const CAMERA_STATE* view0) {
  if (!fx_EffectsInitialised() || !game_Globals.players) return 0;
  const uint32_t n = game_CarCount;
  if (n > FX_MAX_CARS) return 0;
  for (uint32_t i = 0; i < n; ++i) fill(i, game_Globals.players[i], event_State.light);
  FX_FRAME_INPUT f{};
  f.clock = clock;
  f.followed = -1;
  if (view0 && view0->followed) {
    const ptrdiff_t k = view0->followed - game_Globals.players;
    if (k >= 0 && k < ptrdiff_t(n)) f.followed = int32_t(k);
  }
  f.cameraMode = view0 ? view0->effectiveMode : 0;
  f.carCount = n;
  f.cars = g_cars;
  gd_SetHiddenMode(fx_HiddenModeName(&f));
  return fx_EffectsPlatform(&f);
}

}  // namespace

int draw_EffectsInit() {
  for (bool& b : g_haveLast) b = false;
  const uint32_t cars = game_CarCount < FX_MAX_CARS ? uint32_t(game_CarCount) : uint32_t(FX_MAX_CARS);
  if (!fx_EffectsInitPlatform(event_State.location, event_State.light, event_State.track, cars,
                              gd_GetFxFilterMode())) {
    LOG_CALLED_BY();
    return 0;
  }
  return 1;
}

void draw_EffectsExit() { fx_EffectsExitPlatform(); }

uint32_t draw_EffectsUpdate(uint32_t clock, GAME_VIEW* views, uint32_t count) {
  return update(clock, views && count ? &views[0].camera : nullptr);
}

uint32_t draw_EffectsUpdateCamera(uint32_t clock, const CAMERA_STATE* view0) { return update(clock, view0); }

void draw_EffectsCarMaps(const GE_HANDLE* exteriors, uint32_t cars) { fx_CarMapsSetPlatform(exteriors, cars); }
