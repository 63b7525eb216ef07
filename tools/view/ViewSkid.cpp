// kt_view's skid scene: a car driven by the game's physics step from a
// control script (pedals and handbrake, the steering following the road),
// laying skid marks where its wheels lock, spin or slide.
#include <cmath>
#include <cstdio>
#include <vector>

#include "PC/Source/3DEngine/DRender/DRenderTexture.h"
#include "PC/Source/3DEngine/skid/skidmark.h"
#include "Source/g_car_engine.h"
#include "Source/g_car_surface.h"
#include "PC/Source/Main/main_Databases.h"
#include "tools/drive/DriveRun.h"
#include "tools/view/ViewCamera.h"
#include "tools/view/ViewEffectsScenes.h"

namespace {

// The skid car's control script: pedals and handbrake; the steering
// follows the road, with the script's steer added (the flicks that start
// slides).
const char kSkidScript[] =
    "gearbox automatic\n"
    "at 0 throttle=1 brake=0\n"
    "at 3.0 throttle=0 brake=1\n"            // a locked-wheel stop from speed
    "at 3.6 throttle=1 brake=0\n"
    "at 5.5 throttle=0 brake=1 steer=0.3\n"  // locked and turning in
    "at 6.1 throttle=1 brake=0 steer=0\n"
    "at 8.0 throttle=0 handbrake=1 steer=-0.8\n"  // a handbrake slide
    "at 8.6 throttle=1 handbrake=0 steer=0\n"
    "at 10.5 throttle=0 brake=1\n"
    "at 11.1 throttle=1 brake=0\n"
    "end 3600\n";

struct Skid {
  VIEW_TRACK* track = nullptr;
  double start = 0;
  DRIVE_CAR* drive = nullptr;
  WCOL_MAP* map = nullptr;
  DRIVE_SCRIPT script;
  size_t nextEvent = 0;
  CAR_CONTROLS held{};
  uint64_t ticks = 0;
  uint32_t skidType[CAR_WHEELS] = {};
  uint32_t skidTextures[CAR_WHEELS] = {};
  uint32_t wheels[CAR_WHEELS] = {};
  uint32_t skiddingFrames = 0;  // frames in which a wheel laid a mark
  bool skidding = false;
  float topSpeed = 0;
};
Skid g;

bool Start(std::string* error) {
  if (!skidmark_Init()) {
    *error = "skidmark_Init failed";
    return false;
  }
  std::string why;
  if (!drive_ScriptParse(kSkidScript, &g.script, &why)) {
    *error = "skid script: " + why;
    return false;
  }
  // The track's own collision map and the package's first car.
  g.map = g.track->map;
  if (!g.map || !main_Databases.cars || main_Databases.carCount == 0) {
    *error = "no collision map or car catalogue for the skid car";
    return false;
  }
  static std::vector<CAR_DATA> catalogue;
  catalogue.assign(main_Databases.cars, main_Databases.cars + main_Databases.carCount);
  g.drive = new DRIVE_CAR;
  const uint32_t tyre = g.track->info.tyreType < 3 ? g.track->info.tyreType : 0;
  if (!drive_CarSetup(g.drive, &catalogue[0], g.map, tyre, g.script.transmission)) {
    *error = "the skid car's set-up was refused";
    return false;
  }
  float p[3], f[3];
  view_RoadPoint(g.track->road, g.start, p, f);
  drive_CarPlace(g.drive, p[0], p[1] + 0.7f, p[2], std::atan2(f[0], f[2]));
  car_RandomSeed(CAR_RANDOM_SEED);
  g.drive->sim.raceTime = 0;
  for (int i = 0; i < DRIVE_SETTLE_STEPS; ++i) drive_Step(g.drive, CAR_MODE_SETTLE);
  // The tyre marks of the surface the track's tyres are for.
  const uint32_t tyres = track_TyreType(&g.track->info);
  const char* texture = tyres <= 1 ? "data\\fx\\skid_asphalt.tga"
                        : tyres == 2 ? "data\\fx\\skid_gravel.tga"
                                     : "data\\fx\\skid_snow.tga";
  for (int w = 0; w < CAR_WHEELS; ++w) {
    skidmark_TypeCreate(&g.skidType[w]);
    skidmark_TypeSetColour(g.skidType[w], 100.0f, 0.0f, 0.0f, 0.0f);
    skidmark_TypeSetTexture(g.skidType[w], texture, 1.0f);
    SKIDMARK_TYPE* t = nullptr;
    if (skidmark_TypeGetPointer(g.skidType[w], &t)) g.skidTextures[w] = t->texture;
    skidmark_GeneratorCreate(&g.wheels[w], 50);
    skidmark_GeneratorSetSide(g.wheels[w], 1.0f, 0.0f, 0.0f);
    skidmark_GeneratorSetWidth(g.wheels[w], 0.12f);
    skidmark_GeneratorSetMinLength(g.wheels[w], 0.5f);
    skidmark_GeneratorSetMaxLength(g.wheels[w], 5.0f);
    skidmark_GeneratorSetType(g.wheels[w], g.skidType[w]);
  }
  return true;
}

// The steering that keeps the car on the road: aim at the centre line a
// speed-dependent distance ahead.
float RoadSteer(const DRIVE_CAR* car) {
  const GE_MATRIX* m = car->physics.body.matrix;
  const float* pos = m->position;
  const double s = view_RoadDistance(g.track->road, pos[0], pos[2]);
  float aim[3], f[3];
  view_RoadPoint(g.track->road, s + 8.0 + 0.35 * car->physics.speedKmh / 3.6, aim, f);
  const float dx = aim[0] - pos[0], dz = aim[2] - pos[2];
  const float side = dx * m->right[0] + dz * m->right[2];
  const float ahead = dx * m->forward[0] + dz * m->forward[2];
  const float angle = std::atan2(side, ahead > 0.1f ? ahead : 0.1f);
  const float steer = angle * 2.5f;
  return steer > 1.0f ? 1.0f : (steer < -1.0f ? -1.0f : steer);
}

// The skid marks of a wheel as the effects lay them: on tarmac from the
// wheel's slide (effect level a) and its spin or lock (signed effect b),
// on loose surfaces and snow wherever it rolls, more where it slides.
bool Tarmac(uint32_t surface) { return surface == SURFACE_TARMAC || surface == 29; }
bool Loose(uint32_t surface) {
  return surface == 0 || surface == 2 || surface == 4 || surface == 6 || surface == 7 || surface == 8 ||
         surface == 17 || surface == 28;
}

void SkidWheel(uint32_t w) {
  const WHEEL_CONTACT& c = g.drive->contact[w];
  const float a = c.effectLevel, b = c.spinEffect;
  const float speed = g.drive->physics.speedKmh / 3.6f;
  bool on = false;
  float alpha = 0, red = 0, green = 0, blue = 0;
  const uint32_t surface = c.surfaceId;
  if (Tarmac(surface)) {
    if (b < -0.8f) alpha = -3.0f * b * speed, on = true;
    else if (b > 0.05f) alpha = 200.0f * b, on = true;
    if (a > 0.98f) on = true, alpha += (a - 0.95f) * 1200.0f + 10.0f;
    if (alpha > 250.0f) alpha = 250.0f;
  } else if (Loose(surface) && speed > 0.5f) {
    const bool snow = surface == 7 || surface == 8;
    red = snow ? 150.0f : 75.0f, green = snow ? 160.0f : 60.0f, blue = snow ? 175.0f : 40.0f;
    alpha = std::fmin(100.0f * b * b + 50.0f * a * a + 15.0f, 255.0f);
    on = true;
  }
  const GE_MATRIX* m = g.drive->physics.body.matrix;
  skidmark_TypeSetColour(g.skidType[w], alpha, red, green, blue);
  skidmark_GeneratorSetPosition(g.wheels[w], c.contactPos[0], c.contactPos[1] + 0.05f, c.contactPos[2]);
  skidmark_GeneratorSetSide(g.wheels[w], m->forward[2], m->forward[1], -m->forward[0]);
  if (on) skidmark_GeneratorStart(g.wheels[w]);
  else skidmark_GeneratorStop(g.wheels[w]);
  skidmark_GeneratorUpdateHandle(g.wheels[w]);
  if (on) g.skidding = true;
}

void SkidStep(uint32_t frame) {
  // The physics at 160 steps a second up to the frame's time.
  const uint64_t until = uint64_t(frame) * 160 / 60;
  for (; g.ticks < until; ++g.ticks) {
    const double now = double(g.ticks) / 160.0;
    const uint32_t shift = drive_ScriptControls(g.script, &g.nextEvent, now, &g.held);
    CAR_CONTROLS c = g.held;
    const float steer = RoadSteer(g.drive) + g.held.steer;
    c.steer = steer > 1.0f ? 1.0f : (steer < -1.0f ? -1.0f : steer);
    c.bits |= shift;
    g.drive->physics.controls = c;
    g.drive->sim.raceTime = uint32_t(g.ticks * 10000 / 160);
    drive_Step(g.drive, CAR_MODE_RACE);
  }
  if (g.drive->physics.speedKmh > g.topSpeed) g.topSpeed = g.drive->physics.speedKmh;
}

}  // namespace

