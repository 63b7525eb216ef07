// Track-side cameras on the world as it is drawn (the triangles of its
// world file): each stands on the drawn ground with nothing over it, and
// sees the road at its stretch's middle past every drawn triangle.
#pragma once

#include <cstdint>

#include "tools/databuild/CameraGen.h"
#include "tools/databuild/PropGen.h"

// Moves the track-side cameras of views (made by cameragen_Views for this
// road) onto the drawn ground of the track's world in its location, and
// where one does not see its stretch's middle, up or to another place
// beside its anchor from which it does.
void cameragen_Settle(const TRACKGEN_ROAD& road, uint32_t location, const PROPGEN_MARKS& marks, CAMERAGEN_VIEWS* views);

// What the check of the views against the drawn world found: track-side
// cameras below the drawn ground, and cameras that do not see the road at
// their stretch's middle.
struct CAMERAGEN_SIGHT {
  uint32_t underGround, blind;
};
CAMERAGEN_SIGHT cameragen_CheckSight(const TRACKGEN_ROAD& road, uint32_t location, const PROPGEN_MARKS& marks,
                                     const CAMERAGEN_VIEWS& views);

// Whether the segment from a to b passes through the triangle v0 v1 v2
// (b itself excluded).
bool cameragen_SegmentCrossesTriangle(const float* v0, const float* v1, const float* v2, const double a[3],
                                      const double b[3]);
