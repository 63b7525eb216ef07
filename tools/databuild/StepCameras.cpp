// Build step "cameras": the track-side camera views "Track.cam" of every
// demo track, in the track's folder, made from the same road as its
// collision map, standing on the drawn ground of its world.
#include <cstdio>
#include <cstring>

#include "Source/g_Log.h"
#include "Source/g_gamelogic.h"
#include "tools/databuild/CameraSight.h"
#include "tools/databuild/DataBuild.h"
#include "tools/databuild/DemoDatabases.h"

namespace {

struct CAMERA_JOB {
  std::string name;
  TRACKGEN_ROAD road;
  uint32_t location;
  PROPGEN_MARKS marks;
  CAMERAGEN_VIEWS views;
  CAMERAGEN_SIGHT sight;
};

}  // namespace

int databuild_StepCameras(DATABUILD_CONTEXT* ctx) {
  std::vector<CAMERA_JOB> jobs;
  if (!databuild_DemoTrackRoadsEach([&jobs](const TRACK_INFO& track, const char* location, const char* folder,
                                            const TRACKGEN_ROAD& road) {
        RACE_START_BLOCK block;
        std::memcpy(&block, track.startBlock[0], sizeof block);
        char name[96];
        std::snprintf(name, sizeof name, "Data\\Location\\%s\\%s\\Track.cam", location, folder);
        jobs.push_back({name, road, track_Location(&track), {block.start[0], block.finish[0]}, {}, {}});
        return 1;
      }))
    return 0;
  // Each track's views are placed on its own world: side by side, each the
  // same as placed alone.
  databuild_ForEachParallel(jobs.size(), [&jobs](size_t i) {
    CAMERA_JOB& job = jobs[i];
    job.views = cameragen_Views(job.road, job.marks.start, job.marks.finish);
    cameragen_Settle(job.road, job.location, job.marks, &job.views);
    job.sight = cameragen_CheckSight(job.road, job.location, job.marks, job.views);
  });
  for (const CAMERA_JOB& job : jobs) {
    if (job.views.views.empty() || job.views.views.size() > 0xFFFF) {
      LOG_ERROR("databuild: no camera views for ", job.name.c_str(), nullptr);
      return 0;
    }
    if (job.sight.underGround || job.sight.blind) {
      char text[80];
      std::snprintf(text, sizeof text, ": %u under the ground, %u not seeing their stretch", job.sight.underGround,
                    job.sight.blind);
      LOG_ERROR("databuild: track-side cameras of ", job.name.c_str(), text);
      return 0;
    }
    if (!databuild_AddFile(ctx, job.name.c_str(), camfile_Image(job.views.views), 0)) return 0;
  }
  return 1;
}
