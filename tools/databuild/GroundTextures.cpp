// Ground textures of the worlds, painted from periodic noise: every texture
// repeats seamlessly (a road texture along the road; across it the road
// strip spans the texture once), with its detail at two scales (patches of
// a second colour a quarter of the texture wide, and grain, stones, blades
// or needles of a few texels) and no flat gradients, so that a 16-bit
// texture shows no bands.
#include "tools/databuild/GroundTextures.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "tools/databuild/TexturePaint.h"
#include "tools/databuild/TrackGen.h"

namespace {

const int kSize = GROUNDTEX_SIZE;
const float kTau = 6.2831853f;

uint32_t Hash(uint32_t x, uint32_t y, uint32_t seed) {
  uint32_t h = x * 374761393u + y * 668265263u + seed * 2246822519u;
  h = (h ^ (h >> 13)) * 1274126177u;
  return h ^ (h >> 16);
}

float Rand(uint32_t x, uint32_t y, uint32_t seed) { return float(Hash(x, y, seed) & 0xFFFF) / 65535.0f; }

int Wrap(int v) { return ((v % kSize) + kSize) % kSize; }

// Value noise with a lattice of cell texels (a divisor of the size), so
// that it repeats with the texture; smooth between lattice points.
float Value(float x, float y, int cell, uint32_t seed) {
  const int n = kSize / cell;
  const float fx = x / float(cell), fy = y / float(cell);
  const int ix = int(std::floor(fx)), iy = int(std::floor(fy));
  float tx = fx - float(ix), ty = fy - float(iy);
  tx = tx * tx * (3 - 2 * tx);
  ty = ty * ty * (3 - 2 * ty);
  auto at = [&](int a, int b) { return Rand(uint32_t(((a % n) + n) % n), uint32_t(((b % n) + n) % n), seed); };
  const float top = at(ix, iy) + (at(ix + 1, iy) - at(ix, iy)) * tx;
  const float bottom = at(ix, iy + 1) + (at(ix + 1, iy + 1) - at(ix, iy + 1)) * tx;
  return top + (bottom - top) * ty;
}

// Octaves of value noise from a lattice of cell texels down, in 0..1.
float Fbm(float x, float y, int cell, int octaves, uint32_t seed) {
  float sum = 0.0f, weight = 0.0f, amplitude = 1.0f;
  for (int o = 0; o < octaves && cell >= 1; ++o, cell /= 2, amplitude *= 0.5f) {
    sum += amplitude * Value(x, y, cell, seed + uint32_t(o) * 101u);
    weight += amplitude;
  }
  return sum / weight;
}

float Smooth(float a, float b, float t) {
  t = std::clamp((t - a) / (b - a), 0.0f, 1.0f);
  return t * t * (3 - 2 * t);
}

enum PATTERN { TARMAC, GRAVEL, DIRT, COBBLES, KERB, SNOWROAD, ICE, SAND, GRASS, FOREST, ROCK, SNOWFIELD, MUD };

struct LOOK {
  const char* name;
  PATTERN pattern;
  float base[3], alt[3];  // red, green, blue of the two colours the patches mix
  float grain;            // strength of the fine grain
  float stones;           // density of stones, 0..1
  bool road;              // worn into two wheel tracks along the middle
  bool wet;               // has a "Weather" look
};

const LOOK kLooks[] = {
    {"tarmac.tga", TARMAC, {80, 80, 84}, {68, 68, 72}, 0.16f, 0.0f, true, true},
    {"gravel.tga", GRAVEL, {148, 128, 102}, {126, 114, 98}, 0.22f, 0.9f, true, true},
    {"dirt.tga", DIRT, {122, 94, 66}, {104, 82, 60}, 0.18f, 0.25f, true, true},
    {"cobbles.tga", COBBLES, {124, 118, 108}, {100, 96, 92}, 0.12f, 0.0f, true, true},
    {"snow.tga", SNOWROAD, {226, 232, 242}, {210, 218, 232}, 0.06f, 0.0f, true, true},
    {"ice.tga", ICE, {176, 200, 220}, {196, 214, 230}, 0.05f, 0.0f, true, true},
    {"sand.tga", SAND, {206, 178, 126}, {188, 160, 112}, 0.12f, 0.06f, true, true},
    {"kerb.tga", KERB, {200, 36, 32}, {236, 236, 230}, 0.06f, 0.0f, false, false},
    {"grass.tga", GRASS, {60, 100, 38}, {82, 114, 46}, 0.2f, 0.02f, false, false},
    {"meadow.tga", GRASS, {80, 118, 50}, {104, 128, 58}, 0.2f, 0.0f, false, false},
    {"tallgrass.tga", GRASS, {70, 108, 42}, {98, 118, 54}, 0.22f, 0.0f, false, false},
    {"drygrass.tga", GRASS, {150, 136, 82}, {124, 118, 70}, 0.2f, 0.05f, false, false},
    {"olives.tga", GRASS, {112, 114, 66}, {142, 128, 84}, 0.22f, 0.08f, false, false},
    {"jungle.tga", FOREST, {46, 84, 36}, {66, 100, 42}, 0.25f, 0.0f, false, false},
    {"forestfloor.tga", FOREST, {96, 72, 48}, {72, 82, 44}, 0.22f, 0.04f, false, false},
    {"pines.tga", FOREST, {200, 206, 216}, {172, 180, 190}, 0.08f, 0.0f, false, false},
    {"redearth.tga", DIRT, {150, 74, 44}, {130, 64, 40}, 0.18f, 0.15f, false, false},
    {"earthbank.tga", MUD, {106, 86, 60}, {80, 96, 52}, 0.2f, 0.2f, false, false},
    {"stony.tga", GRAVEL, {150, 138, 112}, {124, 122, 96}, 0.2f, 0.45f, false, false},
    {"desert.tga", DIRT, {188, 144, 98}, {166, 132, 92}, 0.18f, 0.3f, false, false},
    {"blacksand.tga", SAND, {60, 56, 54}, {74, 66, 62}, 0.16f, 0.1f, false, false},
    {"lava.tga", ROCK, {58, 50, 48}, {74, 60, 54}, 0.25f, 0.0f, false, false},
    {"volcanic.tga", DIRT, {76, 62, 56}, {92, 70, 58}, 0.2f, 0.4f, false, false},
    {"basalt.tga", ROCK, {66, 64, 64}, {52, 50, 52}, 0.22f, 0.0f, false, false},
    {"rock.tga", ROCK, {130, 128, 122}, {110, 108, 104}, 0.22f, 0.0f, false, false},
    {"limestone.tga", ROCK, {188, 182, 168}, {166, 160, 146}, 0.18f, 0.0f, false, false},
    {"redrock.tga", ROCK, {172, 98, 66}, {150, 86, 60}, 0.2f, 0.0f, false, false},
    {"snowbank.tga", SNOWFIELD, {224, 230, 240}, {204, 212, 228}, 0.05f, 0.0f, false, false},
    {"mud.tga", MUD, {88, 68, 48}, {70, 54, 40}, 0.18f, 0.12f, false, false},
};

const LOOK* Find(const std::string& name) {
  for (const LOOK& l : kLooks)
    if (name == l.name) return &l;
  return nullptr;
}

struct CANVAS {
  std::vector<float> rgb = std::vector<float>(size_t(kSize) * kSize * 3);
  float* At(int x, int y) { return &rgb[(size_t(Wrap(y)) * kSize + size_t(Wrap(x))) * 3]; }
  void Blend(int x, int y, const float c[3], float a) {
    float* p = At(x, y);
    for (int k = 0; k < 3; ++k) p[k] += (c[k] - p[k]) * a;
  }
  void Scale(int x, int y, float k) {
    float* p = At(x, y);
    for (int c = 0; c < 3; ++c) p[c] *= k;
  }
};

// A short stroke from (x, y) at an angle, of length texels, in a colour.
void Stroke(CANVAS* c, float x, float y, float angle, float length, const float colour[3], float alpha) {
  const float dx = std::sin(angle), dy = -std::cos(angle);
  for (float t = 0.0f; t <= length; t += 0.5f) {
    const float px = x + dx * t, py = y + dy * t;
    // Thinner and lighter towards the tip.
    c->Blend(int(std::floor(px)), int(std::floor(py)), colour, alpha * (1.0f - 0.5f * t / std::max(length, 1.0f)));
  }
}

// Rounded stones scattered in cells of six texels, lit from the upper left
// with a shadow below them; density by place through keep(x, y).
template <typename KEEP>
void Stones(CANVAS* c, const LOOK& look, float density, uint32_t seed, bool wet, KEEP keep) {
  const int cell = 6;
  for (int cy = 0; cy < kSize / cell + 1; ++cy)
    for (int cx = 0; cx < kSize / cell + 1; ++cx) {
      const uint32_t ux = uint32_t(cx % (kSize / cell)), uy = uint32_t(cy % (kSize / cell));
      if (cx >= kSize / cell || cy >= kSize / cell) continue;
      const float sx = float(cx * cell) + Rand(ux, uy, seed) * cell, sy = float(cy * cell) + Rand(ux, uy, seed + 1) * cell;
      if (Rand(ux, uy, seed + 2) > density * keep(sx, sy)) continue;
      const float r = 0.9f + 1.8f * Rand(ux, uy, seed + 3) * Rand(ux, uy, seed + 4);
      const float tone = 0.75f + 0.6f * Rand(ux, uy, seed + 5);
      float colour[3];
      const float grey = (look.base[0] + look.base[1] + look.base[2]) / 3.0f;
      for (int k = 0; k < 3; ++k) colour[k] = (0.6f * look.base[k] + 0.4f * grey) * tone;
      const int reach = int(std::ceil(r)) + 1;
      for (int dy = -reach; dy <= reach; ++dy)
        for (int dx = -reach; dx <= reach; ++dx) {
          const float ex = float(dx) + 0.5f - (sx - std::floor(sx)), ey = float(dy) + 0.5f - (sy - std::floor(sy));
          const int px = int(std::floor(sx)) + dx, py = int(std::floor(sy)) + dy;
          const float d = std::sqrt(ex * ex + ey * ey);
          // The shadow, offset down and right.
          const float sd = std::hypot(ex - 0.7f, ey - 0.7f);
          if (sd < r + 0.5f && d >= r) c->Scale(px, py, 0.78f);
          if (d >= r + 0.5f) continue;
          const float cover = std::clamp(r + 0.5f - d, 0.0f, 1.0f);
          const float nz = std::sqrt(std::max(0.0f, 1.0f - (d * d) / (r * r)));
          float lit = 0.72f + 0.28f * nz - 0.22f * (ex + ey) / r;
          if (wet && nz > 0.7f && ex + ey < -0.3f * r) lit *= 1.35f;  // a wet stone's sheen
          float shaded[3];
          for (int k = 0; k < 3; ++k) shaded[k] = colour[k] * lit;
          c->Blend(px, py, shaded, cover);
        }
    }
}

void Paint(const LOOK& look, bool wet, CANVAS* c) {
  const uint32_t seed = Hash(uint32_t(look.name[0]), uint32_t(std::strlen(look.name)), uint32_t(look.name[1]) * 7u);
  float base[3], alt[3];
  for (int k = 0; k < 3; ++k) {
    base[k] = look.base[k];
    alt[k] = look.alt[k];
  }
  float grain = look.grain;
  if (wet && look.pattern != SNOWROAD) {
    // Darker and more saturated in the wet; the grain stands out.
    for (float* col : {base, alt}) {
      const float grey = (col[0] + col[1] + col[2]) / 3.0f;
      for (int k = 0; k < 3; ++k) col[k] = (grey + (col[k] - grey) * 1.15f) * 0.64f;
    }
    grain *= 1.2f;
  } else if (wet) {
    for (float* col : {base, alt})
      for (int k = 0; k < 3; ++k) col[k] = std::min(250.0f, col[k] * 1.04f + 4.0f);
    grain *= 0.6f;
  }
  // The wheel tracks of a road, across it (x), and how worn they are.
  auto rut = [&](float x) {
    if (!look.road) return 0.0f;
    const float u = (x + 0.5f) / float(kSize);
    const float a = std::fabs(u - 0.29f), b = std::fabs(u - 0.71f);
    return 1.0f - Smooth(0.03f, 0.09f, std::min(a, b));
  };
  const float rutDepth = look.pattern == SNOWROAD ? (wet ? 0.3f : 1.0f) : 1.0f;
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) {
      const float fx = float(x), fy = float(y);
      const float patch = Smooth(0.3f, 0.7f, Fbm(fx, fy, 64, 3, seed));
      const float fine = Fbm(fx, fy, 8, 3, seed + 17) - 0.5f;
      const float pixel = Rand(uint32_t(x), uint32_t(y), seed + 23) - 0.5f;
      const float worn = rut(fx) * rutDepth;
      float col[3];
      for (int k = 0; k < 3; ++k) col[k] = base[k] + (alt[k] - base[k]) * patch;
      float k = 1.0f + grain * (1.4f * fine + 0.8f * pixel) * (1.0f - 0.5f * worn);
      switch (look.pattern) {
        case TARMAC: {
          // Aggregate: light and dark chips of a texel or two; the tyres
          // polish the wheel tracks darker.
          const float chip = Rand(uint32_t(x) / 2u, uint32_t(y) / 2u, seed + 31);
          if (chip > 0.93f) k *= 1.28f;
          else if (chip < 0.05f) k *= 0.72f;
          k *= 1.0f - 0.08f * worn;
          break;
        }
        case GRAVEL:
        case DIRT:
          k *= 1.0f - 0.12f * worn;
          break;
        case SAND: {
          const float ripple = std::sin(kTau * (fy / float(kSize) * 24.0f + 1.8f * Fbm(fx, fy, 64, 2, seed + 5)));
          k *= 1.0f + 0.05f * ripple * (1.0f - worn) - 0.08f * worn;
          break;
        }
        case SNOWROAD: {
          // Packed snow in the wheel tracks: greyer, with tread marks.
          const float tread = 0.5f + 0.5f * std::sin(kTau * fy / 8.0f + 3.0f * Fbm(fx, fy, 32, 2, seed + 2));
          const float grey[3] = {180, 188, 200};
          for (int c2 = 0; c2 < 3; ++c2) col[c2] += (grey[c2] - col[c2]) * 0.55f * worn;
          k *= 1.0f - 0.05f * tread * worn;
          break;
        }
        case ICE: {
          // Polished streaks along the road and white cracks.
          k *= 1.0f + 0.07f * std::sin(kTau * fx / 64.0f + 4.0f * Fbm(fx, fy, 64, 2, seed + 3));
          const float crack = std::fabs(Fbm(fx, fy, 64, 4, seed + 9) - 0.5f);
          if (crack < 0.012f) {
            const float white[3] = {236, 242, 248};
            for (int c2 = 0; c2 < 3; ++c2) col[c2] += (white[c2] - col[c2]) * (1.0f - crack / 0.012f) * 0.7f;
          }
          break;
        }
        case KERB: {
          // Red and white blocks of a metre along the road, bevelled at
          // their sides.
          const bool white = (y / 32) % 2 == 1;
          for (int c2 = 0; c2 < 3; ++c2) col[c2] = white ? look.alt[c2] : look.base[c2];
          const float u = (fx + 0.5f) / float(kSize);
          k *= 0.82f + 0.18f * Smooth(0.0f, 0.15f, std::min(u, 1.0f - u));
          k *= 1.0f - 0.1f * (1.0f - Smooth(0.0f, 3.0f, float(y % 32)));
          break;
        }
        case ROCK: {
          // Facets and dark cracks.
          k *= 0.82f + 0.36f * Fbm(fx, fy, 32, 4, seed + 41);
          const float crack = std::fabs(Fbm(fx, fy, 64, 4, seed + 43) - 0.5f);
          if (crack < 0.012f) k *= 0.7f + 0.3f * crack / 0.012f;
          const float strata = std::sin(kTau * (fy / 32.0f + 0.8f * Fbm(fx, fy, 128, 2, seed + 47)));
          k *= 1.0f + 0.05f * strata;
          break;
        }
        case SNOWFIELD:
          k *= 1.0f + 0.04f * std::sin(kTau * (fx + fy) / 128.0f + 5.0f * Fbm(fx, fy, 64, 3, seed + 4));
          if (Rand(uint32_t(x), uint32_t(y), seed + 51) > 0.996f) k *= 1.12f;  // glitter
          break;
        case MUD: {
          // Wet hollows: darker and smoother.
          const float hollow = Smooth(0.58f, 0.68f, Fbm(fx, fy, 32, 3, seed + 61));
          k = k + (0.72f - k) * hollow * 0.8f;
          break;
        }
        case COBBLES: {
          // Setts of a quarter metre in rows along the road, every other
          // row set off by half a sett, in mortar.
          const float rowH = 8.0f, colW = float(kSize) / 24.0f;
          const int row = y / 8;
          const float off = (row % 2) ? 0.5f * colW : 0.0f;
          const float cxf = std::fmod(fx + off, colW), cyf = fy - float(row) * rowH;
          const int col2 = int((fx + off) / colW);
          const float lx = (cxf + 0.5f) / colW * 2.0f - 1.0f, ly = (cyf + 0.5f) / rowH * 2.0f - 1.0f;
          const float edge = std::max(std::fabs(lx), std::fabs(ly));
          const float tone = 0.8f + 0.35f * Rand(uint32_t(col2), uint32_t(row), seed + 71);
          if (edge > 0.8f) {
            k *= 0.5f;  // mortar
          } else {
            k *= tone * (1.0f - 0.18f * edge * edge) * (1.0f - 0.1f * (lx + ly));
          }
          k *= 1.0f - 0.06f * worn;
          break;
        }
        default:
          break;
      }
      float* p = c->At(x, y);
      for (int c2 = 0; c2 < 3; ++c2) p[c2] = col[c2] * k;
    }
  // Blades, needles and twigs.
  if (look.pattern == GRASS) {
    const int blades = 9000;
    for (int i = 0; i < blades; ++i) {
      const float x = Rand(uint32_t(i), 1, seed) * kSize, y = Rand(uint32_t(i), 2, seed) * kSize;
      const float tone = 0.7f + 0.6f * Rand(uint32_t(i), 3, seed);
      const float mix = Rand(uint32_t(i), 4, seed);
      float colour[3];
      for (int k = 0; k < 3; ++k) colour[k] = (look.base[k] + (look.alt[k] - look.base[k]) * mix) * tone;
      if (Rand(uint32_t(i), 6, seed) > 0.96f)  // a few dry straws
        for (int k = 0; k < 3; ++k) colour[k] = colour[k] * 0.5f + 0.5f * float(k == 2 ? 90 : 150);
      Stroke(c, x, y, (Rand(uint32_t(i), 5, seed) - 0.5f) * 1.2f, 2.0f + 5.0f * Rand(uint32_t(i), 7, seed), colour, 0.85f);
    }
  } else if (look.pattern == FOREST) {
    // Under snow only a few needles and twigs show.
    const bool snowy = look.base[0] > 160.0f;
    for (int i = 0; i < (snowy ? 1400 : 7000); ++i) {
      const float x = Rand(uint32_t(i), 1, seed) * kSize, y = Rand(uint32_t(i), 2, seed) * kSize;
      const float r = Rand(uint32_t(i), 3, seed);
      // Needles and leaves: browns and a rusty orange, some green.
      const float palette[4][3] = {{120, 78, 42}, {150, 96, 50}, {70, 52, 34}, {78, 100, 48}};
      float colour[3];
      const int pick = int(r * 3.999f);
      for (int k = 0; k < 3; ++k) colour[k] = palette[pick][k] * (0.75f + 0.5f * Rand(uint32_t(i), 4, seed));
      const bool twig = Rand(uint32_t(i), 6, seed) > 0.985f;
      Stroke(c, x, y, Rand(uint32_t(i), 5, seed) * kTau, twig ? 10.0f + 10.0f * r : 2.0f + 3.0f * r, colour,
             twig ? 0.9f : 0.7f);
    }
  }
  if (look.stones > 0.0f) {
    Stones(c, look, look.stones, seed + 97, wet, [&](float x, float) { return 1.0f - 0.85f * rut(x); });
  }
}

