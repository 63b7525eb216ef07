// Snapshots and frame saving. Every screen depth is read back through a
// 24-bit copy, so each one saves and the colours come out as shown; the
// logos are blended into that copy with every write clipped to it.
#include "PC/Source/Draw/SnapShot.h"

#include <cmath>
#include <cstring>

#include "PC/Source/Basic/ZPK310_FileHandler.h"
#include "PC/Source/Draw/Image.h"
#include "PC/Source/Draw/_tga.h"
#include "Source/g_Log.h"
#include "Source/g_Memory.h"
#include "Source/g_String.h"

namespace {

// Running totals kept between calls of snapshot_FrameSave: three floats (B, G, R) per output cell.
// frames counts every frame added since the buffer was made and is not reset when a file is
// written; its remainder by the mix count marks where a group starts and ends.
struct ACCUMULATOR {
  float* sums;
  uint32_t width, height;
  uint32_t frames;
};
ACCUMULATOR g_acc{};

// The presented frame as a 24-bit image (the caller frees its pixels).
bool screenCopy(Image* out) {
  DRENDER_SCREEN screen{};
  if (!drender_LockFrontBuffer(&screen)) return false;
  const uint32_t mode = snapshot_ScreenMode(screen);
  bool ok = false;
  if (mode && screen.pixels) {
    Image shown{};
    shown.format = mode;
    shown.ulWidth = screen.width;
    shown.ulHeight = screen.height;
    shown.pitch = screen.pitch;
    // Points straight into the locked buffer, so the conversion has to finish before the unlock
    // below. The converted copy has its own block and outlives the lock.
    shown.pixels = screen.pixels;
    *out = Image{};
    out->format = IMAGE_BGR24;
    ok = image_ConvertCopy(out, &shown) == 1;
  }
  // Reached on every path after a successful lock, also when the depth has no matching mode.
  drender_UnlockFrontBuffer();
  return ok;
}

bool write(const char* name, const Image* image) {
  ZPK310_FileHandler disk;
  if (disk.Init("", 0, 0, 0) != ZPK_OK) return false;
  disk.SetWriteFlags(ZPK_WRITE_OVERWRITE);
  return tga_Save(&disk, name, image, nullptr) == 1;
}

// (screen x (255 - A) + logo x A) >> 8 over the logo's rectangle at (x, y),
// clipped to the image.
void blend(Image* image, const Image* logo, int32_t x, int32_t y) {
  for (uint32_t j = 0; j < logo->ulHeight; ++j) {
    const int32_t sy = y + int32_t(j);
    // Compared as signed numbers: a logo taller than the image starts at a negative row, which an
    // unsigned comparison would take for a huge one.
    if (sy < 0 || sy >= int32_t(image->ulHeight)) continue;
    for (uint32_t i = 0; i < logo->ulWidth; ++i) {
      const int32_t sx = x + int32_t(i);
      if (sx < 0 || sx >= int32_t(image->ulWidth)) continue;
      const uint8_t* l = logo->pixels + size_t(j) * logo->pitch + size_t(i) * 4;  // B, G, R, A
      uint8_t* p = image->pixels + size_t(sy) * image->pitch + size_t(sx) * 3;
      const uint32_t a = l[3];
      // The weights add up to 255 but the shift divides by 256, so results land slightly low: 200
      // under A = 0 gives 51000 >> 8 = 199. The largest sum, 65025, gives 254 and fits the byte.
      for (int k = 0; k < 3; ++k) p[k] = uint8_t((p[k] * (255u - a) + l[k] * a) >> 8);
    }
  }
}

// A logo of the main package as B, G, R, A, or none.
Image* loadLogo(const char* name) {
  Image* logo = tga_Load(nullptr, name, nullptr);
  if (!logo) return nullptr;
  // tga_Load delivers 32-bit files as A, B, G, R, while blend reads B, G, R, A, so those are
  // reordered here too.
  if (logo->format != IMAGE_BGRA32 && !image_Convert(logo, IMAGE_BGRA32)) {
    image_Free(logo);
    return nullptr;
  }
  return logo;
}

}  // namespace

// The shifts tell which byte comes first in memory: 32 bits without alpha and red at 16 means B,
// G, R, X. A result of 0 makes screenCopy fail.
uint32_t snapshot_ScreenMode(const DRENDER_SCREEN& s) {
  switch (s.bitsPerPixel) {
    case 16:
      if (s.alphaBits == 0) return s.greenBits == 6 ? IMAGE_RGB565 : IMAGE_XRGB1555;
      return s.alphaBits == 1 ? IMAGE_ARGB1555 : IMAGE_ARGB4444;
    case 24: return s.blueShift == 0 ? IMAGE_BGR24 : IMAGE_RGB24;
    case 32:
      if (s.alphaBits) return s.blueShift == 0 ? IMAGE_BGRA32 : IMAGE_ABGR32;
      if (s.redShift == 24) return IMAGE_XBGR32;
      if (s.redShift == 16) return IMAGE_BGRX32;
      if (s.redShift == 8) return IMAGE_XRGB32;
      return IMAGE_RGBX32;
    default: return 0;
  }
}

