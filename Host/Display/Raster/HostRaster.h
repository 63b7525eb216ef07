// Software rasteriser of the display host layer: draws pre-transformed,
// pre-lit triangles and lines (screen-space x, y in pixels, z in 0..1, rhw =
// 1/w) into 16-bit and 32-bit colour surfaces with a float depth buffer.
//
// Plain C++ types only; the DirectDraw/Direct3D facade maps its own surface
// descriptions, render states and texture stage states onto these records.
//
// Threading: the caller drives the rasteriser from one thread. Large draws
// are split over a small pool of worker threads by horizontal bands; the
// result is byte-identical to a single-threaded run.
//
// Queueing: a draw may be queued and finished later. raster_Flush() finishes
// every queued draw, fill and clear. Call it before touching the pixels of a
// target, depth buffer or texture that a queued draw uses (lock, blit, flip,
// texture load or release), and before freeing any of them. A queued draw
// keeps the texel pointers of the texture it was queued with, so changing
// the state's texture between draws needs no flush.
#pragma once

#include <cstddef>
#include <cstdint>

// Pixel formats of targets and textures. 32-bit formats are stored as the
// little-endian value 0xAARRGGBB (bytes B, G, R, A in memory); 16-bit ones as
// little-endian u16 with the named bit layout (alpha/unused in the top bits).
enum RASTER_FORMAT : int32_t {
  RASTER_FORMAT_RGB565 = 0,
  RASTER_FORMAT_XRGB1555,
  RASTER_FORMAT_ARGB1555,
  RASTER_FORMAT_ARGB4444,
  RASTER_FORMAT_XRGB8888,
  RASTER_FORMAT_ARGB8888,
  RASTER_FORMAT_PAL8,  // one byte per pixel, looked up in a 256-entry 0xAARRGGBB palette
  RASTER_FORMAT_COUNT
};

// A block of pixels. pitch is in bytes. palette is used by PAL8 only.
// Formats without alpha read as alpha 255.
struct RASTER_SURFACE {
  uint8_t* pixels;
  int32_t width;
  int32_t height;
  int32_t pitch;
  RASTER_FORMAT format;
  const uint32_t* palette;
};

// Depth buffer: one float per pixel whatever the z format; 0 is nearest.
// pitch is in floats.
struct RASTER_DEPTH {
  float* values;
  int32_t width;
  int32_t height;
  int32_t pitch;
};

constexpr uint32_t RASTER_MAX_LEVELS = 16;

// A texture with its mip levels, level 0 the largest. Each level halves the
// previous one (at least 1 pixel); every level has the same format.
struct RASTER_TEXTURE {
  uint32_t levelCount;
  RASTER_SURFACE levels[RASTER_MAX_LEVELS];
};

enum RASTER_SHADE : int32_t { RASTER_SHADE_FLAT = 0, RASTER_SHADE_GOURAUD };

enum RASTER_CMP : int32_t {
  RASTER_CMP_NEVER = 0,
  RASTER_CMP_LESS,
  RASTER_CMP_EQUAL,
  RASTER_CMP_LESSEQUAL,
  RASTER_CMP_GREATER,
  RASTER_CMP_NOTEQUAL,
  RASTER_CMP_GREATEREQUAL,
  RASTER_CMP_ALWAYS
};

enum RASTER_BLEND : int32_t {
  RASTER_BLEND_ZERO = 0,
  RASTER_BLEND_ONE,
  RASTER_BLEND_SRCCOLOR,
  RASTER_BLEND_INVSRCCOLOR,
  RASTER_BLEND_SRCALPHA,
  RASTER_BLEND_INVSRCALPHA,
  RASTER_BLEND_DESTALPHA,
  RASTER_BLEND_INVDESTALPHA,
  RASTER_BLEND_DESTCOLOR,
  RASTER_BLEND_INVDESTCOLOR
};

enum RASTER_ADDRESS : int32_t { RASTER_ADDRESS_WRAP = 0, RASTER_ADDRESS_CLAMP };

// Stage 0 operations. DISABLE passes the diffuse value through.
enum RASTER_TEXOP : int32_t {
  RASTER_TEXOP_DISABLE = 0,
  RASTER_TEXOP_SELECTARG1,
  RASTER_TEXOP_SELECTARG2,
  RASTER_TEXOP_MODULATE
};

