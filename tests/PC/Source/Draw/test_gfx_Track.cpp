// Track loading on the builder's files: what degrades with a warning, what
// fails the load and leaves nothing, the switches and names of the light
// variants, the special world, and every demo track loaded and unloaded.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>

#include "Host/Display/HostDisplayTest.h"
#include "PC/Source/3DEngine/DRender/DRender.h"
#include "PC/Source/3DEngine/DRender/DRenderEnum.h"
#include "PC/Source/3DEngine/DRender/DRenderTexture.h"
#include "PC/Source/3DEngine/GeoDraw/GeoDraw.h"
#include "PC/Source/3DEngine/GeoEngine/GeoEngine.h"
#include "PC/Source/3DEngine/GeoEngine/PI_Package.h"
#include "PC/Source/Basic/ZPK310_PakFileHandler.h"
#include "PC/Source/Draw/gfx_Track.h"
#include "PC/Source/Geo/WorldCollision.h"
#include "PC/Source/Main/main_Databases.h"
#include "PC/Source/Main/main_Files.h"
#include "Source/g_camera.h"
#include "Source/g_gamelogic_comments.h"
#include "Source/g_main.h"
#include "Source/g_scene.h"
#include "Source/g_scene_file.h"
#include "Source/g_script.h"
#include "tests/support/EngineScene.h"
#include "tests/support/LogCapture.h"
#include "tests/support/MemoryBudget.h"
#include "tests/support/TempFolder.h"
#include "tools/databuild/DemoDatabases.h"
#include "tools/databuild/TrackGen.h"
#include "tools/pack/PackTool.h"

namespace {

namespace fs = std::filesystem;

const fs::path kDemoRoot = KT_DEMO_DATA_ROOT;
const char kFolder[] = "Data\\Location\\England\\Short\\";

// The engine on the test display (worlds and objects make their textures
// as they load), a data root of its own and the file objects and globals
// the loader reads, all put back afterwards.
class TrackTest : public EngineTest {
 public:
  void SetUp() override {
    EngineTest::SetUp();
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    hostdd_TestReset();
    drender_Exit();
    ASSERT_EQ(drender_Init(nullptr, 0), 1u);
    ASSERT_EQ(drender_InitDisplayMode(640, 480, 0x15), 1u);
    // The device's texture formats, listed once for the display's life.
    DRENDER_PIXELFORMAT* formats = nullptr;
    drender_GetTexturePixelFormats(&formats);
    savedFiles_ = main_Files;
    savedDb_ = main_Databases;
    savedPrefs_ = game_Globals.prefs;
    savedEvent_ = event_State;
    std::memcpy(savedRoot_, main_DataRoot, sizeof savedRoot_);
    gfx_Track = GFX_TRACK{};
    event_State.light = 0;
    game_Globals.prefs.gfxFlags = 0;
  }
  void TearDown() override {
    GE_HANDLE none = 0;
    gfx_TrackFreePlatform(&none);
    main_Databases = savedDb_;
    main_Files = savedFiles_;
    game_Globals.prefs = savedPrefs_;
    event_State = savedEvent_;
    std::memcpy(main_DataRoot, savedRoot_, sizeof savedRoot_);
    drender_ReleaseAllTextures();
    drender_Exit();
    hostdd_TestReset();
    EngineTest::TearDown();
  }

