// Track-side cameras on the drawn world.
#include "tools/databuild/CameraSight.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "tools/databuild/WorldGen.h"

namespace {

// The world as it is drawn (variant 0's triangles, which every light
// shares), in columns of a grid for the sight lines.
class SCENE {
 public:
  SCENE(const TRACKGEN_ROAD& road, uint32_t location, const PROPGEN_MARKS& marks)
      : road_(road), world_(worldgen_World(road, location, 0, &marks)) {
    for (uint32_t s = 0; s < world_.segments.size(); ++s) {
      const GEO_LEVEL& l = world_.segments[s];
      for (uint32_t t = 0; t < l.triangles.size(); ++t) {
        double lo[2] = {1e30, 1e30}, hi[2] = {-1e30, -1e30};
        for (int c = 0; c < 3; ++c) {
          const float* v = &l.vertices[3 * l.triangles[t].vertex[c]];
          lo[0] = std::min(lo[0], double(v[0]));
          hi[0] = std::max(hi[0], double(v[0]));
          lo[1] = std::min(lo[1], double(v[2]));
          hi[1] = std::max(hi[1], double(v[2]));
        }
        // The far backdrop never stands between a camera and its road.
        if (hi[0] - lo[0] > 200.0 || hi[1] - lo[1] > 200.0) continue;
        for (int64_t bz = Cell(lo[1]); bz <= Cell(hi[1]); ++bz)
          for (int64_t bx = Cell(lo[0]); bx <= Cell(hi[0]); ++bx) cells_[Key(bx, bz)].push_back({s, t});
      }
    }
  }

  // The highest drawn ground (textured) over (x, z), false when there is
  // none, and the highest prop there (-1e30 when none).
  bool Top(double x, double z, double* y, double* prop) const {
    *prop = -1e30;
    const auto it = cells_.find(Key(Cell(x), Cell(z)));
    if (it == cells_.end()) return false;
    bool found = false;
    for (const TRI& r : it->second) {
      const GEO_LEVEL& l = world_.segments[r.segment];
      const GEO_TRIANGLE& t = l.triangles[r.triangle];
      const float* a = &l.vertices[3 * t.vertex[0]];
      const float* b = &l.vertices[3 * t.vertex[1]];
      const float* c = &l.vertices[3 * t.vertex[2]];
      const double d = (b[0] - a[0]) * (c[2] - a[2]) - (c[0] - a[0]) * (b[2] - a[2]);
      // Upright faces (walls, tape, the sides of trunks) are over nothing.
      const double e1[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]}, e2[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
      const double area = std::sqrt(std::pow(e1[1] * e2[2] - e1[2] * e2[1], 2) + std::pow(e1[0] * e2[1] - e1[1] * e2[0], 2) +
                                    d * d);
      if (std::fabs(d) < 0.1 * area || std::fabs(d) < 1e-9) continue;
      const double u = ((x - a[0]) * (c[2] - a[2]) - (c[0] - a[0]) * (z - a[2])) / d;
      const double v = ((b[0] - a[0]) * (z - a[2]) - (x - a[0]) * (b[2] - a[2])) / d;
      if (u < 0.0 || v < 0.0 || u + v > 1.0) continue;
      const double h = a[1] + u * (b[1] - a[1]) + v * (c[1] - a[1]);
      if (!t.texture) {
        *prop = std::max(*prop, h);
      } else if (!found || h > *y) {
        *y = h;
        found = true;
      }
    }
    return found;
  }

  // The highest prop within r of (x, z) (-1e30 when none).
  double PropNear(double x, double z, double r) const {
    double highest = -1e30, y = 0.0, prop = 0.0;
    const double around[5][2] = {{0, 0}, {r, 0}, {-r, 0}, {0, r}, {0, -r}};
    for (const auto& d : around)
      if (Top(x + d[0], z + d[1], &y, &prop)) highest = std::max(highest, prop);
    return highest;
  }

