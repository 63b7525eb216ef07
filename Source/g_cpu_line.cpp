// The racing line: built once per track from "Track.cpu", then every car
// is tracked along it each physics step.
#include <bit>
#include <cmath>
#include <cstdint>

#include "PC/Source/3DEngine/GeoEngine/GE_Types.h"
#include "PC/Source/Geo/WorldCollision.h"
#include "Source/g_Log.h"
#include "Source/g_Memory.h"
#include "Source/g_anim.h"
#include "Source/g_cpu.h"
#include "Source/g_gamelogic.h"
#include "Source/g_script.h"

static_assert(std::endian::native == std::endian::little, "the words of Track.cpu are little-endian");
static_assert(sizeof(CPU_SEGMENT) == 32);

CPU_LINE cpu_Line = {0, nullptr, 1, 0.0f};

namespace {

constexpr uint32_t kSamplesPerKey = 100;  // spline steps of 0.01 per control point
constexpr float kSampleStep = 0.01f;
constexpr float kSurfaceProbeDepth = 5.0f;  // the ground query starts this far below the line

uint32_t ReadU32(const uint8_t* p) {
  uint32_t v;
  mem_Copy(&v, p, 4);
  return v;
}

float ReadF32(const uint8_t* p) {
  float v;
  mem_Copy(&v, p, 4);
  return v;
}

// The counts of a checked image.
struct CpuFile {
  uint32_t points;     // n
  uint32_t overrides;  // m; 0 when the file has no override block
};

// Checks every count and value of a "Track.cpu" image against its size
// before anything is built from it. Reports the first fault.
bool CheckFile(const void* image, uint32_t size, CpuFile* out) {
  if (image == nullptr || size < CPU_FILE_COUNT_SIZE) {
    LOG_ERROR("CPU data: the file is too short to hold its point count", nullptr, nullptr);
    return false;
  }
  const uint8_t* bytes = static_cast<const uint8_t*>(image);
  const uint32_t n = ReadU32(bytes);
  if (n < CPU_MIN_POINTS) {
    LOG_ERROR("CPU data: a racing line needs at least two control points", nullptr, nullptr);
    return false;
  }
  const uint64_t keyBytes = CPU_FILE_COUNT_SIZE + uint64_t{CPU_FILE_POINT_SIZE} * n;
  if (keyBytes > size) {
    LOG_ERROR("CPU data: the control point count is larger than the file", nullptr, nullptr);
    return false;
  }
  for (uint64_t i = 0; i < uint64_t{n} * 3; ++i) {
    if (!std::isfinite(ReadF32(bytes + CPU_FILE_COUNT_SIZE + 4 * i))) {
      LOG_ERROR("CPU data: a control point is not a finite number", nullptr, nullptr);
      return false;
    }
  }
  uint32_t m = 0;
  if (keyBytes + CPU_FILE_COUNT_SIZE <= size) {
    m = ReadU32(bytes + keyBytes);
    const uint64_t end = keyBytes + CPU_FILE_COUNT_SIZE + uint64_t{CPU_FILE_OVERRIDE_SIZE} * m;
    if (end > size) {
      LOG_ERROR("CPU data: the radius override count is larger than the file", nullptr, nullptr);
      return false;
    }
    const uint8_t* o = bytes + keyBytes + CPU_FILE_COUNT_SIZE;
    for (uint64_t i = 0; i < uint64_t{m} * 4; ++i) {
      if (!std::isfinite(ReadF32(o + 4 * i))) {
        LOG_ERROR("CPU data: a radius override is not a finite number", nullptr, nullptr);
        return false;
      }
    }
  }
  out->points = n;
  out->overrides = m;
  return true;
}

float HorizontalLength(float dx, float dz) { return std::sqrt(dx * dx + dz * dz); }

// Sets a segment's across vector from the spline's horizontal chord
// between the parameters half-way to its neighbours (lo and hi are theirs,
// t its own; all kept within the spline's range [0, end]). A chord of
// length 0 widens to the neighbours themselves, then falls back to the
// direction towards next, the previous segment's vector, and +x.
bool SetAcross(const KEY_TRACK* track, CPU_SEGMENT* seg, const CPU_SEGMENT* next,
               const CPU_SEGMENT* previous, float lo, float t, float hi, float end) {
  lo = lo < end ? lo : end;
  t = t < end ? t : end;
  hi = hi < end ? hi : end;
  const float ends[2][2] = {{0.5f * (lo + t), 0.5f * (t + hi)}, {lo, hi}};
  float dx = 0.0f, dz = 0.0f, len = 0.0f;
  for (int k = 0; k < 2 && !(len > 0.0f); ++k) {
    float a[3], b[3];
    if (!anim_KeyTrackEvaluate(track, a, ends[k][0]) || !anim_KeyTrackEvaluate(track, b, ends[k][1])) {
      LOG_CALLED_BY();
      return false;
    }
    dx = b[0] - a[0];
    dz = b[2] - a[2];
    len = HorizontalLength(dx, dz);
  }
  if (!(len > 0.0f) && next != nullptr) {
    dx = next->pos[0] - seg->pos[0];
    dz = next->pos[2] - seg->pos[2];
    len = HorizontalLength(dx, dz);
  }
  if (len > 0.0f && std::isfinite(len)) {
    seg->acrossX = -dz / len;
    seg->acrossZ = dx / len;
  } else if (previous != nullptr) {
    seg->acrossX = previous->acrossX;
    seg->acrossZ = previous->acrossZ;
  } else {
    seg->acrossX = 0.0f;
    seg->acrossZ = 1.0f;
  }
  return true;
}

// The race's direction: -1 when the event runs the track in reverse.
int32_t RaceDirection() {
  return (event_State.raceOptions & RACE_OPTION_REVERSE) ? -1 : 1;
}

}  // namespace

