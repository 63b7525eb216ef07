// Painted car, glass and wheel textures.
#include "tools/databuild/CarLivery.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <string>

#include "PC/Source/Main/main_Databases.h"
#include "Source/g_Log.h"
#include "tools/databuild/TexturePaint.h"

namespace {

using texpaint::CANVAS;
using texpaint::COLOUR;
using texpaint::Hash;
using texpaint::Of;
using texpaint::Scaled;
using texpaint::Brightness;

const char* const kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

// Rows of the livery's regions: both sides, the top and the ends.
const float kRegionRow[4] = {0.0f, 80.0f, 160.0f, 240.0f};
const float kRegionRows[4] = {80.0f, 80.0f, 80.0f, 16.0f};

// Coverage of a line of text.
struct TEXT_IMAGE {
  int width = 0, height = 0;
  std::vector<float> coverage;
};

// The text at a pixel size, its glyphs widened by aspect, cropped to its
// ink. false when the font cannot be read.
// The font, opened once for the whole build (the cars of the step are
// painted one after another; the lock keeps a parallel caller safe).
std::mutex g_fontLock;
FT_Library g_library = nullptr;
FT_Face g_face = nullptr;

bool Rasterise(const std::string& text, float pixels, float aspect, TEXT_IMAGE* out) {
  const std::lock_guard<std::mutex> hold(g_fontLock);
  if (!g_library && FT_Init_FreeType(&g_library)) g_library = nullptr;
  if (g_library && !g_face && FT_New_Face(g_library, kFont, 0, &g_face)) g_face = nullptr;
  FT_Face face = g_face;
  if (!face || FT_Set_Pixel_Sizes(face, 0, std::max(4u, uint32_t(std::lround(pixels))))) return false;
  FT_Matrix m{FT_Fixed(aspect * 65536.0f), 0, 0, 0x10000};
  FT_Set_Transform(face, &m, nullptr);
  const int w = int(pixels * aspect * float(text.size() + 2)) + 8, h = int(pixels * 2.0f) + 8;
  const int baseline = int(pixels * 1.4f);
  std::vector<float> canvas(size_t(w) * size_t(h), 0.0f);
  long pen = 4 * 64;
  for (unsigned char ch : text) {
    if (FT_Load_Char(face, ch, FT_LOAD_RENDER)) continue;
    const FT_GlyphSlot g = face->glyph;
    for (unsigned row = 0; row < g->bitmap.rows; ++row)
      for (unsigned col = 0; col < g->bitmap.width; ++col) {
        const int x = int(pen >> 6) + g->bitmap_left + int(col), y = baseline - g->bitmap_top + int(row);
        if (x < 0 || y < 0 || x >= w || y >= h) continue;
        float& c = canvas[size_t(y) * size_t(w) + size_t(x)];
        c = std::max(c, float(g->bitmap.buffer[row * unsigned(g->bitmap.pitch) + col]) / 255.0f);
      }
    pen += g->advance.x;
  }
  FT_Set_Transform(face, nullptr, nullptr);
  int x0 = w, x1 = -1, y0 = h, y1 = -1;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (canvas[size_t(y) * size_t(w) + size_t(x)] > 0.0f) {
        x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
      }
  if (x1 >= x0) {
    out->width = x1 - x0 + 1;
    out->height = y1 - y0 + 1;
    out->coverage.resize(size_t(out->width) * size_t(out->height));
    for (int y = 0; y < out->height; ++y)
      for (int x = 0; x < out->width; ++x)
        out->coverage[size_t(y) * size_t(out->width) + size_t(x)] = canvas[size_t(y + y0) * size_t(w) + size_t(x + x0)];
  }
  return true;
}

// Text centred in a box, as large as fits (its height at most the box's
// share fill), glyphs widened by aspect. false when the font is missing.
bool Text(CANVAS* c, const std::string& text, float x0, float y0, float x1, float y1, COLOUR colour, float aspect,
          float fill = 0.8f) {
  if (x0 > x1) std::swap(x0, x1);
  const float boxW = x1 - x0, boxH = y1 - y0;
  TEXT_IMAGE t;
  float pixels = boxH * fill;
  if (!Rasterise(text, pixels, aspect, &t)) return false;
  // Capital letters fill about 0.73 of the pixel size: scale to the box.
  for (int pass = 0; pass < 2 && t.width > 0; ++pass) {
    const float k = std::min(boxW * 0.9f / float(t.width), boxH * fill / float(t.height));
    if (std::fabs(k - 1.0f) < 0.04f) break;
    pixels *= k;
    t = TEXT_IMAGE{};
    if (!Rasterise(text, pixels, aspect, &t)) return false;
  }
  const int left = int(std::lround(0.5f * (x0 + x1) - 0.5f * float(t.width)));
  const int top = int(std::lround(0.5f * (y0 + y1) - 0.5f * float(t.height)));
  for (int y = 0; y < t.height; ++y)
    for (int x = 0; x < t.width; ++x) c->Blend(left + x, top + y, colour, t.coverage[size_t(y) * size_t(t.width) + size_t(x)]);
  return true;
}

// Made-up sponsors: the main one on the rear quarters, a smaller one on
// the front wings.
const char* const kSponsors[] = {"VARNTEK", "DALBRO OIL", "ZENKARA", "MOLVIK", "TREXOLA", "SKARDE", "FENWIRO", "ULVDAL"};
const char* const kWingDecals[] = {"KVT TYRES", "ORBAN", "LIMRA", "POLSEN"};
const size_t kSponsorCount = sizeof kSponsors / sizeof kSponsors[0];
const size_t kWingDecalCount = sizeof kWingDecals / sizeof kWingDecals[0];

struct SIDE {
  const CARLIVERY_BODY& b;
  float row0, rows;
  bool mirror;
  float Column(float z) const {
    const float u = (z - b.rear) / (b.front - b.rear);
    return float(CARLIVERY_SIZE) * (mirror ? 1.0f - u : u);
  }
  float Row(float y) const { return row0 + (b.top - y) / (b.top - b.low) * rows; }
  float Z(float share) const { return b.rear + share * (b.front - b.rear); }
  float Y(float share) const { return b.low + share * (b.top - b.low); }
};

bool PaintSide(CANVAS* c, const SIDE& s, const CARLIVERY_PAINT& paint) {
  const COLOUR body = Of(paint.body), stripe = Of(paint.stripe);
  const bool dark = Brightness(body) < 110.0f;
  const COLOUR panel = dark ? COLOUR{240, 240, 236} : COLOUR{28, 28, 32};
  const COLOUR ink = dark ? COLOUR{24, 24, 28} : COLOUR{245, 245, 240};
  // Glyphs keep their shape on the car: a texel is wider along the car than
  // it is tall.
  const float metresPerColumn = (s.b.front - s.b.rear) / float(CARLIVERY_SIZE);
  const float metresPerRow = (s.b.top - s.b.low) / s.rows;
  const float aspect = metresPerRow / metresPerColumn;
  // The main stripe along the whole side, sweeping up over the rear wheel
  // toward the window line, with a pinstripe over it.
  const float lo = s.Y(0.23f), hi = s.Y(0.33f), rise = s.Y(0.5f) - hi;
  auto sweep = [&](float col) {
    const float u = s.mirror ? 1.0f - col / float(CARLIVERY_SIZE) : col / float(CARLIVERY_SIZE);
    const float t = std::clamp((0.42f - u) / 0.25f, 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t) * rise;
  };
  c->Band(0.0f, float(CARLIVERY_SIZE), [&](float x) { return s.Row(hi + sweep(x)); },
          [&](float x) { return s.Row(lo + sweep(x)); }, stripe);
  const COLOUR pin = Brightness(stripe) > 128.0f ? Scaled(body, 0.55f) : COLOUR{235, 235, 230};
  c->Band(0.0f, float(CARLIVERY_SIZE), [&](float x) { return s.Row(hi + 0.035f * (s.b.top - s.b.low) + sweep(x)) - 0.6f; },
          [&](float x) { return s.Row(hi + 0.035f * (s.b.top - s.b.low) + sweep(x)) + 0.6f; }, pin);
  // A wedge of the stripe colour on the front wing.
  {
    const float za = s.Z(0.86f), zb = s.Z(1.0f);
    const float ya = s.Y(0.36f), yb = s.Y(0.5f);
    const float ca = s.Column(za), cb = s.Column(zb);
    c->Band(ca, cb, [&](float x) { return s.Row(ya + (yb - ya) * std::fabs(x - ca) / std::fabs(cb - ca)); },
            [&](float) { return s.Row(ya); }, stripe);
  }
  // The start number's panel on the front door.
  {
    const float halfW = 0.24f, y0 = s.Y(0.36f), y1 = s.Y(0.56f);
    const float c0 = s.Column(s.b.doorZ - halfW), c1 = s.Column(s.b.doorZ + halfW);
    c->Box(c0 - 1.0f, s.Row(y1) - 1.0f, c1 + 1.0f, s.Row(y0) + 1.0f, COLOUR{20, 20, 22}, 4.0f);
    c->Box(c0, s.Row(y1), c1, s.Row(y0), COLOUR{246, 246, 242}, 3.0f);
    char number[8];
    std::snprintf(number, sizeof number, "%u", paint.number);
    if (!Text(c, number, c0, s.Row(y1), c1, s.Row(y0), COLOUR{16, 16, 18}, aspect, 0.78f)) return false;
  }
  // The main sponsor on the rear door, ahead of the rear wheel's arch and
  // under the window line.
  {
    const float z0 = s.Z(0.25f), z1 = s.Z(0.47f), y0 = s.Y(0.38f), y1 = s.Y(0.55f);
    c->Box(s.Column(z0), s.Row(y1), s.Column(z1), s.Row(y0), panel, 2.0f);
    if (!Text(c, kSponsors[paint.sponsor % kSponsorCount], s.Column(z0), s.Row(y1), s.Column(z1), s.Row(y0), ink, aspect,
              0.7f))
      return false;
  }
  // A smaller decal on the wing behind the front wheel, and the sponsor
  // once more along the sill.
  {
    const float z0 = s.Z(0.70f), z1 = s.Z(0.80f), y0 = s.Y(0.37f), y1 = s.Y(0.45f);
    if (!Text(c, kWingDecals[(paint.sponsor / 3) % kWingDecalCount], s.Column(z0), s.Row(y1), s.Column(z1), s.Row(y0),
              ink, aspect, 0.9f))
      return false;
    const float sz0 = s.Z(0.35f), sz1 = s.Z(0.66f), sy0 = s.Y(0.11f), sy1 = s.Y(0.2f);
    if (!Text(c, kSponsors[(paint.sponsor + 3) % kSponsorCount], s.Column(sz0), s.Row(sy1), s.Column(sz1), s.Row(sy0),
              Brightness(stripe) > 128.0f && !dark ? COLOUR{30, 30, 34} : COLOUR{240, 240, 236}, aspect, 0.9f))
      return false;
  }
  return true;
}

bool PaintTop(CANVAS* c, const CARLIVERY_BODY& b, const CARLIVERY_PAINT& paint) {
  const COLOUR stripe = Of(paint.stripe);
  const float row0 = kRegionRow[CARLIVERY_TOP], rows = kRegionRows[CARLIVERY_TOP];
  auto row = [&](float x) { return row0 + (x + b.halfWidth) / (2.0f * b.halfWidth) * rows; };
  auto column = [&](float z) { return (z - b.rear) / (b.front - b.rear) * float(CARLIVERY_SIZE); };
  // Twin stripes along the middle, nose to tail.
  for (float side : {-1.0f, 1.0f}) c->Box(0.0f, row(side * 0.06f), float(CARLIVERY_SIZE), row(side * 0.2f), stripe);
  // The start number on the roof, readable from the car's right.
  const float z0 = b.rear + 0.41f * (b.front - b.rear), z1 = b.rear + 0.57f * (b.front - b.rear);
  const float metresPerColumn = (b.front - b.rear) / float(CARLIVERY_SIZE), metresPerRow = 2.0f * b.halfWidth / rows;
  c->Box(column(z0), row(-0.3f), column(z1), row(0.3f), COLOUR{246, 246, 242}, 3.0f);
  char number[8];
  std::snprintf(number, sizeof number, "%u", paint.number);
  return Text(c, number, column(z0), row(-0.3f), column(z1), row(0.3f), COLOUR{16, 16, 18},
              metresPerRow / metresPerColumn, 0.8f);
}

void PaintEnds(CANVAS* c, const CARLIVERY_BODY& b, const CARLIVERY_PAINT& paint) {
  const float row0 = kRegionRow[CARLIVERY_ENDS], rows = kRegionRows[CARLIVERY_ENDS];
  auto row = [&](float y) { return row0 + (b.top - y) / (b.top - b.low) * rows; };
  const float h = b.top - b.low;
  c->Box(0.0f, row(b.low + 0.33f * h), float(CARLIVERY_SIZE), row(b.low + 0.23f * h), Of(paint.stripe));
}

}  // namespace

