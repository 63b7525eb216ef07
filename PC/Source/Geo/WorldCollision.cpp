#include "PC/Source/Geo/WorldCollision.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numeric>
#include <vector>

#include "PC/Source/3DEngine/GeoEngine/GE_Lanes.h"
#include "Source/g_Log.h"
#include "Source/g_Memory.h"
#include "Source/g_anim.h"

WCOL_MAP* wcol_TrackMap = nullptr;

namespace {

// Little-endian loads from an image that may sit at any alignment.
uint32_t LoadU32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint16_t LoadU16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
float LoadF32(const uint8_t* p) {
  uint32_t bits = LoadU32(p);
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

bool AllFinite(std::initializer_list<float> values) {
  for (float f : values)
    if (!std::isfinite(f)) return false;
  return true;
}

void Reject(const char* message, uint64_t index) {
  char number[24];
  std::snprintf(number, sizeof number, "%llu", static_cast<unsigned long long>(index));
  LOG_ERROR(message, number, nullptr);
}

uint32_t Next(uint32_t i, uint32_t n) { return i + 1 < n ? i + 1 : 0; }
uint32_t Prev(uint32_t i, uint32_t n) { return i > 0 ? i - 1 : n - 1; }

float Side(const WCOL_SEGMENT* s, const WCOL_QUERY* q) { return wcol_Side(s, q->x, q->z); }

float NodeSide(const WCOL_NODE* n, float x, float y, float z) {
  return n->a * x + n->b * y + n->c * z - n->d;
}

// Descends a segment's tree from its root. Returns the last side value.
float Descend(const WCOL_MAP* map, const WCOL_SEGMENT* seg, float x, float y, float z) {
  uint32_t j = seg->firstNode;
  // Links only point forward inside the segment's range (checked at load),
  // so the descent ends after at most nodeCount nodes.
  for (;;) {
    const WCOL_NODE* node = &map->nodes[j];
    const float v = NodeSide(node, x, y, z);
    const uint32_t step = std::signbit(v) ? node->back : node->front;
    if (step == 0) return v;
    j += step;
  }
}

// True when the descent from the root computes a side value for node
// `through` and ends on the positive side. Links only point forward, so a
// descent that has stepped past `through` without meeting it can never
// meet it and stops there.
bool LeavesThrough(const WCOL_MAP* map, const WCOL_SEGMENT* seg, float x, float y, float z,
                   uint32_t through) {
  uint32_t j = seg->firstNode;
  bool passed = false;
  for (;;) {
    if (!passed && j > through) return false;
    const WCOL_NODE* node = &map->nodes[j];
    const float v = NodeSide(node, x, y, z);
    if (j == through) passed = true;
    const uint32_t step = std::signbit(v) ? node->back : node->front;
    if (step == 0) return passed && !std::signbit(v);
    j += step;
  }
}

// Side values of planes j to j + 3 at (x, y, z), as NodeSide computes them
// (each lane's arithmetic is the scalar operation on that lane, so they
// have the same bits).
inline ge_F4 Side4(const WCOL_MAP* map, uint32_t j, ge_F4 x, ge_F4 y, ge_F4 z) {
  return ge_Load4(map->planeA + j) * x + ge_Load4(map->planeB + j) * y +
         ge_Load4(map->planeC + j) * z - ge_Load4(map->planeD + j);
}

// The lanes below count (1 to 3) of a last group of four.
const ge_I4 kFirstLanes[4] = {{0, 0, 0, 0}, {-1, 0, 0, 0}, {-1, -1, 0, 0}, {-1, -1, -1, 0}};

// Whether a point is in the solid of the chain of nodes begin to end - 1:
// the descent along a chain stops on the first plane whose side value has
// its sign bit set, and the solid is reached exactly when there is such a
// plane. The groups of four stop at the first such plane's group.
inline bool ChainRangeSolid(const WCOL_MAP* map, uint32_t begin, uint32_t end, float x, float y,
                            float z) {
  const ge_F4 px = ge_Splat4(x), py = ge_Splat4(y), pz = ge_Splat4(z);
  uint32_t j = begin;
  for (; j + 4 <= end; j += 4)
    if (ge_LaneBits(reinterpret_cast<ge_I4>(Side4(map, j, px, py, pz)))) return true;
  return j < end &&
         (ge_LaneBits(reinterpret_cast<ge_I4>(Side4(map, j, px, py, pz)) & kFirstLanes[end - j]) != 0);
}

inline bool ChainSolid(const WCOL_MAP* map, const WCOL_SEGMENT* seg, float x, float y, float z) {
  return ChainRangeSolid(map, seg->firstNode, uint32_t(seg->firstNode) + seg->nodeCount, x, y, z);
}

// The chain of a run tree that the descent from the root enters at a point:
// the split planes are met in order and the first one whose side value has
// no sign bit set leads into the chain after it; a point behind every split
// goes on to the last chain. Nodes begin to end - 1 form the chain.
struct RUN_RANGE {
  uint32_t begin, end;
};
inline RUN_RANGE RunAt(const WCOL_MAP* map, const WCOL_SEGMENT* seg, float x, float y, float z) {
  uint32_t j = seg->firstNode;
  for (;;) {
    const WCOL_NODE* node = &map->nodes[j];
    if (node->back == 0) return {j, uint32_t(seg->firstNode) + seg->nodeCount};
    if (!std::signbit(NodeSide(node, x, y, z))) return {j + 1, j + node->back};
    j += node->back;
  }
}

inline bool RunSolid(const WCOL_MAP* map, const WCOL_SEGMENT* seg, float x, float y, float z) {
  const RUN_RANGE r = RunAt(map, seg, x, y, z);
  return ChainRangeSolid(map, r.begin, r.end, x, y, z);
}

void RecordHit(WCOL_QUERY* q, const WCOL_NODE* node, float v, float k) {
  q->hitNormal[0] = node->a;
  q->hitNormal[1] = node->b;
  q->hitNormal[2] = node->c;
  q->hitSurface = static_cast<int32_t>(node->surface);
  q->sideValue = v;
  q->normalDotDir = k;
}

// Checks that every link of every node stays inside the range of each
// segment whose tree holds that node. For each node the tightest range end
// among the segments that hold it is found by giving the nodes to segments
// in order of rising range end (each node once, via a skip list).
bool LinksInRange(const WCOL_MAP* map) {
  const uint32_t m = map->nodeCount;
  std::vector<uint32_t> order(map->segmentCount);
  std::iota(order.begin(), order.end(), 0u);
  auto end = [map](uint32_t s) {
    return uint32_t(map->segments[s].firstNode) + map->segments[s].nodeCount;
  };
  std::stable_sort(order.begin(), order.end(),
                   [&](uint32_t a, uint32_t b) { return end(a) < end(b); });
  std::vector<uint32_t> limit(m, 0);
  std::vector<uint32_t> skip(m + 1);
  std::iota(skip.begin(), skip.end(), 0u);
  auto find = [&skip](uint32_t j) {
    while (skip[j] != j) {
      skip[j] = skip[skip[j]];
      j = skip[j];
    }
    return j;
  };
  for (uint32_t s : order) {
    const WCOL_SEGMENT* seg = &map->segments[s];
    if (seg->nodeCount == 0) continue;
    uint32_t e = end(s);
    for (uint32_t j = find(seg->firstNode); j < e; j = find(j)) {
      limit[j] = e;
      skip[j] = j + 1;
    }
  }
  for (uint32_t j = 0; j < m; ++j) {
    if (limit[j] == 0) continue;  // in no tree
    const WCOL_NODE* node = &map->nodes[j];
    if ((node->front && j + node->front >= limit[j]) || (node->back && j + node->back >= limit[j])) {
      Reject("Collisionmap node links outside its segment, node", j);
      return false;
    }
  }
  return true;
}

// Marks the segments whose tree is a chain (WCOL_TREE_CHAIN): every node's
// front link the next node and no back link, the last node without links.
// A point is in the solid of such a tree when it is on the negative side of
// any of its planes, which the queries test four planes at a time. A run
// tree (WCOL_TREE_RUNS) is a list of such chains, each but the last behind
// a split node whose front link is the chain after it and whose back link
// the next split (or the last chain).
void MarkChains(WCOL_MAP* map) {
  const uint32_t m = map->nodeCount;
  // run[j]: the last node of the chain of front links that starts at j.
  std::vector<uint32_t> run(m);
  for (uint32_t j = m; j-- > 0;) {
    const WCOL_NODE* node = &map->nodes[j];
    run[j] = (node->front == 1 && node->back == 0 && j + 1 < m) ? run[j + 1] : j;
  }
  // Nodes begin to end - 1 (at least one) form one chain.
  auto isChain = [map, &run](uint32_t begin, uint32_t end) {
    const WCOL_NODE* last = &map->nodes[end - 1];
    return begin < end && run[begin] == end - 1 && last->front == 0 && last->back == 0;
  };
  for (uint32_t i = 0; i < map->segmentCount; ++i) {
    WCOL_SEGMENT* seg = &map->segments[i];
    if (seg->nodeCount == 0) continue;
    const uint32_t end = uint32_t(seg->firstNode) + seg->nodeCount;
    if (isChain(seg->firstNode, end)) {
      seg->chain = WCOL_TREE_CHAIN;
      continue;
    }
    uint32_t j = seg->firstNode;
    bool runs = true;
    while (runs && map->nodes[j].back != 0) {
      const WCOL_NODE* split = &map->nodes[j];
      const uint32_t next = j + split->back;
      runs = split->front == 1 && next < end && isChain(j + 1, next);
      j = next;
    }
    if (runs && j != seg->firstNode && isChain(j, end)) seg->chain = WCOL_TREE_RUNS;
  }
}

// Lengths along a spline through the segment origins, 32 samples per
// segment; a closed map includes the stretch back to the first origin.
void ComputeLengths(WCOL_MAP* map) {
  KEY_TRACK track{};
  track.flags = (map->flags & WCOL_FLAG_CLOSED) ? KEY_TRACK_LOOP : 0;
  track.floatsPerKey = 3;
  track.keyCount = map->segmentCount;
  track.values = &map->segments[0].x;
  track.stride = sizeof(WCOL_SEGMENT);
  float prev[3];
  anim_KeyTrackEvaluate(&track, prev, 0.0f);
  float total = 0.0f;
  for (uint32_t i = 0; i < map->segmentCount; ++i) {
    map->segments[i].cumulativeLength = total;
    float time = static_cast<float>(i);
    for (int step = 0; step < 32; ++step) {
      time += 0.03125f;
      float p[3];
      anim_KeyTrackEvaluate(&track, p, time);
      float dx = p[0] - prev[0], dy = p[1] - prev[1], dz = p[2] - prev[2];
      total += std::sqrt(dx * dx + dy * dy + dz * dz);
      prev[0] = p[0];
      prev[1] = p[1];
      prev[2] = p[2];
    }
  }
  map->segments[0].totalLength = total;
}

}  // namespace

WCOL_MAP* wcol_Init(const void* image, uint32_t size) {
  const uint8_t* b = static_cast<const uint8_t*>(image);
  if (!b || size < WCOL_HEADER_SIZE) {
    Reject("Collisionmap is shorter than its header, bytes", b ? size : 0);
    return nullptr;
  }
  if (std::memcmp(b + WCOL_OFS_VERSION, WCOL_VERSION, 4) != 0) {
    LOG_ERROR("Collisionmap is created with\tincompatible version number", nullptr, nullptr);
    return nullptr;
  }
  if (std::memcmp(b + WCOL_OFS_TAG, WCOL_TAG, 7) != 0) {
    LOG_ERROR("Collisionmap is not created for the PC platform", nullptr, nullptr);
    return nullptr;
  }
  const uint64_t n = LoadU32(b + WCOL_OFS_SEGMENT_COUNT);
  const uint64_t m = LoadU32(b + WCOL_OFS_NODE_COUNT);
  if (n == 0) {
    LOG_ERROR("Collisionmap has no segments", nullptr, nullptr);
    return nullptr;
  }
  const uint64_t nodeOffset = WCOL_HEADER_SIZE + WCOL_SEGMENT_SIZE * n;
  const uint64_t circleOffset = nodeOffset + WCOL_NODE_SIZE * m;
  if (circleOffset > size) {
    Reject("Collisionmap is shorter than its segment and node counts, bytes", size);
    return nullptr;
  }
  const uint64_t circles = (size - circleOffset) / WCOL_CIRCLE_SIZE;

  const uint64_t bytes = sizeof(WCOL_MAP) + sizeof(WCOL_SEGMENT) * n + sizeof(WCOL_NODE) * m +
                         sizeof(WCOL_CIRCLE) * circles + 4 * sizeof(float) * (m + 3);
  if (bytes > 0xFFFFFFF0u) {
    Reject("Collisionmap is too large, bytes", size);
    return nullptr;
  }
  uint8_t* block = static_cast<uint8_t*>(mem_Alloc(nullptr, static_cast<uint32_t>(bytes), 16));
  if (!block) {
    LOG_CALLED_BY();
    return nullptr;
  }
  WCOL_MAP* map = reinterpret_cast<WCOL_MAP*>(block);
  *map = WCOL_MAP{};
  map->segmentCount = static_cast<uint32_t>(n);
  map->nodeCount = static_cast<uint32_t>(m);
  map->circleCount = static_cast<uint32_t>(circles);
  map->flags = LoadU32(b + WCOL_OFS_FLAGS);
  map->surfaceBits[0] = LoadU32(b + WCOL_OFS_SURFACE_BITS);
  map->surfaceBits[1] = LoadU32(b + WCOL_OFS_SURFACE_BITS + 4);
  map->segmentOffset = WCOL_HEADER_SIZE;
  map->nodeOffset = static_cast<uint32_t>(nodeOffset);
  map->circleOffset = static_cast<uint32_t>(circleOffset);
  map->segments = reinterpret_cast<WCOL_SEGMENT*>(block + sizeof(WCOL_MAP));
  map->nodes = reinterpret_cast<WCOL_NODE*>(map->segments + n);
  map->circles = reinterpret_cast<WCOL_CIRCLE*>(map->nodes + m);
  map->planeA = reinterpret_cast<float*>(map->circles + circles);
  map->planeB = map->planeA + (m + 3);
  map->planeC = map->planeB + (m + 3);
  map->planeD = map->planeC + (m + 3);
  std::memset(map->planeA, 0, 4 * sizeof(float) * (m + 3));

  for (uint64_t i = 0; i < n; ++i) {
    const uint8_t* r = b + WCOL_HEADER_SIZE + WCOL_SEGMENT_SIZE * i;
    WCOL_SEGMENT* s = &map->segments[i];
    s->x = LoadF32(r + WCOL_SEG_ORIGIN);
    s->y = LoadF32(r + WCOL_SEG_ORIGIN + 4);
    s->z = LoadF32(r + WCOL_SEG_ORIGIN + 8);
    s->ux = LoadF32(r + WCOL_SEG_ACROSS);
    s->uz = LoadF32(r + WCOL_SEG_ACROSS + 4);
    s->halfWidth = LoadF32(r + WCOL_SEG_HALF_WIDTH);
    s->cumulativeLength = 0.0f;
    s->totalLength = 0.0f;
    s->nodeCount = LoadU16(r + WCOL_SEG_NODE_COUNT);
    s->firstNode = LoadU16(r + WCOL_SEG_FIRST_NODE);
    s->circleCount = LoadU16(r + WCOL_SEG_CIRCLE_COUNT);
    s->firstCircle = LoadU16(r + WCOL_SEG_FIRST_CIRCLE);
    s->chain = WCOL_TREE_PLAIN;
    const char* fault = nullptr;
    if (!AllFinite({s->x, s->y, s->z, s->ux, s->uz, s->halfWidth}))
      fault = "Collisionmap segment has a value that is not a number, segment";
    else if (s->nodeCount && uint64_t(s->firstNode) + s->nodeCount > m)
      fault = "Collisionmap segment nodes outside the node array, segment";
    else if (s->circleCount && uint64_t(s->firstCircle) + s->circleCount > circles)
      fault = "Collisionmap segment circles outside the circle array, segment";
    if (fault) {
      Reject(fault, i);
      mem_Free(block);
      return nullptr;
    }
  }
  for (uint64_t j = 0; j < m; ++j) {
    const uint8_t* r = b + nodeOffset + WCOL_NODE_SIZE * j;
    WCOL_NODE* node = &map->nodes[j];
    node->a = LoadF32(r);
    node->b = LoadF32(r + 4);
    node->c = LoadF32(r + 8);
    node->d = LoadF32(r + 12);
    uint32_t links = LoadU32(r + 16);
    node->front = static_cast<uint16_t>(links & 0xFFFF);
    node->back = static_cast<uint16_t>(links >> 16);
    node->surface = LoadU32(r + 20);
    map->planeA[j] = node->a;
    map->planeB[j] = node->b;
    map->planeC[j] = node->c;
    map->planeD[j] = node->d;
    const char* fault = nullptr;
    if (!AllFinite({node->a, node->b, node->c, node->d}))
      fault = "Collisionmap node has a value that is not a number, node";
    else if (node->surface > WCOL_SURFACE_MAX)
      fault = "Collisionmap node has an unknown surface, node";
    if (fault) {
      Reject(fault, j);
      mem_Free(block);
      return nullptr;
    }
  }
  for (uint64_t c = 0; c < circles; ++c) {
    const uint8_t* r = b + circleOffset + WCOL_CIRCLE_SIZE * c;
    WCOL_CIRCLE* circle = &map->circles[c];
    circle->cx = LoadF32(r);
    circle->cz = LoadF32(r + 4);
    circle->radiusSq = LoadF32(r + 8);
    circle->invRadius = LoadF32(r + 12);
    circle->surface = LoadU32(r + 16);
    const char* fault = nullptr;
    if (!AllFinite({circle->cx, circle->cz, circle->radiusSq, circle->invRadius}))
      fault = "Collisionmap circle has a value that is not a number, circle";
    else if (circle->surface > WCOL_SURFACE_MAX)
      fault = "Collisionmap circle has an unknown surface, circle";
    if (fault) {
      Reject(fault, c);
      mem_Free(block);
      return nullptr;
    }
  }
  if (!LinksInRange(map)) {
    mem_Free(block);
    return nullptr;
  }
  MarkChains(map);
  ComputeLengths(map);
  return map;
}

void wcol_Free(WCOL_MAP* map) { mem_Free(map); }

void wcol_FindSegment(const WCOL_MAP* map, WCOL_QUERY* query) {
  float best = 1000000.0f;
  for (uint32_t i = 0; i < map->segmentCount; ++i) {
    const WCOL_SEGMENT* s = &map->segments[i];
    float dx = query->x - s->x, dz = query->z - s->z;
    float d2 = dx * dx + dz * dz;
    if (d2 < best) {
      best = d2;
      query->segmentIndex = i;
    }
  }
}

namespace {

// Nearly every query lands in the segment it had: ahead of its line and not
// ahead of the next one. The walk settles there after these same two side
// values (and a third it then knows is positive), so a true result here is
// the walk's result exactly and the walk can be skipped.
inline bool StaysInSegment(const WCOL_MAP* map, const WCOL_QUERY* query) {
  const uint32_t n = map->segmentCount;
  const uint32_t i = query->segmentIndex;
  const WCOL_SEGMENT* seg = map->segments;
  const bool open = !(map->flags & WCOL_FLAG_CLOSED);
  return i < n && std::isfinite(query->x) && std::isfinite(query->z) && !(open && i == n - 1) &&
         Side(&seg[i], query) > 0.0f && !(Side(&seg[Next(i, n)], query) > 0.0f);
}

// The full walk from the stored index (see wcol_SegmentTrack).
__attribute__((noinline)) void WalkSegments(WCOL_MAP* map, WCOL_QUERY* query) {
  const uint32_t n = map->segmentCount;
  const WCOL_SEGMENT* seg = map->segments;
  const bool open = !(map->flags & WCOL_FLAG_CLOSED);
  // A stored index out of range (a caller's -1, a stale index from another
  // map) is wrapped into the chain before the walk.
  uint32_t i = query->segmentIndex;
  if (i >= n) i = i == UINT32_MAX ? n - 1 : i % n;
  const uint32_t start = i;
  // An open map has no segment beyond its ends: a point past the last line
  // is in the last segment and one behind the first line in the first, so
  // a car that runs off either end costs a walk of one step, not of the
  // whole chain. A closed map walks at most once round in each direction;
  // a point ahead of (or behind) every line there, or a point that is not
  // a number, keeps the segment it had.
  bool found = std::isfinite(query->x) && std::isfinite(query->z);
  for (uint32_t k = 0; found && Side(&seg[i], query) > 0.0f; ++k) {
    if (open && i == n - 1) {
      query->segmentIndex = i;
      return;
    }
    if (k == n) found = false;
    else i = Next(i, n);
  }
  if (found) {
    uint32_t k = 0;
    do {
      if (open && i == 0) break;
      i = Prev(i, n);
      ++k;
    } while (!(Side(&seg[i], query) >= 0.0f) && k < n);
    found = (open && i == 0) || Side(&seg[i], query) >= 0.0f;
  }
  if (!found) {
    // Counted atomically: the cars' ground probes may run side by side.
    if (std::atomic_ref<uint32_t>(map->walkFailures).fetch_add(1, std::memory_order_relaxed) == 0)
      LOG_WARNING("wcol_SegmentTrack: point lies outside every segment, segment kept", nullptr,
                  nullptr);
    i = start;
  }
  query->segmentIndex = i;
}

}  // namespace

void wcol_SegmentTrack(WCOL_MAP* map, WCOL_QUERY* query) {
  if (!StaysInSegment(map, query)) WalkSegments(map, query);
}

int wcol_InRange(const WCOL_MAP* map, const WCOL_QUERY* query) {
  const uint32_t n = map->segmentCount;
  uint32_t i = query->segmentIndex;
  if (i >= n) return 0;
  const WCOL_SEGMENT* seg = map->segments;
  bool reached = false;
  for (int forward = 0; forward < 9; ++forward) {
    if (Side(&seg[i], query) <= 0.0f) {
      reached = true;
      break;
    }
    i = Next(i, n);
  }
  if (!reached) return 0;
  for (int back = 0; back < 9; ++back) {
    i = Prev(i, n);
    if (Side(&seg[i], query) >= 0.0f) return 1;
  }
  return 0;
}

void wcol_CircleTest(const WCOL_CIRCLE* circles, uint32_t count, WCOL_QUERY* q,
                     uint32_t surfaceLimit) {
  const float ux = 1.5f * q->dx, uz = 1.5f * q->dz;
  const float sx = q->x - ux, sz = q->z - uz;
  for (uint32_t c = 0; c < count; ++c) {
    const WCOL_CIRCLE* o = &circles[c];
    if (!(o->surface < surfaceLimit)) continue;
    float ox = sx - o->cx, oz = sz - o->cz;
    float bb = 2.0f * (ox * ux + oz * uz);
    float disc = bb * bb - 9.0f * (ox * ox + oz * oz - o->radiusSq);
    if (!(disc > 0.0f)) continue;
    float root = std::sqrt(disc);
    float t1 = (root - bb) * 0.22222222f;
    if (!(t1 > 0.0f)) continue;
    float t0 = (-bb - root) * 0.22222222f;
    if (!(t0 < 1.0f)) continue;
    float hx = sx + t0 * ux, hz = sz + t0 * uz;
    float ex = hx - q->x, ez = hz - q->z;
    float depth = -std::sqrt(ex * ex + ez * ez);
    q->sideValue = depth;
    if (!(depth <= -0.0005f)) continue;
    float nx = (hx - o->cx) * o->invRadius, nz = (hz - o->cz) * o->invRadius;
    q->hitNormal[0] = nx;
    q->hitNormal[1] = 0.0f;
    q->hitNormal[2] = nz;
    q->normalDotDir = q->dx * nx + q->dz * nz;
    q->hitSurface = static_cast<int32_t>(o->surface);
    return;
  }
}

namespace {

// The plane search of wcol_Query below on a chain or run tree, with the
// side values and direction products of four planes computed at once.
// accept(j, farther, ox, oy, oz) tells whether the point o just outside
// plane j leaves the solid through it; farther is the candidate plane met
// so far with the largest distance back along the ray (none at first).
template <class Accept>
void GroupHit(const WCOL_MAP* map, const WCOL_SEGMENT* seg, WCOL_QUERY* q, Accept accept) {
  const ge_F4 px = ge_Splat4(q->x), py = ge_Splat4(q->y), pz = ge_Splat4(q->z);
  const ge_F4 dx = ge_Splat4(q->dx), dy = ge_Splat4(q->dy), dz = ge_Splat4(q->dz);
  float best = 10000000.0f;
  const WCOL_NODE* latest = nullptr;
  float latestV = 0.0f, latestK = 0.0f;
  const WCOL_NODE* witness = nullptr;  // the candidate with the largest t so far
  float witnessT = 0.0f;
  const uint32_t end = uint32_t(seg->firstNode) + seg->nodeCount;
  for (uint32_t g = seg->firstNode; g < end; g += 4) {
    const ge_F4 v4 = Side4(map, g, px, py, pz);
    const ge_F4 k4 = ge_Load4(map->planeA + g) * dx + ge_Load4(map->planeB + g) * dy +
                  ge_Load4(map->planeC + g) * dz;
    // The planes that the point is inside of and that the direction enters.
    ge_I4 entered = (v4 < ge_Splat4(0.0f)) & (k4 < ge_Splat4(-0.00001f));
    if (end - g < 4) entered &= kFirstLanes[end - g];
    uint32_t lanes = ge_LaneBits(entered);
    if (lanes == 0) continue;
    const ge_F4 t4 = v4 / k4;
    for (; lanes != 0; lanes &= lanes - 1) {
      const uint32_t l = static_cast<uint32_t>(__builtin_ctz(lanes));
      const WCOL_NODE* node = &map->nodes[g + l];
      const float t = t4[l];
      const WCOL_NODE* farther = witness;
      if (!witness || t > witnessT) {
        witness = node;
        witnessT = t;
      }
      if (!(node->surface < q->surfaceLimit)) continue;
      if (!(t < best)) continue;
      const float v = v4[l];
      const float k = k4[l];
      latest = node;
      latestV = v;
      latestK = k;
      const float back = t + 0.00001f;
      const float ox = q->x - back * q->dx, oy = q->y - back * q->dy, oz = q->z - back * q->dz;
      if (accept(g + l, farther, ox, oy, oz)) {
        best = t;
        RecordHit(q, node, v, k);
      }
    }
  }
  if (best >= 1000000.0f && latest) RecordHit(q, latest, latestV, latestK);
}

// A point leaves a chain's solid through a plane exactly when it is
// outside every plane of the chain, so the exit test is one ChainSolid.
void ChainHit(const WCOL_MAP* map, const WCOL_SEGMENT* seg, WCOL_QUERY* q) {
  GroupHit(map, seg, q,
           [map, seg](uint32_t, const WCOL_NODE* farther, float ox, float oy, float oz) {
             // The point just outside this plane mostly still lies inside
             // the plane the ray leaves farthest back: when that one side
             // value is negative the point is in the solid, without the
             // full test.
             if (farther && std::signbit(NodeSide(farther, ox, oy, oz))) return false;
             return !ChainSolid(map, seg, ox, oy, oz);
           });
}

// In a run tree the descent from the root reaches split j exactly when it
// goes on to a chain after j, and it computes the side value of chain node
// j exactly when it enters j's chain and no plane before j there has the
// point behind it. Either way it then ends on the positive side exactly
// when the point is outside every plane of the chain it entered.
void RunsHit(const WCOL_MAP* map, const WCOL_SEGMENT* seg, WCOL_QUERY* q) {
  GroupHit(map, seg, q,
           [map, seg](uint32_t j, const WCOL_NODE*, float ox, float oy, float oz) {
             const RUN_RANGE r = RunAt(map, seg, ox, oy, oz);
             const bool met = map->nodes[j].back != 0 ? j < r.begin : r.begin <= j && j < r.end;
             return met && !ChainRangeSolid(map, r.begin, r.end, ox, oy, oz);
           });
}

}  // namespace

void wcol_Query(WCOL_MAP* map, WCOL_QUERY* q) {
  if (!StaysInSegment(map, q)) WalkSegments(map, q);
  const WCOL_SEGMENT* seg = &map->segments[q->segmentIndex];
  q->x -= seg->x;
  q->y -= seg->y;
  q->z -= seg->z;
  q->hitSurface = -1;

  if (seg->chain == WCOL_TREE_CHAIN) {
    if (ChainSolid(map, seg, q->x, q->y, q->z)) ChainHit(map, seg, q);
  } else if (seg->chain == WCOL_TREE_RUNS) {
    if (RunSolid(map, seg, q->x, q->y, q->z)) RunsHit(map, seg, q);
  } else if (seg->nodeCount > 0 && std::signbit(Descend(map, seg, q->x, q->y, q->z))) {
    float best = 10000000.0f;
    const WCOL_NODE* latest = nullptr;
    float latestV = 0.0f, latestK = 0.0f;
    const uint32_t end = uint32_t(seg->firstNode) + seg->nodeCount;
    for (uint32_t j = seg->firstNode; j < end; ++j) {
      const WCOL_NODE* node = &map->nodes[j];
      if (!(node->surface < q->surfaceLimit)) continue;
      float v = NodeSide(node, q->x, q->y, q->z);
      if (!(v < 0.0f)) continue;
      float k = node->a * q->dx + node->b * q->dy + node->c * q->dz;
      if (!(k < -0.00001f)) continue;
      float t = v / k;
      if (!(t < best)) continue;
      latest = node;
      latestV = v;
      latestK = k;
      // Accept the plane only when the point just outside it along the
      // direction leaves the solid through this very node.
      float back = t + 0.00001f;
      if (LeavesThrough(map, seg, q->x - back * q->dx, q->y - back * q->dy, q->z - back * q->dz,
                        j)) {
        best = t;
        RecordHit(q, node, v, k);
      }
    }
    if (best >= 1000000.0f && latest) RecordHit(q, latest, latestV, latestK);
  }
  if (q->hitSurface == -1 && seg->circleCount > 0)
    wcol_CircleTest(map->circles + seg->firstCircle, seg->circleCount, q, q->surfaceLimit);
}
