// Build step "hudimages": the race display's pictures by the 2D layer's
// identifiers 209..256 (less 211, the menu's arrow): the speed meter dial,
// the finish banner, the pace-note arrows and road symbols, the replay
// buttons, the distance markers, the camera-mode icons, the damage
// outline and its parts, the start lights, the best-time badge and the
// map indicator.
//
// Every picture is described as shapes in its own design units (the size
// the display draws it at, in virtual units) and rendered at a few pixels
// per unit with 5 x 5 samples per pixel, so the edges are smooth. The
// pictures that the display tints (arrows, symbols, camera icons, damage
// parts) are white or grey; the others carry their own colours.
#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "PC/Source/Draw/Image.h"
#include "tools/databuild/DataBuild.h"

namespace {

constexpr float kPi = 3.14159265358979f;

// Straight colour, 0..255 per channel and alpha 0..1.
struct Rgba {
  float r, g, b, a;
};
constexpr Rgba kNone{0, 0, 0, 0};
Rgba Grey(float v, float a = 1.0f) { return {v, v, v, a}; }
Rgba Mix(Rgba x, Rgba y, float t) {
  t = std::clamp(t, 0.0f, 1.0f);
  return {x.r + (y.r - x.r) * t, x.g + (y.g - x.g) * t, x.b + (y.b - x.b) * t, x.a + (y.a - x.a) * t};
}
// c painted over dst.
Rgba Over(Rgba dst, Rgba c) {
  const float a = c.a + dst.a * (1.0f - c.a);
  if (a <= 0.0f) return kNone;
  auto ch = [&](float s, float d) { return (s * c.a + d * dst.a * (1.0f - c.a)) / a; };
  return {ch(c.r, dst.r), ch(c.g, dst.g), ch(c.b, dst.b), a};
}

// ---- signed distances in design units (negative inside) -----------------------

float Circle(float x, float y, float cx, float cy, float r) { return std::hypot(x - cx, y - cy) - r; }
float Ring(float x, float y, float cx, float cy, float r, float half) {
  return std::fabs(Circle(x, y, cx, cy, r)) - half;
}
// A box of half sizes (hw, hh) about its centre with corners rounded by r.
float Box(float x, float y, float cx, float cy, float hw, float hh, float r = 0.0f) {
  const float qx = std::fabs(x - cx) - hw + r, qy = std::fabs(y - cy) - hh + r;
  return std::hypot(std::max(qx, 0.0f), std::max(qy, 0.0f)) + std::min(std::max(qx, qy), 0.0f) - r;
}
// A stroke of half width from a to b with round ends.
float Stroke(float x, float y, float ax, float ay, float bx, float by, float half) {
  const float px = x - ax, py = y - ay, dx = bx - ax, dy = by - ay;
  const float len = dx * dx + dy * dy;
  const float t = len > 0.0f ? std::clamp((px * dx + py * dy) / len, 0.0f, 1.0f) : 0.0f;
  return std::hypot(px - dx * t, py - dy * t) - half;
}
struct Pt {
  float x, y;
};
// A simple polygon (either winding).
float Polygon(float x, float y, const std::vector<Pt>& v) {
  float d = 1e9f, s = 1.0f;
  for (size_t i = 0, j = v.size() - 1; i < v.size(); j = i++) {
    const float ex = v[j].x - v[i].x, ey = v[j].y - v[i].y, wx = x - v[i].x, wy = y - v[i].y;
    const float t = std::clamp((wx * ex + wy * ey) / (ex * ex + ey * ey), 0.0f, 1.0f);
    d = std::min(d, std::hypot(wx - ex * t, wy - ey * t));
    const bool a = y >= v[i].y, b = y < v[j].y, c = ex * wy > ey * wx;
    if ((a && b && c) || (!a && !b && !c)) s = -s;
  }
  return s * d;
}
// The point at distance r from (cx, cy) at screen angle deg (0 right, 90 down).
Pt Polar(float cx, float cy, float r, float deg) {
  const float a = deg * kPi / 180.0f;
  return {cx + std::cos(a) * r, cy + std::sin(a) * r};
}

// ---- small stroked digits for the dial --------------------------------------------

// Seven segments (a top, b top right, c bottom right, d bottom, e bottom
// left, f top left, g middle) of a digit 0.55 wide and 1 high.
float Digit(float x, float y, float x0, float y0, float h, int digit) {
  static const uint8_t kSegments[10] = {0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F};
  const float w = 0.55f * h, half = 0.09f * h;
  const Pt p[6] = {{x0, y0}, {x0 + w, y0}, {x0 + w, y0 + h / 2}, {x0 + w, y0 + h}, {x0, y0 + h}, {x0, y0 + h / 2}};
  const int ends[7][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 0}, {5, 2}};
  float d = 1e9f;
  for (int s = 0; s < 7; ++s)
    if (kSegments[digit] >> s & 1)
      d = std::min(d, Stroke(x, y, p[ends[s][0]].x, p[ends[s][0]].y, p[ends[s][1]].x, p[ends[s][1]].y, half));
  return d;
}
// A number centred at (cx, cy) with digits h high.
float Number(float x, float y, float cx, float cy, float h, int value) {
  const std::string s = std::to_string(value);
  const float step = 0.8f * h, w = step * float(s.size() - 1) + 0.55f * h;
  float d = 1e9f;
  for (size_t i = 0; i < s.size(); ++i) d = std::min(d, Digit(x, y, cx - w / 2 + step * float(i), cy - h / 2, h, s[i] - '0'));
  return d;
}

