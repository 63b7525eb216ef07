// Build step "menupictures": the menu backgrounds beside the general and
// location ones (car, garage, scores, start demo, lock, trophy and the two
// title pictures), the title bar, and the small pictures of the 2D layer's
// identifiers that the menus show (arrows, cup, padlocks).
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "PC/Source/Draw/Image.h"
#include "tools/databuild/DataBuild.h"

namespace {

// Channels on a 0..255 scale. Shading and grain may push them outside it; Picture::put clamps
// them.
struct Rgb {
  float r, g, b;
};

// t is not clamped: 0 gives a, 1 gives b, and values beyond would extrapolate.
Rgb mix(Rgb a, Rgb b, float t) { return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t}; }

// w x h pixels of mode 10 (B, G, R, A).
struct Picture {
  uint32_t w, h;
  // Rows from top to bottom without padding. Everything starts as zero, alpha included, so what a
  // shape leaves undrawn is transparent in a picture stored with alpha.
  std::vector<uint8_t> px;
  Picture(uint32_t width, uint32_t height) : w(width), h(height), px(size_t(width) * height * 4, 0) {}
  // Replaces the pixel, alpha included, without blending, so the shape drawn last wins.
  void put(uint32_t x, uint32_t y, Rgb c, float a = 1.0f) {
    // Coordinates outside the picture are dropped, so shapes may run over its border.
    if (x >= w || y >= h) return;
    uint8_t* p = &px[(size_t(y) * w + x) * 4];
    // Clamps before the cast, because converting an out-of-range float to an integer is undefined.
    // Fractions are cut off: alpha 0.5 is stored as 127.
    auto b = [](float v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); };
    p[0] = b(c.b);
    p[1] = b(c.g);
    p[2] = b(c.r);
    p[3] = b(a * 255.0f);
  }
  int store(DATABUILD_CONTEXT* ctx, const char* name, bool alpha) {
    // Borrows px without copying it, so im must not be freed. A row takes w * 4 bytes.
    Image im{IMAGE_BGRA32, w, w * 4, h, px.data(), nullptr, 0};
    if (alpha) return databuild_AddTga(ctx, name, &im);
    Image rgb{};
    rgb.format = IMAGE_BGR24;
    if (!image_ConvertCopy(&rgb, &im)) return 0;
    const int ok = databuild_AddTga(ctx, name, &rgb);
    // The converted copy has its own pixels, released whether or not the picture was added.
    image_FreeData(&rgb);
    return ok;
  }
};

// Each call advances the shared generator, so the number and order of calls decide how everything
// drawn later looks.
float noise(DATABUILD_RANDOM* r, float amount) { return r->Range(-amount, amount); }

// A vertical gradient with grain and a vignette.
void backdrop(Picture* p, Rgb top, Rgb bottom, DATABUILD_RANDOM* r) {
  for (uint32_t y = 0; y < p->h; ++y)
    for (uint32_t x = 0; x < p->w; ++x) {
      const float dx = (x - p->w * 0.5f) / p->w, dy = (y - p->h * 0.5f) / p->h;
      // dx and dy run from -0.5 to 0.5: full brightness in the centre, 1 - 0.9 * 0.25 = 0.775 in
      // the middle of an edge and 0.55 in the corners.
      const float shade = 1.0f - 0.9f * (dx * dx + dy * dy);
      Rgb c = mix(top, bottom, float(y) / p->h);
      // One value for all three channels, so the grain changes brightness and not hue.
      const float n = noise(r, 6.0f);
      p->put(x, y, {c.r * shade + n, c.g * shade + n, c.b * shade + n});
    }
}

// A floor in perspective below the horizon: tiles converging on the centre.
void floorGrid(Picture* p, uint32_t horizon, Rgb line) {
  for (uint32_t y = horizon; y < p->h; ++y) {
    // Runs up to 1 in the bottom row. The + 1 keeps it above zero in the horizon row, as both
    // divisions below need.
    const float depth = float(y - horizon + 1) / float(p->h - horizon);
    for (uint32_t x = 0; x < p->w; ++x) {
      // Distance from the centre column, scaled by depth: -1..1 in the bottom row and ever wider
      // above, so a line of constant u runs towards the centre at the horizon.
      const float u = (x - p->w * 0.5f) / (depth * p->w * 0.5f);
      // Grows from 8 in the bottom row to 16 halfway up, so the cross lines, at whole values,
      // crowd together towards the horizon.
      const float v = 8.0f / depth;
      // Lines lie at every quarter of u, 80 pixels apart in the bottom row of a 640 wide picture.
      // The cross lines' tolerance shrinks with depth, so they thin out with distance.
      const bool onLine = std::fabs(u * 4 - std::round(u * 4)) < 0.04f / depth * depth ||
                          std::fabs(v - std::round(v)) < 0.05f * depth * 4;
      if (onLine) p->put(x, y, line, 0.5f + 0.5f * depth);
    }
  }
}