std::vector<uint8_t> Encode(const std::vector<uint8_t>& pixels) {
  return texpaint::EncodeTga(pixels.data(), uint32_t(kSize), uint32_t(kSize), false);
}

uint32_t LocationIndex(uint32_t location) { return location >= 1 && location <= 6 ? location : 1; }

// The ground round the track by location: its main kind, a second kind in
// broad patches, small patches of a third and of a fourth, and the rock of
// steep slopes.
struct TERRAIN {
  const char* main;
  const char* second;
  const char* patch;
  const char* patch2;
  const char* steep;
};
const TERRAIN kTerrain[7] = {
    {"meadow.tga", "forestfloor.tga", "mud.tga", "tallgrass.tga", "rock.tga"},
    {"meadow.tga", "forestfloor.tga", "mud.tga", "tallgrass.tga", "rock.tga"},        // England
    {"jungle.tga", "redearth.tga", "mud.tga", "tallgrass.tga", "basalt.tga"},         // Indonesia
    {"olives.tga", "drygrass.tga", "stony.tga", "meadow.tga", "limestone.tga"},       // Italy
    {"desert.tga", "sand.tga", "stony.tga", "drygrass.tga", "redrock.tga"},           // USA
    {"snowbank.tga", "pines.tga", "ice.tga", "forestfloor.tga", "rock.tga"},          // Sweden
    {"volcanic.tga", "lava.tga", "blacksand.tga", "drygrass.tga", "basalt.tga"},      // Gran Canaria
};

