// Replay files: the header check against the demo catalogues, then the
// stream decoded record by record into an input state, as playback does.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "PC/Source/Input/InputState.h"
#include "PC/Source/Main/main_Databases.h"
#include "Source/g_replay.h"
#include "tools/databuild/DemoDatabases.h"

namespace {
// The header check looks tracks up by location and number only: records
// that carry just those stand for the demo catalogue, without generating
// every road for the first input.
std::vector<TRACK_INFO> TrackCatalogue() {
  std::vector<TRACK_INFO> tracks;
  for (uint32_t location = 1; location <= 6; ++location)
    for (uint32_t number = 0; number < 15; ++number) {
      TRACK_INFO t;
      std::memset(&t, 0, sizeof t);
      t.trackId = location << 16 | number;
      tracks.push_back(t);
    }
  return tracks;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static std::vector<CAR_DATA> cars = databuild_DemoCars();
  static std::vector<TRACK_INFO> tracks = TrackCatalogue();
  main_Databases.cars = cars.data();
  main_Databases.carCount = static_cast<uint32_t>(cars.size());
  main_Databases.tracks = tracks.data();
  main_Databases.trackCount = static_cast<uint32_t>(tracks.size());
  if (size >= sizeof(REPLAY_HEADER)) {
    REPLAY_HEADER h;
    std::memcpy(&h, data, sizeof h);
    std::string why;
    if (replay_HeaderCheck(&h, &why)) replay_HeaderApply(&h);
  }
  const size_t skip = size >= sizeof(REPLAY_HEADER) ? sizeof(REPLAY_HEADER) : 0;
  REPLAY_UNPACKER u;
  replay_UnpackerReset(&u, data + skip, size - skip);
  INPUT_STATE state{};
  for (int k = 0; k < 100000 && replay_DecodeRecord(&u, &state); ++k)
    std::memcpy(state.previous, state.value, sizeof state.previous);
  return 0;
}
