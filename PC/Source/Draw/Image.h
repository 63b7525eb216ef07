// Image records and their pixel modes: single-pixel access in every mode and
// the whole-image operations (copy, convert, scale, shrink, crop, pad, the
// power-of-two test and the 2x2 half size).
//
// Blocks made by these operations are allocated at the root of the memory
// tree; replaced blocks are freed with mem_Free. The whole-image operations
// return 1, or 0 when they refuse their arguments or an allocation fails; on
// failure the destination holds no new blocks.
//
// Indexed (mode 1) images made here and by the TGA reader always have a
// palette of at least 256 entries in memory, so every 8-bit index reads
// inside it; `entries` counts the entries that carry colours. The
// whole-image operations read an index at or past `entries` as black, so a
// shorter palette from elsewhere is never read beyond its end.
#pragma once

#include <cstdint>

// In-memory record (it holds pointers; never stored as bytes).
struct Image {
  uint32_t format;    // pixel mode 1..13
  uint32_t ulWidth;   // pixels
  uint32_t pitch;     // bytes from one row to the next
  uint32_t ulHeight;  // rows
  uint8_t* pixels;    // top row first
  uint8_t* palette;   // R, G, B per entry for an indexed image, else none
  uint32_t entries;   // palette entries, 0 without a palette
};

// Pixel modes; byte layouts in memory order (X: written 0, ignored).
enum {
  IMAGE_INDEXED8 = 1,   // palette index
  IMAGE_BGR24 = 2,      // B, G, R
  IMAGE_RGB565 = 3,     // R 11-15, G 5-10, B 0-4
  IMAGE_XRGB1555 = 4,   // R 10-14, G 5-9, B 0-4, bit 15 0
  IMAGE_ARGB1555 = 5,   // A 15, R 10-14, G 5-9, B 0-4
  IMAGE_ARGB4444 = 6,   // A 12-15, R 8-11, G 4-7, B 0-3
  IMAGE_RGB24 = 7,      // R, G, B
  IMAGE_ABGR32 = 8,     // A, B, G, R
  IMAGE_BGRX32 = 9,     // B, G, R, X
  IMAGE_BGRA32 = 10,    // B, G, R, A
  IMAGE_RGBX32 = 11,    // R, G, B, X
  IMAGE_XBGR32 = 12,    // X, B, G, R
  IMAGE_XRGB32 = 13,    // X, R, G, B
  IMAGE_MODE_COUNT = 13
};
constexpr uint32_t IMAGE_PALETTE_MIN_ENTRIES = 256;

// Indexed flag, bits per pixel and the channel masks of a pixel read as a
// little-endian word. Other mode numbers leave the outputs unchanged. Any
// output may be none.
void image_GetFormat(uint32_t mode, uint32_t* indexed, uint32_t* bits, uint32_t* rMask,
                     uint32_t* gMask, uint32_t* bMask, uint32_t* aMask);
// Bytes per pixel of a mode, 0 for an unknown mode.
uint32_t image_BytesPerPixel(uint32_t mode);

// Reads one pixel. Mode 1: index 0 is transparent; no palette reads black.
// Modes without alpha read pure magenta as transparent black. An unknown
// mode gives R = G = B = 255 and leaves A unchanged.
void image_GetPixel(const uint8_t* pixel, const uint8_t* palette, uint32_t mode, uint8_t* a,
                    uint8_t* r, uint8_t* g, uint8_t* b);
// Stores one pixel (modes 2..13; mode 1 and unknown modes store nothing).
void image_PutPixel(uint8_t* pixel, uint32_t mode, uint8_t a, uint8_t r, uint8_t g, uint8_t b);

// Frees the pixel block, and the palette when the mode is indexed; clears
// both pointers. The record stays.
void image_FreeData(Image* image);

// Deep copy (pitch x height pixel bytes; the palette for an indexed mode).
int image_Copy(Image* dest, const Image* src);
// dest->format holds the wanted mode on entry (not mode 1).
int image_ConvertCopy(Image* dest, const Image* src);
int image_Convert(Image* image, uint32_t mode);
// dest->ulWidth and dest->ulHeight hold the wanted size on entry; nearest
// pixel. Sizes of 0 are refused.
int image_ScaleCopy(Image* dest, const Image* src);
int image_Scale(Image* image, uint32_t width, uint32_t height);
// Size width >> n by height >> n, each pixel the average of its 2^n square
// block (mode 1: the block's top-left index).
int image_ShrinkCopy(Image* dest, const Image* src, uint32_t n);
// Cuts width x height pixels from (x, y); a negative x or y starts at 0
// without narrowing. Parts the source does not cover are 0. Returns 0 and
// leaves dest untouched when x or y lies beyond the source.
int image_Crop(Image* dest, const Image* src, int32_t x, int32_t y, int32_t width, int32_t height);
// dest->ulWidth and dest->ulHeight hold the new size on entry (at least the
// source size); the source sits in the top-left corner of a zero canvas.
int image_PadCopy(Image* dest, const Image* src);
int image_Pad(Image* image, uint32_t width, uint32_t height);
// Both sides have at most one bit set (0 counts); false for none.
bool image_IsPowerOfTwo(const Image* image);
// Half size with a 2x2 box filter; an averaged alpha below 100 becomes 0.
// An indexed image is shrunk with n = 1 instead.
int image_HalveCopy(Image* dest, const Image* src);
int image_Halve(Image* image);
