// Effect textures of particle and skid types: an image file from the main
// package, sized to what the device allows and converted to a format with
// alpha that the device offers.
#pragma once

#include <cstdint>

#include "PC/Source/3DEngine/pfx/pfx_PrimQuad.h"

// The device's texture-size limits, taken when a module starts.
struct PFX_TEXTURE_CAPS {
  uint32_t squareOnly, powerOfTwoOnly;
  uint32_t maxWidth, maxHeight;
  uint32_t minWidth, minHeight;
};

// The current device's limits; without a display mode every limit is 0.
void pfx_TextureCapsTake(PFX_TEXTURE_CAPS* caps);

// The texture size of an image of width x height at scale (limited to
// 0..1): powers of two and square when the device needs them, within the
// device's limits, and no wider than the screen when screenWidth is not 0.
void pfx_TextureSize(const PFX_TEXTURE_CAPS& caps, uint32_t screenWidth, uint32_t width,
                     uint32_t height, float scale, uint32_t* outWidth, uint32_t* outHeight);

// The texture already made from fileName (found by name), else loads
// fileName, sizes it with caps and scale and creates the texture in *out. Messages begin with operation. 1, or 0 after a report.
uint32_t pfx_TextureLoad(const PFX_TEXTURE_CAPS& caps, const char* operation,
                         const char* fileName, float scale, TEXTURE_HANDLE* out);
