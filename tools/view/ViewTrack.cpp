// kt_view's track: world, sky, fog and view distance as the track loader
// sets them, and the race's grid.
#include "tools/view/ViewTrack.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "PC/Source/3DEngine/GeoEngine/GeoEngine.h"
#include "PC/Source/3DEngine/GeoEngine/PI_Package.h"
#include "Source/g_gamelogic.h"
#include "Source/g_main.h"
#include "tools/databuild/DataBuild.h"
#include "tools/databuild/DemoDatabases.h"
#include "tools/race/RaceRun.h"
#include "tools/view/ViewCamera.h"
#include "tools/view/ViewOptions.h"

int view_TrackLoad(uint32_t number, uint32_t light, VIEW_TRACK* t, std::string* error) {
  const std::vector<TRACK_INFO> tracks = databuild_DemoTracks();
  if (number < 1 || number > tracks.size() || light < 1 || light > 4) {
    // Told the way the command line counts: tracks and light variants from 0.
    *error = "no track " + std::to_string(long(number) - 1) + " in light " + std::to_string(long(light) - 1) +
             " (tracks 0 to " + std::to_string(tracks.size() - 1) + ", lights 0 to 3)";
    return 0;
  }
  t->index = number - 1;
  t->info = tracks[t->index];
  t->light = light;
  const char* folder = databuild_TrackFolder(track_Number(&t->info));
  if (!folder) {
    *error = "the track has no folder name";
    return 0;
  }
  const uint32_t location = track_Location(&t->info);
  char path[96];
  std::snprintf(path, sizeof path, "Data\\Objects\\Track%02u_%s.PKT", location, folder);
  t->package = path;
  if (!pi_LoadWorld(path, light, &t->world)) {
    *error = t->package + " did not load (build the demo data first)";
    return 0;
  }
  std::snprintf(path, sizeof path, "Data\\Objects\\Track%02u_Sky%02u.PKO", location, light);
  if (!pi_LoadObject(path, nullptr, &t->sky) || !t->sky || !ge_WorldSetSkyObject(t->world, t->sky)) {
    *error = std::string(path) + " did not load";
    return 0;
  }
  ge_WorldSelect(t->world);
  // Fade and fog of the light variant, as the track loader sets them.
  const uint32_t v = light - 1;
  const bool fade = track_FadeAllowed(&t->info, v);
  ge_SetFadeEnable(fade ? 1 : 0);
  if (fade) ge_SetFadeStart(float(t->info.fogDensity[v]) * 0.01f);
  ge_SetFogMode(track_FogAllowed(&t->info, v) ? 1 : 0);
  ge_SetFogStart(float(t->info.fogStart[v]) * 0.01f);
  ge_SetFogEnd(float(t->info.fogEnd[v]) * 0.01f);
  const uint32_t c = t->info.fogColour[v];
  ge_SetFogColour((c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF);
  // The track's view distance at full view-distance setting, below the
  // engine's limit of the far plane.
  const float far = float(t->info.viewDistance[v]) * 5.0f;
  t->farPlane = far > 999.999f ? 999.999f : (far < 50.0f ? 50.0f : far);
  t->road = trackgen_Road(t->info);
  if (t->road.points.size() < 8) {
    *error = "the track's road is empty: " + t->road.error;
    return 0;
  }
  return 1;
}

namespace {

// The body colours of the stand-in cars.
const uint32_t kColours[VIEW_GRID_CARS] = {0xFFC8201C, 0xFF1C4CC0, 0xFFE8E8E0, 0xFFE0B010,
                                          0xFF208838, 0xFF202020, 0xFFB0B4BC, 0xFFD05010};

// The car's model as the car loader names it, or a stand-in body.
GE_HANDLE CarModel(uint32_t carId, uint32_t slot, bool* fromData) {
  char path[64];
  std::snprintf(path, sizeof path, "Data\\Objects\\Car%02u%c.PKO", carId, 'A');
  GE_HANDLE h = 0;
  *fromData = false;
  if (pi_LoadObject(path, nullptr, &h) && h) {
    *fromData = true;
    ge_ObjectPrepareEnvMap(h);
    return h;
  }
  return view_StandInCar(kColours[slot % VIEW_GRID_CARS]);
}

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
  uint32_t ids[VIEW_GRID_CARS] = {};
  const uint32_t n = game_CarCount < uint32_t(VIEW_GRID_CARS) ? uint32_t(game_CarCount) : uint32_t(VIEW_GRID_CARS);
  for (uint32_t i = 0; i < n; ++i) {
    const CAR& car = game_Globals.players[i];
    poses[i] = *car.physics.body.matrix;
    ids[i] = car.physics.carData ? car.physics.carData->carId : uint32_t(i);
  }
  RACERUN_RESULT result;
  racerun_End(s, &result);
  for (uint32_t i = 0; i < n; ++i) {
    bool fromData = false;
    const GE_HANDLE h = CarModel(ids[i], i, &fromData);
    if (!h) continue;
    ge_ObjectSetMatrix(h, &poses[i].right[0]);
    ge_ObjectPutWorld(h, t->world);
    t->cars[t->carCount++] = h;
    if (fromData) ++t->carModels;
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
  if (s > 1e29) s = t.road.closed ? 0.0 : double(TRACKGEN_RUNOFF_POINTS) * 4.0;
  return s - 14.0;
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
  std::printf("world %s, light %u (%s)\n", t.package.c_str(), t.light - 1, view_LightName(t.light - 1));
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
