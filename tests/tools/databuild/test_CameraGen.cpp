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
    const CAMERAGEN_VIEWS views = cameragen_Views(road, block.start[0]);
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
