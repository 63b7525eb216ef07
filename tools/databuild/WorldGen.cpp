// Track worlds along the road description.
#include "tools/databuild/WorldGen.h"

#include "tools/databuild/MeshBuild.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

// Lateral offsets of one cross-section, from the -across terrain edge to
// the +across one; columns 2..4 are the road (its edges and centre).
const int kColumns = 7;
const double kOuter[kColumns] = {-30.0, -6.0, 0.0, 0.0, 0.0, 6.0, 30.0};
const int kPointsPerSegment = 8;
const float kCellSize = 64.0f;
const double kSpacing = double(TRACKGEN_SPACING_CM) * 0.01;  // metres between points

enum { TEX_ROAD = 1, TEX_VERGE = 2, TEX_TERRAIN = 3, TEX_TREE = 4, TEX_POST = 5 };

// The hills round a track: how far out from the road's box they start,
// and how deep they run.
const float kBackdropGap = 250.0f;
const float kBackdropDepth = 300.0f;


double Lateral(const TRACKGEN_POINT& p, int column) {
  const double hw = p.halfWidth;
  switch (column) {
    case 2: return -hw;
    case 3: return 0.0;
    case 4: return hw;
    default: return (column < 3 ? -hw : hw) + kOuter[column];
  }
}

void Position(const TRACKGEN_POINT& p, double lateral, float out[3]) { worldgen_GroundPoint(p, lateral, out); }

// Vertex colour of a surface under a light variant: red, green, blue.
void Colour(uint32_t variant, uint32_t texture, float shade, uint8_t out[4]) {
  float light[3];
  worldgen_LightColour(variant, light);
  const float tint = texture == TEX_ROAD ? 1.0f : 0.9f;
  for (int c = 0; c < 3; ++c) out[c] = static_cast<uint8_t>(std::clamp(255.0f * light[c] * tint * shade, 0.0f, 255.0f));
  out[3] = 255;
}

// The collision map's trees and posts of a point as sprites standing on
// the ground where their circles are.
void AddPosts(const TRACKGEN_POINT& p, uint32_t variant, GEO_LEVEL* s) {
  static const uint8_t kShade[WORLDGEN_VARIANTS] = {255, 190, 220, 70};
  const double fh = std::hypot(p.forward[0], p.forward[2]);
  for (const TRACKGEN_POST_SPEC& post : p.posts) {
    const bool tree = post.surface == TRACKGEN_TREE;
    float base[3];
    Position(p, post.lateral, base);
    GE_SPRITE_RECORD r{};
    const float height = tree ? 7.0f + 5.0f * post.radius : 1.2f;
    const float halfWidth = tree ? 1.8f + 2.0f * post.radius : 0.15f;
    r.position[0] = base[0] + float(p.forward[0] / fh);
    r.position[1] = base[1] + 0.5f * height;
    r.position[2] = base[2] + float(p.forward[2] / fh);
    r.size[0] = halfWidth;
    r.size[1] = 0.5f * height;
    r.colour[0] = r.colour[1] = r.colour[2] = kShade[variant];
    r.colour[3] = 255;
    r.textureNumber = tree ? TEX_TREE : TEX_POST;
    s->sprites.push_back(r);
  }
}

// Height of point p's ground (its road plane and side pieces) under
// (x, z), near height y.
float GroundY(const TRACKGEN_POINT& p, const double N[3], const double A[3], float x, float z, float y) {
  const double qx = x - p.pos[0], qz = z - p.pos[2];
  double h = y - p.pos[1];
  for (int i = 0; i < 4; ++i) {
    const double lateral = qx * A[0] + h * A[1] + qz * A[2];
    const double above = qx * N[0] + qz * N[2];
    h = (trackgen_GroundHeight(p, lateral) - above) / N[1];
  }
  return static_cast<float>(p.pos[1] + h);
}

uint32_t ColumnTexture(int column) {
  if (column == 2 || column == 3) return TEX_ROAD;
  if (column == 1 || column == 4) return TEX_VERGE;
  return TEX_TERRAIN;
}

