/*
 * Converts, scales, shrinks, crops and pads images in memory. The copying functions check the
 * source, build the result in a local Image with blocks of its own and store it in dest only after
 * every step succeeded, so a failure leaves dest as it was. Several read their target mode or size
 * from dest first, and none frees the blocks dest held before. The in-place functions run the
 * copying one on a temporary and then swap its blocks in. Conversion and averaging go through
 * 8-bit a, r, g, b values, while scaling, cropping and padding move raw pixel bytes.
 */
#include "PC/Source/Draw/Image.h"

#include <cmath>

#include "Source/g_Log.h"
#include "Source/g_Memory.h"

namespace {

// The masks apply to a pixel read as a little-endian number, and a mask of 0 means the mode lacks
// that channel.
struct FORMAT {
  uint32_t indexed, bits, r, g, b, a;
};
// Indexed by mode - 1. Each row must agree with the case of the same mode in image_GetPixel and
// image_PutPixel: mode 12 has blue mask 0xFF00, and both functions keep blue in byte 1.
const FORMAT kFormats[IMAGE_MODE_COUNT] = {
    {1, 8, 0, 0, 0, 0},
    {0, 24, 0xFF0000, 0xFF00, 0xFF, 0},
    {0, 16, 0xF800, 0x07E0, 0x001F, 0},
    {0, 16, 0x7C00, 0x03E0, 0x001F, 0},
    {0, 16, 0x7C00, 0x03E0, 0x001F, 0x8000},
    {0, 16, 0x0F00, 0x00F0, 0x000F, 0xF000},
    {0, 24, 0xFF, 0xFF00, 0xFF0000, 0},
    {0, 32, 0xFF000000, 0xFF0000, 0xFF00, 0xFF},
    {0, 32, 0xFF0000, 0xFF00, 0xFF, 0},
    {0, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000},
    {0, 32, 0xFF, 0xFF00, 0xFF0000, 0},
    {0, 32, 0xFF000000, 0xFF0000, 0xFF00, 0},
    {0, 32, 0xFF00, 0xFF0000, 0xFF000000, 0},
};

bool validMode(uint32_t mode) { return mode >= 1 && mode <= IMAGE_MODE_COUNT; }
bool isIndexed(uint32_t mode) { return mode == IMAGE_INDEXED8; }

// A new block at the root; 0 bytes gives a valid empty block. Sizes that do
// not fit 32 bits are refused.
uint8_t* allocBytes(uint64_t bytes) {
  // Callers multiply in 64 bits, so a size such as 65536 x 65536 x 4 arrives whole and is refused
  // here instead of wrapping to a small block.
  if (bytes > 0xFFFFFFF0u) {
    LOG_ERROR("image: image too large", nullptr, nullptr);
    return nullptr;
  }
  return static_cast<uint8_t*>(mem_Alloc(nullptr, static_cast<uint32_t>(bytes), 1));
}

uint8_t* allocZeroed(uint64_t bytes) {
  uint8_t* block = allocBytes(bytes);
  if (block) mem_Set(block, 0, static_cast<uint32_t>(bytes));
  return block;
}

// A copy of an indexed image's palette, never shorter than 256 entries.
bool copyPalette(Image* dest, const Image* src) {
  // Cleared first because image_Copy passes a dest that still carries the source's palette
  // pointer; without this both images would own one block.
  dest->palette = nullptr;
  dest->entries = 0;
  if (!isIndexed(src->format)) return true;
  uint32_t entries = src->entries;
  // A 16-colour palette gets 768 bytes: 48 are copied and the rest stay black. entries remains 16,
  // so readPixel still knows where the real colours end.
  uint32_t room = entries < IMAGE_PALETTE_MIN_ENTRIES ? IMAGE_PALETTE_MIN_ENTRIES : entries;
  uint8_t* palette = allocZeroed(uint64_t(room) * 3);
  if (!palette) return false;
  if (src->palette) mem_Copy(palette, src->palette, entries * 3);
  dest->palette = palette;
  dest->entries = entries;
  return true;
}

// The source must be a known mode whose pixel block covers its rows.
bool usable(const Image* image) {
  if (!image || !validMode(image->format)) return false;
  uint64_t row = uint64_t(image->ulWidth) * image_BytesPerPixel(image->format);
  // An image with a zero side passes even without pixels, so code that copies a whole block must
  // still test the pointer. A pitch wider than the row is allowed, which is why rows are addressed
  // by pitch and not by width.
  if (image->ulWidth && image->ulHeight && (!image->pixels || image->pitch < row)) return false;
  return true;
}

// Starts out as a new image of a mode and size: pitch = width x bytes per
// pixel, a pixel block at the root (cleared when asked) and, when
// paletteFrom is an indexed image, a copy of its palette. false, with
// nothing allocated, when the size does not fit or an allocation fails.
bool newImage(Image* out, uint32_t mode, uint32_t width, uint32_t height, const Image* paletteFrom,
              bool clear) {
  *out = Image{};
  const uint64_t pitch = uint64_t(width) * image_BytesPerPixel(mode);
  if (pitch > 0xFFFFFFFFu) {
    LOG_ERROR("image: image too large", nullptr, nullptr);
    return false;
  }
  out->format = mode;
  out->ulWidth = width;
  out->ulHeight = height;
  out->pitch = static_cast<uint32_t>(pitch);
  // Both factors are below 2^32, so the 64-bit product cannot wrap before allocBytes checks it.
  out->pixels = clear ? allocZeroed(pitch * height) : allocBytes(pitch * height);
  if (!out->pixels) return false;
  if (paletteFrom && !copyPalette(out, paletteFrom)) {
    mem_Free(out->pixels);
    out->pixels = nullptr;
    return false;
  }
  return true;
}

// Replaces image's blocks by those of fresh, freeing the old ones.
void takeOver(Image* image, const Image& fresh) {
  // Must run before the assignment: it needs the old pointers, and the old format to know whether
  // there is a palette to free. Afterwards image owns the blocks of fresh, and the caller must not
  // free them through fresh.
  image_FreeData(image);
  *image = fresh;
}

// Reads pixel p of image; an index past the image's palette entries reads
// black, so a short palette is never read beyond its end.
void readPixel(const Image* image, const uint8_t* p, uint8_t* a, uint8_t* r, uint8_t* g, uint8_t* b) {
  // Index 0 stays transparent here just as in image_GetPixel. With 16 entries, index 20 reads
  // opaque black.
  if (isIndexed(image->format) && (!image->palette || p[0] >= image->entries)) {
    *a = p[0] == 0 ? 0 : 255;
    *r = *g = *b = 0;
    return;
  }
  image_GetPixel(p, image->palette, image->format, a, r, g, b);
}

}  // namespace

