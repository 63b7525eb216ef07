// kt_view: loads a demo track's world in one light variant through the
// game's world-package loader and lists what it holds: cells, segment
// objects, levels of detail, triangles, sprites and texture names.
//
//   kt_view [--data DIR] --track N --light V [--car C [--colour K]]
//
// N: the demo track, 1 to the number of tracks; V: 1 to 4 or "Day",
// "Weather", "Special", "Night". DIR: the folder that holds "Data" (default:
// the current folder). C: a demo car's identifier, listed with its colour K
// (0 = "A" ...), cockpit and the wheels of the track's tyre type.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>

#include "PC/Source/3DEngine/GeoEngine/GeoEngine.h"
#include "PC/Source/3DEngine/GeoEngine/PI_Package.h"
#include "PC/Source/Basic/ZPK310_PakFileHandler.h"
#include "PC/Source/Main/main_Files.h"
#include "tools/databuild/CarGen.h"
#include "tools/databuild/DataBuild.h"
#include "tools/databuild/DemoDatabases.h"

namespace {

const char* const kLights[] = {"Day", "Weather", "Special", "Night"};

int Usage() {
  std::fprintf(stderr,
               "usage: kt_view [--data DIR] --track N --light V [--car C [--colour K]]   (V: 1-4 or Day, Weather, "
               "Special, Night)\n");
  return 2;
}

uint32_t Light(const char* text) {
  for (uint32_t i = 0; i < 4; ++i)
    if (strcasecmp(text, kLights[i]) == 0) return i + 1;
  const long v = std::strtol(text, nullptr, 10);
  return v >= 1 && v <= 4 ? uint32_t(v) : 0;
}

void List(const GE_WORLD* w, const char* package, uint32_t light) {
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
  std::printf("world %s, light %u (%s)\n", package, light, kLights[light - 1]);
  std::printf("  ambient %.3f %.3f %.3f  sun %.3f %.3f %.3f  sun direction %.2f %.2f %.2f\n", w->ambient[0],
              w->ambient[1], w->ambient[2], w->sunColour[0], w->sunColour[1], w->sunColour[2], w->sunDirection[0],
              w->sunDirection[1], w->sunDirection[2]);
  std::printf("  grid %u x %u cells of %.0f x %.0f m from (%.0f, %.0f), %u cells with geometry\n", g->cellsX,
              g->cellsZ, g->sizeX, g->sizeZ, g->origin[0], g->origin[2], usedCells);
  std::printf("  %u segment objects (1 level of detail each), %u triangles, %u vertices, %u sprites\n", segments,
              triangles, vertices, sprites);
  std::printf("  most triangles in one cell: %u\n", busiest);
  std::printf("  %u texture names:", g->textureNameCount);
  const char* name = reinterpret_cast<const char*>(g->textureNames);
  for (uint32_t i = 0; name && i < g->textureNameCount; ++i, name += std::strlen(name) + 1) std::printf(" %s", name);
  std::printf("\n");
}

void ListLevels(const char* what, GE_HANDLE h) {
  const GE_OBJECT* o = ge_ObjectValid(h);
  uint32_t level = 0;
  for (const GE_OBJECT_DATA* d = o ? o->lods : nullptr; d; d = d->next, ++level)
    std::printf("  %s level %u from %.0f m: %u vertices, %u triangles\n", what, level, d->distance, d->vertexCount,
                d->triangleCount);
}

// A car as the car loader assembles it: exterior, dented shapes, cockpit, wheels.
int ListCar(uint32_t car, uint32_t colour, uint32_t tyreType) {
  const std::vector<CAR_DATA> cars = databuild_DemoCars();
  if (car >= cars.size() || colour >= cars[car].colourCount || tyreType >= TYRE_TYPE_COUNT) return 0;
  char name[96];
  std::snprintf(name, sizeof name, "Data\\Objects\\Car%02u%c.PKO", car, char('A' + colour));
  GE_HANDLE body = 0;
  if (!pi_LoadObject(name, "car", &body)) return 0;
  std::printf("car %u \"%s\", %s\n", car, cars[car].colourName[colour], name);
  ListLevels("body", body);
  ZPK310_PakFileHandler pack;
  if (!pack_OpenWithRoot(&pack, name)) return 0;
  for (uint32_t level = 0; level < CARGEN_BODY_LEVELS; ++level) {
    char file[64];
    std::snprintf(file, sizeof file, "vertices\\Car%02u_%u_vertex.bin", car, level);
    uint32_t size = 0;
    void* data = pack.LoadFile(file, &size);
    std::printf("  %s: %u dented points\n", file, data ? size / 12 : 0);
    if (data) pack.FreeFile(data);
  }
  ge_ObjectDelete(&body);
  std::snprintf(name, sizeof name, "Data\\Objects\\inside%02u.PKO", car);
  GE_HANDLE inside = 0;
  if (!pi_LoadObject(name, "interior", &inside)) return 0;
  ListLevels("cockpit", inside);
  ge_ObjectDelete(&inside);
  const uint32_t model = cars[car].tyreModel[colour][tyreType];
  std::snprintf(name, sizeof name, "Data\\Objects\\%s_t0%03u.pko", cargen_TyreSetName(tyreType), model);
  ZPK310_PakFileHandler wheels;
  if (!pack_OpenWithRoot(&wheels, name)) return 0;
  for (uint32_t level = 0; level < CARGEN_WHEEL_LEVELS; ++level) {
    char file[64];
    std::snprintf(file, sizeof file, "%s_t0%03u_%u.xo", cargen_TyreSetName(tyreType), model, level);
    GE_HANDLE wheel = 0;
    if (!ge_ObjectLoadPackage(&wheels, &wheel, file)) return 0;
    ListLevels(file, wheel);
    ge_ObjectDelete(&wheel);
  }
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::string data = ".";
  long track = 0;
  uint32_t light = 0;
  long car = -1, colour = 0;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--data")) data = argv[i + 1];
    else if (!std::strcmp(argv[i], "--track")) track = std::strtol(argv[i + 1], nullptr, 10);
    else if (!std::strcmp(argv[i], "--light")) light = Light(argv[i + 1]);
    else if (!std::strcmp(argv[i], "--car")) car = std::strtol(argv[i + 1], nullptr, 10);
    else if (!std::strcmp(argv[i], "--colour")) colour = std::strtol(argv[i + 1], nullptr, 10);
    else return Usage();
  }
  const std::vector<TRACK_INFO> tracks = databuild_DemoTracks();
  if (track < 1 || size_t(track) > tracks.size() || !light) return Usage();
  const TRACK_INFO& info = tracks[size_t(track) - 1];
  const char* folder = databuild_TrackFolder(track_Number(&info));
  if (!folder) return Usage();
  std::snprintf(main_DataRoot, MAIN_DATA_ROOT_SIZE, "%s/", data.c_str());
  char package[96];
  std::snprintf(package, sizeof package, "Data\\Objects\\Track%02u_%s.PKT", track_Location(&info), folder);
  if (!ge_Init()) return 1;
  GE_HANDLE world = 0;
  int status = 0;
  if (pi_LoadWorld(package, light, &world)) {
    List(ge_WorldFromHandle(world), package, light);
  } else {
    std::fprintf(stderr, "kt_view: %s did not load\n", package);
    status = 1;
  }
  if (car >= 0 && !ListCar(uint32_t(car), uint32_t(colour), info.tyreType)) {
    std::fprintf(stderr, "kt_view: car %ld colour %ld did not load\n", car, colour);
    status = 1;
  }
  ge_Shutdown();
  return status;
}
