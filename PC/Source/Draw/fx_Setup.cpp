// The effects of a race by location and light variant: particle and
// emitter templates, the size and colour callbacks of every particle type,
// the force systems, the per-car smoke, backfire and skid marks, and the
// surface particles of each location; their release after the race.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "PC/Source/3DEngine/DRender/DRender.h"
#include "PC/Source/3DEngine/DRender/DRenderTexture.h"
#include "PC/Source/3DEngine/GeoEngine/GeoEngine.h"
#include "PC/Source/3DEngine/skid/skidmark.h"
#include "PC/Source/Draw/fx_Internal.h"
#include "Source/g_Log.h"

// Builds a race's effects from constant tables and keeps the handles in fx_State, which the frame
// code reads. fx_EffectsInitPlatform releases the previous race, stores the new settings and runs
// init, which makes force systems and particles before the emitters that need both. The
// initialised flag is set only when the end is reached; after a failure, what was made stays in
// fx_State for fx_EffectsExitPlatform to release. The environment map alone outlives a race.
FX_STATE fx_State{};

namespace {

float clamp1(float v) { return v < 1.0f ? v : 1.0f; }

// --- Size callbacks ---------------------------------------------------------------------

void SizeGrass(float* x, float* y, float, float) { *x = 0.24f, *y = 0.288f; }
// The callbacks with constant numbers ignore age and speed, so their particles keep one size for
// life.
void SizeEngGravel(float* x, float* y, float, float) { *x = 0.21f, *y = 0.168f; }
void SizeEngGravel2(float* x, float* y, float, float) { *x = *y = 0.56f; }
void SizeIndMud(float* x, float* y, float, float) { *x = *y = 0.175f; }
void SizeIndMud2(float* x, float* y, float, float) { *x = *y = 0.84f; }
void SizeItaGravel(float* x, float* y, float t, float) {
  const float s = 0.24f * (t + 1.0f);
  *x = s, *y = 1.2f * s;
}
void SizeGravel(float* x, float* y, float t, float) { *x = *y = 0.2f * (t + 1.0f); }
void SizeUsaSmokeDark(float* x, float* y, float t, float v) {
  const float s = 0.8f * (0.015f * std::fabs(v) + 0.9f * t + 0.6f);
  *x = s, *y = 0.6f * s;
}
// Grows with age and with speed in either direction, one and a half times as large as the dark
// variant above: v = 20 and t = 1 give 2.16 by 1.296.
void SizeSmoke(float* x, float* y, float t, float v) {
  const float s = 1.2f * (0.015f * std::fabs(v) + 0.9f * t + 0.6f);
  *x = s, *y = 0.6f * s;
}
void SizeSweCloud(float* x, float* y, float t, float v) {
  const float s = 1.5f * (0.015f * std::fabs(v) + 0.7f * t + 0.4f);
  *x = s, *y = 0.7f * s;
}
void SizeSweCloudChunky(float* x, float* y, float t, float v) {
  const float s = 0.015f * std::fabs(v) + 0.7f * t + 0.4f;
  *x = s, *y = 0.6f * s;
}
void SizeSweSnow(float* x, float* y, float t, float) { *x = *y = 0.5f * t + 0.15f; }
void SizeBackfire(float* x, float* y, float t, float) { *x = *y = 0.15f * (0.75f * t + 0.25f); }
void SizeTyreSmoke(float* x, float* y, float t, float) { *x = *y = 0.8f * t + 0.4f; }

// --- Colour callbacks ------------------------------------------------------------------

// The cloud's alpha: thickens with speed, rises quickly after birth, fades out.
float Cloud(float t, float v, float a, float k, float m) {
  // The offset a lets a cloud show at low speed: with a = 3 a speed of 7 already gives q = 1.
  float q = std::fabs((v + a) * 0.1f);
  // The ramp is applied before the cap, so a dense cloud fills in sooner: q = 4 is already at 1 by
  // t = 0.025.
  if (t < 0.1f) q = q * t * 10.0f;
  q = clamp1(q);
  // Both branches give 1 at t = 0.25, so there is no jump; after that the square falls to 0 at t =
  // 1.
  const float e = t < 0.25f ? 4.0f * t : (1.333333f * (1.0f - t)) * (1.333333f * (1.0f - t));
  // The sum is capped before m scales it, so m is the highest alpha. With q = 1, t = 0.25, k = 0.4
  // and m = 0.65 the sum 1.15 is cut to 1 and gives 0.65.
  return clamp1(q * q * (1.0f - t) + k * e) * m;
}
// The dust's alpha: fast dust is thinner.
float Dust(float t, float v, float c, float d) {
  // With d = 0.02 a speed of 10 leaves 0.8. From 50 on the dust is invisible, and the floor in the
  // next line keeps its alpha from turning negative.
  const float f = 1.0f - std::fabs(d * v);
  return (1.0f - c * t) * (f > 0.0f ? f : 0.0f);
}

void rgb(float* r, float* g, float* b, float R, float G, float B) { *r = R, *g = G, *b = B; }

// alphaExpr is pasted into the function body, so it can use t and v by name; the casts to void
// silence the warning for formulas that do not.
#define FX_COLOUR(name, alphaExpr, R, G, B)                                       \
  void name(float* a, float* r, float* g, float* b, float t, float v) {          \
    (void)t, (void)v;                                                             \
    *a = (alphaExpr);                                                             \
    rgb(r, g, b, R, G, B);                                                        \
  }

// The last three numbers are a fixed tint. In Cloud an offset of 3 thickens the smoke even at
// rest, while with 0 only the age term is left at rest.
FX_COLOUR(ColourEngGravel, 1.0f, 1.0f, 0.93f, 0.87f)
FX_COLOUR(ColourEngGravel2, 0.3f * (1.0f - 0.2f * t), 0.55f, 0.5f, 0.45f)
FX_COLOUR(ColourIndSmoke, Cloud(t, v, 3.0f, 0.4f, 0.65f), 1.0f, 1.0f, 1.0f)
FX_COLOUR(ColourIndGravel, Dust(t, v, 0.8f, 0.02f), 0.65f, 0.65f, 0.65f)
FX_COLOUR(ColourIndMud, 1.0f, 0.8f, 0.8f, 0.8f)
FX_COLOUR(ColourIndMud2, 0.8f * (1.0f - 0.2f * t), 0.3f, 0.2f, 0.1f)
FX_COLOUR(ColourItaSmoke, Cloud(t, v, 3.0f, 0.4f, 0.45f), 0.93f, 0.89f, 0.82f)
FX_COLOUR(ColourItaGravel, Dust(t, v, 0.8f, 0.02f), 0.84f, 0.81f, 0.75f)
FX_COLOUR(ColourGrass, 1.0f - 0.8f * t, 1.0f, 1.0f, 1.0f)
FX_COLOUR(ColourUsaSmoke, Cloud(t, v, 3.0f, 0.4f, 0.65f), 0.9f, 0.8f, 0.7f)
FX_COLOUR(ColourUsaGravel, Dust(t, v, 0.8f, 0.02f), 1.0f, 1.0f, 1.0f)
FX_COLOUR(ColourUsaSmokeDark, Cloud(t, v, 0.0f, 0.4f, 0.45f), 0.65f, 0.6f, 0.5f)
FX_COLOUR(ColourUsaGravelDark, Dust(t, v, 0.8f, 0.02f), 0.7f, 0.7f, 0.6f)
FX_COLOUR(ColourSweCloud, Cloud(t, v, 0.0f, 0.7f, 0.75f), 1.2f, 1.2f, 1.2f)
FX_COLOUR(ColourSweSnow, Dust(t, v, 0.5f, 0.04f), 1.2f, 1.2f, 1.2f)
FX_COLOUR(ColourSweCloudChunky, Cloud(t, v, 0.0f, 0.7f, 0.4f), 0.8f, 0.8f, 0.8f)
FX_COLOUR(ColourSweSnowChunky, Dust(t, v, 0.5f, 0.04f), 0.8f, 0.8f, 0.8f)
FX_COLOUR(ColourCanSmoke, Cloud(t, v, 0.0f, 0.4f, 0.7f), 0.8f, 0.75f, 0.72f)
FX_COLOUR(ColourCanGravel, Dust(t, v, 0.8f, 0.02f), 0.7f, 0.6f, 0.6f)
FX_COLOUR(ColourAsphaltSmoke, t < 0.1f ? 1.4f * t : 0.388889f * (1.0f - t), 1.0f, 1.0f, 1.0f)
FX_COLOUR(ColourEngineSmoke, t < 0.5f ? 2.0f * t : 2.0f * (1.0f - t), 1.0f, 1.0f, 1.0f)

void ColourBackfire(float* a, float* r, float* g, float* b, float t, float) {
  *a = t < 0.5f ? 0.5f : 0.5f * (1.0f - t);
  *r = *g = (0.8f + 0.2f * t) * *a;
  *b = *a;
}

#undef FX_COLOUR

// --- Templates --------------------------------------------------------------------------

const FX_PARTICLE_TEMPLATE kSmoke{{1, 1, 1, 0.7f, 1, 1, 1, 0.25f, 0.25f, 0.3f, 0.2f, 1}};
// The numbers are read by position in fx_ParticleFromTemplate: texture value, life, reserved, rate
// scale, three colours, inherited velocity, damping, spin, depth bias and its weight. Here a life
// of 0.2 meets a rate scale of 120.
const FX_PARTICLE_TEMPLATE kBackfire{{1, 0.2f, 0.1f, 120, 1, 1, 1, 1, 1, 0, 0.01f, 1}};
const FX_PARTICLE_TEMPLATE kEngGravel{{1, 0.4f, 1, 1, 1, 1, 1, 0.7f, 0.98f, 0, 0.05f, 1}};
const FX_PARTICLE_TEMPLATE kGrass{{1, 1.2f, 1, 1, 1, 1, 1, 0.7f, 0, 0.5f, 0.05f, 1}};
const FX_PARTICLE_TEMPLATE kEngGravel2{{1, 1, 1, 2.2f, 1, 1, 1, 0.7f, 0.98f, 0, 0.05f, 1}};
const FX_PARTICLE_TEMPLATE kLocSmoke{{1, 2, 1, 2.2f, 1, 1, 1, 0.7f, 0.97f, 0.3f, 0.25f, 1}};
const FX_PARTICLE_TEMPLATE kItaSmoke{{1, 2, 1, 1, 1, 1, 1, 0.7f, 0.97f, 0.3f, 0.25f, 1}};
const FX_PARTICLE_TEMPLATE kGravel{{1, 0.7f, 1, 1, 1, 1, 1, 0.7f, 0.95f, 0, 0.09f, 1}};
const FX_PARTICLE_TEMPLATE kUsaGravel{{1, 0.7f, 1, 1, 1, 1, 1, 0.7f, 0.95f, 0, 0, 1}};
// Differs from kLocSmoke only in a depth bias of 0.5 instead of 0.25, as kSweCloudChunky does from
// kSweCloud.
const FX_PARTICLE_TEMPLATE kUsaSmokeDark{{1, 2, 1, 2.2f, 1, 1, 1, 0.7f, 0.97f, 0.3f, 0.5f, 1}};
const FX_PARTICLE_TEMPLATE kSweCloud{{1, 2, 1, 2.2f, 1, 1, 1, 0.7f, 0.97f, 0, 0.25f, 1}};
const FX_PARTICLE_TEMPLATE kSweCloudChunky{{1, 2, 1, 2.2f, 1, 1, 1, 0.7f, 0.97f, 0, 0.5f, 1}};

// position 0, velocity 0, offset, rate, speed, azimuth pair, elevation pair
constexpr FX_EMITTER_TEMPLATE E(float offset, float speed, float a1, float a1v, float a2,
                                float a2v) {
  // Position, velocity and rate are 0, so an emitter made from these templates gives nothing until
  // the frame code sets a rate.
  return FX_EMITTER_TEMPLATE{{0, 0, 0, 0, 0, 0, offset, 0, speed, a1, a1v, a2, a2v}};
}
const FX_EMITTER_TEMPLATE kTyreSmokeE = E(0.1f, 0, 0.5f, 0, 0.3f, 0.07f);
const FX_EMITTER_TEMPLATE kBackfireE = E(0.1f, 1, 0.5f, 0, 0, 0);
const FX_EMITTER_TEMPLATE kEngineSmokeE = E(0.1f, 0, 0, 1, 0.8f, 0.1f);
const FX_EMITTER_TEMPLATE kEngSet2A = E(0.1f, 0, 0.5f, 0.1f, 0.2f, 0.02f);
const FX_EMITTER_TEMPLATE kEngSet2B = E(0.1f, 1.5f, 0.5f, 0.1f, 0.2f, 0.1f);
const FX_EMITTER_TEMPLATE kEngSet3 = E(0.1f, 2, 0.5f, 0.1f, 0.8f, 0.02f);
const FX_EMITTER_TEMPLATE kIndSet2A = E(0.1f, 2.5f, 0.5f, 0.1f, 0.8f, 0.02f);
const FX_EMITTER_TEMPLATE kIndSet2B = E(0.1f, 2, 0.5f, 0.1f, 0.8f, 0.02f);
const FX_EMITTER_TEMPLATE kIndSet3 = E(0.1f, 1.5f, 0.5f, 0.1f, 0.6f, 0.1f);
const FX_EMITTER_TEMPLATE kCarSetE = E(0.35f, 1, 0.5f, 0.1f, 0.1f, 0.1f);
const FX_EMITTER_TEMPLATE kSweCarSetE = E(0.35f, 2, 0.5f, 0.1f, 0.6f, 0.1f);

// --- The location table -------------------------------------------------------------------

enum : uint32_t { HEAT, WEAKHEAT, WEAKGRAVITY, GRAVITY, ENGINESMOKE };

struct SLOT {
  const char* name;          // none: no particle in this slot
  uint32_t type;
  const FX_PARTICLE_TEMPLATE* t;
  PFX_SIZE_FUNCTION size;
  PFX_COLOUR_FUNCTION colour;
  bool unlessDark;           // not made in light variant 3
};
// A group of emitters that share one particle slot and one force system. If its slot was not made,
// the group is left out without an error.
struct SET {
  int32_t slot;              // -1: none
  uint32_t elements;
  uint32_t system;
  const FX_EMITTER_TEMPLATE* t;
  uint32_t count;            // emitters made: 4, 2 (0 and 1 only) or 1 (car set)
};
struct LOCATION {
  SLOT slots[FX_LOCATION_SLOTS];
  SET carSet;
  bool carSetUnlessDark;
  SET set1;
  SET set2a, set2b;          // emitters 0, 1 and emitters 2, 3
  SET set3;
};

// The slot of -1 makes makeSet return success before it reads the other fields, so the null
// template is never used.
const SET kNone{-1, 0, 0, nullptr, 0};

// A row's index is the location number minus one. The first number of a set is a slot in the same
// row: England's {2, 32, GRAVITY, &kEngSet2A, 2} makes two emitters of eng_gravel with 32 elements
// each. Where slot 0 is left out in the dark variant, carSetUnlessDark is true too, since the car
// set uses that slot.
const LOCATION kLocations[6] = {
    // 1 England
    {{{nullptr, 0, nullptr, nullptr, nullptr, false},
      {nullptr, 0, nullptr, nullptr, nullptr, false},
      {"eng_gravel", 1, &kEngGravel, SizeEngGravel, ColourEngGravel, false},
      {"eng_grass", 3, &kGrass, SizeGrass, ColourGrass, false},
      {"eng_gravel2", 1, &kEngGravel2, SizeEngGravel2, ColourEngGravel2, false}},
     kNone, false, kNone,
     {2, 32, GRAVITY, &kEngSet2A, 2}, {4, 32, WEAKGRAVITY, &kEngSet2B, 2},
     {3, 32, GRAVITY, &kEngSet3, 4}},
    // 2 Indonesia
    {{{"ind_smoke", 1, &kLocSmoke, SizeSmoke, ColourIndSmoke, true},
      {"ind_gravel", 1, &kGravel, SizeGravel, ColourIndGravel, false},
      {"ind_mud", 2, &kEngGravel, SizeIndMud, ColourIndMud, false},
      {"ind_grass", 3, &kGrass, SizeGrass, ColourGrass, false},
      {"ind_mud2", 1, &kEngGravel2, SizeIndMud2, ColourIndMud2, false}},
     {0, 70, WEAKHEAT, &kCarSetE, 1}, true, {1, 32, WEAKGRAVITY, &kTyreSmokeE, 4},
     {2, 32, GRAVITY, &kIndSet2A, 2}, {4, 32, WEAKGRAVITY, &kIndSet2B, 2},
     {3, 32, GRAVITY, &kIndSet3, 4}},
    // 3 Italy
    {{{"ita_smoke", 1, &kItaSmoke, SizeSmoke, ColourItaSmoke, true},
      {"ita_gravel", 1, &kGravel, SizeItaGravel, ColourItaGravel, false},
      {"ita_grass", 3, &kGrass, SizeGrass, ColourGrass, false},
      {nullptr, 0, nullptr, nullptr, nullptr, false},
      {nullptr, 0, nullptr, nullptr, nullptr, false}},
     {0, 70, WEAKHEAT, &kCarSetE, 1}, true, {1, 32, WEAKGRAVITY, &kTyreSmokeE, 4},
     {2, 32, GRAVITY, &kIndSet3, 4}, kNone, kNone},
    // 4 Usa
    {{{"usa_smoke", 1, &kLocSmoke, SizeSmoke, ColourUsaSmoke, false},
      {"usa_gravel", 1, &kUsaGravel, SizeGravel, ColourUsaGravel, false},
      {"usa_smoke_dark", 1, &kUsaSmokeDark, SizeUsaSmokeDark, ColourUsaSmokeDark, false},
      {"usa_gravel_dark", 1, &kUsaGravel, SizeGravel, ColourUsaGravelDark, false},
      {nullptr, 0, nullptr, nullptr, nullptr, false}},
     {0, 70, WEAKHEAT, &kCarSetE, 1}, false, {1, 32, WEAKGRAVITY, &kTyreSmokeE, 4},
     {2, 70, WEAKHEAT, &kCarSetE, 2}, kNone, {3, 32, WEAKGRAVITY, &kTyreSmokeE, 4}},
    // 5 Sweden
    {{{"swe_bigsnowcloud", 1, &kSweCloud, SizeSweCloud, ColourSweCloud, false},
      {"swe_snow", 1, &kGravel, SizeSweSnow, ColourSweSnow, false},
      {"swe_bigsnowcloudchunky", 1, &kSweCloudChunky, SizeSweCloudChunky, ColourSweCloudChunky, false},
      {"swe_snowchunky", 1, &kGravel, SizeSweSnow, ColourSweSnowChunky, false},
      {nullptr, 0, nullptr, nullptr, nullptr, false}},
     {0, 60, WEAKHEAT, &kSweCarSetE, 1}, false, {1, 32, WEAKGRAVITY, &kTyreSmokeE, 4},
     {2, 60, WEAKGRAVITY, &kSweCarSetE, 2}, kNone, {3, 32, WEAKGRAVITY, &kTyreSmokeE, 4}},
    // 6 GranCanaria
    {{{"can_smoke", 1, &kLocSmoke, SizeSmoke, ColourCanSmoke, true},
      {"can_gravel", 1, &kGravel, SizeGravel, ColourCanGravel, false},
      {nullptr, 0, nullptr, nullptr, nullptr, false},
      {nullptr, 0, nullptr, nullptr, nullptr, false},
      {nullptr, 0, nullptr, nullptr, nullptr, false}},
     {0, 70, WEAKHEAT, &kCarSetE, 1}, true, {1, 32, WEAKGRAVITY, &kTyreSmokeE, 4},
     kNone, kNone, kNone},
};

struct SYSTEM_ROW {
  const char* name;
  float y, weight, windFactor;
};
// The order must match the enum of systems above, which indexes the handles made from these rows.
// At a wind strength of 5 the gravity system takes 0.5 and the heat system 1.5.
const SYSTEM_ROW kSystems[FX_SYSTEMS] = {{"heat", 1, 0.5f, 0.3f},
                                         {"weakheat", 1, 0.2f, 0.4f},
                                         {"weakgravity", -1, 4.5f, 0.1f},
                                         {"gravity", -1, 9.82f, 0.1f},
                                         {"enginesmoke", 1, 1.5f, 0.4f}};

// Indexed by FX_TEXTURE_ID, so the order must follow that enum. For the null entry init picks a
// file before loading.
const char* const kTextureFiles[FX_TEXTURES] = {
    "data\\fx\\Map_Env.tga",          "data\\fx\\Map_Win.tga",
    "data\\fx\\Map_WinCrashed.tga",   "data\\fx\\Map_Dirt.tga",
    "data\\fx\\LensFlare_Sun.tga",    "data\\fx\\LensFlare_Ring.tga",
    nullptr,  // front flare: by light variant
    "data\\fx\\LensFlare_Rear.tga",   "data\\fx\\LensFlare_Brake.tga",
    "data\\fx\\LensFlare_Reverse.tga", "data\\fx\\BackFireLight.tga"};

// Makes s.count emitters in out from index first on; the caller must provide the room. An absent
// set counts as success, and 0 means that an emitter could not be made.
uint32_t makeSet(const SET& s, FX_CAR_EFFECTS& car, uint32_t* out, uint32_t first) {
  // The sign is tested before the slot number is used as an index.
  if (s.slot < 0 || !car.slot[s.slot]) return 1;
  for (uint32_t k = 0; k < s.count; ++k)
    if (!fx_EmitterFromTemplate(&out[first + k], s.elements, s.t, car.slot[s.slot],
                                fx_State.systems[s.system]))
      return 0;
  return 1;
}

// Makes the particles first and the emitter sets after them, because makeSet looks up the finished
// slot handles.
uint32_t locationEffects(FX_CAR_EFFECTS& car) {
  const uint32_t n = fx_State.location;
  // A location outside the table gets no surface particles, and the set-up still succeeds.
  if (n < 1 || n > 6) return 1;
  const LOCATION& L = kLocations[n - 1];
  const bool dark = fx_State.light == 3;
  for (uint32_t s = 0; s < FX_LOCATION_SLOTS; ++s) {
    const SLOT& slot = L.slots[s];
    if (!slot.name || (slot.unlessDark && dark)) continue;
    char file[64];
    std::snprintf(file, sizeof file, "data\\fx\\%s.tga", slot.name);
    if (!fx_ParticleFromTemplate(&car.slot[s], slot.type, file, slot.t, slot.size, slot.colour))
      return 0;
  }
  if (!(L.carSetUnlessDark && dark) && !makeSet(L.carSet, car, &car.carSet, 0)) return 0;
  // Sets 2a and 2b share car.set[1], written from index 0 and index 2. Where 2a makes two emitters
  // and 2b is absent, entries 2 and 3 stay 0.
  return makeSet(L.set1, car, car.set[0], 0) && makeSet(L.set2a, car, car.set[1], 0) &&
         makeSet(L.set2b, car, car.set[1], 2) && makeSet(L.set3, car, car.set[2], 0);
}

void setWind() {
  for (uint32_t s = 0; s < FX_SYSTEMS; ++s)
    pfx_SystemSetForce(fx_State.systems[s], "globalwind", fx_State.wind[0], fx_State.wind[1],
                       fx_State.wind[2], fx_State.windStrength * fx_State.windFactor[s]);
}

// Stops at the first required step that fails and undoes nothing; the next fx_EffectsExitPlatform
// releases what exists. Lights and textures are not required steps.
uint32_t init(uint32_t filterMode) {
  // Comes before the textures below are created, so that the limit is in place for them.
  drender_SetMaxMipLevels(filterMode == 1 || filterMode == 2 || filterMode == 4 || filterMode == 5 ? 8 : 0);
  if (fx_State.light == 2 || fx_State.light == 3)
    for (uint32_t i = 0; i < FX_MAX_CARS; ++i) {
      // The engine treats a light that was not made (handle 0) as none.
      if (!ge_LightCreateSpot(&fx_State.headlights[i])) continue;
      ge_LightResetMatrix(fx_State.headlights[i]);
      ge_LightSetColour(fx_State.headlights[i], 1.5f, 1.5f, 1.5f);
      ge_LightSetRange(fx_State.headlights[i], 90.0f);
      ge_LightPutCurrentWorld(fx_State.headlights[i]);
      ge_LightOff(fx_State.headlights[i]);
    }
  if (!drender_Initiated()) {
    LOG_ERROR("fx_EffectsInitPlatform: DRender not initiated", nullptr, nullptr);
    return 0;
  }
  // A texture that cannot be made has been reported; the race goes on
  // without it.
  for (uint32_t i = 0; i < FX_TEXTURES; ++i) {
    // The environment map may have survived the last race, so its own loader decides whether to
    // make it.
    if (i == FX_TEX_ENV) {
      fx_EnvMapLoadPlatform();
      continue;
    }
    // The sun glare is drawn only in light variant 0, so the handle stays 0 in the others.
    if (i == FX_TEX_SUN && fx_State.light != 0) continue;
    const char* file = kTextureFiles[i];
    if (i == FX_TEX_FRONT)
      file = fx_State.light == 0 ? "data\\fx\\LensFlare_Front_Special.tga" : "data\\fx\\LensFlare_Front.tga";
    fx_State.textures[i] = fx_CreateTexture(file, 1.0f);
  }
  for (FX_CAR_EFFECTS& c : fx_State.car) c.dirt = FX_DIRT{0.0f, {170.0f, 170.0f, 170.0f}};
  if (!fx_SpritesInit()) {
    LOG_ERROR("fx_EffectsInitPlatform: Couldn't allocate PrimBuffer", nullptr, nullptr);
    return 0;
  }
  // The same choice as in the frame code: light variant 1 brings snow in Sweden and rain
  // elsewhere.
  if (fx_State.light == 1) {
    if (fx_State.location == FX_SWEDEN) fx_InitSnow(FX_PRECIP_DROPS);
    else fx_InitRain(FX_PRECIP_DROPS);
  }
  if (!skidmark_Init()) {
    LOG_CALLED_BY();
    return 0;
  }
  // Covers the full car array whatever the size of the race. Each wheel has its own mark type
  // because the frame code sets colour and alpha per wheel.
  for (FX_CAR_EFFECTS& c : fx_State.car)
    for (uint32_t w = 0; w < 4; ++w) {
      if (!skidmark_TypeCreate(&c.skidType[w])) return 0;
      skidmark_TypeSetColour(c.skidType[w], 100.0f, 0.0f, 0.0f, 0.0f);
      skidmark_TypeSetTexture(c.skidType[w], "data\\fx\\skid_asphalt.tga", 1.0f);
      if (!skidmark_GeneratorCreate(&c.skid[w], 50)) return 0;
      skidmark_GeneratorSetSide(c.skid[w], 1.0f, 0.0f, 0.0f);
      skidmark_GeneratorSetWidth(c.skid[w], 0.12f);
      skidmark_GeneratorSetMinLength(c.skid[w], 0.5f);
      skidmark_GeneratorSetMaxLength(c.skid[w], 5.0f);
      skidmark_GeneratorSetType(c.skid[w], c.skidType[w]);
    }
  if (!pfx_Init()) {
    LOG_CALLED_BY();
    return 0;
  }
  for (uint32_t s = 0; s < FX_SYSTEMS; ++s) {
    if (!pfx_SystemCreate(&fx_State.systems[s])) return 0;
    pfx_SystemAddForce(fx_State.systems[s], kSystems[s].name, 0.0f, kSystems[s].y, 0.0f,
                       kSystems[s].weight);
  }
  // Adds the wind at zero strength as a second, named force, so that it can change later without
  // touching the heat or gravity force. The setWind call below relies on it.
  for (uint32_t s = 0; s < FX_SYSTEMS; ++s) {
    pfx_SystemAddForce(fx_State.systems[s], "globalwind", 0.0f, 0.0f, 0.0f, 0.0f);
    fx_State.windFactor[s] = kSystems[s].windFactor;
  }
  fx_State.wind[0] = 1.0f, fx_State.wind[1] = 0.0f, fx_State.wind[2] = 1.0f;
  fx_State.windStrength = 5.0f;
  setWind();
  // One particle type per car, shared by its four wheels, lets the smoke take that car's light
  // without tinting the others.
  for (FX_CAR_EFFECTS& c : fx_State.car) {
    if (!fx_ParticleFromTemplate(&c.smokeParticle, 1, "data\\fx\\asphalt_smoke.tga", &kSmoke,
                                 SizeTyreSmoke, ColourAsphaltSmoke))
      return 0;
    for (uint32_t w = 0; w < 4; ++w)
      if (!fx_EmitterFromTemplate(&c.smoke[w], 70, &kTyreSmokeE, c.smokeParticle, fx_State.systems[HEAT]))
        return 0;
  }
  for (FX_CAR_EFFECTS& c : fx_State.car) {
    if (!fx_ParticleFromTemplate(&c.backfireParticle, 5, "data\\fx\\backfire.tga", &kBackfire,
                                 SizeBackfire, ColourBackfire))
      return 0;
    pfx_ParticleSetColour(c.backfireParticle, 1.0f, 1.0f, 1.0f);
    // The 31 elements match the longest burst that backfires can draw.
    if (!fx_EmitterFromTemplate(&c.backfire, 31, &kBackfireE, c.backfireParticle, fx_State.systems[HEAT]))
      return 0;
    pfx_EmitterResetMatrix(c.backfire);
    pfx_EmitterSetSpeed(c.backfire, 5.0f);
    // The huge timer puts the car far past the 0.7 pause, so the first request fires at once.
    c.backfireState = FX_BACKFIRE{1000000.0f, 0.0f, 0};
  }
  for (FX_CAR_EFFECTS& c : fx_State.car) {
    if (!fx_ParticleFromTemplate(&c.engineParticle, 1, "data\\fx\\engine_smoke.tga", &kSmoke,
                                 SizeTyreSmoke, ColourEngineSmoke))
      return 0;
    if (!fx_EmitterFromTemplate(&c.engine, 70, &kEngineSmokeE, c.engineParticle,
                                fx_State.systems[ENGINESMOKE]))
      return 0;
  }
  for (FX_CAR_EFFECTS& c : fx_State.car)
    if (!locationEffects(c)) return 0;
  fx_State.lastClock = 0;
  // Until this is set fx_EffectsPlatform does nothing, so a partly built state is not used for a
  // frame.
  fx_State.initialised = 1;
  return 1;
}

}  // namespace