void snapshot_Watermark(Image* image, int32_t logos) {
  if (!logos || !image || !image->pixels || image->format != IMAGE_BGR24) return;
  const int32_t W = int32_t(image->ulWidth), H = int32_t(image->ulHeight);
  if (Image* maker = loadLogo("Data\\Menu\\ULVO_Logo.TGA")) {
    // Keeps 4 pixels free at the edge: a 100-pixel logo on a 640-pixel image starts at 536. A logo
    // wider than the image gives a negative x, which blend clips.
    const int32_t x = W - 4 - int32_t(maker->ulWidth);
    blend(image, maker, x, H - 4 - int32_t(maker->ulHeight));
    image_Free(maker);
  }
  if (Image* product = loadLogo("Data\\Menu\\KT_Logo.TGA")) {
    blend(image, product, W - 4 - int32_t(product->ulWidth), 4);
    image_Free(product);
  }
}

uint32_t snapshot_Save(const char* name, int32_t logos) {
  LOG_INFO("Saving snapshot as '", name, "'");
  Image copy{};
  if (!screenCopy(&copy)) return 0;
  snapshot_Watermark(&copy, logos);
  const bool ok = write(name, &copy);
  image_FreeData(&copy);
  if (!ok) {
    LOG_CALLED_BY();
    return 0;
  }
  LOG_REPORT_HERE(LOG_SEVERITY_NOTE, "Saved correctly", nullptr, nullptr);
  return 1;
}

uint32_t snapshot_FrameSave(const char* name, uint32_t scale, uint32_t mix, int32_t logos) {
  const uint32_t s = scale ? scale : 1u, m = mix ? mix : 1u;
  Image shown{};
  if (!screenCopy(&shown)) return 0;
  // Rounded up so the last partial cell has a place: 641 pixels at scale 2 give 321 cells, and
  // pixel 640 falls into cell 320.
  const uint32_t ow = (shown.ulWidth + s - 1) / s, oh = (shown.ulHeight + s - 1) / s;
  // A new display size starts a new accumulator.
  if (!g_acc.sums || g_acc.width != ow || g_acc.height != oh) {
    // Also sets frames back to 0, which makes the clearing step below run on the new, still unset
    // buffer.
    snapshot_Exit();
    g_acc.sums = static_cast<float*>(mem_Alloc(nullptr, size_t(ow) * oh * 12u, 4));
    if (!g_acc.sums) {
      image_FreeData(&shown);
      return 0;
    }
    g_acc.width = ow, g_acc.height = oh;
  }
  // The first frame of each group starts from zero sums.
  if (g_acc.frames % m == 0) std::memset(g_acc.sums, 0, size_t(ow) * oh * 12u);
  for (uint32_t y = 0; y < shown.ulHeight; ++y)
    for (uint32_t x = 0; x < shown.ulWidth; ++x) {
      const uint8_t* p = shown.pixels + size_t(y) * shown.pitch + size_t(x) * 3;
      float* cell = &g_acc.sums[(size_t(y / s) * ow + x / s) * 3];
      cell[0] += p[0], cell[1] += p[1], cell[2] += p[2];
    }
  image_FreeData(&shown);
  ++g_acc.frames;
  // With a mix of 4, the first three calls only add and return 0; the fourth goes on to write, and
  // the fifth clears the sums.
  if (g_acc.frames % m != 0) return 0;
  Image out{};
  out.format = IMAGE_BGR24;
  out.ulWidth = ow;
  out.ulHeight = oh;
  out.pitch = ow * 3;
  out.pixels = static_cast<uint8_t*>(mem_Alloc(nullptr, size_t(out.pitch) * oh, 4));
  if (!out.pixels) return 0;
  // One over the samples in a full cell: mix 2 at scale 2 adds 8 values, so k is 0.125. The cap at
  // 255 keeps float rounding from passing the range of a byte.
  const float k = 1.0f / (float(m) * float(s) * float(s));
  for (size_t i = 0; i < size_t(ow) * oh * 3; ++i) out.pixels[i] = uint8_t(std::fmin(g_acc.sums[i] * k, 255.0f));
  snapshot_Watermark(&out, logos);
  const bool ok = write(name, &out);
  mem_Free(out.pixels);
  return ok ? 1u : 0u;
}

uint32_t snapshot_FrameAfterFlip(char* frameName, uint32_t scale, uint32_t mix, int32_t logos) {
  if (!frameName || !frameName[0] || !snapshot_FrameSave(frameName, scale, mix, logos)) return 0;
  // Advanced only after a written file, so frames that were merely added to the sums leave no gaps
  // in the numbering.
  string_NumberIncrement(frameName);
  return 1;
}

void snapshot_Exit() {
  if (g_acc.sums) mem_Free(g_acc.sums);
  // Clearing the pointer lets a second call do nothing and makes the next saved frame allocate
  // afresh.
  g_acc = ACCUMULATOR{};
}
