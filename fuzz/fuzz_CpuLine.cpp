// Feeds arbitrary bytes to cpu_TrackInit as a "Track.cpu" image over a
// small flat collision map, and, when a line is built, tracks a car over it
// from points taken from the input's tail.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "PC/Source/Geo/WorldCollision.h"
#include "Source/g_cpu.h"
#include "Source/g_script.h"
#include "tools/databuild/WcolWriter.h"

namespace {

constexpr uint32_t kCapacity = 256;

// A straight flat road of 40 segments 4 m apart along +z.
WCOL_MAP* FlatMap() {
  WCOLW_MAP m;
  for (int i = 0; i < 40; ++i) {
    WCOLW_SEGMENT s{};
    s.origin[2] = 4.0f * static_cast<float>(i);
    s.ux = -1.0f;
    s.uz = 0.0f;
    s.halfWidth = 5.0f;
    s.nodes.push_back(wcolw_Plane(0, 1, 0, 0, 0, 0, 1));
    wcolw_Chain(&s.nodes);
    m.segments.push_back(s);
  }
  const std::vector<uint8_t> image = wcolw_Write(m);
  return image.empty() ? nullptr : wcol_Init(image.data(), static_cast<uint32_t>(image.size()));
}

float Take(const uint8_t* data, size_t size, size_t* at) {
  float f = 0.0f;
  if (*at + 4 <= size) std::memcpy(&f, data + *at, 4);
  *at += 4;
  return f;
}

void Exercise(const uint8_t* data, size_t size, bool reverse) {
  static std::vector<CPU_SEGMENT> segments(kCapacity);
  event_State.raceOptions = reverse ? RACE_OPTION_REVERSE : 0;
  CPU_LINE line = {0, segments.data(), 1, 0.0f};
  // An exact-size copy, so that a read past the end is caught.
  std::vector<uint8_t> copy(data, data + size);
  if (!cpu_TrackInit(copy.empty() ? nullptr : copy.data(), &line, kCapacity,
                     static_cast<uint32_t>(copy.size())))
    return;
  cpu_Line = line;
  CPU_TRACK block;
  size_t at = size > 48 ? size - 48 : 0;
  const float first[3] = {Take(data, size, &at), 0.0f, Take(data, size, &at)};
  cpu_TrackPlace(&block, first);
  for (int round = 0; round < 4; ++round) {
    const float p[3] = {Take(data, size, &at), Take(data, size, &at), Take(data, size, &at)};
    cpu_SegmentUpdate(&block, p);
    if (block.current >= line.segmentCount || block.target >= line.segmentCount) std::abort();
    if (cpu_SegmentNearest(p) >= line.segmentCount) std::abort();
  }
  cpu_Line = CPU_LINE{0, nullptr, 1, 0.0f};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static WCOL_MAP* map = FlatMap();
  if (map == nullptr) {
    std::fprintf(stderr, "fuzz_CpuLine: the fixed collision map was refused\n");
    std::abort();
  }
  wcol_TrackMap = map;
  Exercise(data, size, false);
  // The same bytes with a point count that fits the file, so that every
  // input also reaches the spline, the radii and the overrides.
  if (size >= 4 + 2 * 12) {
    std::vector<uint8_t> copy(data, data + size);
    const uint32_t n = static_cast<uint32_t>((size - 4) / 12);
    const uint32_t fit = (copy[0] & 1) ? n : (n > 8 ? 8 : n);  // some with room for overrides
    std::memcpy(copy.data(), &fit, 4);
    Exercise(copy.data(), copy.size(), (copy[1] & 1) != 0);
  }
  return 0;
}