 private:
  MAIN_FILE_OBJECTS savedFiles_{};
  GAME_DATABASES savedDb_{};
  PREFS savedPrefs_{};
  EVENT_STATE savedEvent_{};
  char savedRoot_[MAIN_DATA_ROOT_SIZE];
};

// One small track, England Short, as the data builder makes it: its
// record, its collision map in a main package of the fixture's own, and
// the builder's world and skies beside it.
class ShortTrack : public TrackTest {
 public:
  void SetUp() override {
    TrackTest::SetUp();
    root_ = test_MakeTempFolder("kt_gfxtrack_");
    fs::create_directories(root_ / "Data" / "Objects");
    // Packages are looked for by name before the data root: the fixture's
    // root is also the working folder.
    savedCwd_ = fs::current_path();
    fs::current_path(root_);
    std::snprintf(main_DataRoot, MAIN_DATA_ROOT_SIZE, "%s/", root_.c_str());
    record_ = databuild_DemoTrack(size_t{LOCATION_ENGLAND - 1} * TRACK_NUMBER_COUNT + TRACK_SHORT);
    ASSERT_EQ(record_.trackId, uint32_t(LOCATION_ENGLAND) << 16);
    main_Databases = GAME_DATABASES{};
    main_Databases.tracks = &record_;
    main_Databases.trackCount = 1;
    collision_ = trackgen_CollisionMap(trackgen_Road(record_));
    ASSERT_FALSE(collision_.empty());
    std::memcpy(&segments_, collision_.data(), 4);
    for (const char* f : {"Track01_short.PKT", "Track01_Sky01.PKO", "Track01_Sky03.PKO"})
      fs::copy_file(kDemoRoot / "Data" / "Objects" / f, root_ / "Data" / "Objects" / f);
    Files({{"Track.WC", collision_}});
  }
  void TearDown() override {
    TrackTest::TearDown();
    pack_.reset();
    fs::current_path(savedCwd_);
    std::error_code ec;
    fs::remove_all(root_, ec);
  }

  // The main package with these files of the track's folder.
  void Files(const std::vector<std::pair<std::string, std::vector<uint8_t>>>& files) {
    pack_.reset();
    const std::string path = (root_ / "Data" / "KvollTrenbok.DTA").string();
    fs::remove(path);
    ASSERT_EQ(pack_Create(path.c_str(), 64, stderr), PACK_OK);
    {
      ZPK310_PakFileHandler writer;
      ASSERT_EQ(pack_Open(&writer, path.c_str(), false, stderr), PACK_OK);
      for (const auto& f : files) {
        const std::string name = kFolder + f.first;
        writer.WriteFileEx(name.c_str(), f.second.data(), uint32_t(f.second.size()), 0x21, 0);
      }
    }
    pack_ = std::make_unique<ZPK310_PakFileHandler>();
    ASSERT_EQ(pack_Open(pack_.get(), path.c_str(), true, stderr), PACK_OK);
    main_Files.mainPack = pack_.get();
    main_Files.secondPack = nullptr;
  }
  std::vector<uint8_t> Light(uint32_t records) const { return std::vector<uint8_t>(records * 24, 0); }
  std::vector<uint8_t> Cam(uint32_t bytes) const { return std::vector<uint8_t>(bytes, 0); }
  // A valid "Track.cam" for the map: the views the camera module makes up
  // for it, written as the builder writes them.
  std::vector<uint8_t> Views() {
    wcol_TrackMap = wcol_Init(collision_.data(), uint32_t(collision_.size()));
    EXPECT_NE(wcol_TrackMap, nullptr);
    LogCapture quiet;
    EXPECT_EQ(camera_ViewsInit(nullptr, 0), 1);
    std::vector<CAMERA_VIEW> views(camera_Views.views, camera_Views.views + camera_Views.count);
    camera_ViewsFree();
    wcol_Free(wcol_TrackMap);
    wcol_TrackMap = nullptr;
    return camfile_Image(views);
  }

