/*
 * Resizes a 16-bit image with bilinear filtering in integer arithmetic, with 16 weight steps along
 * each axis. Two rows are blended first, for the left and right pixel together, and then the two
 * columns. The output keeps the source's channel layout. The result is -1 when done and 0 when the
 * input is refused.
 */
#include "PC/Source/3DEngine/StretchBlit/StretchBlit.h"

#include <cstring>

#include "PC/Source/Draw/Image.h"

namespace {

// The copy avoids a misaligned 16-bit read.
uint32_t pixelAt(const uint8_t* row, uint32_t column) {
  uint16_t p;
  std::memcpy(&p, row + 2 * column, 2);
  return p;
}

bool usable(const Image* i) {
  return i && i->pixels && i->ulWidth && i->ulHeight && i->pitch >= 2 * i->ulWidth;
}

// 16.16 step from the first to the last source pixel over the destination;
// a destination of one pixel samples the first.
uint32_t step(uint32_t source, uint32_t destination) {
  // From 4 pixels to 7 the step is 0x8000, half a pixel, and the seventh lands on source pixel 3.
  // Rounding down keeps the last sample from passing the end.
  return destination > 1 ? ((source - 1) << 16) / (destination - 1) : 0;
}

}  // namespace

int32_t blit_Stretch16Bilinear(const Image* source, Image* destination) {
  if (!source) return 0;
  uint32_t red, green, blue;
  if (source->format == 3) {
    red = 0xF800, green = 0x07E0, blue = 0x001F;
  } else if (source->format == 4) {
    red = 0x7C00, green = 0x03E0, blue = 0x001F;
  } else {
    return 0;
  }
  // The size limit keeps the shifted value in step within 32 bits; zero sizes are refused because
  // size - 1 would wrap.
  if (!usable(source) || !usable(destination) || source->ulWidth > 0x8000 ||
      source->ulHeight > 0x8000)
    return 0;
  // Each mask leaves gaps between channels so that products with 4-bit weights do not run into
  // each other. Together they cover both pixels of a pair.
  const uint32_t laneA = (red | blue) << 16 | green;
  const uint32_t laneB = green << 16 | red | blue;
  const uint32_t sw = source->ulWidth, sh = source->ulHeight;
  const uint32_t xStep = step(sw, destination->ulWidth);
  const uint32_t yStep = step(sh, destination->ulHeight);
  uint32_t y = 0;
  for (uint32_t r = 0; r < destination->ulHeight; ++r, y += yStep) {
    // The top four fraction bits are the weight: 0x18000 is row 1, weight 8.
    const uint32_t sy = y >> 16, fy = (y >> 12) & 15;
    // Neighbours past the last row or column weigh 0: the edge pixel
    // stands in for them.
    const uint8_t* row0 = source->pixels + sy * source->pitch;
    const uint8_t* row1 = sy + 1 < sh ? row0 + source->pitch : row0;
    uint8_t* out = destination->pixels + r * destination->pitch;
    uint32_t x = 0;
    for (uint32_t c = 0; c < destination->ulWidth; ++c, x += xStep) {
      const uint32_t sx = x >> 16, fx = (x >> 12) & 15;
      const uint32_t nx = sx + 1 < sw ? sx + 1 : sx;
      const uint32_t q = pixelAt(row0, sx) | pixelAt(row0, nx) << 16;
      const uint32_t q1 = pixelAt(row1, sx) | pixelAt(row1, nx) << 16;
      // Red sits at the top of this lane with no headroom, so it is shifted before multiplying;
      // laneB has room to shift afterwards.
      const uint32_t a = (((q & laneA) >> 4) * (16 - fy) + ((q1 & laneA) >> 4) * fy) & laneA;
      const uint32_t b = (((q & laneB) * (16 - fy) + (q1 & laneB) * fy) >> 4) & laneB;
      // Swapping the halves lets lo gather the whole left pixel and hi the right one, both laid
      // out as laneB.
      const uint32_t ar = a << 16 | a >> 16;
      const uint32_t lo = (b & 0xFFFF) | (ar & 0xFFFF0000u);
      const uint32_t hi = (ar & 0xFFFF) | (b & 0xFFFF0000u);
      const uint32_t o = ((lo * (16 - fx) + hi * fx) >> 4) & laneB;
      // Folds green from the upper half back between red and blue.
      const uint16_t p = static_cast<uint16_t>(o | o >> 16);
      std::memcpy(out + 2 * c, &p, 2);
    }
  }
  return -1;
}
