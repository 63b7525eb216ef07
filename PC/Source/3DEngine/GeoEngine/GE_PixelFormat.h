// Texture sizing and pixel-format choice: power-of-two sizes, the test of a
// device format list for an image mode, and the making of a geometry
// texture from an image by the device's rules.
#pragma once

#include <cstdint>

struct DRENDER_PIXELFORMAT;
struct Image;

// 1 when the list holds a format with exactly the channel layout of the
// image mode (bits per pixel and every channel's bits and shift; for mode 1
// any 8-bit format whose colour shifts are 0). 0 for a mode outside 1..13.
uint32_t ge_FindPixelFormat(uint32_t count, const DRENDER_PIXELFORMAT* formats, uint32_t mode);
// n itself for 0 or a power of two; else twice its highest set bit (0 when
// that is bit 31), respectively its highest set bit.
uint32_t ge_PowerOfTwoAbove(uint32_t n);
uint32_t ge_PowerOfTwoBelow(uint32_t n);

// Rounding of texture sides to powers of two.
enum : uint32_t { GE_ROUND_UP = 1, GE_ROUND_DOWN = 2, GE_ROUND_NEAREST = 3 };

// The size of a texture made from an image of width x height at scale
// (limited to 0..1) by the device's rules: rounding, squares, the aspect
// limits (height at most 8 widths, width at most 255 heights), the screen
// width without wide surfaces, the device's minimum and maximum. 0 for an
// unknown rounding or when the screen is needed and unknown.
uint32_t ge_TextureSize(uint32_t width, uint32_t height, float scale, uint32_t rounding,
                        uint32_t* outWidth, uint32_t* outHeight);
// Makes one device texture from the image: scaled to ge_TextureSize, a
// keyed palette (magenta first entry) averaged and marked, converted to the
// first format of the image kind's preference list that the device offers,
// created under name (the cache name) with group tag 1 for images with
// transparency, else 0. The image is changed in place; the caller frees
// it. 1 with the handle through out, 0 after a report.
uint32_t ge_CreateTexture(uint32_t* out, Image* image, const char* name, uint32_t paletted,
                          uint32_t highDetail, uint32_t rounding, float scale);