// An unknown mode leaves every output untouched, so callers that may pass one should preset them.
// Null outputs are skipped.
void image_GetFormat(uint32_t mode, uint32_t* indexed, uint32_t* bits, uint32_t* rMask,
                     uint32_t* gMask, uint32_t* bMask, uint32_t* aMask) {
  if (!validMode(mode)) return;
  const FORMAT& f = kFormats[mode - 1];
  if (indexed) *indexed = f.indexed;
  if (bits) *bits = f.bits;
  if (rMask) *rMask = f.r;
  if (gMask) *gMask = f.g;
  if (bMask) *bMask = f.b;
  if (aMask) *aMask = f.a;
}

uint32_t image_BytesPerPixel(uint32_t mode) { return validMode(mode) ? kFormats[mode - 1].bits / 8 : 0; }

// Alpha is input as well as output: an unknown mode keeps the value passed in and gives white.
// Narrow channels move to the top bits with zeros below, so 0xFFFF in mode 3 reads 248, 252, 248
// and not 255.
void image_GetPixel(const uint8_t* p, const uint8_t* palette, uint32_t mode, uint8_t* a, uint8_t* r,
                    uint8_t* g, uint8_t* b) {
  uint32_t w = 0;
  uint8_t R = 255, G = 255, B = 255, A = *a;
  bool magentaRule = false;
  switch (mode) {
    case 1: {
      uint32_t i = p[0];
      if (palette) {
        R = palette[3 * i];
        G = palette[3 * i + 1];
        B = palette[3 * i + 2];
      } else {
        R = G = B = 0;
      }
      // Palette index 0 is the transparent colour whatever its palette entry holds.
      A = i == 0 ? 0 : 255;
      break;
    }
    case 3:
      w = p[0] | p[1] << 8;
      R = (w >> 8) & 0xF8;
      G = (w >> 3) & 0xFC;
      B = (w << 3) & 0xFF;
      A = 255;
      break;
    case 4:
    case 5:
      w = p[0] | p[1] << 8;
      R = (w >> 7) & 0xF8;
      G = (w >> 2) & 0xF8;
      B = (w << 3) & 0xFF;
      // Mode 4 has no alpha bit and is always opaque; mode 5 takes its alpha from bit 15.
      A = (mode == 4 || (w & 0x8000)) ? 255 : 0;
      break;
    case 6:
      w = p[0] | p[1] << 8;
      // Each 4-bit channel lands in the upper half of its byte: 0x8FFF gives alpha 128 and 240 for
      // each colour.
      A = (w >> 8) & 0xF0;
      R = (w >> 4) & 0xF0;
      G = w & 0xF0;
      B = (w << 4) & 0xFF;
      break;
    case 2: B = p[0], G = p[1], R = p[2], magentaRule = true; break;
    case 7: R = p[0], G = p[1], B = p[2], magentaRule = true; break;
    case 8: A = p[0], B = p[1], G = p[2], R = p[3]; break;
    case 9: B = p[0], G = p[1], R = p[2], magentaRule = true; break;
    case 10: B = p[0], G = p[1], R = p[2], A = p[3]; break;
    case 11: R = p[0], G = p[1], B = p[2], magentaRule = true; break;
    case 12: B = p[1], G = p[2], R = p[3], magentaRule = true; break;
    case 13: R = p[1], G = p[2], B = p[3], magentaRule = true; break;
    default: break;
  }
  // The 24 and 32-bit modes without alpha mark transparency with pure magenta. Such a pixel
  // becomes 0 in all channels, so no magenta leaks into averages. The match is exact: 254, 0, 255
  // stays opaque.
  if (magentaRule) {
    if (R == 255 && G == 0 && B == 255)
      A = R = G = B = 0;
    else
      A = 255;
  }
  *a = A;
  *r = R;
  *g = G;
  *b = B;
}

