// Geometry textures from images: the size by the device's rules and the
// pixel format by the image's kind and the detail setting.
#include <algorithm>
#include <cmath>
#include <initializer_list>

#include "PC/Source/3DEngine/DRender/DRender.h"
#include "PC/Source/3DEngine/DRender/DRenderEnum.h"
#include "PC/Source/3DEngine/DRender/DRenderTexture.h"
#include "PC/Source/3DEngine/GeoEngine/GE_PixelFormat.h"
#include "PC/Source/Draw/Image.h"
#include "Source/g_Log.h"

namespace {

// Preference lists, most preferred first; 0 ends a list.
constexpr uint32_t kOpaque[2][12] = {{3, 4, 2, 7, 9, 11, 12, 13, 10, 8, 0}, {2, 7, 9, 11, 12, 13, 10, 8, 3, 4, 0}};
// The first index is the detail setting: row 0 for low, row 1 for high. Both rows start with mode
// 1, the palette mode, which is missing from the other two tables; an image on those lists is
// therefore converted away from palette indexes.
constexpr uint32_t kPalettised[2][12] = {{1, 3, 4, 7, 9, 11, 12, 13, 10, 8, 0},
                                         {1, 2, 7, 9, 11, 12, 13, 10, 8, 3, 4, 0}};
// Entries left out of an initialiser are 0, so the shorter lists end properly too.
constexpr uint32_t kAlpha[2][12] = {{5, 6, 10, 4, 0}, {10, 8, 5, 6, 0}};

// Side times scale, truncated; scale outside 0..1 (or not a number) is
// brought inside first.
uint32_t scaled(uint32_t side, float scale) {
  // Written as a negated test so that NaN, which fails every comparison, also gives 0.
  if (!(scale > 0.0f)) return 0;
  if (scale > 1.0f) scale = 1.0f;
  return static_cast<uint32_t>(std::floor(double(side) * double(scale)));
}

// A tie goes down: 96 lies 32 from both 64 and 128 and becomes 64, while 100 becomes 128. A zero
// from ge_PowerOfTwoAbove means that n is 0 or that the next power does not fit in 32 bits, and
// the lower value is used.
uint32_t nearest(uint32_t n) {
  const uint32_t below = ge_PowerOfTwoBelow(n), above = ge_PowerOfTwoAbove(n);
  if (above == 0) return below;
  return above - n < n - below ? above : below;
}

// A palettised image whose first entry is magenta has a transparent colour.
bool keyedPalette(const Image* image) {
  // At least two entries are needed, as the key colour is replaced from the entries after it.
  if (image->format != IMAGE_INDEXED8 || !image->palette || image->entries < 2) return false;
  const uint8_t* p = image->palette;
  return p[0] >= 241 && p[1] <= 14 && p[2] >= 241;
}

// The key colour becomes the average of the palette's first colours, so
// that filtering towards transparent texels does not bleed magenta.
void averageKey(Image* image) {
  const uint32_t n = image->entries < 16 ? image->entries : 16;
  uint32_t sum[3] = {0, 0, 0};
  for (uint32_t i = 1; i < n; ++i)
    for (uint32_t c = 0; c < 3; ++c) sum[c] += image->palette[i * 3 + c];
  for (uint32_t c = 0; c < 3; ++c) image->palette[c] = static_cast<uint8_t>(sum[c] / n);
}

}  // namespace

