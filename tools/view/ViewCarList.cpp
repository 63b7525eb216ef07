#include "tools/view/ViewCarList.h"

#include <cstdio>
#include <vector>

#include "PC/Source/3DEngine/GeoEngine/GeoEngine.h"
#include "PC/Source/3DEngine/GeoEngine/PI_Package.h"
#include "PC/Source/Basic/ZPK310_PakFileHandler.h"
#include "PC/Source/Main/main_Files.h"
#include "tools/databuild/CarGen.h"
#include "tools/databuild/DemoDatabases.h"

namespace {

void ListLevels(const char* what, GE_HANDLE h) {
  const GE_OBJECT* o = ge_ObjectValid(h);
  uint32_t level = 0;
  for (const GE_OBJECT_DATA* d = o ? o->lods : nullptr; d; d = d->next, ++level)
    std::printf("  %s level %u from %.0f m: %u vertices, %u triangles\n", what, level, d->distance, d->vertexCount,
                d->triangleCount);
}

// A car as the car loader assembles it: exterior, dented shapes, cockpit, wheels.
}  // namespace

int view_CarList(uint32_t car, uint32_t colour, uint32_t tyreType) {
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