// Stage 0 arguments. CURRENT is the diffuse value on stage 0. TEXTURE with no
// texture bound reads as opaque white.
enum RASTER_TEXARG : int32_t { RASTER_TEXARG_TEXTURE = 0, RASTER_TEXARG_DIFFUSE, RASTER_TEXARG_CURRENT };

enum RASTER_FILTER : int32_t { RASTER_FILTER_POINT = 0, RASTER_FILTER_LINEAR };

enum RASTER_MIPFILTER : int32_t { RASTER_MIPFILTER_NONE = 0, RASTER_MIPFILTER_POINT, RASTER_MIPFILTER_LINEAR };

// Every state a draw depends on. raster_StateDefault() gives the initial
// device state: z on, z write on, LESSEQUAL, bias 0, alpha test off (ALWAYS,
// ref 0), blending off (ONE, ZERO), wrap, Gouraud, fog off (colour 0),
// MODULATE(TEXTURE, DIFFUSE) / SELECTARG1(TEXTURE), point filters, no mips,
// dither on, no texture.
struct RASTER_STATE {
  RASTER_SHADE shade;

  bool zEnable;        // false: neither test nor write
  bool zWrite;
  RASTER_CMP zFunc;
  int32_t zBias;       // moves depth toward the viewer by zBias * 2^-16

  bool alphaTestEnable;
  RASTER_CMP alphaFunc;  // passes when (alpha func alphaRef), e.g. GREATER: alpha > ref
  uint32_t alphaRef;     // 0..255

  bool blendEnable;
  RASTER_BLEND srcBlend;
  RASTER_BLEND destBlend;

  bool fogEnable;        // colour = lerp(fogColour, colour, specular alpha / 255)
  uint32_t fogColour;    // 0x00RRGGBB

  bool dither;           // ordered 4 x 4 dithering of the stores to 16-bit targets

  RASTER_ADDRESS addressU;
  RASTER_ADDRESS addressV;

  RASTER_TEXOP colourOp;
  RASTER_TEXARG colourArg1;
  RASTER_TEXARG colourArg2;
  RASTER_TEXOP alphaOp;
  RASTER_TEXARG alphaArg1;
  RASTER_TEXARG alphaArg2;

  RASTER_FILTER minFilter;
  RASTER_FILTER magFilter;
  RASTER_MIPFILTER mipFilter;

  const RASTER_TEXTURE* texture;  // stage 0 texture, null = none
};

RASTER_STATE raster_StateDefault();

// Pre-transformed, pre-lit vertex: the 32-byte layout the engine fills.
// diffuse and specular are 0xAARRGGBB; specular alpha is the fog factor.
struct RASTER_VERTEX {
  float x, y, z, rhw;
  uint32_t diffuse;
  uint32_t specular;
  float u, v;
};
static_assert(sizeof(RASTER_VERTEX) == 32, "pre-transformed vertex is 32 bytes");
static_assert(offsetof(RASTER_VERTEX, diffuse) == 16 && offsetof(RASTER_VERTEX, u) == 24,
              "pre-transformed vertex layout");

// Pixel rectangle the draws are clipped to. minZ/maxZ are carried for the
// caller; pre-transformed z is always clipped (or clamped) to 0..1.
struct RASTER_VIEWPORT {
  int32_t x, y, width, height;
  float minZ, maxZ;
};

// Right and bottom are exclusive.
struct RASTER_RECT {
  int32_t left, top, right, bottom;
};

enum RASTER_PRIMITIVE : int32_t {
  RASTER_PRIMITIVE_TRIANGLELIST = 0,
  RASTER_PRIMITIVE_TRIANGLESTRIP,
  RASTER_PRIMITIVE_TRIANGLEFAN,
  RASTER_PRIMITIVE_LINELIST,
  RASTER_PRIMITIVE_LINESTRIP
};

// Draw flags.
// NOCLIP: the caller promises the primitives are on screen. x/y are still
// scissored to the target, depth buffer and viewport; z is clamped to 0..1
// instead of clipped.
constexpr uint32_t RASTER_DRAW_NOCLIP = 0x1;

// Results below 0 are errors.
enum RASTER_RESULT : int32_t {
  RASTER_OK = 0,
  RASTER_ERROR_INVALID_ARGUMENT = -1,  // null pointer, bad format or size, unknown primitive
  RASTER_ERROR_BAD_INDEX = -2,         // an index at or beyond the vertex count; nothing drawn
  RASTER_ERROR_BAD_TEXTURE = -3        // texture with no levels, bad level format or size
};

