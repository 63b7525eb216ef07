// "Track.cam" images of any content against a small collision map: the
// check and repair, then the view choice for every segment.
#include <cstddef>
#include <cstdint>

#include "Source/g_Log.h"
#include "Source/g_camera.h"
#include "tests/Source/camera_fixture.h"

namespace {
int Quiet(const char*) { return 1; }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static WCOL_MAP* map = camtest_StraightMap(64, true);
  log_SetHook(Quiet);
  wcol_TrackMap = map;
  if (camera_ViewsInit(data, static_cast<uint32_t>(size)) && camfile_SizeValid(static_cast<uint32_t>(size))) {
    uint16_t index = 0;
    for (uint32_t s = 0; s < map->segmentCount + 3; ++s) {
      camera_SpectateViewFindSegment(&camera_Views, &index, s);
      const CAMERA_VIEW& v = camera_Views.views[index];
      camera_ViewProgressAt(&v, map, s % map->segmentCount, 0.5f, 4.0f * static_cast<float>(s));
    }
  }
  camera_ViewsFree();
  return 0;
}