CARLIVERY_REGION carlivery_Region(const float n[3]) {
  const float ax = std::fabs(n[0]), ay = std::fabs(n[1]), az = std::fabs(n[2]);
  if (az > ax && az > ay) return CARLIVERY_ENDS;
  if (ay > ax && n[1] > 0.0f) return CARLIVERY_TOP;
  return n[0] >= 0.0f ? CARLIVERY_RIGHT : CARLIVERY_LEFT;
}

void carlivery_Map(const CARLIVERY_BODY& b, CARLIVERY_REGION region, const float p[3], float uv[2]) {
  const float size = float(CARLIVERY_SIZE), half = 0.5f;
  const float along = (p[2] - b.rear) / (b.front - b.rear), down = (b.top - p[1]) / (b.top - b.low);
  const float across = (p[0] + b.halfWidth) / (2.0f * b.halfWidth);
  float u = along, share = down;
  switch (region) {
    case CARLIVERY_RIGHT: break;
    case CARLIVERY_LEFT: u = 1.0f - along; break;
    case CARLIVERY_TOP: share = across; break;
    case CARLIVERY_ENDS: u = across; break;
  }
  const float row0 = kRegionRow[region], rows = kRegionRows[region];
  uv[0] = std::clamp(u * size, half, size - half) / size;
  uv[1] = std::clamp(row0 + share * rows, row0 + half, row0 + rows - half) / size;
}

