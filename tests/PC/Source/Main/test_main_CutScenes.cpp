// The demo championship run headless through the game's main function and
// the game's own cut-scene entries of the event platform (SDL's dummy
// video driver): the arrival scene at each location and the season's
// closing scene are loaded from the demo data and drawn; a new press of
// the select action of the menus' input skips a scene at once; a scene
// nobody skips plays to its end.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "PC/Source/3DEngine/GeoEngine/GeoEngine.h"
#include "PC/Source/Basic/ZPK310_PakFileHandler.h"
#include "PC/Source/Draw/gfx_CutScene.h"
#include "PC/Source/Game/game_Race.h"
#include "PC/Source/Main/main_Databases.h"
#include "PC/Source/Main/main_Files.h"
#include "PC/Source/Main/main_Startup.h"
#include "Source/g_CutScenes.h"
#include "Source/g_eventlogic.h"
#include "Source/g_eventlogic_game.h"
#include "Source/g_main.h"
#include "Source/g_menu.h"
#include "Source/g_script.h"
#include "tools/pack/PackTool.h"
#include "tools/race/RaceRun.h"
#include "tests/support/TempFolder.h"
#include "tools/race/RaceViewDisplay.h"

namespace {

struct PLAYED {
  uint32_t scene = 0;
  uint32_t frames = 0;  // drawn
};

struct RUN {
  std::vector<PLAYED> played;
  uint32_t skipAt = 0;         // the select action pressed at this frame of a scene
  uint32_t heldUntil = 0;      // and held from before the scene up to this frame
  bool firstPlaysOut = false;  // nobody presses it in the first scene
  bool menuInputCurrent = true;
} g_run;

void* Load(uint32_t n, uint32_t* size) {
  g_run.played.push_back({n, 0});
  return game_SceneLoadPlatform(n, size);
}

// A tenth of a second a frame; the select action is pressed as asked.
int Step(double* seconds, uint32_t* ticks) {
  *seconds = 0.1;
  *ticks = 1000;
  if (g_run.played.empty()) return 1;
  const PLAYED& p = g_run.played.back();
  const bool press =
      p.frames < g_run.heldUntil || (!(g_run.firstPlaysOut && g_run.played.size() == 1) && p.frames >= g_run.skipAt);
  g_run.menuInputCurrent = g_run.menuInputCurrent && game_Globals.menuInput == &menu_Globals.input;
  menu_Globals.input.value[28] = press ? 0x40000000u : 0u;
  return 1;
}

void Draw(GE_HANDLE world, GE_HANDLE camera, float) {
  ++g_run.played.back().frames;
  ge_WorldSelect(world);
  ge_CameraSelect(camera);
  gfx_CutSceneDrawPlatform();
}

int MenuRun(uint32_t) { return 1; }

class CutSceneEvent : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    settings = test_MakeTempFolder("kt-cutscenes-");
    setenv("XDG_CONFIG_HOME", settings.c_str(), 1);
    const std::string package = racerun_DefaultPackage();
    ASSERT_EQ(pack_Open(&pack, package.c_str(), true, stderr), PACK_OK) << package;
    main_Files.mainPack = &pack;
    ASSERT_TRUE(main_LoadGameDatabases());
    game_Globals.databases = &main_Databases;
    const auto root = std::filesystem::path(package).parent_path().parent_path();
    std::snprintf(main_DataRoot, MAIN_DATA_ROOT_SIZE, "%s/", root.c_str());
    ASSERT_EQ(ge_Init(), 1u);
    std::string error;
    ASSERT_EQ(raceview_DisplayOpen(640, 480, true, &error), 1) << error;
    game_Globals.systemScreenWidth = 640;
    game_Globals.systemScreenHeight = 480;
  }
  void TearDown() override {
    cutscene_SetHooks(nullptr);
    event_PlatformSet(nullptr);
    raceview_DisplayClose();
    ge_Shutdown();
    main_FreeDatabases();
    main_Files.mainPack = nullptr;
    unsetenv("XDG_CONFIG_HOME");
    std::filesystem::remove_all(settings);
  }
  // The championship through the game's main function: menus answered at
  // once, races resolved by their computed times, the game's cut scenes.
  int RunChampionship() {
    g_run.played.clear();
    g_run.menuInputCurrent = true;
    EVENT_PLATFORM platform = event_PlatformGameHeadless(MenuRun, [] { return 7u; });
    main_CutScenePlatformSet(&platform);
    event_PlatformSet(&platform);
    // The game's skip (the menus' select action) and quit; the clock and
    // the frame counted here.
    const CUTSCENE_HOOKS hooks{Load, nullptr, Step, nullptr, nullptr, Draw};
    cutscene_SetHooks(&hooks);
    std::vector<std::string> words = {"-nointro", "-script", "SR_KTC.SCR"};
    std::vector<char*> args;
    for (std::string& w : words) args.push_back(w.data());
    args.push_back(nullptr);
    return game_Main(static_cast<int32_t>(words.size()), args.data());
  }
  std::filesystem::path settings;
  ZPK310_PakFileHandler pack;
};

std::vector<uint32_t> Scenes() {
  std::vector<uint32_t> n;
  for (const PLAYED& p : g_run.played) n.push_back(p.scene);
  return n;
}

TEST_F(CutSceneEvent, TheSeasonPlaysEachArrivalAndTheClosingScene) {
  // The arrival at England plays out (10 s); the others are skipped on
  // their fourth frame.
  g_run.skipAt = 3;
  g_run.heldUntil = 0;
  g_run.firstPlaysOut = true;
  ASSERT_EQ(RunChampionship(), 0);
  // England, Indonesia, Italy, the USA, Sweden, Gran Canaria; the closing.
  EXPECT_EQ(Scenes(), (std::vector<uint32_t>{1, 3, 5, 7, 9, 11, 12}));
  ASSERT_FALSE(g_run.played.empty());
  EXPECT_GE(g_run.played[0].frames, 100u);  // 10 s at 0.1 s a frame, to float rounding
  EXPECT_LE(g_run.played[0].frames, 101u);
  for (size_t i = 1; i < g_run.played.size(); ++i) EXPECT_EQ(g_run.played[i].frames, 3u) << g_run.played[i].scene;
  EXPECT_TRUE(g_run.menuInputCurrent);
  EXPECT_EQ(cutscene_SceneGet(), nullptr);
}

// The select that left the screen before is still held as a scene starts:
// it does not skip the scene; pressed anew, it ends the scene at once.
TEST_F(CutSceneEvent, OnlyANewPressSkipsAndTheEventGoesOn) {
  g_run.heldUntil = 2;
  g_run.skipAt = 4;
  g_run.firstPlaysOut = false;
  ASSERT_EQ(RunChampionship(), 0);
  EXPECT_EQ(Scenes().size(), 7u);
  for (const PLAYED& p : g_run.played) EXPECT_EQ(p.frames, 4u) << p.scene;
  EXPECT_EQ(event_State.racesRun, 6u);
}

}  // namespace
