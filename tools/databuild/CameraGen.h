// Track-side camera views from the road description: a camera where a
// spectator would stand to film (on the outside of the bends, at the
// crests, beside the start and the finish), each watching the stretch of road around it,
// and a camera riding with the car over long stretches with nothing to
// see. The views run in segment order and their chain closes.
#pragma once

#include <vector>

#include "Source/g_camera_file.h"
#include "tools/databuild/TrackGen.h"

// Where a camera stands and why (for the plot).
enum CAMERAGEN_KIND { CAMERAGEN_START, CAMERAGEN_BEND, CAMERAGEN_CREST, CAMERAGEN_RIDE };

struct CAMERAGEN_VIEWS {
  std::vector<CAMERA_VIEW> views;
  std::vector<CAMERAGEN_KIND> kinds;     // per view
  std::vector<uint32_t> anchors;         // the segment each view is placed at
};

// The views of a road whose start and finish lines are at those segments
// (the same segment on a circuit).
CAMERAGEN_VIEWS cameragen_Views(const TRACKGEN_ROAD& road, uint32_t start, uint32_t finish);