// The land out to the view distance: a plain under everything, a little
// below the lowest road, from the track out to a ring of hills round it.
void Backdrop(const double lo[2], const double hi[2], float base, uint32_t location, uint32_t variant,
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
    const GE_GRID_RECORD& g = w->grid;
    l.cellX = std::min(g.cellsX - 1, uint32_t(std::max(0.0f, (l.centre[0] - g.origin[0]) / g.sizeX)));
    l.cellZ = std::min(g.cellsZ - 1, uint32_t(std::max(0.0f, (l.centre[2] - g.origin[2]) / g.sizeZ)));
    w->segments.push_back(std::move(l));
  };
  const float up[3] = {0, 1, 0};
  // The plain, in tiles of 8 x 8 squares.
  const float square = 2.0f * kCellSize, x0 = float(lo[0]) - kBackdropGap, z0 = float(lo[1]) - kBackdropGap;
  const int nx = int((float(hi[0]) + kBackdropGap - x0) / square) + 1, nz = int((float(hi[1]) + kBackdropGap - z0) / square) + 1;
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
  // The hills: an oval round the track, rising outward to ridges and peaks.
  const int sectors = 96, perSegment = 8;
  const float cx = float(lo[0] + hi[0]) / 2.0f, cz = float(lo[1] + hi[1]) / 2.0f;
  const float rx = float(hi[0] - lo[0]) / 2.0f + kBackdropGap, rz = float(hi[1] - lo[1]) / 2.0f + kBackdropGap;
  auto point = [&](int sector, int row, float out[3]) {
    const float a = 2.0f * meshbuild::kPi * float(sector % sectors) / float(sectors);
    static const float kOut[3] = {0.0f, 0.45f, 1.0f}, kRise[3] = {0.0f, 0.55f, 1.0f};
    const float grow = kOut[row] * kBackdropDepth;
    const uint32_t s = uint32_t(sector % sectors);
    const float ridge = 0.5f + 0.5f * std::sin(float(s) * 0.37f + float(location)) * std::sin(float(s) * 0.11f + 1.3f);
    out[0] = cx + (rx + grow) * std::cos(a);
    out[1] = base + (row ? kRise[row] * land.height * (0.35f + 0.65f * ridge) : 0.0f);
    out[2] = cz + (rz + grow) * std::sin(a);
  };
  for (int first = 0; first < sectors; first += perSegment) {
    meshbuild::MESH m;
    for (int sct = first; sct < first + perSegment; ++sct)
      for (int row = 0; row < 2; ++row) {
        float p[4][3];
        point(sct, row, p[0]);
        point(sct + 1, row, p[1]);
        point(sct + 1, row + 1, p[2]);
        point(sct, row + 1, p[3]);
        // Facing the track: in toward the middle, and up.
        const float in[3] = {cx - p[0][0], 0.5f * std::fabs(p[0][0] - cx) + 0.5f * std::fabs(p[0][2] - cz), cz - p[0][2]};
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

void worldgen_GroundPoint(const TRACKGEN_POINT& p, double lateral, float out[3]) {
  double N[3], A[3];
  trackgen_Frame(p, N, A);
  const double h = trackgen_GroundHeight(p, lateral);
  for (int k = 0; k < 3; ++k) out[k] = static_cast<float>(p.pos[k] + A[k] * lateral + N[k] * h);
}

const std::vector<std::string>& worldgen_TextureNames(uint32_t location) {
  // Road, verge and terrain textures by location (1 England, Indonesia,
  // Italy, USA, Sweden, 6 Gran Canaria), then the location's tree and the
  // post.
  static const std::vector<std::string> kNames[7] = {
      {"tarmac.tga", "grass.tga", "meadow.tga", "oak.tga", "post.tga"},
      {"tarmac.tga", "grass.tga", "meadow.tga", "oak.tga", "post.tga"},
      {"gravel.tga", "redearth.tga", "jungle.tga", "palm.tga", "post.tga"},
      {"tarmac.tga", "grass.tga", "olives.tga", "cypress.tga", "post.tga"},
      {"gravel.tga", "sand.tga", "desert.tga", "cactus.tga", "post.tga"},
      {"snow.tga", "snowbank.tga", "pines.tga", "pine.tga", "post.tga"},
      {"tarmac.tga", "lava.tga", "volcanic.tga", "palm.tga", "post.tga"}};
  return kNames[location < 7 ? location : 0];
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
  // Towards the sun, as the engine lights: high in the sky, low at dusk.
  w.sunDirection[0] = -0.4f;
  w.sunDirection[1] = variant == 2 ? 0.2f : 0.8f;
  w.sunDirection[2] = -0.45f;
  w.textureNames = worldgen_TextureNames(location);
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
  const size_t n = road.points.size();
  const size_t last = road.closed ? n : n - 1;
  double along = 0.0;
  for (size_t first = 0; first < last; first += kPointsPerSegment) {
    const size_t rows = std::min<size_t>(kPointsPerSegment, last - first) + 1;
    GEO_LEVEL s;
    const size_t stretches = rows - 1;
    for (size_t r = 0; r < stretches; ++r) {
      // One stretch of the collision map: from point i's segment line to
      // the next one, on point i's ground. The next stretch starts on its
      // own ground, so the world has the map's steps of a few millimetres.
      const TRACKGEN_POINT& p = road.points[(first + r) % n];
      const TRACKGEN_POINT& q = road.points[(first + r + 1) % n];
      double N[3], A[3];
      trackgen_Frame(p, N, A);
      for (int end = 0; end < 2; ++end)
        for (int c = 0; c < kColumns; ++c) {
          float v[3];
          if (end == 0) {
            Position(p, Lateral(p, c), v);
          } else {
            Position(q, Lateral(q, c), v);
            v[1] = GroundY(p, N, A, v[0], v[2], v[1]);
          }
          s.vertices.insert(s.vertices.end(), v, v + 3);
          s.normals.insert(s.normals.end(), {float(N[0]), float(N[1]), float(N[2])});
        }
      AddPosts(p, variant, &s);
    }
    const double rowAlong = along + double(stretches) * kSpacing;
    for (size_t r = 0; r < stretches; ++r) {
      // The texture repeats every 8 m along the road. World triangles are
      // drawn clamped, and the loader only moves a triangle's coordinates
      // by whole repeats, so each stretch carries its place within one
      // repeat: 0 to 0.5, then 0.5 to 1, and so on.
      static_assert(800 % TRACKGEN_SPACING_CM == 0, "a stretch must end within its texture repeat");
      const double repeat = 8.0;
      const float v0 = float(std::fmod(along + double(r) * kSpacing, repeat) / repeat);
      const float v1 = v0 + float(kSpacing / repeat);
      for (int c = 0; c + 1 < kColumns; ++c) {
        const uint32_t a = uint32_t(2 * r * kColumns + c), b = a + 1, d = a + kColumns, e = d + 1;
        const uint32_t tex = ColumnTexture(c);
        const float u0 = (c == 3) ? 0.5f : 0.0f, u1 = (c == 2) ? 0.5f : 1.0f;
        const float shade = 0.85f + 0.15f * float((first + r + c) % 3) / 2.0f;
        for (int half = 0; half < 2; ++half) {
          GEO_TRIANGLE t{};
          // Wound so that the planes face up: the across vector points to
          // the left of the driving direction.
          const uint32_t idx[2][3] = {{a, b, d}, {b, e, d}};
          const float uv[2][6] = {{u0, v0, u1, v0, u0, v1}, {u1, v0, u1, v1, u0, v1}};
          for (int k = 0; k < 3; ++k) t.vertex[k] = t.normal[k] = idx[half][k];
          std::copy(uv[half], uv[half] + 6, t.uv);
          t.flags = 1;  // opaque
          t.texture = tex;
          for (int k = 0; k < 3; ++k) Colour(variant, tex, shade, t.colour[k]);
          s.triangles.push_back(t);
        }
      }
    }
    along = rowAlong;
    propgen_AddProps(road, location, variant, w.sunDirection, marks ? *marks : noMarks, first, stretches, &s);
    geo_LevelBounds(&s);
    s.cellX = std::min(cellsX - 1, uint32_t(std::max(0.0f, (s.centre[0] - origin[0]) / kCellSize)));
    s.cellZ = std::min(cellsZ - 1, uint32_t(std::max(0.0f, (s.centre[2] - origin[2]) / kCellSize)));
    w.segments.push_back(std::move(s));
  }
  float lowest = 1e30f;
  for (const TRACKGEN_POINT& p : road.points) lowest = std::min(lowest, float(p.pos[1]));
  Backdrop(lo, hi, lowest - 1.0f, location, variant, w.sunDirection, &w);
  return w;
}

uint32_t worldgen_RoadMismatches(const GEO_WORLD& world, WCOL_MAP* map, float tolerance) {
  uint32_t bad = 0;
  WCOL_QUERY q{};
  bool found = false;
  auto probe = [&](const float p[3], float dy) {
    q.x = p[0];
    q.y = p[1] + dy;
    q.z = p[2];
    q.dx = 0.0f;
    q.dy = -1.0f;
    q.dz = 0.0f;
    q.surfaceLimit = 63;
    if (!found) {
      wcol_FindSegment(map, &q);
      found = true;
      q.x = p[0];
      q.y = p[1] + dy;
      q.z = p[2];
    }
    wcol_Query(map, &q);
    return q.hitSurface >= 0;
  };
  for (const GEO_LEVEL& s : world.segments) {
    // The road's stretches come first; the props after them are untextured.
    size_t roadTriangles = 0;
    for (const GEO_TRIANGLE& t : s.triangles) roadTriangles += t.texture != 0;
    const size_t stretches = roadTriangles / (2 * (kColumns - 1));
    for (size_t r = 0; r < stretches; ++r)
      for (int c = 2; c < 4; ++c)
        for (int corner = 0; corner < 4; ++corner) {
          // Points inside the stretch (clear of the segment lines, where the
          // map steps to the next plane), on the centre line and halfway out.
          const float* a = &s.vertices[3 * (2 * r * kColumns + c)];
          const float* b = a + 3;
          const float* d = a + 3 * kColumns;
          const float* e = d + 3;
          float p[3];
          for (int k = 0; k < 3; ++k) {
            const float across = corner & 1 ? 0.5f : 0.0f, along = corner & 2 ? 0.6f : 0.1f;
            const float top = a[k] + (b[k] - a[k]) * across, bottom = d[k] + (e[k] - d[k]) * across;
            p[k] = top + (bottom - top) * along;
          }
          if (probe(p, tolerance) || !probe(p, -tolerance)) ++bad;
        }
  }
  return bad;
}
