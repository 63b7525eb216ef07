// The response curve of an analog control as a line strip of 101 points,
// with an optional cross-hair at the control's present value.
#include "Source/g_draw_menu.h"
#include "Source/g_input.h"
#include "Source/g_menudraw.h"

namespace {

// Samples the control's response at 101 even steps of deflection and passes the points to the
// line-strip hook, then crosses two lines at the present value if a colour for them is given.
// Curve and cross share one conversion to pixels, so both follow the same response.
constexpr uint32_t kFull = 1u << 20;  // full deflection

uint32_t Response(uint32_t x, uint32_t flag, uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
  // The curve function works on the packed form, so the value is shifted up by 10 and back; the
  // cap keeps points from rising above the rectangle.
  const uint32_t r = input_AxisCurve((x << 10) | flag, a, b, c, d) >> 10;
  return r < kFull ? r : kFull;
}

}  // namespace

void draw_AxisCurveGraph(const DRAW_GRAPH_RECT* rect, uint32_t stripColour, const uint32_t* crossColour,
                         uint32_t packedInput, uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
  const MENUDRAW_HOOKS& h = menudraw_HooksGet();
  if (!rect || !h.lineStrip) return;
  const uint32_t flag = packedInput & 1u;
  const float x0 = rect->x, y0 = rect->y, w = rect->width, hgt = rect->height;
  auto point = [&](uint32_t x, float* out) {
    const uint32_t r = Response(x, flag, a, b, c, d);
    out[0] = x0 + w * float(x) / float(kFull);
    out[1] = y0 + hgt - hgt * float(r) / float(kFull);
  };
  float points[2 * 101];
  uint32_t colours[101];
  for (uint32_t i = 0; i <= 100; ++i) {
    point(uint32_t(uint64_t(i) * kFull / 100), &points[2 * i]);
    colours[i] = stripColour;
  }
  h.lineStrip(points, colours, 101);
  if (!crossColour) return;
  uint32_t v = packedInput >> 10;
  // The 22 bits left after the shift can exceed full deflection.
  if (v > kFull) v = kFull;
  float p[2];
  point(v, p);
  const uint32_t cc[2] = {*crossColour, *crossColour};
  const float vertical[4] = {p[0], y0, p[0], y0 + hgt};
  const float horizontal[4] = {x0, p[1], x0 + w, p[1]};
  h.lineStrip(vertical, cc, 2);
  h.lineStrip(horizontal, cc, 2);
}
