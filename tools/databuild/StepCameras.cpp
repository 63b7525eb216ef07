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
  for (const TRACK_INFO& track : databuild_DemoTracks()) {
    const char* location = databuild_LocationFolder(track_Location(&track));
    const char* folder = databuild_TrackFolder(track_Number(&track));
    if (!location || !folder) continue;
    const TRACKGEN_ROAD road = trackgen_Road(track);
    if (!road.error.empty()) {
      LOG_ERROR("databuild: road refused, ", road.error.c_str(), nullptr);
      return 0;
    }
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
  }
  return 1;
}