// A null means that the other function is shared: SizeSmoke and SizeGravel serve several locations
// that differ in colour, so those colours have rows of their own. A reader of the table must test
// both pointers.
const FX_CALLBACKS fx_Callbacks[] = {
    {"Grass", SizeGrass, ColourGrass},
    {"EngGravel", SizeEngGravel, ColourEngGravel},
    {"EngGravel2", SizeEngGravel2, ColourEngGravel2},
    {"IndMud", SizeIndMud, ColourIndMud},
    {"IndMud2", SizeIndMud2, ColourIndMud2},
    {"ItaGravel", SizeItaGravel, ColourItaGravel},
    {"Gravel", SizeGravel, nullptr},
    {"UsaSmokeDark", SizeUsaSmokeDark, ColourUsaSmokeDark},
    {"Smoke", SizeSmoke, nullptr},
    {"SweCloud", SizeSweCloud, ColourSweCloud},
    {"SweCloudChunky", SizeSweCloudChunky, ColourSweCloudChunky},
    {"SweSnow", SizeSweSnow, ColourSweSnow},
    {"Backfire", SizeBackfire, ColourBackfire},
    {"TyreSmoke", SizeTyreSmoke, nullptr},
    {"IndSmoke", nullptr, ColourIndSmoke},
    {"IndGravel", nullptr, ColourIndGravel},
    {"ItaSmoke", nullptr, ColourItaSmoke},
    {"UsaSmoke", nullptr, ColourUsaSmoke},
    {"UsaGravel", nullptr, ColourUsaGravel},
    {"UsaGravelDark", nullptr, ColourUsaGravelDark},
    {"SweSnowChunky", nullptr, ColourSweSnowChunky},
    {"CanSmoke", nullptr, ColourCanSmoke},
    {"CanGravel", nullptr, ColourCanGravel},
    {"AsphaltSmoke", nullptr, ColourAsphaltSmoke},
    {"EngineSmoke", nullptr, ColourEngineSmoke},
};
const uint32_t fx_CallbackCount = sizeof fx_Callbacks / sizeof fx_Callbacks[0];

