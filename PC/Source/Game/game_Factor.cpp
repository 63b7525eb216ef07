// The per-segment pace factor.
#include "PC/Source/Game/game_Factor.h"

namespace {

// No table is installed: the walk below finds no entry.
const GAME_FACTOR_ENTRY* const g_factorTable = nullptr;
const uint32_t g_factorCount = 0;

}  // namespace

float game_FactorLookup(uint16_t segment) {
  for (uint32_t i = 0; g_factorTable && i < g_factorCount; ++i) {
    const GAME_FACTOR_ENTRY& e = g_factorTable[i];
    if (e.firstSegment > segment) return 1.0f;
    if (e.lastSegment >= segment) return static_cast<float>(e.factor) / 16384.0f;
  }
  return 1.0f;
}
