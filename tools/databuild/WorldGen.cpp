// Track worlds along the road description.
#include "tools/databuild/WorldGen.h"

#include "tools/databuild/GroundTextures.h"
#include "tools/databuild/MeshBuild.h"
#include "tools/databuild/PropDressing.h"
#include "tools/databuild/PropTextures.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <map>

namespace {

// Lay-out of the worlds: road segments of eight stretches in cells of the
// engine's grid, the ground around them on a grid of its own.
const int kPointsPerSegment = 8;
const float kCellSize = 64.0f;
const double kSpacing = double(TRACKGEN_SPACING_CM) * 0.01;  // metres between points

// The first texture numbers of every world; the surfaces' other textures
// follow in the order the world first uses them.
enum { TEX_ROAD = 1, TEX_VERGE = 2, TEX_TERRAIN = 3, TEX_TREE = 4, TEX_POST = 5 };

// The number of a texture in a world's list, added when new.
uint32_t TextureNumber(std::vector<std::string>* names, const char* name) {
  const auto it = std::find(names->begin(), names->end(), name);
  if (it != names->end()) return uint32_t(it - names->begin()) + 1;
  names->push_back(name);
  return uint32_t(names->size());
}

// The hills round a track: how far out from the road they start, and how
// deep they run.
const float kBackdropGap = 250.0f;
const float kBackdropDepth = 300.0f;
const int kSectors = 96;

// The ground: a height field of coarse cells round the whole track, and in
// the coarse cells near the road a fine grid of kTile x kTile cells. The
// road's walls stand on it; under the road and its sides the field is
// carved below the road, which lies on top of it.
constexpr double kFine = 16.0;
const int kTile = 5;
const double kCoarse = kFine * kTile;
constexpr double kNear = 56.0;          // coarse cells this close to a road point are fine
constexpr double kCarveReach = 23.0;    // the field is carved this far beyond a road's walls
const double kCoarseMargin = 4.0 * kCoarse;
// A face of the field that reaches between the walls has all its corners
// within a cell's diagonal of them, so all are carved; and no carved vertex
// reaches the coarse cells, where the field must meet the coarse one.
static_assert(kCarveReach > 1.414 * kFine, "carving must reach a cell's diagonal beyond the walls");
static_assert(30.0 + kCarveReach < kNear, "the widest road's carving must stay inside the fine cells");

// Heights of the hills beside the road, by location.
const double kHillHeight[7] = {8.0, 8.0, 16.0, 10.0, 6.0, 8.0, 20.0};

double Lattice(int64_t x, int64_t z, uint32_t seed) {
  uint32_t h = uint32_t(x) * 374761393u + uint32_t(z) * 668265263u + seed * 2246822519u;
  h = (h ^ (h >> 13)) * 1274126177u;
  return double((h ^ (h >> 16)) & 0xFFFF) / 65535.0;
}

// Smooth value noise in 0..1 on a lattice of the given size in metres.
double Noise(double x, double z, double size, uint32_t seed) {
  const double fx = x / size, fz = z / size;
  const int64_t ix = int64_t(std::floor(fx)), iz = int64_t(std::floor(fz));
  double tx = fx - double(ix), tz = fz - double(iz);
  tx = tx * tx * (3 - 2 * tx);
  tz = tz * tz * (3 - 2 * tz);
  const double a = Lattice(ix, iz, seed), b = Lattice(ix + 1, iz, seed), c = Lattice(ix, iz + 1, seed),
               d = Lattice(ix + 1, iz + 1, seed);
  return (a + (b - a) * tx) + ((c + (d - c) * tx) - (a + (b - a) * tx)) * tz;
}

double Smoothstep(double t) {
  t = std::clamp(t, 0.0, 1.0);
  return t * t * (3 - 2 * t);
}

struct ROAD_NEAR {
  double wall[2];    // lateral distance of the walls, [0] towards +across
  double wallTop[2]; // ground height at each wall above the road point
  double lowest;     // below the lowest point of the cross-section
  double reach;      // the outer wall's distance and the carving beyond it
  bool valley[2];    // a mountain road's parapet: the ground falls away beyond it
};

class GROUND {
 public:
  GROUND(const TRACKGEN_ROAD& road, uint32_t location) : road_(road), location_(location) {
    const size_t n = road.points.size();
    double lo[2] = {1e30, 1e30}, hi[2] = {-1e30, -1e30};
    lowestRoad_ = 1e30;
    near_.resize(n);
    for (size_t i = 0; i < n; ++i) {
      const TRACKGEN_POINT& p = road.points[i];
      lo[0] = std::min(lo[0], p.pos[0]);
      lo[1] = std::min(lo[1], p.pos[2]);
      hi[0] = std::max(hi[0], p.pos[0]);
      hi[1] = std::max(hi[1], p.pos[2]);
      ROAD_NEAR& r = near_[i];
      for (int side = 0; side < 2; ++side) {
        r.wall[side] = p.halfWidth;
        for (const TRACKGEN_PIECE& piece : p.sides[side])
          if (piece.wall) {
            r.wall[side] = piece.start;
            break;
          }
        r.wallTop[side] = trackgen_GroundHeight(p, side == 0 ? r.wall[side] : -r.wall[side]);
        r.valley[side] = location == LOCATION_GRANCANARIA && r.wall[side] - p.halfWidth < 2.4;
      }
      // Below the lowest point of the cross-section: a road edge, the
      // bottom of a ditch or, on a banked road, the foot of a wall on its
      // low side.
      r.lowest = p.pos[1];
      for (int side = 0; side < 2; ++side) {
        const double sigma = side == 0 ? 1.0 : -1.0;
        std::vector<double> laterals{double(p.halfWidth), r.wall[side]};
        for (const TRACKGEN_PIECE& piece : p.sides[side])
          if (piece.start < r.wall[side]) laterals.push_back(piece.start);
        for (double lateral : laterals) {
          float g[3];
          worldgen_GroundPoint(p, sigma * lateral, g);
          r.lowest = std::min(r.lowest, double(g[1]));
        }
      }
      r.lowest -= 0.5;
      r.reach = std::max(r.wall[0], r.wall[1]) + kCarveReach;
      lowestRoad_ = std::min(lowestRoad_, p.pos[1]);
      buckets_[Key(p.pos[0], p.pos[2])].push_back(uint32_t(i));
    }
    for (int k = 0; k < 2; ++k) {
      boxLo_[k] = lo[k];
      boxHi_[k] = hi[k];
    }
    base_ = lowestRoad_ - 1.0;
    x0_ = std::floor((lo[0] - kCoarseMargin) / kCoarse) * kCoarse;
    z0_ = std::floor((lo[1] - kCoarseMargin) / kCoarse) * kCoarse;
    cx_ = int(std::ceil((hi[0] + kCoarseMargin - x0_) / kCoarse));
    cz_ = int(std::ceil((hi[1] + kCoarseMargin - z0_) / kCoarse));
    // Coarse heights: the mean height of the road round about, hills
    // growing away from it, the outermost ring down on the plain.
    coarse_.assign(size_t(cx_ + 1) * size_t(cz_ + 1), base_);
    const size_t stride = std::max<size_t>(1, n / 400);
    for (int j = 1; j < cz_; ++j)
      for (int i = 1; i < cx_; ++i) {
        const double x = x0_ + i * kCoarse, z = z0_ + j * kCoarse;
        double sum = 0.0, weight = 0.0, nearest = 1e30;
        for (size_t k = 0; k < n; k += stride) {
          const double dx = road.points[k].pos[0] - x, dz = road.points[k].pos[2] - z;
          const double d2 = dx * dx + dz * dz;
          const double w = 1.0 / (d2 + 90.0 * 90.0);
          sum += w * road.points[k].pos[1];
          weight += w;
          nearest = std::min(nearest, d2);
        }
        const double d = std::sqrt(nearest);
        const double hills = 1.6 * Hill(x, z) * Smoothstep((d - 40.0) / 200.0);
        coarse_[size_t(j) * size_t(cx_ + 1) + size_t(i)] = std::max(base_, sum / weight - 2.0 + hills);
      }
    // Fine where a road point lies within kNear (in x or z) of a cell.
    fine_.assign(size_t(cx_) * size_t(cz_), 0);
    for (const TRACKGEN_POINT& p : road.points) {
      const int i0 = int(std::floor((p.pos[0] - kNear - x0_) / kCoarse)), i1 = int(std::floor((p.pos[0] + kNear - x0_) / kCoarse));
      const int j0 = int(std::floor((p.pos[2] - kNear - z0_) / kCoarse)), j1 = int(std::floor((p.pos[2] + kNear - z0_) / kCoarse));
      for (int j = std::max(0, j0); j <= std::min(cz_ - 1, j1); ++j)
        for (int i = std::max(0, i0); i <= std::min(cx_ - 1, i1); ++i) fine_[size_t(j) * size_t(cx_) + size_t(i)] = 1;
    }
    // The hills round everything: in each direction from the middle
    // beyond the farthest road point that way.
    centre_[0] = 0.5 * (lo[0] + hi[0]);
    centre_[1] = 0.5 * (lo[1] + hi[1]);
    double far[kSectors];
    for (double& f : far) f = 0.0;
    for (const TRACKGEN_POINT& p : road.points) {
      const double dx = p.pos[0] - centre_[0], dz = p.pos[2] - centre_[1];
      const double a = std::atan2(dz, dx);
      const int s = int(std::floor((a + M_PI) / (2 * M_PI) * kSectors)) % kSectors;
      const double d = std::hypot(dx, dz);
      // A point counts for its sector and the two on each side, so that
      // the ring's straight edges between sectors stay clear of it.
      for (int k = -2; k <= 2; ++k) {
        double& f = far[(s + k + kSectors) % kSectors];
        f = std::max(f, d);
      }
    }
    for (int s = 0; s < kSectors; ++s) ringRadius_[s] = far[s] + kBackdropGap;
  }

