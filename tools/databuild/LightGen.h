// The light map of a track from its road description: for every segment
// the light at the two road edges, darker under the trees beside the road
// and between the high banks of cuttings, brighter in the open, in the
// colour of the light variant.
#pragma once

#include <cstdint>
#include <vector>

#include "Source/g_light_file.h"
#include "tools/databuild/TrackGen.h"

// The light of variant 0..3 ("Day", "Weather", "Special", "Night").
std::vector<LIGHT_RECORD> lightgen_Map(const TRACKGEN_ROAD& road, uint32_t variant);
// The shade of one road edge (side 0: the +across edge), before the
// variant's colour: below 1 under trees and in cuttings, above 1 in the open.
std::vector<float> lightgen_Shade(const TRACKGEN_ROAD& road, int side);
