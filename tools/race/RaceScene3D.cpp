#include "tools/race/RaceScene3D.h"

#include <cmath>
#include <cstdio>

#include "PC/Source/3DEngine/GeoDraw/GeoDraw.h"
#include "PC/Source/3DEngine/GeoEngine/GeoEngine.h"
#include "PC/Source/3DEngine/GeoEngine/PI_Package.h"
#include "PC/Source/Draw/gfx.h"
#include "PC/Source/Geo/WorldCollision.h"
#include "Source/g_car.h"
#include "Source/g_gamelogic.h"
#include "Source/g_main.h"
#include "Source/g_view.h"
#include "tools/databuild/DataBuild.h"
#include "tools/databuild/DemoDatabases.h"

namespace {

GE_HANDLE g_world = 0;
GE_HANDLE g_cameras[GD_MAX_VIEWS] = {};
bool g_engine = false;

void Normalise(float v[3]) {
  const float n = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  if (n > 1e-6f)
    for (int i = 0; i < 3; ++i) v[i] /= n;
}

// A chase camera 7 m behind and 2.5 m above the car, looking at a point
// ahead of it, kept upright.
void Chase(const CAR& car, float out[12]) {
  const GE_MATRIX* m = car.physics.body.matrix;
  float f[3] = {m->forward[0], 0.0f, m->forward[2]};
  Normalise(f);
  float eye[3], target[3];
  for (int i = 0; i < 3; ++i) {
    eye[i] = m->position[i] - 7.0f * f[i];
    target[i] = m->position[i] + 4.0f * f[i];
  }
  eye[1] += 2.5f;
  target[1] += 0.8f;
  float fw[3] = {target[0] - eye[0], target[1] - eye[1], target[2] - eye[2]};
  Normalise(fw);
  // right = up x forward, up = forward x right
  float r[3] = {fw[2], 0.0f, -fw[0]};
  Normalise(r);
  const float u[3] = {fw[1] * r[2] - fw[2] * r[1], fw[2] * r[0] - fw[0] * r[2], fw[0] * r[1] - fw[1] * r[0]};
  for (int i = 0; i < 3; ++i) {
    out[i] = r[i];
    out[3 + i] = u[i];
    out[6 + i] = fw[i];
    out[9 + i] = eye[i];
  }
}

}  // namespace

int racescene_Load(uint32_t track, uint32_t light, std::string* error) {
  const std::vector<TRACK_INFO> tracks = databuild_DemoTracks();
  if (track >= tracks.size()) {
    *error = "no such track";
    return 0;
  }
  const TRACK_INFO& info = tracks[track];
  const char* folder = databuild_TrackFolder(track_Number(&info));
  if (!folder) {
    *error = "the track has no world";
    return 0;
  }
  char package[96];
  std::snprintf(package, sizeof package, "Data\\Objects\\Track%02u_%s.PKT", track_Location(&info), folder);
  if (!ge_Init()) {
    *error = "the 3D engine did not start";
    return 0;
  }
  g_engine = true;
  if (!pi_LoadWorld(package, light, &g_world) || !g_world) {
    *error = std::string("the track world ") + package + " did not load";
    racescene_Free();
    return 0;
  }
  ge_WorldSelect(g_world);
  ge_SetScreenSize(game_Globals.systemScreenWidth, game_Globals.systemScreenHeight, 1.0f, 32);
  // Where the world has no sky, the views clear to the fog colour: a
  // hazy sky blue.
  ge_SetFogColour(150, 180, 215);
  ge_SetFogStart(150.0f);
  ge_SetFogEnd(900.0f);
  for (GE_HANDLE& c : g_cameras) {
    if (!ge_CameraCreate(&c)) {
      *error = "no camera";
      racescene_Free();
      return 0;
    }
    ge_CameraSetFOV(c, 60.0f);
    ge_CameraSetNearPlane(c, 0.5f);
    ge_CameraSetFarPlane(c, 1500.0f);
  }
  return 1;
}

int racescene_Draw(uint32_t viewCount, const GAME_VIEW* const* views, const CAR* const* cars) {
  if (!g_world) return 1;
  GD_VIEW list[GD_MAX_VIEWS];
  const uint32_t n = viewCount < GD_MAX_VIEWS ? viewCount : GD_MAX_VIEWS;
  for (uint32_t v = 0; v < n; ++v) {
    if (cars[v]) {
      float m[12];
      Chase(*cars[v], m);
      ge_CameraSetMatrix(g_cameras[v], m);
    }
    list[v] = GD_VIEW{g_cameras[v], views[v]->x, views[v]->y, views[v]->width, views[v]->height};
  }
  if (!gd_SetViews(n, list)) return 0;
  if (!gd_Draw3D()) return 0;
  // Whether any of the world's textured triangles reached the screen.
  const uint32_t* c = gd_GetFrameCounters();
  return c[GD_COUNT_T] + c[GD_COUNT_Z] + c[GD_COUNT_A] > 0 ? 1 : 2;
}

