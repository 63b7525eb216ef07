/*
 * Judges a finished road by numbers: it walks the sampled centre line once to gather bends,
 * straights, climb, widths and banking, then compares them with the limits for the track's kind
 * and location. The driving time is estimated from the same raced stretch and the same smoothed
 * curvature, so the checks and the times see the same bends. Grip comes from the game's own table
 * through car_GripSliding. Nothing is kept between calls; each result follows from the arguments
 * and that table.
 */
#include "tools/databuild/TrackGenMeasure.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "Source/g_car_surface.h"
#include "tools/databuild/TrackGenPlan.h"

namespace {

const double kStraightCurvature = 1.0 / 600.0;  // flatter than this is straight
const double kBendTurn = 15.0 * trackgen::kPi / 180.0;
const double kHairpinTurn = 120.0 * trackgen::kPi / 180.0;

struct Raced {
  size_t first, last;  // points first..last (inclusive); a circuit wraps from last to first
  double step;         // metres between points
};

// A stage leaves out its run-off at both ends; the cap of (n - 1) / 2 keeps first from passing
// last on a short road, so 8 points give 3 to 4. A circuit's step is its length shared over its
// points, as it need not be exactly the fixed spacing. The road must have points, which both
// callers ensure by returning early below 8.
Raced RacedPart(const TRACKGEN_ROAD& road) {
  const size_t n = road.points.size();
  if (road.closed) return {0, n - 1, road.length / static_cast<double>(n)};
  const size_t r = std::min<size_t>(TRACKGEN_RUNOFF_POINTS, (n - 1) / 2);
  return {r, n - 1 - r, trackgen::kSpacing};
}

// Curvature at point i through the points two either side (8 m chords
// smooth out the sampling).
double CurvatureAt(const TRACKGEN_ROAD& road, size_t i) {
  const size_t n = road.points.size();
  if (!road.closed && (i < 2 || i + 2 >= n)) return 0.0;
  const TRACKGEN_POINT& a = road.points[(i + n - 2) % n];
  const TRACKGEN_POINT& b = road.points[i];
  const TRACKGEN_POINT& c = road.points[(i + 2) % n];
  return trackgen::Curvature({a.pos[0], a.pos[2]}, {b.pos[0], b.pos[2]}, {c.pos[0], c.pos[2]});
}

}  // namespace

// With fewer than 8 points all measures stay zero. From 8 on, the raced part has at least two
// points, so the divisions by length below are sound.
TRACKGEN_MEASURE trackgen_Measure(const TRACKGEN_ROAD& road) {
  TRACKGEN_MEASURE m;
  const size_t n = road.points.size();
  if (n < 8) return m;
  const Raced r = RacedPart(road);
  const size_t count = r.last - r.first + 1;
  m.length = road.closed ? road.length : static_cast<double>(count - 1) * r.step;
  m.tightestRadius = 1e9;
  m.minHalfWidth = 1e9;
  int bends = 0;
  double lowest = 1e30, highest = -1e30;
  double runTurn = 0.0, runKappa = 0.0, straight = 0.0, climb = 0.0;
  int runSign = 0;
  // Closes the current run of same-signed curvature and counts it if it turned far enough. Its
  // radius comes from the sharpest point of the run, not the average. A run under 15 degrees is
  // dropped entirely, so it cannot set the tightest radius either.
  auto endRun = [&]() {
    if (runSign != 0 && std::fabs(runTurn) >= kBendTurn) {
      ++bends;
      const double radius = 1.0 / runKappa;
      m.tightestRadius = std::min(m.tightestRadius, radius);
      if (radius <= 25.0 && std::fabs(runTurn) >= kHairpinTurn) ++m.hairpins;
    }
    runSign = 0;
    runTurn = runKappa = 0.0;
  };
  for (size_t k = 0; k < count; ++k) {
    const size_t i = (r.first + k) % n;
    const TRACKGEN_POINT& p = road.points[i];
    const double kappa = CurvatureAt(road, i);
    const int sign = std::fabs(kappa) < kStraightCurvature ? 0 : (kappa > 0 ? 1 : -1);
    // A change of side ends a bend even without a straight between, so the two halves of a chicane
    // count separately.
    if (sign != runSign) endRun();
    if (sign != 0) {
      runSign = sign;
      // Curvature times distance is the angle turned, in radians: at 20 m radius and 4 m steps
      // each point adds 0.2, so a hairpin's 120 degrees (2.09) takes 11 points.
      runTurn += kappa * r.step;
      runKappa = std::max(runKappa, std::fabs(kappa));
      straight = 0.0;
    } else {
      straight += r.step;
      m.longestStraight = std::max(m.longestStraight, straight);
    }
    m.minHalfWidth = std::min(m.minHalfWidth, static_cast<double>(p.halfWidth));
    m.maxHalfWidth = std::max(m.maxHalfWidth, static_cast<double>(p.halfWidth));
    m.maxBank = std::max(m.maxBank, std::fabs(p.bank));
    lowest = std::min(lowest, p.pos[1]);
    highest = std::max(highest, p.pos[1]);
    // A stage's last raced point has no raced successor; a circuit's last point is joined to its
    // first.
    if (k + 1 < count || road.closed) {
      const TRACKGEN_POINT& q = road.points[(i + 1) % n];
      const double rise = q.pos[1] - p.pos[1];
      const double run = std::hypot(q.pos[0] - p.pos[0], q.pos[2] - p.pos[2]);
      if (rise > 0) climb += rise;
      if (run > 0) m.maxGrade = std::max(m.maxGrade, std::fabs(rise) / run);
    }
  }
  // The last bend may reach the final point, where no change of sign closes it.
  endRun();
  // No bend counted: report 600 m, which lies above every radius range below, so such a road is
  // refused.
  if (m.tightestRadius > 1e8) m.tightestRadius = 1.0 / kStraightCurvature;
  m.heightRange = highest - lowest;
  m.bendsPerKm = bends / (m.length / 1000.0);
  m.climbPerKm = climb / (m.length / 1000.0);
  // Clearance is taken over all points, run-off included, since those parts must not touch the
  // road either.
  std::vector<trackgen::Xz> plan(n);
  for (size_t i = 0; i < n; ++i) plan[i] = {road.points[i].pos[0], road.points[i].pos[2]};
  m.clearance = trackgen::PlanClearance(plan, road.closed);
  return m;
}

