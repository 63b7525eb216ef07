#include "tools/databuild/TrackGen.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "tools/databuild/RoadsidePosts.h"
#include "tools/databuild/WcolWriter.h"

#include "tools/databuild/TrackGenMeasure.h"
#include "tools/databuild/TrackGenPlan.h"

using trackgen::Character;
using trackgen::Rng;
using trackgen::Xz;

namespace {

const double kSpacing = trackgen::kSpacing;
static_assert(TRACKGEN_SPACING_CM == 400, "the plan is made at 4 m spacing");

struct Style {
  uint32_t road, patch, verge, offroad, bank;
};

// Locations by index 1..6 (0: unknown); the usual road of a record without
// a known tyre type.
uint32_t LocationIndex(uint32_t location) { return location >= 1 && location <= 6 ? location : 0; }

Style LocationStyle(uint32_t location, uint32_t tyreType) {
  // Off-road ground by location: grass, rough grass, rough ground, rough
  // terrain, snow and sand.
  static const uint32_t offroad[7] = {TRACKGEN_GRASS, TRACKGEN_GRASS, TRACKGEN_ROUGH_GRASS,
                                      TRACKGEN_ROUGH_GROUND, TRACKGEN_ROUGH_TERRAIN, TRACKGEN_SNOW,
                                      TRACKGEN_SAND};
  static const uint32_t usual[7] = {TYRE_GRAVEL, TYRE_GRAVEL, TYRE_GRAVEL, TYRE_TARMAC,
                                    TYRE_GRAVEL, TYRE_SNOW,   TYRE_TARMAC};
  const uint32_t loc = LocationIndex(location);
  const uint32_t tyre = tyreType < TYRE_TYPE_COUNT ? tyreType : usual[loc];
  Style s{};
  s.offroad = offroad[loc];
  s.verge = TRACKGEN_VERGE;
  s.bank = TRACKGEN_BANK;
  if (tyre == TYRE_GRAVEL) {
    s.road = TRACKGEN_GRAVEL;
    s.patch = loc == LOCATION_USA ? TRACKGEN_SAND : TRACKGEN_DIRT;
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

// Stages by location: England's forest roads, Indonesia's narrow jungle
// tracks, Italy's narrow lanes between walls, the fast open roads of the
// USA, Sweden's snow and Gran Canaria's mountain switchbacks. Weights:
// hairpin, tight, medium, sweeper, chicane, straight.
Character StageCharacter(uint32_t location) {
  static const Character table[7] = {
      {{0.04, 0.22, 0.30, 0.16, 0.08, 0.20}, 220, 0.12, 170, 19, false, {80, 170}, false},
      {{0.04, 0.22, 0.30, 0.16, 0.08, 0.20}, 220, 0.12, 170, 19, false, {80, 170}, false},  // England
      {{0.07, 0.32, 0.30, 0.08, 0.10, 0.13}, 150, 0.13, 150, 18, false, {80, 170}, false},  // Indonesia
      {{0.08, 0.30, 0.28, 0.08, 0.12, 0.14}, 180, 0.13, 170, 18, false, {60, 150}, false},  // Italy
      {{0.02, 0.14, 0.32, 0.25, 0.06, 0.21}, 280, 0.10, 240, 21, false, {45, 120}, false},  // USA
      {{0.02, 0.12, 0.28, 0.30, 0.05, 0.23}, 300, 0.10, 220, 20, false, {75, 160}, false},  // Sweden
      {{0.15, 0.24, 0.24, 0.10, 0.06, 0.21}, 200, 0.14, 160, 19, true, {300, 460}, true},   // Gran Canaria
  };
  return table[LocationIndex(location)];
}

Character CircuitCharacter(double halfWidth) {
  Character c{{0, 0, 0, 0, 0, 1}, 0, 0.03, 300, 2 * halfWidth + 16, false, {0, 0}, false};
  return c;
}

// Half the width of a stage's road: 4 to 7 m wide, the lanes of Italy and
// Indonesia 3.5 to 5 m; hairpins widen up to the widest.
float StageHalfWidth(uint32_t location, uint32_t number) {
  static const float width[7] = {2.75f, 2.75f, 2.05f, 2.0f, 3.1f, 2.9f, 2.6f};
  return width[LocationIndex(location)] - (number >= TRACK_EXTRA1 ? 0.15f : 0.0f);
}
bool NarrowLanes(uint32_t location) { return location == LOCATION_ITALY || location == LOCATION_INDONESIA; }
float StageWidestHalf(uint32_t location) { return NarrowLanes(location) ? 2.5f : 3.5f; }

// Corners of a circuit by its kind.
int CircuitCorners(uint32_t number) {
  switch (number) {
    case TRACK_SHORT: return 8;
    case TRACK_MEDIUM: return 10;
    case TRACK_LONG: return 12;
    case TRACK_SBS: return 5;
    default: return 8 + static_cast<int>(number % 3);
  }
}

uint64_t Seed(const TRACK_INFO& t, int attempt) {
  return 0x4B76546Bull ^ (static_cast<uint64_t>(t.trackId) * 0x9E3779B97F4A7C15ull) ^
         (static_cast<uint64_t>(t.circuitFlags & 1) << 40) ^ (static_cast<uint64_t>(attempt) << 48);
}

// The planned raced length of a track's road.
double PlannedLength(const TRACK_INFO& track) {
  return track.length >= 400 && track.length <= 26000 ? static_cast<double>(track.length)
                                                      : ((track.circuitFlags & 1) ? 2400.0 : 10000.0);
}

// Index i + k, wrapped on a closed road and clamped on an open one.
size_t Along(size_t n, bool closed, size_t i, int64_t k) {
  int64_t j = static_cast<int64_t>(i) + k;
  const int64_t m = static_cast<int64_t>(n);
  if (closed) {
    j %= m;
    if (j < 0) j += m;
  } else {
    j = std::clamp<int64_t>(j, 0, m - 1);
  }
  return static_cast<size_t>(j);
}

// Average of v over i - h .. i + h along the road.
std::vector<double> Smoothed(const std::vector<double>& v, bool closed, int h) {
  std::vector<double> out(v.size());
  for (size_t i = 0; i < v.size(); ++i) {
    double sum = 0.0;
    for (int k = -h; k <= h; ++k) sum += v[Along(v.size(), closed, i, k)];
    out[i] = sum / (2 * h + 1);
  }
  return out;
}

// Least distance from each point to a part of the road on either side of
// it that is not its neighbour ([0] towards +across), capped at cap.
void SideClearance(const TRACKGEN_ROAD& road, double cap, std::vector<double> clear[2]) {
  const size_t n = road.points.size();
  clear[0].assign(n, cap);
  clear[1].assign(n, cap);
  // Coarse cells of cap metres: the 3 x 3 cells round a point hold all
  // points within cap of it.
  std::vector<std::pair<int64_t, uint32_t>> cells(n);
  auto cellOf = [cap](double x, double z) {
    return (static_cast<int64_t>(std::floor(x / cap)) << 32) ^
           (static_cast<int64_t>(std::floor(z / cap)) & 0xFFFFFFFFll);
  };
  for (size_t i = 0; i < n; ++i) cells[i] = {cellOf(road.points[i].pos[0], road.points[i].pos[2]), uint32_t(i)};
  std::sort(cells.begin(), cells.end());
  for (size_t i = 0; i < n; ++i) {
    const TRACKGEN_POINT& p = road.points[i];
    const int64_t cx = static_cast<int64_t>(std::floor(p.pos[0] / cap));
    const int64_t cz = static_cast<int64_t>(std::floor(p.pos[2] / cap));
    for (int64_t dx = -1; dx <= 1; ++dx)
      for (int64_t dz = -1; dz <= 1; ++dz) {
        const int64_t key = ((cx + dx) << 32) ^ ((cz + dz) & 0xFFFFFFFFll);
        auto it = std::lower_bound(cells.begin(), cells.end(), std::make_pair(key, uint32_t(0)));
        for (; it != cells.end() && it->first == key; ++it) {
          const size_t j = it->second;
          size_t d = j > i ? j - i : i - j;
          if (road.closed) d = std::min(d, n - d);
          if (d <= static_cast<size_t>(trackgen::kNeighbourPoints)) continue;
          const TRACKGEN_POINT& q = road.points[j];
          const double ex = q.pos[0] - p.pos[0], ez = q.pos[2] - p.pos[2];
          const double dist = std::hypot(ex, ez);
          const int side = ex * p.ux + ez * p.uz >= 0 ? 0 : 1;
          clear[side][i] = std::min(clear[side][i], dist);
        }
      }
  }
}

// The plan, heights and everything else of one attempt.
TRACKGEN_ROAD MakeRoad(const TRACK_INFO& track, int attempt) {
  TRACKGEN_ROAD road;
  Rng rng{Seed(track, attempt)};
  const uint32_t location = track_Location(&track);
  const uint32_t number = track_Number(&track);
  road.closed = (track.circuitFlags & 1) != 0;
  const bool circuit = road.closed;
  const size_t n = trackgen_PointCount(track);
  const Style style = LocationStyle(location, track.tyreType);
  const float baseWidth = number == TRACK_SBS ? 8.0f : circuit ? 6.0f : StageHalfWidth(location, number);
  const Character character = circuit ? CircuitCharacter(baseWidth) : StageCharacter(location);

  std::vector<Xz> plan =
      circuit ? trackgen::CircuitPlan(&rng, character, PlannedLength(track), n, CircuitCorners(number), &road.error)
              : trackgen::StagePlan(&rng, character, n, TRACKGEN_RUNOFF_POINTS, &road.error);
  if (plan.size() != n) {
    if (road.error.empty()) road.error = "the plan came out short";
    return road;
  }
  road.length = 0.0;
  for (size_t i = 0; i + (circuit ? 0 : 1) < n; ++i)
    road.length += std::hypot(plan[(i + 1) % n].x - plan[i].x, plan[(i + 1) % n].z - plan[i].z);

  std::vector<double> curvature(n, 0.0);
  for (size_t i = 0; i < n; ++i) {
    const size_t prev = Along(n, road.closed, i, -1), next = Along(n, road.closed, i, 1);
    if (prev != i && next != i) curvature[i] = trackgen::Curvature(plan[prev], plan[i], plan[next]);
  }
  const double step = road.length / static_cast<double>(circuit ? n : n - 1);
  std::vector<double> y = trackgen::HeightProfile(&rng, character, road.closed, n, step, curvature);

  // Stretches of the second surface on stages, outside the end zones.
  std::vector<uint32_t> surface(n, style.road);
  if (!circuit && style.patch != style.road) {
    size_t i = TRACKGEN_RUNOFF_POINTS + static_cast<size_t>(rng.Range(100.0, 300.0) / kSpacing);
    while (i + TRACKGEN_RUNOFF_POINTS < n) {
      size_t len = static_cast<size_t>(rng.Range(60.0, 180.0) / kSpacing);
      for (size_t k = i; k < std::min(n - TRACKGEN_RUNOFF_POINTS, i + len); ++k) surface[k] = style.patch;
      i += len + static_cast<size_t>(rng.Range(500.0, 1100.0) / kSpacing);
    }
  }

  // Bank into the bends, lifting the outer edge, and widen the hairpins.
  std::vector<double> bank(n), widen(n);
  const double maxBank = circuit ? 0.10 : 0.08;
  for (size_t i = 0; i < n; ++i) {
    bank[i] = std::clamp(-curvature[i] * 250.0, -maxBank, maxBank);
    widen[i] = std::clamp((1.0 / std::max(std::fabs(curvature[i]), 1e-6) - 32.0) / -16.0, 0.0, 1.0) * 0.9;
  }
  bank = Smoothed(bank, road.closed, 3);
  widen = Smoothed(widen, road.closed, 4);

  road.points.resize(n);
  for (size_t i = 0; i < n; ++i) {
    TRACKGEN_POINT& p = road.points[i];
    p.pos[0] = plan[i].x;
    p.pos[1] = y[i];
    p.pos[2] = plan[i].z;
    p.halfWidth = circuit ? baseWidth : std::min(baseWidth + static_cast<float>(widen[i]), StageWidestHalf(location));
    p.roadSurface = surface[i];
    p.curvature = curvature[i];
    p.bank = bank[i];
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
  }

  // Cross-sections, walls and posts. The side ground ends at a wall before
  // it reaches another part of the road, and on the inside of a tight bend
  // well before the bend's centre, where the segment lines of the map meet.
  std::vector<double> clear[2];
  SideClearance(road, 60.0, clear);
  const uint32_t loc = LocationIndex(location);
  const bool walledLanes = !circuit && loc == LOCATION_ITALY;
  for (size_t i = 0; i < n; ++i) {
    TRACKGEN_POINT& p = road.points[i];
    const float w = p.halfWidth;
    // Italy's lanes run between stone walls for stretches; the start and
    // finish areas are open, with room for the gantries.
    const bool endArea = !circuit && (i < TRACKGEN_RUNOFF_POINTS + 12 || i + TRACKGEN_RUNOFF_POINTS + 12 >= n);
    const bool lane = walledLanes && !endArea &&
                      std::sin(static_cast<double>(i) * kSpacing / 700.0 + track.trackId) > 0.55;
    for (int side = 0; side < 2; ++side) {
      const double toward = side == 0 ? 1.0 : -1.0;
      double inner = 0.0;  // tightest curvature towards this side nearby
      for (int k = -4; k <= 4; ++k) inner = std::max(inner, toward * road.points[Along(n, road.closed, i, k)].curvature);
      double outer = 0.0;
      for (int k = -3; k <= 3; ++k) outer = std::max(outer, -toward * road.points[Along(n, road.closed, i, k)].curvature);
      // Which roadside this side has here changes slowly along the road:
      // a ditch below the road's edge, or the verge running up into a bank.
      const double along = static_cast<double>(i) * kSpacing;
      const bool ditch = std::sin(along / 310.0 + side * 2.1 + track.trackId * 0.7) +
                             0.5 * std::sin(along / 97.0 + side * 1.3) > -0.2;
      std::vector<TRACKGEN_PIECE> s;
      if (circuit) {
        s = {{w, 0.02f, false, TRACKGEN_KERB}, {w + 1.2f, 0.05f, false, style.offroad},
             {w + 12.0f, 0.0f, true, TRACKGEN_BARRIER}};
      } else if (lane) {
        s = {{w, 0.10f, false, style.verge}, {w + 0.7f, 0.0f, true, TRACKGEN_WALL}};
      } else if (!endArea && outer > 1.0 / 90.0 && loc != LOCATION_USA) {
        // The outside of a tight bend gets a low wall close to the road,
        // with a little more room round a hairpin.
        const float room = outer > 1.0 / 30.0 ? 2.2f : 1.3f;
        s = {{w, 0.10f, false, style.verge}, {w + room, 0.0f, true, TRACKGEN_WALL}};
      } else {
        // Per location: the ditch's depth slope and width, the bank's slope
        // and where the wall (trees, rock, snow) stands.
        struct SIDE_LOOK {
          float ditchSlope, ditchWidth, bankSlope, wallAt;
        };
        static const SIDE_LOOK kLook[7] = {
            {-0.32f, 1.1f, 0.65f, 7.0f},  // England's forest
            {-0.32f, 1.1f, 0.65f, 7.0f},
            {-0.36f, 1.0f, 0.90f, 6.0f},  // Indonesia's jungle
            {-0.30f, 0.9f, 0.60f, 5.5f},  // Italy
            {-0.18f, 1.6f, 0.22f, 16.0f}, // the USA's open country
            {-0.25f, 1.0f, 0.70f, 5.0f},  // Sweden's snow banks
            {-0.30f, 0.9f, 1.10f, 5.0f},  // Gran Canaria's rock
        };
        const SIDE_LOOK& look = kLook[loc];
        if (loc == LOCATION_GRANCANARIA && !ditch && !endArea) {
          // The valley side of a mountain road: a parapet beside the verge.
          s = {{w, 0.12f, false, style.verge}, {w + 0.9f, 0.0f, true, TRACKGEN_WALL}};
        } else if (ditch || endArea) {
          const float dw = look.ditchWidth;
          s = {{w, look.ditchSlope, false, style.verge}, {w + dw, look.bankSlope, false, style.bank},
               {w + dw + look.wallAt, 0.0f, true, TRACKGEN_WALL}};
        } else {
          s = {{w, 0.12f, false, style.verge}, {w + 0.7f, look.bankSlope, false, style.bank},
               {w + 0.7f + look.wallAt * 0.8f, 0.0f, true, TRACKGEN_WALL}};
        }
        if (loc == LOCATION_USA) s[1].surface = style.offroad;
      }
      double limit = std::max(static_cast<double>(w) + 1.0, clear[side][i] / 2 - 0.5);
      if (inner > 0.0) limit = std::min(limit, std::max(static_cast<double>(w) + 1.5, 0.7 / inner));
      // Cut the pieces at the limit and end them there with the wall.
      std::vector<TRACKGEN_PIECE>& out = p.sides[side];
      for (const TRACKGEN_PIECE& piece : s) {
        if (piece.wall || piece.start >= limit - 0.3) {
          const uint32_t surfaceOfWall = piece.wall ? piece.surface : s.back().surface;
          out.push_back({std::min(piece.start, static_cast<float>(limit)), 0.0f, true, surfaceOfWall});
          break;
        }
        out.push_back(piece);
      }
    }
    // Trees on the stages' banks, clear of where a car that runs wide
    // ends up: never on the inside of a bend, never on a circuit's run-off.
    if (!circuit && rng.Unit() < 0.04) {
      const int side = rng.Pick(2);
      const double toward = side == 0 ? 1.0 : -1.0;
      const bool inside = toward * p.curvature > 1.0 / 150.0;
      const float room = p.sides[side].back().start - 1.0f;
      const float lateral = static_cast<float>(rng.Range(w + 3.5, w + 7.0));
      if (!inside && lateral < room) {
        const float radius = static_cast<float>(rng.Range(0.2, 0.45));
        p.posts.push_back({side == 0 ? lateral : -lateral, radius, uint32_t(TRACKGEN_TREE)});
      }
    }
  }
  // The legs of the start and finish gantries are solid too.
  const size_t gantries[2] = {circuit ? size_t(TRACKGEN_CIRCUIT_START) : size_t(TRACKGEN_RUNOFF_POINTS),
                              circuit ? size_t(TRACKGEN_CIRCUIT_START) : n - 1 - TRACKGEN_RUNOFF_POINTS};
  for (int g = 0; g < (gantries[0] == gantries[1] ? 1 : 2); ++g) {
    TRACKGEN_POINT& p = road.points[gantries[g] % n];
    const float lateral = p.halfWidth + float(TRACKGEN_GANTRY_ROOM_CM) * 0.01f;
    for (float sign : {1.0f, -1.0f}) {
      // Clear of any tree there.
      auto& posts = p.posts;
      posts.erase(std::remove_if(posts.begin(), posts.end(),
                                 [&](const TRACKGEN_POST_SPEC& q) { return q.lateral * sign > 0; }),
                  posts.end());
      posts.push_back({sign * lateral, TRACKGEN_GANTRY_LEG_RADIUS, uint32_t(TRACKGEN_POST)});
    }
  }
  trackgen_AddRoadsidePosts(&road, gantries[0] % n, gantries[1] % n);
  return road;
}

}  // namespace

size_t trackgen_PointCount(const TRACK_INFO& track) {
  const size_t raced = std::max<size_t>(16, static_cast<size_t>(std::lround(PlannedLength(track) / kSpacing)));
  // A stage: start and finish points with the raced length between them
  // and the run-off zones outside.
  return (track.circuitFlags & 1) ? raced : raced + 2 * TRACKGEN_RUNOFF_POINTS + 1;
}

TRACKGEN_ROAD trackgen_Road(const TRACK_INFO& track) {
  std::string reasons;
  for (int attempt = 0; attempt < 8; ++attempt) {
    TRACKGEN_ROAD road = MakeRoad(track, attempt);
    std::string why = road.error.empty() ? trackgen_Check(track, road) : road.error;
    if (why.empty()) return road;
    reasons = why;
  }
  TRACKGEN_ROAD refused;
  refused.closed = (track.circuitFlags & 1) != 0;
  char head[64];
  std::snprintf(head, sizeof head, "track %u/%u: ", track_Location(&track), track_Number(&track));
  refused.error = head + reasons;
  return refused;
}

void trackgen_SurfaceMetres(const TRACKGEN_ROAD& road, double metres[7]) {
  for (int k = 0; k < 7; ++k) metres[k] = 0.0;
  const size_t n = road.points.size();
  const size_t first = road.closed ? 0 : std::min<size_t>(n, TRACKGEN_RUNOFF_POINTS);
  const size_t last = road.closed ? n : (n > TRACKGEN_RUNOFF_POINTS ? n - TRACKGEN_RUNOFF_POINTS - 1 : 0);
  const double step = road.closed && n ? road.length / static_cast<double>(n) : kSpacing;
  for (size_t i = first; i < last; ++i) {
    int k = 0;
    switch (road.points[i].roadSurface) {
      case TRACKGEN_GRAVEL: k = 1; break;
      case TRACKGEN_DIRT: k = 2; break;
      case TRACKGEN_SNOW: k = 3; break;
      case TRACKGEN_ICE: k = 4; break;
      case TRACKGEN_COBBLES: k = 5; break;
      case TRACKGEN_SAND: k = 6; break;
      default: k = 0; break;
    }
    metres[k] += step;
  }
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

namespace {

// Column c's lateral distance on a point's cross-section: the -across wall
// and the starts of its side pieces, the road edges, then the +across side.
// A side with fewer pieces has its missing columns at its wall.
void SectionLaterals(const TRACKGEN_POINT& p, double out[TRACKGEN_COLUMNS], uint32_t surface[TRACKGEN_STRIPS],
                     uint32_t wall[2]) {
  for (int side = 0; side < 2; ++side) {
    const std::vector<TRACKGEN_PIECE>& pieces = p.sides[side];
    size_t slopes = 0;
    while (slopes < pieces.size() && !pieces[slopes].wall) ++slopes;
    const double wallAt = slopes < pieces.size() ? pieces[slopes].start : (slopes ? pieces.back().start + 1.0 : p.halfWidth);
    const uint32_t wallSurface = slopes < pieces.size() ? pieces[slopes].surface : uint32_t(TRACKGEN_WALL);
    double lat[4];
    uint32_t surf[3];
    lat[0] = p.halfWidth;
    for (int k = 1; k < 4; ++k) lat[k] = size_t(k) < slopes ? std::min<double>(pieces[size_t(k)].start, wallAt) : wallAt;
    lat[3] = wallAt;
    for (int k = 0; k < 3; ++k)
      surf[k] = size_t(k) < slopes ? pieces[size_t(k)].surface : (slopes ? pieces[slopes - 1].surface : wallSurface);
    const double sigma = side == 0 ? 1.0 : -1.0;
    for (int k = 0; k < 4; ++k) out[side == 0 ? 4 + k : 3 - k] = sigma * lat[k];
    for (int k = 0; k < 3; ++k) surface[side == 0 ? 4 + k : 2 - k] = surf[k];
    wall[side == 0 ? 1 : 0] = wallSurface;
  }
  surface[TRACKGEN_ROAD_STRIP] = p.roadSurface;
}

// A cross-section's point at a lateral distance, moved along the road onto
// the point's line across it (the frame's across vector leans along the
// road on a grade).
void SectionPoint(const TRACKGEN_POINT& p, const double N[3], const double A[3], double lateral, double out[3]) {
  const double h = trackgen_GroundHeight(p, lateral);
  for (int k = 0; k < 3; ++k) out[k] = p.pos[k] + A[k] * lateral + N[k] * h;
  const double ahead = (out[0] - p.pos[0]) * p.uz - (out[2] - p.pos[2]) * p.ux;
  out[0] -= ahead * p.uz;
  out[2] += ahead * p.ux;
}

double Cross2(const double* a, const double* b, const double* c) {
  return (b[0] - a[0]) * (c[2] - a[2]) - (b[2] - a[2]) * (c[0] - a[0]);
}

// Plane through a face, normal up: a x + b y + c z = d (world coordinates).
void FacePlane(const TRACKGEN_FACE& f, double n[4]) {
  const double e1[3] = {f.v[1][0] - f.v[0][0], f.v[1][1] - f.v[0][1], f.v[1][2] - f.v[0][2]};
  const double e2[3] = {f.v[2][0] - f.v[0][0], f.v[2][1] - f.v[0][1], f.v[2][2] - f.v[0][2]};
  n[0] = e1[1] * e2[2] - e1[2] * e2[1];
  n[1] = e1[2] * e2[0] - e1[0] * e2[2];
  n[2] = e1[0] * e2[1] - e1[1] * e2[0];
  const double l = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  for (int k = 0; k < 3; ++k) n[k] /= l;
  if (n[1] < 0)
    for (int k = 0; k < 3; ++k) n[k] = -n[k];
  n[3] = n[0] * f.v[0][0] + n[1] * f.v[0][1] + n[2] * f.v[0][2];
}

// Height of q above the plane through a, b and c.
double HeightAbove(const double* a, const double* b, const double* c, const double* q) {
  const double e1[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
  const double e2[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
  const double n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
  if (std::fabs(n[1]) < 1e-12) return 0.0;
  return (q[1] - a[1]) + (n[0] * (q[0] - a[0]) + n[2] * (q[2] - a[2])) / n[1];
}

// A node of plane (n, d) in world coordinates, made relative to an origin.
WCOLW_NODE NodeAt(const double n[3], double d, const double origin[3], uint32_t surface) {
  const double rel = d - (n[0] * origin[0] + n[1] * origin[1] + n[2] * origin[2]);
  return WCOLW_NODE{float(n[0]), float(n[1]), float(n[2]), float(rel), 0, 0, surface};
}

// The vertical plane through a and b whose positive side holds inside.
void VerticalPlane(const double* a, const double* b, const double* inside, double n[3], double* d) {
  double nx = b[2] - a[2], nz = -(b[0] - a[0]);
  const double l = std::hypot(nx, nz);
  nx /= l;
  nz /= l;
  if (nx * (inside[0] - a[0]) + nz * (inside[2] - a[2]) < 0) {
    nx = -nx;
    nz = -nz;
  }
  n[0] = nx;
  n[1] = 0.0;
  n[2] = nz;
  *d = nx * a[0] + nz * a[2];
}

void Centroid(const TRACKGEN_FACE& f, double c[3]) {
  for (int k = 0; k < 3; ++k) c[k] = (f.v[0][k] + f.v[1][k] + f.v[2][k]) / 3.0;
}

// Each side strip's solid a couple of millimetres lower than the one inside
// it, in every segment alike (so the ground still joins across the lines),
// so that where two faces nearly meet in a plane the inner one's surface is
// found.
double StripLowering(int strip) { return 0.002 * std::abs(strip - TRACKGEN_ROAD_STRIP); }

// Whether every face's plane lies on or below every vertex of the faces:
// then the ground folds upward everywhere over them and its open space is
// the intersection of the faces' upper sides.
bool FoldsUpward(const std::vector<const TRACKGEN_FACE*>& faces) {
  for (const TRACKGEN_FACE* f : faces) {
    double pl[4];
    FacePlane(*f, pl);
    for (const TRACKGEN_FACE* g : faces)
      for (int k = 0; k < 3; ++k)
        if (pl[0] * g->v[k][0] + pl[1] * g->v[k][1] + pl[2] * g->v[k][2] - pl[3] < -0.0005) return false;
  }
  return true;
}

// The tree of one segment from its stretch. The strips are grouped into
// runs over which the ground folds upward (a ditch beside the road starts
// a new run at the road's edge); each run is a chain of its faces, the
// first and the last run's chains end with their walls, and vertical planes
// through the column lines between the runs choose the run. A strip whose
// two faces lie in one plane is one node. The ground is continuous across
// the column lines, so a point always enters the solid through a face or a
// wall.
void SegmentNodes(const TRACKGEN_STRETCH& st, const double origin[3], std::vector<WCOLW_NODE>* nodes) {
  std::vector<const TRACKGEN_FACE*> faces[TRACKGEN_STRIPS];
  for (const TRACKGEN_FACE& f : st.faces) faces[f.strip].push_back(&f);
  std::vector<std::vector<int>> runs;
  std::vector<const TRACKGEN_FACE*> runFaces;
  for (int j = 0; j < TRACKGEN_STRIPS; ++j) {
    if (faces[j].empty()) continue;
    if (!runs.empty()) {
      std::vector<const TRACKGEN_FACE*> grown = runFaces;
      grown.insert(grown.end(), faces[j].begin(), faces[j].end());
      if (FoldsUpward(grown)) {
        runs.back().push_back(j);
        runFaces = std::move(grown);
        continue;
      }
    }
    runs.push_back({j});
    runFaces = faces[j];
  }
  if (runs.empty()) return;
  double n[3], d;
  auto wallNode = [&](int w) {
    const int c = w == 0 ? 0 : TRACKGEN_COLUMNS - 1;
    VerticalPlane(st.section[0][c], st.section[1][c], origin, n, &d);
    nodes->push_back(NodeAt(n, d, origin, st.wallSurface[w]));
  };
  for (size_t r = 0; r < runs.size(); ++r) {
    const bool last = r + 1 == runs.size();
    size_t split = 0;
    if (!last) {
      // The column line after the run: its front side holds the run.
      const int column = runs[r].back() + 1;
      double inside[3];
      Centroid(*faces[runs[r].back()][0], inside);
      VerticalPlane(st.section[0][column], st.section[1][column], inside, n, &d);
      split = nodes->size();
      nodes->push_back(NodeAt(n, d, origin, faces[runs[r].back()][0]->surface));
    }
    const size_t chain = nodes->size();
    for (int j : runs[r]) {
      const std::vector<const TRACKGEN_FACE*>& fs = faces[j];
      double first[4];
      FacePlane(*fs[0], first);
      for (size_t k = 0; k < fs.size(); ++k) {
        double pl[4];
        FacePlane(*fs[k], pl);
        if (k > 0) {
          bool flat = true;
          for (int v = 0; v < 3; ++v)
            flat = flat && std::fabs(first[0] * fs[k]->v[v][0] + first[1] * fs[k]->v[v][1] +
                                     first[2] * fs[k]->v[v][2] - first[3]) < 0.0005;
          if (flat) continue;
        }
        nodes->push_back(NodeAt(pl, pl[3] - StripLowering(j), origin, fs[k]->surface));
      }
    }
    if (r == 0) wallNode(0);
    if (last) wallNode(1);
    std::vector<WCOLW_NODE> links(nodes->begin() + long(chain), nodes->end());
    wcolw_Chain(&links);
    std::copy(links.begin(), links.end(), nodes->begin() + long(chain));
    if (!last) {
      (*nodes)[split].front = 1;
      (*nodes)[split].back = uint16_t(nodes->size() - split);
    }
  }
}

}  // namespace

void trackgen_Stretch(const TRACKGEN_ROAD& road, size_t i, TRACKGEN_STRETCH* out) {
  const size_t n = road.points.size();
  const TRACKGEN_POINT& p = road.points[i];
  TRACKGEN_POINT ahead;
  const TRACKGEN_POINT* q = nullptr;
  if (road.closed || i + 1 < n) {
    q = &road.points[(i + 1) % n];
  } else {
    ahead = p;
    const double fh = std::hypot(p.forward[0], p.forward[2]);
    for (int k = 0; k < 3; ++k) ahead.pos[k] += p.forward[k] / fh * kSpacing;
    q = &ahead;
  }
  uint32_t nextSurface[TRACKGEN_STRIPS], nextWall[2];
  SectionLaterals(p, out->lateral[0], out->stripSurface, out->wallSurface);
  SectionLaterals(*q, out->lateral[1], nextSurface, nextWall);
  const TRACKGEN_POINT* ends[2] = {&p, q};
  for (int e = 0; e < 2; ++e) {
    double N[3], A[3];
    trackgen_Frame(*ends[e], N, A);
    for (int c = 0; c < TRACKGEN_COLUMNS; ++c) SectionPoint(*ends[e], N, A, out->lateral[e][c], out->section[e][c]);
  }
  out->faces.clear();
  out->folds = 0;
  for (int j = 0; j < TRACKGEN_STRIPS; ++j) {
    const double* a = out->section[0][j];
    const double* b = out->section[0][j + 1];
    const double* d = out->section[1][j];
    const double* e = out->section[1][j + 1];
    // Split along the diagonal that folds the two halves upward: the
    // fourth corner lies above the plane of the other three.
    const bool bd = HeightAbove(a, b, d, e) >= 0.0;
    const double* tri[2][3] = {{a, b, bd ? d : e}, {bd ? b : a, e, d}};
    for (int t = 0; t < 2; ++t) {
      const double area = 0.5 * std::fabs(Cross2(tri[t][0], tri[t][1], tri[t][2]));
      if (area < 0.01) continue;  // a strip that starts or ends at its wall
      TRACKGEN_FACE f{};
      f.surface = out->stripSurface[j];
      f.strip = j;
      for (int k = 0; k < 3; ++k) std::copy(tri[t][k], tri[t][k] + 3, f.v[k]);
      // Listed inner corner first, then outward, then along the road, a
      // face is up-facing (clockwise in x/z); the other way round the
      // strip has folded over itself.
      if (Cross2(f.v[0], f.v[1], f.v[2]) > 0) {
        for (int k = 0; k < 3; ++k) std::swap(f.v[1][k], f.v[2][k]);
        ++out->folds;
      }
      out->faces.push_back(f);
    }
  }
}

bool trackgen_SurfacePoint(const TRACKGEN_ROAD& road, size_t i, double f, double lateral, double out[3]) {
  TRACKGEN_STRETCH st;
  trackgen_Stretch(road, i, &st);
  // The column pair on each line that holds the lateral distance.
  double xz[2][3];
  for (int e = 0; e < 2; ++e) {
    int c = 0;
    while (c + 2 < TRACKGEN_COLUMNS && st.lateral[e][c + 1] < lateral) ++c;
    const double span = st.lateral[e][c + 1] - st.lateral[e][c];
    const double t = span > 1e-9 ? std::clamp((lateral - st.lateral[e][c]) / span, 0.0, 1.0) : 0.0;
    for (int k = 0; k < 3; ++k) xz[e][k] = st.section[e][c][k] + t * (st.section[e][c + 1][k] - st.section[e][c][k]);
  }
  for (int k = 0; k < 3; ++k) out[k] = xz[0][k] + f * (xz[1][k] - xz[0][k]);
  for (const TRACKGEN_FACE& face : st.faces) {
    const double w0 = Cross2(face.v[1], face.v[2], out), w1 = Cross2(face.v[2], face.v[0], out),
                 w2 = Cross2(face.v[0], face.v[1], out);
    const double eps = 1e-9;
    if (w0 <= eps && w1 <= eps && w2 <= eps) {
      double pl[4];
      FacePlane(face, pl);
      out[1] = (pl[3] - pl[0] * out[0] - pl[2] * out[2]) / pl[1];
      return true;
    }
  }
  return false;
}

std::vector<uint8_t> trackgen_CollisionMap(const TRACKGEN_ROAD& road, std::string* error) {
  WCOLW_MAP map;
  map.closed = road.closed;
  map.segments.reserve(road.points.size());
  TRACKGEN_STRETCH st;
  for (size_t i = 0; i < road.points.size(); ++i) {
    const TRACKGEN_POINT& p = road.points[i];
    WCOLW_SEGMENT seg{};
    for (int k = 0; k < 3; ++k) seg.origin[k] = static_cast<float>(p.pos[k]);
    seg.ux = static_cast<float>(p.ux);
    seg.uz = static_cast<float>(p.uz);
    seg.halfWidth = p.halfWidth;
    const double* F = p.forward;
    trackgen_Stretch(road, i, &st);
    SegmentNodes(st, p.pos, &seg.nodes);
    const double fh = std::hypot(F[0], F[2]);
    for (const TRACKGEN_POST_SPEC& post : p.posts) {
      // One metre ahead of the origin, inside this segment's stretch.
      float cx = static_cast<float>(post.lateral * p.ux + F[0] / fh);
      float cz = static_cast<float>(post.lateral * p.uz + F[2] / fh);
      seg.circles.push_back({cx, cz, post.radius, post.surface});
    }
    map.segments.push_back(std::move(seg));
  }
  // The format names a segment's first node and circle with 16 bits.
  size_t nodes = 0, circles = 0;
  for (const WCOLW_SEGMENT& seg : map.segments) {
    if (nodes > 0xFFFF || circles > 0xFFFF) break;
    nodes += seg.nodes.size();
    circles += seg.circles.size();
  }
  if (nodes > 0xFFFF || circles > 0xFFFF) {
    if (error) {
      char why[160];
      std::snprintf(why, sizeof why,
                    "%zu segments need more than 65535 %s: the map's 16-bit first indices cannot name them",
                    road.points.size(), nodes > 0xFFFF ? "nodes" : "circles");
      *error = why;
    }
    return {};
  }
  std::vector<uint8_t> image = wcolw_Write(map);
  if (image.empty() && error) *error = "the map does not fit its format";
  return image;
}
