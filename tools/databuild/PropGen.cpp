// Roadside objects along the demo roads.
#include "tools/databuild/PropGen.h"

#include <algorithm>
#include <cmath>

#include "tools/databuild/MeshBuild.h"
#include "tools/databuild/PropTextures.h"
#include "tools/databuild/RoadsidePosts.h"
#include "tools/databuild/WorldGen.h"

namespace {

using meshbuild::kPi;
using meshbuild::MESH;
using meshbuild::RGB;

// Room a segment keeps for its road and terrain below the engine's limit.
const size_t kVertexBudget = 1900;

// Texture numbers of the props' textures in a world's texture list (0:
// untextured, as the cut scenes' props are).
struct PROP_TEXTURES {
  uint32_t number[PROPTEX_COUNT];
  uint32_t operator[](PROPTEX t) const { return number[t]; }
};

const PROP_TEXTURES kUntextured = {};

const PROP_TEXTURES& WorldTextures(uint32_t location) {
  static const std::vector<PROP_TEXTURES> kTables = [] {
    std::vector<PROP_TEXTURES> tables(7);
    for (uint32_t l = 0; l < 7; ++l) {
      // The props' textures stand at the same places in every world of a
      // location, whatever its road.
      const std::vector<std::string> names = worldgen_FirstTextures(TRACKGEN_ROAD{}, l);
      for (int t = 0; t < PROPTEX_COUNT; ++t) {
        const auto it = std::find(names.begin(), names.end(), proptex_Names()[size_t(t)]);
        tables[l].number[t] = it == names.end() ? 0u : uint32_t(it - names.begin()) + 1u;
      }
    }
    return tables;
  }();
  return kTables[location < 7 ? location : 0];
}

float Hash(uint32_t a, uint32_t b, uint32_t salt) {
  uint32_t h = a * 374761393u + b * 668265263u + salt * 2246822519u;
  h = (h ^ (h >> 13)) * 1274126177u;
  return float((h ^ (h >> 16)) & 0xFFFF) / 65536.0f;
}

RGB Mix(RGB c, float k) {
  return RGB{uint8_t(std::clamp(c.r * k, 0.0f, 255.0f)), uint8_t(std::clamp(c.g * k, 0.0f, 255.0f)),
             uint8_t(std::clamp(c.b * k, 0.0f, 255.0f))};
}

// A solid of revolution about y: rings of (radius, height), sides around,
// each ring's radius roughened by jitter (rocks), closed at the top.
void Lathe(MESH* m, const std::vector<std::array<float, 2>>& rings, int sides, RGB colour, float jitter,
           uint32_t seed, const std::vector<RGB>* ringColours = nullptr) {
  auto at = [&](size_t r, int s, float p[3]) {
    const float a = 2.0f * kPi * float(s % sides) / float(sides);
    const float k = 1.0f + jitter * (Hash(uint32_t(r), uint32_t(s % sides), seed) - 0.5f);
    p[0] = rings[r][0] * k * std::cos(a);
    p[1] = rings[r][1];
    p[2] = rings[r][0] * k * std::sin(a);
  };
  for (size_t r = 0; r + 1 < rings.size(); ++r)
    for (int s = 0; s < sides; ++s) {
      float p[4][3];
      at(r, s, p[0]);
      at(r, s + 1, p[1]);
      at(r + 1, s + 1, p[2]);
      at(r + 1, s, p[3]);
      const float out[3] = {p[0][0] + p[1][0], 0.3f * (rings[r][0] - rings[r + 1][0]), p[0][2] + p[1][2]};
      // The texture once round, from the foot (v = 1) to the top ring (v = 0).
      const float u0 = float(s) / float(sides), u1 = float(s + 1) / float(sides);
      const float v0 = 1.0f - float(r) / float(rings.size() - 1), v1 = 1.0f - float(r + 1) / float(rings.size() - 1);
      const float uv[8] = {u0, v0, u1, v0, u1, v1, u0, v1};
      m->Quad(p[0], p[1], p[2], p[3], out, ringColours ? (*ringColours)[r] : colour, uv);
    }
  const auto& last = rings.back();
  if (last[0] > 0.01f) {
    const float top[3] = {0.0f, last[1], 0.0f}, up[3] = {0, 1, 0};
    for (int s = 0; s < sides; ++s) {
      float a[3], b[3];
      at(rings.size() - 1, s, a);
      at(rings.size() - 1, s + 1, b);
      const float a0 = 2.0f * kPi * float(s) / float(sides), a1 = 2.0f * kPi * float(s + 1) / float(sides);
      const float uv[6] = {0.5f, 0.5f, 0.5f + 0.5f * std::cos(a0), 0.5f + 0.5f * std::sin(a0),
                           0.5f + 0.5f * std::cos(a1), 0.5f + 0.5f * std::sin(a1)};
      m->Triangle(top, a, b, up, ringColours ? ringColours->back() : colour, uv);
    }
  }
}

void Trunk(MESH* m, const PROP_TEXTURES& tex, float height, float radius, RGB colour) {
  const float foot[3] = {0.0f, -0.3f, 0.0f}, top[3] = {0.0f, height, 0.0f};
  m->texture = tex[PROPTEX_BARK];
  m->Bar(foot, top, radius, colour);
}

// Two crossed upright cards of leaves with alpha through a crown of radius
// r between heights y0 and y1, seen from both sides.
void LeafCards(MESH* m, const PROP_TEXTURES& tex, float r, float y0, float y1, RGB leaves, uint32_t seed) {
  if (!tex[PROPTEX_LEAFCARD]) return;
  m->texture = tex[PROPTEX_LEAFCARD];
  const float turn = 2.0f * kPi * Hash(seed, 7, 31);
  for (int card = 0; card < 2; ++card) {
    const float a = turn + 0.5f * kPi * float(card), dx = std::cos(a) * r, dz = std::sin(a) * r;
    const float p0[3] = {-dx, y0, -dz}, p1[3] = {dx, y0, dz}, p2[3] = {dx, y1, dz}, p3[3] = {-dx, y1, -dz};
    const float uv[8] = {0.0f, 1.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f};
    const float front[3] = {-dz, 0.0f, dx}, back[3] = {dz, 0.0f, -dx};
    m->Quad(p0, p1, p2, p3, front, leaves, uv);
    m->Quad(p0, p1, p2, p3, back, Mix(leaves, 0.85f), uv);
  }
}

void Pine(MESH* m, const PROP_TEXTURES& tex, float h, bool snow) {
  Trunk(m, tex, 0.35f * h, 0.18f, {84, 60, 40});
  m->texture = tex[PROPTEX_FOLIAGE];
  const RGB needles = {34, 68, 42}, white = {196, 210, 214};  // the upper tier snow-laden
  for (int tier = 0; tier < 2; ++tier) {
    const float y0 = h * (0.2f + 0.35f * tier), y1 = y0 + h * (0.5f - 0.05f * tier), r = h * (0.24f - 0.07f * tier);
    const std::vector<RGB> colours = {snow ? white : needles};
    Lathe(m, {{r, y0}, {0.0f, y1}}, 6, needles, 0.15f, uint32_t(tier), snow && tier ? &colours : nullptr);
  }
}

void Broadleaf(MESH* m, const PROP_TEXTURES& tex, float h, RGB leaves, uint32_t seed) {
  Trunk(m, tex, 0.5f * h, 0.22f, {90, 66, 44});
  const float r = 0.32f * h;
  m->texture = tex[PROPTEX_FOLIAGE];
  Lathe(m, {{0.3f * r, 0.38f * h}, {r, 0.58f * h}, {0.6f * r, 0.88f * h}, {0.0f, h}}, 5, leaves, 0.35f, seed);
  // Clumps of leaves standing out of the crown break its outline.
  LeafCards(m, tex, 1.3f * r, 0.3f * h, 1.08f * h, leaves, seed);
}

void Cypress(MESH* m, const PROP_TEXTURES& tex, float h) {
  Trunk(m, tex, 0.15f * h, 0.12f, {80, 60, 40});
  const float r = 0.11f * h;
  m->texture = tex[PROPTEX_FOLIAGE];
  Lathe(m, {{0.6f * r, 0.08f * h}, {r, 0.35f * h}, {0.5f * r, 0.8f * h}, {0.0f, h}}, 5, {30, 62, 34}, 0.12f, 7);
}

void Palm(MESH* m, const PROP_TEXTURES& tex, float h, uint32_t seed) {
  const RGB bark = {120, 96, 70}, frond = {56, 124, 48};
  // A leaning trunk in four pieces, the crown of drooping fronds on top.
  const float lean = 0.08f + 0.1f * Hash(seed, 1, 3);
  float base[3] = {0.0f, -0.3f, 0.0f};
  m->texture = tex[PROPTEX_BARK];
  for (int i = 0; i < 4; ++i) {
    const float t = float(i + 1) / 4.0f;
    const float top[3] = {lean * h * t * t, h * t, 0.0f};
    m->Bar(base, top, 0.16f - 0.02f * i, bark);
    std::copy(top, top + 3, base);
  }
  const int fronds = 6;
  for (int f = 0; f < fronds; ++f) {
    const float a = 2.0f * kPi * (float(f) + Hash(seed, uint32_t(f), 5)) / float(fronds);
    const float dx = std::cos(a), dz = std::sin(a), len = 0.38f * h;
    const float mid[3] = {base[0] + 0.55f * len * dx, base[1] + 0.1f * len, base[2] + 0.55f * len * dz};
    const float tip[3] = {base[0] + len * dx, base[1] - 0.35f * len, base[2] + len * dz};
    const float side[3] = {-dz * 0.28f * len, 0.0f, dx * 0.28f * len};
    const float l[3] = {mid[0] + side[0], mid[1], mid[2] + side[2]}, r[3] = {mid[0] - side[0], mid[1], mid[2] - side[2]};
    const float up[3] = {0, 1, 0}, down[3] = {0, -1, 0};
    // Both faces, seen from below and from above.
    m->texture = tex[PROPTEX_FOLIAGE];
    const float inner[6] = {0.5f, 1.0f, 0.0f, 0.45f, 1.0f, 0.45f}, outer[6] = {0.0f, 0.45f, 0.5f, 0.0f, 1.0f, 0.45f};
    m->Triangle(base, l, r, up, frond, inner);
    m->Triangle(l, tip, r, up, frond, outer);
    m->Triangle(base, l, r, down, Mix(frond, 0.8f), inner);
    m->Triangle(l, tip, r, down, Mix(frond, 0.8f), outer);
  }
}

void Cactus(MESH* m, float h) {
  const RGB green = {72, 118, 62};
  m->texture = 0;
  Lathe(m, {{0.22f, -0.3f}, {0.2f, 0.85f * h}, {0.0f, h}}, 5, green, 0.0f, 0);
  for (float side : {-1.0f, 1.0f}) {
    const float y = h * (side > 0 ? 0.45f : 0.35f);
    const float a[3] = {0.0f, y, 0.0f}, b[3] = {side * 0.5f, y, 0.0f}, c[3] = {side * 0.5f, y + 0.35f * h, 0.0f};
    m->Bar(a, b, 0.1f, green);
    m->Bar(b, c, 0.1f, green);
  }
}

void Rock(MESH* m, const PROP_TEXTURES& tex, float size, RGB colour, uint32_t seed) {
  m->texture = tex[PROPTEX_ROCK];
  Lathe(m, {{0.9f * size, -0.4f}, {size, 0.3f * size}, {0.3f * size, 0.75f * size}}, 5, colour, 0.5f, seed);
}

// A house of width (x) by depth (z), its ridge along x: the front (+z)
// with its door and windows, the other walls with windows, a tiled roof
// (or a flat one) and plastered gables. Untextured, the door and windows
// are panes on the front.
void House(MESH* m, const PROP_TEXTURES& tex, float w, float d, float h, RGB walls, RGB roof, bool flat) {
  const float x0 = -0.5f * w, x1 = 0.5f * w, z0 = -0.5f * d, z1 = 0.5f * d, foot = -0.5f;
  // The wall textures show 4 m of height over the ground.
  auto wallV = [](float y) { return std::clamp(1.0f - y / 4.0f, 0.0f, 1.0f); };
  auto wall = [&](const float a[3], const float b[3], const float outward[3], PROPTEX t) {
    const float c[3] = {b[0], h, b[2]}, e[3] = {a[0], h, a[2]};
    const float uv[8] = {0.0f, wallV(a[1]), 1.0f, wallV(b[1]), 1.0f, wallV(h), 0.0f, wallV(h)};
    m->texture = tex[t];
    m->Quad(a, b, c, e, outward, walls, uv);
  };
  {
    const float a[3] = {x0, foot, z1}, b[3] = {x1, foot, z1}, out[3] = {0, 0, 1};
    wall(a, b, out, PROPTEX_FACADE);
    const float c[3] = {x1, foot, z0}, e[3] = {x0, foot, z0}, back[3] = {0, 0, -1};
    wall(c, e, back, PROPTEX_WALL);
    const float f[3] = {x1, foot, z1}, g[3] = {x1, foot, z0}, right[3] = {1, 0, 0};
    wall(f, g, right, PROPTEX_WALL);
    const float k[3] = {x0, foot, z0}, l[3] = {x0, foot, z1}, left[3] = {-1, 0, 0};
    wall(k, l, left, PROPTEX_WALL);
  }
  if (!tex[PROPTEX_FACADE]) {
    // Door and windows on the front (+z).
    const float z = 0.5f * d + 0.02f, out[3] = {0, 0, 1};
    const RGB dark = {40, 36, 34};
    auto pane = [&](float px0, float py0, float px1, float py1) {
      const float a[3] = {px0, py0, z}, b[3] = {px1, py0, z}, c[3] = {px1, py1, z}, e[3] = {px0, py1, z};
      m->Quad(a, b, c, e, out, dark);
    };
    m->texture = 0;
    pane(-0.4f, 0.0f, 0.4f, 2.0f);
    pane(-0.3f * w - 0.5f, 1.0f, -0.3f * w + 0.5f, 1.9f);
    pane(0.3f * w - 0.5f, 1.0f, 0.3f * w + 0.5f, 1.9f);
  }
  if (flat) {
    const float rlo[3] = {-0.5f * w - 0.1f, h, -0.5f * d - 0.1f}, rhi[3] = {0.5f * w + 0.1f, h + 0.3f, 0.5f * d + 0.1f};
    m->texture = tex[PROPTEX_PLASTER];
    m->Box(rlo, rhi, roof);
    return;
  }
  const float eave = 0.4f, ridge = h + 0.45f * d;
  const float a[3] = {-0.5f * w - eave, h, -0.5f * d - eave}, b[3] = {0.5f * w + eave, h, -0.5f * d - eave};
  const float c[3] = {0.5f * w + eave, ridge, 0.0f}, e[3] = {-0.5f * w - eave, ridge, 0.0f};
  const float f[3] = {-0.5f * w - eave, h, 0.5f * d + eave}, g[3] = {0.5f * w + eave, h, 0.5f * d + eave};
  const float back[3] = {0, 1, -1}, front[3] = {0, 1, 1};
  // The tiles from the ridge (v = 0) down to the eaves.
  const float slope[8] = {0.0f, 1.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f};
  m->texture = tex[PROPTEX_ROOF];
  m->Quad(a, b, c, e, back, roof, slope);
  m->Quad(f, g, c, e, front, roof, slope);
  // Gables.
  const float l0[3] = {-0.5f * w, h, -0.5f * d}, l1[3] = {-0.5f * w, h, 0.5f * d}, l2[3] = {-0.5f * w, ridge, 0.0f};
  const float r0[3] = {0.5f * w, h, -0.5f * d}, r1[3] = {0.5f * w, h, 0.5f * d}, r2[3] = {0.5f * w, ridge, 0.0f};
  const float left[3] = {-1, 0, 0}, right[3] = {1, 0, 0};
  const float gable[6] = {0.0f, 1.0f, 1.0f, 1.0f, 0.5f, 0.0f};
  m->texture = tex[PROPTEX_PLASTER];
  m->Triangle(l0, l1, l2, left, walls, gable);
  m->Triangle(r0, r1, r2, right, walls, gable);
}

// A piece of dry-stone wall or rail fence along z from -half to +half (the
// cut scenes' verges; the race worlds draw their walls from the map).
void Wall(MESH* m, float half, RGB stone, uint32_t seed) {
  const float h = 0.9f + 0.2f * Hash(seed, 2, 9);
  const float lo[3] = {-0.3f, -0.4f, -half}, hi[3] = {0.3f, h, half};
  m->Box(lo, hi, Mix(stone, 0.9f + 0.2f * Hash(seed, 3, 9)), false);
}

void Fence(MESH* m, float half, RGB wood) {
  const float a[3] = {0.0f, -0.3f, -half}, b[3] = {0.0f, 1.3f, -half};
  m->Bar(a, b, 0.07f, wood);
  for (float y : {0.55f, 1.1f}) {
    const float a[3] = {0.0f, y, -half}, b[3] = {0.0f, y, half};
    m->Bar(a, b, 0.04f, Mix(wood, 1.1f));
  }
}

// A chevron board facing +z (placed, the oncoming driver), pointing toward
// +x or -x.
void Chevron(MESH* m, float dir) {
  const float a[3] = {0.0f, -0.3f, 0.0f}, b[3] = {0.0f, 1.2f, 0.0f};
  m->Bar(a, b, 0.05f, {60, 60, 64});
  const float lo[3] = {-0.5f, 1.2f, 0.02f}, hi[3] = {0.5f, 1.8f, 0.06f};
  m->Box(lo, hi, {240, 240, 236});
  const float z = 0.07f, face[3] = {0, 0, 1};
  for (float off : {-0.25f, 0.1f}) {
    const float p0[3] = {dir * (off - 0.12f), 1.25f, z}, p1[3] = {dir * (off + 0.12f), 1.5f, z},
                p2[3] = {dir * (off - 0.12f), 1.75f, z}, p3[3] = {dir * (off - 0.02f), 1.5f, z};
    m->Triangle(p0, p1, p3, face, {210, 30, 24});
    m->Triangle(p3, p1, p2, face, {210, 30, 24});
  }
}

// A gantry over the road: pillars at x = +-span, a banner at the top.
void Gantry(MESH* m, float span, bool finish) {
  const RGB steel = {150, 152, 160};
  for (float side : {-1.0f, 1.0f}) {
    const float lo[3] = {side * span - 0.25f, -0.5f, -0.25f}, hi[3] = {side * span + 0.25f, 6.4f, 0.25f};
    m->Box(lo, hi, steel);
  }
  const float blo[3] = {-span - 0.25f, 5.2f, -0.2f}, bhi[3] = {span + 0.25f, 6.4f, 0.2f};
  m->Box(blo, bhi, finish ? RGB{24, 24, 26} : RGB{30, 140, 60});
  // Chequers on both faces of the finish banner, stripes on the start's.
  const int squares = int(span * 2.0f / 0.6f);
  for (int i = 0; i < squares; ++i)
    for (int row = 0; row < 2; ++row) {
      if (finish ? (i + row) % 2 : (row == 1 || i % 3)) continue;
      const float x0 = -span + float(i) * 2.0f * span / float(squares), x1 = x0 + 2.0f * span / float(squares);
      const float y0 = 5.2f + 0.6f * float(row), y1 = y0 + 0.6f;
      for (float z : {-0.21f, 0.21f}) {
        const float a[3] = {x0, y0, z}, b[3] = {x1, y0, z}, c[3] = {x1, y1, z}, e[3] = {x0, y1, z};
        const float out[3] = {0, 0, z};
        m->Quad(a, b, c, e, out, {240, 240, 236});
      }
    }
}

// The world's view of one placed prop: local x along the road's across
// vector, y up, z against the driving direction (so +z faces the oncoming
// driver); lit and appended to the segment.
bool Place(const MESH& prop, const float origin[3], const float across[2], uint32_t variant, const float sun[3],
           GEO_LEVEL* s) {
  const GEO_LEVEL& p = prop.level;
  if (s->vertices.size() / 3 + p.vertices.size() / 3 > kVertexBudget ||
      s->normals.size() / 3 + p.normals.size() / 3 > kVertexBudget)
    return false;
  const uint32_t v0 = uint32_t(s->vertices.size() / 3), n0 = uint32_t(s->normals.size() / 3);
  // x -> across, z -> back along the road: (-across z, across x) in x, z.
  const float ax = across[0], az = across[1], fx = -az, fz = ax;
  auto turn = [&](const float* in, float out[3]) {
    out[0] = in[0] * ax + in[2] * fx;
    out[1] = in[1];
    out[2] = in[0] * az + in[2] * fz;
  };
  for (size_t i = 0; i < p.vertices.size(); i += 3) {
    float w[3];
    turn(&p.vertices[i], w);
    s->vertices.insert(s->vertices.end(), {w[0] + origin[0], w[1] + origin[1], w[2] + origin[2]});
  }
  std::vector<float> lit;
  for (size_t i = 0; i < p.normals.size(); i += 3) {
    float w[3];
    turn(&p.normals[i], w);
    s->normals.insert(s->normals.end(), w, w + 3);
    lit.push_back(0.55f + 0.45f * std::max(0.0f, w[0] * sun[0] + w[1] * sun[1] + w[2] * sun[2]));
  }
  float light[3];
  worldgen_LightColour(variant, light);
  for (GEO_TRIANGLE t : p.triangles) {
    // A texture darkens what it modulates by its mean: textured props are
    // lit that much brighter.
    const float k = lit[t.normal[0]] * (t.texture ? 1.2f : 1.0f);
    for (int c = 0; c < 3; ++c) {
      t.vertex[c] += v0;
      t.normal[c] += n0;
      for (int ch = 0; ch < 3; ++ch) t.colour[c][ch] = uint8_t(std::clamp(t.colour[c][ch] * k * light[ch], 0.0f, 255.0f));
    }
    std::fill(t.plane, t.plane + 4, 0.0f);  // the writer solves them in place
    s->triangles.push_back(t);
  }
  return true;
}

struct LOCATION_PROPS {
  float trees;   // chance per point and side
  float rocks;
  float houses;
  uint32_t lines;  // 0 none, 1 stone walls, 2 rail fences
  RGB rock, line, walls, roof;
  bool flatRoofs;
};

// Locations 1 England, Indonesia, Italy, USA, Sweden, 6 Gran Canaria.
const LOCATION_PROPS kProps[7] = {
    {0.10f, 0.02f, 0.006f, 1, {120, 118, 112}, {128, 124, 112}, {232, 228, 216}, {60, 58, 62}, false},
    {0.10f, 0.02f, 0.006f, 1, {120, 118, 112}, {128, 124, 112}, {232, 228, 216}, {60, 58, 62}, false},
    {0.16f, 0.03f, 0.005f, 0, {150, 80, 50}, {0, 0, 0}, {170, 130, 80}, {120, 90, 50}, false},
    {0.13f, 0.01f, 0.008f, 0, {150, 140, 120}, {0, 0, 0}, {214, 170, 100}, {176, 80, 50}, false},
    {0.05f, 0.07f, 0.004f, 2, {170, 120, 84}, {120, 90, 60}, {160, 40, 34}, {70, 60, 56}, false},
    {0.15f, 0.03f, 0.005f, 0, {120, 120, 124}, {110, 90, 70}, {150, 36, 30}, {50, 46, 46}, false},
    {0.05f, 0.09f, 0.008f, 1, {52, 44, 42}, {50, 44, 42}, {240, 238, 232}, {200, 196, 188}, true},
};

void Tree(MESH* m, const PROP_TEXTURES& tex, uint32_t location, float h, uint32_t seed) {
  switch (location) {
    case 2: Palm(m, tex, h, seed); break;
    case 3:
      if (Hash(seed, 4, 4) < 0.7f) Cypress(m, tex, 1.3f * h);
      else Broadleaf(m, tex, 0.6f * h, {96, 110, 60}, seed);  // olive
      break;
    case 4: Cactus(m, 0.35f * h); break;
    case 5: Pine(m, tex, 1.2f * h, true); break;
    case 6: Palm(m, tex, h, seed); break;
    default: Broadleaf(m, tex, h, {58, 100, 42}, seed); break;
  }
}

}  // namespace

