// Texture pixel-format choice and power-of-two sizes.
#pragma once

#include <cstdint>

struct DRENDER_PIXELFORMAT;

// 1 when the list holds a format with exactly the channel layout of the
// image mode (bits per pixel and every channel's bits and shift).
uint32_t ge_FindPixelFormat(uint32_t count, const DRENDER_PIXELFORMAT* formats, uint32_t mode);
// The smallest power of two not below n (1 for 0); the largest not above n
// (0 for 0).
uint32_t ge_PowerOfTwoAbove(uint32_t n);
uint32_t ge_PowerOfTwoBelow(uint32_t n);
