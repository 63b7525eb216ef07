// Painted textures of the roadside props.
#include "tools/databuild/PropTextures.h"

#include <algorithm>
#include <cmath>

#include "tools/databuild/TexturePaint.h"

namespace {

using texpaint::CANVAS;
using texpaint::COLOUR;
using texpaint::Hash;
using texpaint::Noise;

COLOUR Grey(float v) { return COLOUR{v, v, v}; }

// Several octaves of noise that tile on the canvas (period cells across
// at the coarsest octave).
float Fractal(float x, float y, uint32_t seed, uint32_t period, int octaves) {
  float sum = 0.0f, weight = 0.5f, total = 0.0f;
  for (int o = 0; o < octaves; ++o) {
    sum += weight * Noise(x * float(period << o), y * float(period << o), seed + uint32_t(o), period << o);
    total += weight;
    weight *= 0.5f;
  }
  return sum / total;
}

// Bark: vertical ridges split by dark fissures, a slight warm tint.
CANVAS Bark() {
  const uint32_t w = 64, h = 128;
  CANVAS c(w, h, Grey(200));
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      const float u = float(x) / float(w), v = float(y) / float(h);
      const float warp = 0.12f * Fractal(u, v, 3, 2, 2);
      const float ridge = std::fabs(std::sin((u + warp) * 3.14159265f * 7.0f));
      const float grain = Fractal(u * 0.5f, v * 2.0f, 5, 4, 3);
      float k = 0.55f + 0.45f * std::pow(ridge, 0.6f) * (0.7f + 0.5f * grain);
      if (ridge < 0.18f) k *= 0.55f;
      c.At(x, y) = COLOUR{255.0f * std::min(k * 1.02f, 1.0f), 255.0f * k * 0.97f, 255.0f * k * 0.92f};
    }
  return c;
}

// Leaves in clumps: a bright upper side over dark gaps; with alpha, the
// clumps' outline within the card's ellipse.
CANVAS Foliage(bool card) {
  const uint32_t n = 128;
  CANVAS c(n, n, Grey(110));
  for (uint32_t y = 0; y < n; ++y)
    for (uint32_t x = 0; x < n; ++x) {
      const float u = float(x) / float(n), v = float(y) / float(n);
      const float clump = Fractal(u, v, 11, 4, 2);
      const float leaf = Noise(u * 48.0f, v * 48.0f, 13, 48);
      const float light = 0.75f + 0.25f * (1.0f - v);
      float k = (0.45f + 0.55f * clump) * (0.7f + 0.45f * leaf) * light;
      if (leaf < 0.18f) k *= 0.55f;
      c.At(x, y) = COLOUR{255.0f * std::min(k * 0.96f, 1.0f), 255.0f * std::min(k * 1.05f, 1.0f), 255.0f * std::min(k * 0.9f, 1.0f)};
      if (card) {
        const float dx = (u - 0.5f) * 2.0f, dy = (v - 0.55f) * 2.2f;
        const float edge = 1.0f - std::sqrt(dx * dx + dy * dy) + 0.45f * (clump - 0.5f) + 0.25f * (leaf - 0.5f);
        c.Alpha(x, y) = edge > 0.05f ? 1.0f : 0.0f;
      }
    }
  return c;
}

// Rock: cracked, layered stone with lichen-pale speckles.
CANVAS Rock() {
  const uint32_t n = 128;
  CANVAS c(n, n, Grey(180));
  for (uint32_t y = 0; y < n; ++y)
    for (uint32_t x = 0; x < n; ++x) {
      const float u = float(x) / float(n), v = float(y) / float(n);
      const float body = Fractal(u, v, 21, 4, 4);
      const float strata = 0.5f + 0.5f * std::sin((v + 0.15f * Fractal(u, v, 23, 2, 2)) * 3.14159265f * 10.0f);
      const float crack = std::fabs(Fractal(u, v, 25, 3, 3) - 0.5f);
      float k = 0.5f + 0.45f * body + 0.08f * strata;
      if (crack < 0.012f) k *= 0.55f;
      if (Hash(x, y, 27) < 0.04f) k = std::min(1.0f, k * 1.25f);
      c.At(x, y) = Grey(255.0f * std::min(k, 1.0f));
    }
  return c;
}

COLOUR Plastered(uint32_t x, uint32_t y, float w, float h) {
  const float u = float(x) / w, v = float(y) / h;
  const float k = 0.82f + 0.1f * Fractal(u, v, 31, 8, 3) + 0.04f * Hash(x, y, 33);
  return Grey(255.0f * std::min(k, 1.0f));
}

CANVAS Plaster() {
  const uint32_t n = 64;
  CANVAS c(n, n, Grey(220));
  for (uint32_t y = 0; y < n; ++y)
    for (uint32_t x = 0; x < n; ++x) c.At(x, y) = Plastered(x, y, float(n), float(n));
  return c;
}

