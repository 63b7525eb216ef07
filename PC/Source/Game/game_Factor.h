// The per-segment factor of the computer drivers' pace: a table of segment
// ranges with a factor each. The game installs no table, so every segment
// has the factor 1.0.
#pragma once

#include <cstdint>

// One range of collision-map segments and its factor (x 16384).
struct GAME_FACTOR_ENTRY {
  uint16_t firstSegment;
  uint16_t lastSegment;
  uint16_t factor;  // read as an unsigned number; 16384 = 1.0
};

// The factor of a segment: the first entry whose last segment is at or
// above the key gives factor / 16384, unless its first segment is above the
// key (then 1.0); 1.0 after the last entry or without a table.
float game_FactorLookup(uint16_t segment);