bool view_SkidStart(VIEW_TRACK* track, double start, std::string* error) {
  g = Skid{};
  g.track = track;
  g.start = start;
  return Start(error);
}

void view_SkidStep(uint32_t frame, uint32_t steps, GE_MATRIX* car) {
  for (uint32_t i = 0; i < steps; ++i) {
    SkidStep(frame - steps + i + 1);
    g.skidding = false;
    for (uint32_t w = 0; w < CAR_WHEELS; ++w) SkidWheel(w);
    if (g.skidding) ++g.skiddingFrames;
  }
  *car = *g.drive->physics.body.matrix;
}

void view_SkidDraw() {
  skidmark_FrameBegin();
  skidmark_FrameSetCamera();
  skidmark_FrameSetFog();
  for (uint32_t w : g.wheels) skidmark_GeneratorUpdateHandle(w);
}

void view_SkidStop() {
  // The types' texture goes with the scene (releasing it twice is harmless).
  for (uint32_t w = 0; w < CAR_WHEELS; ++w)
    if (g.skidTextures[w]) drender_ReleaseTexture(g.skidTextures[w]);
  skidmark_Shutdown();
  delete g.drive;
  g = Skid{};
}

std::string view_SkidSummary() {
  uint32_t quads = 0;
  PRIM_QUAD* q = nullptr;
  skidmark_GetPrimBuffer(&quads, &q);
  char line[160];
  std::snprintf(line, sizeof line, "skid: car at %.0f km/h (top %.0f), skidding %u frames, %u skid quads drawn",
                g.drive ? g.drive->physics.speedKmh : 0.0f, g.topSpeed, g.skiddingFrames, quads);
  return line;
}
