// Writer of "Track.WC" collision map images, for the demo data builder and
// for test fixtures. Lengths along the track are left 0: the loader
// computes them.
#pragma once

#include <cstdint>
#include <vector>

struct WCOLW_NODE {
  float a, b, c, d;  // plane relative to the segment origin, normal out of the solid
  uint16_t front;    // nodes forward to the front child, 0 = none
  uint16_t back;     // nodes forward to the back child, 0 = none
  uint32_t surface;
};

struct WCOLW_CIRCLE {
  float cx, cz;      // centre relative to the segment origin
  float radius;
  uint32_t surface;
};

struct WCOLW_SEGMENT {
  float origin[3];
  float ux, uz;      // unit vector across the track; forward (fx, fz) gives (-fz, fx)
  float halfWidth;
  std::vector<WCOLW_NODE> nodes;    // this segment's tree, root first
  std::vector<WCOLW_CIRCLE> circles;
};

struct WCOLW_MAP {
  bool closed = false;
  std::vector<WCOLW_SEGMENT> segments;
};

// The file image: header with tag, version, flags and the surface presence
// bits of every surface used, then segments, nodes and circles. Empty when
// the map has no segments or a segment's nodes or circles cannot be named
// by the format's 16-bit counts and first indices.
std::vector<uint8_t> wcolw_Write(const WCOLW_MAP& map);

// A plane through a point (relative to the origin) with the given outward
// normal (need not be unit length; it is normalised).
WCOLW_NODE wcolw_Plane(float nx, float ny, float nz, float px, float py, float pz,
                       uint32_t surface);

// Links the nodes into a chain: each node's solid side ends the descent and
// its open side goes on to the next node, so the open space is the
// intersection of the planes' open sides.
void wcolw_Chain(std::vector<WCOLW_NODE>* nodes);
