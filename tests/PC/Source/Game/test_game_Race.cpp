// The race's platform services: folder names and paths, the bounded
// shadow queue, the look keys, the pace factor and the snapshot key.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "PC/Source/3DEngine/GeoDraw/GD_Internal.h"
#include "PC/Source/3DEngine/GeoEngine/GE_Scene.h"
#include "PC/Source/3DEngine/GeoEngine/GeoEngine.h"
#include "PC/Source/Game/game_Factor.h"
#include "PC/Source/Game/game_Race.h"
#include "Host/Input/HostInputTest.h"
#include "PC/Source/Input/InputState.h"
#include "PC/Source/Input/_DirectInput.h"
#include "PC/Source/Main/ControlLayout.h"
#include "PC/Source/Main/Config.h"
#include "Host/Registry/HostRegistry.h"
#include "Source/g_main.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ParticleScene.h"
#include "tests/support/TempFolder.h"

namespace {

TEST(GameRace, PathTable) {
  char path[96];
  ASSERT_EQ(game_CPUDataPath(path, sizeof path, 1u << 16 | 0, false), 1);
  EXPECT_STREQ(path, "Data\\Location\\England\\Short\\Track.cpu");
  ASSERT_EQ(game_CPUDataPath(path, sizeof path, 1u << 16 | 0, true), 1);
  EXPECT_STREQ(path, "Data\\Location\\England\\Short\\Track.cpur");
  ASSERT_EQ(game_CPUDataPath(path, sizeof path, 6u << 16 | 14, false), 1);
  EXPECT_STREQ(path, "Data\\Location\\GranCanaria\\Extra5\\Track.cpu");
  // Ids outside the tables, and a buffer too small.
  EXPECT_EQ(game_CPUDataPath(path, sizeof path, 0u << 16 | 0, false), 0);
  EXPECT_EQ(game_CPUDataPath(path, sizeof path, 7u << 16 | 0, false), 0);
  EXPECT_EQ(game_CPUDataPath(path, sizeof path, 1u << 16 | 15, false), 0);
  EXPECT_EQ(game_CPUDataPath(path, 20, 1u << 16 | 0, false), 0);
  EXPECT_EQ(game_LocationName(0), nullptr);
  EXPECT_STREQ(game_TrackName(3), "SBS");
}

TEST(GameRace, ScriptNamesAreBounded) {
  // 242 characters fit "Data\Scripts\" and the terminator in 256; the
  // file is not in any package, so the load fails after the path is made.
  void* buffer = nullptr;
  uint32_t size = 0;
  const std::string fits(242, 'a'), tooLong(243, 'a');
  EXPECT_EQ(game_ScriptLoadPlatform(tooLong.c_str(), &buffer, &size), 0);
  EXPECT_EQ(buffer, nullptr);
  EXPECT_EQ(game_ScriptLoadPlatform(fits.c_str(), &buffer, &size), 0);
  EXPECT_EQ(game_ScriptFreePlatform(&buffer), 0);  // an empty slot
}

// Counts what the 3D pass draws of the queue.
TEST(GameRace, ShadowQueueNeverPassesTheSlots) {
  for (uint32_t i = 0; i < QUEUED_POLYGON_SLOTS; ++i) game_PolygonCounts[i] = 0;
  // 4 views x 8 cars, every car shadowed.
  for (uint32_t view = 0; view < 4; ++view)
    for (uint32_t car = 0; car < 8; ++car) game_PolygonQueuePlatform(car, 5 + car);
  game_PolygonQueuePlatform(8, 5);  // no such slot
  QUEUED_POLYGONS q{};
  ASSERT_EQ(game_GetQueuedPolygonsPlatform(&q), 1u);
  EXPECT_EQ(*q.number, 8u);
  for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ(q.counts[i], 5 + i);
  // Each view's pass draws the 8 once; the last empties the queue.
  for (int view = 0; view < 4; ++view) {
    game_GetQueuedPolygonsPlatform(&q);
    gd_DrainQueue(&q, view == 3);
  }
  EXPECT_EQ(*q.number, 0u);
  // Only car 5 shadowed: slots 0..4 draw nothing, 5 draws its count.
  game_PolygonQueuePlatform(5, 7);
  game_GetQueuedPolygonsPlatform(&q);
  EXPECT_EQ(*q.number, 6u);
  for (uint32_t i = 0; i < 5; ++i) EXPECT_EQ(q.counts[i], 0u);
  EXPECT_EQ(q.counts[5], 7u);
  gd_DrainQueue(&q, true);
}

TEST(GameRace, DisplayCodeTable) {
  ASSERT_NE(ge_Init(), 0u);
  GE_HANDLE ext = 0, in = 0;
  ASSERT_NE(ge_ObjectCreate(&ext), 0u);
  ASSERT_NE(ge_ObjectCreate(&in), 0u);
  auto state = [](GE_HANDLE h) {
    const GE_OBJECT* o = ge_ObjectValid(h);
    return (o->flags & GE_OBJECT_VISIBLE ? 1 : 0) + (o->flags & GE_OBJECT_ENVROUTE ? 2 : 0);
  };
  // (exterior, interior): 0 hidden, 1 shown, 3 shown with flag 2.
  struct Case {
    uint32_t code;
    int ext, in;
  };
  for (const Case& c : {Case{0, 0, 0}, Case{1, 0, 1}, Case{2, 1, 0}, Case{3, 0, 0}, Case{5, 0, 3}, Case{6, 3, 0}}) {
    SCOPED_TRACE(c.code);
    for (uint32_t before : {0u, 6u}) {
      game_DisplayCodeApply(before, ext, in);
      game_DisplayCodeApply(c.code, ext, in);
      EXPECT_EQ(state(ext), c.ext);
      EXPECT_EQ(state(in), c.in);
    }
    // Without an interior only the exterior changes.
    game_DisplayCodeApply(c.code, ext, 0);
    EXPECT_EQ(state(ext), c.ext);
  }
  // Code 4 and codes above 6 leave both as they were.
  game_DisplayCodeApply(6, ext, in);
  for (uint32_t code : {4u, 7u, 200u}) {
    game_DisplayCodeApply(code, ext, in);
    EXPECT_EQ(state(ext), 3);
    EXPECT_EQ(state(in), 0);
  }
  ge_ObjectDelete(&ext);
  ge_ObjectDelete(&in);
  ge_Shutdown();
}

TEST(GameRace, FactorIsOne) {
  for (uint32_t s : {0u, 17u, 65535u}) EXPECT_FLOAT_EQ(game_FactorLookup(static_cast<uint16_t>(s)), 1.0f);
}

// Snapshots on a 640 x 480 test display, with the settings and the files
// in a temporary folder.
class Snapshot : public ParticleTest {
 protected:
  void SetUp() override {
    ParticleTest::SetUp();
    dir_ = test_MakeTempFolder("kt_gamesnap_");
    setenv("XDG_CONFIG_HOME", dir_.c_str(), 1);
    host_RegistryForget();
    ASSERT_EQ(config_Open(), 1);
    game_SnapshotNameReset();
    watermark_ = game_RunSettings.watermark;
    game_RunSettings.watermark = 0;
    OpenDisplay();
  }
  void TearDown() override {
    game_RunSettings.watermark = watermark_;
    game_SnapshotNameReset();
    config_Close();
    host_RegistryForget();
    unsetenv("XDG_CONFIG_HOME");
    std::filesystem::remove_all(dir_);
    ParticleTest::TearDown();
  }
  std::string Stored() {
    const char* v = config_GetString("SnapshotTo", nullptr);
    return v ? v : "";
  }
  std::filesystem::path dir_;
  int32_t watermark_ = 1;
};

TEST_F(Snapshot, NameAdvancesOnlyAfterAWrittenFile) {
  EXPECT_STREQ(game_SnapshotName(), "KT_Shot00001.TGA");  // the default, stored
  EXPECT_EQ(Stored(), "KT_Shot00001.TGA");
  const std::string first = (dir_ / "Shot09.TGA").string();
  ASSERT_EQ(config_SetString("SnapshotTo", first.c_str()), 1);
  game_SnapshotNameReset();
  ASSERT_EQ(game_SnapshotTake(), 1);
  EXPECT_TRUE(std::filesystem::exists(first));
  EXPECT_EQ(std::string(game_SnapshotName()), (dir_ / "Shot10.TGA").string());
  EXPECT_EQ(Stored(), (dir_ / "Shot10.TGA").string());
  // A file that cannot be written: no success, the name stays.
  const std::string missing = (dir_ / "no" / "such" / "Shot01.TGA").string();
  ASSERT_EQ(config_SetString("SnapshotTo", missing.c_str()), 1);
  game_SnapshotNameReset();
  LogCapture log;
  EXPECT_EQ(game_SnapshotTake(), 0);
  EXPECT_EQ(std::string(game_SnapshotName()), missing);
  EXPECT_EQ(Stored(), missing);
  // A stored name longer than the name buffer is cut, not overrun.
  const std::string huge(500, 'a');
  ASSERT_EQ(config_SetString("SnapshotTo", huge.c_str()), 1);
  game_SnapshotNameReset();
  EXPECT_EQ(std::string(game_SnapshotName()).size(), GAME_SNAPSHOT_NAME_SIZE - 1u);
}

TEST_F(Snapshot, KeyLeavesRecordsWithoutALayout) {
  const std::string name = (dir_ / "Key01.TGA").string();
  ASSERT_EQ(config_SetString("SnapshotTo", name.c_str()), 1);
  game_SnapshotNameReset();
  INPUT_STATE s{};
  s.value[INPUT_ACTION_SCREENSHOT] = INPUT_ACTION_FULL;
  EXPECT_EQ(game_SnapshotKeyPlatform(&s), 1);
  EXPECT_EQ(s.value[INPUT_ACTION_SCREENSHOT], uint32_t(INPUT_ACTION_FULL));
  EXPECT_FALSE(std::filesystem::exists(name));
  // A layout that cannot be evaluated (no layouts loaded) fails.
  CONTROL_LAYOUT layout{};
  s.layout = &layout;
  LogCapture log;
  EXPECT_EQ(game_SnapshotKeyPlatform(&s), 0);
  EXPECT_TRUE(log.contains("Called by module"));
  EXPECT_FALSE(std::filesystem::exists(name));
}

// F12 on the keyboard through the built-in layout: a snapshot while the key
// goes down, the next name stored; nothing while it stays up.
TEST_F(Snapshot, F12OnTheKeyboardSavesTheFrame) {
  hostin_TestSetDevices({hostin_TestKeyboard()});
  hostin_TestSetState(1, HOSTIN_STATE{});
  ASSERT_NE(di_Init(nullptr, nullptr, nullptr, 7), nullptr);
  const std::filesystem::path layouts = dir_ / "layouts";
  std::filesystem::create_directories(layouts);
  std::snprintf(game_Globals.prefs.pathControlLayouts, sizeof game_Globals.prefs.pathControlLayouts, "%s",
                layouts.c_str());
  ASSERT_NE(ctrl_LoadAll(), 0u);
  INPUT_STATE s{};
  s.layout = ctrl_Find(ctrl_GetDefaultName());
  ASSERT_NE(s.layout, nullptr);
  ctrl_EnableLayoutDevices(s.layout);
  const std::string name = (dir_ / "Key01.TGA").string();
  ASSERT_EQ(config_SetString("SnapshotTo", name.c_str()), 1);
  game_SnapshotNameReset();
  auto read = [&](bool f12) {
    hostin_TestState(1)->keys[0x58] = f12 ? 0x80 : 0;
    di_Update();
    return game_SnapshotKeyPlatform(&s);
  };
  EXPECT_EQ(read(false), 1);
  EXPECT_FALSE(std::filesystem::exists(name));
  EXPECT_EQ(read(true), 1);
  EXPECT_TRUE(std::filesystem::exists(name));
  EXPECT_EQ(Stored(), (dir_ / "Key02.TGA").string());
  ctrl_SaveAllAndFree();
  di_Shutdown(di_Handler);
  game_Globals.prefs.pathControlLayouts[0] = '\0';
}

}  // namespace
