// Texture pixel-format choice and power-of-two sizes.
#include "PC/Source/3DEngine/GeoEngine/GE_PixelFormat.h"

#include "PC/Source/3DEngine/DRender/DRenderEnum.h"
#include "PC/Source/Draw/Image.h"

namespace {

uint32_t maskOf(uint32_t bits, uint32_t shift) {
  if (bits == 0) return 0;
  const uint64_t ones = (uint64_t(1) << bits) - 1;
  return static_cast<uint32_t>(ones << shift);
}

}  // namespace

uint32_t ge_FindPixelFormat(uint32_t count, const DRENDER_PIXELFORMAT* formats, uint32_t mode) {
  if (!formats) return 0;
  uint32_t indexed = 0, bits = 0, r = 0, g = 0, b = 0, a = 0;
  image_GetFormat(mode, &indexed, &bits, &r, &g, &b, &a);
  if (bits == 0) return 0;
  for (uint32_t i = 0; i < count; ++i) {
    const DRENDER_PIXELFORMAT& f = formats[i];
    if (f.bitsPerPixel != bits) continue;
    if (indexed) {
      if (f.redBits == 0 && f.greenBits == 0 && f.blueBits == 0) return 1;
      continue;
    }
    if (maskOf(f.redBits, f.redShift) == r && maskOf(f.greenBits, f.greenShift) == g &&
        maskOf(f.blueBits, f.blueShift) == b && maskOf(f.alphaBits, f.alphaShift) == a)
      return 1;
  }
  return 0;
}

uint32_t ge_PowerOfTwoAbove(uint32_t n) {
  uint32_t p = 1;
  while (p < n && p < 0x80000000u) p <<= 1;
  return p;
}

uint32_t ge_PowerOfTwoBelow(uint32_t n) {
  if (n == 0) return 0;
  uint32_t p = 1;
  while ((p << 1) != 0 && (p << 1) <= n) p <<= 1;
  return p;
}
