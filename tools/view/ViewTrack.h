// The track kt_view shows: the demo track's world in a light variant with
// its sky, fog and view distance as the track loader sets them, its road
// (the one road description everything of the track follows) and eight
// cars placed on the grid by the race's own start.
#pragma once

#include <cstdint>
#include <string>

#include "PC/Source/3DEngine/GeoEngine/GE_Types.h"
#include "PC/Source/Main/main_Databases.h"
#include "tools/databuild/TrackGen.h"

enum { VIEW_GRID_CARS = 8 };

struct VIEW_TRACK {
  TRACK_INFO info{};
  uint32_t index = 0;        // in the demo catalogue
  uint32_t light = 1;
  std::string package;       // the world package
  GE_HANDLE world = 0, sky = 0;
  float farPlane = 500.0f;
  TRACKGEN_ROAD road;
  GE_HANDLE cars[VIEW_GRID_CARS] = {};
  uint32_t carCount = 0;
  uint32_t carModels = 0;    // cars with a model from the data (the rest stand-in bodies)
};

// Loads track number (from 1) in a light variant: 0 with a message when
// the track, its world or its sky is missing. The engine must be running.
int view_TrackLoad(uint32_t number, uint32_t light, VIEW_TRACK* out, std::string* error);
// Puts the eight cars of a race's grid on the track (models from the data
// where there are some); 0 with a message when the race cannot start.
int view_TrackPlaceGrid(VIEW_TRACK* track, std::string* error);
// Road distance where the first camera starts: a little behind the last
// car of the grid, so the field is in view from the first frame.
double view_TrackStartDistance(const VIEW_TRACK& track);
// Prints what the world holds.
void view_TrackList(const VIEW_TRACK& track);

// A car body standing in for a car model the data does not have: a body,
// a cabin and four wheels in the colour, as an engine object (0: failed).
GE_HANDLE view_StandInCar(uint32_t colour);
