// The track collision map "Track.WC": a chain of segments along the track,
// each with a line across the track, a small BSP tree of planes bounding the
// solid world near it and a list of vertical cylinders (posts, trees).
//
// The file image is checked once by wcol_Init and then decoded into the
// native, aligned arrays of a WCOL_MAP; the file's own bytes are never
// changed. A query remembers the segment it was in and walks from there.
#pragma once

#include <cstdint>

// File layout (little-endian): header, n segments, m nodes, then circles.
enum {
  WCOL_HEADER_SIZE = 36,
  WCOL_SEGMENT_SIZE = 68,
  WCOL_NODE_SIZE = 24,
  WCOL_CIRCLE_SIZE = 20
};
// Header fields.
enum {
  WCOL_OFS_SEGMENT_COUNT = 0,
  WCOL_OFS_NODE_COUNT = 4,
  WCOL_OFS_CIRCLE_TOTAL = 8,  // written by the builder, not read
  WCOL_OFS_TAG = 12,          // "WCOL_PC" and one byte that is not compared
  WCOL_OFS_VERSION = 20,      // "v1.6", no terminator
  WCOL_OFS_FLAGS = 24,
  WCOL_OFS_SURFACE_BITS = 28
};
// Segment record fields.
enum {
  WCOL_SEG_ORIGIN = 0,
  WCOL_SEG_ACROSS = 12,
  WCOL_SEG_HALF_WIDTH = 44,
  WCOL_SEG_CUMULATIVE = 48,
  WCOL_SEG_TOTAL = 52,
  WCOL_SEG_NODE_COUNT = 60,
  WCOL_SEG_FIRST_NODE = 62,
  WCOL_SEG_CIRCLE_COUNT = 64,
  WCOL_SEG_FIRST_CIRCLE = 66
};

#define WCOL_TAG "WCOL_PC"
#define WCOL_VERSION "v1.6"

enum {
  WCOL_FLAG_CLOSED = 1,       // the segment after the last is the first
  WCOL_SURFACE_MAX = 62,      // highest surface number of the surface table
  WCOL_LIMIT_ALL = 63,        // surface limit that takes every surface
  WCOL_LIMIT_SHADOW = 31      // surface limit of the car shadows
};

// One segment, decoded.
struct WCOL_SEGMENT {
  float x, y, z;           // origin, a point on the centre line
  float ux, uz;            // unit vector across the track; the segment's line
  float halfWidth;         // the road edges lie at origin +- halfWidth * (ux, 0, uz)
  float cumulativeLength;  // along the spline from segment 0's origin (computed)
  float totalLength;       // segment 0 only: the length of the whole chain (computed)
  uint16_t nodeCount;      // planes of this segment's tree
  uint16_t firstNode;      // its root in the node array
  uint16_t circleCount;
  uint16_t firstCircle;
  uint32_t chain;          // the tree's shape, WCOL_TREE_* (found at load)
};

// Tree shapes the queries test four planes at a time.
enum {
  WCOL_TREE_PLAIN = 0,  // any tree: descended node by node
  WCOL_TREE_CHAIN = 1,  // each node's front link the next, no back links
  WCOL_TREE_RUNS = 2    // chains, each but the last behind a split node
};

// One plane of a segment's tree, relative to the segment origin. The side
// value of p is a*p.x + b*p.y + c*p.z - d; solid lies on the negative side.
struct WCOL_NODE {
  float a, b, c, d;
  uint16_t front;  // nodes forward to the front child; 0 = none
  uint16_t back;   // nodes forward to the back child; 0 = none
  uint32_t surface;
};

// A vertical cylinder of unlimited height, centre relative to the origin.
struct WCOL_CIRCLE {
  float cx, cz;
  float radiusSq;
  float invRadius;
  uint32_t surface;
};

// A checked map. The three file positions are kept here instead of being
// written over the image's tag and version.
struct WCOL_MAP {
  uint32_t segmentCount;
  uint32_t nodeCount;
  uint32_t circleCount;   // circle records that fit in the image
  uint32_t flags;         // WCOL_FLAG_CLOSED
  uint32_t surfaceBits[2];  // surface s present: bit s % 32 of word s / 32
  uint32_t segmentOffset;   // file positions of the three arrays
  uint32_t nodeOffset;
  uint32_t circleOffset;
  uint32_t walkFailures;    // segment walks that found no segment (logged once)
  WCOL_SEGMENT* segments;
  WCOL_NODE* nodes;
  WCOL_CIRCLE* circles;
  // The nodes' planes again, one array per coefficient with three spare
  // entries after the last, so that four neighbouring planes load at once.
  float* planeA;
  float* planeB;
  float* planeC;
  float* planeD;
};

// A collision query, owned by the caller. Ground probes use (0, -1, 0).
struct WCOL_QUERY {
  float x, y, z;        // in: world point; out: relative to the found segment's origin
  float dx, dy, dz;     // in: the direction the point moves into the solid
  int32_t hitSurface;   // out: surface of the hit plane or circle; -1 = no hit
  uint32_t surfaceLimit;  // in: only surfaces below it count (63 all, 31 shadows)
  float hitNormal[3];   // out: the hit normal (a copy, valid for as long as the query)
  float sideValue;      // out: side value at the hit, negative (depth)
  float normalDotDir;   // out: hit normal . direction, negative for a hit
  uint32_t segmentIndex;  // in/out: the segment the point was in
};

// Checks a "Track.WC" image of size bytes and builds its map; none after a
// reported failure. The image is only read and may be freed afterwards.
WCOL_MAP* wcol_Init(const void* image, uint32_t size);
// Releases a map from wcol_Init; none does nothing.
void wcol_Free(WCOL_MAP* map);

// The current track's collision map: the track loader stores the map of
// the loaded track here and clears it when the track is unloaded; none
// between tracks. The race set-up and the racing line read it.
extern WCOL_MAP* wcol_TrackMap;

// Sets the query's segment to the one whose origin is nearest in x/z
// (within 1000 units; otherwise the index stays).
void wcol_FindSegment(const WCOL_MAP* map, WCOL_QUERY* query);
// Walks the query's segment index to the segment the point is in. On an
// open map a point past the last segment's line is in the last segment and
// one behind the first line in the first. A walk that finds none (a point
// outside every segment of a closed map, NaN) keeps the index.
void wcol_SegmentTrack(WCOL_MAP* map, WCOL_QUERY* query);
// 1 when the stored segment index is within nine segment lines of the point.
int wcol_InRange(const WCOL_MAP* map, const WCOL_QUERY* query);
// Tracks the segment, then fills the hit fields.
void wcol_Query(WCOL_MAP* map, WCOL_QUERY* query);
// The cylinder test of one segment (point already relative to its origin).
// The direction's (dx, dz) is taken as a unit vector: a ray with a vertical
// part gets a stretch shorter than 1.5 and a depth measured on that stretch.
void wcol_CircleTest(const WCOL_CIRCLE* circles, uint32_t count, WCOL_QUERY* query,
                     uint32_t surfaceLimit);

// Side value of a world point against segment s's line: > 0 ahead of it.
inline float wcol_Side(const WCOL_SEGMENT* s, float x, float z) {
  return (x - s->x) * s->uz - (z - s->z) * s->ux;
}