void carlivery_GlassMap(const CARLIVERY_BODY& b, const float p[3], float uv[2]) {
  const float half = 0.5f / float(CARLIVERY_GLASS_SIZE);
  uv[0] = std::clamp((p[2] - b.rear) / (b.front - b.rear), half, 1.0f - half);
  uv[1] = std::clamp((b.top - p[1]) / (b.top - b.belt), half, 1.0f - half);
}

std::vector<uint8_t> carlivery_Livery(const CARLIVERY_BODY& b, const CARLIVERY_PAINT& paint) {
  CANVAS c(CARLIVERY_SIZE, CARLIVERY_SIZE, Of(paint.body));
  for (int side = 0; side < 2; ++side) {
    const SIDE s{b, kRegionRow[side], kRegionRows[side], side == 1};
    if (!PaintSide(&c, s, paint)) {
      LOG_ERROR("databuild: no font for the car liveries: ", kFont, nullptr);
      return {};
    }
  }
  if (!PaintTop(&c, b, paint)) return {};
  PaintEnds(&c, b, paint);
  // The paint a shade lighter high on the body and darker low down.
  for (uint32_t y = 0; y < c.Height(); ++y) {
    float share = 0.0f;
    for (int r = 0; r < 4; ++r)
      if (float(y) >= kRegionRow[r] && float(y) < kRegionRow[r] + kRegionRows[r]) share = (float(y) - kRegionRow[r]) / kRegionRows[r];
    const float k = y < uint32_t(kRegionRow[CARLIVERY_TOP]) ? 1.04f - 0.1f * share : 1.0f;
    for (uint32_t x = 0; x < c.Width(); ++x) c.At(x, y) = Scaled(c.At(x, y), k);
  }
  return c.Tga();
}

