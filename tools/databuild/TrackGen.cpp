#include "tools/databuild/TrackGen.h"

#include <algorithm>
#include <cmath>

#include "tools/databuild/WcolWriter.h"

namespace {

const double kPi = 3.14159265358979323846;
const double kSpacing = static_cast<int>(TRACKGEN_SPACING_CM) / 100.0;
const double kMinRadius = 45.0;  // tightest curve; the segment lines of a curve meet there

// splitmix64: the same sequence everywhere.
struct Rng {
  uint64_t state;
  uint64_t Next() {
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  double Unit() { return static_cast<double>(Next() >> 11) * (1.0 / 9007199254740992.0); }
  double Range(double a, double b) { return a + (b - a) * Unit(); }
  int Pick(int n) { return static_cast<int>(Next() % static_cast<uint64_t>(n)); }
};

struct Xz {
  double x, z;
};

// Signed curvature of the circle through three points; positive when the
// road turns towards its across vector (-forward z, forward x).
double Curvature(const Xz& a, const Xz& b, const Xz& c) {
  double abx = b.x - a.x, abz = b.z - a.z, bcx = c.x - b.x, bcz = c.z - b.z;
  double acx = c.x - a.x, acz = c.z - a.z;
  double cross = abx * bcz - abz * bcx;
  double den = std::sqrt((abx * abx + abz * abz) * (bcx * bcx + bcz * bcz) * (acx * acx + acz * acz));
  return den > 0.0 ? 2.0 * cross / den : 0.0;
}

// Resamples a closed polyline at n points of equal arc length.
std::vector<Xz> ResampleClosed(const std::vector<Xz>& fine, size_t n, double* length) {
  std::vector<double> cum(fine.size() + 1, 0.0);
  for (size_t i = 0; i < fine.size(); ++i) {
    const Xz& a = fine[i];
    const Xz& b = fine[(i + 1) % fine.size()];
    cum[i + 1] = cum[i] + std::hypot(b.x - a.x, b.z - a.z);
  }
  *length = cum.back();
  std::vector<Xz> out(n);
  size_t j = 0;
  for (size_t k = 0; k < n; ++k) {
    double s = *length * static_cast<double>(k) / static_cast<double>(n);
    while (j + 1 < fine.size() && cum[j + 1] <= s) ++j;
    double f = (s - cum[j]) / (cum[j + 1] - cum[j]);
    const Xz& a = fine[j];
    const Xz& b = fine[(j + 1) % fine.size()];
    out[k] = Xz{a.x + (b.x - a.x) * f, a.z + (b.z - a.z) * f};
  }
  return out;
}

// A star-shaped closed curve r(theta) > 0 is never self-crossing; its
// wobbles are made smaller until no curve is tighter than kMinRadius.
std::vector<Xz> ClosedPlan(Rng* rng, double length, size_t n) {
  struct Wave {
    int k;
    double a, phase;
  };
  Wave waves[3];
  const int harmonics[4] = {2, 3, 4, 5};
  for (Wave& w : waves) w = Wave{harmonics[rng->Pick(4)], rng->Range(0.04, 0.16), rng->Range(0, 2 * kPi)};
  std::vector<Xz> plan;
  for (int attempt = 0; attempt < 16; ++attempt) {
    const size_t m = n * 8;
    std::vector<Xz> fine(m);
    for (size_t i = 0; i < m; ++i) {
      double th = 2 * kPi * static_cast<double>(i) / static_cast<double>(m);
      double r = 1.0;
      for (const Wave& w : waves) r += w.a * std::cos(w.k * th + w.phase);
      fine[i] = Xz{r * std::cos(th), r * std::sin(th)};
    }
    double unitLength = 0.0;
    ResampleClosed(fine, n, &unitLength);
    double scale = length / unitLength;
    for (Xz& p : fine) {
      p.x *= scale;
      p.z *= scale;
    }
    double total = 0.0;
    plan = ResampleClosed(fine, n, &total);
    double tightest = 0.0;
    for (size_t i = 0; i < n; ++i)
      tightest = std::max(tightest, std::fabs(Curvature(plan[(i + n - 1) % n], plan[i], plan[(i + 1) % n])));
    if (tightest * kMinRadius <= 1.0) break;
    for (Wave& w : waves) w.a *= 0.7;
  }
  return plan;
}

// An open chain whose heading swings at most about 63 degrees either way
// from its mean, so the road always makes headway and never crosses itself.
std::vector<Xz> OpenPlan(Rng* rng, size_t n) {
  struct Wave {
    double a, wavelength, phase;
  };
  Wave waves[3];
  double sumA = 0.0, sumK = 0.0;
  for (Wave& w : waves) {
    w = Wave{rng->Range(0.15, 0.5), rng->Range(220.0, 900.0), rng->Range(0, 2 * kPi)};
    sumA += w.a;
    sumK += w.a * 2 * kPi / w.wavelength;
  }
  double scale = std::min({1.0, 1.1 / sumA, 1.0 / (kMinRadius * 1.15 * sumK)});
  double heading0 = rng->Range(0, 2 * kPi);
  std::vector<Xz> plan(n);
  Xz p{0, 0};
  for (size_t i = 0; i < n; ++i) {
    plan[i] = p;
    double s = (static_cast<double>(i) + 0.5) * kSpacing;
    double h = heading0;
    for (const Wave& w : waves) h += scale * w.a * std::sin(2 * kPi * s / w.wavelength + w.phase);
    p.x += kSpacing * std::cos(h);
    p.z += kSpacing * std::sin(h);
  }
  return plan;
}

// Height along the road: a few long waves for crests and dips, limited in
// grade and in how sharply a crest turns over. A closed road uses whole
// waves per lap so that it meets itself.
std::vector<double> Heights(Rng* rng, bool closed, double length, size_t n, double hilliness) {
  struct Wave {
    double h, wavelength, phase;
  };
  Wave waves[3];
  double grade = 0.0, bend = 0.0;
  for (Wave& w : waves) {
    double wavelength = closed ? length / (2 + rng->Pick(5)) : rng->Range(180.0, 600.0);
    w = Wave{rng->Range(2.0, 10.0) * hilliness, wavelength, rng->Range(0, 2 * kPi)};
    double k = 2 * kPi / w.wavelength;
    grade += w.h * k;
    bend += w.h * k * k;
  }
  double scale = 1.0;
  if (grade > 0.09) scale = std::min(scale, 0.09 / grade);
  if (bend > 1.0 / 90.0) scale = std::min(scale, 1.0 / (90.0 * bend));
  std::vector<double> y(n);
  for (size_t i = 0; i < n; ++i) {
    double s = static_cast<double>(i) * (closed ? length / static_cast<double>(n) : kSpacing);
    double v = 0.0;
    for (const Wave& w : waves) v += scale * w.h * std::sin(2 * kPi * s / w.wavelength + w.phase);
    y[i] = v;
  }
  return y;
}

struct Style {
  uint32_t road, patch, verge, offroad, bank;
  double hilliness;
};

Style LocationStyle(uint32_t location, uint32_t tyreType) {
  // Off-road ground by location: grass, rough grass, rough ground, rough
  // terrain, snow and sand.
  static const uint32_t offroad[7] = {TRACKGEN_GRASS, TRACKGEN_GRASS, TRACKGEN_ROUGH_GRASS,
                                      TRACKGEN_ROUGH_GROUND, TRACKGEN_ROUGH_TERRAIN, TRACKGEN_SNOW,
                                      TRACKGEN_SAND};
  static const double hills[7] = {1.0, 0.8, 1.0, 1.2, 0.9, 0.6, 1.3};
  // A track record without a known tyre type takes its location's usual road.
  static const uint32_t usual[7] = {TYRE_GRAVEL, TYRE_GRAVEL, TYRE_GRAVEL, TYRE_TARMAC,
                                    TYRE_GRAVEL, TYRE_SNOW,   TYRE_TARMAC};
  uint32_t loc = location >= 1 && location <= 6 ? location : 0;
  uint32_t tyre = tyreType < TYRE_TYPE_COUNT ? tyreType : usual[loc];
  Style s{};
  s.offroad = offroad[loc];
  s.hilliness = hills[loc];
  s.verge = TRACKGEN_VERGE;
  s.bank = TRACKGEN_BANK;
  if (tyre == TYRE_GRAVEL) {
    s.road = TRACKGEN_GRAVEL;
    s.patch = TRACKGEN_DIRT;
  } else if (tyre == TYRE_SNOW || tyre == TYRE_SNOWHEAVY) {
    s.road = TRACKGEN_SNOW;
    s.patch = TRACKGEN_ICE;
    s.verge = TRACKGEN_SNOW;
    s.bank = TRACKGEN_SNOW;
  } else {
    s.road = TRACKGEN_TARMAC;
    s.patch = loc == LOCATION_ITALY ? TRACKGEN_COBBLES : TRACKGEN_TARMAC;
  }
  return s;
}

uint64_t Seed(const TRACK_INFO& t) {
  return 0x4B76546Bull ^ (static_cast<uint64_t>(t.trackId) * 0x9E3779B97F4A7C15ull) ^
         (static_cast<uint64_t>(t.circuitFlags & 1) << 40);
}

// The planned length of a track's road.
double PlannedLength(const TRACK_INFO& track) {
  return track.length >= 400 && track.length <= 20000 ? static_cast<double>(track.length)
                                                      : ((track.circuitFlags & 1) ? 2400.0 : 5000.0);
}

}  // namespace

size_t trackgen_PointCount(const TRACK_INFO& track) {
  return std::max<size_t>(16, static_cast<size_t>(std::lround(PlannedLength(track) / kSpacing)));
}

TRACKGEN_ROAD trackgen_Road(const TRACK_INFO& track) {
  TRACKGEN_ROAD road;
  Rng rng{Seed(track)};
  const uint32_t location = track_Location(&track);
  const uint32_t number = track_Number(&track);
  road.closed = (track.circuitFlags & 1) != 0;
  double length = PlannedLength(track);
  const size_t n = trackgen_PointCount(track);
  const Style style = LocationStyle(location, track.tyreType);
  const bool circuit = road.closed;
  const float halfWidth = number == TRACK_SBS ? 8.0f : circuit ? 6.0f : number >= TRACK_EXTRA1 ? 3.5f : 4.0f;

  std::vector<Xz> plan = road.closed ? ClosedPlan(&rng, length, n) : OpenPlan(&rng, n);
  road.length = road.closed ? length : kSpacing * static_cast<double>(n - 1);
  std::vector<double> y = Heights(&rng, road.closed, road.length, n, style.hilliness);

  // Stretches of the second surface on stages.
  std::vector<uint32_t> surface(n, style.road);
  if (!circuit && style.patch != style.road) {
    size_t i = static_cast<size_t>(rng.Range(100.0, 300.0) / kSpacing);
    while (i < n) {
      size_t len = static_cast<size_t>(rng.Range(60.0, 180.0) / kSpacing);
      for (size_t k = i; k < std::min(n, i + len); ++k) surface[k] = style.patch;
      i += len + static_cast<size_t>(rng.Range(500.0, 1100.0) / kSpacing);
    }
  }

  road.points.resize(n);
  for (size_t i = 0; i < n; ++i) {
    TRACKGEN_POINT& p = road.points[i];
    p.pos[0] = plan[i].x;
    p.pos[1] = y[i];
    p.pos[2] = plan[i].z;
    p.halfWidth = halfWidth;
    p.roadSurface = surface[i];
  }
  for (size_t i = 0; i < n; ++i) {
    TRACKGEN_POINT& p = road.points[i];
    size_t a = i, b = i + 1;
    if (b == n) {
      if (road.closed) {
        b = 0;
      } else {
        a = n - 2;
        b = n - 1;
      }
    }
    double f[3];
    for (int k = 0; k < 3; ++k) f[k] = road.points[b].pos[k] - road.points[a].pos[k];
    double len = std::sqrt(f[0] * f[0] + f[1] * f[1] + f[2] * f[2]);
    for (int k = 0; k < 3; ++k) p.forward[k] = f[k] / len;
    double h = std::hypot(f[0], f[2]);
    p.ux = -f[2] / h;
    p.uz = f[0] / h;
    size_t prev = i > 0 ? i - 1 : (road.closed ? n - 1 : 0);
    size_t next = i + 1 < n ? i + 1 : (road.closed ? 0 : n - 1);
    p.curvature = prev != i && next != i ? Curvature(plan[prev], plan[i], plan[next]) : 0.0;
    // Bank into the curve: lift the outer edge.
    p.bank = std::clamp(-p.curvature * 250.0, -0.08, 0.08);
  }

  // Cross-sections, walls and posts.
  for (size_t i = 0; i < n; ++i) {
    TRACKGEN_POINT& p = road.points[i];
    const float w = p.halfWidth;
    for (int side = 0; side < 2; ++side) {
      std::vector<TRACKGEN_PIECE>& s = p.sides[side];
      if (circuit) {
        s.push_back({w, 0.02f, false, TRACKGEN_KERB});
        s.push_back({w + 1.2f, 0.05f, false, style.offroad});
        s.push_back({w + 12.0f, 0.0f, true, TRACKGEN_BARRIER});
      } else {
        // The outside of a tight curve gets a low wall close to the road.
        bool outside = (side == 0 ? -p.curvature : p.curvature) > 1.0 / 90.0;
        s.push_back({w, 0.04f, false, style.verge});
        if (outside) {
          s.push_back({w + 2.5f, 0.0f, true, TRACKGEN_WALL});
        } else {
          s.push_back({w + 1.5f, 0.12f, false, style.offroad});
          s.push_back({w + 9.0f, 0.7f, false, style.bank});
          s.push_back({w + 18.0f, 0.0f, true, TRACKGEN_WALL});
        }
      }
    }
    if (rng.Unit() < 0.06) {
      int side = rng.Pick(2);
      const std::vector<TRACKGEN_PIECE>& s = p.sides[side];
      float room = (s.back().wall ? s.back().start : w + 9.0f) - 1.0f;
      float lateral = static_cast<float>(rng.Range(w + 3.0, w + 8.0));
      if (lateral < room) {
        float radius = static_cast<float>(rng.Range(0.2, 0.45));
        p.posts.push_back({side == 0 ? lateral : -lateral, radius,
                           circuit ? uint32_t(TRACKGEN_POST) : uint32_t(TRACKGEN_TREE)});
      }
    }
  }
  return road;
}

void trackgen_Frame(const TRACKGEN_POINT& p, double N[3], double A[3]) {
  const double* F = p.forward;
  double a0[3] = {p.ux, 0.0, p.uz};
  double n0[3] = {a0[1] * F[2] - a0[2] * F[1], a0[2] * F[0] - a0[0] * F[2], a0[0] * F[1] - a0[1] * F[0]};
  if (n0[1] < 0)
    for (double& v : n0) v = -v;
  double nl = std::sqrt(n0[0] * n0[0] + n0[1] * n0[1] + n0[2] * n0[2]);
  for (double& v : n0) v /= nl;
  // Banking turns the section about the forward axis.
  double cb = std::cos(p.bank), sb = std::sin(p.bank);
  for (int k = 0; k < 3; ++k) {
    N[k] = cb * n0[k] - sb * a0[k];
    A[k] = cb * a0[k] + sb * n0[k];
  }
}

double trackgen_GroundHeight(const TRACKGEN_POINT& p, double lateral) {
  const std::vector<TRACKGEN_PIECE>& side = p.sides[lateral >= 0 ? 0 : 1];
  double out = std::fabs(lateral);
  double h = 0.0, prevStart = p.halfWidth, prevSlope = 0.0;
  for (const TRACKGEN_PIECE& piece : side) {
    if (out <= piece.start || piece.wall) break;
    h += prevSlope * (piece.start - prevStart);
    prevStart = piece.start;
    prevSlope = piece.slope;
  }
  return out > prevStart ? h + prevSlope * (out - prevStart) : h;
}

std::vector<uint8_t> trackgen_CollisionMap(const TRACKGEN_ROAD& road) {
  WCOLW_MAP map;
  map.closed = road.closed;
  map.segments.reserve(road.points.size());
  for (const TRACKGEN_POINT& p : road.points) {
    WCOLW_SEGMENT seg{};
    for (int k = 0; k < 3; ++k) seg.origin[k] = static_cast<float>(p.pos[k]);
    seg.ux = static_cast<float>(p.ux);
    seg.uz = static_cast<float>(p.uz);
    seg.halfWidth = p.halfWidth;
    const double* F = p.forward;
    double N[3], A[3];
    trackgen_Frame(p, N, A);
    seg.nodes.push_back(wcolw_Plane(float(N[0]), float(N[1]), float(N[2]), 0, 0, 0, p.roadSurface));
    for (int side = 0; side < 2; ++side) {
      const double sigma = side == 0 ? 1.0 : -1.0;
      double h = 0.0, prevStart = p.halfWidth, prevSlope = 0.0;
      for (const TRACKGEN_PIECE& piece : p.sides[side]) {
        h += prevSlope * (piece.start - prevStart);
        prevStart = piece.start;
        prevSlope = piece.slope;
        double nv[3];
        double d;
        if (piece.wall) {
          for (int k = 0; k < 3; ++k) nv[k] = -sigma * A[k];
          d = -piece.start;
        } else {
          for (int k = 0; k < 3; ++k) nv[k] = N[k] - piece.slope * sigma * A[k];
          d = h - piece.slope * piece.start;
        }
        double l = std::sqrt(nv[0] * nv[0] + nv[1] * nv[1] + nv[2] * nv[2]);
        seg.nodes.push_back(WCOLW_NODE{float(nv[0] / l), float(nv[1] / l), float(nv[2] / l), float(d / l),
                                       0, 0, piece.surface});
        if (piece.wall) break;
      }
    }
    wcolw_Chain(&seg.nodes);
    const double fh = std::hypot(F[0], F[2]);
    for (const TRACKGEN_POST_SPEC& post : p.posts) {
      // One metre ahead of the origin, inside this segment's stretch.
      float cx = static_cast<float>(post.lateral * p.ux + F[0] / fh);
      float cz = static_cast<float>(post.lateral * p.uz + F[2] / fh);
      seg.circles.push_back({cx, cz, post.radius, post.surface});
    }
    map.segments.push_back(std::move(seg));
  }
  return wcolw_Write(map);
}