uint32_t fx_ParticleFromTemplate(uint32_t* out, uint32_t type, const char* texture,
                                 const FX_PARTICLE_TEMPLATE* t, PFX_SIZE_FUNCTION size,
                                 PFX_COLOUR_FUNCTION colour) {
  if (!out || !texture || !t || !size || !colour) return 0;
  if (!pfx_ParticleCreate(out)) return 0;
  const uint32_t h = *out;
  pfx_ParticleSetType(h, type);
  // A missing texture has been reported: the particle draws untextured.
  pfx_ParticleSetTexture(h, texture, t->v[0]);
  pfx_ParticleSetLife(h, t->v[1], 0.0f);
  pfx_ParticleSetReserved(h, t->v[2]);
  pfx_ParticleSetRateScale(h, t->v[3]);
  pfx_ParticleSetColour(h, t->v[4], t->v[5], t->v[6]);
  pfx_ParticleSetInheritVelocity(h, t->v[7]);
  pfx_ParticleSetDamping(h, t->v[8]);
  pfx_ParticleSetSpin(h, t->v[9]);
  pfx_ParticleSetDepthBias(h, t->v[10]);
  pfx_ParticleSetDepthBiasWeight(h, t->v[11]);
  pfx_ParticleSetSizeFunction(h, size);
  pfx_ParticleSetColourFunction(h, colour);
  return 1;
}

