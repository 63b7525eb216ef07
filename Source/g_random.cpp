/*
 * Steps one shared linear congruential state, giving repeatable 15-bit numbers.
 */
#include "Source/g_random.h"

namespace {
uint32_t g_state = 1;
}

int32_t rand15() {
  g_state = g_state * 214013u + 2531011u;
  return static_cast<int32_t>((g_state >> 16) & 0x7FFF);
}

void srand15(uint32_t seed) { g_state = seed; }

// Zero n yields 0 without advancing the state.
uint32_t rand15_Below(uint32_t n) { return n ? static_cast<uint32_t>(rand15()) % n : 0; }
