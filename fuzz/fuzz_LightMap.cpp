// Light-map images of any content: the reader for the record count the
// size gives and one more, then the corner light of every segment.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "Source/g_Log.h"
#include "Source/g_camera.h"
#include "tests/Source/camera_fixture.h"

namespace {
int Quiet(const char*) { return 1; }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  log_SetHook(Quiet);
  const uint32_t n = static_cast<uint32_t>(size / LIGHTFILE_RECORD_SIZE);
  if (n == 0 || n > 512) return 0;
  static WCOL_MAP* maps[2] = {camtest_StraightMap(512, false), camtest_StraightMap(512, true)};
  camera_LightMapFree(camera_LightMapLoad(data, static_cast<uint32_t>(size), n + 1));
  LIGHT_RECORD* r = camera_LightMapLoad(data, static_cast<uint32_t>(size), n);
  if (!r) return 0;
  for (uint32_t i = 0; i < n; ++i)
    for (int c = 0; c < 3; ++c)
      if (!(r[i].edge1[c] >= 0.0f && r[i].edge1[c] <= LIGHTFILE_MAX)) std::abort();
  for (WCOL_MAP* full : maps) {
    WCOL_MAP map = *full;
    map.segmentCount = n;  // the first n segments
    float out[3];
    for (uint32_t c = 0; c < n; ++c) {
      camera_CornerLight(r, &map, c, 3.0f, 4.0f * c + 1.0f, out);
      for (float v : out)
        if (!std::isfinite(v)) std::abort();
    }
  }
  camera_LightMapFree(r);
  return 0;
}