// Narrow modes drop the low bits without rounding: 255, 128, 7 in mode 3 becomes 0xFC00, stored as
// bytes 0x00 and 0xFC. Alpha survives only in modes 5, 6, 8 and 10.
void image_PutPixel(uint8_t* p, uint32_t mode, uint8_t a, uint8_t r, uint8_t g, uint8_t b) {
  uint32_t w;
  switch (mode) {
    case 3: w = (r & 0xF8u) << 8 | (g & 0xFCu) << 3 | b >> 3; break;
    case 4: w = (r & 0xF8u) << 7 | (g & 0xF8u) << 2 | b >> 3; break;
    // One alpha bit works as a threshold: 127 is stored as transparent and 128 as opaque.
    case 5: w = (a & 0x80u) << 8 | (r & 0xF8u) << 7 | (g & 0xF8u) << 2 | b >> 3; break;
    case 6: w = (a & 0xF0u) << 8 | (r & 0xF0u) << 4 | (g & 0xF0u) | b >> 4; break;
    case 2: p[0] = b, p[1] = g, p[2] = r; return;
    case 7: p[0] = r, p[1] = g, p[2] = b; return;
    case 8: p[0] = a, p[1] = b, p[2] = g, p[3] = r; return;
    case 9: p[0] = b, p[1] = g, p[2] = r, p[3] = 0; return;
    case 10: p[0] = b, p[1] = g, p[2] = r, p[3] = a; return;
    case 11: p[0] = r, p[1] = g, p[2] = b, p[3] = 0; return;
    case 12: p[0] = 0, p[1] = b, p[2] = g, p[3] = r; return;
    case 13: p[0] = 0, p[1] = r, p[2] = g, p[3] = b; return;
    default: return;  // mode 1 and unknown modes store nothing
  }
  p[0] = static_cast<uint8_t>(w);
  p[1] = static_cast<uint8_t>(w >> 8);
}

