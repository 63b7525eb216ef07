// The effects state shared by the effects' source files.
#pragma once

#include "PC/Source/3DEngine/pfx/pfx_Snapshot.h"
#include "PC/Source/Draw/fx.h"

enum : uint32_t { FX_SET_EMITTERS = 4 };

struct FX_CAR_EFFECTS {
  uint32_t smokeParticle;
  uint32_t smoke[4];         // tyre smoke per wheel
  uint32_t backfireParticle, backfire;
  FX_BACKFIRE backfireState;
  uint32_t engineParticle, engine;
  uint32_t slot[FX_LOCATION_SLOTS];
  uint32_t carSet;
  uint32_t set[3][FX_SET_EMITTERS];
  uint32_t skidType[4], skid[4];
  FX_DIRT dirt;
  // Worked out at the start of each frame.
  uint32_t skip;             // hidden or out
  GE_MATRIX body;
  float facing;
  float light[3];
  float velocity[3];
};

enum FX_TEXTURE_ID : uint32_t {
  FX_TEX_ENV, FX_TEX_WIN, FX_TEX_WIN_CRASHED, FX_TEX_DIRT, FX_TEX_SUN, FX_TEX_RING, FX_TEX_FRONT,
  FX_TEX_REAR, FX_TEX_BRAKE, FX_TEX_REVERSE, FX_TEX_BACKFIRE, FX_TEXTURES
};

struct FX_STATE {
  uint32_t initialised;
  uint32_t location, light, track, cars;
  uint32_t textures[FX_TEXTURES];
  uint32_t headlights[FX_MAX_CARS];
  uint32_t systems[FX_SYSTEMS];
  float windFactor[FX_SYSTEMS];
  float wind[3];
  float windStrength;
  float weather;
  FX_CAR_EFFECTS car[FX_MAX_CARS];
  // The frame.
  uint32_t lastClock;
  float frameTime;
  PFX_VIEW_SNAPSHOT view, previousView;
  uint32_t haveView;
  uint32_t lightning;
  float flash;
  uint32_t backfireFrames;
  uint32_t cameraMode;
  int32_t followed;
};
extern FX_STATE fx_State;

// A fresh value 0 <= u < 1 of the effects' random source.
float fx_Unit();

// The sprites of the car lights and the sun for the frame camera.
void fx_LightSprites(const FX_FRAME_INPUT* frame);
// Sprite buffer allocation.
uint32_t fx_SpritesInit();
void fx_SpritesExit();
// Rain and snow for the frame camera.
void fx_PrecipProject();
// The sun-flare and glare quads cleared for a new frame.
void fx_GlareClear();
// Surface particles, dirt and texture maps, the emitter step and the weather.
void fx_SurfaceParticles(const FX_FRAME_INPUT* frame);
void fx_CarMapsFrame(const FX_FRAME_INPUT* frame);
void fx_EmitterStep(const FX_FRAME_INPUT* frame, uint32_t mode);