// A filled disc with a soft edge.
void disc(Picture* p, float cx, float cy, float radius, Rgb inner, Rgb outer) {
  for (uint32_t y = 0; y < p->h; ++y)
    for (uint32_t x = 0; x < p->w; ++x) {
      // 0 in the centre and 1 at the rim. With radius 200, a pixel 100 away gets the even mix of
      // inner and outer.
      const float d = std::hypot(x - cx, y - cy) / radius;
      if (d < 1.0f) p->put(x, y, mix(inner, outer, d));
    }
}

// A stylised rally car in side view: body, cabin, windows and wheels.
void carSide(Picture* p, float x0, float y0, float s, Rgb body) {
  for (uint32_t y = 0; y < p->h; ++y)
    for (uint32_t x = 0; x < p->w; ++x) {
      // Car units of s pixels, counted from (x0, y0). The body is 4.2 units long and the wheels
      // reach down to 1.7 + 0.45 = 2.15, so s = 60 gives 252 pixels in length and a lowest point
      // 129 pixels below y0.
      const float u = (x - x0) / s, v = (y - y0) / s;
      // The lower edge rises from 1.7 to 1.54 at the left end, which slants that corner.
      const bool lower = u > 0 && u < 4.2f && v > 0.9f && v < 1.7f - 0.2f * (u < 0.4f ? (0.4f - u) * 2 : 0);
      // Both sides lean inwards: the cabin spans 1.1 to 3.0 at its foot and 1.46 to 2.7 at the
      // roof.
      const bool cabin = v > 0.3f && v <= 0.9f && u > 1.1f + (0.9f - v) * 0.6f && u < 3.0f - (0.9f - v) * 0.5f;
      // The cabin's outline moved in by 0.2 on each side, with a pillar 0.12 wide left standing at
      // 2.05.
      const bool window = cabin && v > 0.4f && u > 1.3f + (0.9f - v) * 0.6f && u < 2.8f - (0.9f - v) * 0.5f &&
                          std::fabs(u - 2.05f) > 0.06f;
      const float w1 = std::hypot(u - 0.95f, v - 1.7f), w2 = std::hypot(u - 3.3f, v - 1.7f);
      // Wheels are tested first, then windows, so that they cover the body behind them.
      if (w1 < 0.45f || w2 < 0.45f) {
        const float w = w1 < w2 ? w1 : w2;
        p->put(x, y, w < 0.22f ? Rgb{170, 170, 175} : Rgb{25, 25, 28});
      } else if (window) {
        p->put(x, y, mix({60, 80, 110}, {150, 180, 210}, v));
      } else if (lower || cabin) {
        const bool stripe = v > 1.15f && v < 1.3f;
        p->put(x, y, stripe ? Rgb{240, 240, 240} : mix(body, {body.r * 0.5f, body.g * 0.5f, body.b * 0.5f}, v / 1.7f));
      }
    }
}

// An arrow pointing in direction (dx, dy) on a transparent square.
void arrow(Picture* p, int dx, int dy) {
  const float c = (p->w - 1) * 0.5f;
  for (uint32_t y = 0; y < p->h; ++y)
    for (uint32_t x = 0; x < p->w; ++x) {
      // Along and across the arrow's direction, -1..1.
      const float fx = (x - c) / c, fy = (y - c) / c;
      // Turns the pixel into the arrow's own frame, so one shape serves all directions. For (0,
      // -1), along is -fy and grows towards the top. This takes (dx, dy) to be of length 1.
      const float along = fx * dx + fy * dy, across = -fx * dy + fy * dx;
      // Half as wide as 0.9 - along: 0.9 at the base, narrowing to a point at 0.9.
      const bool head = along > 0.0f && along < 0.9f && std::fabs(across) < 0.9f - along;
      const bool shaft = along > -0.8f && along <= 0.0f && std::fabs(across) < 0.3f;
      if (head || shaft) p->put(x, y, mix({255, 220, 80}, {230, 120, 20}, (along + 1) * 0.5f));
    }
}

void cup(Picture* p) {
  const float c = p->w * 0.5f;
  for (uint32_t y = 0; y < p->h; ++y)
    for (uint32_t x = 0; x < p->w; ++x) {
      const float fx = (x - c) / c, fy = float(y) / p->h;
      const float bowl = fy < 0.5f ? 0.75f - fy * 0.5f : 0.0f;
      const bool inBowl = fy > 0.08f && fy < 0.5f && std::fabs(fx) < bowl;
      const bool stem = fy >= 0.5f && fy < 0.78f && std::fabs(fx) < 0.12f;
      const bool base = fy >= 0.78f && fy < 0.92f && std::fabs(fx) < 0.45f;
      // fabs mirrors the ring, so one formula makes both handles; the test on 0.6 below keeps just
      // the outer half of each.
      const float ring = std::hypot(std::fabs(fx) - 0.62f, fy - 0.25f);
      const bool handle = ring > 0.12f && ring < 0.2f && std::fabs(fx) > 0.6f;
      if (inBowl || stem || base || handle) p->put(x, y, mix({255, 235, 120}, {190, 130, 20}, 0.5f + fx * 0.5f));
    }
}