uint32_t fx_EmitterFromTemplate(uint32_t* out, uint32_t elements, const FX_EMITTER_TEMPLATE* t,
                                uint32_t particle, uint32_t system) {
  // A zero particle or system handle is refused before anything is created, so each emitter has
  // something to draw and forces to follow.
  if (!out || !t || !particle || !system) return 0;
  if (!pfx_EmitterCreate(out)) return 0;
  const uint32_t h = *out;
  // Without its buffer the new emitter is deleted again, so a failure leaves no half-made one
  // behind.
  if (!pfx_EmitterAllocateElementBuffer(h, elements)) {
    pfx_EmitterDelete(out);
    return 0;
  }
  pfx_EmitterResetMatrix(h);
  pfx_EmitterSetPosition(h, t->v[0], t->v[1], t->v[2]);
  pfx_EmitterSetVelocity(h, t->v[3], t->v[4], t->v[5]);
  pfx_EmitterSetOffset(h, t->v[6]);
  pfx_EmitterSetRate(h, t->v[7]);
  pfx_EmitterSetSpeed(h, t->v[8]);
  pfx_EmitterSetAngle1(h, t->v[9], t->v[10]);
  pfx_EmitterSetAngle2(h, t->v[11], t->v[12]);
  pfx_EmitterSetParticle(h, particle);
  pfx_EmitterSetSystem(h, system);
  pfx_EmitterStart(h);
  return 1;
}

