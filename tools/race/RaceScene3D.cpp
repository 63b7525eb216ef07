// The windowed race's stand-in picture.
#include "tools/race/RaceScene3D.h"

#include <cmath>

#include "PC/Source/Draw/gfx.h"
#include "PC/Source/Geo/WorldCollision.h"
#include "Source/g_car.h"
#include "Source/g_gamelogic.h"
#include "Source/g_view.h"

namespace {

// Ties the ground plane (world x and z) to the screen with the car's heading pointing up.
// racescene_DrawMap fills it once per call, and (fx, fz) must have unit length or distances would
// come out wrongly scaled.
struct MAP_FRAME {
  float cx, cz;      // the car
  float fx, fz;      // its heading, flat
  float sx, sy;      // the car on the screen
  float scale;       // pixels per metre
  float x0, y0, x1, y1;  // the view
};

// Splits the offset from the car into metres right of and along its heading, then scales them.
// Ahead is subtracted because screen y grows downwards: at 8 pixels per metre, a point 10 m ahead
// lands 80 pixels above the car.
GFX_POINT16 Point(const MAP_FRAME& f, float x, float z) {
  const float dx = x - f.cx, dz = z - f.cz;
  const float across = dx * f.fz - dz * f.fx;  // right of the heading
  const float ahead = dx * f.fx + dz * f.fz;
  auto clip = [](float v, float lo, float hi) { return v < lo ? lo : v > hi ? hi : v; };
  // Clamping to 2000 pixels beyond the view keeps far points within int16_t for the casts, while
  // Inside still sees them as outside.
  return GFX_POINT16{static_cast<int16_t>(clip(f.sx + across * f.scale, f.x0 - 2000, f.x1 + 2000)),
                     static_cast<int16_t>(clip(f.sy - ahead * f.scale, f.y0 - 2000, f.y1 + 2000))};
}

bool Inside(const MAP_FRAME& f, const GFX_POINT16& p) {
  return p.x >= f.x0 && p.x <= f.x1 && p.y >= f.y0 && p.y <= f.y1;
}

}  // namespace

// Returns 1 with nothing drawn when there is no map, car or flat heading; otherwise the draw
// results combined, a failed call not stopping the later ones.
int racescene_DrawMap(const GAME_VIEW& view, const CAR* car, const CAR* cars, uint32_t count) {
  const WCOL_MAP* map = wcol_TrackMap;
  if (!map || !car) return 1;
  const GE_MATRIX* m = car->physics.body.matrix;
  MAP_FRAME f{m->position[0], m->position[2], m->forward[0], m->forward[2], 0, 0, 0,
              float(view.x), float(view.y), float(view.x + view.width), float(view.y + view.height)};
  const float n = std::sqrt(f.fx * f.fx + f.fz * f.fz);
  // A car pointing straight up or down has almost no flat heading, and the divisions below would
  // blow up.
  if (n < 1e-4f) return 1;
  f.fx /= n;
  f.fz /= n;
  f.scale = float(view.height) / 90.0f;  // 90 m from the bottom to the top
  f.sx = float(view.x) + float(view.width) / 2.0f;
  // At 0.7 of the height, 63 m show ahead and 27 m behind.
  f.sy = float(view.y) + float(view.height) * 0.7f;
  const GFX_COLOUR grass[4] = {{70, 120, 55, 255}, {70, 120, 55, 255}, {50, 95, 40, 255}, {50, 95, 40, 255}};
  const GFX_RECT all{static_cast<int16_t>(view.x), static_cast<int16_t>(view.y), static_cast<uint16_t>(view.width),
                     static_cast<uint16_t>(view.height)};
  int ok = gfx_PolygonGouraudDisplayPlatform(&all, grass, 0);
  // The road between each segment line and the next, where it shows.
  const uint32_t segments = map->segmentCount;
  const bool closed = (map->flags & WCOL_FLAG_CLOSED) != 0;
  const GFX_COLOUR tarmac{105, 105, 110, 255}, kerb{200, 200, 200, 255};
  // A closed track joins its last line to the first: 5 lines give 5 quads, but 4 when open. Adding
  // to i avoids wrapping below zero with no segments.
  for (uint32_t i = 0; i + (closed ? 0 : 1) < segments; ++i) {
    const WCOL_SEGMENT& a = map->segments[i];
    const WCOL_SEGMENT& b = map->segments[(i + 1) % segments];
    // Corners run round the outline; swapping two would cross its edges.
    const GFX_POINT16 q[4] = {Point(f, a.x - a.halfWidth * a.ux, a.z - a.halfWidth * a.uz),
                              Point(f, a.x + a.halfWidth * a.ux, a.z + a.halfWidth * a.uz),
                              Point(f, b.x + b.halfWidth * b.ux, b.z + b.halfWidth * b.uz),
                              Point(f, b.x - b.halfWidth * b.ux, b.z - b.halfWidth * b.uz)};
    if (!Inside(f, q[0]) && !Inside(f, q[1]) && !Inside(f, q[2]) && !Inside(f, q[3])) continue;
    ok &= gfx_Polygon4DrawPlatform(q, i == 0 ? &kerb : &tarmac, 0);
  }
  // The cars, 4.2 x 1.8 m: the view's own red, the others blue.
  for (uint32_t i = 0; i < count; ++i) {
    const GE_MATRIX* c = cars[i].physics.body.matrix;
    const float px = c->position[0], pz = c->position[2];
    // Half the length; height is dropped, so a pitched car draws shorter.
    const float hx = c->forward[0] * 2.1f, hz = c->forward[2] * 2.1f;
    const float rx = c->right[0] * 0.9f, rz = c->right[2] * 0.9f;
    const GFX_POINT16 q[4] = {Point(f, px + hx - rx, pz + hz - rz), Point(f, px + hx + rx, pz + hz + rz),
                              Point(f, px - hx + rx, pz - hz + rz), Point(f, px - hx - rx, pz - hz - rz)};
    if (!Inside(f, q[0]) && !Inside(f, q[2])) continue;
    // Compared by address, so car must point into cars to show red.
    const GFX_COLOUR colour = &cars[i] == car ? GFX_COLOUR{220, 40, 30, 255} : GFX_COLOUR{40, 80, 210, 255};
    ok &= gfx_Polygon4DrawPlatform(q, &colour, 0);
  }
  return ok;
}