uint32_t cpu_SegmentsBuild(const void* image, uint32_t size, CPU_SEGMENT* segments,
                           uint32_t estimate, uint32_t* keyBytes) {
  CpuFile file;
  if (!CheckFile(image, size, &file)) return 0;
  const uint32_t n = file.points;
  if (keyBytes != nullptr) *keyBytes = CPU_FILE_COUNT_SIZE + CPU_FILE_POINT_SIZE * n;
  if (segments == nullptr) {
    LOG_ERROR("CPU data: no segment array to build the line in", nullptr, nullptr);
    return 0;
  }
  if (estimate < 1) {
    LOG_WARNING("Number of CPU Segements more than estimated!!", nullptr, nullptr);
    return 0;
  }

  // The points are copied out so that the spline reads aligned floats.
  float* points = static_cast<float*>(mem_Alloc(nullptr, CPU_FILE_POINT_SIZE * n, 4));
  if (points == nullptr) {
    LOG_CALLED_BY();
    return 0;
  }
  mem_Copy(points, static_cast<const uint8_t*>(image) + CPU_FILE_COUNT_SIZE, CPU_FILE_POINT_SIZE * n);
  KEY_TRACK track = {0, 3, 0.0f, n, points, nullptr, nullptr, CPU_FILE_POINT_SIZE};

  // The spline's parameter range: the evaluator holds the last key's
  // value past it.
  const float end = static_cast<float>(n - 1);
  // Segment i lies at spline parameter param(i); the across vector of a
  // segment is set once the parameter of the next one is known, from the
  // chord between the half-way parameters to its neighbours.
  uint32_t count = 0;
  float paramPrev = 0.0f, paramCur = 0.0f;
  bool ok = true;
  auto eval = [&](float t, float* out) {
    if (!anim_KeyTrackEvaluate(&track, out, t)) {
      LOG_CALLED_BY();
      ok = false;
    }
  };

  float prev[3];
  eval(0.0f, prev);
  segments[0].pos[0] = prev[0];
  segments[0].pos[1] = prev[1];
  segments[0].pos[2] = prev[2];
  count = 1;

  const uint64_t lastStep = uint64_t{kSamplesPerKey} * n;  // t = n
  uint64_t step = 0;
  float d = 0.0f;
  float threshold = CPU_SEGMENT_SPACING;
  while (ok && step <= lastStep) {
    float p[3] = {prev[0], prev[1], prev[2]};
    float t = 0.0f;
    do {
      ++step;
      t = static_cast<float>(step) * kSampleStep;
      eval(t, p);
      if (!ok) break;
      const float dx = p[0] - prev[0], dy = p[1] - prev[1], dz = p[2] - prev[2];
      d += std::sqrt(dx * dx + dy * dy + dz * dz);
      prev[0] = p[0];
      prev[1] = p[1];
      prev[2] = p[2];
    } while (d < threshold && step <= lastStep);
    if (!ok) break;
    if (count >= estimate) {
      LOG_WARNING("Number of CPU Segements more than estimated!!", nullptr, nullptr);
      ok = false;
      break;
    }
    CPU_SEGMENT* seg = &segments[count];
    seg->pos[0] = p[0];
    seg->pos[1] = p[1];
    seg->pos[2] = p[2];
    // The segment before this one now has both neighbours.
    const uint32_t i = count - 1;
    ok = SetAcross(&track, &segments[i], seg, i > 0 ? &segments[i - 1] : nullptr,
                   i > 0 ? paramPrev : paramCur, paramCur, t, end);
    paramPrev = paramCur;
    paramCur = t;
    ++count;
    threshold += CPU_SEGMENT_SPACING;
  }
  if (ok) {
    const uint32_t i = count - 1;
    ok = SetAcross(&track, &segments[i], i > 0 ? &segments[0] : nullptr,
                   i > 0 ? &segments[i - 1] : nullptr, i > 0 ? paramPrev : paramCur, paramCur,
                   paramCur, end);
  }
  mem_Free(points);
  if (!ok) return 0;
  if (count < CPU_MIN_SEGMENTS) {
    LOG_ERROR("CPU data: the racing line is shorter than three segments", nullptr, nullptr);
    return 0;
  }
  for (uint32_t i = 0; i < count; ++i) {
    segments[i].surface = CPU_SURFACE_NONE;
    segments[i].radius = CPU_RADIUS_STRAIGHT;
    segments[i].length = 0.0f;
  }
  return count;
}

