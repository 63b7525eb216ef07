// The program's run end to end on the demo data with the null drivers: the
// data-root search, the start-up and shut-down order, failures at every
// start-up step, and two runs in one process.
#include "PC/Source/Main/main_Startup.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Host/Display/HostDisplayTest.h"
#include "Host/Registry/HostRegistry.h"
#include "PC/Source/Main/Config.h"
#include "PC/Source/Main/_Windows_Loader.h"
#include "PC/Source/3DEngine/GeoEngine/GeoEngine.h"
#include "PC/Source/Main/main_Databases.h"
#include "PC/Source/Main/main_Files.h"
#include "PC/Source/Main/main_Loading.h"
#include "PC/Source/Main/main_Log.h"
#include "Source/g_main.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempFolder.h"

namespace fs = std::filesystem;

namespace {

const fs::path kDemoRoot = KT_DEMO_DATA_ROOT;

// A working folder and a registry store of its own; the run's log lands in
// the working folder.
class Startup : public ::testing::Test {
 protected:
  void SetUp() override {
    saved = fs::current_path();
    dir = test_MakeTempFolder("kt-startup-");
    fs::current_path(dir);
    setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("KT_CD_ROOTS", "", 1);
    host_RegistryForget();
  }
  void TearDown() override {
    main_SetInitStepHook(nullptr);
    fs::current_path(saved);
    host_RegistryForget();
    unsetenv("XDG_CONFIG_HOME");
    unsetenv("KT_CD_ROOTS");
    fs::remove_all(dir);
  }
  // The demo package reachable as <folder>/Data/KvollTrenbok.DTA, the
  // language packs beside it when asked.
  void LinkData(const fs::path& folder, bool languages = false) {
    fs::create_directories(folder / "Data");
    fs::create_symlink(kDemoRoot / "Data" / "KvollTrenbok.DTA", folder / "Data" / "KvollTrenbok.DTA");
    if (languages) fs::create_directory_symlink(kDemoRoot / "Languages", folder / "Languages");
  }
  std::string Log() {
    std::ifstream in(dir / "Kvoll.LOG");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // A named script ends the game after one pass; the start-up script
  // would wait in the menus for a player.
  int Run(std::vector<const char*> words = {"-nointro", "-script", "REPLAY.SCR"}) {
    return main_WinMain(nullptr, static_cast<int32_t>(words.size()), words.data());
  }
  int32_t StoredInt(const char* name, int32_t def) {
    config_Open();
    const int32_t v = config_GetInt(name, def);
    config_Close();
    return v;
  }
  fs::path saved, dir;
};

TEST_F(Startup, DataRootSearchPrefersAMountedCdOverTheWorkingFolder) {
  struct Case {
    bool cdHasData, otherCd, workingFolder;
    const char* storedPath;  // "CD_Path" before the run; "cd" names the CD
    std::string root;        // "cd" / "other" / ".\" / ""
  };
  const Case cases[] = {
      {true, false, true, "cd", "cd"},      // the stored CD holds the data
      {false, true, true, "cd", "other"},   // another CD holds it: stored anew
      {false, false, true, "cd", ".\\"},    // working folder only
      {false, false, false, "", ""},        // nothing at all
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.root);
    const fs::path cd = dir / "cd", other = dir / "other";
    fs::remove_all(cd);
    fs::remove_all(other);
    fs::remove_all(dir / "Data");
    fs::create_directories(cd);
    fs::create_directories(other);
    if (c.cdHasData) LinkData(cd / "Kvoll");
    if (c.otherCd) LinkData(other / "Kvoll");
    if (c.workingFolder) LinkData(dir);
    const std::string cdList = cd.string() + ":" + other.string();
    setenv("KT_CD_ROOTS", cdList.c_str(), 1);
    config_Open();
    config_SetString("CD_Path", std::string(c.storedPath).empty() ? "" : (cd.string() + "/").c_str());
    config_Close();
    const char* root = main_FindDataRoot();
    std::string expected;
    if (c.root == "cd") expected = cd.string() + "/Kvoll\\";
    else if (c.root == "other") expected = other.string() + "/Kvoll\\";
    else expected = c.root;
    EXPECT_EQ(root ? std::string(root) : std::string(), expected);
    if (c.root == "other") {
      config_Open();
      EXPECT_EQ(std::string(config_GetString("CD_Path", "")), other.string() + "/");
      config_Close();
    }
  }
}

TEST_F(Startup, RunsStartUpAndShutDownInOrderTwiceInOneProcess) {
  LinkData(dir, true);
  // One pass of a script (a replay that does not exist); whatever the
  // game's main function then gives, both runs must give the same, and
  // start and end the same way.
  int first = -1;
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    const int code = Run();
    EXPECT_TRUE(code == 0 || code == 1);
    if (run == 0) first = code;
    EXPECT_EQ(code, first);
    const std::string log = Log();
    const char* order[] = {"Program logging started", "Initiating packed file", "Open window",
                           "Enumerating 3D devices", "Enumerating sound devices",
                           "Enumerating installed languages", "Timers are using QueryPerformanceCounter",
                           "Display size 640x480", "Program closed. Logging ended"};
    size_t at = 0;
    for (const char* line : order) {
      const size_t found = log.find(line, at);
      EXPECT_NE(found, std::string::npos) << line;
      if (found != std::string::npos) at = found;
    }
    // Working-folder data is no CD: CD music stays possible.
    EXPECT_EQ(game_Globals.flags & GAME_FLAG_DATA_FROM_CD, 0u);
    EXPECT_EQ(main_Files.mainPack, nullptr);
    EXPECT_EQ(hostdd_TestLiveObjects(), 0);  // every surface and device released
  }
  EXPECT_EQ(StoredInt("GfxFlags", 0), 0x53FF);
  EXPECT_EQ(StoredInt("GameNLaps", 0), 3);
  EXPECT_EQ(StoredInt("SoundFlags", 0) & 2, 0);
  EXPECT_EQ(StoredInt("GfxDisplayWidth", 0), 640);
}

