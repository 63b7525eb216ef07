// kt_view's effect scenes.
#include "tools/view/ViewEffects.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include "PC/Source/3DEngine/DRender/DRenderTexture.h"
#include "PC/Source/3DEngine/GeoEngine/GeoEngine.h"
#include "PC/Source/3DEngine/pfx/pfx.h"
#include "PC/Source/3DEngine/skid/skidmark.h"
#include "Source/g_car_engine.h"
#include "Source/g_car_surface.h"
#include "tools/databuild/DemoDatabases.h"
#include "tools/drive/DriveRun.h"
#include "tools/view/ViewCamera.h"

namespace {

// The dust car's speed along the road and the fountain's place ahead.
constexpr float kDustCarSpeed = 14.0f;
constexpr double kCarStart = 30.0;  // metres past the first camera's start
constexpr double kFountainAhead = 45.0;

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

struct Scene {
  VIEW_EFFECTS kind = VIEW_EFFECTS_NONE;
  VIEW_TRACK* track = nullptr;
  double start = 0;      // road distance of the car at frame 0
  GE_HANDLE car = 0;     // the car's engine object
  GE_MATRIX carMatrix{};
  // Particles.
  uint32_t dropType = 0, dustType = 0, gravity = 0, air = 0;
  uint32_t fountain[4] = {}, dust = 0;
  // Skid marks.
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
  uint32_t lastFrame = 0;
};
Scene g;

// Particle looks over their life (fraction 0..1).
void DropSize(float* x, float* y, float, float) { *x = *y = 0.16f; }
void DropColour(float* a, float* r, float* gr, float* b, float life, float) {
  *r = 0.45f, *gr = 0.65f, *b = 1.0f;
  *a = 0.85f * (1.0f - life * life);
}
void DustSize(float* x, float* y, float life, float) { *x = *y = 0.5f + 2.2f * life; }
void DustColour(float* a, float* r, float* gr, float* b, float life, float) {
  *r = *gr = *b = 1.0f;
  *a = 0.55f * (1.0f - life) * std::fmin(1.0f, life * 8.0f);
}

bool ParticlesStart(std::string* error) {
  const char* fail = nullptr;
  if (!pfx_Init()) fail = "pfx_Init failed";
  pfx_RandomSeed(1);
  pfx_ParticleCreate(&g.dropType);
  pfx_ParticleSetTexture(g.dropType, "data\\fx\\champagne.tga", 1.0f);
  pfx_ParticleSetLife(g.dropType, 1.6f, 0.4f);
  pfx_ParticleSetSizeFunction(g.dropType, DropSize);
  pfx_ParticleSetColourFunction(g.dropType, DropColour);
  pfx_ParticleSetColour(g.dropType, 1.0f, 1.0f, 1.0f);
  pfx_ParticleCreate(&g.dustType);
  const uint32_t location = track_Location(&g.track->info);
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
  const TRACKGEN_ROAD& road = g.track->road;
  const TRACKGEN_POINT& near = road.points[size_t((g.start + kFountainAhead) / 4.0) % road.points.size()];
  const float side = near.halfWidth + 2.0f;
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

bool SkidStart(std::string* error) {
  if (!skidmark_Init()) {
    *error = "skidmark_Init failed";
    return false;
  }
  std::string why;
  if (!drive_ScriptParse(kSkidScript, &g.script, &why)) {
    *error = "skid script: " + why;
    return false;
  }
  const std::vector<uint8_t> image = trackgen_CollisionMap(g.track->road);
  g.map = image.empty() ? nullptr : wcol_Init(image.data(), uint32_t(image.size()));
  const std::vector<CAR_DATA> cars = databuild_DemoCars();
  if (!g.map || cars.empty()) {
    *error = "no collision map or car catalogue for the skid car";
    return false;
  }
  static std::vector<CAR_DATA> catalogue;
  catalogue = cars;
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
  // The tyre marks of the road's surface.
  const uint32_t road = g.track->road.points[0].roadSurface;
  const char* texture = road == TRACKGEN_TARMAC || road == TRACKGEN_COBBLES ? "data\\fx\\skid_asphalt.tga"
                        : road == TRACKGEN_SNOW || road == TRACKGEN_ICE    ? "data\\fx\\skid_snow.tga"
                                                                           : "data\\fx\\skid_gravel.tga";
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
  g.carMatrix = *g.drive->physics.body.matrix;
  if (g.drive->physics.speedKmh > g.topSpeed) g.topSpeed = g.drive->physics.speedKmh;
}

// A chase camera behind the car's direction of travel.
GE_MATRIX Chase(const GE_MATRIX& car, float back, float up) {
  float f[3] = {car.forward[0], 0.0f, car.forward[2]};
  const float l = std::sqrt(f[0] * f[0] + f[2] * f[2]);
  if (l > 0) f[0] /= l, f[2] /= l;
  GE_MATRIX m{};
  for (int c = 0; c < 3; ++c) m.position[c] = car.position[c] - back * f[c];
  m.position[1] += up;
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
  g.kind = kind;
  g.track = track;
  if (kind == VIEW_EFFECTS_NONE) return 1;
  // The scene runs down the road from past the grid.
  g.start = (track->road.closed ? 0.0 : double(TRACKGEN_RUNOFF_POINTS) * 4.0) + kCarStart;
  const bool ok = kind == VIEW_EFFECTS_PARTICLES ? ParticlesStart(error) : SkidStart(error);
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
  const uint32_t steps = frame > g.lastFrame ? frame - g.lastFrame : 0;
  g.lastFrame = frame;
  if (g.kind == VIEW_EFFECTS_PARTICLES) {
    // The scripted car: a steady speed along the road, on its surface.
    const double s = g.start + kDustCarSpeed * VIEW_FRAME_SECONDS * frame;
    float p[3], f[3];
    view_RoadPoint(g.track->road, s, p, f);
    GE_MATRIX m{};
    for (int c = 0; c < 3; ++c) m.forward[c] = f[c];
    m.right[0] = f[2], m.right[1] = 0, m.right[2] = -f[0];
    const float rl = std::sqrt(m.right[0] * m.right[0] + m.right[2] * m.right[2]);
    m.right[0] /= rl, m.right[2] /= rl;
    m.up[0] = f[1] * m.right[2] - f[2] * m.right[1];
    m.up[1] = f[2] * m.right[0] - f[0] * m.right[2];
    m.up[2] = f[0] * m.right[1] - f[1] * m.right[0];
    m.position[0] = p[0], m.position[1] = p[1] + 0.45f, m.position[2] = p[2];
    g.carMatrix = m;
    pfx_EmitterSetMatrix(g.dust, &g.carMatrix);
    pfx_EmitterSetVelocity(g.dust, f[0] * kDustCarSpeed, f[1] * kDustCarSpeed, f[2] * kDustCarSpeed);
    // The emitters simulate every frame that passed (render in the draw).
    for (uint32_t i = 0; i < steps; ++i) {
      for (uint32_t jet : g.fountain) pfx_EmitterUpdateHandle(jet, 0, VIEW_FRAME_SECONDS);
      pfx_EmitterUpdateHandle(g.dust, 0, VIEW_FRAME_SECONDS);
    }
  } else {
    for (uint32_t i = 0; i < steps; ++i) {
      SkidStep(g.lastFrame - steps + i + 1);
      g.skidding = false;
      for (uint32_t w = 0; w < CAR_WHEELS; ++w) SkidWheel(w);
      if (g.skidding) ++g.skiddingFrames;
    }
  }
  ge_ObjectSetMatrix(g.car, &g.carMatrix.right[0]);
  if (camera) *camera = Chase(g.carMatrix, g.kind == VIEW_EFFECTS_SKID ? 11.0f : 9.0f, 3.2f);
}

void view_EffectsDraw() {
  if (g.kind == VIEW_EFFECTS_PARTICLES) {
    pfx_FrameBegin();
    pfx_FrameSetCamera();
    pfx_FrameSetFog();
    for (uint32_t jet : g.fountain) pfx_EmitterUpdateHandle(jet, 1, VIEW_FRAME_SECONDS);
    pfx_EmitterUpdateHandle(g.dust, 1, VIEW_FRAME_SECONDS);
  } else if (g.kind == VIEW_EFFECTS_SKID) {
    skidmark_FrameBegin();
    skidmark_FrameSetCamera();
    skidmark_FrameSetFog();
    for (uint32_t w : g.wheels) skidmark_GeneratorUpdateHandle(w);
  }
}

void view_EffectsStop() {
  // The types' textures go with the scene (releasing one twice is harmless).
  if (g.kind == VIEW_EFFECTS_PARTICLES) {
    for (uint32_t type : {g.dropType, g.dustType}) {
      PFX_PARTICLE* p = nullptr;
      if (pfx_ParticleGetPointer(type, &p)) drender_ReleaseTexture(p->texture);
    }
    pfx_Shutdown();
  }
  if (g.kind == VIEW_EFFECTS_SKID) {
    for (uint32_t w = 0; w < CAR_WHEELS; ++w)
      if (g.skidTextures[w]) drender_ReleaseTexture(g.skidTextures[w]);
    skidmark_Shutdown();
    delete g.drive;
    if (g.map) wcol_Free(g.map);
  }
  g = Scene{};
}

std::string view_EffectsSummary() {
  char line[160] = "";
  if (g.kind == VIEW_EFFECTS_PARTICLES) {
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
    std::snprintf(line, sizeof line, "particles: fountain %u live, dust %u live, %u quads drawn",
                  fountain, d ? d->liveCount : 0, quads);
  } else if (g.kind == VIEW_EFFECTS_SKID) {
    uint32_t quads = 0;
    PRIM_QUAD* q = nullptr;
    skidmark_GetPrimBuffer(&quads, &q);
    std::snprintf(line, sizeof line, "skid: car at %.0f km/h (top %.0f), skidding %u frames, %u skid quads drawn",
                  g.drive->physics.speedKmh, g.topSpeed, g.skiddingFrames, quads);
  }
  return line;
}
