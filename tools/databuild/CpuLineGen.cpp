#include "tools/databuild/CpuLineGen.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr size_t kControlStep = 3;       // road points (4 m apart) per control point
constexpr int kLookBehind = 5;           // curvature averaged from 20 m behind
constexpr int kLookAhead = 8;            // to 32 m ahead in driving direction
constexpr int kOffsetSmooth = 3;         // then the offset over +-12 m
constexpr double kCurvatureScale = 60.0; // curvature of 1/60 m moves the line ~3/4 of the way in
constexpr double kInsideShare = 0.5;     // at most half the half width towards the inside
constexpr double kEdgeMargin = 2.0;      // and never closer than this to the road edge
constexpr size_t kStageTaper = 10;       // stages start and end on the centre line
constexpr size_t kMaxOverrides = 3;
constexpr double kOverrideMaxRadius = 150.0;  // only bends tighter than this get one
constexpr size_t kOverrideSpacing = 25;  // control points between two overrides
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
    // Positive curvature turns towards the across vector: the inside.
    offset[i] = MaxOffset(road.points[i]) * std::tanh(curvature * kCurvatureScale);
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

  // Radius overrides on the tightest bends, a little tighter than the line
  // itself so that drivers brake a touch earlier there.
  const size_t m = line.points.size();
  std::vector<std::pair<double, size_t>> bends;
  for (size_t k = 1; k + 1 < m; ++k) {
    const double r = SignedRadius(line.points[k - 1], line.points[k], line.points[k + 1]);
    if (r != 0.0 && std::fabs(r) < kOverrideMaxRadius) bends.push_back({std::fabs(r), k});
  }
  std::sort(bends.begin(), bends.end());
  std::vector<size_t> chosen;
  for (const auto& bend : bends) {
    if (chosen.size() == kMaxOverrides) break;
    bool apart = true;
    for (size_t c : chosen) {
      const size_t gap = c > bend.second ? c - bend.second : bend.second - c;
      if (gap < kOverrideSpacing) apart = false;
    }
    if (!apart) continue;
    chosen.push_back(bend.second);
    const size_t k = bend.second;
    const double r = SignedRadius(line.points[k - 1], line.points[k], line.points[k + 1]);
    const double value = std::copysign(std::max(0.9 * std::fabs(r), 10.0), r);
    const CPULINEGEN_POINT& q = line.points[k];
    line.overrides.push_back(CPULINEGEN_OVERRIDE{q.x, q.y, q.z, static_cast<float>(value)});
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