float cpu_CurveRadius(const float p0[3], const float p1[3], const float p2[3]) {
  const float ax = p1[0] - p0[0], az = p1[2] - p0[2];
  const float bx = p2[0] - p1[0], bz = p2[2] - p1[2];
  const float cross = ax * bz - az * bx;
  if (cross == 0.0f) return CPU_RADIUS_STRAIGHT;
  // The circle through the three points: its radius is the product of the
  // triangle's sides over twice the cross product.
  const float cx = ax + bx, cz = az + bz;
  const float r = HorizontalLength(ax, az) * HorizontalLength(bx, bz) * HorizontalLength(cx, cz) /
                  (2.0f * std::fabs(cross));
  const float radius = (r < CPU_RADIUS_STRAIGHT && std::isfinite(r)) ? r : CPU_RADIUS_STRAIGHT;
  return cross > 0.0f ? radius : -radius;
}

void cpu_RadiusSmooth(CPU_SEGMENT* s, uint32_t count) {
  if (s == nullptr || count < CPU_MIN_SEGMENTS) return;
  // Smoothing with the neighbours' values from before smoothing: a
  // neighbour turning the same way is averaged in.
  float previousRaw = s[0].radius;
  for (uint32_t i = 1; i + 1 < count; ++i) {
    const float raw = s[i].radius;
    float r = raw;
    float c = 1.0f;
    if (static_cast<int32_t>(r) * static_cast<int32_t>(previousRaw) > 0) {
      r += previousRaw;
      c = 2.0f;
    }
    const float next = s[i + 1].radius;
    if (static_cast<int64_t>(r) * static_cast<int32_t>(next) > 0) {
      r += next;
      c += 1.0f;
    }
    s[i].radius = r / c;
    previousRaw = raw;
  }

  // End segments.
  const float r0 = s[0].radius, r1 = s[1].radius;
  const float rLast = s[count - 1].radius, rBefore = s[count - 2].radius;
  s[0].radius = (std::fabs(rLast) + std::fabs(r1) + std::fabs(r0)) / 3.0f;
  s[count - 1].radius = (std::fabs(rBefore) + std::fabs(rLast) + std::fabs(r0)) / 3.0f;
}

