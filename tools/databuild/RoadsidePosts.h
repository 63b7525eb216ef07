// The solid things a stage puts within a car's reach beside its road, as
// posts of the collision map: chevron boards on the outside of the tight
// bends, and the stage's boards (start, kilometres, finish, stop) on two
// legs. The world draws them where their circles are.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "tools/databuild/TrackGen.h"

// A chevron's circle holds its whole board (1 m wide, centred on the post).
const float TRACKGEN_CHEVRON_RADIUS = 0.5f;
// A stage board's legs stand this far either side of its middle.
const float TRACKGEN_BOARD_LEG_RADIUS = 0.09f;
const float TRACKGEN_BOARD_HALF_SPAN = 0.6f;

enum TRACKGEN_BOARD_KIND { TRACKGEN_BOARD_START, TRACKGEN_BOARD_KM, TRACKGEN_BOARD_FINISH, TRACKGEN_BOARD_STOP };

struct TRACKGEN_BOARD {
  size_t point;     // the road point whose line it stands on, a metre ahead as the posts
  float lateral;    // signed distance of its middle along the across vector
  TRACKGEN_BOARD_KIND kind;
  uint32_t number;  // kilometres from the start for a kilometre board
};

// The boards of a stage from its start to its finish point (none on a
// circuit, start == finish), each where the road leaves room for it inside
// its walls and clear of the other posts.
std::vector<TRACKGEN_BOARD> trackgen_Boards(const TRACKGEN_ROAD& road, size_t start, size_t finish);
// Adds the chevrons' and the boards' posts to the road's points.
void trackgen_AddRoadsidePosts(TRACKGEN_ROAD* road, size_t start, size_t finish);