// ---- rendering ------------------------------------------------------------------

using Scene = std::function<Rgba(float x, float y)>;

// A scene of w x h design units rendered at scale pixels per unit: BGRA
// rows of pw pixels.
struct Rendered {
  uint32_t pw = 0, ph = 0;
  std::vector<uint8_t> px;
};

Rendered Render(float w, float h, float scale, const Scene& scene) {
  constexpr int kSamples = 5;
  const uint32_t pw = static_cast<uint32_t>(std::lround(w * scale)), ph = static_cast<uint32_t>(std::lround(h * scale));
  std::vector<uint8_t> px(size_t(pw) * ph * 4);
  for (uint32_t y = 0; y < ph; ++y)
    for (uint32_t x = 0; x < pw; ++x) {
      float r = 0, g = 0, b = 0, a = 0;  // premultiplied sums
      for (int j = 0; j < kSamples; ++j)
        for (int i = 0; i < kSamples; ++i) {
          const Rgba c = scene((x + (i + 0.5f) / kSamples) / scale, (y + (j + 0.5f) / kSamples) / scale);
          r += c.r * c.a, g += c.g * c.a, b += c.b * c.a, a += c.a;
        }
      uint8_t* p = &px[(size_t(y) * pw + x) * 4];
      auto byte = [](float v) { return static_cast<uint8_t>(std::clamp(v, 0.0f, 255.0f) + 0.5f); };
      p[0] = a > 0 ? byte(b / a) : 0;
      p[1] = a > 0 ? byte(g / a) : 0;
      p[2] = a > 0 ? byte(r / a) : 0;
      p[3] = byte(a / (kSamples * kSamples) * 255.0f);
    }
  return {pw, ph, std::move(px)};
}

// Stores a rendered scene as a 32-bit TGA with alpha.
int Store(DATABUILD_CONTEXT* ctx, const char* name, Rendered& r) {
  Image im{IMAGE_BGRA32, r.pw, r.pw * 4, r.ph, r.px.data(), nullptr, 0};
  return databuild_AddTga(ctx, name, &im);
}

// Paints c where d < 0.
void Fill(Rgba* dst, float d, Rgba c) {
  if (d < 0.0f) *dst = Over(*dst, c);
}
// A shape with a dark rim of width rim around it (legible over any picture).
void Outlined(Rgba* dst, float d, Rgba c, float rim, float rimAlpha = 0.85f) {
  Fill(dst, d - rim, Grey(10, rimAlpha));
  Fill(dst, d, c);
}

// ---- the speed meter ----------------------------------------------------------------

