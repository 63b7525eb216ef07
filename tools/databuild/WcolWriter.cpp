/*
 * Serialises a collision map into one little-endian byte image and offers helpers that prepare its
 * nodes. Planes are made first and appended to a segment, then linked, and the finished map is
 * written. The writer first counts and checks the records, which fixes the size and the place of
 * each table, then fills the tables in one walk over the segments.
 */
#include "tools/databuild/WcolWriter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "PC/Source/Geo/WorldCollision.h"

namespace {

// Overwrites bytes in place, so the buffer must already have its final size.
void PutU32(std::vector<uint8_t>* out, size_t at, uint32_t v) {
  for (int k = 0; k < 4; ++k) (*out)[at + k] = static_cast<uint8_t>(v >> (8 * k));
}
void PutU16(std::vector<uint8_t>* out, size_t at, uint16_t v) {
  (*out)[at] = static_cast<uint8_t>(v);
  (*out)[at + 1] = static_cast<uint8_t>(v >> 8);
}
// Copies the float's bit pattern; a numeric conversion would lose the fraction.
void PutF32(std::vector<uint8_t>* out, size_t at, float f) {
  uint32_t bits;
  std::memcpy(&bits, &f, sizeof bits);
  PutU32(out, at, bits);
}

// A range of count records from first can be named by a u16 count and a
// u16 first index (the index matters only when there are records).
bool FitsU16(size_t first, size_t count) { return count <= 0xFFFF && (count == 0 || first <= 0xFFFF); }

}  // namespace

