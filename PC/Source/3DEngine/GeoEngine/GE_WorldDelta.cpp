// RLE8 light-variant deltas: XOR packets applied to the base world image,
// every packet bounded by the end of the stream and of the base.
#include "PC/Source/3DEngine/GeoEngine/GE_GeoFile.h"

uint64_t ge_RLE8Decode(uint8_t* base, uint32_t baseSize, const uint8_t* delta, uint32_t deltaSize) {
  uint64_t out = 0;
  uint32_t in = 0;
  while (in < deltaSize) {
    const uint8_t c = delta[in++];
    if (c < 0x80) {
      const uint32_t n = c + 1u;
      if (n > deltaSize - in || n > baseSize - out) return GE_RLE8_BROKEN;
      for (uint32_t i = 0; i < n; ++i) base[out++] ^= delta[in++];
    } else {
      const uint32_t n = (c & 0x7Fu) + 3u;
      if (in >= deltaSize || n > baseSize - out) return GE_RLE8_BROKEN;
      const uint8_t b = delta[in++];
      for (uint32_t i = 0; i < n; ++i) base[out++] ^= b;
    }
  }
  return out;
}