// 64 x 64: the engine speed scale from 0 to 10000 rpm sweeps from lower
// left over the top to the right about (32, 34); the engine gauge is the
// short scale at the right; the window at the lower right holds the gear
// and the speed the display writes there.
Rgba Multimeter(float x, float y) {
  const float cx = 32, cy = 34;
  const float r = std::hypot(x - cx, y - cy);
  const float deg = std::atan2(y - cy, x - cx) * 180.0f / kPi;
  Rgba c = kNone;
  // The bezel: brushed metal lit from the top left, then the face.
  const float light = 0.5f - 0.5f * ((x - cx) + (y - cy)) / (r + 1e-3f) * 0.7f;
  Fill(&c, Circle(x, y, cx, cy, 31.5f), Mix(Grey(70), Grey(215), light));
  Fill(&c, Circle(x, y, cx, cy, 29.6f), Mix(Grey(150), Grey(60), light));
  Fill(&c, Circle(x, y, cx, cy, 29.0f), Mix({38, 40, 48, 0.92f}, {10, 10, 14, 0.92f}, r / 29.0f));
  // A soft reflection over the upper face.
  Fill(&c, std::max(Circle(x, y, cx - 4, cy - 12, 22.0f), Circle(x, y, cx, cy, 28.0f)), Grey(255, 0.05f));
  // Engine speed: rpm to screen angle 112.5 (lower left) .. 337.5 (right).
  auto rpmAngle = [](float rpm) { return 112.5f + rpm * 225.0f / 10000.0f; };
  float a = deg < 90.0f ? deg + 360.0f : deg;
  // The red zone from 8000.
  if (a >= rpmAngle(8000) && a <= rpmAngle(10000)) Fill(&c, Ring(x, y, cx, cy, 27.3f, 1.3f), {220, 30, 20, 1});
  for (int rpm = 0; rpm <= 10000; rpm += 250) {
    const bool major = rpm % 1000 == 0, half = rpm % 500 == 0;
    const float inner = major ? 22.5f : half ? 24.8f : 26.0f;
    const Pt p0 = Polar(cx, cy, inner, rpmAngle(float(rpm))), p1 = Polar(cx, cy, 28.4f, rpmAngle(float(rpm)));
    const Rgba tick = rpm >= 8000 ? Rgba{255, 80, 60, 1} : Grey(235);
    Fill(&c, Stroke(x, y, p0.x, p0.y, p1.x, p1.y, major ? 0.55f : 0.3f), tick);
    if (major) {
      const Pt n = Polar(cx, cy, 17.0f, rpmAngle(float(rpm)));
      Fill(&c, Number(x, y, n.x, n.y, 4.2f, rpm / 1000), rpm >= 8000 ? Rgba{255, 90, 70, 1} : Grey(225));
    }
  }
  // The engine gauge: -22.5 .. 22.5 degrees, dark to bright orange, ticks at thirds.
  a = deg;
  if (a >= -20.0f && a <= 22.5f)
    Fill(&c, Ring(x, y, cx, cy + 1, 26.8f, 1.1f), Mix({255, 150, 20, 1}, {120, 50, 0, 1}, (a + 20.0f) / 42.5f));
  for (int k = 0; k <= 3; ++k) {
    const float t = 22.5f - k * 45.0f / 3.0f;
    const Pt p0 = Polar(cx, cy + 1, 23.5f, t), p1 = Polar(cx, cy + 1, 25.5f, t);
    Fill(&c, Stroke(x, y, p0.x, p0.y, p1.x, p1.y, 0.35f), Grey(220));
  }
  // The numerals window below the hub on the right: the gear in its upper
  // part (ending at x 48), the speed's digits under it (ending at x 60).
  Fill(&c, Box(x, y, 48.5f, 46.5f, 12.0f, 12.0f, 2.5f), Grey(120, 0.9f));
  Fill(&c, Box(x, y, 48.5f, 46.5f, 11.5f, 11.5f, 2.2f), Mix({4, 6, 10, 0.95f}, {28, 32, 40, 0.95f}, (y - 35) / 24));
  // The hub.
  Fill(&c, Circle(x, y, cx, cy, 3.2f), Mix(Grey(230), Grey(90), (y - cy + 3) / 6));
  Fill(&c, Circle(x, y, cx, cy, 1.4f), Grey(30));
  return c;
}

// ---- the finish banner ----------------------------------------------------------------

// 256 x 64: a chequered banner waving in the wind, with a shadow on each fold.
Rgba Finish(float x, float y) {
  const float wave = std::sin(x / 256.0f * 2.5f * kPi) * 4.0f;
  const float v = y - wave;
  if (v < 4.0f || v > 60.0f) return kNone;
  const float slope = std::cos(x / 256.0f * 2.5f * kPi);
  const float shade = 0.82f + 0.18f * slope;
  const int cell = (int(std::floor(x / 14.0f)) + int(std::floor((v - 4.0f) / 14.0f))) & 1;
  Rgba c = cell ? Grey(20 * shade + 8) : Grey(250 * shade);
  if (v < 6.0f || v > 58.0f) c = Grey(200 * shade);  // the hems
  return c;
}

// ---- pace-note arrows and road symbols (white, the display tints them) ---------------

