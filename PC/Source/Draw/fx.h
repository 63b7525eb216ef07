// The race's visual effects: what each location throws up from the wheels
// (gravel, grass, mud, dust clouds, snow), tyre smoke and skid marks,
// backfires and engine smoke, the dirt that builds up on the cars, rain and
// snow, the glow, streak and lens-flare sprites of the car lights, the sun's
// glare and the lightning flash.
//
// fx_EffectsInitPlatform sets a race up for its location and light
// variant, fx_EffectsPlatform runs once per displayed frame, and
// fx_EffectsExitPlatform frees everything. The particles, emitters, force
// systems and skid marks are objects of the particle and skid-mark modules;
// this module holds their handles. It never touches the race's physics, so
// the race's results do not depend on whether effects run.
#pragma once

#include <cstdint>

#include "PC/Source/3DEngine/GeoEngine/GE_Types.h"
#include "PC/Source/3DEngine/GeoEngine/GE_Vertex.h"
#include "PC/Source/3DEngine/pfx/pfx.h"
#include "PC/Source/3DEngine/pfx/pfx_PrimQuad.h"

enum : uint32_t {
  FX_MAX_CARS = 8,
  FX_SPRITES = 40,           // quads of the effect sprite buffer
  FX_SYSTEMS = 5,            // heat, weakheat, weakgravity, gravity, enginesmoke
  FX_LOCATION_SLOTS = 5,
  FX_PRECIP_DROPS = 1500,
};

// Locations by number, as the race's location.
enum : uint32_t {
  FX_ENGLAND = 1, FX_INDONESIA = 2, FX_ITALY = 3, FX_USA = 4, FX_SWEDEN = 5, FX_GRANCANARIA = 6
};

// One wheel as the effects see it: the surface number of the collision map
// under it (-1 in the air), its two slide values (a sideways, b along the
// wheel: positive spinning, negative locked) and its contact point.
struct FX_WHEEL {
  int32_t surface;
  float a, b;
  float contact[3];
};

// What the race tells the effects about one car each frame.
struct FX_CAR_INPUT {
  uint32_t human;            // 1: driven by a player at this machine
  const char* playerName;    // the player's name, or none
  uint32_t out;              // 1: out of the race (no effects)
  uint32_t hidden;           // 1: its body is not drawn (no effects)
  const GE_MATRIX* body;     // its body frame, or none (identity)
  GE_HANDLE exterior;        // its body object, 0: none
  float heading[3];          // unit direction of travel
  float speed;               // signed, m/s
  uint32_t gear;             // 0 reverse
  float brake;               // 0..1
  float lightColour[3];      // light of the track at the car, 0..1
  float enginePoint[3], exhaustPoint[3];
  float lights[8][3];        // this frame's light positions: head 0, 1; tail 2, 3; brake 4, 5; reverse 6, 7
  float lightsLast[4][3];    // last frame's positions of lights 0..3
  float lightDirection[8][3];
  uint32_t backfireBits;     // bit 0 a big pop, bit 1 the overrun pops
  uint32_t damageBits;       // bits 0, 1 headlights; 2, 3 rear lights; 4..7 windows
  FX_WHEEL wheels[4];        // front left, front right, rear left, rear right
  float engineSmoke;         // 0..1
  float wind[3];             // wind at the car
  float windStrength;
  float weather;             // rain or snow amount, 0..1
  uint32_t watchedCar;       // the car this player's views follow
};

// One displayed frame: the race clock (0.1 ms), view 0's followed car
// (index into cars, -1: none) and camera mode, and the race's cars.
struct FX_FRAME_INPUT {
  uint32_t clock;
  int32_t followed;
  uint32_t cameraMode;
  uint32_t carCount;
  const FX_CAR_INPUT* cars;
};

// The camera mode in which the car-light lens flares show (the chase view);
// mode 11 (the in-car view) has no backfires.
enum : uint32_t { FX_FLARE_CAMERA_MODE = 6, FX_NO_BACKFIRE_CAMERA_MODE = 11 };

// --- Set-up (6.115) -------------------------------------------------------------

// Before a race: everything the location (1..6) and light variant (0..3)
// call for, for cars car slots. 1, or 0 at the first failure (what was made
// stays until the exit). A missing effect texture is reported and the race
// goes on without that texture.
uint32_t fx_EffectsInitPlatform(uint32_t location, uint32_t light, uint32_t track, uint32_t cars,
                                uint32_t filterMode);
void fx_EffectsExitPlatform();
uint32_t fx_EffectsInitialised();
// At the start of a race run: the cars' texture maps (environment, windows,
// dirt) and their starting dirt; every emitter and skid mark cleared.
uint32_t fx_CarMapsSetPlatform(const GE_HANDLE* exteriors, uint32_t cars);
// The shared environment map: loaded when missing (also when the texture
// manager has released it since), its handle (0 without a render device or
// when it cannot be loaded), released.
uint32_t fx_EnvMapLoadPlatform();
uint32_t fx_EnvMapTexture();
void fx_EnvMapFreePlatform();

struct FX_PARTICLE_TEMPLATE {
  float v[12];
};
struct FX_EMITTER_TEMPLATE {
  float v[13];
};
uint32_t fx_ParticleFromTemplate(uint32_t* out, uint32_t type, const char* texture,
                                 const FX_PARTICLE_TEMPLATE* t, PFX_SIZE_FUNCTION size,
                                 PFX_COLOUR_FUNCTION colour);
