// The builder's camera views and light maps of every demo track, read
// back through the game's own readers against the track's collision map.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "Source/g_camera.h"
#include "Source/g_gamelogic.h"
#include "tests/Source/camera_fixture.h"
#include "tools/databuild/CameraGen.h"
#include "tools/databuild/DemoDatabases.h"
#include "tools/databuild/LightGen.h"
#include "tools/databuild/WorldGen.h"

namespace {

TEST(CameraGen, EveryDemoTrackLoadsCleanly) {
  log_SetHook(camtest_Hook);
  for (const TRACK_INFO& track : databuild_DemoTracks()) {
    SCOPED_TRACE(track.trackId);
    const TRACKGEN_ROAD road = trackgen_Road(track);
    ASSERT_TRUE(road.error.empty());
    const std::vector<uint8_t> wc = trackgen_CollisionMap(road);
    WCOL_MAP* map = wcol_Init(wc.data(), static_cast<uint32_t>(wc.size()));
    ASSERT_NE(map, nullptr);
    wcol_TrackMap = map;
    RACE_START_BLOCK block;
    std::memcpy(&block, track.startBlock[0], sizeof block);
    const CAMERAGEN_VIEWS views = cameragen_Views(road, block.start[0], block.finish[0]);
    const std::vector<uint8_t> image = camfile_Image(views.views);
    camtest_Log().clear();
    ASSERT_EQ(camera_ViewsInit(image.data(), static_cast<uint32_t>(image.size())), 1);
    EXPECT_FALSE(camtest_Logged("Error")) << camtest_Log().front();
    EXPECT_EQ(camera_Views.count, views.views.size());
    // A camera about every 100 to 300 m.
    const double perView = road.length / static_cast<double>(views.views.size());
    EXPECT_GT(perView, 60.0);
    EXPECT_LT(perView, 300.0);
    bool start = false;
    for (size_t i = 0; i < views.views.size(); ++i) {
      const CAMERA_VIEW& v = views.views[i];
      const uint32_t anchor = views.anchors[i];
      // The anchor lies in its own stretch.
      uint16_t index = static_cast<uint16_t>(i);
      camera_SpectateViewFindSegment(&camera_Views, &index, anchor);
      EXPECT_EQ(index, i);
      start = start || views.kinds[i] == CAMERAGEN_START;
      if (v.type != CAMERA_VIEW_LOOK_AT) continue;
      const TRACKGEN_POINT& p = road.points[anchor];
      const double dx = v.a[0] - p.pos[0], dz = v.a[2] - p.pos[2];
      const double lateral = dx * p.ux + dz * p.uz;
      // Beside the road, clear of it, at a spectator's height.
      EXPECT_GT(std::fabs(lateral), p.halfWidth + 3.0);
      EXPECT_LT(std::fabs(lateral), p.halfWidth + 15.0);
      EXPECT_GT(v.a[1] - p.pos[1], 0.5);
      // On the outside of a bend.
      if (views.kinds[i] == CAMERAGEN_BEND) {
        EXPECT_LT(lateral * p.curvature, 0.0);
      }
    }
    EXPECT_TRUE(start);
    camera_ViewsFree();
    // The light maps of every variant load against the same map.
    for (uint32_t variant = 0; variant < WORLDGEN_VARIANTS; ++variant) {
      const std::vector<uint8_t> light = lightfile_Image(lightgen_Map(road, variant));
      LIGHT_RECORD* r = camera_LightMapLoad(light.data(), static_cast<uint32_t>(light.size()), map->segmentCount);
      ASSERT_NE(r, nullptr);
      camera_LightMapFree(r);
    }
    wcol_TrackMap = nullptr;
    wcol_Free(map);
  }
  log_SetHook(nullptr);
}

TEST(CameraGen, LightDarkensAndBrightens) {
  // Over all demo tracks, the day light map has shaded and open stretches.
  uint32_t dark = 0, bright = 0, total = 0;
  for (const TRACK_INFO& track : databuild_DemoTracks()) {
    const TRACKGEN_ROAD road = trackgen_Road(track);
    for (int side = 0; side < 2; ++side)
      for (float s : lightgen_Shade(road, side)) {
        ++total;
        dark += s < 0.85f;
        bright += s > 1.05f;
        EXPECT_GT(s, 0.2f);
        EXPECT_LT(s, 1.2f);
      }
  }
  EXPECT_GT(dark, total / 50);
  EXPECT_GT(bright, total / 10);
}

}  // namespace

// The track files as the game reads them: the builder's package opened as
// the main package, every track's collision map, camera views, light maps
// and racing line through the game's loaders.
#include <unistd.h>

#include <filesystem>

#include "PC/Source/Basic/ZPK310_PakFileHandler.h"
#include "PC/Source/Game/game_Race.h"
#include "PC/Source/Main/main_Files.h"
#include "Source/g_Memory.h"
#include "Source/g_cpu.h"
#include "Source/g_script.h"
#include "tools/databuild/DataBuild.h"