  double Base() const { return base_; }
  const double* Centre() const { return centre_; }
  double RingRadius(int sector) const { return ringRadius_[(sector % kSectors + kSectors) % kSectors]; }
  // Angle of sector s's first edge (sectors start at -pi).
  static double SectorAngle(int s) { return -M_PI + 2.0 * M_PI * double(s) / double(kSectors); }
  int CoarseX() const { return cx_; }
  int CoarseZ() const { return cz_; }
  bool Fine(int i, int j) const { return fine_[size_t(j) * size_t(cx_) + size_t(i)] != 0; }
  double X(int fi) const { return x0_ + fi * kFine; }
  double Z(int fj) const { return z0_ + fj * kFine; }

  double CoarseVertex(int i, int j) const { return coarse_[size_t(j) * size_t(cx_ + 1) + size_t(i)]; }
  // The coarse field under (x, z), on the two triangles each coarse cell
  // is drawn with (split from its low corner to its high one).
  double CoarseAt(double x, double z) const {
    const double fx = (x - x0_) / kCoarse, fz = (z - z0_) / kCoarse;
    const int i = std::clamp(int(std::floor(fx)), 0, cx_ - 1), j = std::clamp(int(std::floor(fz)), 0, cz_ - 1);
    const double tx = std::clamp(fx - i, 0.0, 1.0), tz = std::clamp(fz - j, 0.0, 1.0);
    const double a = CoarseVertex(i, j), b = CoarseVertex(i + 1, j), c = CoarseVertex(i + 1, j + 1),
                 d = CoarseVertex(i, j + 1);
    return tx >= tz ? a + (b - a) * tx + (c - b) * tz : a + (d - a) * tz + (c - d) * tx;
  }

  // The fine field at a vertex of the fine grid.
  double FineVertex(int fi, int fj) const { return HeightAt(X(fi), Z(fj)); }

