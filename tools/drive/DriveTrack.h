// kt_drive's data from the main package (main_Files.mainPack): the car
// catalogue and a track's collision map, through the game's loaders.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "PC/Source/Main/main_Databases.h"
#include "tools/drive/DriveRun.h"

struct WCOL_MAP;

// The package's car records; empty (with a message) when its catalogues
// are refused.
std::vector<CAR_DATA> drive_PackageCars(std::string* error);

// The track of the package at location 1..6, track number 0..14: its
// collision map (the caller's, for wcol_Free) as the track loader loads it,
// and a start on the centre line a few segments in, 0.7 m up, facing along
// the road. 0 with a message when there is no such track or its files do
// not load.
int drive_PackageTrack(uint32_t location, uint32_t number, WCOL_MAP** map, DRIVE_START* start,
                       std::string* error);