  // Whether the segment from a to b crosses no drawn triangle.
  bool Sees(const double a[3], const double b[3]) const {
    ++stamp_;
    const double len = std::hypot(b[0] - a[0], b[2] - a[2]);
    const int steps = std::max(1, int(std::ceil(len / (0.5 * kCell))));
    for (int s = 0; s <= steps; ++s) {
      const double f = double(s) / double(steps);
      const int64_t cx = Cell(a[0] + (b[0] - a[0]) * f), cz = Cell(a[2] + (b[2] - a[2]) * f);
      for (int64_t dz = -1; dz <= 1; ++dz)
        for (int64_t dx = -1; dx <= 1; ++dx) {
          const auto it = cells_.find(Key(cx + dx, cz + dz));
          if (it == cells_.end()) continue;
          for (const TRI& r : it->second) {
            const GEO_LEVEL& l = world_.segments[r.segment];
            uint32_t& seen = seen_[uint64_t(r.segment) << 32 | r.triangle];
            if (seen == stamp_) continue;
            seen = stamp_;
            const GEO_TRIANGLE& t = l.triangles[r.triangle];
            if (cameragen_SegmentCrossesTriangle(&l.vertices[3 * t.vertex[0]], &l.vertices[3 * t.vertex[1]],
                                                 &l.vertices[3 * t.vertex[2]], a, b))
              return false;
          }
        }
    }
    return true;
  }

  // The road at a point, a car's height over its middle; the sight ends
  // two metres short of it, where the car itself is.
  void Target(const double eye[3], uint32_t i, double out[3]) const {
    const TRACKGEN_POINT& p = road_.points[i];
    double t[3] = {p.pos[0], p.pos[1] + 1.0, p.pos[2]};
    const double len = std::sqrt((t[0] - eye[0]) * (t[0] - eye[0]) + (t[1] - eye[1]) * (t[1] - eye[1]) +
                                 (t[2] - eye[2]) * (t[2] - eye[2]));
    const double k = len > 2.0 ? (len - 2.0) / len : 0.0;
    for (int c = 0; c < 3; ++c) out[c] = eye[c] + (t[c] - eye[c]) * k;
  }

 private:
  struct TRI {
    uint32_t segment, triangle;
  };
  static constexpr double kCell = 8.0;
  static int64_t Cell(double v) { return int64_t(std::floor(v / kCell)); }
  static int64_t Key(int64_t bx, int64_t bz) { return (bx << 32) ^ (bz & 0xFFFFFFFFll); }

  const TRACKGEN_ROAD& road_;
  GEO_WORLD world_;
  std::unordered_map<int64_t, std::vector<TRI>> cells_;
  mutable std::unordered_map<uint64_t, uint32_t> seen_;
  mutable uint32_t stamp_ = 0;
};

uint32_t Middle(const CAMERA_VIEW& v, uint32_t n) {
  const uint32_t span = (uint32_t(v.last) + n - v.first) % n;
  return (v.first + span / 2) % n;
}

bool TrackSide(const CAMERAGEN_VIEWS& views, size_t k) {
  return views.kinds[k] != CAMERAGEN_RIDE && views.views[k].type == CAMERA_VIEW_LOOK_AT;
}

}  // namespace

