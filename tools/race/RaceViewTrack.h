// The race viewer's track: the world of the race's track in the light
// variant of the running event, loaded by the track loader beside a race
// that has loaded the track's files already, and unloaded after the race.
#pragma once

#include <cstdint>

#include "PC/Source/3DEngine/GeoEngine/GE_Types.h"

struct RACEVIEW_TRACK {
  GE_HANDLE world = 0;
  const void* lightImage = nullptr;  // the variant's light-map file image (none: white)
  uint32_t lightBytes = 0;
  const void* viewsImage = nullptr;  // the camera views' file image (none: made up)
  uint32_t viewsBytes = 0;
};

// Loads track record index with its world, sky, fog and the variant's
// light map. The race keeps the collision map it runs on. 0 after a report.
int raceview_TrackLoad(uint32_t index, RACEVIEW_TRACK* out);
// The world, its objects and the sky; the track's files go too (after the
// race has ended, which frees them first).
void raceview_TrackFree(RACEVIEW_TRACK* track);