// Frees the blocks but not the Image itself. The pointers are cleared, so a second call frees
// nothing.
void image_FreeData(Image* image) {
  if (!image) return;
  if (image->pixels) mem_Free(image->pixels);
  image->pixels = nullptr;
  if (isIndexed(image->format) && image->palette) mem_Free(image->palette);
  image->palette = nullptr;
}

int image_Copy(Image* dest, const Image* src) {
  if (!dest || !usable(src)) return 0;
  // Starts as a shallow copy to keep the pitch, including any row padding. Both block pointers
  // must be replaced before it reaches dest, or the two images would share memory.
  Image out = *src;
  out.pixels = allocBytes(uint64_t(src->pitch) * src->ulHeight);
  if (!out.pixels) return 0;
  if (src->pixels) mem_Copy(out.pixels, src->pixels, src->pitch * src->ulHeight);
  if (!copyPalette(&out, src)) {
    mem_Free(out.pixels);
    return 0;
  }
  *dest = out;
  return 1;
}

// dest->format is the input that names the target mode. An indexed source can be expanded to
// colours, but an indexed target is refused because image_PutPixel has no palette to match
// against.
int image_ConvertCopy(Image* dest, const Image* src) {
  if (!dest || !usable(src)) return 0;
  uint32_t mode = dest->format;
  if (mode == src->format) return image_Copy(dest, src);
  if (!validMode(mode) || isIndexed(mode)) {
    LOG_ERROR("image_ConvertCopy: unsupported target mode", nullptr, nullptr);
    return 0;
  }
  uint32_t inBpp = image_BytesPerPixel(src->format), outBpp = image_BytesPerPixel(mode);
  Image out;
  if (!newImage(&out, mode, src->ulWidth, src->ulHeight, nullptr, false)) return 0;
  for (uint32_t y = 0; y < src->ulHeight; ++y) {
    const uint8_t* in = src->pixels + uint64_t(y) * src->pitch;
    uint8_t* o = out.pixels + uint64_t(y) * out.pitch;
    for (uint32_t x = 0; x < src->ulWidth; ++x) {
      uint8_t a = 255, r, g, b;
      readPixel(src, in + uint64_t(x) * inBpp, &a, &r, &g, &b);
      image_PutPixel(o + uint64_t(x) * outBpp, mode, a, r, g, b);
    }
  }
  *dest = out;
  return 1;
}

int image_Convert(Image* image, uint32_t mode) {
  if (!image) return 0;
  if (image->format == mode) return 1;
  // Only the mode matters in this temporary. If the conversion fails, image keeps its old blocks.
  Image fresh{};
  fresh.format = mode;
  if (!image_ConvertCopy(&fresh, image)) return 0;
  takeOver(image, fresh);
  return 1;
}

// Takes the target size from dest and picks the nearest source pixel, without blending, so palette
// indices stay valid.
int image_ScaleCopy(Image* dest, const Image* src) {
  if (!dest || !usable(src)) return 0;
  uint32_t newW = dest->ulWidth, newH = dest->ulHeight;
  if (src->ulWidth == 0 || src->ulHeight == 0 || newW == 0 || newH == 0) {
    LOG_ERROR("image_ScaleCopy: cannot scale an empty image or to an empty size", nullptr, nullptr);
    return 0;
  }
  uint32_t bpp = image_BytesPerPixel(src->format);
  const float sx = static_cast<float>(1.0 / (double(newW) / double(src->ulWidth)));
  const float sy = static_cast<float>(1.0 / (double(newH) / double(src->ulHeight)));
  Image out;
  if (!newImage(&out, src->format, newW, newH, src, false)) return 0;
  for (uint32_t y = 0; y < newH; ++y) {
    // Samples at the middle of each target row: reducing 4 rows to 2 gives a step of 2 and reads
    // rows 1 and 3, while enlarging 2 to 4 reads 0, 0, 1, 1.
    uint32_t sy0 = static_cast<uint32_t>(std::floor((static_cast<float>(y) + 0.5f) * sy));
    // Float rounding may push the last sample onto the row past the end, so it is held at the last
    // one.
    if (sy0 >= src->ulHeight) sy0 = src->ulHeight - 1;
    const uint8_t* in = src->pixels + uint64_t(sy0) * src->pitch;
    uint8_t* o = out.pixels + uint64_t(y) * out.pitch;
    for (uint32_t x = 0; x < newW; ++x) {
      uint32_t sx0 = static_cast<uint32_t>(std::floor((static_cast<float>(x) + 0.5f) * sx));
      if (sx0 >= src->ulWidth) sx0 = src->ulWidth - 1;
      mem_Copy(o + uint64_t(x) * bpp, in + uint64_t(sx0) * bpp, bpp);
    }
  }
  *dest = out;
  return 1;
}