// Draws vertexCount vertices (or indexCount u16 indices into them when
// indices is not null). depth may be null (no z test or write). Incomplete
// trailing primitives are ignored. The centre of pixel (px, py) lies at the
// integer position (px, py): a triangle covers the pixels whose centres lie
// inside it, those on a top or left edge included and those on a right or
// bottom edge left to the neighbour. Triangles are never culled. Lines are one
// pixel wide: a pixel is drawn when the segment leaves the diamond around its
// centre, so a line leaves out its last pixel and a strip draws each joint
// pixel once.
// Returns the number of primitives in the call (those wholly clipped
// included), or a RASTER_RESULT error (then nothing is drawn).
int32_t raster_Draw(const RASTER_SURFACE* target, const RASTER_DEPTH* depth, const RASTER_VIEWPORT* viewport,
                    const RASTER_STATE* state, RASTER_PRIMITIVE primitive, const RASTER_VERTEX* vertices,
                    uint32_t vertexCount, const uint16_t* indices, uint32_t indexCount, uint32_t flags);

// Fills a rectangle of the surface (null = whole) with a raw pixel value in
// the surface's format (the low 8/16 bits for 8/16-bit formats). The
// rectangle is clipped to the surface. Returns RASTER_OK or an error.
int32_t raster_Fill(const RASTER_SURFACE* target, const RASTER_RECT* rect, uint32_t rawPixel);

// Sets a rectangle of the depth buffer (null = whole, clipped) to value.
int32_t raster_ClearDepth(const RASTER_DEPTH* depth, const RASTER_RECT* rect, float value);

// Queues a copy of the whole of source into dest, a block of destWidth x
// destHeight pixels in rows of destPitch bytes: each pixel copied as it is,
// or, with a table, a 16-bit source pixel v written as the 32-bit table[v]
// (65,536 entries). A block of another size than the source's takes each
// pixel from the nearest source pixel (the source sampled at the centre of
// each block pixel's share), so a frame can be shown scaled without a second
// pass over it. Like a fill, each strip is copied after every item queued
// before it that touches the strip. dest and table must stay valid until the
// copy is finished (raster_Flush). Returns RASTER_OK or an error (a table
// for a source that is not 16-bit, an empty or oversized block, dest rows
// too short).
int32_t raster_CopyOut(const RASTER_SURFACE* source, void* dest, int32_t destPitch, int32_t destWidth,
                       int32_t destHeight, const uint32_t* table);

// Finishes every queued draw, fill, clear and copy.
void raster_Flush();

// Hands every queued item to the drawing threads and returns without
// waiting for them, so that the caller's next work (the next frame's
// geometry) overlaps the drawing. Later items are still drawn after these,
// strip by strip; raster_Flush() waits for them all. With one thread it is
// raster_Flush().
void raster_Submit();

// A mark of the queue, so that a caller can tell when the items that use a
// surface are drawn without waiting for everything queued since:
// raster_Mark() names every item queued so far, and raster_Drawn(mark) says,
// without waiting, whether all of them are drawn (a later mark is never drawn
// before an earlier one). Caller's thread only.
uint64_t raster_Mark();
bool raster_Drawn(uint64_t mark);

// Colour conversion between 0xAARRGGBB and a format's raw pixel value.
// Packing rounds to the nearest representable value; formats without alpha
// unpack to alpha 255. PAL8 packs to 0 and unpacks through the palette (null
// palette: 0).
uint32_t raster_PackColour(RASTER_FORMAT format, uint32_t argb);
uint32_t raster_UnpackColour(RASTER_FORMAT format, uint32_t rawPixel, const uint32_t* palette);
int32_t raster_BytesPerPixel(RASTER_FORMAT format);  // 0 for an unknown format

// Number of threads that draw (the caller's included). 0 = one per core;
// 1 = everything on the calling thread. Finishes queued work first.
void raster_SetThreadCount(uint32_t count);
uint32_t raster_GetThreadCount();

// Instruction set of the pixel stages. Every path draws the same bytes;
// they differ in speed only. BEST is the widest the processor runs.
enum RASTER_PATH : int32_t { RASTER_PATH_BEST = 0, RASTER_PATH_SSE2, RASTER_PATH_AVX2 };

// Chooses the path for the draws that follow; finishes queued work first.
// False (and nothing changes) when the processor lacks it.
bool raster_SetPath(RASTER_PATH path);
// The path in use (SSE2 or AVX2).
RASTER_PATH raster_GetPath();