void propgen_Tree(MESH* m, uint32_t location, float height, uint32_t seed) {
  Tree(m, WorldTextures(location), location, height, seed);
}

void propgen_House(MESH* m, uint32_t location, uint32_t seed) {
  const LOCATION_PROPS& lp = kProps[location < 7 ? location : 0];
  House(m, WorldTextures(location), 7.0f + 3.0f * Hash(seed, 3, 23), 5.0f + 2.0f * Hash(seed, 4, 23), 3.0f, lp.walls,
        lp.roof, lp.flatRoofs);
}

bool propgen_Place(const MESH& prop, const float origin[3], const float across[2], uint32_t variant,
                   const float sunDirection[3], GEO_LEVEL* segment) {
  return Place(prop, origin, across, variant, sunDirection, segment);
}

float propgen_SolidRoom(const TRACKGEN_POINT& p, int side) {
  // Two metres beyond the map's wall on that side.
  float wall = p.halfWidth;
  for (const TRACKGEN_PIECE& piece : p.sides[side])
    if (piece.wall) {
      wall = piece.start;
      break;
    }
  return wall + 2.0f;
}

void propgen_AddPost(const TRACKGEN_POST_SPEC& post, const float base[3], const float across[2], uint32_t location,
                     uint32_t variant, const float sun[3], uint32_t seed, GEO_LEVEL* segment) {
  MESH m;
  if (post.surface == TRACKGEN_TREE) {
    // A tree of the location whose trunk the map's circle holds.
    Tree(&m, WorldTextures(location), location, 7.0f + 5.0f * post.radius, seed);
  } else if (post.radius == TRACKGEN_CHEVRON_RADIUS) {
    // Its board points into the bend, on the post's other side.
    Chevron(&m, post.lateral > 0.0f ? -1.0f : 1.0f);
  } else if (post.radius == TRACKGEN_BOARD_LEG_RADIUS) {
    return;  // a stage board's leg: the board is drawn whole with the dressing
  } else {
    const float foot[3] = {0.0f, -0.3f, 0.0f}, top[3] = {0.0f, 1.2f, 0.0f};
    m.Bar(foot, top, std::min(post.radius, 0.15f), {232, 232, 228});
  }
  Place(m, base, across, variant, sun, segment);
}