std::vector<uint8_t> carlivery_Glass() {
  const uint32_t n = CARLIVERY_GLASS_SIZE;
  CANVAS c(n, n, COLOUR{0, 0, 0});
  for (uint32_t y = 0; y < n; ++y)
    for (uint32_t x = 0; x < n; ++x) {
      const float v = float(y) / float(n);
      // A darker tint band across the top, then a faint gradient with
      // diagonal streaks of the sky's reflection.
      const float streak = 0.5f + 0.5f * std::sin((float(x) + 1.7f * float(y)) * 0.22f);
      float k = v < 0.16f ? 0.55f : 0.8f + 0.25f * v + 0.08f * streak;
      c.At(x, y) = COLOUR{42.0f * k, 54.0f * k, 70.0f * k};
    }
  return c.Tga();
}

void carlivery_WheelFaceMap(float y, float z, float radius, float uv[2]) {
  const float h = float(CARLIVERY_WHEEL_HEIGHT), w = float(CARLIVERY_WHEEL_WIDTH);
  const float r = 0.5f * h - 1.0f;
  uv[0] = (0.5f * h + z / radius * r) / w;
  uv[1] = (0.5f * h - y / radius * r) / h;
}

void carlivery_WheelTreadMap(float round, float across, float uv[2]) {
  const float h = float(CARLIVERY_WHEEL_HEIGHT), w = float(CARLIVERY_WHEEL_WIDTH);
  uv[0] = (h + 0.5f + round * (w - h - 1.0f)) / w;
  uv[1] = (0.5f + std::clamp(across, 0.0f, 1.0f) * (h - 1.0f)) / h;
}