// 64 x 64: a road arrow up from the bottom that turns right through
// angle turn (degrees), ending in an arrow head.
Rgba MapArrow(float x, float y, float turn) {
  // The path: up from the bottom to y 36, then an arc of the turn whose
  // radius shrinks as the turn sharpens; the whole arrow centred across.
  const float radius = 22.0f - turn / 180.0f * 12.0f;
  const float t = turn * kPi / 180.0f;
  // Across, from the start of the path: the arc ends at bend and the
  // head reaches out by its half width and its tip.
  const float bend = radius - radius * std::cos(t);
  const float left = std::min(-4.2f, bend - 10.0f * std::fabs(std::cos(t)));
  const float right = std::max(4.2f, bend + std::max(12.0f * std::sin(t), 10.0f * std::fabs(std::cos(t))));
  const float sx = 32.0f - (left + right) / 2.0f, sy = 36;
  std::vector<Pt> path{{sx, 60}, {sx, sy}};
  const int steps = 24;
  for (int i = 1; i <= steps; ++i) {
    const float a = t * float(i) / steps;
    path.push_back({sx + radius - radius * std::cos(a), sy - radius * std::sin(a)});
  }
  const Pt end = path.back();
  const Pt dir{std::sin(t), -std::cos(t)};  // heading at the end
  const Pt side{-dir.y, dir.x};
  float d = 1e9f;
  for (size_t i = 1; i + 1 < path.size(); ++i)
    d = std::min(d, Stroke(x, y, path[i - 1].x, path[i - 1].y, path[i].x, path[i].y, 4.2f));
  const Pt tip{end.x + dir.x * 12.0f, end.y + dir.y * 12.0f};
  const std::vector<Pt> head{{end.x + side.x * 10.0f - dir.x, end.y + side.y * 10.0f - dir.y},
                             tip,
                             {end.x - side.x * 10.0f - dir.x, end.y - side.y * 10.0f - dir.y}};
  d = std::min(d, Polygon(x, y, head));
  Rgba c = kNone;
  Outlined(&c, d, Mix(Grey(255), Grey(205), y / 64.0f), 2.2f);
  return c;
}

// A round road sign of the symbols: white disc with a dark rim.
void SignDisc(Rgba* c, float x, float y) {
  Fill(c, Circle(x, y, 32, 32, 30.5f), Grey(15, 0.85f));
  Fill(c, Circle(x, y, 32, 32, 28.0f), Mix(Grey(255), Grey(215), y / 64.0f));
}
const Rgba kInk = Grey(25);

Rgba MapBridge(float x, float y) {
  Rgba c = kNone;
  SignDisc(&c, x, y);
  // The deck and the arch beneath it, with the water line.
  Fill(&c, Box(x, y, 32, 27, 21, 2.2f, 1), kInk);
  Fill(&c, std::max(Ring(x, y, 32, 45, 15, 2.2f), y - 45), kInk);
  for (float px : {22.0f, 32.0f, 42.0f}) Fill(&c, Box(x, y, px, 33, 1.3f, 4.5f), kInk);
  Fill(&c, Box(x, y, 32, 48, 20, 1.4f, 1), Grey(90));
  return c;
}
Rgba MapBump(float x, float y) {
  Rgba c = kNone;
  SignDisc(&c, x, y);
  // A road line with a hump, and the car lifted over it.
  const float hump = 8.0f * std::exp(-((x - 32) * (x - 32)) / 60.0f);
  Fill(&c, std::fabs(y - (42 - hump)) - 2.6f, kInk);
  Fill(&c, Box(x, y, 32, 26, 8, 3.2f, 1.5f), kInk);
  Fill(&c, Circle(x, y, 27, 30.5f, 2.2f), kInk);
  Fill(&c, Circle(x, y, 37, 30.5f, 2.2f), kInk);
  return c;
}
Rgba MapCaution(float x, float y) {
  Rgba c = kNone;
  // A warning triangle with an exclamation mark.
  const std::vector<Pt> tri{{32, 4}, {61, 58}, {3, 58}};
  const float d = Polygon(x, y, tri) - 1.5f;
  Fill(&c, d - 1.8f, Grey(15, 0.85f));
  Fill(&c, d, Mix(Grey(255), Grey(215), y / 64.0f));
  Fill(&c, std::fabs(Polygon(x, y, {{32, 13}, {54, 53}, {10, 53}}) + 1.5f) - 1.0f, kInk);
  Fill(&c, Stroke(x, y, 32, 25, 32, 40, 2.8f), kInk);
  Fill(&c, Circle(x, y, 32, 47, 2.8f), kInk);
  return c;
}
Rgba MapNarrow(float x, float y) {
  Rgba c = kNone;
  SignDisc(&c, x, y);
  // The road's edges closing in towards the top.
  Fill(&c, Stroke(x, y, 18, 54, 24, 32, 2.4f), kInk);
  Fill(&c, Stroke(x, y, 24, 32, 24, 10, 2.4f), kInk);
  Fill(&c, Stroke(x, y, 46, 54, 40, 32, 2.4f), kInk);
  Fill(&c, Stroke(x, y, 40, 32, 40, 10, 2.4f), kInk);
  return c;
}
Rgba MapSplash(float x, float y) {
  Rgba c = kNone;
  SignDisc(&c, x, y);
  // Three drops over a wave.
  auto drop = [&](float cx, float cy, float s) {
    return std::min(Circle(x, y, cx, cy, s), Polygon(x, y, {{cx - s * 0.92f, cy - s * 0.4f}, {cx, cy - s * 2.3f}, {cx + s * 0.92f, cy - s * 0.4f}}));
  };
  Fill(&c, drop(32, 30, 5.5f), kInk);
  Fill(&c, drop(21, 36, 3.8f), kInk);
  Fill(&c, drop(43, 36, 3.8f), kInk);
  Fill(&c, std::fabs(y - 47 - 2.2f * std::sin((x - 10) * 0.45f)) - 1.8f + (std::fabs(x - 32) > 19 ? 100.0f : 0.0f), kInk);
  return c;
}