void racescene_Free() {
  for (GE_HANDLE& c : g_cameras)
    if (c) ge_CameraDelete(&c);
  if (g_world) ge_WorldDelete(&g_world);
  g_world = 0;
  gd_SetViews(0, nullptr);
  if (g_engine) ge_Shutdown();
  g_engine = false;
}

namespace {

struct MAP_FRAME {
  float cx, cz;      // the car
  float fx, fz;      // its heading, flat
  float sx, sy;      // the car on the screen
  float scale;       // pixels per metre
  float x0, y0, x1, y1;  // the view
};

GFX_POINT16 Point(const MAP_FRAME& f, float x, float z) {
  const float dx = x - f.cx, dz = z - f.cz;
  const float across = dx * f.fz - dz * f.fx;  // right of the heading
  const float ahead = dx * f.fx + dz * f.fz;
  auto clip = [](float v, float lo, float hi) { return v < lo ? lo : v > hi ? hi : v; };
  return GFX_POINT16{static_cast<int16_t>(clip(f.sx + across * f.scale, f.x0 - 2000, f.x1 + 2000)),
                     static_cast<int16_t>(clip(f.sy - ahead * f.scale, f.y0 - 2000, f.y1 + 2000))};
}

bool Inside(const MAP_FRAME& f, const GFX_POINT16& p) {
  return p.x >= f.x0 && p.x <= f.x1 && p.y >= f.y0 && p.y <= f.y1;
}

}  // namespace

int racescene_DrawMap(const GAME_VIEW& view, const CAR* car, const CAR* cars, uint32_t count) {
  const WCOL_MAP* map = wcol_TrackMap;
  if (!map || !car) return 1;
  const GE_MATRIX* m = car->physics.body.matrix;
  MAP_FRAME f{m->position[0], m->position[2], m->forward[0], m->forward[2], 0, 0, 0,
              float(view.x), float(view.y), float(view.x + view.width), float(view.y + view.height)};
  const float n = std::sqrt(f.fx * f.fx + f.fz * f.fz);
  if (n < 1e-4f) return 1;
  f.fx /= n;
  f.fz /= n;
  f.scale = float(view.height) / 90.0f;  // 90 m from the bottom to the top
  f.sx = float(view.x) + float(view.width) / 2.0f;
  f.sy = float(view.y) + float(view.height) * 0.7f;
  const GFX_COLOUR grass[4] = {{70, 120, 55, 255}, {70, 120, 55, 255}, {50, 95, 40, 255}, {50, 95, 40, 255}};
  const GFX_RECT all{static_cast<int16_t>(view.x), static_cast<int16_t>(view.y), static_cast<uint16_t>(view.width),
                     static_cast<uint16_t>(view.height)};
  int ok = gfx_PolygonGouraudDisplayPlatform(&all, grass, 0);
  // The road between each segment line and the next, where it shows.
  const uint32_t segments = map->segmentCount;
  const bool closed = (map->flags & WCOL_FLAG_CLOSED) != 0;
  const GFX_COLOUR tarmac{105, 105, 110, 255}, kerb{200, 200, 200, 255};
  for (uint32_t i = 0; i + (closed ? 0 : 1) < segments; ++i) {
    const WCOL_SEGMENT& a = map->segments[i];
    const WCOL_SEGMENT& b = map->segments[(i + 1) % segments];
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
    const float hx = c->forward[0] * 2.1f, hz = c->forward[2] * 2.1f;
    const float rx = c->right[0] * 0.9f, rz = c->right[2] * 0.9f;
    const GFX_POINT16 q[4] = {Point(f, px + hx - rx, pz + hz - rz), Point(f, px + hx + rx, pz + hz + rz),
                              Point(f, px - hx + rx, pz - hz + rz), Point(f, px - hx - rx, pz - hz - rz)};
    if (!Inside(f, q[0]) && !Inside(f, q[2])) continue;
    const GFX_COLOUR colour = &cars[i] == car ? GFX_COLOUR{220, 40, 30, 255} : GFX_COLOUR{40, 80, 210, 255};
    ok &= gfx_Polygon4DrawPlatform(q, &colour, 0);
  }
  return ok;
}