uint32_t fx_EmitterFromTemplate(uint32_t* out, uint32_t elements, const FX_EMITTER_TEMPLATE* t,
                                uint32_t particle, uint32_t system);

// The size and colour callbacks of the particle types, by name, for tests.
struct FX_CALLBACKS {
  const char* name;
  PFX_SIZE_FUNCTION size;
  PFX_COLOUR_FUNCTION colour;
};
extern const FX_CALLBACKS fx_Callbacks[];
extern const uint32_t fx_CallbackCount;

// --- Per frame (6.116, 6.117) ------------------------------------------------------

// The effects of one displayed frame for view 0's camera. Always 0.
uint32_t fx_EffectsPlatform(const FX_FRAME_INPUT* frame);
// The special player name that switches the 3D draw to its hidden path.
uint32_t fx_HiddenModeName(const FX_FRAME_INPUT* frame);
// Draws the particles, skid marks, car-light sprites and sun glare again
// for the camera now selected (the second and further views of split
// screen). 1, or 0 when there is nothing to draw.
uint32_t fx_ViewBeginPlatform();

// The backfire state machine of one car: state 0 idle, 1 pop, 2 overrun.
struct FX_BACKFIRE {
  float timer;
  float strength;
  uint32_t state;
};
// Advances by dt with the car's backfire bits; 1 when it fires this frame.
uint32_t fx_BackfireStep(FX_BACKFIRE* b, float dt, uint32_t bits);

// What a wheel's surface and slide make of the skid mark and tyre smoke.
struct FX_SKID {
  uint32_t on;
  float alpha;
  float smokeRate;
  float colour[3];
  uint32_t stillSmoke;       // the tyre-smoke emitter's velocity becomes 0
};
FX_SKID fx_SkidRule(int32_t surface, uint32_t light, uint32_t location, float speed, float a,
                    float b);

// The lightning of wet Indonesia: 1 when this frame flashes.
uint32_t fx_LightningStep(uint32_t* counter, int32_t random);

// The dirt level and colour of a car.
struct FX_DIRT {
  float level;
  float colour[3];
};
// The car texture maps from the dirt level: reflection strength, dirt alpha.
void fx_DirtMaps(float level, uint32_t light, float* reflection, float* alpha);

// --- Rain and snow (6.118) ------------------------------------------------------------

uint32_t fx_InitRain(uint32_t drops);
uint32_t fx_InitSnow(uint32_t drops);
void fx_RainResetPlatform();
void fx_SnowResetPlatform();
void fx_RainSetPlatform(float amount);
void fx_SnowSetPlatform(float amount);
uint32_t fx_RainPlatform(float dt);
uint32_t fx_SnowPlatform(float dt);
void fx_PrecipExit();
// How much of the field is drawn: the count times the amount, none above
// the step value 0.59.
uint32_t fx_PrecipDrawCount(uint32_t count, float amount, float step);

// --- Sprites, flares, glare, flash (6.119) ------------------------------------------

uint32_t fx_SpriteAddPlatform(float x, float y, float z, float rhw, float sx, float sy,
                              uint32_t colour, uint32_t colour2, uint32_t texture);
uint32_t fx_StreakAddPlatform(float x, float y, float z, float rhw, float vx, float vy, float q,
                              float width, uint32_t colour, uint32_t colour2, uint32_t texture);
// A flare element: centre and half sizes; the colour's three values are
// limited to 0..255 in the caller's array. 0 when the buffer is full.
uint32_t fx_QuadAddPlatform(const float centre[2], const float half[2], uint32_t texture, float colour[3]);
uint32_t fx_LensFlarePlatform(float x, float y, float size, float strength, uint32_t cameraMode);
uint32_t fx_SunGlarePlatform(float step);
void fx_ScreenFlashPlatform(float alpha);
uint32_t fx_SpriteCount();
void fx_SpritesClear();

// What the 3D pass reads.
uint32_t fx_LensFlareGetPlatform(TL_VERTEX** vertices, uint32_t* texture);
uint32_t fx_GlareGetPlatform(TL_VERTEX** vertices);
uint32_t fx_GetPrimBufferPlatform(uint32_t* count, PRIM_QUAD** quads);
uint32_t fx_PrecipGetPlatform(uint32_t* count, TL_VERTEX** vertices, uint32_t* texture);
uint32_t fx_SnowGetPlatform(uint32_t* count, TL_VERTEX** vertices, uint32_t* texture);
uint32_t fx_RainGetPlatform(uint32_t* count, TL_VERTEX** vertices);
// The screen flash of this frame: alpha 0..255 (0: none).
uint32_t fx_FlashGetPlatform();

// --- State, camera, textures (6.120) ------------------------------------------------

// The frame camera: the current camera's view and projection; on failure
// the last values stay and the result is 0.
uint32_t fx_FrameSetCamera();
// The frame time in seconds from two clock readings (0.1 ms), 0..1: a clock
// that went back gives 0.
float fx_FrameTime(uint32_t clock, uint32_t last);
void fx_MatrixMulVec(const float m[9], const float v[3], float out[3]);
void fx_MatrixTMulVec(const float m[9], const float v[3], float out[3]);
void fx_VecAddScaled(float out[3], const float a[3], const float b[3], float s);
// An effect texture from "data\fx\<name>" (shared by name); 0 after a
// report when it cannot be made.
uint32_t fx_CreateTexture(const char* fileName, float scale);