// ---- replay buttons (64 x 64) -----------------------------------------------------------

void Button(Rgba* c, float x, float y) {
  Fill(c, Box(x, y, 32, 32, 30, 30, 10), Grey(200, 0.9f));
  Fill(c, Box(x, y, 32, 32, 28, 28, 8.5f), Mix({70, 76, 90, 0.9f}, {18, 20, 26, 0.9f}, y / 64.0f));
  Fill(c, std::max(Box(x, y, 32, 32, 26, 26, 7), y - 24), Grey(255, 0.08f));
}
const Rgba kGlyph = Grey(245);
float Right(float x, float y, float x0, float cy, float w, float h) {
  return Polygon(x, y, {{x0, cy - h}, {x0 + w, cy}, {x0, cy + h}});
}
float Left(float x, float y, float x0, float cy, float w, float h) {
  return Polygon(x, y, {{x0 + w, cy - h}, {x0, cy}, {x0 + w, cy + h}});
}
Rgba ReplayStop(float x, float y) {
  Rgba c = kNone;
  Button(&c, x, y);
  Fill(&c, Box(x, y, 32, 32, 12, 12, 1.5f), kGlyph);
  return c;
}
Rgba ReplayRewind(float x, float y) {
  Rgba c = kNone;
  Button(&c, x, y);
  Fill(&c, std::min(Left(x, y, 12, 32, 20, 13), Left(x, y, 31, 32, 20, 13)) - 0.8f, kGlyph);
  return c;
}
Rgba ReplayPlay(float x, float y) {
  Rgba c = kNone;
  Button(&c, x, y);
  Fill(&c, Right(x, y, 23, 32, 22, 15) - 1.0f, kGlyph);
  return c;
}
Rgba ReplayPause(float x, float y) {
  Rgba c = kNone;
  Button(&c, x, y);
  Fill(&c, std::min(Box(x, y, 24.5f, 32, 4.5f, 14, 1), Box(x, y, 39.5f, 32, 4.5f, 14, 1)), kGlyph);
  return c;
}
Rgba ReplayFastForward(float x, float y) {
  Rgba c = kNone;
  Button(&c, x, y);
  Fill(&c, std::min(Right(x, y, 13, 32, 20, 13), Right(x, y, 32, 32, 20, 13)) - 0.8f, kGlyph);
  return c;
}
Rgba ReplayCamera(float x, float y) {
  Rgba c = kNone;
  Button(&c, x, y);
  // A camera body with its lens and view finder.
  Fill(&c, std::min(Box(x, y, 32, 35, 17, 11, 3), Box(x, y, 25, 22, 5, 3, 1)), kGlyph);
  Fill(&c, Circle(x, y, 33, 35, 7.5f), Grey(40));
  Fill(&c, Circle(x, y, 33, 35, 5.0f), Mix({120, 150, 200, 1}, {30, 40, 70, 1}, (y - 30) / 10));
  Fill(&c, Circle(x, y, 31, 33, 1.5f), Grey(240));
  return c;
}
Rgba ReplaySave(float x, float y) {
  Rgba c = kNone;
  Button(&c, x, y);
  // A disk: body with the cut corner, shutter and label.
  const float body = Polygon(x, y, {{15, 14}, {44, 14}, {49, 19}, {49, 50}, {15, 50}});
  Fill(&c, body, kGlyph);
  Fill(&c, Box(x, y, 31, 20, 9, 5.5f, 0.8f), Grey(60));
  Fill(&c, Box(x, y, 35, 20, 2.2f, 3.8f), kGlyph);
  Fill(&c, Box(x, y, 32, 40, 12, 7, 1), Mix({220, 60, 50, 1}, {170, 30, 30, 1}, (y - 33) / 14));
  return c;
}
Rgba ReplayCar(float x, float y) {
  Rgba c = kNone;
  Button(&c, x, y);
  // A car from the side: body, cabin with windows, two wheels.
  const float lower = Box(x, y, 32, 36, 19, 5, 3);
  const float cabin = Polygon(x, y, {{21, 32}, {26, 22}, {39, 22}, {45, 32}});
  Fill(&c, std::min(lower, cabin), kGlyph);
  Fill(&c, Polygon(x, y, {{24, 31}, {27.5f, 24.5f}, {31.5f, 24.5f}, {31.5f, 31}}), Mix({90, 120, 170, 1}, {40, 60, 100, 1}, (y - 24) / 7));
  Fill(&c, Polygon(x, y, {{33.5f, 31}, {33.5f, 24.5f}, {38, 24.5f}, {42, 31}}), Mix({90, 120, 170, 1}, {40, 60, 100, 1}, (y - 24) / 7));
  for (float wx : {22.0f, 42.0f}) {
    Fill(&c, Circle(x, y, wx, 42, 6.0f), Grey(25));
    Fill(&c, Circle(x, y, wx, 42, 2.8f), Grey(170));
  }
  return c;
}

