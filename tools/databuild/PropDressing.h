// What a stage has beside its road besides the location's scattered props:
// spectators in groups at the bends, the crests, the start and the finish,
// behind tape with a marshal; the stage boards; villages; telegraph poles
// with their wires; forest walls where the location has forest; water
// splashes drawn across the road in its dips. All of it stands beyond the
// collision map's walls, out of a car's reach, except the boards, whose
// legs are the map's posts (RoadsidePosts.h), the splashes, which lie
// flat on the road, and the bridges' decks, high over it.
#pragma once

#include <cstdint>
#include <vector>

#include "PC/Source/Geo/WorldCollision.h"
#include "tools/databuild/PropGen.h"
#include "tools/databuild/RoadsidePosts.h"
#include "tools/databuild/TrackGen.h"

enum PROPDRESSING_KIND {
  PROPDRESSING_SPECTATOR,
  PROPDRESSING_MARSHAL,
  PROPDRESSING_STAKE,  // a tape stake, the tape running on to the next stake
  PROPDRESSING_BOARD,
  PROPDRESSING_POLE,   // a telegraph pole, its wires running on to the next pole
  PROPDRESSING_HOUSE,
  PROPDRESSING_TREE,
  PROPDRESSING_SPLASH,
  PROPDRESSING_STAND,  // the bank a group stands on behind the wall
  PROPDRESSING_BRIDGE  // a bridge over the stage, its piers beyond the walls
};

struct PROPDRESSING_ITEM {
  PROPDRESSING_KIND kind;
  uint32_t point;    // the road point whose line it stands by
  float x, z;        // where it stands
  float radius;      // of the ground it covers (0 for a splash)
  float facing[2];   // unit x/z direction its front looks to
  uint32_t seed;
  int32_t next;      // stake or pole: the index of the next one its tape or wires reach, else -1
  TRACKGEN_BOARD board;
  float span;        // bridge: the lateral distance of its piers' middles
};

struct PROPDRESSING_PLAN {
  std::vector<PROPDRESSING_ITEM> items;  // in order of their points
};

// The dressing of a road in a location (1 England .. 6 Gran Canaria),
// its start and finish at marks (UINT32_MAX: none).
PROPDRESSING_PLAN propdressing_Plan(const TRACKGEN_ROAD& road, uint32_t location, const PROPGEN_MARKS& marks);
// Adds the items of road points [first, first + count) to a world segment,
// standing on ground (the drawn ground beyond the walls), lit for the
// light variant.
void propdressing_Add(const PROPDRESSING_PLAN& plan, const TRACKGEN_ROAD& road, uint32_t location, uint32_t variant,
                      const float sunDirection[3], size_t first, size_t count, const PROPGEN_GROUND& ground,
                      GEO_LEVEL* segment);

// What the check of a plan against the road's collision map found: solid
// items (houses, poles, stakes, trees, the boards' panels) and people whose
// ground a car can reach, that is ground where the map is open above it.
struct PROPDRESSING_FAULTS {
  uint32_t solidsInReach, peopleInReach;
};
PROPDRESSING_FAULTS propdressing_Check(const PROPDRESSING_PLAN& plan, const TRACKGEN_ROAD& road, WCOL_MAP* map);