  // The field at (x, z) as its vertices have it: carved below any road
  // within reach, rising from the road's walls into hills, easing into
  // the coarse field farther out.
  double HeightAt(double x, double z) const {
    const double coarse = CoarseAt(x, z);
    double best = 1e30, floor = 1e30;
    size_t nearest = SIZE_MAX;
    const int64_t bx = int64_t(std::floor(x / kBucket)), bz = int64_t(std::floor(z / kBucket));
    for (int64_t dz = -2; dz <= 2; ++dz)
      for (int64_t dx = -2; dx <= 2; ++dx) {
        const auto it = buckets_.find(BucketKey(bx + dx, bz + dz));
        if (it == buckets_.end()) continue;
        for (uint32_t k : it->second) {
          const TRACKGEN_POINT& p = road_.points[k];
          const double ex = x - p.pos[0], ez = z - p.pos[2];
          const double d2 = ex * ex + ez * ez;
          if (d2 < best) {
            best = d2;
            nearest = k;
          }
          if (d2 < near_[k].reach * near_[k].reach) floor = std::min(floor, near_[k].lowest);
        }
      }
    if (nearest == SIZE_MAX) return coarse;
    const TRACKGEN_POINT& p = road_.points[nearest];
    const ROAD_NEAR& r = near_[nearest];
    const double d = std::sqrt(best);
    const int side = (x - p.pos[0]) * p.ux + (z - p.pos[2]) * p.uz >= 0 ? 0 : 1;
    const double beyond = d - r.wall[side];
    // Beside the road the ground rises into hills; beyond a mountain road's
    // parapet it falls away into the valley.
    const double nearShape = r.valley[side]
                                 ? p.pos[1] - 1.0 - 14.0 * Smoothstep(beyond / 40.0)
                                 : p.pos[1] + r.wallTop[side] + 0.5 + Hill(x, z) * Smoothstep(beyond / 30.0);
    const double fade = Smoothstep((kNear - d) / 25.0);
    const double natural = coarse + (nearShape - coarse) * fade;
    return std::min(natural, floor);
  }

  // The field at (x, z) as its triangles draw it: between the vertices of
  // its fine or coarse cell, on the cell's two triangles.
  double DrawnAt(double x, double z) const {
    const int i = int(std::floor((x - x0_) / kCoarse)), j = int(std::floor((z - z0_) / kCoarse));
    if (i < 0 || j < 0 || i >= cx_ || j >= cz_ || !Fine(i, j)) return CoarseAt(x, z);
    const double fx = (x - x0_) / kFine, fz = (z - z0_) / kFine;
    const int fi = int(std::floor(fx)), fj = int(std::floor(fz));
    const double tx = fx - fi, tz = fz - fj;
    const double a = FineVertex(fi, fj), b = FineVertex(fi + 1, fj), c = FineVertex(fi + 1, fj + 1),
                 d = FineVertex(fi, fj + 1);
    return tx >= tz ? a + (b - a) * tx + (c - b) * tz : a + (d - a) * tz + (c - d) * tx;
  }

  // The road point nearest (x, z) within the buckets round it, and its
  // distance; SIZE_MAX when none is that close.
  size_t Nearest(double x, double z, double* distance) const {
    double best = 1e30;
    size_t nearest = SIZE_MAX;
    const int64_t bx = int64_t(std::floor(x / kBucket)), bz = int64_t(std::floor(z / kBucket));
    for (int64_t dz = -2; dz <= 2; ++dz)
      for (int64_t dx = -2; dx <= 2; ++dx) {
        const auto it = buckets_.find(BucketKey(bx + dx, bz + dz));
        if (it == buckets_.end()) continue;
        for (uint32_t k : it->second) {
          const double ex = x - road_.points[k].pos[0], ez = z - road_.points[k].pos[2];
          const double d2 = ex * ex + ez * ez;
          if (d2 < best) {
            best = d2;
            nearest = k;
          }
        }
      }
    *distance = std::sqrt(best);
    return nearest;
  }

  // Whether the road's box, grown by the hills' gap, keeps every road
  // point inside the ring of hills: the count of points outside it.
  uint32_t PointsUnderHills() const {
    uint32_t bad = 0;
    for (const TRACKGEN_POINT& p : road_.points) {
      const double dx = p.pos[0] - centre_[0], dz = p.pos[2] - centre_[1];
      const double a = std::atan2(dz, dx);
      const int s = int(std::floor((a + M_PI) / (2 * M_PI) * kSectors)) % kSectors;
      // The ring's inner edge in this sector: the chord between its ends.
      const double a0 = SectorAngle(s), a1 = SectorAngle(s + 1);
      const double r0 = RingRadius(s), r1 = RingRadius(s + 1);
      const double e0[2] = {r0 * std::cos(a0), r0 * std::sin(a0)}, e1[2] = {r1 * std::cos(a1), r1 * std::sin(a1)};
      const double side = (e1[0] - e0[0]) * (dz - e0[1]) - (e1[1] - e0[1]) * (dx - e0[0]);
      if (side <= 0.0) ++bad;  // on or beyond the chord, seen from the middle
    }
    return bad;
  }

 private:
  static constexpr double kBucket = 32.0;
  static int64_t BucketKey(int64_t bx, int64_t bz) { return (bx << 32) ^ (bz & 0xFFFFFFFFll); }
  static int64_t Key(double x, double z) {
    return BucketKey(int64_t(std::floor(x / kBucket)), int64_t(std::floor(z / kBucket)));
  }
  double Hill(double x, double z) const {
    const double h = kHillHeight[location_ < 7 ? location_ : 0];
    return h * (0.65 * Noise(x, z, 90.0, location_ + 3) + 0.35 * Noise(x, z, 31.0, location_ + 9));
  }