namespace {

namespace fs = std::filesystem;

// The demo data's track files, as the builder wrote them, through the
// game's loaders.
TEST(CameraGenPackage, TrackFilesLoadThroughTheGame) {
  const fs::path root = KT_DATA_ROOT;
  // The package is opened by its name from the working folder first: work
  // in the data's folder, not in one that holds another package.
  const fs::path cwd = fs::current_path();
  fs::current_path(root);
  std::snprintf(main_DataRoot, sizeof main_DataRoot, "%s/", root.c_str());
  ZPK310_PakFileHandler pack;
  ASSERT_EQ(pack_OpenWithRoot(&pack, MAIN_PACKAGE_NAME), 1);
  main_Files.mainPack = &pack;
  ASSERT_EQ(main_LoadGameDatabases(), 1);
  log_SetHook(camtest_Hook);
  for (uint32_t t = 0; t < main_Databases.trackCount; ++t) {
    const TRACK_INFO* track = main_TrackGet(t);
    SCOPED_TRACE(track->trackId);
    char folder[80], name[120];
    std::snprintf(folder, sizeof folder, "Data\\Location\\%s\\%s\\", game_LocationName(track_Location(track)),
                  game_TrackName(track_Number(track)));
    uint32_t size = 0;
    std::snprintf(name, sizeof name, "%sTrack.WC", folder);
    void* wc = file_Load(name, &size);
    ASSERT_NE(wc, nullptr);
    WCOL_MAP* map = wcol_Init(wc, size);
    file_Free(wc);
    ASSERT_NE(map, nullptr);
    wcol_TrackMap = map;
    std::snprintf(name, sizeof name, "%sTrack.cam", folder);
    void* cam = file_Load(name, &size);
    ASSERT_NE(cam, nullptr);
    EXPECT_TRUE(camfile_SizeValid(size));
    camtest_Log().clear();
    EXPECT_EQ(camera_ViewsInit(cam, size), 1);
    EXPECT_FALSE(camtest_Logged("Error"));
    file_Free(cam);
    camera_ViewsFree();
    for (uint32_t v = 1; v <= 4; ++v) {
      std::snprintf(name, sizeof name, "%sTrack%02u.Light", folder, v);
      void* light = file_Load(name, &size);
      ASSERT_NE(light, nullptr);
      LIGHT_RECORD* records = camera_LightMapLoad(light, size, map->segmentCount);
      EXPECT_NE(records, nullptr);
      camera_LightMapFree(records);
      file_Free(light);
    }
    for (uint32_t reverse = 0; reverse < 2; ++reverse) {
      event_State.raceOptions = reverse ? uint32_t{RACE_OPTION_REVERSE} : 0u;
      const uint32_t estimate = static_cast<uint32_t>(map->segments[0].totalLength * 0.2f) + 30;
      EXPECT_EQ(game_CPUDataLoadPlatform(t, estimate), 1);
      EXPECT_GT(cpu_Line.segmentCount, 10u);
      mem_Free(cpu_Line.segments);
      cpu_Line = CPU_LINE{};
    }
    wcol_TrackMap = nullptr;
    wcol_Free(map);
  }
  event_State.raceOptions = 0;
  log_SetHook(nullptr);
  main_FreeDatabases();
  main_Files.mainPack = nullptr;
  main_DataRoot[0] = '\0';
  fs::current_path(cwd);
}

// A package without the racing lines: the race goes on without them, with
// the warning (its computer cars then stand still).
TEST(CameraGenPackage, MissingRacingLineIsReported) {
  const fs::path root = fs::temp_directory_path() / ("kt_cameragen_bare_" + std::to_string(::getpid()));
  fs::remove_all(root);
  const char* const steps[] = {"databases", nullptr};
  ASSERT_EQ(databuild_Run(root.c_str(), steps), 1);
  // The package is opened by its name from the working folder first: work
  // in the new package's folder, not in one that holds another package.
  const fs::path cwd = fs::current_path();
  fs::current_path(root);
  std::snprintf(main_DataRoot, sizeof main_DataRoot, "%s/", root.c_str());
  ZPK310_PakFileHandler pack;
  ASSERT_EQ(pack_OpenWithRoot(&pack, MAIN_PACKAGE_NAME), 1);
  main_Files.mainPack = &pack;
  ASSERT_EQ(main_LoadGameDatabases(), 1);
  log_SetHook(camtest_Hook);
  camtest_Log().clear();
  cpu_Line = CPU_LINE{};
  EXPECT_EQ(game_CPUDataLoadPlatform(0, 500), 1);
  EXPECT_TRUE(camtest_Logged("CPU info segments NOT loaded"));
  EXPECT_EQ(cpu_Line.segments, nullptr);
  log_SetHook(nullptr);
  main_FreeDatabases();
  main_Files.mainPack = nullptr;
  main_DataRoot[0] = '\0';
  fs::current_path(cwd);
  fs::remove_all(root);
}

}  // namespace
