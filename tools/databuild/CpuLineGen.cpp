#include "tools/databuild/CpuLineGen.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "tools/databuild/TrackGenMeasure.h"

namespace {

constexpr size_t kControlStep = 3;       // road points (4 m apart) per control point
constexpr int kLookBehind = 5;           // curvature averaged from 20 m behind
constexpr int kLookAhead = 8;            // to 32 m ahead in driving direction
constexpr int kOffsetSmooth = 3;         // then the offset over +-12 m
constexpr double kCurvatureScale = 60.0; // curvature of 1/60 m moves the line ~3/4 of the way in
constexpr double kInsideShare = 0.5;     // at most half the half width towards the inside
constexpr double kEdgeMargin = 2.0;      // and never closer than this to the road edge
constexpr size_t kStageTaper = 10;       // stages start and end on the centre line
constexpr double kOverrideMaxRadius = 150.0;  // only radii tighter than this are overridden
constexpr double kStraightRadius = 300.0;     // the line's radius of a straight
// The drivers' fastest pace, and the speed they take the tightest bends at.
constexpr double kFastestPace = 1.25;
constexpr double kBendRadius = 250.0;  // the line's radius below this is a bend
constexpr double kSlowestBend = 8.0;
constexpr int kJointStretch = 12;        // a circuit's line starts on the straightest +-48 m

// Index i + k along the road: wrapped on a closed road, clamped on an open one.
size_t Along(const TRACKGEN_ROAD& road, size_t i, int k) {
  const int64_t n = static_cast<int64_t>(road.points.size());
  int64_t j = static_cast<int64_t>(i) + k;
  if (road.closed) {
    j %= n;
    if (j < 0) j += n;
  } else {
    j = std::clamp<int64_t>(j, 0, n - 1);
  }
  return static_cast<size_t>(j);
}

double MaxOffset(const TRACKGEN_POINT& p) {
  return std::max(0.0, std::min(kInsideShare * p.halfWidth, p.halfWidth - kEdgeMargin));
}

// Signed radius of the circle through three control points (x/z), with the
// sign of the road's curvature convention; 0 for a straight.
double SignedRadius(const CPULINEGEN_POINT& a, const CPULINEGEN_POINT& b, const CPULINEGEN_POINT& c) {
  const double abx = b.x - a.x, abz = b.z - a.z, bcx = c.x - b.x, bcz = c.z - b.z;
  const double acx = c.x - a.x, acz = c.z - a.z;
  const double cross = abx * bcz - abz * bcx;
  if (cross == 0.0) return 0.0;
  const double r = std::sqrt((abx * abx + abz * abz) * (bcx * bcx + bcz * bcz) * (acx * acx + acz * acz)) /
                   (2.0 * std::fabs(cross));
  return cross > 0.0 ? r : -r;
}

// The road point in the middle of the stretch of least total curvature
// (the first of equals), for the joint of a circuit's line.
size_t StraightestPoint(const TRACKGEN_ROAD& road) {
  const size_t n = road.points.size();
  size_t best = 0;
  double bestSum = 0.0;
  for (size_t i = 0; i < n; ++i) {
    double sum = 0.0;
    for (int k = -kJointStretch; k <= kJointStretch; ++k) sum += std::fabs(road.points[Along(road, i, k)].curvature);
    if (i == 0 || sum < bestSum) {
      best = i;
      bestSum = sum;
    }
  }
  return best;
}

// Braking a driver can count on at a road point, m/s2, by its surface.
double BrakeOf(const TRACKGEN_ROAD& road, size_t point) {
  switch (road.points[point].roadSurface) {
    case TRACKGEN_TARMAC:
    case TRACKGEN_COBBLES: return 4.5;
    case TRACKGEN_SNOW:
    case TRACKGEN_ICE: return 2.5;
    default: return 3.5;
  }
}

void PutU32(std::vector<uint8_t>* out, uint32_t v) {
  for (int k = 0; k < 4; ++k) out->push_back(static_cast<uint8_t>(v >> (8 * k)));
}

void PutF32(std::vector<uint8_t>* out, float f) {
  uint32_t v;
  std::memcpy(&v, &f, 4);
  PutU32(out, v);
}

}  // namespace

