// The racing line's load before a race.
#include "Source/g_gamelogic_cpuload.h"

#include "PC/Source/Game/game_Race.h"
#include "PC/Source/Geo/WorldCollision.h"
#include "Source/g_Log.h"
#include "Source/g_main.h"

// Sizes the racing-line buffer from the total length held in the track map's first segment and
// passes it to the platform loader, whose failure is only logged.
uint32_t game_CPUSegmentEstimate(float trackLength) {
  constexpr float kLongest = 1.0e7f;
  float length = trackLength > 0.0f ? trackLength : 0.0f;  // NaN too
  if (length > kLongest) length = kLongest;
  // 5000 m gives 1000 + 30 = 1030. The limits above keep the conversion to an integer in range.
  return static_cast<uint32_t>(length * 0.2f) + 30u;
}

int game_CPULoad() {
  const WCOL_MAP* map = wcol_TrackMap;
  if (!map || !map->segments || map->segmentCount == 0) {
    LOG_WARNING("No colmap loaded before calling game_CPULoad", nullptr, nullptr);
    return 1;
  }
  const uint32_t estimate = game_CPUSegmentEstimate(map->segments[0].totalLength);
  if (!game_CPUDataLoadPlatform(game_Globals.prefs.trackIndex, estimate)) LOG_CALLED_BY();
  return 1;
}