// The braces fill TRACKGEN_RANGES by position, so their order must follow the struct's fields.
TRACKGEN_RANGES trackgen_Ranges(const TRACK_INFO& track) {
  const uint32_t location = track_Location(&track);
  const uint32_t number = track_Number(&track);
  TRACKGEN_RANGES g{};
  if (track.circuitFlags & 1) {
    // Both half width limits are w, so a circuit must keep one exact width throughout. The
    // clearance grows with it: 24 m for 6, 28 m for 8.
    const double w = number == TRACK_SBS ? 8.0 : 6.0;
    g = {{12, 90}, {1.2, 6.5}, {0, 5}, {150, 1200}, {0, 45}, 0.06, 2 * w + 12, {w, w}, 0.11,
         {400, 26000}, {0, 60}, 0.0};
    return g;
  }
  // Special stages of 8 to 25 km by location: twisty, open, mountain. Roads
  // 4 to 7 m wide (the lanes of Italy and Indonesia 3.5 to 5 m), climbing
  // through 60 to 200 m in the forests and at least 250 m in the mountains,
  // on grades up to 12 to 15 %.
  switch (location) {
    case LOCATION_INDONESIA:
    case LOCATION_ITALY:
      g = {{10, 40}, {6, 18}, {0, 40}, {20, 400}, {8, 90}, 0.15, 16, {1.75, 2.5}, 0.09,
           {8000, 25000}, {location == LOCATION_ITALY ? 40.0 : 60.0, 200}, 0.10};
      break;
    case LOCATION_USA:
      g = {{10, 95}, {2, 11}, {0, 12}, {150, 1200}, {5, 80}, 0.12, 18, {2.0, 3.5}, 0.09,
           {8000, 25000}, {30, 160}, 0.07};
      break;
    case LOCATION_SWEDEN:
      g = {{10, 70}, {3, 13}, {0, 15}, {80, 800}, {5, 80}, 0.15, 17, {2.0, 3.5}, 0.09,
           {8000, 25000}, {60, 200}, 0.08};
      break;
    case LOCATION_GRANCANARIA:
      g = {{10, 25}, {5, 18}, {4, 90}, {20, 600}, {10, 150}, 0.15, 16, {2.0, 3.5}, 0.09,
           {8000, 25000}, {250, 700}, 0.11};
      break;
    default:
      g = {{10, 50}, {4, 16}, {0, 25}, {30, 600}, {5, 90}, 0.15, 16, {2.0, 3.5}, 0.09,
           {8000, 25000}, {60, 200}, 0.09};
      break;
  }
  return g;
}