CPULINEGEN_LINE cpulinegen_Line(const TRACKGEN_ROAD& road, bool reverse) {
  CPULINEGEN_LINE line;
  const size_t n = road.points.size();
  if (n < 4) return line;
  const int ahead = reverse ? -1 : 1;  // index step in driving direction

  // Curvature around each point, weighted towards what lies ahead.
  std::vector<double> offset(n);
  for (size_t i = 0; i < n; ++i) {
    double sum = 0.0;
    for (int k = -kLookBehind; k <= kLookAhead; ++k) sum += road.points[Along(road, i, k * ahead)].curvature;
    const double curvature = sum / (kLookBehind + kLookAhead + 1);
    // Positive curvature turns towards the across vector: the inside. In
    // a hairpin the line keeps nearer the middle: the drivers aim at a
    // point well ahead on it, a chord that cuts the inside further still.
    const double tight = std::clamp((1.0 / std::max(std::fabs(curvature), 1e-6) - 12.0) / 24.0, 0.0, 1.0);
    offset[i] = (0.3 + 0.7 * tight) * MaxOffset(road.points[i]) * std::tanh(curvature * kCurvatureScale);
  }
  std::vector<double> smooth(n);
  for (size_t i = 0; i < n; ++i) {
    double sum = 0.0;
    for (int k = -kOffsetSmooth; k <= kOffsetSmooth; ++k) sum += offset[Along(road, i, k)];
    double o = sum / (2 * kOffsetSmooth + 1);
    if (!road.closed) {
      const size_t fromEnd = std::min(i, n - 1 - i);
      if (fromEnd < kStageTaper) o *= static_cast<double>(fromEnd) / kStageTaper;
    }
    const double limit = MaxOffset(road.points[i]);
    smooth[i] = std::clamp(o, -limit, limit);
  }

  // A stage's line keeps one road point away from the open ends of the
  // collision map, where the ground queries lose the track. A circuit's
  // line begins on its straightest stretch: the spline through the points
  // is open, so its two ends meet in a chord with a short last segment, and
  // the radii there are unreliable; on a straight they are right anyway.
  const size_t origin = road.closed ? StraightestPoint(road) : 0;
  const size_t first = road.closed ? 0 : 1;
  const size_t last = road.closed ? n - 1 : n - 2;
  std::vector<size_t> picks;
  for (size_t k = first; k <= last; k += kControlStep) picks.push_back(k);
  if (picks.back() != last) picks.push_back(last);
  for (size_t& k : picks) k = (origin + k) % n;
  for (size_t i : picks) {
    const TRACKGEN_POINT& p = road.points[i];
    double N[3], A[3];
    trackgen_Frame(p, N, A);
    // On the banked road plane, offset along its across vector.
    line.points.push_back(CPULINEGEN_POINT{static_cast<float>(p.pos[0] + smooth[i] * A[0]),
                                           static_cast<float>(p.pos[1] + smooth[i] * A[1]),
                                           static_cast<float>(p.pos[2] + smooth[i] * A[2])});
  }

  // Radius overrides. The drivers take a bend at a speed in proportion to
  // its radius, faster than the grip allows in all but the tightest, and
  // look ahead only about two seconds, too late to brake from speed for a
  // hairpin. Going back from every bend against the
  // driving direction, the speed a car can still brake down from grows
  // with the distance; where it is below the speed of the line's own
  // radius the segment gets the radius of that speed, so the drivers
  // keep to the grip and brake early enough. The apex of each bend gets a
  // radius a little tighter than the line itself.
  const size_t m = line.points.size();
  std::vector<double> radius(m, kStraightRadius);
  for (size_t k = 0; k < m; ++k) {
    const bool inner = road.closed || (k > 0 && k + 1 < m);
    if (!inner) continue;
    const double r = SignedRadius(line.points[(k + m - 1) % m], line.points[k], line.points[(k + 1) % m]);
    if (r != 0.0) radius[k] = std::clamp(r, -kStraightRadius, kStraightRadius);
  }
  std::vector<double> speed(m), envelope(m);
  std::vector<double> bendSpeed(m);
  for (size_t k = 0; k < m; ++k) {
    const uint32_t surface = road.points[picks[k]].roadSurface;
    bendSpeed[k] = kFastestPace * trackgen_BendSpeed(surface);
    // The drivers' own bend speed grows with the radius without bound;
    // the grip of the road does not.
    const double r = std::fabs(radius[k]);
    double v = r * bendSpeed[k];
    if (r < kBendRadius) v = std::min(v, trackgen_GripLimit(surface, r));
    speed[k] = std::max(kSlowestBend, v);
  }
  envelope = speed;
  // k's successor in driving direction; passes against it, twice round a circuit.
  const int64_t step = reverse ? 1 : -1;
  const size_t passes = road.closed ? 2 * m : m;
  size_t k = reverse ? 0 : m - 1;
  for (size_t pass = 0; pass < passes; ++pass) {
    const int64_t nextIndex = static_cast<int64_t>(k) - step;
    if (road.closed || (nextIndex >= 0 && nextIndex < static_cast<int64_t>(m))) {
      const size_t next = static_cast<size_t>((nextIndex + static_cast<int64_t>(m)) % static_cast<int64_t>(m));
      const double dx = line.points[next].x - line.points[k].x, dz = line.points[next].z - line.points[k].z;
      const double gap = std::sqrt(dx * dx + dz * dz);
      const double reach = std::sqrt(envelope[next] * envelope[next] + 2.0 * BrakeOf(road, picks[k]) * gap);
      envelope[k] = std::min(speed[k], reach);
    }
    const int64_t following = static_cast<int64_t>(k) + step;
    if (!road.closed && (following < 0 || following >= static_cast<int64_t>(m))) break;
    k = static_cast<size_t>((following + static_cast<int64_t>(m)) % static_cast<int64_t>(m));
  }
  for (size_t j = 0; j < m; ++j) {
    const bool inner = road.closed || (j > 0 && j + 1 < m);
    if (!inner) continue;
    const double r = std::fabs(radius[j]);
    const bool apex = r < kOverrideMaxRadius && r <= std::fabs(radius[(j + m - 1) % m]) &&
                      r < std::fabs(radius[(j + 1) % m]);
    double value = 0.0;
    if (envelope[j] < r * bendSpeed[j] * 0.95) value = envelope[j] / bendSpeed[j];
    else if (apex) value = std::max(0.9 * r, 10.0);
    if (value <= 0.0 || value >= kOverrideMaxRadius) continue;
    // The sign of the bend ahead (or of this one).
    const double sign = radius[j] != 0.0 ? radius[j] : 1.0;
    const CPULINEGEN_POINT& q = line.points[j];
    line.overrides.push_back(CPULINEGEN_OVERRIDE{q.x, q.y, q.z, static_cast<float>(std::copysign(value, sign))});
  }
  return line;
}

std::vector<uint8_t> cpulinegen_Write(const CPULINEGEN_LINE& line) {
  std::vector<uint8_t> out;
  out.reserve(8 + 12 * line.points.size() + 16 * line.overrides.size());
  PutU32(&out, static_cast<uint32_t>(line.points.size()));
  for (const CPULINEGEN_POINT& p : line.points) {
    PutF32(&out, p.x);
    PutF32(&out, p.y);
    PutF32(&out, p.z);
  }
  PutU32(&out, static_cast<uint32_t>(line.overrides.size()));
  for (const CPULINEGEN_OVERRIDE& o : line.overrides) {
    PutF32(&out, o.x);
    PutF32(&out, o.y);
    PutF32(&out, o.z);
    PutF32(&out, o.value);
  }
  return out;
}

std::vector<uint8_t> cpulinegen_File(const TRACKGEN_ROAD& road, bool reverse) {
  return cpulinegen_Write(cpulinegen_Line(road, reverse));
}