// Smooth value noise over the world in metres, in 0..1.
double WorldNoise(double x, double z, double size, uint32_t seed) {
  const double fx = x / size, fz = z / size;
  const double ix = std::floor(fx), iz = std::floor(fz);
  double tx = fx - ix, tz = fz - iz;
  tx = tx * tx * (3 - 2 * tx);
  tz = tz * tz * (3 - 2 * tz);
  auto at = [&](double a, double b) {
    return double(Hash(uint32_t(int64_t(a)), uint32_t(int64_t(b)), seed) & 0xFFFF) / 65535.0;
  };
  const double a = at(ix, iz), b = at(ix + 1, iz), c = at(ix, iz + 1), d = at(ix + 1, iz + 1);
  return (a + (b - a) * tx) + ((c + (d - c) * tx) - (a + (b - a) * tx)) * tz;
}

}  // namespace

const char* groundtex_SurfaceTexture(uint32_t location, uint32_t surface, bool road) {
  const uint32_t loc = LocationIndex(location);
  switch (surface) {
    case TRACKGEN_TARMAC: return "tarmac.tga";
    case TRACKGEN_GRAVEL: return road ? "gravel.tga" : "stony.tga";
    case TRACKGEN_DIRT: return "dirt.tga";
    case TRACKGEN_COBBLES: return "cobbles.tga";
    case TRACKGEN_ICE: return "ice.tga";
    case TRACKGEN_SNOW: return road ? "snow.tga" : "snowbank.tga";
    case TRACKGEN_SAND: return road || loc != 6 ? "sand.tga" : "blacksand.tga";
    case TRACKGEN_KERB: return "kerb.tga";
    case TRACKGEN_GRASS: return "grass.tga";
    case TRACKGEN_ROUGH_GRASS: return "tallgrass.tga";
    case TRACKGEN_ROUGH_GROUND: return "stony.tga";
    case TRACKGEN_ROUGH_TERRAIN: return "desert.tga";
    case TRACKGEN_VERGE: {
      static const char* const kVerge[7] = {"grass.tga", "grass.tga",    "redearth.tga", "drygrass.tga",
                                            "sand.tga",  "snowbank.tga", "blacksand.tga"};
      return kVerge[loc];
    }
    case TRACKGEN_BANK: {
      static const char* const kBank[7] = {"earthbank.tga", "earthbank.tga", "jungle.tga",  "limestone.tga",
                                           "redrock.tga",   "snowbank.tga",  "volcanic.tga"};
      return kBank[loc];
    }
    default: return kTerrain[loc].main;
  }
}

