// Track worlds from the road description: the road surface on the very
// points of the collision map, verges and banks beside it out to the
// terrain, in cells of a grid, lit for each of the four light variants.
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
// Probes the collision map at points of the world's road surface (its
// vertices across the road and the middles between them, along and
// across): tolerance metres above each the ground must be free and as far
// below it solid. Returns the number of probes that disagree.
uint32_t worldgen_RoadMismatches(const GEO_WORLD& world, WCOL_MAP* map, float tolerance);
