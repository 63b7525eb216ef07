// The location and track folder names and the computer drivers' racing
// line of a track, from the main package.
#include <cstdio>

#include "PC/Source/Game/game_Race.h"
#include "PC/Source/Main/main_Databases.h"
#include "PC/Source/Main/main_Files.h"
#include "Source/g_Log.h"
#include "Source/g_Memory.h"
#include "Source/g_cpu.h"
#include "Source/g_script.h"

namespace {

// Maps the two halves of a track id to folder names, builds the path of the racing-line file from
// them, and loads that file into a segment array hung on the shared cpu_Line. The file image is
// only needed while cpu_TrackInit reads it and is released on each path after loading.
const char* const kLocations[6] = {"England", "Indonesia", "Italy", "Usa", "Sweden", "GranCanaria"};
const char* const kTracks[15] = {"Short", "Medium", "Long", "SBS", "St1", "St2", "St3", "St4",
                                 "St5", "St6", "Extra1", "Extra2", "Extra3", "Extra4", "Extra5"};

}  // namespace

const char* game_LocationName(uint32_t location) {
  return location >= 1 && location <= 6 ? kLocations[location - 1] : nullptr;
}

const char* game_TrackName(uint32_t track) { return track < 15 ? kTracks[track] : nullptr; }

// The high 16 bits are the location, counted from 1, and the low 16 the track, counted from 0:
// 0x00020003 gives "Data\Location\Indonesia\SBS\Track.cpu", with an "r" added for reverse. A path
// that would be cut short by the buffer returns 0.
int game_CPUDataPath(char* out, size_t size, uint32_t trackId, bool reverse) {
  const char* location = game_LocationName(trackId >> 16);
  const char* track = game_TrackName(trackId & 0xFFFF);
  if (!location || !track) return 0;
  const int n = std::snprintf(out, size, "Data\\Location\\%s\\%s\\Track.cpu%s", location, track, reverse ? "r" : "");
  return n > 0 && static_cast<size_t>(n) < size ? 1 : 0;
}

int game_CPUDataLoadPlatform(uint32_t trackIndex, uint32_t n) {
  const TRACK_INFO* track = main_TrackGet(trackIndex);
  char name[96];
  const bool reverse = (event_State.raceOptions & RACE_OPTION_REVERSE) != 0;
  if (!track || !game_CPUDataPath(name, sizeof name, track->trackId, reverse)) {
    LOG_ERROR("CPU data: the track record names no known location and track", nullptr, nullptr);
    return 0;
  }
  uint32_t size = 0;
  void* image = file_Load(name, &size);
  // A track without this file still loads: the result is 1 and cpu_Line is left as it was.
  if (!image) {
    LOG_WARNING("CPU info segments NOT loaded", nullptr, nullptr);
    return 1;
  }
  const uint32_t bytes = n * static_cast<uint32_t>(sizeof(CPU_SEGMENT));
  auto* segments = n ? static_cast<CPU_SEGMENT*>(mem_Alloc(nullptr, bytes, alignof(CPU_SEGMENT))) : nullptr;
  if (!segments) {
    LOG_ERROR("CPU segments not allocated", nullptr, nullptr);
    file_Free(image);
    return 0;
  }
  mem_Set(segments, 0, bytes);
  // cpu_TrackInit works through cpu_Line, so the zeroed array must be attached first; on failure
  // it is detached again so that no freed pointer remains.
  cpu_Line.segments = segments;
  if (!cpu_TrackInit(image, &cpu_Line, n, size)) {
    LOG_WARNING("CPU data not initiated", nullptr, nullptr);
    mem_Free(segments);
    cpu_Line.segments = nullptr;
    cpu_Line.segmentCount = 0;
    file_Free(image);
    return 0;
  }
  file_Free(image);
  return 1;
}