void cameragen_Settle(const TRACKGEN_ROAD& road, uint32_t location, const PROPGEN_MARKS& marks, CAMERAGEN_VIEWS* views) {
  const uint32_t n = uint32_t(road.points.size());
  if (n < 2) return;
  const SCENE scene(road, location, marks);
  for (size_t k = 0; k < views->views.size(); ++k) {
    if (!TrackSide(*views, k)) continue;
    CAMERA_VIEW& v = views->views[k];
    const TRACKGEN_POINT& p = road.points[views->anchors[k] % n];
    // Where it was put: its side, distance and eye height over the
    // cross-section's ground.
    const double lateral = (v.a[0] - p.pos[0]) * p.ux + (v.a[2] - p.pos[2]) * p.uz;
    const double side = lateral >= 0.0 ? 1.0 : -1.0;
    float g[3];
    worldgen_GroundPoint(p, lateral, g);
    const double eye = std::clamp(double(v.a[1]) - double(g[1]), 1.5, 4.0);
    const double away = std::fabs(lateral);
    // Tried in turn: its own place, then higher, nearer the road, and the
    // other side, always on the drawn ground and never under a prop; the
    // first that sees is taken, else the first on the ground.
    double best[3] = {v.a[0], v.a[1], v.a[2]};
    bool found = false, grounded = false;
    for (int shift : {0, -2, 2, -4, 4, -8, 8}) {
      const int64_t at = int64_t(views->anchors[k] % n) + shift;
      const TRACKGEN_POINT& q = road.points[road.closed ? size_t((at + n) % n) : size_t(std::clamp<int64_t>(at, 0, n - 1))];
      for (double s : {side, -side}) {
        for (double out : {away, double(q.halfWidth) + 3.0, away + 6.0, double(q.halfWidth) + 1.5, double(q.halfWidth) + 12.0}) {
          // As the view file stores it.
          const double x = float(q.pos[0] + s * out * q.ux), z = float(q.pos[2] + s * out * q.uz);
          double y = 0.0, prop = 0.0;
          if (!scene.Top(x, z, &y, &prop)) continue;
          prop = scene.PropNear(x, z, 1.5);  // clear of the props round about
          for (double up : {0.0, 2.0, 4.0, 7.0, 11.0, 16.0}) {
            const double at[3] = {x, float(y + eye + up), z};
            if (prop > at[1] - 0.5) continue;  // in or under a prop
            if (!grounded) {
              std::copy(at, at + 3, best);
              grounded = true;
            }
            double target[3];
            scene.Target(at, Middle(v, n), target);
            if (scene.Sees(at, target)) {
              std::copy(at, at + 3, best);
              found = true;
              break;
            }
          }
          if (found) break;
        }
        if (found) break;
      }
      if (found) break;
    }
    for (int c = 0; c < 3; ++c) v.a[c] = v.b[c] = float(best[c]);
  }
}

CAMERAGEN_SIGHT cameragen_CheckSight(const TRACKGEN_ROAD& road, uint32_t location, const PROPGEN_MARKS& marks,
                                     const CAMERAGEN_VIEWS& views) {
  CAMERAGEN_SIGHT sight{};
  const uint32_t n = uint32_t(road.points.size());
  if (n < 2) return sight;
  const SCENE scene(road, location, marks);
  for (size_t k = 0; k < views.views.size(); ++k) {
    if (!TrackSide(views, k)) continue;
    const CAMERA_VIEW& v = views.views[k];
    const double at[3] = {v.a[0], v.a[1], v.a[2]};
    double y = 0.0, prop = 0.0;
    if (!scene.Top(at[0], at[2], &y, &prop) || y > at[1] - 0.5 || prop > at[1] - 0.5) ++sight.underGround;
    double target[3];
    scene.Target(at, Middle(v, n), target);
    if (!scene.Sees(at, target)) ++sight.blind;
  }
  return sight;
}

bool cameragen_SegmentCrossesTriangle(const float* v0, const float* v1, const float* v2, const double a[3],
                                      const double b[3]) {
  double e1[3], e2[3], d[3], s[3];
  for (int k = 0; k < 3; ++k) e1[k] = v1[k] - v0[k], e2[k] = v2[k] - v0[k], d[k] = b[k] - a[k], s[k] = a[k] - v0[k];
  const double p[3] = {d[1] * e2[2] - d[2] * e2[1], d[2] * e2[0] - d[0] * e2[2], d[0] * e2[1] - d[1] * e2[0]};
  const double det = e1[0] * p[0] + e1[1] * p[1] + e1[2] * p[2];
  if (std::fabs(det) < 1e-12) return false;
  const double u = (s[0] * p[0] + s[1] * p[1] + s[2] * p[2]) / det;
  if (u < 0.0 || u > 1.0) return false;
  const double q[3] = {s[1] * e1[2] - s[2] * e1[1], s[2] * e1[0] - s[0] * e1[2], s[0] * e1[1] - s[1] * e1[0]};
  const double v = (d[0] * q[0] + d[1] * q[1] + d[2] * q[2]) / det;
  if (v < 0.0 || u + v > 1.0) return false;
  const double t = (e2[0] * q[0] + e2[1] * q[1] + e2[2] * q[2]) / det;
  return t > 0.0 && t < 1.0;
}
