#include "tools/databuild/TrackGenPlan.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace trackgen {

namespace {

constexpr int kFine = 4;  // fine steps of 1 m per road point

// Road points in cells of a square grid, for the clearance tests.
class Grid {
 public:
  explicit Grid(double cell) : cell_(cell) {}
  void Add(const Xz& p, uint32_t index) { cells_[Key(Cell(p.x), Cell(p.z))].push_back(index); }
  void Clear() { cells_.clear(); }
  // Calls f(index) for every point in the cells around p.
  template <typename F>
  void Near(const Xz& p, F f) const {
    const int64_t cx = Cell(p.x), cz = Cell(p.z);
    for (int64_t dx = -1; dx <= 1; ++dx)
      for (int64_t dz = -1; dz <= 1; ++dz) {
        auto it = cells_.find(Key(cx + dx, cz + dz));
        if (it != cells_.end())
          for (uint32_t i : it->second) f(i);
      }
  }

 private:
  int64_t Cell(double v) const { return static_cast<int64_t>(std::floor(v / cell_)); }
  static int64_t Key(int64_t x, int64_t z) { return (x << 32) ^ (z & 0xFFFFFFFFll); }
  double cell_;
  std::unordered_map<int64_t, std::vector<uint32_t>> cells_;
};

double Distance(const Xz& a, const Xz& b) { return std::hypot(a.x - b.x, a.z - b.z); }

// Length of each transition of a bend: the curvature grows from 0 to
// 1 / r over it.
double Ramp(double r, double angle) { return std::min(std::clamp(r * 0.6, 6.0, 30.0), r * angle); }

// Curvature per metre of a bend of radius r turning by angle (signed by
// side) with transitions at both ends, appended to k. The bend is longer
// than its circular arc by one transition, and turns by angle exactly.
void Bend(std::vector<double>* k, double r, double angle, int side) {
  const double ramp = Ramp(r, angle);
  const double full = r * angle - ramp;
  const int nr = std::max(1, static_cast<int>(std::lround(ramp)));
  const int nf = std::max(0, static_cast<int>(std::lround(full)));
  const double kappa = side * angle / (nr + nf);
  for (int j = 0; j < nr; ++j) k->push_back(kappa * (j + 0.5) / nr);
  for (int j = 0; j < nf; ++j) k->push_back(kappa);
  for (int j = nr - 1; j >= 0; --j) k->push_back(kappa * (j + 0.5) / nr);
}

void Straight(std::vector<double>* k, double length) {
  k->insert(k->end(), static_cast<size_t>(std::max(0.0, std::round(length))), 0.0);
}

double TotalTurn(const std::vector<double>& k) {
  double t = 0.0;
  for (double v : k) t += v;
  return t;
}

Element PickKind(Rng* rng, const Character& c) {
  double sum = 0.0;
  for (double w : c.weight) sum += w;
  double u = rng->Unit() * sum;
  for (int e = 0; e < ELEMENT_COUNT; ++e) {
    if (u < c.weight[e]) return static_cast<Element>(e);
    u -= c.weight[e];
  }
  return STRAIGHT;
}

// The curvature of one element of a stage. dev is the heading of the road
// against its mean direction (unwrapped), which the bends steer back to.
std::vector<double> StageElement(Rng* rng, const Character& c, Element kind, double dev) {
  std::vector<double> k;
  auto side = [&](double angle) {
    int s = rng->Unit() < 0.5 ? 1 : -1;
    if (std::fabs(dev) > 0.9 && rng->Unit() < 0.9) s = dev > 0 ? -1 : 1;
    if (std::fabs(dev + s * angle) > 3.5) s = -s;
    return s;
  };
  // A little road between most elements.
  if (kind != STRAIGHT && rng->Unit() < 0.6) Straight(&k, rng->Range(5.0, 30.0 + c.longestStraight * 0.05));
  switch (kind) {
    case HAIRPIN: {
      const double angle = rng->Range(2.6, 3.3);
      int s = side(angle);
      const int count = c.switchbacks ? 2 + rng->Pick(4) : 1;
      for (int h = 0; h < count; ++h) {
        if (h > 0) Straight(&k, rng->Range(35.0, 90.0));
        Bend(&k, rng->Range(11.0, 22.0), angle, s);
        s = -s;
      }
      break;
    }
    case TIGHT: {
      const double angle = rng->Range(1.0, 2.1);
      Bend(&k, rng->Range(22.0, 40.0), angle, side(angle));
      break;
    }
    case MEDIUM: {
      const double angle = rng->Range(0.6, 1.6);
      Bend(&k, rng->Range(40.0, 95.0), angle, side(angle));
      break;
    }
    case SWEEPER: {
      const double angle = rng->Range(0.35, 1.0);
      Bend(&k, rng->Range(110.0, 320.0), angle, side(angle));
      break;
    }
    case CHICANE: {
      const double r = rng->Range(25.0, 55.0), angle = rng->Range(0.45, 0.8);
      const int s = side(0.0);
      Bend(&k, r, angle, s);
      Straight(&k, rng->Range(0.0, 12.0));
      Bend(&k, r * rng->Range(0.85, 1.15), angle, -s);
      break;
    }
    default:
      Straight(&k, rng->Range(40.0, c.longestStraight));
      break;
  }
  return k;
}

// A stage's fine path under construction, with the clearance test of its
// road points (every kFine-th fine point).
struct StageBuilder {
  const Character& c;
  std::vector<Xz> fine;
  std::vector<double> heading;  // of each fine step, unwrapped
  std::vector<Xz> road;
  Grid grid;
  explicit StageBuilder(const Character& ch) : c(ch), grid(std::max(ch.clearance, 8.0)) {}