TEST_F(Startup, ARefusedDisplayModeIsTriedOnceMoreWithTheDeeperDepthBuffer) {
  LinkData(dir, true);
  config_Open();
  config_SetString("Timer", "bogus");
  config_Close();
  const int normal = Run();
  config_Open();
  EXPECT_STREQ(config_GetString("Timer", ""), "QueryPerformanceCounter");
  config_Close();
  hostdd_TestFailNext(HostDDOp::SetDisplayMode, DDERR_GENERIC);
  EXPECT_EQ(Run(), normal);
  const std::string log = Log();
  EXPECT_EQ(log.find("Couldn't set display mode"), std::string::npos);
  EXPECT_NE(log.find("Display size 640x480"), std::string::npos);
  hostdd_TestReset();
}

TEST_F(Startup, MissingDataEndsWithExitCodeOneAndAMessage) {
  EXPECT_EQ(Run(), 1);
  const std::string log = Log();
  EXPECT_NE(log.find("Couldn't find KvollTrenbok game CD."), std::string::npos);
  EXPECT_NE(log.find("Program closed. Logging ended"), std::string::npos);
}

TEST_F(Startup, EveryFailingInitStepShutsDownCleanly) {
  LinkData(dir, true);
  static int failAt;
  for (failAt = 1; failAt <= 18; ++failAt) {
    // Step 3 is the network-client check, which has no hook.
    if (failAt == 3) continue;
    SCOPED_TRACE(failAt);
    main_SetInitStepHook([](int step) { return step == failAt ? 0 : 1; });
    EXPECT_EQ(Run(), 1);
    EXPECT_NE(Log().find("Program closed. Logging ended"), std::string::npos);
    if (failAt >= 4) {
      EXPECT_EQ(StoredInt("SoundFlags", 0) & 2, 0);
    }
  }
}