void padlock(Picture* p, bool open) {
  const float c = p->w * 0.5f;
  for (uint32_t y = 0; y < p->h; ++y)
    for (uint32_t x = 0; x < p->w; ++x) {
      const float fx = (x - c) / c, fy = float(y) / p->h;
      const bool bodyPart = fy > 0.45f && fy < 0.95f && std::fabs(fx) < 0.7f;
      // Open moves the shackle to the left by 0.35, away from the middle of the body.
      const float sx = open ? fx + 0.35f : fx;
      // fy spans 1 over the height while fx spans 2 over the width; doubling it makes the arc
      // round.
      const float arc = std::hypot(sx, (fy - 0.45f) * 2.0f);
      const bool shackle = fy < 0.45f && arc > 0.35f && arc < 0.55f;
      const bool hole = std::hypot(fx, fy - 0.68f) < 0.12f;
      // Pixels of the keyhole reach the else branch too, but they lie below 0.45 where the shackle
      // ends, so they stay transparent.
      if (bodyPart && !hole) p->put(x, y, mix({220, 190, 90}, {150, 110, 40}, fy));
      else if (shackle) p->put(x, y, {190, 190, 200});
    }
}

}  // namespace

// Returns 1 when all pictures are stored and 0 at the first that fails. The backgrounds and the
// title bar draw on ctx->random in turn, so reordering or adding one changes the grain of those
// after it.
int databuild_StepMenuPictures(DATABUILD_CONTEXT* ctx) {
  DATABUILD_RANDOM* r = &ctx->random;
  struct Back {
    const char* name;
    Rgb top, bottom;
  } backs[] = {
      {"Data\\Menu\\Backgrounds\\car.tga", {20, 30, 60}, {90, 100, 120}},
      {"Data\\Menu\\Backgrounds\\garage.tga", {50, 50, 55}, {110, 105, 95}},
      {"Data\\Menu\\Backgrounds\\scores.tga", {10, 20, 50}, {30, 60, 110}},
      {"Data\\Menu\\Backgrounds\\startdemo.tga", {60, 90, 140}, {160, 130, 90}},
      {"Data\\Menu\\Backgrounds\\lock.tga", {40, 20, 20}, {90, 60, 50}},
      {"Data\\Menu\\Backgrounds\\trophy.tga", {40, 25, 10}, {120, 90, 40}},
      {"Data\\Menu\\Backgrounds\\rava1.tga", {90, 20, 20}, {30, 30, 40}},
      {"Data\\Menu\\Backgrounds\\rava2.tga", {20, 40, 90}, {30, 30, 40}},
  };
  for (const Back& b : backs) {
    Picture p(640, 480);
    backdrop(&p, b.top, b.bottom, r);
    const std::string name = b.name;
    // The tests search the whole path and the first match decides. The start demo and the two
    // title pictures match none and get the road floor with the car.
    if (name.find("garage") != std::string::npos || name.find("car.") != std::string::npos) {
      // The showroom floor: the menus stand the chosen car on its turntable in front of it.
      floorGrid(&p, 300, {200, 200, 210});
    } else if (name.find("trophy") != std::string::npos) {
      disc(&p, 320, 240, 200, {255, 220, 120}, {120, 80, 20});
    } else if (name.find("lock") != std::string::npos) {
      disc(&p, 320, 240, 120, {120, 60, 50}, {60, 30, 25});
    } else if (name.find("scores") != std::string::npos) {
      floorGrid(&p, 200, {80, 120, 200});
    } else {
      floorGrid(&p, 320, {180, 170, 150});
      // Drawn after the floor, which it covers. The random shift puts its left end between 60 and
      // 260, so its 252 pixels stay within the 640.
      carSide(&p, 60 + r->Range(0, 200), 250, 60, {230, 200, 30});
    }
    if (!p.store(ctx, b.name, false)) return 0;
  }
  {
    Picture p(640, 64);
    backdrop(&p, {150, 20, 20}, {60, 10, 10}, r);
    for (uint32_t x = 0; x < p.w; ++x) p.put(x, 60, {240, 200, 60}), p.put(x, 61, {240, 200, 60});
    if (!p.store(ctx, "Data\\Menu\\titlebar.tga", false)) return 0;
  }
  // y grows downwards in a picture, so up is dy = -1.
  const struct {
    const char* name;
    int dx, dy;
  } arrows[] = {{"Data\\Menu\\arrow_up.tga", 0, -1},
                {"Data\\Menu\\arrow_down.tga", 0, 1},
                {"Data\\Menu\\arrow_left.tga", -1, 0},
                {"Data\\Menu\\arrow_right.tga", 1, 0}};
  for (const auto& a : arrows) {
    Picture p(32, 32);
    arrow(&p, a.dx, a.dy);
    // Stored with alpha, as the surroundings of the shape must stay transparent.
    if (!p.store(ctx, a.name, true)) return 0;
  }
  {
    Picture p(64, 64);
    cup(&p);
    if (!p.store(ctx, "Data\\Menu\\pokal.tga", true)) return 0;
  }
  for (bool open : {false, true}) {
    Picture p(32, 32);
    padlock(&p, open);
    if (!p.store(ctx, open ? "Data\\Menu\\padlock_unlocked.tga" : "Data\\Menu\\padlock_locked.tga", true)) return 0;
  }
  return 1;
}