// ---- distance markers (32 x 32): coloured pins ----------------------------------------

Rgba DistanceMarker(float x, float y, Rgba colour) {
  Rgba c = kNone;
  // A map pin: a round head tapering to the point at the bottom.
  const float head = Circle(x, y, 16, 12, 9.5f);
  const float tail = Polygon(x, y, {{8.2f, 16.5f}, {16, 30}, {23.8f, 16.5f}});
  const float pin = std::min(head, tail);
  Fill(&c, pin - 1.6f, Grey(250, 0.95f));
  const float lit = std::clamp(1.0f - std::hypot(x - 13, y - 9) / 14.0f, 0.0f, 1.0f);
  Fill(&c, pin, Mix(Mix(colour, Grey(0), 0.35f), Mix(colour, Grey(255), 0.35f), lit));
  Fill(&c, Circle(x, y, 16, 12, 3.6f), Grey(250));
  return c;
}

// ---- camera-mode icons (64 x 64, white): a car from the side and where the camera sits ----

// The car at the bottom, the camera as a dot with its view.
Rgba CameraIcon(float x, float y, int mode) {
  Rgba c = kNone;
  const float lower = Box(x, y, 34, 47, 22, 5, 3);
  const float cabin = Polygon(x, y, {{20, 43}, {26, 33}, {41, 33}, {48, 43}});
  float car = std::min(lower, cabin);
  car = std::min(car, std::min(Circle(x, y, 21, 53, 5.5f), Circle(x, y, 46, 53, 5.5f)));
  // Where the eye is, and the direction it looks (towards the right, the car's front).
  struct Eye {
    float x, y, lookX, lookY;
  };
  const Eye eyes[6] = {
      {29, 38, 1, 0},       // 1 inside: the driver's seat
      {44, 35, 1, 0.05f},   // 2 bonnet
      {23, 39, 1, 0},       // 3 cockpit: behind the wheel, the dash in view
      {4, 18, 1, 0.55f},    // 4 far behind
      {10, 28, 1, 0.35f},   // 5 near behind
      {56, 8, -0.6f, 1},    // 6 from the side of the road
  };
  const Eye& e = eyes[mode - 1];
  const float len = std::hypot(e.lookX, e.lookY);
  const float dx = e.lookX / len, dy = e.lookY / len;
  // The view: a translucent wedge from the eye.
  const std::vector<Pt> cone{{e.x, e.y}, {e.x + dx * 22 - dy * 8, e.y + dy * 22 + dx * 8}, {e.x + dx * 22 + dy * 8, e.y + dy * 22 - dx * 8}};
  const bool inside = mode <= 3;
  Outlined(&c, car, inside ? Grey(150) : Grey(235), 1.8f, 0.7f);
  if (inside) Fill(&c, std::max(car, -Box(x, y, 34, 47, 18, 1.2f)), Grey(150));
  Fill(&c, Polygon(x, y, cone), Grey(255, 0.45f));
  Outlined(&c, Circle(x, y, e.x, e.y, 4.0f), Grey(255), 1.6f);
  // The mode's number in the top left corner.
  Outlined(&c, Number(x, y, 8, 9, 11, mode), Grey(255), 1.5f);
  return c;
}

// ---- damage panel (32 x 64, white masks the display tints) ------------------------------

