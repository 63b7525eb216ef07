// The computer drivers' data of the race's track, loaded before the race.
#pragma once

#include <cstdint>

// The number of racing-line segments to make room for on a track of the
// given length (m): integer(length x 0.2) + 30; a length that is not a
// positive finite number counts as 0, one past 10^7 m as 10^7 m.
uint32_t game_CPUSegmentEstimate(float trackLength);

// Loads the racing line of the current track with room for the estimate
// of the collision map's length. Without a collision map a warning and
// nothing loaded. Always 1: a race runs without the driving data.
int game_CPULoad();