std::vector<uint8_t> carlivery_Wheel(uint32_t tyreType, const uint8_t rimPaint[3]) {
  const uint32_t h = CARLIVERY_WHEEL_HEIGHT, w = CARLIVERY_WHEEL_WIDTH;
  const COLOUR rubber = {30, 30, 32}, rim = Of(rimPaint);
  CANVAS c(w, h, rubber);
  const float centre = 0.5f * float(h), radius = centre - 1.0f;
  const int spokes = 5 + int(tyreType % 2);
  // The face: sidewall with its lettering, the rim's lip, spokes over the
  // brake disc, the hub with its nuts.
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < h; ++x) {
      const float dx = float(x) + 0.5f - centre, dy = float(y) + 0.5f - centre;
      const float rho = std::sqrt(dx * dx + dy * dy) / radius, angle = std::atan2(dy, dx);
      COLOUR p = rubber;
      if (rho >= 0.64f) {
        p = Scaled(rubber, 1.0f + 0.25f * (rho - 0.64f) / 0.36f * (1.0f - rho) * 4.0f);
        // Raised letters in two arcs: blocks of grey like a maker's name.
        const float a = (angle + 3.14159265f) / (2.0f * 3.14159265f);
        const uint32_t cell = uint32_t(a * 96.0f);
        const bool arc = (a > 0.08f && a < 0.42f) || (a > 0.58f && a < 0.92f);
        if (arc && rho > 0.78f && rho < 0.9f && Hash(cell, 0, 71) < 0.7f && std::fmod(a * 96.0f, 1.0f) < 0.75f)
          p = COLOUR{120, 120, 118};
      } else if (rho >= 0.6f) {
        p = Scaled(rim, 1.15f);
      } else if (rho >= 0.17f) {
        const float sector = std::fmod((angle + 3.14159265f) / (2.0f * 3.14159265f) * float(spokes), 1.0f);
        const float spokeWidth = 0.28f + 0.12f * (0.6f - rho);
        if (sector < spokeWidth || sector > 1.0f - 0.02f) {
          p = Scaled(rim, 0.9f + 0.2f * (1.0f - rho));
        } else if (rho < 0.52f) {
          p = rho > 0.46f || rho < 0.24f ? COLOUR{70, 70, 74} : COLOUR{118, 116, 114};  // the brake disc
          if (std::fmod(rho * 40.0f, 1.0f) < 0.2f) p = Scaled(p, 0.8f);
        } else {
          p = COLOUR{22, 22, 24};
        }
      } else {
        p = rho < 0.07f ? Scaled(rim, 0.6f) : Scaled(rim, 1.05f);
        for (int nut = 0; nut < 5; ++nut) {
          const float na = 2.0f * 3.14159265f * float(nut) / 5.0f;
          const float nx = dx / radius - 0.11f * std::cos(na), ny = dy / radius - 0.11f * std::sin(na);
          if (nx * nx + ny * ny < 0.025f * 0.025f) p = COLOUR{200, 200, 204};
        }
      }
      c.At(x, y) = p;
    }
  // The tread: round the wheel along x, across it along y, by tyre set.
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = h; x < w; ++x) {
      const float u = float(x - h) / float(w - h), v = (float(y) + 0.5f) / float(h);
      const float shoulder = 1.0f - 0.35f * std::pow(std::fabs(v - 0.5f) * 2.0f, 4.0f);
      COLOUR p = Scaled(rubber, shoulder);
      const float groove = std::min(std::fabs(v - 0.33f), std::fabs(v - 0.67f));
      switch (tyreType) {
        case TYRE_TARMAC:
          if (groove < 0.02f) p = COLOUR{14, 14, 15};
          break;
        case TYRE_INTERMEDIATE:
          if (groove < 0.03f || std::fmod(u * 40.0f + 2.0f * std::fabs(v - 0.5f), 1.0f) < 0.12f) p = COLOUR{12, 12, 13};
          break;
        default: {
          // Blocks in staggered rows; the snow tyres carry studs.
          const int rows = tyreType == TYRE_GRAVEL ? 4 : 5;
          const float fv = v * float(rows), fu = u * 24.0f + (int(fv) % 2 ? 0.5f : 0.0f);
          const float bu = std::fmod(fu, 1.0f), bv = std::fmod(fv, 1.0f);
          if (bu < 0.22f || bv < 0.18f) p = COLOUR{10, 10, 11};
          if (tyreType != TYRE_GRAVEL) {
            const float sx = bu - 0.6f, sy = bv - 0.6f;
            if (sx * sx + sy * sy < 0.012f) p = COLOUR{170, 172, 176};
          }
          break;
        }
      }
      c.At(x, y) = p;
    }
  return c.Tga();
}
