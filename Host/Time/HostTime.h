// The Win32 time calls the game makes, over the monotonic clock.
//
//   QueryPerformanceFrequency  always 1,000,000,000 (the counter counts ns)
//   QueryPerformanceCounter    nanoseconds of CLOCK_MONOTONIC
//   timeGetTime                milliseconds of the same clock, truncated to
//                              32 bits (wraps after about 49.7 days, as the
//                              game's arithmetic expects)
//   Sleep                      suspends the thread for at least ms
//                              milliseconds; 0 gives up the rest of the slice
#pragma once

#include <cstdint>

#include "Host/Common/HostWinTypes.h"

BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency);
BOOL QueryPerformanceCounter(LARGE_INTEGER* count);
DWORD timeGetTime();
void Sleep(DWORD milliseconds);