// The car from above, nose up: its outline and the parts whose damage is
// shown (front, rear, left and right sides, gearbox, engine).
float CarTop(float x, float y) { return Box(x, y, 16, 32, 12, 29, 7); }
Rgba Damage(float x, float y, int part) {
  Rgba c = kNone;
  const float body = CarTop(x, y);
  switch (part) {
    case -1:  // the outline, with the windows and the wheels
      Fill(&c, std::fabs(body) - 1.4f, Grey(255));
      Fill(&c, std::fabs(Box(x, y, 16, 24, 8.5f, 5, 2)) - 0.9f, Grey(255, 0.8f));
      Fill(&c, std::fabs(Box(x, y, 16, 42, 8, 4, 2)) - 0.9f, Grey(255, 0.8f));
      for (float wx : {3.0f, 29.0f})
        for (float wy : {14.0f, 50.0f}) Fill(&c, Box(x, y, wx, wy, 2.2f, 5.5f, 1), Grey(255));
      break;
    case 0: Fill(&c, std::max(body + 2.2f, y - 17), Grey(255)); break;  // front
    case 1: Fill(&c, std::max(body + 2.2f, 47 - y), Grey(255)); break;  // rear
    case 2: Fill(&c, std::max(std::max(body + 2.2f, x - 11), std::max(18.5f - y, y - 45.5f)), Grey(255)); break;  // left side
    case 3: Fill(&c, std::max(std::max(body + 2.2f, 21 - x), std::max(18.5f - y, y - 45.5f)), Grey(255)); break;  // right side
    case 4: {  // engine: a block with its cylinders
      Fill(&c, Box(x, y, 16, 12, 6, 5, 1.2f), Grey(255));
      for (float cx : {12.0f, 16.0f, 20.0f}) Fill(&c, Circle(x, y, cx, 12, 1.3f), Grey(150));
      break;
    }
    case 5: {  // gearbox: a gear wheel
      const float a = std::atan2(y - 36, x - 16);
      const float teeth = 6.0f + (std::cos(a * 8.0f) > 0.2f ? 1.8f : 0.0f);
      Fill(&c, std::max(Circle(x, y, 16, 36, teeth), -Circle(x, y, 16, 36, 2.5f)), Grey(255));
      break;
    }
  }
  return c;
}

// ---- start lights (16 x 32): a pod of three lamps -----------------------------------------

// lit 0: none; 1..3: that many red from the top; 4: all green.
Rgba StartLights(float x, float y, int lit) {
  Rgba c = kNone;
  Fill(&c, Box(x, y, 8, 16, 7.6f, 15.6f, 2.5f), Grey(130));
  Fill(&c, Box(x, y, 8, 16, 7.0f, 15.0f, 2.2f), Mix(Grey(45), Grey(18), x / 16.0f));
  for (int k = 0; k < 3; ++k) {
    const float cy = 6.5f + k * 9.5f;
    const bool on = lit == 4 || k < lit;
    const Rgba hot = lit == 4 ? Rgba{120, 255, 120, 1} : Rgba{255, 170, 140, 1};
    const Rgba body = lit == 4 ? Rgba{20, 200, 40, 1} : Rgba{230, 20, 10, 1};
    const Rgba off = lit == 4 ? Rgba{10, 45, 15, 1} : Rgba{55, 10, 8, 1};
    Fill(&c, Circle(x, y, 8, cy, 4.4f), Grey(8));
    const float t = std::hypot(x - 7, y - cy + 1) / 4.0f;
    Fill(&c, Circle(x, y, 8, cy, 3.7f), on ? Mix(hot, body, t) : Mix(Mix(off, Grey(90), 0.3f), off, t));
    Fill(&c, Circle(x, y, 6.8f, cy - 1.3f, 1.0f), Grey(255, on ? 0.7f : 0.25f));
  }
  return c;
}

// ---- best-time badge (16 x 8) and the map indicator (8 x 8) ---------------------------------

Rgba Hiscore(float x, float y) {
  Rgba c = kNone;
  // A gold ribbon with a star at its left.
  Fill(&c, Box(x, y, 9.5f, 4, 6.2f, 2.6f, 1.2f), {120, 70, 10, 1});
  Fill(&c, Box(x, y, 9.5f, 4, 5.7f, 2.1f, 1.0f), Mix({255, 220, 90, 1}, {200, 130, 20, 1}, y / 8.0f));
  std::vector<Pt> star;
  for (int k = 0; k < 10; ++k) {
    const float a = -kPi / 2 + k * kPi / 5, r = k % 2 ? 1.6f : 3.7f;
    star.push_back({4 + std::cos(a) * r, 4.3f + std::sin(a) * r});
  }
  Outlined(&c, Polygon(x, y, star), Mix({255, 245, 160, 1}, {240, 170, 30, 1}, y / 8.0f), 0.55f, 0.9f);
  for (float ly : {3.1f, 4.9f}) Fill(&c, Box(x, y, 11, ly, 3.2f, 0.35f), {130, 80, 10, 1});
  return c;
}
Rgba MapIndicator(float x, float y) {
  Rgba c = kNone;
  // Points up at the spot it marks.
  Outlined(&c, Polygon(x, y, {{4, 0.8f}, {7.2f, 7.0f}, {4, 5.6f}, {0.8f, 7.0f}}), Grey(255), 0.6f);
  return c;
}

}  // namespace