const char* groundtex_TerrainTexture(uint32_t location, double x, double z, double upward) {
  const TERRAIN& t = kTerrain[LocationIndex(location)];
  if (upward < 0.8) return t.steep;  // steeper than about 37 degrees
  const double broad = 0.7 * WorldNoise(x, z, 70.0, location * 13u + 1u) + 0.3 * WorldNoise(x, z, 23.0, location * 13u + 2u);
  if (broad > 0.6) return t.second;
  if (WorldNoise(x, z, 29.0, location * 13u + 3u) > 0.8) return t.patch;
  if (WorldNoise(x, z, 41.0, location * 13u + 4u) > 0.78) return t.patch2;
  return t.main;
}

bool groundtex_HasWetLook(const std::string& name) {
  const LOOK* l = Find(name);
  return l && l->wet;
}

std::vector<uint8_t> groundtex_Pixels(const std::string& name, bool wet) {
  const LOOK* look = Find(name);
  std::vector<uint8_t> out;
  if (!look) return out;
  CANVAS c;
  Paint(*look, wet, &c);
  out.resize(size_t(kSize) * kSize * 3);
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) {
      const float* p = c.At(x, y);
      // Rounded with a little noise, so that even a smooth stretch keeps
      // no steps of one level.
      const float d = Rand(uint32_t(x), uint32_t(y), 977) - 0.5f;
      uint8_t* o = &out[(size_t(y) * kSize + size_t(x)) * 3];
      for (int k = 0; k < 3; ++k) o[2 - k] = uint8_t(std::clamp(p[k] + d, 0.0f, 255.0f));
    }
  return out;
}

std::map<std::string, std::vector<uint8_t>> groundtex_MakeAll(const GROUNDTEX_FOR_EACH& forEach) {
  struct TEXTURE {
    std::string key;
    const char* name;
    bool wet;
    std::vector<uint8_t> file;
  };
  std::vector<TEXTURE> all;
  for (const LOOK& l : kLooks) {
    all.push_back({l.name, l.name, false, {}});
    if (l.wet) all.push_back({std::string("02\\") + l.name, l.name, true, {}});
  }
  const auto paint = [&all](size_t i) { all[i].file = Encode(groundtex_Pixels(all[i].name, all[i].wet)); };
  if (forEach) {
    forEach(all.size(), paint);
  } else {
    for (size_t i = 0; i < all.size(); ++i) paint(i);
  }
  std::map<std::string, std::vector<uint8_t>> out;
  for (TEXTURE& t : all) out[t.key] = std::move(t.file);
  return out;
}
