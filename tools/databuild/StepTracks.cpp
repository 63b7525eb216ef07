// Build step "tracks": the collision map "Track.WC" of every track of the
// track database, in the track's folder.
#include <cstdio>

#include "Source/g_Log.h"
#include "tools/databuild/DataBuild.h"
#include "tools/databuild/DemoDatabases.h"
#include "tools/databuild/TrackGen.h"

int databuild_StepTracks(DATABUILD_CONTEXT* ctx) {
  for (const TRACK_INFO& track : databuild_DemoTracks()) {
    const char* location = databuild_LocationFolder(track_Location(&track));
    const char* folder = databuild_TrackFolder(track_Number(&track));
    if (!location || !folder) continue;
    char name[96];
    std::snprintf(name, sizeof name, "Data\\Location\\%s\\%s\\Track.WC", location, folder);
    std::vector<uint8_t> map = trackgen_CollisionMap(trackgen_Road(track));
    if (map.empty()) {
      LOG_ERROR("databuild: the collision map does not fit its format: ", name, nullptr);
      return 0;
    }
    if (!databuild_AddFile(ctx, name, map, 0)) return 0;
  }
  return 1;
}
