// Engine objects for the game: the thin operations through which race
// set-up, cameras, cut scenes and the in-race display reach the 3D engine
// (handles passed as pointers to the caller's variable), and the car
// loader that assembles a car from its interior, its exterior with the
// damage points of each level of detail and four wheels of the tyre set.
//
// Each wrapper returns 1 unless the engine call fails (0, without a report
// of its own).
#pragma once

#include <cstdint>

#include "PC/Source/3DEngine/GeoEngine/GE_Types.h"

enum { GFX_CAR_LEVELS = 4, GFX_CAR_WHEELS = 4, GFX_TYRE_SETS = 5 };

// One race car's display model, allocated at the root of the memory tree.
struct CAR_HANDLE_PC {
  uint32_t reserved;
  GE_HANDLE exterior;  // the body; the wheels are its children
  GE_HANDLE interior;  // the cockpit, in the front depth layer
  GE_HANDLE wheel[GFX_CAR_WHEELS];
  // Per level of detail: the damaged-shape points (x, y, z) read from the
  // car package, and a copy of the model's own points of the same count;
  // none when the level has no damage file.
  float* deformed[GFX_CAR_LEVELS];
  float* undamaged[GFX_CAR_LEVELS];
  // The texture owner of this car's textures (drender_SetTextureOwner),
  // released with the car.
  uint32_t textureOwner;
};

// Tyre set names by tyre type 0..4; none outside.
const char* gfx_TyreSetName(uint32_t tyreType);

int gfx_CarGetObjectPlatform(CAR_HANDLE_PC** car, uint32_t which, GE_HANDLE* out);
int gfx_CarSetMatrixPlatform(CAR_HANDLE_PC** car, const float m[12]);
int gfx_CarPutWorldPlatform(GE_HANDLE* world, CAR_HANDLE_PC** car);
int gfx_CarRemoveWorldPlatform(GE_HANDLE* world, CAR_HANDLE_PC** car);
// The car of player number in the race's handle array
// (game_Globals.carHandles, game_CarCount entries); a player outside it,
// or without a car, gives 0.
int gfx_CarSetPriorityPlatform(uint32_t player, uint32_t priority);

int gfx_ObjectGetMatrixPlatform(GE_HANDLE* object, GE_MATRIX** out);
int gfx_ObjectSetMatrixPlatform(GE_HANDLE* object, const float m[12]);
int gfx_ObjectGetFirstChildPlatform(GE_HANDLE* object, GE_HANDLE* child);
int gfx_ObjectGetNextSiblingPlatform(GE_HANDLE* object, GE_HANDLE* sibling);
int gfx_ObjectHidePlatform(GE_HANDLE* object);
int gfx_ObjectShowPlatform(GE_HANDLE* object);
int gfx_ObjectSetFlag2Platform(GE_HANDLE* object);
int gfx_ObjectClearFlag2Platform(GE_HANDLE* object);

// Field of view "GfxFieldOfView", near plane 0.1, far plane the current
// track's view distance for the race's light variant x "GfxViewdistance"
// x 5.0; the new camera is made current.
int gfx_CameraCreatePlatform(GE_HANDLE* camera);
int gfx_CameraDestroyPlatform(GE_HANDLE* camera);
int gfx_CameraSetFOVPlatform(GE_HANDLE* camera, float degrees);
int gfx_CameraSetNearClipPlatform(GE_HANDLE* camera, float distance);
// 1000 or more is passed on as 999.999.
int gfx_CameraSetFarClipPlatform(GE_HANDLE* camera, float distance);
int gfx_CameraGetMatrixPlatform(GE_HANDLE* camera, GE_MATRIX** out);
int gfx_CameraReadMatrixPlatform(GE_HANDLE* camera, float out[12]);
int gfx_CameraSetMatrixPlatform(GE_HANDLE* camera, const float m[12]);

int gfx_FogSetStartPlatform(float fraction);
// Fog is on exactly when the fraction is not 0.
int gfx_FogSetEndPlatform(float fraction);
// Each channel is truncated and held to 0..255.
int gfx_FogSetColourPlatform(float r, float g, float b);

// The clear colour of the cut-scene frame.
struct GFX_CLEAR_COLOUR {
  float r, g, b;
};
extern GFX_CLEAR_COLOUR gfx_ClearColour;
int gfx_SetClearColourPlatform(float r, float g, float b);

// Light 0: the current world's ambient colour; light 1: its sun colour;
// other lights are ignored (1).
int gfx_WorldSetLightPlatform(uint32_t light, float r, float g, float b);
// Light 1: the current world's sun direction becomes the negated forward
// row of the matrix; other lights are ignored (1).
int gfx_WorldSetSunDirPlatform(uint32_t light, const GE_MATRIX* m);
// A new world, made current, with fog and distance fade off.
int gfx_WorldCreatePlatform(GE_HANDLE* world);
// Deletes every object, then the world, and releases the engine textures
// of the slot tables.
int gfx_WorldDestroyPlatform(GE_HANDLE* world);

// Loads "Data\Objects\%03ld.PKO"; numbers 941 to 946 are skies, and the
// next gfx_ObjectPutWorldPlatform makes such an object the sky.
int gfx_ObjectLoadPlatform(GE_HANDLE* object, uint32_t number);
int gfx_ObjectPutWorldPlatform(GE_HANDLE* object);

// Loads car record index in the colour variant (below the record's colour
// count) on the tyre set (0..4). The handle is stored in *car before
// anything can fail, so a failed load is freed with gfx_CarFreePlatform.
int gfx_CarLoadPlatform(CAR_HANDLE_PC** car, uint32_t carIndex, uint32_t colour, uint32_t tyreType);
// Frees the point copies, the interior and the exterior with its wheels,
// the textures only this car holds, then the handle, and clears *car. The
// track's and the other cars' textures stay.
int gfx_CarFreePlatform(CAR_HANDLE_PC** car);

// The operations that do nothing on this platform.
int gfx_DummyPlatform();
