// Feeds arbitrary bytes to wcol_Init and, when a map is accepted, runs
// segment searches, walks and queries over it from points taken from the
// input's tail.
#include <cstdint>
#include <cstring>
#include <vector>

#include "PC/Source/Geo/WorldCollision.h"

namespace {
float Take(const uint8_t* data, size_t size, size_t* at) {
  float f = 0.0f;
  if (*at + 4 <= size) std::memcpy(&f, data + *at, 4);
  *at += 4;
  return f;
}

void Exercise(const uint8_t* data, size_t size) {
  WCOL_MAP* map = wcol_Init(data, static_cast<uint32_t>(size));
  if (!map) return;
  size_t at = size > 64 ? size - 64 : 0;
  for (int round = 0; round < 4; ++round) {
    WCOL_QUERY q{};
    q.x = Take(data, size, &at);
    q.y = Take(data, size, &at);
    q.z = Take(data, size, &at);
    q.dx = Take(data, size, &at);
    q.dy = -1.0f;
    q.dz = 0.0f;
    q.surfaceLimit = WCOL_LIMIT_ALL;
    q.segmentIndex = static_cast<uint32_t>(round * 7);
    if (round & 1) wcol_FindSegment(map, &q);
    (void)wcol_InRange(map, &q);
    wcol_Query(map, &q);
    wcol_Query(map, &q);
  }
  wcol_Free(map);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Exercise(data, size);
  // The same bytes with a valid tag and version, so that every input also
  // reaches the checks of counts, ranges and links.
  if (size >= WCOL_HEADER_SIZE) {
    std::vector<uint8_t> copy(data, data + size);
    std::memcpy(&copy[WCOL_OFS_TAG], WCOL_TAG, 8);
    std::memcpy(&copy[WCOL_OFS_VERSION], WCOL_VERSION, 4);
    Exercise(copy.data(), copy.size());
  }
  return 0;
}
