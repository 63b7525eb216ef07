// Track loading: everything of a track record brought into memory in one
// fixed order with a loading bar between the steps (light map, collision
// map, the world of the race's light variant, its sky, the camera views,
// distance fade and fog), the empty lit world of the special index, and
// unloading in order.
//
// Files, in the track's folder "Data\Location\<location>\<track>\":
//   "Track<v+1>.Light"  one LIGHT_RECORD per collision-map segment
//                       (Source/g_light_file.h)
//   "Track.WC"          the collision map
//   "Track.cam"         an 8-byte head and 88-byte camera views
//                       (Source/g_camera_file.h)
//   "Track.KTS"         with "GfxFlags" bit 6: the track's animated scene
//                       (Source/g_scene_file.h); its objects are
//                       "Data\Objects\<number>.PKO" with sound 500 + number
// and beside the main package "Data\Objects\Track<location>_<track>.PKT"
// (the world) and "Data\Objects\Track<location>_Sky<v+1>.PKO" (the sky).
#pragma once

#include <cstdint>

#include "PC/Source/3DEngine/GeoEngine/GE_Types.h"
#include "Source/g_light_file.h"

struct TRACK_INFO;
struct SCENE_ANIM;

enum : uint32_t {
  GFX_TRACK_SPECIAL = 0x80000000u,  // bit of the record index: the empty world
  // The texture owner (drender_SetTextureOwner) of the world's and the
  // sky's textures; the cars' owners are below it.
  GFX_TRACK_TEXTURE_OWNER = 0xFFFFFFFFu,
  // "GfxFlags" bits the loader reads.
  GFX_FLAG_FADE = 0x1,
  GFX_FLAG_FOG = 0x2,
  GFX_FLAG_SCENE = 0x40,
};

// What a loaded track holds besides the collision map (wcol_TrackMap) and
// the camera views (camera_Views). The light map is decoded by
// camera_LightMapLoad; the file images are released once read.
struct GFX_TRACK {
  GE_HANDLE world;
  GE_HANDLE sky;
  LIGHT_RECORD* lightMap;  // none: every car is lit with 1.0
  uint32_t lightCount;
  // The track scene, its objects bound to their engine objects
  // (SCENE_HANDLE_NONE for one that did not load); none without.
  SCENE_ANIM* scene;
};
extern GFX_TRACK gfx_Track;

// The record's folder "Data\Location\<location>\<track>\" into buffer, and
// its location number (1..6) and track number (0..14); 0 after a report
// when the record names no such location or track.
int gfx_TrackFolder(const TRACK_INFO* track, char* buffer, uint32_t size, uint32_t* location,
                    uint32_t* number);

// Loads the track of record index (bit 31: the special empty world) in the
// light variant of the running event. 1 with the world in *world; 0 after
// a report, having freed what the failed steps loaded.
int gfx_TrackLoadPlatform(GE_HANDLE* world, uint32_t index);
// Unloads in order: the track scene's sounds, its objects and the scene,
// then the camera views, the racing line's segment array (the
// race's, from mem_Alloc), the collision map and the light map; the sky,
// every remaining engine object, the world and the engine's textures.
// Clears *world. 1.
int gfx_TrackFreePlatform(GE_HANDLE* world);
// Sets the track scene to the race clock (0.1 ms units) and gives every
// loaded scene object its matrix at that time; 1.
int gfx_SceneAnimatePlatform();

// The track's files without the engine, for races run without a display:
// the light map, the collision map and the camera views of record index
// in the running event's light variant, as gfx_TrackLoadPlatform loads
// and checks them. 1, or 0 after a report with nothing left loaded.
int gfx_TrackDataLoadPlatform(uint32_t index);
// Frees what gfx_TrackDataLoadPlatform loaded (the part of the unloading
// that does not touch the engine).
void gfx_TrackDataFreePlatform();