  const TRACKGEN_ROAD& road_;
  uint32_t location_;
  std::vector<ROAD_NEAR> near_;
  std::map<int64_t, std::vector<uint32_t>> buckets_;
  double boxLo_[2], boxHi_[2];
  double lowestRoad_, base_;
  double x0_, z0_;
  int cx_, cz_;
  std::vector<double> coarse_;
  std::vector<uint8_t> fine_;
  double centre_[2];
  double ringRadius_[kSectors];
};

// Vertices of a world segment by position, so that its triangles share
// their corners.
typedef std::map<std::array<float, 3>, uint32_t> VERTEX_INDEX;

// A triangle of given corners (as given), texture, coordinates and lit
// colours: corners shared with the segment's other triangles, one normal
// of its own.
void AddTriangle(GEO_LEVEL* s, VERTEX_INDEX* index, const double* v[3], const float uv[6], uint32_t texture,
                 const uint8_t colour[3][4]) {
  const double e1[3] = {v[1][0] - v[0][0], v[1][1] - v[0][1], v[1][2] - v[0][2]};
  const double e2[3] = {v[2][0] - v[0][0], v[2][1] - v[0][1], v[2][2] - v[0][2]};
  double n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
  const double l = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  if (l < 1e-9) return;
  GEO_TRIANGLE t{};
  const uint32_t normal = uint32_t(s->normals.size() / 3);
  s->normals.insert(s->normals.end(), {float(n[0] / l), float(n[1] / l), float(n[2] / l)});
  for (int k = 0; k < 3; ++k) {
    const std::array<float, 3> at = {float(v[k][0]), float(v[k][1]), float(v[k][2])};
    const auto [it, added] = index->emplace(at, uint32_t(s->vertices.size() / 3));
    if (added) s->vertices.insert(s->vertices.end(), at.begin(), at.end());
    t.vertex[k] = it->second;
    t.normal[k] = normal;
    std::copy(colour[k], colour[k] + 4, t.colour[k]);
  }
  std::copy(uv, uv + 6, t.uv);
  t.flags = 1;  // opaque
  t.texture = texture;
  s->triangles.push_back(t);
}

float SunShade(const double* v[3], const float sun[3]) {
  const double e1[3] = {v[1][0] - v[0][0], v[1][1] - v[0][1], v[1][2] - v[0][2]};
  const double e2[3] = {v[2][0] - v[0][0], v[2][1] - v[0][1], v[2][2] - v[0][2]};
  double n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
  const double l = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  if (l < 1e-9) return 1.0f;
  const double dot = (n[0] * sun[0] + n[1] * sun[1] + n[2] * sun[2]) / l;
  return float(0.7 + 0.3 * std::max(0.0, dot));
}

// Stone of the walls by location, and the barriers' paint.
meshbuild::RGB WallColour(uint32_t location, uint32_t surface) {
  static const meshbuild::RGB kStone[7] = {{128, 124, 112}, {128, 124, 112}, {120, 84, 60}, {150, 140, 118},
                                           {150, 110, 80},  {118, 120, 124}, {62, 54, 50}};
  if (surface == TRACKGEN_BARRIER) return {200, 200, 196};
  return kStone[location < 7 ? location : 0];
}

uint8_t LitChannel(float c, float light, float shade) {
  return static_cast<uint8_t>(std::clamp(c * light * shade, 0.0f, 255.0f));
}

// The stretch's ground, and its two walls as low walls standing on it:
// the face towards the road, the top, and the back down into the ground
// outside.
void AddStretch(const TRACKGEN_STRETCH& st, const TRACKGEN_POINT& p, double along, uint32_t location,
                uint32_t variant, const float sun[3], size_t index, VERTEX_INDEX* vertices, GEO_LEVEL* s,
                std::vector<std::string>* textures) {
  float light[3];
  worldgen_LightColour(variant, light);
  // The texture repeats every 8 m along the road; each stretch carries its
  // place within one repeat (0 to 0.5, then 0.5 to 1).
  static_assert(800 % TRACKGEN_SPACING_CM == 0, "a stretch must end within its texture repeat");
  const double repeat = 8.0;
  float v0 = float(std::fmod(along, repeat) / repeat), v1 = v0 + float(kSpacing / repeat);
  // Every other repeat runs the texture backwards, so that its pattern
  // does not line up along a straight (the ends of a repeat are alike).
  if (Lattice(int64_t(std::floor(along / repeat)), 0, 53) > 0.5) {
    v0 = 1.0f - v0;
    v1 = 1.0f - v1;
  }
  for (const TRACKGEN_FACE& f : st.faces) {
    const double* v[3] = {f.v[0], f.v[1], f.v[2]};
    float uv[6];
    for (int k = 0; k < 3; ++k) {
      // Which line and which edge of its strip the corner is on.
      int line = 0, outer = 0;
      for (int e = 0; e < 2; ++e)
        for (int c = 0; c < 2; ++c)
          if (std::equal(v[k], v[k] + 3, st.section[e][f.strip + c])) {
            line = e;
            outer = c;
          }
      uv[2 * k] = float(outer);
      uv[2 * k + 1] = line ? v1 : v0;
    }
    const bool onRoad = f.strip == TRACKGEN_ROAD_STRIP;
    const uint32_t tex = TextureNumber(textures, groundtex_SurfaceTexture(location, f.surface, onRoad));
    const float shade = SunShade(v, sun);
    uint8_t colour[3][4];
    for (int k = 0; k < 3; ++k) {
      // A gentle variation over the ground by place, the same at a vertex
      // for every face that shares it, so that it shows no steps.
      const float vary = 0.9f + 0.1f * float(Noise(v[k][0], v[k][2], 11.0, 71));
      for (int c = 0; c < 3; ++c) colour[k][c] = LitChannel(onRoad ? 255.0f : 232.0f, light[c], shade * vary);
      colour[k][3] = 255;
    }
    AddTriangle(s, vertices, v, uv, tex, colour);
  }
  for (int w = 0; w < 2; ++w) {
    const int c = w == 0 ? 0 : TRACKGEN_COLUMNS - 1;
    const double* a = st.section[0][c];
    const double* b = st.section[1][c];
    if (std::hypot(b[0] - a[0], b[2] - a[2]) < 0.05) continue;
    // Outward: away from the road, level.
    double ox = a[0] - p.pos[0], oz = a[2] - p.pos[2];
    {
      double nx = b[2] - a[2], nz = -(b[0] - a[0]);
      const double l = std::hypot(nx, nz);
      nx /= l;
      nz /= l;
      if (nx * ox + nz * oz < 0) {
        nx = -nx;
        nz = -nz;
      }
      ox = nx;
      oz = nz;
    }
    const double height = st.wallSurface[w] == TRACKGEN_BARRIER ? 0.9 : 1.2, thick = 1.2, below = 4.0;
    const double at[6][3] = {{a[0], a[1], a[2]},
                             {b[0], b[1], b[2]},
                             {a[0], a[1] + height, a[2]},
                             {b[0], b[1] + height, b[2]},
                             {a[0] + ox * thick, a[1] - below, a[2] + oz * thick},
                             {b[0] + ox * thick, b[1] - below, b[2] + oz * thick}};
    // The face towards the road, and the back sloping from the top down
    // into the ground outside: quads of corner pairs.
    const int quads[2][4] = {{0, 1, 3, 2}, {2, 3, 5, 4}};
    const meshbuild::RGB stone = WallColour(location, st.wallSurface[w]);
    for (int q = 0; q < 2; ++q) {
      const double* corner[4] = {at[quads[q][0]], at[quads[q][1]], at[quads[q][2]], at[quads[q][3]]};
      const double* t1[3] = {corner[0], corner[1], corner[2]};
      const double* t2[3] = {corner[0], corner[2], corner[3]};
      // Facing: the front towards the road, the back up and outward.
      const double want[3] = {q == 0 ? -ox : ox, q == 0 ? 0.0 : 1.0, q == 0 ? -oz : oz};
      for (const double** t : {t1, t2}) {
        const double e1[3] = {t[1][0] - t[0][0], t[1][1] - t[0][1], t[1][2] - t[0][2]};
        const double e2[3] = {t[2][0] - t[0][0], t[2][1] - t[0][1], t[2][2] - t[0][2]};
        const double n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
        if (n[0] * want[0] + n[1] * want[1] + n[2] * want[2] < 0) std::swap(t[1], t[2]);
        const float shade = (q == 1 ? 1.0f : 0.85f) * SunShade(t, sun) * (0.92f + 0.08f * float(index % 2));
        uint8_t colour[3][4];
        for (int k = 0; k < 3; ++k) {
          colour[k][0] = LitChannel(stone.r, light[0], shade);
          colour[k][1] = LitChannel(stone.g, light[1], shade);
          colour[k][2] = LitChannel(stone.b, light[2], shade);
          colour[k][3] = 255;
        }
        const float uv[6] = {0, 0, 0, 0, 0, 0};
        AddTriangle(s, vertices, t, uv, 0, colour);
      }
    }
  }
}

void CellOf(const GE_GRID_RECORD& g, GEO_LEVEL* l) {
  geo_LevelBounds(l);
  l->cellX = std::min(g.cellsX - 1, uint32_t(std::max(0.0f, (l->centre[0] - g.origin[0]) / g.sizeX)));
  l->cellZ = std::min(g.cellsZ - 1, uint32_t(std::max(0.0f, (l->centre[2] - g.origin[2]) / g.sizeZ)));
}

// The ground's fine tiles near the road and its coarse cells elsewhere,
// each fine tile a segment of its own, the coarse cells four by four.
void AddGround(const GROUND& g, uint32_t location, uint32_t variant, const float sun[3], GEO_WORLD* w) {
  float light[3];
  worldgen_LightColour(variant, light);
  auto quad = [&](GEO_LEVEL* s, VERTEX_INDEX* vertices, const double c[4][3], uint32_t seed) {
    // Split from the low corner (c[0]) to the high one (c[2]), as the
    // field's own interpolation.
    const double* t1[3] = {c[0], c[1], c[2]};
    const double* t2[3] = {c[0], c[2], c[3]};
    // Each cell mirrors its texture across, along, both or neither: a
    // texture's opposite edges are alike, so the cells still join, and
    // the repeats no longer line up.
    const int64_t cellX = int64_t(std::floor(c[0][0])), cellZ = int64_t(std::floor(c[0][2]));
    const bool flipU = Lattice(cellX, cellZ, seed + 5) > 0.5, flipV = Lattice(cellX, cellZ, seed + 6) > 0.5;
    const float uvq[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    const int idx[2][3] = {{0, 1, 2}, {0, 2, 3}};
    for (int h = 0; h < 2; ++h) {
      const double** t = h ? t2 : t1;
      int order[3] = {idx[h][0], idx[h][1], idx[h][2]};
      const double cross = (t[1][0] - t[0][0]) * (t[2][2] - t[0][2]) - (t[1][2] - t[0][2]) * (t[2][0] - t[0][0]);
      if (cross > 0) {
        std::swap(t[1], t[2]);
        std::swap(order[1], order[2]);
      }
      float uv[6];
      uint8_t colour[3][4];
      const float shade = SunShade(t, sun);
      for (int k = 0; k < 3; ++k) {
        const float u = uvq[order[k]][0], v = uvq[order[k]][1];
        uv[2 * k] = flipU ? 1.0f - u : u;
        uv[2 * k + 1] = flipV ? 1.0f - v : v;
        const float vary = 0.86f + 0.14f * float(Lattice(int64_t(std::floor(t[k][0])), int64_t(std::floor(t[k][2])), seed));
        for (int ch = 0; ch < 3; ++ch) colour[k][ch] = LitChannel(232.0f, light[ch], shade * vary);
        colour[k][3] = 255;
      }
      // The kind of ground at the face's middle, rock where it is steep.
      const double e1[3] = {t[1][0] - t[0][0], t[1][1] - t[0][1], t[1][2] - t[0][2]};
      const double e2[3] = {t[2][0] - t[0][0], t[2][1] - t[0][1], t[2][2] - t[0][2]};
      const double n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
      const double len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
      const double upward = len > 1e-9 ? std::fabs(n[1]) / len : 1.0;
      const char* kind = groundtex_TerrainTexture(location, (t[0][0] + t[1][0] + t[2][0]) / 3.0,
                                                  (t[0][2] + t[1][2] + t[2][2]) / 3.0, upward);
      AddTriangle(s, vertices, t, uv, TextureNumber(&w->textureNames, kind), colour);
    }
  };
  std::vector<double> heights(size_t(kTile + 1) * size_t(kTile + 1));
  for (int j = 0; j < g.CoarseZ(); ++j)
    for (int i = 0; i < g.CoarseX(); ++i) {
      if (!g.Fine(i, j)) continue;
      for (int b = 0; b <= kTile; ++b)
        for (int a = 0; a <= kTile; ++a) heights[size_t(b) * size_t(kTile + 1) + size_t(a)] = g.FineVertex(i * kTile + a, j * kTile + b);
      GEO_LEVEL s;
      VERTEX_INDEX vertices;
      for (int b = 0; b < kTile; ++b)
        for (int a = 0; a < kTile; ++a) {
          double c[4][3];
          const int corner[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
          for (int k = 0; k < 4; ++k) {
            const int fa = a + corner[k][0], fb = b + corner[k][1];
            c[k][0] = g.X(i * kTile + fa);
            c[k][1] = heights[size_t(fb) * size_t(kTile + 1) + size_t(fa)];
            c[k][2] = g.Z(j * kTile + fb);
          }
          quad(&s, &vertices, c, 31);
        }
      CellOf(w->grid, &s);
      w->segments.push_back(std::move(s));
    }
  for (int j0 = 0; j0 < g.CoarseZ(); j0 += 4)
    for (int i0 = 0; i0 < g.CoarseX(); i0 += 4) {
      GEO_LEVEL s;
      VERTEX_INDEX vertices;
      for (int j = j0; j < std::min(g.CoarseZ(), j0 + 4); ++j)
        for (int i = i0; i < std::min(g.CoarseX(), i0 + 4); ++i) {
          if (g.Fine(i, j)) continue;
          double c[4][3];
          const int corner[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
          for (int k = 0; k < 4; ++k) {
            c[k][0] = g.X((i + corner[k][0]) * kTile);
            c[k][1] = g.CoarseVertex(i + corner[k][0], j + corner[k][1]);
            c[k][2] = g.Z((j + corner[k][1]) * kTile);
          }
          quad(&s, &vertices, c, 37);
        }
      if (s.triangles.empty()) continue;
      CellOf(w->grid, &s);
      w->segments.push_back(std::move(s));
    }
}

// The land out to the view distance: a plain under everything at the
// ground's base, and a ring of hills beyond the farthest road point in
// every direction.
void Backdrop(const GROUND& g, const double lo[2], const double hi[2], uint32_t location, uint32_t variant,
              const float sun[3], GEO_WORLD* w) {
  struct LAND {
    meshbuild::RGB plain, slope, top;
    float height;  // of the highest hills, metres above the plain
  };
  // Locations 1 England, Indonesia, Italy, USA, Sweden, 6 Gran Canaria.
  static const LAND kLand[7] = {
      {{82, 118, 60}, {70, 104, 52}, {96, 120, 70}, 70.0f},     {{82, 118, 60}, {70, 104, 52}, {96, 120, 70}, 70.0f},
      {{140, 76, 44}, {44, 96, 40}, {60, 110, 56}, 220.0f},     {{116, 118, 70}, {96, 104, 60}, {150, 140, 110}, 140.0f},
      {{190, 146, 100}, {170, 100, 64}, {150, 86, 60}, 120.0f}, {{226, 230, 238}, {60, 80, 64}, {244, 246, 250}, 160.0f},
      {{70, 58, 52}, {60, 50, 46}, {96, 84, 76}, 260.0f}};
  const LAND& land = kLand[location < 7 ? location : 0];
  float light[3];
  worldgen_LightColour(variant, light);
  auto lit = [&](meshbuild::RGB c, float shade) {
    return meshbuild::RGB{uint8_t(std::clamp(c.r * light[0] * shade, 0.0f, 255.0f)),
                          uint8_t(std::clamp(c.g * light[1] * shade, 0.0f, 255.0f)),
                          uint8_t(std::clamp(c.b * light[2] * shade, 0.0f, 255.0f))};
  };
  auto shade = [&](const float* a, const float* b, const float* c) {
    const float e1[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]}, e2[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    float n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
    const float len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    const float sign = n[1] < 0 ? -1.0f : 1.0f;  // the side facing up and in
    return 0.6f + 0.4f * std::max(0.0f, sign * (n[0] * sun[0] + n[1] * sun[1] + n[2] * sun[2]) / std::max(len, 1e-6f));
  };
  auto finish = [&](meshbuild::MESH* m) {
    GEO_LEVEL l = m->Finish();
    CellOf(w->grid, &l);
    w->segments.push_back(std::move(l));
  };
  const float up[3] = {0, 1, 0};
  const float base = float(g.Base()) - 0.05f;
  // The plain, in tiles of 8 x 8 squares, out to the hills' far side.
  const float reach = kBackdropGap + kBackdropDepth;
  const float square = 2.0f * kCellSize, x0 = float(lo[0]) - reach, z0 = float(lo[1]) - reach;
  const int nx = int((float(hi[0]) + reach - x0) / square) + 1, nz = int((float(hi[1]) + reach - z0) / square) + 1;
  for (int tz = 0; tz < nz; tz += 8)
    for (int tx = 0; tx < nx; tx += 8) {
      meshbuild::MESH m;
      for (int z = tz; z < std::min(nz, tz + 8); ++z)
        for (int x = tx; x < std::min(nx, tx + 8); ++x) {
          const float a[3] = {x0 + x * square, base, z0 + z * square}, b[3] = {a[0] + square, base, a[2]},
                      c[3] = {a[0] + square, base, a[2] + square}, d[3] = {a[0], base, a[2] + square};
          const float k = 0.85f + 0.1f * float((x * 7 + z * 3) % 3) / 2.0f;
          m.Quad(a, b, c, d, up, lit(land.plain, k));
        }
      finish(&m);
    }
  // The hills: a ring rising outward to ridges and peaks.
  const int perSegment = 8;
  const double* centre = g.Centre();
  auto point = [&](int sector, int row, float out[3]) {
    const double a = GROUND::SectorAngle(sector);
    static const float kOut[3] = {0.0f, 0.45f, 1.0f}, kRise[3] = {0.0f, 0.55f, 1.0f};
    const double r = g.RingRadius(sector) + kOut[row] * kBackdropDepth;
    const uint32_t s = uint32_t(sector % kSectors);
    const float ridge = 0.5f + 0.5f * std::sin(float(s) * 0.37f + float(location)) * std::sin(float(s) * 0.11f + 1.3f);
    out[0] = float(centre[0] + r * std::cos(a));
    out[1] = base + (row ? kRise[row] * land.height * (0.35f + 0.65f * ridge) : 0.0f);
    out[2] = float(centre[1] + r * std::sin(a));
  };
  for (int first = 0; first < kSectors; first += perSegment) {
    meshbuild::MESH m;
    for (int sct = first; sct < first + perSegment; ++sct)
      for (int row = 0; row < 2; ++row) {
        float p[4][3];
        point(sct, row, p[0]);
        point(sct + 1, row, p[1]);
        point(sct + 1, row + 1, p[2]);
        point(sct, row + 1, p[3]);
        // Facing the track: in toward the middle, and up.
        const float in[3] = {float(centre[0]) - p[0][0],
                             0.5f * std::fabs(p[0][0] - float(centre[0])) + 0.5f * std::fabs(p[0][2] - float(centre[1])),
                             float(centre[1]) - p[0][2]};
        const meshbuild::RGB colour = row ? land.top : land.slope;
        m.Quad(p[0], p[1], p[2], p[3], in, lit(colour, shade(p[0], p[1], p[2])));
      }
    finish(&m);
  }
}

}  // namespace

void worldgen_LightColour(uint32_t variant, float out[3]) {
  static const float kLight[WORLDGEN_VARIANTS][3] = {
      {1.0f, 1.0f, 0.96f}, {0.62f, 0.64f, 0.68f}, {0.95f, 0.70f, 0.50f}, {0.22f, 0.24f, 0.34f}};
  for (int c = 0; c < 3; ++c) out[c] = kLight[variant < WORLDGEN_VARIANTS ? variant : 0][c];
}

void worldgen_SunDirection(uint32_t variant, float out[3]) {
  // Towards the sun, as the engine lights: high in the sky, low at dusk.
  out[0] = -0.4f;
  out[1] = variant == 2 ? 0.2f : 0.8f;
  out[2] = -0.45f;
}

void worldgen_GroundPoint(const TRACKGEN_POINT& p, double lateral, float out[3]) {
  double N[3], A[3];
  trackgen_Frame(p, N, A);
  const double h = trackgen_GroundHeight(p, lateral);
  for (int k = 0; k < 3; ++k) out[k] = static_cast<float>(p.pos[k] + A[k] * lateral + N[k] * h);
}

std::vector<std::string> worldgen_FirstTextures(const TRACKGEN_ROAD& road, uint32_t location) {
  // The road surface it starts on, the verge, the terrain, the location's
  // tree and the post (1 England, Indonesia, Italy, USA, Sweden, 6 Gran
  // Canaria), then the props' textures; the ground adds further names as
  // it uses them.
  static const char* const kTree[7] = {"oak.tga", "oak.tga", "palm.tga", "cypress.tga", "cactus.tga", "pine.tga", "palm.tga"};
  const uint32_t loc = location < 7 ? location : 0;
  const uint32_t first = road.points.empty() ? uint32_t(TRACKGEN_TARMAC) : road.points[0].roadSurface;
  std::vector<std::string> names = {groundtex_SurfaceTexture(location, first, true),
                                    groundtex_SurfaceTexture(location, TRACKGEN_VERGE, false),
                                    groundtex_TerrainTexture(location, 0.0, 0.0, 1.0), kTree[loc], "post.tga"};
  names.insert(names.end(), proptex_Names().begin(), proptex_Names().end());
  return names;
}

GEO_WORLD worldgen_World(const TRACKGEN_ROAD& road, uint32_t location, uint32_t variant,
                         const PROPGEN_MARKS* marks) {
  const PROPGEN_MARKS noMarks = {UINT32_MAX, UINT32_MAX};
  GEO_WORLD w{};
  static const float kAmbient[WORLDGEN_VARIANTS] = {0.45f, 0.35f, 0.30f, 0.06f};
  static const float kSun[WORLDGEN_VARIANTS][3] = {
      {1.0f, 0.97f, 0.9f}, {0.45f, 0.47f, 0.5f}, {0.9f, 0.55f, 0.35f}, {0.05f, 0.06f, 0.12f}};
  for (int c = 0; c < 3; ++c) {
    w.ambient[c] = kAmbient[variant];
    w.sunColour[c] = kSun[variant][c];
  }
  worldgen_SunDirection(variant, w.sunDirection);
  w.textureNames = worldgen_FirstTextures(road, location);
  if (road.points.empty()) return w;
  double lo[2] = {1e30, 1e30}, hi[2] = {-1e30, -1e30};
  for (const TRACKGEN_POINT& p : road.points) {
    lo[0] = std::min(lo[0], p.pos[0]);
    lo[1] = std::min(lo[1], p.pos[2]);
    hi[0] = std::max(hi[0], p.pos[0]);
    hi[1] = std::max(hi[1], p.pos[2]);
  }
  // The grid holds the hills round the road too.
  const float margin = kBackdropGap + kBackdropDepth + kCellSize;
  const float origin[3] = {float(lo[0] - margin), 0.0f, float(lo[1] - margin)};
  const uint32_t cellsX = uint32_t((hi[0] + margin - origin[0]) / kCellSize) + 1;
  const uint32_t cellsZ = uint32_t((hi[1] + margin - origin[2]) / kCellSize) + 1;
  w.grid = GE_GRID_RECORD{cellsX, cellsZ, kCellSize, kCellSize, {origin[0], origin[1], origin[2]}, {0, 0, 0}};
  const GROUND ground(road, location);
  const PROPGEN_GROUND groundY = [&ground](double x, double z) { return ground.DrawnAt(x, z); };
  const PROPDRESSING_PLAN dressing = propdressing_Plan(road, location, marks ? *marks : noMarks);
  const size_t n = road.points.size();
  const size_t last = road.closed ? n : n - 1;
  TRACKGEN_STRETCH st;
  for (size_t first = 0; first < last; first += kPointsPerSegment) {
    const size_t stretches = std::min<size_t>(kPointsPerSegment, last - first);
    GEO_LEVEL s;
    VERTEX_INDEX vertices;
    for (size_t r = 0; r < stretches; ++r) {
      const size_t i = first + r;
      const TRACKGEN_POINT& p = road.points[i];
      trackgen_Stretch(road, i, &st);
      AddStretch(st, p, double(i) * kSpacing, location, variant, w.sunDirection, i, &vertices, &s, &w.textureNames);
      // The map's posts and trees, standing where their circles are (a
      // metre ahead of the point's line).
      const float across[2] = {float(p.ux), float(p.uz)};
      for (const TRACKGEN_POST_SPEC& post : p.posts) {
        double foot[3];
        if (!trackgen_SurfacePoint(road, i, 1.0 / kSpacing, post.lateral, foot)) continue;
        const float base[3] = {float(foot[0]), float(foot[1]), float(foot[2])};
        propgen_AddPost(post, base, across, location, variant, w.sunDirection, uint32_t(i), &s);
      }
    }
    propdressing_Add(dressing, road, location, variant, w.sunDirection, first, stretches, groundY, &s);
    propgen_AddProps(road, location, variant, w.sunDirection, marks ? *marks : noMarks, first, stretches, groundY, &s);
    CellOf(w.grid, &s);
    w.segments.push_back(std::move(s));
  }
  AddGround(ground, location, variant, w.sunDirection, &w);
  Backdrop(ground, lo, hi, location, variant, w.sunDirection, &w);
  return w;
}

WORLDGEN_FAULTS worldgen_Check(const TRACKGEN_ROAD& road, uint32_t location, WCOL_MAP* map) {
  WORLDGEN_FAULTS faults{};
  const size_t n = road.points.size();
  if (!n || !map) return faults;
  const size_t last = road.closed ? n : n - 1;
  WCOL_QUERY q{};
  // Solid (1), open (0) at a point, the segment kept from the last probe.
  auto solid = [&](const double at[3], double dy, uint32_t segment, int32_t* surface, const double* towards = nullptr) {
    q = WCOL_QUERY{};
    q.x = float(at[0]);
    q.y = float(at[1] + dy);
    q.z = float(at[2]);
    q.dx = towards ? float(towards[0]) : 0.0f;
    q.dy = towards ? 0.0f : -1.0f;
    q.dz = towards ? float(towards[2]) : 0.0f;
    q.surfaceLimit = WCOL_LIMIT_ALL;
    q.segmentIndex = segment;
    wcol_Query(map, &q);
    if (surface) *surface = q.hitSurface;
    return q.hitSurface >= 0;
  };
  TRACKGEN_STRETCH st, next;
  for (size_t i = 0; i < last; ++i) {
    trackgen_Stretch(road, i, &st);
    faults.folds += st.folds;
    if (i + 1 < last || road.closed) {
      trackgen_Stretch(road, (i + 1) % n, &next);
      for (int c = 0; c < TRACKGEN_COLUMNS; ++c)
        for (int k = 0; k < 3; ++k)
          if (std::fabs(st.section[1][c][k] - next.section[0][c][k]) > 0.001) {
            ++faults.cracks;
            k = 3;
          }
    }
    // The ground and the walls drawn where the map has them: open just
    // above the middle of each face, solid with the face's surface just
    // below; open just inside each wall, solid just beyond it.
    for (const TRACKGEN_FACE& f : st.faces) {
      double m[3];
      for (int k = 0; k < 3; ++k) m[k] = (f.v[0][k] + f.v[1][k] + f.v[2][k]) / 3.0;
      int32_t surface = -1;
      const bool above = solid(m, 0.03, uint32_t(i), nullptr);
      const bool below = solid(m, -0.03, uint32_t(i), &surface);
      // Where two strips meet at a crease the neighbour's surface may be
      // found within millimetres of this face: the same ground.
      const double found = m[1] - 0.03 + double(q.sideValue / q.normalDotDir);
      if (above || !below || (surface != int32_t(f.surface) && std::fabs(found - m[1]) > 0.01)) ++faults.mapMismatches;
    }
    for (int w = 0; w < 2; ++w) {
      const int c = w == 0 ? 0 : TRACKGEN_COLUMNS - 1;
      double a[3], b[3];  // the wall's middle, and the road's middle inside it
      for (int k = 0; k < 3; ++k) {
        a[k] = 0.5 * (st.section[0][c][k] + st.section[1][c][k]);
        b[k] = 0.25 * (st.section[0][3][k] + st.section[1][3][k] + st.section[0][4][k] + st.section[1][4][k]);
      }
      const double l = std::hypot(b[0] - a[0], b[2] - a[2]);
      if (l < 0.2) continue;
      double in[3], out[3];
      const double outward[3] = {(a[0] - b[0]) / l, 0.0, (a[2] - b[2]) / l};
      for (int k = 0; k < 3; ++k) {
        in[k] = a[k] - outward[k] * 0.1;
        out[k] = a[k] + outward[k] * 0.1;
      }
      in[1] = a[1] + 0.6;
      out[1] = a[1] + 0.6;
      // Driven outward into the wall half a metre up: open inside, solid
      // beyond.
      if (solid(in, 0.0, uint32_t(i), nullptr, outward) || !solid(out, 0.0, uint32_t(i), nullptr, outward))
        ++faults.undrawnWalls;
    }
  }
  // The ground field nowhere above the road's open space: at its vertices
  // within reach of the road, probed just above them.
  const GROUND ground(road, location);
  for (int j = 0; j < ground.CoarseZ(); ++j)
    for (int i = 0; i < ground.CoarseX(); ++i) {
      if (!ground.Fine(i, j)) continue;
      for (int b = 0; b < kTile; ++b)
        for (int a = 0; a < kTile; ++a) {
          const int fi = i * kTile + a, fj = j * kTile + b;
          const double at[3] = {ground.X(fi), ground.FineVertex(fi, fj), ground.Z(fj)};
          double best = 0.0;
          const size_t nearest = ground.Nearest(at[0], at[2], &best);
          if (nearest == SIZE_MAX) continue;
          // Only between the walls: beyond them the map is solid, and far
          // out its segments no longer say where a point belongs.
          const TRACKGEN_POINT& p = road.points[nearest];
          const double lateral = (at[0] - p.pos[0]) * p.ux + (at[2] - p.pos[2]) * p.uz;
          double wall = p.halfWidth;
          for (const TRACKGEN_PIECE& piece : p.sides[lateral >= 0 ? 0 : 1])
            if (piece.wall) {
              wall = piece.start;
              break;
            }
          if (std::fabs(lateral) > wall - 0.2) continue;
          // Nor before an open road's first line or after its last one.
          const double ahead = (at[0] - p.pos[0]) * p.uz - (at[2] - p.pos[2]) * p.ux;
          if (!road.closed && ((nearest == 0 && ahead < 0.0) || (nearest + 1 == n && ahead > -kSpacing))) continue;
          if (!solid(at, 0.02, uint32_t(nearest), nullptr)) ++faults.groundOverRoad;
        }
    }
  faults.backdropOverRoad = ground.PointsUnderHills();
  return faults;
}