  // Appends the steps of k; false (and nothing appended) when a new road
  // point comes too close to an earlier one that is not its neighbour.
  bool Append(const std::vector<double>& k) {
    const size_t fine0 = fine.size(), road0 = road.size();
    for (double kappa : k) {
      const double h0 = heading.back();
      const double h = h0 + kappa;  // one metre at curvature kappa
      const double mid = 0.5 * (h0 + h);
      const Xz& p = fine.back();
      fine.push_back(Xz{p.x + std::cos(mid), p.z + std::sin(mid)});
      heading.push_back(h);
      if ((fine.size() - 1) % kFine == 0) {
        const Xz& q = fine.back();
        const uint32_t index = static_cast<uint32_t>(road.size());
        bool clear = true;
        grid.Near(q, [&](uint32_t j) {
          if (index - j > static_cast<uint32_t>(kNeighbourPoints) && Distance(q, road[j]) < c.clearance)
            clear = false;
        });
        if (!clear) {
          Truncate(fine0, road0);
          return false;
        }
        road.push_back(q);
        grid.Add(q, index);
      }
    }
    return true;
  }

  void Truncate(size_t fineCount, size_t roadCount) {
    fine.resize(fineCount);
    heading.resize(fineCount);
    road.resize(roadCount);
    grid.Clear();
    for (size_t i = 0; i < road.size(); ++i) grid.Add(road[i], static_cast<uint32_t>(i));
  }
};

}  // namespace

double Curvature(const Xz& a, const Xz& b, const Xz& c) {
  double abx = b.x - a.x, abz = b.z - a.z, bcx = c.x - b.x, bcz = c.z - b.z;
  double acx = c.x - a.x, acz = c.z - a.z;
  double cross = abx * bcz - abz * bcx;
  double den = std::sqrt((abx * abx + abz * abz) * (bcx * bcx + bcz * bcz) * (acx * acx + acz * acz));
  return den > 0.0 ? 2.0 * cross / den : 0.0;
}

double PlanClearance(const std::vector<Xz>& plan, bool closed, size_t* at, size_t* other) {
  const double cell = 40.0;
  Grid grid(cell);
  const size_t n = plan.size();
  for (size_t i = 0; i < n; ++i) grid.Add(plan[i], static_cast<uint32_t>(i));
  double best = cell;
  for (size_t i = 0; i < n; ++i)
    grid.Near(plan[i], [&](uint32_t j) {
      size_t d = j > i ? j - i : i - j;
      if (closed) d = std::min(d, n - d);
      if (d <= static_cast<size_t>(kNeighbourPoints)) return;
      const double dist = Distance(plan[i], plan[j]);
      if (dist < best) {
        best = dist;
        if (at) *at = i;
        if (other) *other = j;
      }
    });
  return best;
}

