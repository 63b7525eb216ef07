// The 2D layer: rectangles, free quads, textured quads and line strips in
// virtual-screen coordinates ("SystemScreen"), turned into screen pixels
// and appended as pre-transformed vertices to two per-frame buffers that
// the frame drawing reads, draws and empties; and small pictures loaded by
// identifier into a cache of 257 textures.
#pragma once

#include <cstdint>

#include "PC/Source/3DEngine/GeoEngine/GE_Vertex.h"

struct Image;

// One quad of the primitive buffer (144 bytes in the 32-bit layout; the
// same fields here).
struct GFX_PRIM_PC {
  uint32_t reserved;
  uint32_t layer;    // 0..7, drawn in that order
  uint32_t texture;  // texture handle, 0 untextured
  uint32_t blend;    // 0 opaque, 1 additive, 2 alpha
  TL_VERTEX vertex[4];  // top-left, top-right, bottom-right, bottom-left
};
static_assert(sizeof(GFX_PRIM_PC) == 144);

enum {
  GFX_MAX_PRIMS = 1200,
  GFX_LINE_BUFFER_SIZE = 32036,
  GFX_TEXTURE_IDS = 257,
  GFX_MAX_LAYER = 7,
  GFX_BLEND_OPAQUE = 0,
  GFX_BLEND_ADD = 1,
  GFX_BLEND_ALPHA = 2,
};

// A picture loaded by identifier (in memory only).
struct GFX_HANDLE_PC {
  uint16_t width, height;  // the picture as loaded
  uint16_t padX, padY;     // added to reach the texture size (0 when scaled)
  uint32_t flags;          // bit 0: transparency (colour key or alpha)
  Image* image;            // the converted picture
  uint32_t texture;
};

struct GFX_COLOUR {
  uint8_t r, g, b, a;
};
struct GFX_RECT {
  int16_t x, y;
  uint16_t width, height;
};
struct GFX_POINT16 {
  int16_t x, y;
};
// Parameters of a textured quad, 16-bit fields in order.
struct GFX_TEXTURED_PARAMS {
  uint16_t layer;
  uint16_t unused;
  int16_t x, y;
  uint16_t width, height;  // 0: the picture's own
  uint16_t flags;          // GFX_TEX_*
};
enum : uint16_t {
  GFX_TEX_CENTRE_X = 0x40,
  GFX_TEX_CENTRE_Y = 0x80,
  GFX_TEX_MIRROR_X = 0x100,
  GFX_TEX_MIRROR_Y = 0x200,
};

// Texture limits of the device, read at start.
struct GFX_TEXTURE_LIMITS {
  uint32_t powerOfTwoOnly;
  uint32_t squareOnly;
  uint32_t maxWidth;
  uint32_t maxHeight;
  uint32_t wideSurfaces;
};
// The texture size for a w x h picture under the limits and the screen
// width; aspect applies the 2D layer's aspect rule (at most 8:1 tall and
// below 256:1 wide).
void gfx_TextureSize(const GFX_TEXTURE_LIMITS* limits, uint32_t screenWidth, uint32_t w, uint32_t h,
                     bool aspect, uint32_t* tw, uint32_t* th);
const GFX_TEXTURE_LIMITS* gfx_TextureLimits();
// The render device's limits.
void gfx_ReadTextureLimits(GFX_TEXTURE_LIMITS* limits);

int gfx_InitPlatform();
int gfx_ExitPlatform();
// Replaces the device limits (tests of device profiles).
void gfx_SetTextureLimits(const GFX_TEXTURE_LIMITS* limits);

int gfx_LineGouraudDisplayPlatform(const float* points, const GFX_COLOUR* colours, uint32_t n);
int gfx_PolygonGouraudDisplayPlatform(const GFX_RECT* rect, const GFX_COLOUR* colours, uint32_t layer);
int gfx_PolygonTransGouraudDisplayPlatform(const GFX_RECT* rect, const GFX_COLOUR* colours, uint32_t layer);
int gfx_Polygon4DrawPlatform(const GFX_POINT16* corners, const GFX_COLOUR* colour, uint32_t layer);
int gfx_PolygonTexturedDisplayPlatform(GFX_HANDLE_PC** handle, const GFX_TEXTURED_PARAMS* params,
                                       const GFX_COLOUR* colour);
int gfx_DisplayPrimPlatform(const GFX_PRIM_PC* prim);
// The cached handle of an identifier 0..256, loading it on first use; 0
// (and an empty slot) when the picture cannot be loaded.
int gfx_TextureLoadIDPlatform(GFX_HANDLE_PC** out, uint32_t id);
int gfx_TextureFreePlatform(GFX_HANDLE_PC** handle);
// The file name of an identifier into buffer; 0 for none (outside 0..256,
// or a track map without a valid location and track).
int gfx_TextureIDName(uint32_t id, char* buffer, uint32_t size);
// The current event's location (1..6) and track number (0..14) that the
// track-map identifiers 100..170 name; set by the event when a race loads.
// The HUD frees those identifiers after each race so the next race loads
// its own map.
void gfx_SetTrackMap(uint32_t location, uint32_t track);

int gfx_GetLineBufferPlatform(uint32_t* segments, const uint8_t** base);
int gfx_GetPrimBufferPlatform(uint32_t* count, const GFX_PRIM_PC** base);
int gfx_ResetLineBufferPlatform();
int gfx_ResetPrimBufferPlatform();
// Bytes of the line buffer in use.
uint32_t gfx_LineBufferUsed();

// Packs R, G, B, A bytes as ARGB.
inline uint32_t gfx_PackColour(const GFX_COLOUR& c) {
  return uint32_t(c.a) << 24 | uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b;
}
