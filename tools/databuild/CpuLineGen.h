// Racing lines of the demo tracks: control points every 12 m along the
// generated road, moved towards the inside of each bend by a share of the
// half width (smoothly, and always at least 2 m inside the road edge), with
// radius overrides at the apex of each bend and before the bends that need
// braking from speed, so the drivers brake in time for hairpins. The "Track.cpu" image of a road
// for either direction.
//
// Both files list their points in the collision map's segment order: a
// reverse race runs its line with direction -1, against the index order.
// The reverse line anticipates each bend from the other side. A circuit's
// line starts on its straightest stretch (the same point for both files),
// where the ends of the open spline meet.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/databuild/TrackGen.h"

struct CPULINEGEN_POINT {
  float x, y, z;
};

struct CPULINEGEN_OVERRIDE {
  float x, y, z;
  float value;  // signed radius of the segment nearest (x, y, z)
};

struct CPULINEGEN_LINE {
  std::vector<CPULINEGEN_POINT> points;
  std::vector<CPULINEGEN_OVERRIDE> overrides;
};

// The racing line of a road, for the normal or the reverse direction.
CPULINEGEN_LINE cpulinegen_Line(const TRACKGEN_ROAD& road, bool reverse);
// The file image of a line: n, the points, m, the overrides.
std::vector<uint8_t> cpulinegen_Write(const CPULINEGEN_LINE& line);
// cpulinegen_Write(cpulinegen_Line(road, reverse)).
std::vector<uint8_t> cpulinegen_File(const TRACKGEN_ROAD& road, bool reverse);