int databuild_StepHudImages(DATABUILD_CONTEXT* ctx) {
  using namespace std::placeholders;
  struct Picture {
    std::string name;
    float w, h, scale;
    Scene scene;
  };
  std::vector<Picture> pictures = {
      {"Data\\Hud\\multimeter.tga", 64, 64, 4, Multimeter},
      {"Data\\Hud\\finish.tga", 256, 64, 2, Finish},
      {"Data\\Hud\\map_bridge.tga", 64, 64, 1, MapBridge},
      {"Data\\Hud\\map_bump.tga", 64, 64, 1, MapBump},
      {"Data\\Hud\\map_caution.tga", 64, 64, 1, MapCaution},
      {"Data\\Hud\\map_narrow.tga", 64, 64, 1, MapNarrow},
      {"Data\\Hud\\map_splash.tga", 64, 64, 1, MapSplash},
      {"Data\\Replay\\_stop.tga", 64, 64, 1, ReplayStop},
      {"Data\\Replay\\_rewind.tga", 64, 64, 1, ReplayRewind},
      {"Data\\Replay\\_play.tga", 64, 64, 1, ReplayPlay},
      {"Data\\Replay\\_pause.tga", 64, 64, 1, ReplayPause},
      {"Data\\Replay\\_fastfwd.tga", 64, 64, 1, ReplayFastForward},
      {"Data\\Replay\\_camera.tga", 64, 64, 1, ReplayCamera},
      {"Data\\Replay\\_save.tga", 64, 64, 1, ReplaySave},
      {"Data\\Replay\\_car.tga", 64, 64, 1, ReplayCar},
      {"Data\\Hud\\damage.tga", 32, 64, 2, std::bind(Damage, _1, _2, -1)},
      {"Data\\Hud\\dam_0.tga", 32, 64, 2, std::bind(Damage, _1, _2, 0)},
      {"Data\\Hud\\dam_1.tga", 32, 64, 2, std::bind(Damage, _1, _2, 1)},
      {"Data\\Hud\\dam_2.tga", 32, 64, 2, std::bind(Damage, _1, _2, 2)},
      {"Data\\Hud\\dam_3.tga", 32, 64, 2, std::bind(Damage, _1, _2, 3)},
      {"Data\\Hud\\dam_e.tga", 32, 64, 2, std::bind(Damage, _1, _2, 4)},
      {"Data\\Hud\\dam_g.tga", 32, 64, 2, std::bind(Damage, _1, _2, 5)},
      {"Data\\Hud\\hiscore.tga", 16, 8, 8, Hiscore},
      {"Data\\Hud\\map_indicator.tga", 8, 8, 4, MapIndicator},
  };
  // Severity 1 (a slight bend) to 8 (a hairpin).
  static const float kTurns[8] = {20, 40, 60, 80, 100, 125, 150, 175};
  for (int k = 0; k < 8; ++k) {
    pictures.push_back({"Data\\Hud\\map_arrow_" + std::to_string(k + 1) + ".tga", 64, 64, 1, std::bind(MapArrow, _1, _2, kTurns[k])});
  }
  const struct {
    const char* name;
    Rgba colour;
  } markers[] = {{"Data\\Hud\\dist_red.tga", {230, 30, 30, 1}},
                 {"Data\\Hud\\dist_blue.tga", {40, 90, 240, 1}},
                 {"Data\\Hud\\dist_green.tga", {30, 190, 50, 1}},
                 {"Data\\Hud\\dist_yellow.tga", {250, 210, 20, 1}}};
  for (const auto& m : markers) pictures.push_back({m.name, 32, 32, 1, std::bind(DistanceMarker, _1, _2, m.colour)});
  for (int k = 0; k < 6; ++k)
    pictures.push_back({"Data\\Hud\\_Cam_" + std::to_string(k + 1) + ".tga", 64, 64, 1,
                        std::bind(CameraIcon, _1, _2, k + 1)});
  for (int k = 0; k < 5; ++k)
    pictures.push_back({"Data\\Hud\\count_" + std::to_string(k) + ".tga", 16, 32, 4, std::bind(StartLights, _1, _2, k)});
  // Rendered side by side, stored in the list's order.
  std::vector<Rendered> rendered(pictures.size());
  databuild_ForEachParallel(pictures.size(), [&](size_t i) {
    const Picture& p = pictures[i];
    rendered[i] = Render(p.w, p.h, p.scale, p.scene);
  });
  for (size_t i = 0; i < pictures.size(); ++i)
    if (!Store(ctx, pictures[i].name.c_str(), rendered[i])) return 0;
  return 1;
}
