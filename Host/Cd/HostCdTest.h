// Test hooks of the CD emulation.
#pragma once

#include <cstdint>

// MCI_PLAY commands that started a track since the program began.
uint32_t hostcd_TestPlayCount();
// While set, every MCI_PLAY waits at its start until the stall is lifted:
// a device that stops answering.
void hostcd_TestStallPlay(bool stall);
