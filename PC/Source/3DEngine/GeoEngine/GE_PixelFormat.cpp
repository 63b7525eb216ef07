// Texture pixel-format choice and power-of-two sizes.
#include "PC/Source/3DEngine/GeoEngine/GE_PixelFormat.h"

#include "PC/Source/3DEngine/DRender/DRenderEnum.h"
#include "PC/Source/Draw/Image.h"

namespace {

uint32_t maskOf(uint32_t bits, uint32_t shift) {
  if (bits == 0 || shift >= 32) return 0;
  const uint64_t ones = (uint64_t(1) << bits) - 1;
  return static_cast<uint32_t>(ones << shift);
}

uint32_t highestBit(uint32_t n) {
  uint32_t p = 1u << 31;
  while (p > n) p >>= 1;
  return p;
}

}  // namespace

uint32_t ge_FindPixelFormat(uint32_t count, const DRENDER_PIXELFORMAT* formats, uint32_t mode) {
  if (!formats || mode < 1 || mode > IMAGE_MODE_COUNT) return 0;
  uint32_t indexed = 0, bits = 0, r = 0, g = 0, b = 0, a = 0;
  image_GetFormat(mode, &indexed, &bits, &r, &g, &b, &a);
  if (bits == 0) return 0;
  for (uint32_t i = 0; i < count; ++i) {
    const DRENDER_PIXELFORMAT& f = formats[i];
    if (f.bitsPerPixel != bits) continue;
    if (indexed) {
      // Any 8-bit format without colour shifts carries palette indexes.
      if (f.redShift == 0 && f.greenShift == 0 && f.blueShift == 0) return 1;
      continue;
    }
    // Equal masks are equal bit counts and shifts (every colour channel of
    // the modes has bits); an alpha of no bits matches any shift.
    if (maskOf(f.redBits, f.redShift) == r && maskOf(f.greenBits, f.greenShift) == g &&
        maskOf(f.blueBits, f.blueShift) == b && maskOf(f.alphaBits, f.alphaShift) == a &&
        f.redBits && f.greenBits && f.blueBits)
      return 1;
  }
  return 0;
}

uint32_t ge_PowerOfTwoAbove(uint32_t n) {
  if ((n & (n - 1)) == 0) return n;  // 0 or a power of two
  const uint32_t top = highestBit(n);
  return top == (1u << 31) ? 0 : top << 1;
}

uint32_t ge_PowerOfTwoBelow(uint32_t n) {
  if ((n & (n - 1)) == 0) return n;
  return highestBit(n);
}
