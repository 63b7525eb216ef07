// "Track.cam" images of any content against a small collision map: the
// check and repair, then the view choice for every segment.
#include <cstddef>
#include <cstdint>
#include <vector>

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
  // The bytes as they come, then as whole views behind a header that
  // counts them, so that most inputs reach the chain walks.
  std::vector<uint8_t> image(CAMFILE_HEADER_SIZE);
  const size_t whole = size / CAMFILE_VIEW_SIZE;
  const uint16_t n = static_cast<uint16_t>(whole + (size % 3 == 0 ? 1 : 0));
  image[0] = static_cast<uint8_t>(n);
  image[1] = static_cast<uint8_t>(n >> 8);
  image.insert(image.end(), data, data + whole * CAMFILE_VIEW_SIZE);
  for (int pass = 0; pass < 2; ++pass) {
    const uint8_t* bytes = pass ? image.data() : data;
    const uint32_t length = static_cast<uint32_t>(pass ? image.size() : size);
    if (!camera_ViewsInit(bytes, length)) continue;
    uint16_t index = 0;
    for (uint32_t s = 0; s < map->segmentCount + 3; ++s) {
      camera_SpectateViewFindSegment(&camera_Views, &index, s);
      const CAMERA_VIEW& v = camera_Views.views[index];
      camera_ViewProgressAt(&v, map, s % map->segmentCount, 0.5f, 4.0f * static_cast<float>(s));
    }
    camera_ViewsFree();
  }
  return 0;
}