std::vector<Xz> StagePlan(Rng* rng, const Character& c, size_t n, size_t runOff, std::string* error) {
  StageBuilder b(c);
  const double h0 = rng->Range(0, 2 * kPi);
  b.fine.push_back(Xz{0, 0});
  b.heading.push_back(h0);
  b.road.push_back(Xz{0, 0});
  b.grid.Add(b.road[0], 0);
  const double total = static_cast<double>(n - 1) * kSpacing;
  const double endZone = static_cast<double>(runOff) * kSpacing;
  // The start area and a straight from the start line.
  std::vector<double> lead;
  Straight(&lead, endZone + 120.0);
  b.Append(lead);

  struct Mark {
    size_t fine, road;
  };
  std::vector<Mark> marks;
  int failures = 0, budget = 4000;
  auto takeBack = [&](size_t count) {
    const size_t back = std::min(marks.size(), count);
    if (back == 0) return false;
    const Mark m = marks[marks.size() - back];
    marks.resize(marks.size() - back);
    b.Truncate(m.fine, m.road);
    return true;
  };
  // Bends and straights up to the finish zone; false when no room is left.
  auto fill = [&]() {
    while (true) {
      const double done = static_cast<double>(b.fine.size() - 1);
      const double remaining = total - endZone - done;
      if (remaining <= 0.0) return true;
      if (--budget < 0) return false;
      const double dev = b.heading.back() - h0;
      std::vector<double> k = StageElement(rng, c, PickKind(rng, c), dev);
      if (static_cast<double>(k.size()) > remaining) {
        if (remaining > 320.0) continue;
        k.assign(static_cast<size_t>(std::ceil(remaining)), 0.0);
      }
      if (std::fabs(dev + TotalTurn(k)) > 3.7) continue;
      const Mark mark{b.fine.size(), b.road.size()};
      if (b.Append(k)) {
        marks.push_back(mark);
        failures = 0;
        continue;
      }
      // Boxed in: take back a few elements and try other ones.
      if (++failures >= 8) {
        failures = 0;
        takeBack(3);
      }
    }
  };
  // Then the finish zone, straight on to the end; where that would meet
  // the road, other bends before it.
  bool placed = false;
  for (int attempt = 0; attempt < 40 && !placed; ++attempt) {
    if (!fill()) {
      *error = "no room for the road without touching itself";
      return {};
    }
    std::vector<double> tail;
    Straight(&tail, total - static_cast<double>(b.fine.size() - 1) + kFine);
    placed = b.Append(tail);
    if (!placed && !takeBack(2)) break;
  }
  if (b.road.size() < n) {
    *error = "no room for the finish zone";
    return {};
  }
  b.road.resize(n);
  return b.road;
}

