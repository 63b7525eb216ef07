// Build step "images": the launcher's background and logos and the menu
// backgrounds, drawn procedurally.
#include <cmath>
#include <cstdio>
#include <vector>

#include "PC/Source/Basic/ZPK310_FileHandler.h"
#include "PC/Source/Draw/Image.h"
#include "tools/databuild/DataBuild.h"

namespace {

struct Rgb {
  float r, g, b;
};

// A picture held while it is drawn: w x h pixels of mode 10 (B, G, R, A).
struct Canvas {
  uint32_t w, h;
  std::vector<uint8_t> px;
  Canvas(uint32_t width, uint32_t height) : w(width), h(height), px(size_t(width) * height * 4, 0) {}
  void put(uint32_t x, uint32_t y, Rgb c, float alpha = 1.0f) {
    uint8_t* p = &px[(size_t(y) * w + x) * 4];
    auto clamp = [](float v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); };
    p[0] = clamp(c.b);
    p[1] = clamp(c.g);
    p[2] = clamp(c.r);
    p[3] = clamp(alpha * 255.0f);
  }
  Image image(uint32_t mode) {
    Image im{};
    im.format = IMAGE_BGRA32;
    im.ulWidth = w;
    im.ulHeight = h;
    im.pitch = w * 4;
    im.pixels = px.data();
    if (mode == IMAGE_BGRA32) return im;
    Image out{};
    out.format = mode;
    image_ConvertCopy(&out, &im);
    return out;
  }
};

Rgb mix(Rgb a, Rgb b, float t) { return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t}; }

// Sky fading into a horizon, rolling hills with a road winding into them,
// and a little grain.
void landscape(Canvas* c, Rgb sky, Rgb horizon, Rgb ground, Rgb road, DATABUILD_RANDOM* random) {
  const float phase = random->Range(0.0f, 6.2831853f);
  const float amplitude = random->Range(0.04f, 0.09f);
  for (uint32_t y = 0; y < c->h; ++y) {
    const float v = static_cast<float>(y) / static_cast<float>(c->h);
    for (uint32_t x = 0; x < c->w; ++x) {
      const float u = static_cast<float>(x) / static_cast<float>(c->w);
      const float hill = 0.55f + amplitude * std::sin(u * 7.0f + phase) + 0.03f * std::sin(u * 23.0f + phase * 2);
      Rgb colour;
      if (v < hill) {
        colour = mix(sky, horizon, v / hill);
      } else {
        const float depth = (v - hill) / (1.0f - hill);
        colour = mix(horizon, ground, std::sqrt(depth));
        // The road: a band that widens towards the viewer and bends.
        const float centre = 0.5f + 0.18f * std::sin(depth * 3.0f + phase) * (1.0f - depth);
        const float half = 0.01f + 0.22f * depth;
        if (std::fabs(u - centre) < half) colour = mix(road, ground, 0.15f * (1.0f - depth));
      }
      const float grain = static_cast<float>(random->Next() % 17) - 8.0f;
      c->put(x, y, {colour.r + grain, colour.g + grain, colour.b + grain});
    }
  }
}

// A round badge with a ring, transparent outside.
void badge(Canvas* c, Rgb inner, Rgb ring) {
  const float cx = (c->w - 1) / 2.0f, cy = (c->h - 1) / 2.0f, radius = std::fmin(cx, cy);
  for (uint32_t y = 0; y < c->h; ++y)
    for (uint32_t x = 0; x < c->w; ++x) {
      const float d = std::hypot(x - cx, y - cy) / radius;
      if (d > 1.0f) {
        c->put(x, y, {0, 0, 0}, 0.0f);
      } else if (d > 0.8f) {
        c->put(x, y, ring);
      } else {
        // Diagonal stripes across the centre.
        const bool stripe = (static_cast<int>((x + y) / 6) & 1) != 0;
        c->put(x, y, stripe ? mix(inner, ring, 0.35f) : inner);
      }
    }
}

int addPicture(DATABUILD_CONTEXT* ctx, const char* name, Canvas* canvas, uint32_t mode) {
  Image im = canvas->image(mode);
  if (!im.pixels) return 0;
  int ok = databuild_AddTga(ctx, name, &im);
  if (mode != IMAGE_BGRA32) image_FreeData(&im);
  return ok;
}

struct LOCATION_LOOK {
  Rgb sky, horizon, ground, road;
};
const LOCATION_LOOK kLooks[6] = {
    {{96, 132, 170}, {190, 200, 205}, {62, 96, 48}, {128, 112, 92}},    // England
    {{60, 120, 190}, {210, 220, 190}, {40, 110, 40}, {150, 100, 60}},   // Indonesia
    {{70, 140, 220}, {230, 215, 180}, {120, 130, 70}, {80, 80, 84}},    // Italy
    {{80, 150, 230}, {240, 210, 160}, {190, 140, 90}, {170, 130, 90}},  // Usa
    {{120, 150, 190}, {230, 235, 245}, {235, 240, 250}, {200, 205, 215}},  // Sweden
    {{50, 130, 220}, {220, 225, 230}, {140, 110, 90}, {70, 70, 74}},    // GranCanaria
};

}  // namespace

int databuild_StepImages(DATABUILD_CONTEXT* ctx) {
  // The launcher: a 512 x 384 background and the two logos.
  {
    Canvas c(512, 384);
    landscape(&c, {40, 60, 100}, {200, 150, 110}, {50, 60, 40}, {90, 90, 95}, &ctx->random);
    if (!addPicture(ctx, "Data\\Menu\\WinLoaderBackground.TGA", &c, IMAGE_BGR24)) return 0;
  }
  {
    Canvas c(96, 96);
    badge(&c, {200, 30, 30}, {240, 240, 240});
    if (!addPicture(ctx, "Data\\Menu\\KT_Logo.TGA", &c, IMAGE_BGRA32)) return 0;
  }
  {
    Canvas c(64, 64);
    badge(&c, {30, 60, 140}, {230, 200, 60});
    if (!addPicture(ctx, "Data\\Menu\\ULVO_Logo.TGA", &c, IMAGE_BGRA32)) return 0;
  }

  // Menu backgrounds, 640 x 480: the general one and one per location.
  char name[64];
  Canvas general(640, 480);
  landscape(&general, {30, 40, 70}, {150, 110, 90}, {40, 45, 40}, {85, 85, 90}, &ctx->random);
  if (!addPicture(ctx, "Data\\Menu\\Backgrounds\\general.tga", &general, IMAGE_BGR24)) return 0;
  for (uint32_t l = 0; l < 6; ++l) {
    Canvas c(640, 480);
    landscape(&c, kLooks[l].sky, kLooks[l].horizon, kLooks[l].ground, kLooks[l].road, &ctx->random);
    std::snprintf(name, sizeof name, "Data\\Menu\\Backgrounds\\loc%02u.tga", l + 1);
    if (!addPicture(ctx, name, &c, IMAGE_BGR24)) return 0;
  }
  return 1;
}
