// The track kt_view shows: the package's track loaded by the game's track
// loader in a light variant (world, sky, fog, scene), its road's centre
// line from the track's collision map, and eight cars placed on the grid
// by the race's own start, loaded by the game's car loader.
#pragma once

#include <cstdint>
#include <string>

#include "PC/Source/3DEngine/GeoEngine/GE_Types.h"
#include "PC/Source/Main/main_Databases.h"
#include "tools/view/ViewCamera.h"

struct CAR_HANDLE_PC;

enum { VIEW_GRID_CARS = 8 };

struct VIEW_TRACK {
  TRACK_INFO info{};
  uint32_t index = 0;        // in the package's track catalogue
  uint32_t light = 1;
  std::string folder;        // the track's folder in the package
  GE_HANDLE world = 0, sky = 0;
  float farPlane = 500.0f;
  WCOL_MAP* map = nullptr;   // the track's collision map, the viewer's own
  VIEW_ROAD road;
  GE_HANDLE cars[VIEW_GRID_CARS] = {};
  CAR_HANDLE_PC* carHandles[VIEW_GRID_CARS] = {};  // the loaded car models
  uint32_t carCount = 0;
  uint32_t carModels = 0;    // cars with a model from the data (the rest stand-in bodies)
};

// Loads track number (from 1) of the main package in a light variant
// (from 1): 0 with a message when the catalogues, the track or its files
// are missing. The engine must be running.
int view_TrackLoad(uint32_t number, uint32_t light, VIEW_TRACK* out, std::string* error);
// Frees the cars, the world and the collision map.
void view_TrackFree(VIEW_TRACK* track);
// Puts the eight cars of a race's grid on the track (models from the data
// where there are some); 0 with a message when the race cannot start.
int view_TrackPlaceGrid(VIEW_TRACK* track, std::string* error);
// Road distance where the first camera starts: a little behind the last
// car of the grid, so the field is in view from the first frame.
double view_TrackStartDistance(const VIEW_TRACK& track);
// Road distance of the front of the grid (the start of the road when no
// car stands on it).
double view_TrackGridFront(const VIEW_TRACK& track);
// Prints what the world holds.
void view_TrackList(const VIEW_TRACK& track);

// A car body standing in for a car model the data does not have: a body,
// a cabin and four wheels in the colour, as an engine object (0: failed).
GE_HANDLE view_StandInCar(uint32_t colour);
