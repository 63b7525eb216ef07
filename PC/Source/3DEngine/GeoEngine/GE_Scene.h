// Records of the scene pools: cameras, lights, objects and worlds, the
// ground footprint of a view or light, and the engine's shared vertex.
#pragma once

#include <cstdint>

#include "PC/Source/3DEngine/GeoEngine/GE_Records.h"
#include "PC/Source/3DEngine/GeoEngine/GE_Types.h"
#include "PC/Source/3DEngine/GeoEngine/GE_Vertex.h"


enum : uint32_t { GE_AREA_CELLS = 1u, GE_AREA_RECT = 2u };

// Footprint on the ground plane: an inclusive cell range and/or a rectangle.
struct GE_AREA {
  uint32_t flags;            // GE_AREA_*
  int32_t x0, z0, x1, z1;
  float minX, minZ, maxX, maxZ;
};
static_assert(sizeof(GE_AREA) == 36, "GE_AREA is 36 bytes");

enum : uint32_t { GE_CAMERA_DIRTY = 2u };

struct GE_CAMERA {
  uint32_t flags;            // GE_CAMERA_DIRTY
  GE_MATRIX matrix;
  float cotHalfFov;
  float tanHalfFov;
  float nearDist;
  float farDist;
  float fov;                 // horizontal, degrees
  float projX;
  float projY;
  float cornersView[8][3];
  float planesView[6][4];
  float cornersWorld[8][3];
  float planesWorld[6][4];
};

enum : uint32_t { GE_LIGHT_POINT = 8u, GE_LIGHT_INERT = 16u, GE_LIGHT_SPOT = 32u };
enum : uint32_t { GE_LIGHT_DIRTY = 1u, GE_LIGHT_ON = 2u };

struct GE_LIGHT {
  uint32_t type;             // GE_LIGHT_POINT, _SPOT, _INERT
  uint32_t flags;            // GE_LIGHT_DIRTY, GE_LIGHT_ON
  GE_MATRIX matrix;          // only the position is used
  float range;
  float spotFactor;          // 1 / (range² - 484), spot lights
  GE_AREA area;
  float colour[3];
  float direction[3];
  // Prepared for the object being lit.
  float objPosition[3];
  float objDirection[3];
  float objAxis[3];
  float objDistance;
  float objColour[3];        // attenuated colour (point lights)
  GE_LIGHT* next;
};

// Object kind and flag bits.
enum : uint32_t { GE_KIND_SEGMENT = 1u, GE_KIND_CREATED = 2u, GE_KIND_FRONT = 0x20u };
enum : uint32_t { GE_OBJECT_VISIBLE = 1u, GE_OBJECT_ENVROUTE = 2u };
enum : uint32_t { GE_VIS_OUTSIDE = 0x40u };

struct GE_OBJECT {
  uint32_t kind;
  uint32_t flags;
  uint32_t visibility;       // planes 0..5 crossed, GE_VIS_OUTSIDE
  uint32_t priority;         // 0..20 extra steps to coarser levels
  uint32_t lightSlotBound;
  uint32_t lightSlot;
  float scale;               // environment-map strength
  float alpha;               // dirt strength, child tint
  float colour[3];           // dirt colour, child tint
  uint32_t windowTexture;
  uint32_t crashedWindowTexture;
  uint32_t damageMask;       // damaged sides: 1 +z, 2 +x, 4 -z, 8 -x
  uint32_t envMapTexture;
  uint32_t dirtTexture;
  float scrollU, scrollV;
  GE_LIGHT* light;           // the object's own light
  float radius;
  float centre[3];
  GE_MATRIX matrix;          // relative to the parent for a child
  GE_SEGMENT* cell;          // segment objects: their cell
  GE_OBJECT* next;           // world list, cell list or child list
  GE_OBJECT* prev;
  GE_OBJECT* parent;
  GE_OBJECT* firstChild;
  GE_OBJECT_DATA* lods;      // ascending by distance
};

struct GE_WORLD {
  float ambient[3];
  float sunColour[3];
  float sunDirection[3];
  uint32_t reservedLightCount;
  GE_LIGHT* reservedLights;  // never filled; scanned by the frame set-up
  uint32_t lightCount;
  GE_LIGHT* lights;
  GE_OBJECT* objects;        // dynamic objects
  GE_OBJECT* sky;
  GE_GRID* grid;
};
