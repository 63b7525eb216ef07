/*
 * Prints what the game's car loader produced for one car, colour and tyre type. The request is
 * checked against the car database before loading, then each part's chain of detail levels is
 * walked and its sizes printed. The loaded car belongs to view_CarList, which frees it before
 * returning.
 */
#include "tools/view/ViewCarList.h"

#include <cstdio>

#include "PC/Source/3DEngine/GeoEngine/GeoEngine.h"
#include "PC/Source/Draw/gfx_Objects.h"
#include "PC/Source/Main/main_Databases.h"

namespace {

void ListLevels(const char* what, GE_HANDLE h) {
  // A handle that is not valid gives an empty chain, so nothing is printed for it.
  const GE_OBJECT* o = ge_ObjectValid(h);
  uint32_t level = 0;
  for (const GE_OBJECT_DATA* d = o ? o->lods : nullptr; d; d = d->next, ++level)
    std::printf("  %s level %u from %.0f m: %u vertices, %u triangles\n", what, level, d->distance, d->vertexCount,
                d->triangleCount);
}

}  // namespace

// The car as the game's car loader assembles it: exterior with its dented
// shapes, cockpit, wheels.
int view_CarList(uint32_t car, uint32_t colour, uint32_t tyreType) {
  const CAR_DATA* data = main_CarGet(car);
  if (!data || colour >= data->colourCount || tyreType >= TYRE_TYPE_COUNT) return 0;
  CAR_HANDLE_PC* h = nullptr;
  if (!gfx_CarLoadPlatform(&h, car, colour, tyreType) || !h || !h->exterior) {
    // A load can leave a handle without an exterior, which must still be freed.
    if (h) gfx_CarFreePlatform(&h);
    return 0;
  }
  std::printf("car %u \"%s\"\n", car, data->colourName[colour]);
  ListLevels("body", h->exterior);
  for (uint32_t level = 0; level < GFX_CAR_LEVELS; ++level) {
    float* points = nullptr;
    uint32_t count = 0;
    // A level without dented shapes is listed with 0 points.
    if (!h->deformed[level] || !ge_ObjectGetLODVertices(&points, &count, h->exterior, level)) count = 0;
    std::printf("  body level %u: %u dented points\n", level, count);
  }
  ListLevels("cockpit", h->interior);
  ListLevels("wheel", h->wheel[0]);
  gfx_CarFreePlatform(&h);
  return 1;
}
