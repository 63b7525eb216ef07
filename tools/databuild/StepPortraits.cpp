// Build step "portraits": a head-and-shoulders portrait of every roster
// driver for the driver profiles, "data\menu\drivers\<name>.tga": a rally
// driver in an open-face helmet with the visor up, race suit and collar, in
// front of a backdrop of the team's colour. Faces differ in skin, shape,
// eyes, brows, hair and helmet design.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "PC/Source/Draw/Image.h"
#include "PC/Source/Draw/gfx_Portraits.h"
#include "tools/databuild/DataBuild.h"

namespace {

struct Rgb {
  float r, g, b;
};
Rgb mix(Rgb a, Rgb b, float t) { return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t}; }
Rgb scale(Rgb a, float s) { return {a.r * s, a.g * s, a.b * s}; }

constexpr uint32_t kW = 96, kH = 120;

struct Canvas {
  std::vector<Rgb> px = std::vector<Rgb>(size_t(kW) * kH);
  // Paints colour(x, y) where the signed distance d(x, y) (pixels, negative
  // inside) is below zero, with a one-pixel soft edge.
  template <typename Dist, typename Colour>
  void paint(Dist d, Colour colour) {
    for (uint32_t y = 0; y < kH; ++y)
      for (uint32_t x = 0; x < kW; ++x) {
        const float fx = float(x) + 0.5f, fy = float(y) + 0.5f;
        const float a = std::clamp(0.5f - d(fx, fy), 0.0f, 1.0f);
        if (a <= 0.0f) continue;
        Rgb& p = px[size_t(y) * kW + x];
        p = mix(p, colour(fx, fy), a);
      }
  }
};

// Signed distance to an ellipse (approximate, good near the edge).
float ellipse(float x, float y, float cx, float cy, float rx, float ry) {
  const float u = (x - cx) / rx, v = (y - cy) / ry;
  const float k = std::sqrt(u * u + v * v);
  return (k - 1.0f) * std::min(rx, ry);
}
// Shading of a rounded surface lit from the upper left.
float shade(float x, float y, float cx, float cy, float rx, float ry) {
  const float u = std::clamp((x - cx) / rx, -1.0f, 1.0f), v = std::clamp((y - cy) / ry, -1.0f, 1.0f);
  const float z = std::sqrt(std::max(0.0f, 1.0f - u * u - v * v));
  const float light = -0.45f * u - 0.55f * v + 0.7f * z;
  return 0.55f + 0.5f * std::clamp(light, 0.0f, 1.0f);
}

const Rgb kSkins[] = {{236, 196, 170}, {224, 172, 138}, {198, 140, 102}, {160, 110, 76},
                      {241, 206, 182}, {212, 160, 120}, {120, 80, 56}};
const Rgb kHair[] = {{40, 28, 20}, {92, 60, 34}, {200, 160, 90}, {120, 70, 40}, {30, 30, 34}, {170, 170, 165}};
const Rgb kEyes[] = {{60, 90, 140}, {70, 50, 30}, {60, 110, 80}, {90, 90, 100}};
const Rgb kTeams[] = {{200, 30, 36},  {20, 70, 170}, {240, 190, 20}, {30, 140, 70}, {235, 235, 235},
                      {240, 110, 20}, {110, 40, 150}, {20, 20, 24},  {0, 150, 180}, {180, 20, 90}};

