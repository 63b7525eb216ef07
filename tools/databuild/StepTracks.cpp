// Build step "tracks": the collision map "Track.WC" of every track of the
// track database, in the track's folder, and beside it the racing lines
// "Track.cpu" and "Track.cpur" (reverse direction) made from the same road.
// A road that breaks its ranges is refused and fails the step.
#include <cstdio>
#include <string>

#include "Source/g_Log.h"
#include "tools/databuild/CpuLineGen.h"
#include "tools/databuild/DataBuild.h"
#include "tools/databuild/DemoDatabases.h"
#include "tools/databuild/TrackGen.h"

int databuild_StepTracks(DATABUILD_CONTEXT* ctx) {
  return databuild_DemoTrackRoadsEach([ctx](const TRACK_INFO&, const char* location, const char* folder,
                                             const TRACKGEN_ROAD& road) {
    char name[96];
    std::snprintf(name, sizeof name, "Data\\Location\\%s\\%s\\Track.WC", location, folder);
    std::string why;
    std::vector<uint8_t> map = trackgen_CollisionMap(road, &why);
    if (map.empty()) {
      LOG_ERROR("databuild: road refused, ", name, why.c_str());
      return 0;
    }
    if (!databuild_AddFile(ctx, name, map, 0)) return 0;
    for (int reverse = 0; reverse < 2; ++reverse) {
      std::snprintf(name, sizeof name, "Data\\Location\\%s\\%s\\Track.cpu%s", location, folder,
                    reverse ? "r" : "");
      if (!databuild_AddFile(ctx, name, cpulinegen_File(road, reverse != 0), 0)) return 0;
    }
    return 1;
  });
}