void propgen_AddProps(const TRACKGEN_ROAD& road, uint32_t location, uint32_t variant, const float sun[3],
                      const PROPGEN_MARKS& marks, size_t first, size_t count, const PROPGEN_GROUND& groundY,
                      GEO_LEVEL* segment) {
  const LOCATION_PROPS& lp = kProps[location < 7 ? location : 0];
  const PROP_TEXTURES& tex = WorldTextures(location);
  const size_t n = road.points.size();
  for (size_t r = 0; r < count; ++r) {
    const size_t i = (first + r) % n;
    const TRACKGEN_POINT& p = road.points[i];
    const float across[2] = {float(p.ux), float(p.uz)};
    if (i == marks.start || i == marks.finish) {
      // Its legs where the map's posts for them are, a metre ahead of the
      // point's line.
      MESH m;
      Gantry(&m, p.halfWidth + float(TRACKGEN_GANTRY_ROOM_CM) * 0.01f, i == marks.finish);
      float o[3];
      double foot[3];
      if (trackgen_SurfacePoint(road, i, 100.0 / double(TRACKGEN_SPACING_CM), 0.0, foot)) {
        for (int k = 0; k < 3; ++k) o[k] = float(foot[k]);
      } else {
        worldgen_GroundPoint(p, 0.0, o);
      }
      Place(m, o, across, variant, sun, segment);
      continue;
    }
    // Nothing beside the start and finish areas, where the gantries stand.
    const size_t gap = 6;
    auto near = [&](size_t mark) { return (i + n - mark) % n < gap || (mark + n - i) % n < gap; };
    if (near(marks.start) || near(marks.finish)) continue;
    for (int side = 0; side < 2; ++side) {
      const float sign = side ? -1.0f : 1.0f;
      const uint32_t key = uint32_t(i) * 2u + uint32_t(side);
      // Beyond the wall, out of a car's reach, on the drawn ground.
      const float lateral = propgen_SolidRoom(p, side) + 1.0f + 18.0f * Hash(key, 1, 21);
      const float pick = Hash(key, 2, 22);
      float o[3] = {float(p.pos[0] + sign * lateral * p.ux), 0.0f, float(p.pos[2] + sign * lateral * p.uz)};
      o[1] = float(groundY(o[0], o[2]));
      MESH m;
      if (pick < lp.houses && lateral > p.halfWidth + 14.0f) {
        House(&m, tex, 7.0f + 3.0f * Hash(key, 3, 23), 5.0f + 2.0f * Hash(key, 4, 23), 3.0f, lp.walls, lp.roof,
              lp.flatRoofs);
      } else if (pick < lp.houses + lp.rocks) {
        Rock(&m, tex, 0.6f + 1.6f * Hash(key, 5, 24), lp.rock, key);
      } else if (pick < lp.houses + lp.rocks + lp.trees) {
        Tree(&m, tex, location, 6.0f + 5.0f * Hash(key, 6, 25), key);
      } else {
        continue;
      }
      o[1] -= 0.1f;
      Place(m, o, across, variant, sun, segment);
    }
  }
}

