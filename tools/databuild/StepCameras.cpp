// Build step "cameras": the track-side camera views "Track.cam" of every
// demo track, in the track's folder, made from the same road as its
// collision map.
#include <cstdio>
#include <cstring>

#include "Source/g_Log.h"
#include "Source/g_gamelogic.h"
#include "tools/databuild/CameraGen.h"
#include "tools/databuild/DataBuild.h"
#include "tools/databuild/DemoDatabases.h"

int databuild_StepCameras(DATABUILD_CONTEXT* ctx) {
  return databuild_DemoTrackRoadsEach([ctx](const TRACK_INFO& track, const char* location, const char* folder,
                                             const TRACKGEN_ROAD& road) {
    RACE_START_BLOCK block;
    std::memcpy(&block, track.startBlock[0], sizeof block);
    const CAMERAGEN_VIEWS views = cameragen_Views(road, block.start[0], block.finish[0]);
    char name[96];
    std::snprintf(name, sizeof name, "Data\\Location\\%s\\%s\\Track.cam", location, folder);
    if (views.views.empty() || views.views.size() > 0xFFFF) {
      LOG_ERROR("databuild: no camera views for ", name, nullptr);
      return 0;
    }
    if (!databuild_AddFile(ctx, name, camfile_Image(views.views), 0)) return 0;
    return 1;
  });
}
