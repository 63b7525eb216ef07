// Track worlds from the road description: the road, its sides and walls
// drawn from the very triangles the collision map is made of (one stretch
// per segment, sharing its vertices with the next), on a height field round
// the whole track that is carved below the road and rises into hills away
// from it, a plain and a ring of hills beyond; in cells of a grid, lit for
// each of the four light variants.
#pragma once

#include <cstdint>
#include <vector>

#include "PC/Source/Geo/WorldCollision.h"
#include "tools/databuild/GeoFileWriter.h"
#include "tools/databuild/PropGen.h"
#include "tools/databuild/TrackGen.h"

enum { WORLDGEN_VARIANTS = 4 };  // "Day", "Weather", "Special", "Night"

// The world file of light variant 0..3 (all variants share every byte but
// the lighting and the vertex colours), with the location's props along the
// road and, given marks, the start and finish gantries.
GEO_WORLD worldgen_World(const TRACKGEN_ROAD& road, uint32_t location, uint32_t variant,
                         const PROPGEN_MARKS* marks = nullptr);
// The colour of the light of variant 0..3 on the world's surfaces, which
// the track's light maps share.
void worldgen_LightColour(uint32_t variant, float out[3]);
// The ground of a road point's cross-section at a signed lateral distance.
void worldgen_GroundPoint(const TRACKGEN_POINT& p, double lateral, float out[3]);
// Texture names the worlds use, in texture-number order.
const std::vector<std::string>& worldgen_TextureNames(uint32_t location);
// What the checks of a track's world against its collision map found:
// faces of the ground folded over (wound the wrong way round), vertices of
// one stretch's end off the next one's start, faces whose ground the map
// does not have where they are drawn (or with another surface), walls of
// the map not drawn where they stand, ground vertices above the road's
// open space, and road points under the ring of hills.
struct WORLDGEN_FAULTS {
  uint32_t folds, cracks, mapMismatches, undrawnWalls, groundOverRoad, backdropOverRoad;
};
WORLDGEN_FAULTS worldgen_Check(const TRACKGEN_ROAD& road, uint32_t location, WCOL_MAP* map);
