// Build step "lightmaps": the light maps "Track01.Light" to
// "Track04.Light" (one per light variant) of every demo track, in the
// track's folder, one record per segment of its collision map.
#include <cstdio>

#include "Source/g_Log.h"
#include "tools/databuild/DataBuild.h"
#include "tools/databuild/DemoDatabases.h"
#include "tools/databuild/LightGen.h"
#include "tools/databuild/WorldGen.h"

int databuild_StepLightMaps(DATABUILD_CONTEXT* ctx) {
  return databuild_DemoTrackRoadsEach([ctx](const TRACK_INFO&, const char* location, const char* folder,
                                             const TRACKGEN_ROAD& road) {
    for (uint32_t v = 0; v < WORLDGEN_VARIANTS; ++v) {
      char name[96];
      std::snprintf(name, sizeof name, "Data\\Location\\%s\\%s\\Track%02u.Light", location, folder, v + 1);
      if (!databuild_AddFile(ctx, name, lightfile_Image(lightgen_Map(road, v)), 0)) return 0;
    }
    return 1;
  });
}
