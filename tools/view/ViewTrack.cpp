// kt_view's track: world, sky, fog and view distance as the track loader
// sets them, and the race's grid.
#include "tools/view/ViewTrack.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "PC/Source/3DEngine/GeoEngine/GeoEngine.h"
#include "PC/Source/Draw/gfx_Objects.h"
#include "PC/Source/Draw/gfx_Track.h"
#include "PC/Source/Geo/WorldCollision.h"
#include "PC/Source/Main/main_Settings.h"
#include "Source/g_script.h"
#include "Source/g_gamelogic.h"
#include "Source/g_main.h"
#include "tools/race/RaceRun.h"
#include "tools/view/ViewCamera.h"
#include "tools/view/ViewOptions.h"

int view_TrackLoad(uint32_t number, uint32_t light, VIEW_TRACK* t, std::string* error) {
  if (!main_LoadGameDatabases()) {
    *error = "the package's catalogues did not load (build the demo data first)";
    return 0;
  }
  const uint32_t count = main_Databases.trackCount;
  if (number < 1 || number > count || light < 1 || light > LIGHT_VARIANT_COUNT) {
    // Told the way the command line counts: tracks and light variants from 0.
    *error = "no track " + std::to_string(long(number) - 1) + " in light " + std::to_string(long(light) - 1) +
             " (tracks 0 to " + std::to_string(long(count) - 1) + ", lights 0 to 3)";
    return 0;
  }
  t->index = number - 1;
  t->info = main_Databases.tracks[t->index];
  t->light = light;
  char folder[96];
  uint32_t location = 0, track = 0;
  if (!gfx_TrackFolder(&t->info, folder, sizeof folder, &location, &track)) {
    *error = "the track record names no known location and track";
    return 0;
  }
  t->folder = folder;
  // The track loader takes the variant from the event and the fade, fog
  // and scene switches from the player's graphics settings (the defaults).
  event_State.light = uint16_t(light - 1);
  game_Globals.prefs.gfxFlags = MAIN_GFX_FLAGS_DEFAULT;
  if (!gfx_TrackLoadPlatform(&t->world, t->index)) {
    *error = "track " + std::to_string(t->index) + " (" + t->folder + ") did not load";
    return 0;
  }
  t->sky = gfx_Track.sky;
  // The collision map stays the viewer's: the race that sets the grid up
  // loads and frees its own.
  t->map = wcol_TrackMap;
  wcol_TrackMap = nullptr;
  // The track's view distance at full view-distance setting, below the
  // engine's limit of the far plane.
  const float far = float(t->info.viewDistance[light - 1]) * 5.0f;
  t->farPlane = far > 999.999f ? 999.999f : (far < 50.0f ? 50.0f : far);
  if (!view_RoadFromMap(t->map, &t->road)) {
    *error = "the track's collision map has no road";
    return 0;
  }
  return 1;
}

void view_TrackFree(VIEW_TRACK* t) {
  for (CAR_HANDLE_PC*& h : t->carHandles)
    if (h) gfx_CarFreePlatform(&h);
  gfx_TrackFreePlatform(&t->world);
  if (t->map) wcol_Free(t->map);
  t->map = nullptr;
}

namespace {

// The body colours of the stand-in cars.
const uint32_t kColours[VIEW_GRID_CARS] = {0xFFC8201C, 0xFF1C4CC0, 0xFFE8E8E0, 0xFFE0B010,
                                          0xFF208838, 0xFF202020, 0xFFB0B4BC, 0xFFD05010};

}  // namespace

int view_TrackPlaceGrid(VIEW_TRACK* t, std::string* error) {
  // The race's own start: the field of eight on the grid, settled on its
  // springs, through the countdown to the moment before the start.
  RACERUN_SETUP setup;
  setup.track = t->index;
  setup.cars = VIEW_GRID_CARS;
  RACERUN_SESSION* s = racerun_Begin(setup, error);
  if (!s) return 0;
  GE_MATRIX poses[VIEW_GRID_CARS];
  uint32_t cars[VIEW_GRID_CARS] = {};
  const uint32_t n = game_CarCount < uint32_t(VIEW_GRID_CARS) ? uint32_t(game_CarCount) : uint32_t(VIEW_GRID_CARS);
  for (uint32_t i = 0; i < n; ++i) {
    const CAR& car = game_Globals.players[i];
    poses[i] = *car.physics.body.matrix;
    const CAR_DATA* data = car.physics.carData;
    cars[i] = data && main_Databases.cars ? uint32_t(data - main_Databases.cars) : 0;
  }
  RACERUN_RESULT result;
  racerun_End(s, &result);
  // The car loader reads the catalogues the race has put back.
  if (!main_LoadGameDatabases()) {
    *error = "the package's catalogues did not load";
    return 0;
  }
  const uint32_t tyres = t->info.tyreType < GFX_TYRE_SETS ? t->info.tyreType : 0;
  for (uint32_t i = 0; i < n; ++i) {
    // The car's own model on the track's tyre set, or a stand-in body.
    CAR_HANDLE_PC* h = nullptr;
    GE_HANDLE body = 0;
    if (gfx_CarLoadPlatform(&h, cars[i], 0, tyres) && h && h->exterior) {
      body = h->exterior;
      t->carHandles[i] = h;
      ++t->carModels;
      ge_ObjectSetMatrix(body, &poses[i].right[0]);
      gfx_CarPutWorldPlatform(&t->world, &t->carHandles[i]);
    } else {
      if (h) gfx_CarFreePlatform(&h);
      body = view_StandInCar(kColours[i % VIEW_GRID_CARS]);
      if (!body) continue;
      ge_ObjectSetMatrix(body, &poses[i].right[0]);
      ge_ObjectPutWorld(body, t->world);
    }
    t->cars[t->carCount++] = body;
  }
  return 1;
}