// The order of the steps decides the result: scale, powers of two, square, aspect, screen width,
// device limits. The outputs are written only on success.
uint32_t ge_TextureSize(uint32_t width, uint32_t height, float scale, uint32_t rounding, uint32_t* outWidth,
                        uint32_t* outHeight) {
  uint32_t w = scaled(width, scale), h = scaled(height, scale);
  const uint32_t powerOfTwo = drender_TexturePowerOfTwoOnly();
  const uint32_t square = drender_TextureSquareOnly();
  const uint32_t maxW = drender_TextureMaxWidth(), maxH = drender_TextureMaxHeight();
  const uint32_t minW = drender_TextureMinWidth(), minH = drender_TextureMinHeight();
  if (powerOfTwo) {
    switch (rounding) {
      case GE_ROUND_DOWN: w = ge_PowerOfTwoBelow(w), h = ge_PowerOfTwoBelow(h); break;
      case GE_ROUND_UP: w = ge_PowerOfTwoAbove(w), h = ge_PowerOfTwoAbove(h); break;
      case GE_ROUND_NEAREST: w = nearest(w), h = nearest(h); break;
      default: return 0;
    }
  }
  // Rounding down takes the smaller side, the other modes the larger. After the power-of-two step
  // either side is already a power of two.
  if (square && w != h) w = h = rounding == GE_ROUND_DOWN ? std::min(w, h) : std::max(w, h);
  // A scale of 0 or a tiny image gives a zero side, which the divisions below could not take.
  if (w == 0) w = 1;
  if (h == 0) h = 1;
  // Doubles the short side until the ratio fits: 16 x 1024 becomes 32, 64, then 128 wide, where
  // 1024 / 128 = 8. Doubling keeps powers of two, and the division drops the remainder, so 2 x 17
  // passes as 8.
  for (bool tall = false, wide = false; !(tall && wide);) {
    if (!tall) {
      if (h / w > 8) w *= 2; else tall = true;
    }
    if (!wide) {
      if (w / h > 255) h *= 2; else wide = true;
    }
  }
  if (!drender_WideSurfaces()) {
    DRENDER_SCREEN screen{};
    if (!drender_GetScreen(&screen)) {
      LOG_ERROR("ge_CreateTexture: Couldn't get screen from drender", nullptr, nullptr);
      return 0;
    }
    if (w > screen.width) {
      // On a screen 800 wide a power-of-two device gets 512.
      w = powerOfTwo ? ge_PowerOfTwoBelow(screen.width) : screen.width;
      if (square && w != h) w = h = w < h ? w : h;
    }
  }
  // The device's own limits are applied last and so win over the ratios set above.
  if (w > maxW) w = maxW; else if (w < minW) w = minW;
  if (h > maxH) h = maxH; else if (h < minH) h = minH;
  *outWidth = w;
  *outHeight = h;
  return 1;
}

uint32_t ge_CreateTexture(uint32_t* out, Image* image, const char* name, uint32_t paletted, uint32_t highDetail,
                          uint32_t rounding, float scale) {
  if (!out || !image) {
    LOG_ERROR("NULL pointer passed to function", nullptr, nullptr);
    return 0;
  }
  if (!image->pixels) {
    *out = 0;
    LOG_ERROR("ge_CreateTexture: Image doesn't contain a bitmap", nullptr, nullptr);
    return 0;
  }
  if (image->format == IMAGE_INDEXED8 && !image->palette) {
    *out = 0;
    LOG_ERROR("ge_CreateTexture: Image doesn't contain a palette", nullptr, nullptr);
    return 0;
  }
  uint32_t w = 0, h = 0;
  if (!ge_TextureSize(image->ulWidth, image->ulHeight, scale, rounding, &w, &h)) return 0;
  // Scaling works on the image in its own format, before the palette is touched or the pixels are
  // converted.
  if ((w != image->ulWidth || h != image->ulHeight) && !image_Scale(image, w, h)) {
    LOG_CALLED_BY();
    return 0;
  }
  DRENDER_PIXELFORMAT* formats = nullptr;
  const uint32_t count = drender_GetTexturePixelFormats(&formats);
  if (!count || !formats) {
    LOG_ERROR("ge_CreateTexture: Couldn't get TexturePixelFormats from drender", nullptr, nullptr);
    return 0;
  }
  const uint32_t detail = highDetail ? 1 : 0;
  const uint32_t* list = kOpaque[detail];
  uint32_t tag = 0;
  // Must be tested before the plain palette case, which a keyed image would match as well. Once
  // averageKey has replaced the magenta, the tag is what still marks the texture as transparent.
  if (keyedPalette(image)) {
    averageKey(image);
    list = kAlpha[detail];
    tag = 1;
  } else if (image->format == IMAGE_ABGR32) {
    list = kAlpha[detail];
    tag = 1;
  } else if (image->format == IMAGE_INDEXED8 && paletted) {
    list = kPalettised[detail];
  }
  // The first mode that the device offers decides. If its conversion or creation fails, the
  // function gives up and does not try the next mode.
  for (; *list; ++list) {
    if (!ge_FindPixelFormat(count, formats, *list)) continue;
    if (image->format != *list && !image_Convert(image, *list)) {
      LOG_CALLED_BY();
      return 0;
    }
    // Set before the creation it applies to. The texture loaders read it back with
    // drender_GetTextureGroup as the alpha mark.
    drender_SetTextureGroup(tag);
    drender_SetTextureHint(0);
    if (!drender_CreateTexture(out, image, name)) {
      LOG_CALLED_BY();
      return 0;
    }
    return 1;
  }
  LOG_ERROR("ge_CreateTexture: Couldn't find a suitable texture pixelformat", nullptr, nullptr);
  return 0;
}