void portrait(Canvas* c, DATABUILD_RANDOM* r, uint32_t index) {
  const Rgb team = kTeams[index % (sizeof kTeams / sizeof kTeams[0])];
  const Rgb second = kTeams[(index * 7 + 3) % (sizeof kTeams / sizeof kTeams[0])];
  const Rgb skin = kSkins[r->Between(0, int32_t(sizeof kSkins / sizeof kSkins[0]) - 1)];
  const Rgb hair = kHair[r->Between(0, int32_t(sizeof kHair / sizeof kHair[0]) - 1)];
  const Rgb iris = kEyes[r->Between(0, int32_t(sizeof kEyes / sizeof kEyes[0]) - 1)];
  const float faceW = r->Range(17.0f, 21.0f), faceH = r->Range(23.0f, 27.0f);
  const float cx = 48.0f + r->Range(-2.0f, 2.0f), cy = 56.0f;
  const bool stripe = r->Next() & 1;
  const bool beard = (r->Next() % 5) == 0;

  // Backdrop: the team colour fading to dark, with a soft light behind the head.
  for (uint32_t y = 0; y < kH; ++y)
    for (uint32_t x = 0; x < kW; ++x) {
      const float glow = std::exp(-(std::pow((x - cx) / 50.0f, 2.0f) + std::pow((y - 45.0f) / 60.0f, 2.0f)));
      c->px[size_t(y) * kW + x] = mix(scale(team, 0.18f), scale(team, 0.65f), glow);
    }
  // Shoulders in the race suit, with a collar and the team's second colour.
  c->paint([&](float x, float y) { return ellipse(x, y, 48, 128, 50, 40); },
           [&](float x, float y) { return scale(mix(team, second, x > 48 ? 0.0f : 0.35f), shade(x, y, 48, 110, 60, 40)); });
  c->paint([&](float x, float y) { return std::max(ellipse(x, y, 48, 100, 17, 12), 93.0f - y); },
           [&](float, float) { return scale(second, 0.85f); });
  // Neck.
  c->paint([&](float x, float y) { return std::max(std::fabs(x - cx) - 9.0f, std::max(70.0f - y, y - 98.0f)); },
           [&](float x, float y) { return scale(skin, 0.75f * shade(x, y, cx, 84, 11, 20)); });
  // The helmet shell around the head.
  const float helmetW = faceW + 9.0f, helmetH = faceH + 9.0f;
  const float hy = cy - 4.0f;
  c->paint([&](float x, float y) { return std::max(ellipse(x, y, cx, hy, helmetW, helmetH), y - (cy + faceH - 2)); },
           [&](float x, float y) {
             Rgb base = team;
             if (stripe && std::fabs(x - cx) < 4.0f) base = second;
             if (!stripe && std::fabs((y - hy) + 0.35f * (x - cx) + 6.0f) < 3.0f) base = second;
             return scale(base, shade(x, y, cx, hy, helmetW, helmetH));
           });
  // The face in the helmet's opening.
  c->paint([&](float x, float y) { return ellipse(x, y, cx, cy + 3, faceW, faceH); },
           [&](float x, float y) { return scale(skin, shade(x, y, cx, cy + 3, faceW * 1.3f, faceH * 1.3f)); });
  // The opening's padded rim.
  c->paint(
      [&](float x, float y) {
        const float e = ellipse(x, y, cx, cy + 3, faceW + 1.0f, faceH + 1.0f);
        return std::max(std::fabs(e) - 1.4f, y - (cy + faceH));
      },
      [&](float, float) { return Rgb{35, 35, 38}; });
  // The visor raised above the forehead: a dark tinted band with a glint.
  c->paint(
      [&](float x, float y) {
        return std::max(ellipse(x, y, cx, cy - 18, faceW + 4.0f, 7.0f), std::fabs(x - cx) - (faceW + 3.0f));
      },
      [&](float x, float y) {
        const float glint = std::exp(-std::pow((x - cx + 8) / 5.0f, 2.0f) - std::pow((y - (cy - 21)) / 2.0f, 2.0f));
        return mix(Rgb{30, 40, 55}, Rgb{200, 210, 225}, glint * 0.8f);
      });
  // A fringe of hair under the visor.
  c->paint(
      [&](float x, float y) {
        const float wave = 1.2f * std::sin(x * 1.3f);
        return std::max(std::fabs(x - cx) - (faceW - 3.0f), std::max((cy - 13) - y, y - (cy - 9 + wave)));
      },
      [&](float, float) { return hair; });
  // Brows, eyes, nose and mouth.
  const float eyeY = cy + 1.0f, eyeDx = faceW * 0.42f, brow = r->Range(0.0f, 1.5f);
  for (float side : {-1.0f, 1.0f}) {
    const float ex = cx + side * eyeDx;
    c->paint([&](float x, float y) { return ellipse(x, y, ex, eyeY - 5.0f - brow + 0.08f * side * (x - ex), 4.5f, 1.1f); },
             [&](float, float) { return scale(hair, 0.8f); });
    c->paint([&](float x, float y) { return ellipse(x, y, ex, eyeY, 3.6f, 1.9f); },
             [&](float, float) { return Rgb{240, 238, 232}; });
    c->paint([&](float x, float y) { return ellipse(x, y, ex + 0.3f, eyeY, 1.6f, 1.6f); },
             [&](float, float) { return iris; });
    c->paint([&](float x, float y) { return ellipse(x, y, ex + 0.3f, eyeY, 0.7f, 0.7f); },
             [&](float, float) { return Rgb{15, 12, 10}; });
  }
  c->paint(
      [&](float x, float y) { return std::max(std::fabs(x - cx - 0.5f) - 1.4f, std::max(eyeY + 2 - y, y - (eyeY + 9))); },
      [&](float, float) { return scale(skin, 0.78f); });
  c->paint([&](float x, float y) { return ellipse(x, y, cx + 0.5f, eyeY + 10.0f, 3.2f, 1.4f); },
           [&](float, float) { return scale(skin, 0.7f); });
  const float smile = r->Range(-0.4f, 1.0f);
  c->paint(
      [&](float x, float y) {
        const float u = (x - cx) / 6.0f;
        return std::max(std::fabs(y - (eyeY + 15.0f + smile * (1.0f - u * u))) - 0.9f, std::fabs(x - cx) - 6.0f);
      },
      [&](float, float) { return Rgb{150, 70, 70}; });
  if (beard)
    c->paint(
        [&](float x, float y) {
          return std::max(ellipse(x, y, cx, cy + 3, faceW, faceH), std::max((eyeY + 12) - y, -ellipse(x, y, cx, eyeY + 15, 7, 3)));
        },
        [&](float x, float y) {
          // Stubble: a fine grain of hair over the skin.
          const float grain = std::sin(x * 12.9898f + y * 78.233f) * 43758.5453f;
          return mix(scale(skin, 0.85f), scale(hair, 0.85f), 0.45f + 0.3f * (grain - std::floor(grain)));
        });
}

}  // namespace

int databuild_StepPortraits(DATABUILD_CONTEXT* ctx) {
  for (uint32_t i = 0; i < GFX_PORTRAITS; ++i) {
    ctx->random.Seed(0x9E37u + 977u * i);
    Canvas c;
    portrait(&c, &ctx->random, i);
    std::vector<uint8_t> bgr(size_t(kW) * kH * 3);
    for (size_t k = 0; k < c.px.size(); ++k) {
      auto b = [](float v) { return static_cast<uint8_t>(std::clamp(v, 0.0f, 255.0f)); };
      bgr[k * 3 + 0] = b(c.px[k].b);
      bgr[k * 3 + 1] = b(c.px[k].g);
      bgr[k * 3 + 2] = b(c.px[k].r);
    }
    Image im{IMAGE_BGR24, kW, kW * 3, kH, bgr.data(), nullptr, 0};
    char name[96];
    std::snprintf(name, sizeof name, "data\\menu\\drivers\\%s.tga", gfx_PortraitNames[i]);
    if (!databuild_AddTga(ctx, name, &im)) return 0;
  }
  return 1;
}
