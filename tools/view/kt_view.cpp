// kt_view: loads a demo track's world in one light variant through the
// game's world-package loader and lists what it holds: cells, segment
// objects, levels of detail, triangles, sprites and texture names.
//
//   kt_view [--data DIR] --track N --light V [--record FILE]
//
// N: the demo track, 1 to the number of tracks; V: 1 to 4 or "Day",
// "Weather", "Special", "Night". DIR: the folder that holds "Data" (default:
// the current folder). FILE: the drawn frame's rasteriser calls go to this
// frame recording (ViewRecord.h).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>

#include "PC/Source/3DEngine/GeoEngine/GeoEngine.h"
#include "PC/Source/3DEngine/GeoEngine/PI_Package.h"
#include "PC/Source/Main/main_Files.h"
#include "tools/databuild/DataBuild.h"
#include "tools/databuild/DemoDatabases.h"
#include "tools/view/ViewRecord.h"

namespace {

const char* const kLights[] = {"Day", "Weather", "Special", "Night"};

int Usage() {
  std::fprintf(stderr, "usage: kt_view [--data DIR] --track N --light V [--record FILE]   (V: 1-4 or Day, Weather, Special, Night)\n");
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

}  // namespace

int main(int argc, char** argv) {
  std::string data = ".";
  long track = 0;
  uint32_t light = 0;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--data")) data = argv[i + 1];
    else if (!std::strcmp(argv[i], "--track")) track = std::strtol(argv[i + 1], nullptr, 10);
    else if (!std::strcmp(argv[i], "--light")) light = Light(argv[i + 1]);
    else if (viewrec_Option(argc, argv, i)) continue;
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
    // The recorded frame: its drawing, from the first clear to the flip,
    // goes between these two calls.
    viewrec_Begin();
    if (!viewrec_End()) status = 1;
  } else {
    std::fprintf(stderr, "kt_view: %s did not load\n", package);
    status = 1;
  }
  ge_Shutdown();
  return status;
}
