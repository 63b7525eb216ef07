/*
 * Fetches car records and a track's collision map from the game's databases for the driving tools.
 * Both functions load the catalogues first and report failure through the message string. The
 * track loader works through globals, so drive_PackageTrack takes the map out of wcol_TrackMap and
 * hands it to the caller.
 */
#include "tools/drive/DriveTrack.h"

#include <cmath>

#include "PC/Source/Draw/gfx_Track.h"
#include "PC/Source/Geo/WorldCollision.h"
#include "Source/g_script.h"

std::vector<CAR_DATA> drive_PackageCars(std::string* error) {
  if (!main_LoadGameDatabases() || !main_Databases.cars || main_Databases.carCount == 0) {
    *error = "the package's catalogues were refused";
    return {};
  }
  return std::vector<CAR_DATA>(main_Databases.cars, main_Databases.cars + main_Databases.carCount);
}

int drive_PackageTrack(uint32_t location, uint32_t number, WCOL_MAP** map, DRIVE_START* start,
                       std::string* error) {
  *map = nullptr;
  if (!main_LoadGameDatabases()) {
    *error = "the package's catalogues were refused";
    return 0;
  }
  uint32_t index = 0;
  // Ends at trackCount when no entry matches both numbers; otherwise index is what the track
  // loader needs.
  while (index < main_Databases.trackCount && (track_Location(&main_Databases.tracks[index]) != location ||
                                               track_Number(&main_Databases.tracks[index]) != number))
    ++index;
  if (index == main_Databases.trackCount) {
    *error = "no track " + std::to_string(location) + ":" + std::to_string(number) + " in the package";
    return 0;
  }
  // The track's files as a race without a display loads them, in the
  // first light variant; the collision map is kept, the rest freed.
  event_State.light = 0;
  if (!gfx_TrackDataLoadPlatform(index)) {
    *error = "the track's files did not load";
    return 0;
  }
  WCOL_MAP* loaded = wcol_TrackMap;
  // Cleared before the free call, so that call cannot reach the kept map through the global.
  wcol_TrackMap = nullptr;
  gfx_TrackDataFreePlatform();
  // Segments 3 and 4 are read below, so five is the least that will do.
  if (!loaded || loaded->segmentCount < 5) {
    if (loaded) wcol_Free(loaded);
    *error = "the track's collision map has no road";
    return 0;
  }
  const WCOL_SEGMENT& a = loaded->segments[3];
  const WCOL_SEGMENT& b = loaded->segments[4];
  start->position[0] = a.x;
  start->position[1] = a.y + 0.7f;
  start->position[2] = a.z;
  // The x difference goes first so that 0 faces +z, as drive_CarPlace expects; a road towards +x
  // gives pi/2.
  start->heading = std::atan2(b.x - a.x, b.z - a.z);
  *map = loaded;
  return 1;
}
