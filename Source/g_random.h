// The game's shared random generator for the draws that the C library's
// rand would make: values 0..32767 from the classic linear step, so results
// never depend on the C library.
#pragma once

#include <cstdint>

enum : uint32_t { RAND15_MAX = 32767 };

// The next value, 0..32767.
int32_t rand15();
// Starts the sequence again from seed.
void srand15(uint32_t seed);
// A value below n (0 when n is 0).
uint32_t rand15_Below(uint32_t n);