uint32_t fx_EffectsInitPlatform(uint32_t location, uint32_t light, uint32_t track, uint32_t cars,
                                uint32_t filterMode) {
  // Must come first: it wipes fx_State, so settings stored earlier would be lost. It also releases
  // the old race when two set-ups follow each other directly.
  fx_EffectsExitPlatform();
  fx_State.location = location;
  fx_State.light = light;
  fx_State.track = track;
  fx_State.cars = cars < FX_MAX_CARS ? cars : FX_MAX_CARS;
  // Every race's effects start from the same random state, so a race and
  // its replay show the same particles frame for frame.
  pfx_RandomSeed(1);
  return init(filterMode);
}

uint32_t fx_EffectsInitialised() { return fx_State.initialised; }

// Runs before every set-up as well, so it has to cope with a state in which nothing was made;
// light and texture handles of 0 are passed over.
void fx_EffectsExitPlatform() {
  fx_PrecipExit();
  for (uint32_t& h : fx_State.headlights)
    if (h) ge_LightDelete(&h);
  // The environment map outlives the race: the engine's texture reset frees it.
  for (uint32_t i = 0; i < FX_TEXTURES; ++i)
    if (i != FX_TEX_ENV && fx_State.textures[i]) {
      drender_ReleaseTexture(fx_State.textures[i]);
      fx_State.textures[i] = 0;
    }
  // The cars' skid, particle and emitter handles are not released one by one: these calls shut
  // down their modules, and the wipe below clears the stored numbers.
  skidmark_Shutdown();
  pfx_Shutdown();
  fx_SpritesExit();
  // Carried across the wipe by hand, or the handle of a texture that still exists would be lost.
  const uint32_t env = fx_State.textures[FX_TEX_ENV];
  fx_State = FX_STATE{};
  fx_State.textures[FX_TEX_ENV] = env;
}