  fs::path root_, savedCwd_;
  TRACK_INFO record_{};
  std::vector<uint8_t> collision_;
  uint32_t segments_ = 0;
  std::unique_ptr<ZPK310_PakFileHandler> pack_;
};

TEST_F(ShortTrack, DegradeTable) {
  const std::vector<uint8_t> views = Views();
  const uint32_t made = camfile_Count(views.data());  // the views made up for the map
  ASSERT_GT(made, 1u);
  std::vector<uint8_t> oneByteMore = views;
  oneByteMore.push_back(0);
  const char kNoViews[] = "No camera Views found!";
  struct Row {
    const char* what;
    std::vector<std::pair<std::string, std::vector<uint8_t>>> extra;
    const char* warning;  // none: no warning
    bool lightMap;
    uint32_t viewCount;
  } rows[] = {
      {"light map missing", {{"Track.cam", views}},
       "Lightmap 'Data\\Location\\England\\Short\\Track01.Light' couldn't be loaded", false, made},
      {"light map one record short", {{"Track01.Light", Light(segments_ - 1)}, {"Track.cam", views}},
       "Light map and collision map doesn't match", false, made},
      {"light map of a part record", {{"Track01.Light", std::vector<uint8_t>(segments_ * 24 + 5)}, {"Track.cam", views}},
       "Light map and collision map doesn't match", false, made},
      {"light map and views matching", {{"Track01.Light", Light(segments_)}, {"Track.cam", views}}, nullptr, true,
       made},
      {"views missing: made up", {{"Track01.Light", Light(segments_)}}, kNoViews, true, made},
      {"views of 8 + 88 k + 1 bytes", {{"Track01.Light", Light(segments_)}, {"Track.cam", oneByteMore}},
       "Wrong size of 'Data\\Location\\England\\Short\\Track.cam'", true, made},
      {"views shorter than their head", {{"Track01.Light", Light(segments_)}, {"Track.cam", Cam(4)}},
       "Wrong size of 'Data\\Location\\England\\Short\\Track.cam'", true, made},
      // Of the right size but refused by the camera module (no views in
      // the head): the track has none.
      {"views refused", {{"Track01.Light", Light(segments_)}, {"Track.cam", Cam(8 + 88 * 3)}},
       "Error in CameraViews!", true, 0},
  };
  for (const Row& r : rows) {
    auto files = r.extra;
    files.push_back({"Track.WC", collision_});
    Files(files);
    LogCapture log;
    GE_HANDLE world = 0;
    ASSERT_EQ(gfx_TrackLoadPlatform(&world, 0), 1) << r.what << ::testing::PrintToString(log.all());
    EXPECT_NE(ge_WorldFromHandle(world), nullptr) << r.what;
    EXPECT_EQ(game_Globals.trackWorld, world) << r.what;
    ASSERT_NE(wcol_TrackMap, nullptr) << r.what;
    EXPECT_EQ(wcol_TrackMap->segmentCount, segments_) << r.what;
    EXPECT_EQ(gfx_Track.lightMap != nullptr, r.lightMap) << r.what;
    EXPECT_EQ(gfx_Track.lightCount, r.lightMap ? segments_ : 0u) << r.what;
    EXPECT_EQ(camera_Views.count, r.viewCount) << r.what;
    EXPECT_EQ(camera_Views.views != nullptr, r.viewCount != 0) << r.what;
    if (r.warning) {
      EXPECT_TRUE(log.contains(r.warning)) << r.what << ::testing::PrintToString(log.all());
    } else {
      EXPECT_FALSE(log.contains("Warning!")) << r.what << ::testing::PrintToString(log.all());
      EXPECT_FALSE(log.contains("Error!!")) << r.what << ::testing::PrintToString(log.all());
    }
    // Views of the wrong size are made up, and say so.
    if (r.warning && std::strstr(r.warning, "Wrong size")) {
      EXPECT_TRUE(log.contains(kNoViews)) << r.what;
    }
    EXPECT_EQ(gfx_TrackFreePlatform(&world), 1);
    EXPECT_EQ(world, 0u);
    EXPECT_EQ(wcol_TrackMap, nullptr);
    EXPECT_EQ(gfx_Track.lightMap, nullptr);
    EXPECT_EQ(camera_Views.views, nullptr);
    EXPECT_EQ(camera_Views.count, 0u);
    EXPECT_EQ(ge_State.objectCount, 0u);
    EXPECT_EQ(ge_State.worldCount, 0u);
  }
}

TEST_F(ShortTrack, FatalTableLeavesNothing) {
  std::vector<uint8_t> refused = collision_;
  refused.resize(20);
  struct Row {
    const char* what;
    std::function<void(ShortTrack*)> prepare;
  } rows[] = {
      {"collision map missing", [](ShortTrack* t) { t->Files({{"Track01.Light", t->Light(t->segments_)}}); }},
      {"collision map refused",
       [&](ShortTrack* t) { t->Files({{"Track01.Light", t->Light(t->segments_)}, {"Track.WC", refused}}); }},
      {"world missing", [](ShortTrack* t) { fs::remove(t->root_ / "Data" / "Objects" / "Track01_short.PKT"); }},
      {"sky missing", [](ShortTrack* t) { fs::remove(t->root_ / "Data" / "Objects" / "Track01_Sky01.PKO"); }},
  };
  for (const Row& r : rows) {
    Files({{"Track01.Light", Light(segments_)}, {"Track.WC", collision_}});
    r.prepare(this);
    {
      MemoryBudget memory;
      LogCapture log;
      GE_HANDLE world = 0;
      EXPECT_EQ(gfx_TrackLoadPlatform(&world, 0), 0) << r.what;
      EXPECT_EQ(world, 0u) << r.what;
      EXPECT_TRUE(log.contains("Called by module ->")) << r.what;
      EXPECT_EQ(wcol_TrackMap, nullptr) << r.what;
      EXPECT_EQ(ge_State.objectCount, 0u) << r.what;
      EXPECT_EQ(ge_State.worldCount, 0u) << r.what;
      // A light map a failed load kept goes with the next unload (or load).
      gfx_TrackFreePlatform(&world);
      EXPECT_EQ(gfx_Track.lightMap, nullptr) << r.what;
      EXPECT_EQ(memory.Live(), 0) << r.what;
    }
    for (const char* f : {"Track01_short.PKT", "Track01_Sky01.PKO"})
      if (!fs::exists(root_ / "Data" / "Objects" / f))
        fs::copy_file(kDemoRoot / "Data" / "Objects" / f, root_ / "Data" / "Objects" / f);
  }
}

TEST_F(ShortTrack, AFailedLoadsLightMapGoesWithTheNextLoad) {
  Files({{"Track01.Light", Light(segments_)}, {"Track.WC", collision_}});
  fs::remove(root_ / "Data" / "Objects" / "Track01_Sky01.PKO");
  MemoryBudget memory;
  GE_HANDLE world = 0;
  {
    LogCapture log;
    ASSERT_EQ(gfx_TrackLoadPlatform(&world, 0), 0);
  }
  ASSERT_NE(gfx_Track.lightMap, nullptr);  // kept by the failed load
  fs::copy_file(kDemoRoot / "Data" / "Objects" / "Track01_Sky01.PKO", root_ / "Data" / "Objects" / "Track01_Sky01.PKO");
  ASSERT_EQ(gfx_TrackLoadPlatform(&world, 0), 1);
  EXPECT_EQ(gfx_Track.lightCount, segments_);
  gfx_TrackFreePlatform(&world);
  // The stale map was freed by the second load, its own by the unload.
  EXPECT_EQ(memory.Live(), 0);
}

TEST_F(ShortTrack, SwitchAndNameTable) {
  Files({{"Track03.Light", Light(segments_)}, {"Track.WC", collision_}});
  record_.fogColour[0] = 0x102030;
  record_.fogColour[2] = 0xC08040;
  record_.fogStart[0] = -10;
  record_.fogStart[2] = 20;
  record_.fogEnd[0] = 60;
  record_.fogEnd[2] = 90;
  record_.fogDensity[0] = 40;
  record_.fogDensity[2] = 70;
  struct Row {
    uint32_t gfxFlags;
    uint32_t trackFlags;
    uint32_t light;
    uint32_t fog, fade;
  } rows[] = {
      {0, 0, 0, 0, 0},
      {GFX_FLAG_FOG | GFX_FLAG_FADE, 0, 0, 0, 0},              // the track allows neither
      {0, 1u << 28 | 1u << 24, 0, 0, 0},                       // the player wants neither
      {GFX_FLAG_FOG, 1u << 28 | 1u << 24, 0, 1, 0},
      {GFX_FLAG_FADE, 1u << 28 | 1u << 24, 0, 0, 1},
      {GFX_FLAG_FOG | GFX_FLAG_FADE, 1u << 30 | 1u << 26, 2, 1, 1},
      {GFX_FLAG_FOG | GFX_FLAG_FADE, 1u << 28 | 1u << 24, 2, 0, 0},  // variant 0's bits only
  };
  for (const Row& r : rows) {
    record_.flags = r.trackFlags;
    game_Globals.prefs.gfxFlags = r.gfxFlags;
    event_State.light = uint16_t(r.light);
    ge_Settings.fadeStart = -1.0f;
    LogCapture log;
    GE_HANDLE world = 0;
    ASSERT_EQ(gfx_TrackLoadPlatform(&world, 0), 1) << r.light << ::testing::PrintToString(log.all());
    const uint32_t v = r.light;
    EXPECT_EQ(ge_Settings.fogMode, r.fog) << r.gfxFlags << " " << r.trackFlags;
    EXPECT_EQ(ge_Settings.fadeEnable, r.fade) << r.gfxFlags << " " << r.trackFlags;
    EXPECT_FLOAT_EQ(ge_Settings.fogStart, record_.fogStart[v] * 0.01f);
    EXPECT_FLOAT_EQ(ge_Settings.fogEnd, record_.fogEnd[v] * 0.01f);
    EXPECT_EQ(ge_GetFogColour() & 0xFFFFFFu, record_.fogColour[v]);
    EXPECT_FLOAT_EQ(ge_Settings.fadeStart, r.fade ? record_.fogDensity[v] * 0.01f : -1.0f);
    // Variant 2 reads light map 03 and sky 03 (variant 0 has no light map
    // here and says so).
    EXPECT_EQ(gfx_Track.lightMap != nullptr, v == 2);
    EXPECT_EQ(log.contains("Track01.Light"), v == 0);
    EXPECT_EQ(ge_State.world, ge_WorldFromHandle(world));
    gfx_TrackFreePlatform(&world);
  }
  // The world of variant 2 is the package's third light set.
  GE_HANDLE direct = 0;
  event_State.light = 2;
  GE_HANDLE world = 0;
  ASSERT_EQ(gfx_TrackLoadPlatform(&world, 0), 1);
  const float loaded = ge_WorldFromHandle(world)->ambient[0];
  gfx_TrackFreePlatform(&world);
  const std::string package = (root_ / "Data" / "Objects" / "Track01_short.PKT").string();
  for (uint32_t light : {1u, 3u}) {
    ASSERT_EQ(pi_LoadWorld(package.c_str(), light, &direct), 1u);
    if (light == 3) {
      EXPECT_FLOAT_EQ(ge_WorldFromHandle(direct)->ambient[0], loaded);
    }
    ge_WorldDelete(&direct);
  }
  // The sky of variant 3 (not beside this package) fails the load.
  event_State.light = 3;
  LogCapture log;
  EXPECT_EQ(gfx_TrackLoadPlatform(&world, 0), 0);
  EXPECT_TRUE(log.contains("Track01_Sky04.PKO"));
}

TEST_F(ShortTrack, SpecialWorldAndRefusedIndexes) {
  // The special index touches no file: there need not even be a package.
  main_Files.mainPack = nullptr;
  {
    LogCapture log;
    GE_HANDLE world = 0;
    ASSERT_EQ(gfx_TrackLoadPlatform(&world, GFX_TRACK_SPECIAL), 1);
    const GE_WORLD* w = ge_WorldFromHandle(world);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(ge_State.world, w);
    EXPECT_FLOAT_EQ(w->ambient[0], 0.5f);
    EXPECT_FLOAT_EQ(w->sunColour[2], 1.0f);
    EXPECT_NEAR(w->sunDirection[2] / w->sunDirection[0], 3.0f, 1e-5f);
    EXPECT_EQ(ge_Settings.fogMode, 0u);
    EXPECT_EQ(ge_Settings.fadeEnable, 0u);
    EXPECT_TRUE(log.all().empty()) << ::testing::PrintToString(log.all());
    gfx_TrackFreePlatform(&world);
    EXPECT_EQ(ge_State.worldCount, 0u);
  }
  Files({{"Track.WC", collision_}});
  TRACK_INFO bad[3] = {record_, record_, record_};
  bad[1].trackId = 7u << 16;                                   // no seventh location
  bad[2].trackId = uint32_t(LOCATION_ENGLAND) << 16 | 15u;     // no sixteenth track
  main_Databases.tracks = bad;
  main_Databases.trackCount = 3;
  struct Row {
    uint32_t index;
    uint16_t light;
    const char* message;
  } rows[] = {
      {GFX_TRACK_SPECIAL | 1, 0, "Invalid 'special' track specified"},
      {3, 0, "no such track record"},
      {1, 0, "names no known location and track"},
      {2, 0, "names no known location and track"},
      {0, 4, "no such light variant"},
  };
  for (const Row& r : rows) {
    event_State.light = r.light;
    LogCapture log;
    GE_HANDLE world = 0;
    EXPECT_EQ(gfx_TrackLoadPlatform(&world, r.index), 0) << r.message;
    EXPECT_TRUE(log.contains(r.message)) << r.message << ::testing::PrintToString(log.all());
    EXPECT_EQ(world, 0u);
    EXPECT_EQ(ge_State.worldCount, 0u);
    EXPECT_EQ(wcol_TrackMap, nullptr);
  }
  EXPECT_EQ(gfx_SceneAnimatePlatform(), 1);
}

// The track scene: objects bound to what loaded (a missing package gives
// SCENE_HANDLE_NONE and still starts its sound), moved by the race clock,
// and released with the track; a refused file and the switch off leave the
// track without one.
TEST_F(ShortTrack, TrackSceneLoadsAnimatesAndUnloads) {
  SCENEFILE_SCENE scene;
  scene.length = 10.0f;
  SCENEFILE_OBJECT moving;
  moving.number = 101;
  moving.track.flags = KEY_TRACK_TIMED | KEY_TRACK_LINEAR;
  moving.track.keyCount = 2;
  moving.track.endTime = 10.0f;
  moving.track.keys = {0, 0, 1, 0, 0, 0, 0, 10, 20, 1, 0, 90, 0, 0};
  SCENEFILE_OBJECT missing;
  missing.number = 102;
  scene.objects = {moving, missing};
  const std::vector<uint8_t> image = scenefile_Image(scene);
  fs::copy_file(kDemoRoot / "Data" / "Objects" / "990.PKO", root_ / "Data" / "Objects" / "101.PKO");

  static std::vector<uint32_t> played, unloaded;
  played.clear();
  unloaded.clear();
  const RACE_SOUND_HOOKS savedHooks = race_SoundHooks;
  race_SoundHooks = RACE_SOUND_HOOKS{};
  race_SoundHooks.sfxPlay = [](void*, uint32_t sample, float, float, const float*) { played.push_back(sample); };
  race_SoundHooks.sampleUnload = [](void*, uint32_t sample) { unloaded.push_back(sample); };

  game_Globals.prefs.gfxFlags = GFX_FLAG_SCENE;
  Files({{"Track.WC", collision_}, {"Track.KTS", image}});
  const uint32_t objectsBefore = ge_State.objectCount;
  {
    MemoryBudget memory;
    LogCapture log;
    GE_HANDLE world = 0;
    ASSERT_EQ(gfx_TrackLoadPlatform(&world, 0), 1) << ::testing::PrintToString(log.all());
    ASSERT_NE(gfx_Track.scene, nullptr);
    EXPECT_TRUE(log.contains("102.PKO")) << ::testing::PrintToString(log.all());
    EXPECT_EQ(played, (std::vector<uint32_t>{601, 602}));
    std::vector<uint32_t> handles;
    for (uint32_t h = scene_ObjectHandleFirst(gfx_Track.scene); h; h = scene_ObjectHandleNext(gfx_Track.scene))
      handles.push_back(h);
    ASSERT_EQ(handles.size(), 2u);
    EXPECT_NE(ge_ObjectGetMatrix(handles[0]), nullptr);
    EXPECT_EQ(handles[1], uint32_t(SCENE_HANDLE_NONE));
    EXPECT_EQ(ge_State.objectCount, objectsBefore + 2);  // the sky and the one that loaded
    // 2.5 s into the scene: a quarter of the way and of the turn.
    game_Globals.raceClock = 25000;
    EXPECT_EQ(gfx_SceneAnimatePlatform(), 1);
    const GE_MATRIX* m = ge_ObjectGetMatrix(handles[0]);
    EXPECT_NEAR(m->position[0], 5.0f, 1e-4f);
    EXPECT_NEAR(m->position[1], 1.0f, 1e-4f);
    EXPECT_NEAR(m->forward[0], std::sin(22.5f * 0.017453292f), 1e-5f);
    // 12.5 s wraps to the same place.
    game_Globals.raceClock = 125000;
    gfx_SceneAnimatePlatform();
    EXPECT_NEAR(ge_ObjectGetMatrix(handles[0])->position[0], 5.0f, 1e-3f);
    gfx_TrackFreePlatform(&world);
    EXPECT_EQ(gfx_Track.scene, nullptr);
    EXPECT_EQ(unloaded, (std::vector<uint32_t>{601, 602}));
    EXPECT_EQ(ge_State.objectCount, 0u);
    EXPECT_EQ(memory.Live(), 0);
  }
  // Refused, and switched off: the track loads without a scene.
  std::vector<uint8_t> damaged = image;
  damaged.resize(damaged.size() - 8);
  for (const auto& [flags, file] : {std::pair{uint32_t(GFX_FLAG_SCENE), damaged}, std::pair{0u, image}}) {
    game_Globals.prefs.gfxFlags = flags;
    Files({{"Track.WC", collision_}, {"Track.KTS", file}});
    played.clear();
    LogCapture log;
    GE_HANDLE world = 0;
    ASSERT_EQ(gfx_TrackLoadPlatform(&world, 0), 1);
    EXPECT_EQ(gfx_Track.scene, nullptr);
    EXPECT_EQ(log.contains("Scene init failed. Incompatible scene data?"), flags != 0);
    EXPECT_TRUE(played.empty());
    EXPECT_EQ(gfx_SceneAnimatePlatform(), 1);
    gfx_TrackFreePlatform(&world);
  }
  race_SoundHooks = savedHooks;
}

// On a display, each of the nine steps of the bar presents a frame with
// the bar; the special world shows none.
TEST_F(ShortTrack, TheLoadingBarPresentsAFramePerStep) {
  setenv("SDL_VIDEODRIVER", "dummy", 0);
  hostdd_TestReset();
  hostdd_TestSetModes({{160, 120, 32}});
  drender_Exit();
  ASSERT_EQ(drender_Init(nullptr, 0), 1u);
  ASSERT_EQ(drender_InitDisplayMode(160, 120, 0x19), 1u);
  ge_SetScreenSize(160, 120, 1.0f, 32);
  hostdd_TestSetKeepFrames(true);
  hostdd_TestSetRecording(true);
  GE_HANDLE world = 0;
  uint64_t before = hostdd_TestPresentCount();
  ASSERT_EQ(gfx_TrackLoadPlatform(&world, 0), 1);
  EXPECT_EQ(hostdd_TestPresentCount() - before, 9u);
  // Each of them the bar: its six bands, drawn unclipped; the last one
  // full, so the fill's middle band reaches the right edge.
  EXPECT_EQ(hostdd_TestDrawRecords().size(), 9u * 6u);
  for (const HostDDDrawRecord& r : hostdd_TestDrawRecords()) EXPECT_EQ(r.flags, DWORD(0x1C));
  hostdd_TestSetRecording(false);
  const HostDDFrame& last = hostdd_TestLastPresented();
  ASSERT_EQ(last.bitsPerPixel, 32u);
  uint32_t pixel = 0;
  std::memcpy(&pixel, last.pixels.data() + 115 * last.pitch + 155 * 4, 4);
  EXPECT_GE((pixel >> 8) & 0xFF, 0xAAu);
  gfx_TrackFreePlatform(&world);
  before = hostdd_TestPresentCount();
  ASSERT_EQ(gfx_TrackLoadPlatform(&world, GFX_TRACK_SPECIAL), 1);
  EXPECT_EQ(hostdd_TestPresentCount(), before);
  gfx_TrackFreePlatform(&world);
  drender_Exit();
  hostdd_TestReset();
}

// Every demo track in a light variant of its own, from the build's demo
// data: each loads, and unloading leaves the engine's pools and the memory
// tree as they were.
TEST_F(TrackTest, EveryDemoTrackLoadsAndUnloadsCleanly) {
  ZPK310_PakFileHandler pack;
  ASSERT_EQ(pack_Open(&pack, (kDemoRoot / "Data" / "KvollTrenbok.DTA").c_str(), true, stderr), PACK_OK);
  main_Files.mainPack = &pack;
  main_Files.secondPack = nullptr;
  std::snprintf(main_DataRoot, MAIN_DATA_ROOT_SIZE, "%s/", kDemoRoot.c_str());
  ASSERT_EQ(main_LoadGameDatabases(), 1);
  ASSERT_GT(main_Databases.trackCount, 0u);
  const uint32_t objects = ge_State.objectCount, worlds = ge_State.worldCount;
  const uint32_t cameras = ge_State.cameraCount, lights = ge_State.lightCount;
  const uint32_t textures = drender_TextureCount();
  // With the track scenes the builder writes, every object of them loaded.
  game_Globals.prefs.gfxFlags = GFX_FLAG_SCENE;
  for (uint32_t i = 0; i < main_Databases.trackCount; ++i) {
    event_State.light = uint16_t(i % LIGHT_VARIANT_COUNT);
    MemoryBudget memory;
    GE_HANDLE world = 0;
    {
      LogCapture log;
      ASSERT_EQ(gfx_TrackLoadPlatform(&world, i), 1) << i << ::testing::PrintToString(log.all());
    }
    EXPECT_NE(ge_WorldFromHandle(world), nullptr);
    EXPECT_NE(ge_WorldFromHandle(world)->sky, nullptr);
    ASSERT_NE(wcol_TrackMap, nullptr);
    ASSERT_NE(gfx_Track.scene, nullptr) << i;
    uint32_t bound = 0;
    for (uint32_t h = scene_ObjectHandleFirst(gfx_Track.scene); h; h = scene_ObjectHandleNext(gfx_Track.scene)) {
      EXPECT_NE(h, uint32_t(SCENE_HANDLE_NONE)) << i;
      ++bound;
    }
    EXPECT_GT(bound, 0u) << i;
    EXPECT_EQ(gfx_SceneAnimatePlatform(), 1);
    EXPECT_EQ(gfx_TrackFreePlatform(&world), 1);
    EXPECT_EQ(ge_State.objectCount, objects) << i;
    EXPECT_EQ(ge_State.worldCount, worlds) << i;
    EXPECT_EQ(ge_State.cameraCount, cameras) << i;
    EXPECT_EQ(ge_State.lightCount, lights) << i;
    EXPECT_EQ(drender_TextureCount(), textures) << i;
    EXPECT_EQ(memory.Live(), 0) << i;
    EXPECT_EQ(wcol_TrackMap, nullptr);
    EXPECT_EQ(game_Globals.trackWorld, 0u);
  }
  main_FreeDatabases();
}

}  // namespace