TEST_F(Startup, CommandLineWordsAreBoundedAndSetupIsFoundInAnyCase) {
  LogCapture log;
  std::vector<std::string> words(70, "w");
  words[3] = "-SeTuP";
  words[5] = std::string(300, 'x');
  std::vector<const char*> pointers;
  for (const std::string& w : words) pointers.push_back(w.c_str());
  EXPECT_EQ(main_SetArgs(static_cast<int32_t>(pointers.size()), pointers.data()), 64u);
  EXPECT_EQ(loader_SetupSwitch.load(), 1u);
  EXPECT_EQ(std::string(main_Args.pointers[3]), "-SeTuP");
  EXPECT_EQ(std::string(main_Args.pointers[5]), "w");  // the long word was dropped
  EXPECT_TRUE(log.contains("too long"));
  EXPECT_TRUE(log.contains("Too many"));
  const char* none[] = {"-setupx"};
  main_SetArgs(1, none);
  EXPECT_EQ(loader_SetupSwitch.load(), 0u);
}

TEST(StartupChoices, DisplaySizeFlagsAndFilterMode) {
  const uint16_t modes[] = {320, 200, 640, 480, 800, 600, 1024, 768, 0};
  struct Case {
    uint16_t w, h, ew, eh;
  };
  for (const Case& c : {Case{320, 200, 640, 480}, Case{800, 600, 800, 600}, Case{810, 600, 800, 600},
                        Case{1600, 1200, 1600, 1200} /* nothing within 100000 pixels */}) {
    uint16_t w = c.w, h = c.h;
    main_ChooseDisplaySize(modes, &w, &h);
    EXPECT_EQ(w, c.ew);
    EXPECT_EQ(h, c.eh);
  }
  // A tie keeps the earlier mode.
  const uint16_t tie[] = {700, 500, 600, 500, 0};
  uint16_t w = 650, h = 500;
  main_ChooseDisplaySize(tie, &w, &h);
  EXPECT_EQ(w, 700);
  EXPECT_EQ(main_DisplayFlags(0, 0x53FF), 0x115u);
  EXPECT_EQ(main_DisplayFlags(1, 0x53FF | 0x2000 | 0x1000), 0x11Au);
  EXPECT_EQ(main_FilterMode(0), 3u);
  EXPECT_EQ(main_FilterMode(1u << 10), 4u);
  EXPECT_EQ(main_FilterMode(1u << 11), 5u);
}

}  // namespace

namespace {

TEST(TrackGfxFlags, TheCurrentTrackAllowsFogAndAnEmptyDatabaseIsRefused) {
  const GAME_DATABASES saved = main_Databases;
  TRACK_INFO tracks[2] = {};
  tracks[1].flags = (1u << (28 + 2));  // fog in light variant 2 only
  main_Databases.tracks = tracks;
  main_Databases.trackCount = 2;
  PREFS& p = game_Globals.prefs;
  p.trackIndex = 1;
  p.gfxFlags = 0x53FF;  // fade, fog and the render flag allowed
  for (uint32_t light = 0; light < 4; ++light) {
    p.atmosphere = light;
    EXPECT_EQ(main_ApplyTrackGfxFlags(), 1);
    uint32_t mode = 0, colour = 0;
    float start, end, scale;
    ge_GetFogParams(&mode, &start, &end, &scale, &colour);
    EXPECT_EQ(mode, light == 2 ? 1u : 0u) << light;
    EXPECT_EQ(ge_GetRenderFlag2(), 1u);
  }
  main_Databases.trackCount = 0;
  p.atmosphere = 2;
  EXPECT_EQ(main_ApplyTrackGfxFlags(), 0);
  uint32_t mode = 1, colour = 0;
  float start, end, scale;
  ge_GetFogParams(&mode, &start, &end, &scale, &colour);
  EXPECT_EQ(mode, 0u);
  main_Databases = saved;
}

}  // namespace