int cpu_TrackInit(const void* image, CPU_LINE* line, uint32_t estimate, uint32_t size) {
  if (line == nullptr) {
    LOG_ERROR("Couldn't init CPU segments!", nullptr, nullptr);
    return 0;
  }
  line->segmentCount = 0;
  line->totalLength = 0.0f;
  uint32_t keyBytes = 0;
  const uint32_t count = cpu_SegmentsBuild(image, size, line->segments, estimate, &keyBytes);
  if (count == 0) {
    LOG_ERROR("Couldn't init CPU segments!", nullptr, nullptr);
    return 0;
  }
  CPU_SEGMENT* s = line->segments;
  line->direction = RaceDirection();

  // Lengths and radii.
  float total = 0.0f;
  for (uint32_t i = 0; i < count; ++i) {
    const CPU_SEGMENT& next = s[i + 1 < count ? i + 1 : 0];
    s[i].length = HorizontalLength(next.pos[0] - s[i].pos[0], next.pos[2] - s[i].pos[2]);
    total += s[i].length;
  }
  line->totalLength = total;
  for (uint32_t i = 1; i + 1 < count; ++i) s[i].radius = cpu_CurveRadius(s[i - 1].pos, s[i].pos, s[i + 1].pos);
  s[0].radius = s[1].radius;
  s[count - 1].radius = s[count - 2].radius;

  cpu_RadiusSmooth(s, count);

  // Surfaces under the line from the collision map; where no ground is
  // found the segment takes the height of the one before it.
  WCOL_MAP* map = wcol_TrackMap;
  if (map != nullptr && map->segmentCount > 0) {
    WCOL_QUERY q = {};
    q.dy = -1.0f;
    q.surfaceLimit = WCOL_LIMIT_ALL;
    q.x = s[0].pos[0];
    q.y = s[0].pos[1] - kSurfaceProbeDepth;
    q.z = s[0].pos[2];
    wcol_FindSegment(map, &q);
    for (uint32_t i = 0; i < count; ++i) {
      q.x = s[i].pos[0];
      q.y = s[i].pos[1] - kSurfaceProbeDepth;
      q.z = s[i].pos[2];
      q.dx = 0.0f;
      q.dy = -1.0f;
      q.dz = 0.0f;
      q.hitSurface = -1;
      if (wcol_InRange(map, &q)) wcol_Query(map, &q);
      if (q.hitSurface >= 0) {
        s[i].surface = static_cast<uint32_t>(q.hitSurface);
      } else {
        s[i].surface = CPU_SURFACE_NONE;
        s[i].pos[1] = s[i > 0 ? i - 1 : count - 1].pos[1];
      }
    }
  }

  // Radius overrides: each sets the radius of the segment nearest its point.
  const uint8_t* bytes = static_cast<const uint8_t*>(image);
  if (uint64_t{keyBytes} + CPU_FILE_COUNT_SIZE <= size) {
    const uint32_t m = ReadU32(bytes + keyBytes);
    const uint8_t* o = bytes + keyBytes + CPU_FILE_COUNT_SIZE;
    for (uint32_t k = 0; k < m; ++k, o += CPU_FILE_OVERRIDE_SIZE) {
      const float x = ReadF32(o), y = ReadF32(o + 4), z = ReadF32(o + 8), value = ReadF32(o + 12);
      float best = CPU_OVERRIDE_REACH_SQ;
      uint32_t found = count;
      for (uint32_t i = 0; i < count; ++i) {
        const float dx = s[i].pos[0] - x, dy = s[i].pos[1] - y, dz = s[i].pos[2] - z;
        const float dd = dx * dx + dy * dy + dz * dz;
        if (dd < best) {
          best = dd;
          found = i;
        }
      }
      if (found == count) {
        LOG_ERROR("cpu_TrackInit: Error applying CPU Tweaks !!", nullptr, nullptr);
        line->segmentCount = 0;
        return 0;
      }
      s[found].radius = value;
    }
  }
  line->segmentCount = count;
  return 1;
}

uint32_t cpu_SegmentNearest(const float position[3]) {
  const CPU_LINE& line = cpu_Line;
  if (line.segmentCount == 0 || line.segments == nullptr) return 0;
  uint32_t best = 0;
  float bestDist = CPU_NEAREST_REACH_SQ;
  for (uint32_t i = 0; i < line.segmentCount; ++i) {
    const CPU_SEGMENT& s = line.segments[i];
    const float dx = s.pos[0] - position[0], dy = s.pos[1] - position[1], dz = s.pos[2] - position[2];
    if (!(std::fabs(dx) < CPU_NEAREST_BOX) || !(std::fabs(dz) < CPU_NEAREST_BOX)) continue;
    const float dd = dx * dx + dy * dy + dz * dz;
    if (dd < bestDist) {
      bestDist = dd;
      best = i;
    }
  }
  return best;
}

