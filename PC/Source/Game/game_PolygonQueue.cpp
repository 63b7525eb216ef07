// The race's queue of car shadows for the next 3D pass.
#include "PC/Source/Game/game_Race.h"

QUEUED_POLYGON game_PolygonSlots[QUEUED_POLYGON_SLOTS];
uint32_t game_PolygonCounts[QUEUED_POLYGON_SLOTS];

namespace {

// The slots queued since the last pass, and the queue as the pass sees it.
uint32_t g_queuedMask;
uint32_t g_queuedNumber;
uint32_t g_passCounts[QUEUED_POLYGON_SLOTS];

}  // namespace

void game_PolygonQueuePlatform(uint32_t slot, uint32_t count) {
  if (slot >= QUEUED_POLYGON_SLOTS) return;
  game_PolygonCounts[slot] = count;
  g_queuedMask |= 1u << slot;
}

uint32_t game_GetQueuedPolygonsPlatform(QUEUED_POLYGONS* out) {
  // The pass draws slots number - 1 .. 0 and sets the number back to 0
  // when it is done; a slot not queued this frame draws nothing.
  if (g_queuedNumber == 0 && g_queuedMask) {
    for (uint32_t i = 0; i < QUEUED_POLYGON_SLOTS; ++i) {
      g_passCounts[i] = (g_queuedMask >> i) & 1u ? game_PolygonCounts[i] : 0u;
      if ((g_queuedMask >> i) & 1u) g_queuedNumber = i + 1;
    }
    g_queuedMask = 0;
  }
  out->slots = game_PolygonSlots;
  out->counts = g_passCounts;
  out->number = &g_queuedNumber;
  return 1;
}

