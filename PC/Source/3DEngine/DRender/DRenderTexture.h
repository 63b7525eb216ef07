// The texture manager of the render device: textures made from images (with
// their mip chains), found by name, released one by one, by owner or all at
// once, restored after the display lost its surfaces; the device's texture
// capabilities and the options that steer the next creations.
//
// A texture is a system-memory surface, filled from the image, and a
// video-memory surface the device draws from, loaded from the system copy.
// Textures stand in one list in creation order. Handles are 32-bit numbers
// counted up from 1 and never reused while the program runs (0 = none):
// a holder of a released handle binds nothing instead of another texture.
//
// All calls come from the game's main thread; no locks.
#pragma once

#include <cstdint>

struct Image;
class IDirect3DTexture2;

typedef uint32_t TEXTURE_HANDLE;

// --- Capabilities (0 and a warning "<name>: DRender not initiated" before
// drender_Init) ------------------------------------------------------------

uint32_t drender_TexturePowerOfTwoOnly();  // 1: every device needs power-of-two sides
uint32_t drender_TextureSquareOnly();      // the square-only capability bit (0x20) or 0
uint32_t drender_TextureMinWidth();        // at least 1
uint32_t drender_TextureMinHeight();
uint32_t drender_TextureMaxWidth();        // at most 65535
uint32_t drender_TextureMaxHeight();
uint32_t drender_WideSurfaces();           // the wide-surface capability bit (0x1000) or 0

// --- Creation options (each returns 1; they work before drender_Init) ------

// Cap on the mip levels of the next textures (default 12; 1 or less: no
// chain).
uint32_t drender_SetMaxMipLevels(uint32_t levels);
// Group tag of the next texture (default 0). It is stamped into that one
// texture and then goes back to 0, so a creator that does not set it never
// inherits another's tag.
uint32_t drender_SetTextureGroup(uint32_t tag);
// Hint for the next creation (default 0); every creation resets it.
uint32_t drender_SetTextureHint(uint32_t hint);
// Owner recorded with the textures created or found by name from now on (0,
// the default: a holder without an owner, whose textures no per-owner
// release takes).
uint32_t drender_SetTextureOwner(uint32_t owner);

// --- Textures ----------------------------------------------------------------

// A texture from an image whose format (1..13) the device lists exactly and
// whose sides are powers of two within the device's maximum; name (may be
// none) is the cache name, at most 255 characters kept. A name already in
// the list gives that texture at once, whatever the image. 1 with the
// handle through out; 0 with 0 stored (out may be none) after a report.
// Needs a display mode. The caller keeps and frees the image.
uint32_t drender_CreateTexture(TEXTURE_HANDLE* out, const Image* image, const char* name);
// The first texture in creation order with exactly this name; 0 for none,
// for a null or an empty name.
TEXTURE_HANDLE drender_FindTexture(const char* name);
// Group tag of a texture, 0 for an unknown handle.
uint32_t drender_GetTextureGroup(TEXTURE_HANDLE handle);
// Releases one texture for every holder; 0 or an unknown handle: nothing.
void drender_ReleaseTexture(TEXTURE_HANDLE handle);
// Releases every texture. Returns 0 (callers ignore it).
uint32_t drender_ReleaseAllTextures();
// Drops owner from every texture and releases the textures it was the last
// holder of; those also held without an owner stay. Returns the number
// released.
uint32_t drender_ReleaseTexturesOfOwner(uint32_t owner);
// Bytes of every level of every texture (saturates at 0xFFFFFFFF).
uint32_t drender_GetTotalTextureSize();
// Reloads the device copies of lost textures; 1, or 0 before drender_Init.
// A texture whose system copy was lost too cannot be refilled: it binds
// nothing from then on.
uint32_t drender_RestoreTextures();

// The device texture of a handle; none for 0, a released or a dead handle
// (a non-zero unknown handle is reported once per run).
IDirect3DTexture2* drender_GetTexture(TEXTURE_HANDLE handle);
// Number of live textures.
uint32_t drender_TextureCount();
// Width, height and mip levels of a texture (0 when unknown): for tests and
// the viewer.
uint32_t drender_GetTextureInfo(TEXTURE_HANDLE handle, uint32_t* width, uint32_t* height,
                                uint32_t* mipLevels);