// A window with its frame, glazing bars and sill; x0..x1, y0..y1 in pixels.
void Window(CANVAS* c, float x0, float y0, float x1, float y1) {
  c->Box(x0 - 2.0f, y0 - 2.0f, x1 + 2.0f, y1 + 2.0f, Grey(250));
  c->Box(x0, y0, x1, y1, COLOUR{40, 46, 56});
  // Sky reflected in the upper panes.
  c->Box(x0, y0, x1, y0 + 0.35f * (y1 - y0), COLOUR{70, 80, 96});
  const float mx = 0.5f * (x0 + x1), my = 0.45f * (y0 + y1) + 0.1f * y0;
  c->Box(mx - 1.0f, y0, mx + 1.0f, y1, Grey(240));
  c->Box(x0, my - 1.0f, x1, my + 1.0f, Grey(240));
  c->Box(x0 - 4.0f, y1 + 2.0f, x1 + 4.0f, y1 + 5.0f, Grey(180));  // the sill
}

// A house wall 256 x 128 (about 8 x 4 m: 32 px to a metre): plaster over
// a darker plinth, two windows and, on the front, the door between them.
CANVAS Wall(bool front) {
  const uint32_t w = 256, h = 128;
  CANVAS c(w, h, Grey(220));
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) c.At(x, y) = Plastered(x, y, float(w), float(h));
  // The plinth: the lowest 0.4 m.
  for (uint32_t y = h - 13; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      COLOUR& p = c.At(x, y);
      p = COLOUR{p.r * 0.62f, p.g * 0.62f, p.b * 0.62f};
    }
  // Windows at 1 to 1.9 m over the ground, a third of the way in from each end.
  for (float mx : {0.2f, 0.8f}) Window(&c, mx * float(w) - 16.0f, float(h) - 61.0f, mx * float(w) + 16.0f, float(h) - 32.0f);
  if (front) {
    const float x0 = 0.5f * float(w) - 14.0f, x1 = 0.5f * float(w) + 14.0f, y0 = float(h) - 66.0f, y1 = float(h);
    c.Box(x0 - 3.0f, y0 - 3.0f, x1 + 3.0f, y1, Grey(245));
    c.Box(x0, y0, x1, y1, COLOUR{96, 64, 44});
    for (float py : {0.15f, 0.55f}) {
      c.Box(x0 + 5.0f, y0 + py * (y1 - y0), x1 - 5.0f, y0 + (py + 0.3f) * (y1 - y0), COLOUR{78, 52, 36});
    }
    c.Box(x1 - 8.0f, y0 + 34.0f, x1 - 5.0f, y0 + 37.0f, COLOUR{220, 200, 120});  // the handle
  }
  return c;
}

// Roof tiles: rows with a shadow under each, joints staggered row by row.
CANVAS Roof() {
  const uint32_t n = 128;
  CANVAS c(n, n, Grey(200));
  const float rows = 12.0f, columns = 16.0f;
  for (uint32_t y = 0; y < n; ++y)
    for (uint32_t x = 0; x < n; ++x) {
      const float fv = float(y) / float(n) * rows;
      const int row = int(fv);
      const float inRow = fv - float(row);
      const float fu = float(x) / float(n) * columns + (row % 2 ? 0.5f : 0.0f);
      const float inTile = fu - std::floor(fu);
      const uint32_t tile = uint32_t(std::floor(fu)) + uint32_t(row) * 64u;
      float k = 0.78f + 0.16f * Hash(tile, 1, 41) + 0.05f * Hash(x, y, 43);
      k *= 1.0f - 0.35f * inRow * inRow;  // each row darker toward the one below overlapping it
      if (inTile < 0.06f) k *= 0.6f;
      c.At(x, y) = Grey(255.0f * std::min(k, 1.0f));
    }
  return c;
}

}  // namespace

const std::vector<std::string>& proptex_Names() {
  static const std::vector<std::string> kNames = {"bark.tga",   "foliage.tga", "leafcard.tga", "boulder.tga",
                                                  "facade.tga", "wall.tga",    "roof.tga",     "plaster.tga"};
  return kNames;
}

std::vector<uint8_t> proptex_Texture(PROPTEX texture) {
  switch (texture) {
    case PROPTEX_BARK: return Bark().Tga();
    case PROPTEX_FOLIAGE: return Foliage(false).Tga();
    case PROPTEX_LEAFCARD: return Foliage(true).Tga();
    case PROPTEX_ROCK: return Rock().Tga();
    case PROPTEX_FACADE: return Wall(true).Tga();
    case PROPTEX_WALL: return Wall(false).Tga();
    case PROPTEX_ROOF: return Roof().Tga();
    case PROPTEX_PLASTER: return Plaster().Tga();
    case PROPTEX_COUNT: break;
  }
  return {};
}