GEO_LEVEL propgen_CheckpointFlag() {
  MESH m;
  const float foot[3] = {0.0f, -0.6f, 0.0f}, top[3] = {0.0f, 1.6f, 0.0f};
  m.Bar(foot, top, 0.03f, {230, 230, 230});
  // A chequered flag from the pole across x, seen from both sides of the road.
  const int columns = 4, rows = 3;
  const float w = 0.7f, h = 0.45f, y0 = 1.55f - h;
  for (int c = 0; c < columns; ++c)
    for (int r = 0; r < rows; ++r) {
      const float x0 = 0.03f + w * float(c) / columns, x1 = 0.03f + w * float(c + 1) / columns;
      const float ya = y0 + h * float(r) / rows, yb = y0 + h * float(r + 1) / rows;
      const RGB colour = (c + r) % 2 ? RGB{20, 20, 22} : RGB{235, 30, 26};
      for (float z : {-0.005f, 0.005f}) {
        const float a[3] = {x0, ya, z}, b[3] = {x1, ya, z}, e[3] = {x1, yb, z}, f[3] = {x0, yb, z};
        const float out[3] = {0, 0, z};
        m.Quad(a, b, e, f, out, colour);
      }
    }
  return m.Finish();
}

namespace {

// Appends prop, turned by heading (radians, about y) and moved to at.
void Append(const MESH& prop, const float at[3], float heading, MESH* out) {
  GEO_LEVEL& s = out->level;
  const GEO_LEVEL& p = prop.level;
  const uint32_t v0 = uint32_t(s.vertices.size() / 3), n0 = uint32_t(s.normals.size() / 3);
  const float c = std::cos(heading), sn = std::sin(heading);
  for (size_t i = 0; i < p.vertices.size(); i += 3) {
    const float x = p.vertices[i], y = p.vertices[i + 1], z = p.vertices[i + 2];
    s.vertices.insert(s.vertices.end(), {at[0] + c * x + sn * z, at[1] + y, at[2] - sn * x + c * z});
  }
  for (size_t i = 0; i < p.normals.size(); i += 3) {
    const float x = p.normals[i], y = p.normals[i + 1], z = p.normals[i + 2];
    s.normals.insert(s.normals.end(), {c * x + sn * z, y, -sn * x + c * z});
  }
  for (GEO_TRIANGLE t : p.triangles) {
    for (int k = 0; k < 3; ++k) t.vertex[k] += v0, t.normal[k] += n0;
    std::fill(t.plane, t.plane + 4, 0.0f);  // the writer solves them in place
    s.triangles.push_back(t);
  }
}

}  // namespace

