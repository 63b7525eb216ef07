// Textures of the render device: the device's texture limits, and textures
// made from images whose mode the device offers, named by 32-bit handles
// that are never reused while the program runs (0 = none).
//
// This is the small first form that the 2D layer needs: one texture level
// per image (no mip chain yet), created in video memory from a
// system-memory copy. The texture manager takes it over.
#pragma once

#include <cstdint>

struct Image;
class IDirect3DTexture2;

// The current device's limits; 0 (and a warning) before a display mode.
uint32_t drender_TexturePowerOfTwoOnly();
uint32_t drender_TextureSquareOnly();
uint32_t drender_TextureMaxWidth();   // capped at 65535
uint32_t drender_TextureMaxHeight();
// 1 when surfaces may be wider than the screen.
uint32_t drender_WideSurfaces();
// Caps the mip levels of textures created afterwards (below 2: none).
void drender_SetMaxMipLevels(uint32_t levels);

// A texture from an image in a mode the device offers exactly; 1 with the
// handle, 0 after a report. name may be none.
uint32_t drender_CreateTexture(uint32_t* out, const Image* image, const char* name);
// Releases a texture; an unknown handle is ignored.
void drender_ReleaseTexture(uint32_t handle);
// The device texture of a handle, none when unknown.
IDirect3DTexture2* drender_GetTexture(uint32_t handle);
// Number of live textures (for tests and leak checks).
uint32_t drender_TextureCount();