int image_Scale(Image* image, uint32_t width, uint32_t height) {
  if (!image) return 0;
  Image fresh{};
  fresh.ulWidth = width;
  fresh.ulHeight = height;
  if (!image_ScaleCopy(&fresh, image)) return 0;
  takeOver(image, fresh);
  return 1;
}

// Reduces each side by 2^n, averaging blocks of f x f pixels. Sizes round down: a width of 5 with
// n 1 gives 2 and ignores the last column, and a side smaller than f gives an empty image.
int image_ShrinkCopy(Image* dest, const Image* src, uint32_t n) {
  if (!dest || !usable(src) || n > 15) return 0;
  const uint32_t f = 1u << n, bpp = image_BytesPerPixel(src->format);
  Image out;
  if (!newImage(&out, src->format, src->ulWidth >> n, src->ulHeight >> n, src, false)) return 0;
  for (uint32_t y = 0; y < out.ulHeight; ++y) {
    uint8_t* o = out.pixels + uint64_t(y) * out.pitch;
    for (uint32_t x = 0; x < out.ulWidth; ++x) {
      const uint8_t* corner = src->pixels + uint64_t(y * f) * src->pitch + uint64_t(x * f) * bpp;
      // Averaged indices would name unrelated colours, so an indexed block takes its top left
      // pixel.
      if (isIndexed(src->format)) {
        o[x] = corner[0];
        continue;
      }
      // With n 15 a block has 2^30 samples, whose sum needs more than 32 bits.
      uint64_t sa = 0, sr = 0, sg = 0, sb = 0;
      for (uint32_t j = 0; j < f; ++j)
        for (uint32_t i = 0; i < f; ++i) {
          uint8_t a = 255, r, g, b;
          readPixel(src, corner + uint64_t(j) * src->pitch + i * bpp, &a, &r, &g, &b);
          sa += a, sr += r, sg += g, sb += b;
        }
      // Shifting by 2n divides by the f x f samples and rounds down: 0, 0, 255, 255 with n 1 sum
      // to 510 and give 127.
      image_PutPixel(o + x * bpp, src->format, static_cast<uint8_t>(sa >> (2 * n)),
                     static_cast<uint8_t>(sr >> (2 * n)), static_cast<uint8_t>(sg >> (2 * n)),
                     static_cast<uint8_t>(sb >> (2 * n)));
    }
  }
  *dest = out;
  return 1;
}

int image_Crop(Image* dest, const Image* src, int32_t x, int32_t y, int32_t width, int32_t height) {
  if (!dest || !usable(src) || width < 0 || height < 0) return 0;
  // A negative start moves to 0 without shortening the requested size, so the result shows the
  // area from the edge onwards.
  if (x < 0) x = 0;
  if (y < 0) y = 0;
  if (uint32_t(x) > src->ulWidth || uint32_t(y) > src->ulHeight) return 0;
  uint32_t copyW = uint32_t(width), copyH = uint32_t(height);
  // Added in 64 bits so the sum cannot wrap. From a 100-wide source, x 80 and width 50 copy 20
  // columns; the result is still 50 wide.
  if (uint64_t(x) + copyW > src->ulWidth) copyW = src->ulWidth - uint32_t(x);
  if (uint64_t(y) + copyH > src->ulHeight) copyH = src->ulHeight - uint32_t(y);
  const uint32_t bpp = image_BytesPerPixel(src->format);
  // The area the source does not cover stays 0.
  Image out;
  if (!newImage(&out, src->format, uint32_t(width), uint32_t(height), src, true)) return 0;
  for (uint32_t i = 0; i < copyH; ++i)
    mem_Copy(out.pixels + uint64_t(i) * out.pitch,
             src->pixels + uint64_t(uint32_t(y) + i) * src->pitch + uint64_t(uint32_t(x)) * bpp,
             copyW * bpp);
  *dest = out;
  return 1;
}