std::vector<Xz> CircuitPlan(Rng* rng, const Character& c, double length, size_t n, int corners,
                            std::string* error) {
  for (int attempt = 0; attempt < 60; ++attempt) {
    const int k = std::max(4, corners + rng->Pick(3) - 1);
    // A star-shaped polygon: corner i at angle a[i] and distance r[i] from
    // the middle; corners 0 and 1 stand far apart for the long straight.
    std::vector<double> a(k), r(k);
    const double mean = 2 * kPi / k;
    const double gap = mean * rng->Range(1.5, 1.9);
    a[0] = -gap / 2;
    a[1] = gap / 2;
    r[0] = r[1] = rng->Range(1.05, 1.2);
    const double rest = (2 * kPi - gap) / (k - 1);
    for (int i = 2; i < k; ++i) {
      a[i] = gap / 2 + rest * (i - 1) + rng->Range(-0.3, 0.3) * rest;
      r[i] = rng->Range(0.45, 1.3);
    }
    std::vector<Xz> v(k);
    for (int i = 0; i < k; ++i) v[i] = Xz{r[i] * std::sin(a[i]), -r[i] * std::cos(a[i])};
    // Deflection at each corner and the edge lengths (edge i from corner i to i + 1).
    std::vector<double> defl(k), edge(k), dir(k);
    for (int i = 0; i < k; ++i) {
      const Xz& p = v[i];
      const Xz& q = v[(i + 1) % k];
      edge[i] = Distance(p, q);
      dir[i] = std::atan2(q.z - p.z, q.x - p.x);
    }
    bool bad = false;
    for (int i = 0; i < k; ++i) {
      double d = dir[i] - dir[(i + k - 1) % k];
      while (d > kPi) d -= 2 * kPi;
      while (d < -kPi) d += 2 * kPi;
      defl[i] = d;
      if (std::fabs(d) > 2.7) bad = true;
    }
    if (bad) continue;
    // Corner radii by how sharp the corner is, with some spread.
    std::vector<double> R(k);
    for (int i = 0; i < k; ++i) {
      const double d = std::fabs(defl[i]);
      R[i] = d > 1.9   ? rng->Range(14.0, 28.0)
             : d > 1.0 ? rng->Range(22.0, 60.0)
             : d > 0.5 ? rng->Range(30.0, 110.0)
                       : rng->Range(60.0, 200.0);
    }
    // Scale so that the rounded polygon has the length asked for, making
    // corners smaller where two of them do not fit on their edge.
    // A bend with transitions reaches half a transition further along its
    // edges than the circular arc.
    auto tangent = [&](int i) {
      return R[i] * std::tan(std::fabs(defl[i]) / 2) + Ramp(R[i], std::fabs(defl[i])) / 2;
    };
    double s = 0.0;
    bool fits = false;
    for (int iter = 0; iter < 12 && !fits; ++iter) {
      double perimeter = 0.0, saving = 0.0;
      for (int i = 0; i < k; ++i) {
        perimeter += edge[i];
        const double t = R[i] * std::tan(std::fabs(defl[i]) / 2);
        saving += 2 * t - R[i] * std::fabs(defl[i]);
      }
      s = (length + saving) / perimeter;
      fits = true;
      for (int i = 0; i < k; ++i) {
        const int j = (i + 1) % k;
        const double ti = tangent(i), tj = tangent(j);
        const double room = s * edge[i] - (i == 0 ? 200.0 : 15.0);
        if (ti + tj > room) {
          fits = false;
          const double f = std::max(0.5, room / (ti + tj));
          R[i] = std::max(12.0, R[i] * f);
          R[j] = std::max(12.0, R[j] * f);
        }
      }
    }
    if (!fits) continue;
    // Curvature per metre, from the middle of the straight (edge 0) round.
    std::vector<double> kap;
    for (int e = 0; e < k; ++e) {
      const int from = e, to = (e + 1) % k;
      double straight = s * edge[e] - tangent(from) - tangent(to);
      if (e == 0) straight /= 2;  // the first half of the straight ends the lap
      if (e != 0 && straight > 260.0 && rng->Unit() < 0.6) {
        // A chicane in the middle of a long straight: in, across and back
        // onto the same line.
        const double r0 = rng->Range(25.0, 45.0), a0 = rng->Range(0.35, 0.6);
        const int side = rng->Unit() < 0.5 ? 1 : -1;
        std::vector<double> chicane;
        Bend(&chicane, r0, a0, side);
        Bend(&chicane, r0, 2 * a0, -side);
        Bend(&chicane, r0, a0, side);
        const double before = (straight - static_cast<double>(chicane.size())) / 2;
        Straight(&kap, before);
        kap.insert(kap.end(), chicane.begin(), chicane.end());
        Straight(&kap, before);
      } else {
        Straight(&kap, straight);
      }
      Bend(&kap, R[to], std::fabs(defl[to]), defl[to] > 0 ? 1 : -1);
    }
    Straight(&kap, (s * edge[0] - tangent(0) - tangent(1)) / 2);
    const int mirror = rng->Unit() < 0.5 ? 1 : -1;
    std::vector<Xz> fine{Xz{0, 0}};
    double h = 0.0;
    for (double kappa : kap) {
      const double mid = h + 0.5 * mirror * kappa;
      h += mirror * kappa;
      fine.push_back(Xz{fine.back().x + std::cos(mid), fine.back().z + std::sin(mid)});
    }
    // Close the small gap the transitions leave, spread over the lap.
    const Xz gapXz = fine.back();
    const size_t m = fine.size() - 1;
    fine.pop_back();
    for (size_t i = 0; i < m; ++i) {
      const double f = static_cast<double>(i) / static_cast<double>(m);
      fine[i].x -= gapXz.x * f;
      fine[i].z -= gapXz.z * f;
    }
    // Resample at n points of equal arc length.
    std::vector<double> cum(m + 1, 0.0);
    for (size_t i = 0; i < m; ++i) cum[i + 1] = cum[i] + Distance(fine[i], fine[(i + 1) % m]);
    std::vector<Xz> plan(n);
    size_t j = 0;
    for (size_t q = 0; q < n; ++q) {
      const double at = cum[m] * static_cast<double>(q) / static_cast<double>(n);
      while (j + 1 < m && cum[j + 1] <= at) ++j;
      const double f = (at - cum[j]) / (cum[j + 1] - cum[j]);
      const Xz& p0 = fine[j];
      const Xz& p1 = fine[(j + 1) % m];
      plan[q] = Xz{p0.x + (p1.x - p0.x) * f, p0.z + (p1.z - p0.z) * f};
    }
    if (PlanClearance(plan, true) < c.clearance) continue;
    return plan;
  }
  *error = "no circuit shape found that keeps clear of itself";
  return {};
}

