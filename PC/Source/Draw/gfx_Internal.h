// The 2D layer's module state, shared by its source files.
#pragma once

#include "PC/Source/3DEngine/DRender/DRender.h"
#include "PC/Source/Draw/gfx.h"

struct GFX_STATE {
  uint32_t initialised;
  GFX_PRIM_PC* prims;
  uint32_t primCount;
  uint8_t* lines;
  uint32_t lineUsed;      // bytes
  uint32_t lineSegments;
  GFX_HANDLE_PC* ids[GFX_TEXTURE_IDS];
  GFX_TEXTURE_LIMITS limits;
  uint32_t limitsOverridden;
  DRENDER_SCREEN screen;  // last fetched
};
extern GFX_STATE gfx_State;

// Frees a handle's image (pixels, palette, record) and texture and the
// handle, and clears the pointer.
void gfx_HandleDestroy(GFX_HANDLE_PC** handle);
// Chooses the first mode of list the device offers and converts the image
// to it; 0 when none is offered (formats none: the device has none).
int gfx_ConvertToOffered(Image* image, const uint32_t* list, uint32_t count, const char* caller);
