// The demo content of the three game databases. Pure functions: every call
// gives the same records, so other build steps (tracks, car models) can
// follow them.
#pragma once

#include <cstddef>
#include <functional>
#include <vector>

#include "PC/Source/Main/main_Databases.h"

// Eight cars with one to four colour variants each, ids 0..7.
std::vector<CAR_DATA> databuild_DemoCars();
// Every track of every location: locations 1..6, track numbers 0..14, in
// that order (index = (location - 1) * 15 + track number).
std::vector<TRACK_INFO> databuild_DemoTracks();
// How many there are, and one of them by index, generating only its own
// road (each track's times follow from its road).
size_t databuild_DemoTrackCount();
TRACK_INFO databuild_DemoTrack(size_t index);
struct TRACKGEN_ROAD;
// Calls each for every demo track that has a folder, with its location and
// track folder names and its road; 0 at the first road refused (reported)
// or the first call that returns 0, else 1.
typedef std::function<int(const TRACK_INFO& track, const char* location, const char* folder,
                          const TRACKGEN_ROAD& road)>
    DATABUILD_TRACK_ROAD_FN;
int databuild_DemoTrackRoadsEach(const DATABUILD_TRACK_ROAD_FN& each);
// Twenty drivers with ids 1..20.
std::vector<DRIVER_INFO> databuild_DemoDrivers();