GEO_LEVEL propgen_SceneProps(uint32_t location, uint32_t seed, float inner, float outer, float halfRoad,
                             uint32_t count) {
  const LOCATION_PROPS& lp = kProps[location < 7 ? location : 0];
  MESH out;
  auto fits = [&](const MESH& m) {
    return out.level.vertices.size() / 3 + m.level.vertices.size() / 3 <= kVertexBudget &&
           out.level.normals.size() / 3 + m.level.normals.size() / 3 <= kVertexBudget;
  };
  // Walls or fences along both verges, in pieces of 8 m with gaps.
  if (lp.lines)
    for (int side = 0; side < 2; ++side)
      for (int k = -5; k <= 5; ++k) {
        if (Hash(uint32_t(k + 8), uint32_t(side), seed + 31) < 0.3f) continue;
        MESH m;
        if (lp.lines == 1) Wall(&m, 4.05f, lp.line, uint32_t(k + 8) * 2u + uint32_t(side));
        else Fence(&m, 4.0f, lp.line);
        const float at[3] = {(side ? -1.0f : 1.0f) * (halfRoad + 3.0f), -0.05f, 8.1f * float(k)};
        if (fits(m)) Append(m, at, 0.0f, &out);
      }
  const float total = lp.trees + lp.rocks + lp.houses;
  uint32_t placed = 0;
  for (uint32_t k = 0; placed < count && k < count * 8; ++k) {
    const float a = 2.0f * kPi * Hash(k, 1, seed), f = Hash(k, 2, seed);
    const float r = inner + (outer - inner) * std::sqrt(f);
    const float at[3] = {r * std::sin(a), -0.1f, r * std::cos(a)};
    if (std::fabs(at[0]) < halfRoad + 5.0f) continue;
    const float pick = Hash(k, 3, seed) * total;
    MESH m;
    if (pick < lp.houses * 4.0f && r > inner + 6.0f) {
      // Houses are rare along a road but a village makes a scene: more of them.
      House(&m, kUntextured, 7.0f + 3.0f * Hash(k, 4, seed), 5.0f + 2.0f * Hash(k, 5, seed), 3.0f, lp.walls, lp.roof,
            lp.flatRoofs);
    } else if (pick < lp.houses * 4.0f + lp.rocks) {
      Rock(&m, kUntextured, 0.6f + 1.6f * Hash(k, 6, seed), lp.rock, k);
    } else {
      Tree(&m, kUntextured, location, 6.0f + 5.0f * Hash(k, 7, seed), k + seed);
    }
    if (!fits(m)) break;
    // Houses face the middle of the scene.
    Append(m, at, a + kPi, &out);
    ++placed;
  }
  return out.Finish();
}

GEO_LEVEL propgen_Gantry(float span, bool finish) {
  MESH m;
  Gantry(&m, span, finish);
  return m.Finish();
}
