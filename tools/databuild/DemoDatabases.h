// The demo content of the three game databases. Pure functions: every call
// gives the same records, so other build steps (tracks, car models) can
// follow them.
#pragma once

#include <vector>

#include "PC/Source/Main/main_Databases.h"

// Eight cars with one to four colour variants each, ids 0..7.
std::vector<CAR_DATA> databuild_DemoCars();
// Every track of every location: locations 1..6, track numbers 0..14, in
// that order (index = (location - 1) * 15 + track number).
std::vector<TRACK_INFO> databuild_DemoTracks();
// Twenty drivers with ids 1..20.
std::vector<DRIVER_INFO> databuild_DemoDrivers();