std::string trackgen_Check(const TRACK_INFO& track, const TRACKGEN_ROAD& road) {
  if (road.points.size() < 16) return "the road has fewer than 16 points";
  const TRACKGEN_MEASURE m = trackgen_Measure(road);
  const TRACKGEN_RANGES g = trackgen_Ranges(track);
  char why[160];
  auto outside = [&](const char* what, double v, double lo, double hi) {
    // Phrased as "inside" so that a NaN, which fails both comparisons, counts as outside.
    if (v >= lo && v <= hi) return false;
    std::snprintf(why, sizeof why, "%s %.2f outside %.2f to %.2f", what, v, lo, hi);
    return true;
  };
  // The tests stop at the first failure, so why holds that one's message.
  if (outside("tightest bend radius", m.tightestRadius, g.radius[0], g.radius[1]) ||
      outside("bends per km", m.bendsPerKm, g.bendsPerKm[0], g.bendsPerKm[1]) ||
      outside("hairpins", m.hairpins, g.hairpins[0], g.hairpins[1]) ||
      outside("longest straight", m.longestStraight, g.longestStraight[0], g.longestStraight[1]) ||
      outside("climb per km", m.climbPerKm, g.climbPerKm[0], g.climbPerKm[1]) ||
      outside("raced length", m.length, g.length[0], g.length[1]) ||
      outside("steepest grade", m.maxGrade, g.steepestAtLeast, g.maxGrade) ||
      outside("height range", m.heightRange, g.heightRange[0], g.heightRange[1]) ||
      outside("clearance to itself", m.clearance, g.clearance, 1e9) ||
      outside("narrowest half width", m.minHalfWidth, g.halfWidth[0], g.halfWidth[1]) ||
      outside("widest half width", m.maxHalfWidth, g.halfWidth[0], g.halfWidth[1]) ||
      outside("steepest banking", m.maxBank, 0.0, g.maxBank))
    return why;
  return "";
}

// The tyre choice here must stay the same as in trackgen_GripLimit, or the two would rate one
// surface with different grip.
double trackgen_BendSpeed(uint32_t surface) {
  uint32_t tyre = TYRE_GRAVEL;
  if (surface == TRACKGEN_TARMAC || surface == TRACKGEN_COBBLES) tyre = TYRE_TARMAC;
  if (surface == TRACKGEN_SNOW || surface == TRACKGEN_ICE) tyre = TYRE_SNOW;
  return (car_GripSliding(surface, tyre, 0.0f) + 0.2) * 0.3;
}

double trackgen_GripLimit(uint32_t surface, double radius) {
  uint32_t tyre = TYRE_GRAVEL;
  if (surface == TRACKGEN_TARMAC || surface == TRACKGEN_COBBLES) tyre = TYRE_TARMAC;
  if (surface == TRACKGEN_SNOW || surface == TRACKGEN_ICE) tyre = TYRE_SNOW;
  // Lateral acceleration in m/s2 per unit of sliding grip.
  return std::sqrt(5.5 * car_GripSliding(surface, tyre, 0.0f) * radius);
}

double trackgen_DriveSeconds(const TRACKGEN_ROAD& road, bool reverse) {
  const size_t n = road.points.size();
  if (n < 8) return 0.0;
  const Raced r = RacedPart(road);
  // A circuit gets one more entry for its first point again, so that the lap's closing step is
  // timed.
  const size_t count = r.last - r.first + 1 + (road.closed ? 1 : 0);
  std::vector<double> v(count);
  // A good time takes the bends a little below the grip limit.
  const double top = 47.0, accel = 3.5, brake = 6.0, share = 0.85;
  for (size_t k = 0; k < count; ++k) {
    const size_t along = reverse ? count - 1 - k : k;
    const size_t i = (r.first + along) % n;
    const TRACKGEN_POINT& p = road.points[i];
    // The line cuts the bends, so its radius is larger than the road's.
    const double radius = 1.0 / std::max(std::fabs(CurvatureAt(road, i)), 1e-4) + p.halfWidth;
    v[k] = std::clamp(share * trackgen_GripLimit(p.roadSurface, radius), 8.5, top);
  }
  v[0] = 0.0;  // standing start
  // Forward pass: no point is faster than accelerating from the one before allows. Over a 4 m step
  // from rest that is the root of 28, about 5.3 m/s.
  for (size_t k = 1; k < count; ++k) v[k] = std::min(v[k], std::sqrt(v[k - 1] * v[k - 1] + 2 * accel * r.step));
  // Backward pass: slows the points ahead of a bend so that braking can reach its speed. The last
  // point has no such limit, so the finish is crossed at speed.
  for (size_t k = count - 1; k-- > 0;) v[k] = std::min(v[k], std::sqrt(v[k + 1] * v[k + 1] + 2 * brake * r.step));
  double t = 0.0;
  // Each step is timed at the mean of its end speeds, held to at least 1 m/s so the division stays
  // bounded.
  for (size_t k = 0; k + 1 < count; ++k) t += r.step / std::max(0.5 * (v[k] + v[k + 1]), 1.0);
  return t;
}
