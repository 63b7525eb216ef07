// The build's demo data through the game's loaders, on a display so that
// the textures are made: every demo track in each of its four light
// variants through the track loader, and every demo car in every colour
// through the car loader. Each load is undone, leaving the engine's pools,
// the textures and the memory tree as they were.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "Host/Display/HostDisplayTest.h"
#include "PC/Source/3DEngine/DRender/DRender.h"
#include "PC/Source/3DEngine/DRender/DRenderEnum.h"
#include "PC/Source/3DEngine/DRender/DRenderTexture.h"
#include "PC/Source/3DEngine/GeoEngine/GE_Textures.h"
#include "PC/Source/3DEngine/GeoEngine/GeoEngine.h"
#include "PC/Source/Basic/ZPK310_PakFileHandler.h"
#include "PC/Source/Draw/fx.h"
#include "PC/Source/Draw/gfx_Objects.h"
#include "PC/Source/Draw/gfx_Track.h"
#include "PC/Source/Geo/WorldCollision.h"
#include "PC/Source/Main/main_Databases.h"
#include "PC/Source/Main/main_Files.h"
#include "Source/g_camera.h"
#include "Source/g_main.h"
#include "Source/g_script.h"
#include "tests/support/EngineScene.h"
#include "tests/support/LogCapture.h"
#include "tests/support/MemoryBudget.h"

namespace {

namespace fs = std::filesystem;

const fs::path kDemoRoot = KT_DEMO_DATA_ROOT;

// The engine on the test display, the demo package as the main package and
// its databases loaded; every global the loaders read put back afterwards.
class DemoData : public EngineTest {
 public:
  void SetUp() override {
    EngineTest::SetUp();
    savedFiles_ = main_Files;
    savedDb_ = main_Databases;
    savedPrefs_ = game_Globals.prefs;
    savedEvent_ = event_State;
    std::memcpy(savedRoot_, main_DataRoot, sizeof savedRoot_);
    gfx_Track = GFX_TRACK{};
    game_Globals.prefs.gfxFlags = 0;
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    hostdd_TestReset();
    hostdd_TestSetModes({{160, 120, 32}});
    drender_Exit();
    ASSERT_EQ(drender_Init(nullptr, 0), 1u);
    ASSERT_EQ(drender_InitDisplayMode(160, 120, 0x19), 1u);
    ge_SetScreenSize(160, 120, 1.0f, 32);
    // The display's texture formats are listed with the first texture and
    // kept with the display mode: listed here, before the counts are taken.
    DRENDER_PIXELFORMAT* formats = nullptr;
    ASSERT_GT(drender_GetTexturePixelFormats(&formats), 0u);
    std::snprintf(main_DataRoot, MAIN_DATA_ROOT_SIZE, "%s/", kDemoRoot.c_str());
    ASSERT_EQ(pack_OpenWithRoot(&pack_, MAIN_PACKAGE_NAME), 1);
    main_Files.mainPack = &pack_;
    main_Files.secondPack = nullptr;
    ASSERT_EQ(main_LoadGameDatabases(), 1);
    TakeCounts();
  }
  void TearDown() override {
    GE_HANDLE none = 0;
    gfx_TrackFreePlatform(&none);
    ge_TexturesReset();
    main_FreeDatabases();
    main_Databases = savedDb_;
    main_Files = savedFiles_;
    game_Globals.prefs = savedPrefs_;
    event_State = savedEvent_;
    std::memcpy(main_DataRoot, savedRoot_, sizeof savedRoot_);
    drender_Exit();
    hostdd_TestReset();
    EngineTest::TearDown();
  }

 protected:
  void TakeCounts() {
    objects_ = ge_State.objectCount;
    worlds_ = ge_State.worldCount;
    cameras_ = ge_State.cameraCount;
    lights_ = ge_State.lightCount;
    textures_ = drender_TextureCount();
  }
  // The pools and the textures are as they were before the first load.
  void ExpectAsBefore(const std::string& what) const {
    EXPECT_EQ(ge_State.objectCount, objects_) << what;
    EXPECT_EQ(ge_State.worldCount, worlds_) << what;
    EXPECT_EQ(ge_State.cameraCount, cameras_) << what;
    EXPECT_EQ(ge_State.lightCount, lights_) << what;
    EXPECT_EQ(drender_TextureCount(), textures_) << what;
  }

