// The race viewer's track: the world of the race's track in the light
// variant of the running event, loaded by the track loader beside a race
// that has loaded the track's files already, and unloaded after the race.
#pragma once

#include <cstdint>

#include "PC/Source/3DEngine/GeoEngine/GE_Types.h"

struct LIGHT_RECORD;

struct RACEVIEW_TRACK {
  GE_HANDLE world = 0;
  const LIGHT_RECORD* lights = nullptr;  // the variant's light map (none: white)
};

// Loads track record index with its world, sky, fog, camera views and the
// variant's light map. The race keeps the collision map it runs on. 0
// after a report.
int raceview_TrackLoad(uint32_t index, RACEVIEW_TRACK* out);
// The world, its objects and the sky; the track's files go too (after the
// race has ended, which frees them first).
void raceview_TrackFree(RACEVIEW_TRACK* track);
// The same while the race still runs: the collision map and the racing
// line it runs on stay.
void raceview_TrackFreeWorld(RACEVIEW_TRACK* track);