uint32_t fx_EnvMapLoadPlatform() {
  // Loading a track releases every texture: a handle the texture manager
  // no longer knows is loaded again.
  uint32_t& env = fx_State.textures[FX_TEX_ENV];
  // The null arguments ask for no details; only whether the handle is still known counts.
  if (env && drender_GetTextureInfo(env, nullptr, nullptr, nullptr)) return 1;
  env = fx_CreateTexture(kTextureFiles[FX_TEX_ENV], 1.0f);
  return env != 0;
}

uint32_t fx_EnvMapTexture() {
  // Without a render device (headless loads) there is nothing to gloss with.
  if (!drender_Initiated()) return 0;
  return fx_EnvMapLoadPlatform() ? fx_State.textures[FX_TEX_ENV] : 0;
}

// Clearing the handle makes the next fx_EnvMapLoadPlatform load the map afresh.
void fx_EnvMapFreePlatform() {
  if (fx_State.textures[FX_TEX_ENV]) drender_ReleaseTexture(fx_State.textures[FX_TEX_ENV]);
  fx_State.textures[FX_TEX_ENV] = 0;
}

// Belongs after the set-up of the race: the dirt level follows the stored light variant, the
// textures come from fx_State, and a later set-up would put the dirt back to 0.
uint32_t fx_CarMapsSetPlatform(const GE_HANDLE* exteriors, uint32_t cars) {
  // The effects keep eight cars; a larger race reads no further.
  const uint32_t n = cars < FX_MAX_CARS ? cars : FX_MAX_CARS;
  const float level = fx_State.light == 1 || fx_State.light == 3 ? 0.5f : fx_State.light == 2 ? 0.25f : 0.0f;
  for (uint32_t i = 0; i < n; ++i) {
    // Stands before the handle test so that a car without an exterior is reset too. The object
    // calls below repeat level and colour to keep the drawn car equal to this state.
    fx_State.car[i].dirt = FX_DIRT{level, {170.0f, 170.0f, 170.0f}};
    const GE_HANDLE o = exteriors ? exteriors[i] : 0;
    if (!o) continue;
    ge_ObjectSetDamageMask(o, 0);
    ge_ObjectSetEnvMapTexture(o, fx_State.textures[FX_TEX_ENV]);
    ge_ObjectSetWindowTexture(o, fx_State.textures[FX_TEX_WIN]);
    ge_ObjectSetCrashedWindowTexture(o, fx_State.textures[FX_TEX_WIN_CRASHED]);
    ge_ObjectSetDirtTexture(o, fx_State.textures[FX_TEX_DIRT]);
    ge_ObjectSetScale(o, 1.0f);
    ge_ObjectSetAlpha(o, level);
    ge_ObjectSetColour(o, 170.0f, 170.0f, 170.0f);
  }
  // Emitters and skid generators are sure to exist only after a complete set-up, so the resets are
  // left out otherwise.
  if (fx_State.initialised) {
    pfx_EmitterResetAll();
    skidmark_ClearAll();
  }
  return 1;
}