// Takes the new size from dest and keeps the image in the top left corner. Text display relies on
// that, since its texture coordinates start at 0.
int image_PadCopy(Image* dest, const Image* src) {
  if (!dest || !usable(src)) return 0;
  uint32_t newW = dest->ulWidth, newH = dest->ulHeight;
  if (newW < src->ulWidth || newH < src->ulHeight) {
    LOG_ERROR("image_PadCopy: new size is smaller than the image", nullptr, nullptr);
    return 0;
  }
  const uint32_t bpp = image_BytesPerPixel(src->format);
  Image out;
  // The clear fills the added area with 0, which reads as transparent in the indexed mode and in
  // the modes with alpha.
  if (!newImage(&out, src->format, newW, newH, src, true)) return 0;
  // Each row copies the source's pixels only, never a wider source pitch.
  for (uint32_t row = 0; row < src->ulHeight; ++row)
    mem_Copy(out.pixels + uint64_t(row) * out.pitch, src->pixels + uint64_t(row) * src->pitch,
             src->ulWidth * bpp);
  *dest = out;
  return 1;
}

int image_Pad(Image* image, uint32_t width, uint32_t height) {
  if (!image) return 0;
  Image fresh{};
  fresh.ulWidth = width;
  fresh.ulHeight = height;
  if (!image_PadCopy(&fresh, image)) return 0;
  takeOver(image, fresh);
  return 1;
}

// Clearing the lowest set bit leaves 0 only for a power of two: 64 & 63 is 0, but 96 & 95 is 64.
// The sides are tested separately, so 64 x 128 passes, and a side of 0 passes too.
bool image_IsPowerOfTwo(const Image* image) {
  if (!image) return false;
  return (image->ulWidth & (image->ulWidth - 1)) == 0 && (image->ulHeight & (image->ulHeight - 1)) == 0;
}

// Averages 2 x 2 blocks like image_ShrinkCopy with n 1, but also cuts off faint alpha. Indexed
// images go to that function, since their pixels cannot be averaged.
int image_HalveCopy(Image* dest, const Image* src) {
  if (!dest || !usable(src)) return 0;
  if (isIndexed(src->format)) return image_ShrinkCopy(dest, src, 1);
  const uint32_t bpp = image_BytesPerPixel(src->format);
  Image out;
  if (!newImage(&out, src->format, src->ulWidth >> 1, src->ulHeight >> 1, nullptr, false)) return 0;
  for (uint32_t y = 0; y < out.ulHeight; ++y) {
    uint8_t* o = out.pixels + uint64_t(y) * out.pitch;
    for (uint32_t x = 0; x < out.ulWidth; ++x) {
      uint32_t sa = 0, sr = 0, sg = 0, sb = 0;
      for (uint32_t j = 0; j < 2; ++j)
        for (uint32_t i = 0; i < 2; ++i) {
          uint8_t a = 255, r, g, b;
          readPixel(src, src->pixels + uint64_t(2 * y + j) * src->pitch + uint64_t(2 * x + i) * bpp, &a,
                    &r, &g, &b);
          sa += a, sr += r, sg += g, sb += b;
        }
      uint32_t alpha = sa >> 2;
      // A sum of 396 averages 99 and becomes fully transparent, while 400 averages 100 and stays.
      // The colours are kept either way.
      if (alpha < 100) alpha = 0;
      image_PutPixel(o + x * bpp, src->format, static_cast<uint8_t>(alpha), static_cast<uint8_t>(sr >> 2),
                     static_cast<uint8_t>(sg >> 2), static_cast<uint8_t>(sb >> 2));
    }
  }
  *dest = out;
  return 1;
}

int image_Halve(Image* image) {
  if (!image) return 0;
  // No size is set because image_HalveCopy derives it from the source.
  Image fresh{};
  if (!image_HalveCopy(&fresh, image)) return 0;
  takeOver(image, fresh);
  return 1;
}
