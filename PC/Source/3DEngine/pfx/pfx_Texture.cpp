// Effect textures: loading, sizing and creating them for particle and skid
// types.
#include "PC/Source/3DEngine/pfx/pfx_Texture.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "PC/Source/3DEngine/DRender/DRender.h"
#include "PC/Source/3DEngine/DRender/DRenderEnum.h"
#include "PC/Source/3DEngine/DRender/DRenderTexture.h"
#include "PC/Source/3DEngine/GeoEngine/GE_PixelFormat.h"
#include "PC/Source/Draw/Image.h"
#include "PC/Source/Draw/_tga.h"
#include "Source/g_Log.h"

void pfx_TextureCapsTake(PFX_TEXTURE_CAPS* caps) {
  *caps = PFX_TEXTURE_CAPS{};
  // The limits are plain copies, so sizing a texture later asks the device nothing about its size
  // rules.
  caps->squareOnly = drender_TextureSquareOnly();
  caps->powerOfTwoOnly = drender_TexturePowerOfTwoOnly();
  caps->maxWidth = drender_TextureMaxWidth();
  caps->maxHeight = drender_TextureMaxHeight();
  // The device's smallest sides (at least 1, so no side is ever 0).
  caps->minWidth = std::max<uint32_t>(drender_TextureMinWidth(), 1);
  caps->minHeight = std::max<uint32_t>(drender_TextureMinHeight(), 1);
}

namespace {

// size x scale truncated; a scale above 1 enlarges (the device's maximum
// limits the result afterwards), and a product past 32 bits saturates.
uint32_t scaled(uint32_t size, float scale) {
  // Written as a negated test so that NaN also gives 0; pfx_TextureSize then raises the 0 to the
  // device's minimum.
  if (!(scale > 0.0f)) return 0;
  // The product is formed in double because float cannot hold every integer above 2^24, and it is
  // checked before the cast because converting an out-of-range value is undefined.
  const double v = static_cast<double>(size) * scale;
  return v >= 4294967295.0 ? UINT32_MAX : static_cast<uint32_t>(v);
}

// Rounding comes before squaring: the smaller of two powers of two is itself one, so the second
// step keeps what the first achieved.
void shape(const PFX_TEXTURE_CAPS& caps, uint32_t* w, uint32_t* h) {
  if (caps.powerOfTwoOnly) *w = ge_PowerOfTwoBelow(*w), *h = ge_PowerOfTwoBelow(*h);
  if (caps.squareOnly) *w = *h = std::min(*w, *h);
}

}  // namespace

// With no shape rules and limits of 1 to 1024, an image of 256 x 128 at scale 0.5 becomes 128 x
// 64. A screen width of 100 then cuts it to 100 x 64, or to 64 x 64 if the device wants squares.
void pfx_TextureSize(const PFX_TEXTURE_CAPS& caps, uint32_t screenWidth, uint32_t width,
                     uint32_t height, float scale, uint32_t* outWidth, uint32_t* outHeight) {
  uint32_t w = scaled(width, scale), h = scaled(height, scale);
  shape(caps, &w, &h);
  // The minimum is applied last, so it wins if the two limits conflict.
  w = std::max(std::min(w, caps.maxWidth), caps.minWidth);
  h = std::max(std::min(h, caps.maxHeight), caps.minHeight);
  if (screenWidth && w > screenWidth) {
    w = screenWidth;
    // Cutting the width to the screen can break the shape reached above, so the shape rules run
    // again.
    shape(caps, &w, &h);
  }
  *outWidth = w;
  *outHeight = h;
}

uint32_t pfx_TextureLoad(const PFX_TEXTURE_CAPS& caps, const char* operation,
                         const char* fileName, float scale, TEXTURE_HANDLE* out) {
  const std::string op(operation);
  auto fail = [&](const char* what, const char* text2) {
    const std::string message = op + ": " + what;
    LOG_ERROR(message.c_str(), text2, nullptr);
    return 0u;
  };
  // A texture already made from this file is shared, without reading the
  // file again.
  if (const TEXTURE_HANDLE known = drender_FindTexture(fileName)) {
    *out = known;
    return 1;
  }
  Image* image = tga_Load(nullptr, fileName, nullptr);
  if (!image) return fail("Couldn't load texture", fileName);
  uint32_t result = 0;
  // A loop that runs once: a failure inside breaks out to the single image_Free below, with result
  // still 0.
  do {
    if (!image->pixels) {
      fail("Image doesn't contain a bitmap", nullptr);
      break;
    }
    if (image->format == IMAGE_INDEXED8 && !image->palette) {
      fail("Image doesn't contain a palette", nullptr);
      break;
    }
    // Stays 0 when the device takes wide surfaces, which pfx_TextureSize reads as no screen limit.
    uint32_t screenWidth = 0;
    if (!drender_WideSurfaces()) {
      DRENDER_SCREEN screen{};
      if (!drender_GetScreen(&screen)) {
        fail("Couldn't get screen from drender", nullptr);
        break;
      }
      screenWidth = screen.width;
    }
    uint32_t w = 0, h = 0;
    pfx_TextureSize(caps, screenWidth, image->ulWidth, image->ulHeight, scale, &w, &h);
    // An image that already has the right size is not resampled.
    if ((w != image->ulWidth || h != image->ulHeight) && !image_Scale(image, w, h)) {
      LOG_CALLED_BY();
      break;
    }
    DRENDER_PIXELFORMAT* formats = nullptr;
    const uint32_t count = drender_GetTexturePixelFormats(&formats);
    if (!count) {
      fail("Couldn't get TexturePixelFormats from DRender", nullptr);
      break;
    }
    uint32_t mode = 0;
    // The order is the preference: the first format the device offers wins, even if later ones are
    // offered too. A mode still 0 afterwards means none matched.
    for (uint32_t candidate : {IMAGE_ARGB4444, IMAGE_BGRA32, IMAGE_ABGR32, IMAGE_ARGB1555})
      if (ge_FindPixelFormat(count, formats, candidate)) {
        mode = candidate;
        break;
      }
    if (!mode) {
      fail("Couldn't find a suitable texture pixelformat", nullptr);
      break;
    }
    if (image->format != mode && !image_Convert(image, mode)) {
      LOG_CALLED_BY();
      break;
    }
    // The texture is created under the file name, which is what lets drender_FindTexture share it
    // on the next load.
    if (!drender_CreateTexture(out, image, fileName)) {
      LOG_CALLED_BY();
      break;
    }
    result = 1;
  } while (false);
  image_Free(image);
  return result;
}
