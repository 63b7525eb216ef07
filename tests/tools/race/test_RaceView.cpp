// The race viewer: the camera key's cycle through the modes, kt_race
// --view drawing a race headless into TGA frames on a stage and a circuit
// with two views, and the race's effects reaching those frames.
#include <gtest/gtest.h>

#include <algorithm>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "PC/Source/3DEngine/GeoEngine/GeoEngine.h"
#include "PC/Source/Main/main_Files.h"
#include "PC/Source/Sound/sdr.h"
#include "Source/g_main.h"
#include "Source/g_CutScenes.h"
#include "Source/g_audio_node.h"
#include "Source/g_camera.h"
#include "tests/support/TempFolder.h"
#include "tools/race/RaceRun.h"
#include "tools/race/RaceView.h"
#include "tools/race/RaceViewDisplay.h"
#include "tests/support/SounderStub.h"
#include "tools/race/RaceViewRun.h"

namespace {

TEST(RaceView, CameraKeyCyclesThroughAllThirteenModes) {
  std::set<uint32_t> seen;
  uint32_t mode = CAMERA_MODE_NEAR;
  for (uint32_t k = 0; k < CAMERA_MODES; ++k) {
    mode = raceview_NextMode(mode);
    ASSERT_LT(mode, uint32_t(CAMERA_MODES));
    seen.insert(mode);
  }
  EXPECT_EQ(seen.size(), size_t(CAMERA_MODES));
  EXPECT_EQ(mode, uint32_t(CAMERA_MODE_NEAR));  // back where it started
}

// A TGA of the frame size, 24 bits, not one colour all over.
void ExpectFrame(const std::filesystem::path& path, uint32_t width, uint32_t height) {
  std::ifstream f(path, std::ios::binary);
  ASSERT_TRUE(f) << path;
  std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  ASSERT_GE(bytes.size(), 18u + size_t(width) * height * 3) << path;
  const auto* h = reinterpret_cast<const unsigned char*>(bytes.data());
  EXPECT_EQ(h[12] | h[13] << 8, int(width));
  EXPECT_EQ(h[14] | h[15] << 8, int(height));
  EXPECT_EQ(h[16], 24);
  std::set<uint32_t> colours;
  const unsigned char* p = h + 18 + h[0];
  for (size_t i = 0; i < size_t(width) * height && colours.size() < 64; i += 97)
    colours.insert(uint32_t(p[3 * i]) | uint32_t(p[3 * i + 1]) << 8 | uint32_t(p[3 * i + 2]) << 16);
  EXPECT_GE(colours.size(), 16u) << path << " looks blank";
}

struct ViewCase {
  const char* name;
  uint32_t track;
  const char* light;
};

class RaceViewRun : public testing::TestWithParam<ViewCase> {};

TEST_P(RaceViewRun, HeadlessWritesTheFrames) {
  const ViewCase& c = GetParam();
  const auto dir = test_MakeTempFolder("kt_raceview_" + std::string(c.name) + "_");
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  const std::string command = std::string(KT_RACE_TOOL) + " --view --track " + std::to_string(c.track) +
                              " --light " + c.light + " --views 2 --size 640x480" +
                              " --frames 60 --stride 20 --out " + dir.string() + " > " +
                              (dir.string() + ".log") + " 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  for (const char* name : {"frame_0020.tga", "frame_0040.tga", "frame_0060.tga"})
    ExpectFrame(dir / name, 640, 480);
  EXPECT_FALSE(std::filesystem::exists(dir / "frame_0001.tga"));
  std::filesystem::remove_all(dir);
  std::filesystem::remove(dir.string() + ".log");
}

INSTANTIATE_TEST_SUITE_P(Tracks, RaceViewRun,
                         testing::Values(ViewCase{"stage", 4, "0"}, ViewCase{"circuit", 0, "3"}),
                         [](const testing::TestParamInfo<ViewCase>& i) { return std::string(i.param.name); });

TEST(RaceViewRun, RefusesBadOptions) {
  for (const char* args : {"--view --views 3 --frames 1", "--view --light 4 --frames 1", "--view --out x"}) {
    const std::string command = std::string(KT_RACE_TOOL) + " " + args + " > /dev/null 2>&1";
    EXPECT_NE(std::system(command.c_str()), 0) << args;
  }
}

// The pixels of a headless frame written by raceview_Run.
std::string FramePixels(const std::filesystem::path& path) {
  std::ifstream f(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  return bytes.size() > 18 ? bytes.substr(18) : std::string();
}

// A frame of an Indonesian gravel stage in the rain with and without the
// effects, and the same race twice: the effects reach the frame (dust,
// rain, light glows), and a run repeats pixel for pixel.
struct EffectsCase {
  const char* name;
  uint32_t track, light, views;
};
class RaceViewEffects : public testing::TestWithParam<EffectsCase> {};

TEST_P(RaceViewEffects, ReachTheFrameAndRepeat) {
  const EffectsCase& c = GetParam();
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  const auto dir = test_MakeTempFolder("kt_racefx_" + std::string(c.name) + "_");
  RACERUN_SETUP setup;
  setup.track = c.track;
  auto run = [&](bool effects, const char* sub) {
    RACEVIEW_RUN r;
    r.view.light = c.light;
    r.view.views = c.views;
    r.view.cameraMode = 3;  // far behind the car
    r.view.effects = effects;
    r.frames = 45;
    r.stride = 45;
    r.out = (dir / sub).string();
    std::string error;
    EXPECT_EQ(raceview_Run(setup, r, &error), 1) << error;
    return FramePixels(dir / sub / "frame_0045.tga");
  };
  const std::string plain = run(false, "off"), first = run(true, "on"), second = run(true, "again");
  ASSERT_FALSE(plain.empty());
  ASSERT_EQ(plain.size(), first.size());
  size_t differ = 0;
  for (size_t i = 0; i < plain.size(); i += 3) differ += plain.compare(i, 3, first, i, 3) != 0;
  EXPECT_GT(differ, plain.size() / 3 / 400) << "the effects change too few pixels";
  EXPECT_TRUE(first == second) << "the same race drew different frames";
  std::filesystem::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(Locations, RaceViewEffects,
                         testing::Values(EffectsCase{"rain", 19, 1, 1}, EffectsCase{"snow_split", 64, 1, 2},
                                         EffectsCase{"dust_night", 49, 3, 1}),
                         [](const testing::TestParamInfo<EffectsCase>& i) { return std::string(i.param.name); });

// The demo data's cut scenes played headless: each to a moment of its own
// (the podiums to their fourth second, with the champagne spraying), its
// frame drawn with the location's world and everything the play made
// released.
uint32_t g_sceneFrames = 0, g_sceneSkipAt = 0;
int SceneStep(double* seconds, uint32_t* ticks) {
  *seconds = 0.1;
  *ticks = 1000;
  return 1;
}
int SceneSkip() { return ++g_sceneFrames > g_sceneSkipAt; }
int SceneQuit() { return 0; }

struct SceneCase {
  uint32_t scene;
  uint32_t frames;  // played before the skip
};

class CutScenePlays : public testing::TestWithParam<SceneCase> {};

TEST_P(CutScenePlays, DrawsItsWorld) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  const SceneCase c = GetParam();
  const auto dir = std::filesystem::temp_directory_path() / ("kt_scene" + std::to_string(c.scene));
  std::filesystem::create_directories(dir);
  RACERUN_SETUP setup;
  std::string error;
  RACERUN_SESSION* race = racerun_Begin(setup, &error);  // the databases and the event's drivers
  ASSERT_NE(race, nullptr) << error;
  const std::string package = racerun_DefaultPackage();
  const auto root = std::filesystem::path(package).parent_path().parent_path();
  std::snprintf(main_DataRoot, MAIN_DATA_ROOT_SIZE, "%s/", root.c_str());
  ASSERT_EQ(ge_Init(), 1u);
  ASSERT_EQ(raceview_DisplayOpen(640, 480, true, &error), 1) << error;
  game_Globals.systemScreenWidth = 640;
  game_Globals.systemScreenHeight = 480;
  g_sceneFrames = 0;
  g_sceneSkipAt = c.frames;
  const CUTSCENE_HOOKS hooks{nullptr, nullptr, SceneStep, SceneSkip, SceneQuit, nullptr};
  cutscene_SetHooks(&hooks);
  // Its sounds: a podium's crowd cheering and its champagne, stopped at the
  // end; an arrival's objects make none.
  struct Recorder final : SOUNDER_STUB {
    std::vector<uint32_t> played, stopped;
    int Play(AUDIO_NODE* n, const float*) override { return played.push_back(audio_NodeSampleId(n)), 1; }
    int Stop(AUDIO_NODE* n) override { return stopped.push_back(audio_NodeSampleId(n)), 1; }
  };
  auto* sound = new Recorder();
  pSounder = sound;
  EXPECT_EQ(cutscene_Play(c.scene, CUTSCENE_LOOP), 1);
  EXPECT_EQ(cutscene_SceneGet(), nullptr);
  std::sort(sound->played.begin(), sound->played.end());
  const bool podium = c.scene % 2 == 0 || c.scene == 13;
  EXPECT_EQ(sound->played, (podium ? std::vector<uint32_t>{143, 144} : std::vector<uint32_t>{}));
  EXPECT_EQ(sound->stopped.size(), sound->played.size());
  sdr_DeleteSounder();
  EXPECT_TRUE(raceview_WriteFrontBuffer((dir / "scene.tga").string()));
  ExpectFrame(dir / "scene.tga", 640, 480);
  cutscene_SetHooks(nullptr);
  raceview_DisplayClose();
  ge_Shutdown();
  RACERUN_RESULT result;
  racerun_End(race, &result);
  std::filesystem::remove_all(dir);
}

// Arrivals near their end, podiums at the fourth second; the closing
// scene 13 at its rise over the place.
INSTANTIATE_TEST_SUITE_P(DemoScenes, CutScenePlays,
                         testing::Values(SceneCase{1, 85}, SceneCase{2, 40}, SceneCase{3, 85}, SceneCase{4, 40},
                                         SceneCase{5, 85}, SceneCase{6, 40}, SceneCase{7, 85}, SceneCase{8, 40},
                                         SceneCase{9, 85}, SceneCase{10, 40}, SceneCase{11, 85},
                                         SceneCase{12, 40}, SceneCase{13, 200}),
                         [](const testing::TestParamInfo<SceneCase>& i) {
                           return "Scene" + std::to_string(i.param.scene) + "_" + std::to_string(i.param.frames);
                         });

}  // namespace
