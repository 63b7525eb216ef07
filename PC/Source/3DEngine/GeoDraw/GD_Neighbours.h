// What frame drawing takes from the modules around it, by their own names:
// the 2D layer's debug text and menu layers, the render device's textures, the effects' quads and sheets, the particle
// and skid-mark quad buffers, and the race's queued shadow polygons. The
// effects' getters are declared in fx.h.
#pragma once

#include <cstdint>

#include "PC/Source/3DEngine/DRender/DRenderTexture.h"
#include "PC/Source/3DEngine/GeoEngine/GE_Scene.h"
#include "PC/Source/3DEngine/pfx/pfx.h"
#include "PC/Source/3DEngine/pfx/pfx_PrimQuad.h"
#include "PC/Source/3DEngine/skid/skidmark.h"
#include "PC/Source/Draw/fx.h"
#include "PC/Source/Draw/gfx_Menu.h"
#include "PC/Source/Draw/view_Debug.h"

class IDirect3DDevice3;
class IDirect3DTexture2;


// A car-shadow polygon queued by the race for the next 3D pass: point 0
// the fan's centre, points 1 .. n - 1 the rim, point n repeats point 1.
struct QUEUED_POLYGON {
  float point[64][3];
};
enum : uint32_t { QUEUED_POLYGON_SLOTS = 8 };

// The race's queue: the 8 slots, their vertex counts and the number queued
// (which the 3D pass counts back to 0).
struct QUEUED_POLYGONS {
  QUEUED_POLYGON* slots;
  uint32_t* counts;
  uint32_t* number;
};
uint32_t game_GetQueuedPolygonsPlatform(QUEUED_POLYGONS* out);


