// The screen quad of particles, skid marks and effect sprites: written by
// their modules every frame and drawn by the 3D passes as the triangles
// 0-1-2 and 0-2-3.
#pragma once

#include <cstdint>

#include "PC/Source/3DEngine/GeoEngine/GE_Scene.h"

// A texture manager identifier; 0 is none.
typedef uint32_t TEXTURE_HANDLE;

struct PRIM_QUAD {
  uint32_t type;             // particle type word; unset for skid marks
  TEXTURE_HANDLE texture;    // 0: untextured
  TL_VERTEX v[4];
};
static_assert(sizeof(PRIM_QUAD) == 136, "PRIM_QUAD is 136 bytes");

enum { PRIM_QUAD_BUFFER_SIZE = 500 };  // quads per buffer and frame