double view_TrackStartDistance(const VIEW_TRACK& t) {
  double s = 1e30;
  for (uint32_t i = 0; i < t.carCount; ++i) {
    const GE_MATRIX* m = ge_ObjectGetMatrix(t.cars[i]);
    const double d = view_RoadDistance(t.road, m->position[0], m->position[2]);
    if (d < s) s = d;
  }
  if (s > 1e29) s = 0.0;
  return s - 14.0;
}

double view_TrackGridFront(const VIEW_TRACK& t) {
  // The car furthest along the road: on a circuit the grid stands behind
  // the line, so the rear of the grid is not taken for the front.
  double front = -1.0;
  for (uint32_t i = 0; i < t.carCount; ++i) {
    const GE_MATRIX* m = ge_ObjectGetMatrix(t.cars[i]);
    const double d = view_RoadDistance(t.road, m->position[0], m->position[2]);
    if (d > front) front = d;
  }
  return front < 0 ? 0.0 : front;
}

void view_TrackList(const VIEW_TRACK& t) {
  const GE_WORLD* w = ge_WorldFromHandle(t.world);
  const GE_GRID* g = w->grid;
  uint32_t segments = 0, triangles = 0, vertices = 0, sprites = 0, busiest = 0, usedCells = 0;
  for (uint32_t c = 0; c < g->cellsX * g->cellsZ; ++c) {
    uint32_t inCell = 0;
    for (const GE_OBJECT* o = g->cells[c].geometry; o; o = o->next) {
      ++segments;
      for (const GE_OBJECT_DATA* d = o->lods; d; d = d->next) {
        triangles += d->triangleCount;
        vertices += d->vertexCount;
        sprites += d->spriteCount;
        inCell += d->triangleCount;
      }
    }
    if (inCell) ++usedCells;
    if (inCell > busiest) busiest = inCell;
  }
  std::printf("world of %s, light %u (%s)\n", t.folder.c_str(), t.light - 1, view_LightName(t.light - 1));
  std::printf("  ambient %.3f %.3f %.3f  sun %.3f %.3f %.3f  sun direction %.2f %.2f %.2f\n", w->ambient[0],
              w->ambient[1], w->ambient[2], w->sunColour[0], w->sunColour[1], w->sunColour[2], w->sunDirection[0],
              w->sunDirection[1], w->sunDirection[2]);
  std::printf("  grid %u x %u cells of %.0f x %.0f m from (%.0f, %.0f), %u cells with geometry\n", g->cellsX,
              g->cellsZ, g->sizeX, g->sizeZ, g->origin[0], g->origin[2], usedCells);
  std::printf("  %u segment objects, %u triangles, %u vertices, %u sprites\n", segments, triangles, vertices,
              sprites);
  std::printf("  most triangles in one cell: %u\n", busiest);
  std::printf("  %u texture names:", g->textureNameCount);
  const char* name = reinterpret_cast<const char*>(g->textureNames);
  for (uint32_t i = 0; name && i < g->textureNameCount; ++i, name += std::strlen(name) + 1) std::printf(" %s", name);
  std::printf("\n  road %.0f m (%s), far plane %.0f m\n", t.road.length, t.road.closed ? "circuit" : "stage",
              t.farPlane);
  const uint32_t v = t.light - 1;
  std::printf("  fog %s, colour %06X from %d%% to %u%% of the far plane; fade %s from %u%%\n",
              track_FogAllowed(&t.info, v) ? "on" : "off", t.info.fogColour[v], t.info.fogStart[v],
              t.info.fogEnd[v], track_FadeAllowed(&t.info, v) ? "on" : "off", t.info.fogDensity[v]);
}
