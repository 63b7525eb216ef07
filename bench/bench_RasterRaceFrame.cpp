// A race frame for the rasteriser benchmark: the race scene of the engine
// benchmarks drawn once through the engine (pipeline, race 3D pass, render
// device, display layer), 16 bits per pixel and trilinear filtering as the
// game runs by default, recorded at the rasteriser. Every texture handle the
// scene names is a real texture of the texture manager, so the frame binds,
// filters and changes textures as a race frame does.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Host/Display/HostDisplayTest.h"
#include "Host/Display/Raster/RasterRecord.h"
#include "PC/Source/3DEngine/DRender/DRender.h"
#include "PC/Source/3DEngine/DRender/DRenderTexture.h"
#include "PC/Source/3DEngine/GeoDraw/GeoDraw.h"
#include "PC/Source/Draw/Image.h"
#include "bench/support/RaceScene.h"

namespace {

// The highest texture handle the race scene uses.
constexpr uint32_t kLastHandle = 402;

// The scene's kLastHandle textures: 64 x 64 5-6-5 tiles, each with its own
// tint and stripes, so neighbouring classes differ. first: the handle of
// the first (handles go on counting across device sessions, so the second
// recording's textures do not start at 1).
bool makeTextures(uint32_t* first) {
  constexpr uint32_t kSide = 64;
  std::vector<uint16_t> pixels(kSide * kSide);
  Image image{IMAGE_RGB565, kSide, kSide * 2, kSide, reinterpret_cast<uint8_t*>(pixels.data()), nullptr, 0};
  for (uint32_t i = 0; i < kLastHandle; ++i) {
    const uint32_t n = i + 1;
    for (uint32_t y = 0; y < kSide; ++y)
      for (uint32_t x = 0; x < kSide; ++x) {
        const uint32_t stripe = ((x + y * (n % 3)) >> 3) & 1;
        const uint32_t r = (n * 7 + x / 4 + stripe * 8) & 31, g = (n * 13 + y / 2 + stripe * 16) & 63,
                       b = (n * 5 + (x ^ y) / 8) & 31;
        pixels[y * kSide + x] = uint16_t(r << 11 | g << 5 | b);
      }
    uint32_t handle = 0;
    if (!drender_CreateTexture(&handle, &image, nullptr)) return false;
    if (i == 0) *first = handle;
    if (handle != *first + i) return false;  // the scene needs one run of handles
  }
  return true;
}

}  // namespace

bool bench_RecordRaceFrame(int width, int height, RasterRecording* out, std::string* error) {
  setenv("SDL_VIDEODRIVER", "dummy", 0);
  hostdd_TestReset();
  hostdd_TestSetModes({{DWORD(width), DWORD(height), 16}});
  Scene s;
  bool ok = drender_Init(nullptr, 0) && drender_InitDisplayMode(uint32_t(width), uint32_t(height), 0x16);
  // Geometry textures with their mip levels, as a race loads them (mode 5),
  // then the scene naming them.
  drender_SetMaxMipLevels(12);
  uint32_t first = 0;
  if (ok) ok = makeTextures(&first) && Build(&s, first);
  if (ok) {
    ge_SetScreenSize(uint32_t(width), uint32_t(height), 1.0f, 16);
    gd_SetFilterMode(5);
    // A frame first, so the recorded one starts from a drawn device; then
    // frame 100 of the camera path.
    Step(&s, 99);
    gd_BeginDraw();
    gd_Draw3D();
    gd_EndDraw();
    gd_Flip();
    Step(&s, 100);
    rasterrec_Start(out);
    gd_BeginDraw();
    gd_Draw3D();
    gd_EndDraw();
    gd_Flip();
    rasterrec_Stop();
    ok = !out->items.empty();
  }
  if (!ok && error) *error = "the race scene or the display did not set up";
  drender_Exit();
  ge_Shutdown();
  hostdd_TestReset();
  return ok;
}