 private:
  ZPK310_PakFileHandler pack_;
  MAIN_FILE_OBJECTS savedFiles_{};
  GAME_DATABASES savedDb_{};
  PREFS savedPrefs_{};
  EVENT_STATE savedEvent_{};
  char savedRoot_[MAIN_DATA_ROOT_SIZE];
  uint32_t objects_ = 0, worlds_ = 0, cameras_ = 0, lights_ = 0, textures_ = 0;
};

TEST_F(DemoData, EveryTrackLoadsInEveryLightVariant) {
#ifdef KT_SKIP_SLOW_TESTS
  GTEST_SKIP() << "every track in every light is too slow for this build";
#endif
  ASSERT_GT(main_Databases.trackCount, 0u);
  for (uint32_t i = 0; i < main_Databases.trackCount; ++i)
    for (uint16_t light = 0; light < LIGHT_VARIANT_COUNT; ++light) {
      const std::string what = "track " + std::to_string(i) + " light " + std::to_string(light);
      event_State.light = light;
      MemoryBudget memory;
      GE_HANDLE world = 0;
      {
        LogCapture log;
        ASSERT_EQ(gfx_TrackLoadPlatform(&world, i), 1) << what << ::testing::PrintToString(log.all());
        // Every file of the track is there: nothing degrades.
        EXPECT_FALSE(log.contains("Warning!")) << what << ::testing::PrintToString(log.all());
      }
      const GE_WORLD* w = ge_WorldFromHandle(world);
      ASSERT_NE(w, nullptr) << what;
      EXPECT_NE(w->sky, nullptr) << what;
      ASSERT_NE(w->grid, nullptr) << what;
      EXPECT_GT(w->grid->cellsX * w->grid->cellsZ, 0u) << what;
      EXPECT_GT(drender_TextureCount(), 0u) << what;
      ASSERT_NE(wcol_TrackMap, nullptr) << what;
      EXPECT_EQ(gfx_Track.lightCount, wcol_TrackMap->segmentCount) << what;
      EXPECT_GT(camera_Views.count, 0u) << what;
      EXPECT_EQ(gfx_TrackFreePlatform(&world), 1);
      ExpectAsBefore(what);
      EXPECT_EQ(memory.Live(), 0) << what;
      EXPECT_EQ(wcol_TrackMap, nullptr) << what;
      EXPECT_EQ(gfx_Track.lightMap, nullptr) << what;
      EXPECT_EQ(camera_Views.count, 0u) << what;
    }
}

TEST_F(DemoData, EveryCarLoadsInEveryColour) {
  ASSERT_GT(main_Databases.carCount, 0u);
  // The shared environment map outlives the cars that gloss with it.
  ASSERT_NE(fx_EnvMapTexture(), 0u);
  TakeCounts();
  for (uint32_t i = 0; i < main_Databases.carCount; ++i) {
    const CAR_DATA* data = main_CarGet(i);
    ASSERT_NE(data, nullptr);
    ASSERT_GT(data->colourCount, 0u) << i;
    for (uint32_t colour = 0; colour < data->colourCount; ++colour) {
      // The tyre sets taken in turn, so every set is met across the cars.
      const uint32_t tyre = (i + colour) % TYRE_TYPE_COUNT;
      const std::string what = "car " + std::to_string(i) + " colour " + std::to_string(colour) + " tyres " +
                               std::to_string(tyre);
      MemoryBudget memory;
      CAR_HANDLE_PC* car = nullptr;
      {
        LogCapture log;
        ASSERT_EQ(gfx_CarLoadPlatform(&car, i, colour, tyre), 1) << what << ::testing::PrintToString(log.all());
      }
      ASSERT_NE(car, nullptr) << what;
      const GE_OBJECT* body = ge_ObjectValid(car->exterior);
      ASSERT_NE(body, nullptr) << what;
      EXPECT_NE(ge_ObjectValid(car->interior), nullptr) << what;
      uint32_t levels = 0;
      for (const GE_OBJECT_DATA* d = body->lods; d; d = d->next) ++levels;
      EXPECT_EQ(levels, uint32_t(GFX_CAR_LEVELS)) << what;
      for (uint32_t level = 0; level < GFX_CAR_LEVELS; ++level) {
        EXPECT_NE(car->deformed[level], nullptr) << what << " level " << level;
        EXPECT_NE(car->undamaged[level], nullptr) << what << " level " << level;
      }
      for (GE_HANDLE wheel : car->wheel) {
        const GE_OBJECT* o = ge_ObjectValid(wheel);
        ASSERT_NE(o, nullptr) << what;
        EXPECT_EQ(o->parent, body) << what;
      }
      EXPECT_EQ(gfx_CarFreePlatform(&car), 1);
      EXPECT_EQ(car, nullptr);
      ExpectAsBefore(what);
      EXPECT_EQ(memory.Live(), 0) << what;
    }
  }
}

}  // namespace