void cpu_SegmentUpdate(CPU_TRACK* block, const float position[3]) {
  const CPU_LINE& line = cpu_Line;
  const uint32_t n = line.segmentCount;
  if (n == 0 || line.segments == nullptr || block == nullptr) return;
  const int32_t direction = line.direction < 0 ? -1 : 1;
  const CPU_SEGMENT* s = line.segments;
  // A block from another line is brought into range first.
  const uint32_t current = cpu_IndexInRange(block->current, n);
  const uint32_t target = cpu_IndexInRange(block->target, n);

  // The nearest segment in a window around the target.
  const uint32_t start = cpu_WrapIndex(target, -CPU_WINDOW_BEHIND, n);
  uint32_t best = start;
  float bestDist = CPU_NEAREST_REACH_SQ;
  const float px = position[0], pz = position[2];
  // Segment i against the nearest one so far of a search.
  auto consider = [&](uint32_t i, float& nearestDist, uint32_t& nearest) {
    const float dx = s[i].pos[0] - px, dz = s[i].pos[2] - pz;
    const float dd = dx * dx + dz * dz;
    if (dd < nearestDist) {
      nearestDist = dd;
      nearest = i;
    }
  };
  if (start + uint64_t{CPU_WINDOW_SEGMENTS} <= n) {
    // A window that does not pass segment 0: its segments in a row, the
    // even and the odd ones searched side by side; of two at one distance
    // the earlier is kept, as in a single search.
    float oddDist = CPU_NEAREST_REACH_SQ;
    uint32_t oddBest = start;
    for (uint32_t i = start; i < start + CPU_WINDOW_SEGMENTS; i += 2) {
      consider(i, bestDist, best);
      if (i + 1 < start + CPU_WINDOW_SEGMENTS) consider(i + 1, oddDist, oddBest);
    }
    if (oddDist < bestDist || (oddDist == bestDist && oddBest < best)) best = oddBest;
  } else {
    // The window steps on one segment at a time (it may pass the whole of
    // a short line more than once).
    for (uint32_t k = 0, i = start; k < CPU_WINDOW_SEGMENTS; ++k, i = i + 1 < n ? i + 1 : 0)
      consider(i, bestDist, best);
  }

  // The signed number of segments moved; a jump of more than half the line
  // (at most 100) is a wrap around segment 0.
  const int64_t wrap = n / 2 < 100 ? n / 2 : 100;
  int64_t diff = static_cast<int64_t>(best) - static_cast<int64_t>(current);
  if (diff < -wrap) diff += n;
  else if (diff > wrap) diff -= n;
  block->progress += static_cast<int32_t>(diff * direction);

  // Distance: each step in race direction adds the length between the two
  // segments, each step against it takes it off again.
  const int64_t step = diff > 0 ? 1 : -1;
  uint32_t at = current;
  for (int64_t k = 0; k != diff; k += step) {
    const uint32_t to = cpu_WrapIndex(at, step, n);
    const float between = step > 0 ? s[at].length : s[to].length;
    if (step == direction)
      block->distance += between;
    else
      block->distance -= between;
    at = to;
  }

  block->current = best;
  block->target = cpu_WrapIndex(best, direction, n);
}

void cpu_TrackPlace(CPU_TRACK* block, const float position[3]) {
  const CPU_LINE& line = cpu_Line;
  const uint32_t n = line.segmentCount;
  mem_Set(block, 0, sizeof(*block));
  block->pace = 1.0f;
  if (n == 0 || line.segments == nullptr) return;
  block->current = cpu_SegmentNearest(position);
  block->target = cpu_WrapIndex(block->current, line.direction < 0 ? -1 : 1, n);
}

void cpu_CarInit(CAR* car) {
  if (cpu_Line.segmentCount == 0 || cpu_Line.segments == nullptr) {
    LOG_ERROR("cpu_CarInit: No segments found !", nullptr, nullptr);
    return;
  }
  if (car->physics.body.matrix == nullptr) {
    // A car without a model has no position yet: it starts at segment 0.
    static const float origin[3] = {0.0f, 0.0f, 0.0f};
    LOG_WARNING("cpu_CarInit: the car has no position", nullptr, nullptr);
    cpu_TrackPlace(&car->cpu, origin);
    car->cpu.current = 0;
    car->cpu.target = cpu_WrapIndex(0, cpu_Line.direction < 0 ? -1 : 1, cpu_Line.segmentCount);
    return;
  }
  cpu_TrackPlace(&car->cpu, car->physics.body.matrix->position);
}