std::vector<double> HeightProfile(Rng* rng, const Character& c, bool closed, size_t n, double step,
                                  const std::vector<double>& curvature) {
  std::vector<double> y(n, 0.0);
  // An open road's course of heights: a climb for a mountain road, long
  // waves over hills and valleys elsewhere, spanning the height range.
  std::vector<double> course;
  if (!closed && n > 1) {
    course.resize(n);
    const double range = rng->Range(c.heightRange[0], c.heightRange[1]);
    double wave[3][2];
    for (auto& w : wave) w[0] = rng->Range(0.0, 2.0 * kPi), w[1] = rng->Range(0.8, 1.25);
    for (size_t i = 0; i < n; ++i) {
      const double u = static_cast<double>(i) / static_cast<double>(n - 1);
      if (c.climbs) {
        const double t = std::min(u / 0.9, 1.0);
        course[i] = 0.5 - 0.5 * std::cos(kPi * t) + 0.04 * std::sin(2.0 * kPi * u * 3.0 * wave[0][1] + wave[0][0]);
      } else {
        course[i] = std::sin(kPi * u * 1.6 * wave[0][1] + wave[0][0]) +
                    0.6 * std::sin(kPi * u * 3.7 * wave[1][1] + wave[1][0]) +
                    0.3 * std::sin(kPi * u * 7.3 * wave[2][1] + wave[2][0]);
      }
    }
    const auto [lo, hi] = std::minmax_element(course.begin(), course.end());
    const double low = *lo, span = std::max(*hi - *lo, 1e-6);
    for (double& v : course) v = (v - low) / span * range;
    const double start = course[0];
    for (double& v : course) v -= start;
  }
  // On a mountain road the legs between the hairpins of a ladder climb at
  // the steepest: points with a hairpin within 160 m on either side.
  std::vector<uint8_t> ladder(n, 0);
  if (!closed && c.climbs) {
    const int reach = static_cast<int>(160.0 / step);
    int lastBefore = -1 << 20;
    std::vector<int> nextAfter(n, 1 << 20);
    for (size_t k = n; k-- > 0;)
      nextAfter[k] = std::fabs(curvature[k]) > 1.0 / 25.0 ? static_cast<int>(k) : (k + 1 < n ? nextAfter[k + 1] : 1 << 20);
    for (size_t i = 0; i < n; ++i) {
      if (std::fabs(curvature[i]) > 1.0 / 25.0) lastBefore = static_cast<int>(i);
      ladder[i] = static_cast<int>(i) - lastBefore <= reach && nextAfter[i] - static_cast<int>(i) <= reach;
    }
  }
  const double rate = step / c.crestRadius;  // grade change per point
  const size_t ahead = std::max<size_t>(1, static_cast<size_t>(300.0 / step));
  double grade = 0.0, target = 0.0, height = 0.0, until = 0.0;
  for (size_t i = 0; i < n; ++i) {
    const double s = static_cast<double>(i) * step;
    if (s >= until) {
      if (closed) {
        // A new grade, leaning back towards the middle height.
        target = rng->Range(-c.maxGrade, c.maxGrade) - height * 0.004;
      } else {
        // The grade that meets the course a little way on, varied; now and
        // then a crest or a dip: a sharp turn-over of the grade.
        const size_t j = std::min(n - 1, i + ahead);
        const double toCourse = j > i ? (course[j] - height) / (static_cast<double>(j - i) * step) : 0.0;
        target = toCourse + rng->Range(-0.45, 0.45) * c.maxGrade;
        if (rng->Unit() < 0.15) target = grade > 0 ? -c.maxGrade * rng->Range(0.3, 0.7) : c.maxGrade * rng->Range(0.3, 0.7);
      }
      until = s + rng->Range(50.0, 260.0);
    }
    double want = std::clamp(target, -c.maxGrade, c.maxGrade);
    if (ladder[i]) want = c.maxGrade;
    // Tight bends flatten out.
    if (std::fabs(curvature[i]) > 1.0 / 35.0) want *= 0.4;
    // Circuits and stage ends start and finish level.
    const double fromEnd = closed ? std::min(s, (static_cast<double>(n) - i) * step)
                                  : std::min(s, (static_cast<double>(n - 1) - i) * step);
    if (fromEnd < 150.0) want = 0.0;
    grade += std::clamp(want - grade, -rate, rate);
    y[i] = height;
    height += grade * step;
  }
  if (closed) {
    // Meet the start: spread the height left over across the lap.
    const double rest = height;
    for (size_t i = 0; i < n; ++i) y[i] -= rest * static_cast<double>(i) / static_cast<double>(n);
  }
  return y;
}

}  // namespace trackgen