std::vector<uint8_t> wcolw_Write(const WCOLW_MAP& map) {
  // A segment holds its counts and first indices in 16 bits: a map that
  // does not fit is not written rather than written with cut-off indices.
  if (map.segments.empty()) return {};
  size_t nodeCount = 0, circleCount = 0;
  for (const WCOLW_SEGMENT& s : map.segments) {
    // The check uses the totals before this segment is added. With 65500 nodes so far, a segment
    // of 100 still fits because its first index does; after it, only segments without nodes pass.
    if (!FitsU16(nodeCount, s.nodes.size()) || !FitsU16(circleCount, s.circles.size())) return {};
    nodeCount += s.nodes.size();
    circleCount += s.circles.size();
  }
  const size_t n = map.segments.size();
  const size_t nodeAt = WCOL_HEADER_SIZE + WCOL_SEGMENT_SIZE * n;
  const size_t circleAt = nodeAt + WCOL_NODE_SIZE * nodeCount;
  // Zero filling gives fields that are not written below a defined value.
  std::vector<uint8_t> out(circleAt + WCOL_CIRCLE_SIZE * circleCount, 0);

  PutU32(&out, WCOL_OFS_SEGMENT_COUNT, static_cast<uint32_t>(n));
  PutU32(&out, WCOL_OFS_NODE_COUNT, static_cast<uint32_t>(nodeCount));
  PutU32(&out, WCOL_OFS_CIRCLE_TOTAL, static_cast<uint32_t>(circleCount));
  std::memcpy(&out[WCOL_OFS_TAG], WCOL_TAG, 8);  // with its terminator
  std::memcpy(&out[WCOL_OFS_VERSION], WCOL_VERSION, 4);
  PutU32(&out, WCOL_OFS_FLAGS, map.closed ? WCOL_FLAG_CLOSED : 0);

  // One bit per surface number: 37 sets bit 5 of the second word. Numbers from 64 up are kept in
  // their records but have no bit here.
  uint32_t bits[2] = {0, 0};
  // These run on across segments, so records must be written in the order in which they were
  // counted.
  size_t node = 0, circle = 0;
  for (size_t i = 0; i < n; ++i) {
    const WCOLW_SEGMENT& s = map.segments[i];
    size_t at = WCOL_HEADER_SIZE + WCOL_SEGMENT_SIZE * i;
    for (int k = 0; k < 3; ++k) PutF32(&out, at + WCOL_SEG_ORIGIN + 4 * k, s.origin[k]);
    PutF32(&out, at + WCOL_SEG_ACROSS, s.ux);
    PutF32(&out, at + WCOL_SEG_ACROSS + 4, s.uz);
    PutF32(&out, at + WCOL_SEG_HALF_WIDTH, s.halfWidth);
    PutU16(&out, at + WCOL_SEG_NODE_COUNT, static_cast<uint16_t>(s.nodes.size()));
    // Only a segment without nodes can get here with an index above 0xFFFF; it is capped instead
    // of wrapping round.
    PutU16(&out, at + WCOL_SEG_FIRST_NODE, static_cast<uint16_t>(std::min<size_t>(node, 0xFFFF)));
    PutU16(&out, at + WCOL_SEG_CIRCLE_COUNT, static_cast<uint16_t>(s.circles.size()));
    PutU16(&out, at + WCOL_SEG_FIRST_CIRCLE, static_cast<uint16_t>(std::min<size_t>(circle, 0xFFFF)));
    for (const WCOLW_NODE& nd : s.nodes) {
      size_t r = nodeAt + WCOL_NODE_SIZE * node++;
      PutF32(&out, r, nd.a);
      PutF32(&out, r + 4, nd.b);
      PutF32(&out, r + 8, nd.c);
      PutF32(&out, r + 12, nd.d);
      // In little-endian order this puts front at byte 16 of the record and back at byte 18.
      PutU32(&out, r + 16, uint32_t(nd.front) | uint32_t(nd.back) << 16);
      PutU32(&out, r + 20, nd.surface);
      if (nd.surface < 64) bits[nd.surface / 32] |= 1u << (nd.surface % 32);
    }
    for (const WCOLW_CIRCLE& c : s.circles) {
      size_t r = circleAt + WCOL_CIRCLE_SIZE * circle++;
      PutF32(&out, r, c.cx);
      PutF32(&out, r + 4, c.cz);
      // The record holds the squared radius and its inverse, not the radius itself; a zero radius
      // gets a zero inverse instead of a division by zero.
      PutF32(&out, r + 8, c.radius * c.radius);
      PutF32(&out, r + 12, c.radius != 0.0f ? 1.0f / c.radius : 0.0f);
      PutU32(&out, r + 16, c.surface);
      if (c.surface < 64) bits[c.surface / 32] |= 1u << (c.surface % 32);
    }
  }
  // The presence bits are complete only after the walk over the segments.
  PutU32(&out, WCOL_OFS_SURFACE_BITS, bits[0]);
  PutU32(&out, WCOL_OFS_SURFACE_BITS + 4, bits[1]);
  return out;
}

// Points on the plane satisfy a*x + b*y + c*z = d. Normal (0, 2, 0) through (5, 3, 1) becomes (0,
// 1, 0) with d = 3. A zero normal is left as it is and gives d = 0. Both links start as 0.
WCOLW_NODE wcolw_Plane(float nx, float ny, float nz, float px, float py, float pz,
                       uint32_t surface) {
  float len = std::sqrt(nx * nx + ny * ny + nz * nz);
  if (len > 0.0f) {
    nx /= len;
    ny /= len;
    nz /= len;
  }
  return WCOLW_NODE{nx, ny, nz, nx * px + ny * py + nz * pz, 0, 0, surface};
}

// Links are steps forward, not indices: three nodes get front 1, 1, 0. Existing links are
// overwritten, so call this once the list is complete; a node appended later is not reached until
// it runs again. An empty list is left alone.
void wcolw_Chain(std::vector<WCOLW_NODE>* nodes) {
  for (size_t j = 0; j < nodes->size(); ++j) {
    (*nodes)[j].back = 0;
    (*nodes)[j].front = j + 1 < nodes->size() ? 1 : 0;
  }
}
