// The windowed race on SDL's dummy video driver: a scripted human drives
// a few seconds and leaves, twice in one process with the same result (the
// second time without the track's world and the cars' models: drawing
// them leaves the race as it is),
// and the replay plays back in the window agreeing at every tick.
#include "tools/race/RaceWindow.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "Source/g_gamelogic_run.h"
#include "tests/support/TempFolder.h"

namespace {

RACEWINDOW_SETUP WindowSetup() {
  RACEWINDOW_SETUP s;
  s.race.track = 0;
  s.race.cars = 4;
  s.race.humans = 1;
  s.width = 640;
  s.height = 480;
  s.script = true;
  s.scriptSeconds = 3;
  s.sound = false;
  s.dataRoot = KT_DATA_ROOT;
  s.replayPath = (test_ProcessTempFolder().string() + "/") + std::to_string(getpid()) + ".window.KC";
  return s;
}

}  // namespace

TEST(RaceWindow, TwiceInOneProcessThenPlayedBack) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  if (!std::filesystem::exists(std::string(KT_DATA_ROOT) + "/Data/KvollTrenbok.DTA"))
    GTEST_SKIP() << "no demo data in " << KT_DATA_ROOT;
  RACEWINDOW_RESULT first, second, played;
  std::string error;
  ASSERT_EQ(racewindow_Run(WindowSetup(), "", &first, &error), 1) << error;
  EXPECT_EQ(first.race.runResult, RACE_RESULT_LEAVE);
  EXPECT_GT(first.frames, 60u * 9u);  // the countdown and three seconds at 60 frames a second
  RACEWINDOW_SETUP overhead = WindowSetup();
  overhead.world = false;
  ASSERT_EQ(racewindow_Run(overhead, "", &second, &error), 1) << error;
  EXPECT_TRUE(first.scene);
  EXPECT_FALSE(second.scene);
  EXPECT_EQ(second.race.hash, first.race.hash);
  EXPECT_EQ(second.frames, first.frames);
  RACEWINDOW_SETUP play = WindowSetup();
  play.playback = true;
  play.race = RACERUN_SETUP{};
  ASSERT_EQ(racewindow_Run(play, "", &played, &error), 1) << error;
  EXPECT_EQ(played.race.firstDifferentTick, 0u);
  EXPECT_EQ(played.race.checkedTicks, second.race.raceTicks);  // every recorded tick against its state
  EXPECT_TRUE(played.scene);
  EXPECT_EQ(played.race.runResult, RACE_RESULT_LEAVE);
  EXPECT_EQ(played.race.raced.humans, 1u);
  EXPECT_EQ(played.race.cars.size(), 4u);
  // The playback keys run the game clock: fast forward held for the first
  // two seconds of the playback plays them in a third of the frames (60 frames
  // fewer at 45 a second), and the playback still agrees at every tick.
  RACEWINDOW_SETUP fast = play;
  fast.fastForwardSeconds = 2;
  RACEWINDOW_RESULT fastPlayed;
  ASSERT_EQ(racewindow_Run(fast, "", &fastPlayed, &error), 1) << error;
  EXPECT_EQ(fastPlayed.race.firstDifferentTick, 0u);
  EXPECT_EQ(fastPlayed.race.checkedTicks, played.race.checkedTicks);
  EXPECT_GE(played.frames - fastPlayed.frames, 55u);
  EXPECT_LE(played.frames - fastPlayed.frames, 65u);
  // A replay that is not there is refused with its reason.
  play.replayPath = (test_ProcessTempFolder().string() + "/") + std::to_string(getpid()) + ".none.KC";
  EXPECT_EQ(racewindow_Run(play, "", &played, &error), 0);
  EXPECT_NE(error.find("replay"), std::string::npos) << error;
}

// A data folder whose track has no world package: the race is refused, as
// the game's race loader refuses it, with its reason and nothing raced; the
// same race with the world runs.
TEST(RaceWindow, WithoutTheTracksWorldTheRaceIsRefused) {
  namespace fs = std::filesystem;
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  const fs::path data(KT_DATA_ROOT);
  if (!fs::exists(data / "Data" / "KvollTrenbok.DTA")) GTEST_SKIP() << "no demo data in " << KT_DATA_ROOT;
  const fs::path root = fs::path((test_ProcessTempFolder().string() + "/")) / ("kt_noworld_" + std::to_string(getpid()));
  fs::remove_all(root);
  fs::create_directories(root / "Data" / "Objects");
  for (const fs::directory_entry& e : fs::directory_iterator(data))
    if (e.path().filename() != "Data") fs::create_directory_symlink(e.path(), root / e.path().filename());
  for (const fs::directory_entry& e : fs::directory_iterator(data / "Data"))
    if (e.path().filename() != "Objects") fs::create_symlink(e.path(), root / "Data" / e.path().filename());
  // Track 0's worlds (location 1) go; its skies and the other tracks' stay.
  for (const fs::directory_entry& e : fs::directory_iterator(data / "Data" / "Objects")) {
    const std::string name = e.path().filename().string();
    if (name.rfind("Track01_", 0) == 0 && e.path().extension() == ".PKT") continue;
    fs::create_symlink(e.path(), root / "Data" / "Objects" / name);
  }
  RACEWINDOW_SETUP s = WindowSetup();
  s.dataRoot = root.string();
  s.scriptSeconds = 1;
  RACEWINDOW_RESULT without, with;
  std::string error;
  EXPECT_EQ(racewindow_Run(s, "", &without, &error), 0);
  EXPECT_NE(error.find("world"), std::string::npos) << error;
  EXPECT_FALSE(without.scene);
  EXPECT_EQ(without.frames, 0u);
  EXPECT_FALSE(fs::exists(s.replayPath));
  s.dataRoot = KT_DATA_ROOT;
  ASSERT_EQ(racewindow_Run(s, "", &with, &error), 1) << error;
  EXPECT_TRUE(with.scene);
  EXPECT_EQ(with.race.runResult, RACE_RESULT_LEAVE);
  fs::remove_all(root);
  fs::remove(s.replayPath);
  fs::remove(s.replayPath + ".ticks");
}

// The built-in demo: computer cars only, left after 30 s of racing, and
// nothing recorded over the player's replay.
TEST(RaceWindow, TheDemoRacesThirtySecondsAndRecordsNothing) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  if (!std::filesystem::exists(std::string(KT_DATA_ROOT) + "/Data/KvollTrenbok.DTA"))
    GTEST_SKIP() << "no demo data in " << KT_DATA_ROOT;
  RACEWINDOW_SETUP s = WindowSetup();
  s.demo = true;
  s.world = false;  // the race display over empty views is enough here
  s.scriptSeconds = 60;  // the script's Escape comes after the demo's end
  s.replayPath = (test_ProcessTempFolder().string() + "/") + std::to_string(getpid()) + ".demo.KC";
  std::filesystem::remove(s.replayPath);
  RACEWINDOW_RESULT r;
  std::string error;
  ASSERT_EQ(racewindow_Run(s, "", &r, &error), 1) << error;
  EXPECT_EQ(r.race.runResult, RACE_RESULT_LEAVE);
  EXPECT_EQ(r.race.raced.humans, 0u);
  EXPECT_GT(r.race.raceTicks, 30u * RACE_TICKS_PER_SECOND);
  EXPECT_LT(r.race.raceTicks, 31u * RACE_TICKS_PER_SECOND);
  EXPECT_FALSE(std::filesystem::exists(s.replayPath));
}
