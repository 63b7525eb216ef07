// The race viewer's track through the track loader.
#include "tools/race/RaceViewTrack.h"

#include "PC/Source/Draw/gfx_Track.h"
#include "PC/Source/Geo/WorldCollision.h"
#include "Source/g_cpu.h"

int raceview_TrackLoad(uint32_t index, RACEVIEW_TRACK* out) {
  // The loader loads the collision map again: the race's map stays the
  // one the cars run on (their wheels keep segment indices into it) and
  // the second copy goes.
  WCOL_MAP* raceMap = wcol_TrackMap;
  GE_HANDLE world = 0;
  const int ok = gfx_TrackLoadPlatform(&world, index);
  if (wcol_TrackMap != raceMap) {
    if (wcol_TrackMap) wcol_Free(wcol_TrackMap);
    wcol_TrackMap = raceMap;
  }
  if (!ok) return 0;
  out->world = world;
  out->lights = gfx_Track.lightMap;
  return 1;
}

void raceview_TrackFree(RACEVIEW_TRACK* track) {
  gfx_TrackFreePlatform(&track->world);
  *track = RACEVIEW_TRACK{};
}

void raceview_TrackFreeWorld(RACEVIEW_TRACK* track) {
  WCOL_MAP* map = wcol_TrackMap;
  const CPU_LINE line = cpu_Line;
  wcol_TrackMap = nullptr;
  cpu_Line.segments = nullptr;
  cpu_Line.segmentCount = 0;
  raceview_TrackFree(track);
  wcol_TrackMap = map;
  cpu_Line = line;
}
