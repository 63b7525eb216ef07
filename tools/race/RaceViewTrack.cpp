// The race viewer's track through the track loader.
#include "tools/race/RaceViewTrack.h"

#include "PC/Source/Draw/gfx_Track.h"
#include "PC/Source/Geo/WorldCollision.h"
#include "PC/Source/Main/main_Files.h"

int raceview_TrackLoad(uint32_t index, RACEVIEW_TRACK* out) {
  // The loader loads the collision map and the camera views again: the
  // race's map stays the one the cars run on (their wheels keep segment
  // indices into it), the second copy goes, and so does the race's copy
  // of the views once the new one is there.
  WCOL_MAP* raceMap = wcol_TrackMap;
  void* raceViews = gfx_Track.views;
  GE_HANDLE world = 0;
  const int ok = gfx_TrackLoadPlatform(&world, index);
  if (wcol_TrackMap != raceMap) {
    if (wcol_TrackMap) wcol_Free(wcol_TrackMap);
    wcol_TrackMap = raceMap;
  }
  if (gfx_Track.views != raceViews && raceViews) file_Free(raceViews);
  if (!ok) return 0;
  out->world = world;
  out->lightImage = gfx_Track.lightMap;
  out->lightBytes = gfx_Track.lightCount * uint32_t(sizeof(LIGHT_RECORD));
  out->viewsImage = gfx_Track.views;
  out->viewsBytes = gfx_Track.viewsSize;
  return 1;
}

void raceview_TrackFree(RACEVIEW_TRACK* track) {
  gfx_TrackFreePlatform(&track->world);
  *track = RACEVIEW_TRACK{};
}
