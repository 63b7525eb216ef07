// CD audio over the CD emulation: the result table, the loop thread's
// restart on a scripted clock and its stop protocol.
#include "PC/Source/Sound/_cd.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>
#include <vector>

#include "Host/Audio/HostAudioNull.h"
#include "Host/Cd/HostCd.h"
#include "Host/Cd/HostCdTest.h"
#include "Host/Cd/HostCdWrite.h"
#include "PC/Source/Basic/Timer.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempFolder.h"

namespace {

namespace fs = std::filesystem;

// Atomic because the loop thread reads the time while the test thread changes it. The values are
// seconds.
std::atomic<double> gClock{1000.0};
double scriptedClock() { return gClock.load(); }

bool waitFor(const std::function<bool()>& done, int ms) {
  // Sleeps in steps of 5 ms, so 2000 allows up to 400 of them. The closing call of done() decides
  // the result, so a condition met during the last sleep still counts.
  for (int i = 0; i < ms / 5 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  return done();
}

struct Cd : ::testing::Test {
  static fs::path folder;
  static void SetUpTestSuite() {
    folder = test_MakeTempFolder("kt_cdloop_");
    hostaudio_NullSetDevice(true, 8000);
    // Track 2: 3 minutes 20 seconds of near silence; track 3: one second.
    std::vector<float> quiet(size_t(200) * 1000 * 2, 0.0f), shortTrack(2000, 0.1f);
    std::string why;
    // 200000 frames at 1000 per second give the 200 s that the loop test counts on. The vector
    // holds two floats for each frame.
    ASSERT_TRUE(hostcd_WriteTrack((folder / "Track02.flac").c_str(), quiet.data(), 200000, 1000, &why)) << why;
    ASSERT_TRUE(hostcd_WriteTrack((folder / "Track03.flac").c_str(), shortTrack.data(), 1000, 1000, &why)) << why;
  }
  static void TearDownTestSuite() { fs::remove_all(folder); }
  void SetUp() override {
    // Set again before each test, since one of them points the disc folder at a path that does not
    // exist.
    hostcd_SetDiscFolder(folder.c_str());
    timer_UseSource(scriptedClock);
  }
  void TearDown() override {
    // The close comes before the clock is handed back, so a loop left running by a failed test is
    // stopped on the clock it was started with.
    cd_Close();
    timer_UseSource(nullptr);
  }
  LogCapture log;
};
fs::path Cd::folder;

TEST_F(Cd, ResultTable) {
  EXPECT_EQ(cd_Close(), 0);
  EXPECT_TRUE(log.contains("CD Device not opened"));
  EXPECT_EQ(cd_PlayTrack(2, 0), 0);
  EXPECT_EQ(cd_IsPlaying(), 0);
  log.clear();
  ASSERT_EQ(cd_Open(), 1);
  EXPECT_TRUE(log.contains("Info: CD Device opened") || log.contains("CD Device opened"));
  EXPECT_EQ(cd_Open(), 1);
  EXPECT_TRUE(log.contains("CD Device already opened"));
  EXPECT_EQ(cd_Stop(), 1);
  EXPECT_TRUE(log.contains("CD not playing"));
  EXPECT_EQ(cd_PlayTrack(1, 0), 0);  // the data track
  EXPECT_TRUE(log.contains("Couldn't play CD track"));
  ASSERT_EQ(cd_PlayTrack(3, 0), 1);
  EXPECT_EQ(cd_IsPlaying(), 1);
  EXPECT_EQ(cd_GetPlayingTrack(), 3u);
  EXPECT_FALSE(cd_LoopThreadRunning());
  // A play request during play also returns 1, so the return value alone does not tell it from a
  // fresh start; the log line does.
  EXPECT_EQ(cd_PlayTrack(2, 0), 1);
  EXPECT_TRUE(log.contains("CD Already playing"));
  EXPECT_EQ(cd_Stop(), 1);
  EXPECT_EQ(cd_GetPlayingTrack(), 0u);
  EXPECT_EQ(cd_Close(), 1);
  EXPECT_TRUE(log.contains("CD Device closed"));
}

TEST_F(Cd, MissingMusicFolderIsOneLineAndNoMusic) {
  hostcd_SetDiscFolder((folder / "missing").c_str());
  EXPECT_EQ(cd_Open(), 0);
  // An assertion that ends the test, because the next lines index the first entry.
  ASSERT_EQ(log.all().size(), 1u);
  EXPECT_NE(log.all()[0].find("Couldn't open CD device"), std::string::npos);
  EXPECT_NE(log.all()[0].find("music folder"), std::string::npos);
}

TEST_F(Cd, LoopRestartsOnceTheWholeLengthHasPassed) {
  ASSERT_EQ(cd_Open(), 1);
  gClock = 1000.0;
  // The counter is compared with its value before the play, so plays made by earlier tests do not
  // matter.
  const uint32_t plays = hostcd_TestPlayCount();
  ASSERT_EQ(cd_PlayTrack(2, 1), 1);
  ASSERT_TRUE(cd_LoopThreadRunning());
  EXPECT_EQ(hostcd_TestPlayCount(), plays + 1);
  // The play began at 1000 and lasts 200 s, so the restart is due at 1200; this is 0.1 s short of
  // it.
  gClock = 1199.9;
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(hostcd_TestPlayCount(), plays + 1);
  gClock = 1200.5;
  EXPECT_TRUE(waitFor([&] { return hostcd_TestPlayCount() == plays + 2; }, 2000));

  // During the global pause the timer stands still: no restart.
  ASSERT_EQ(timer_PauseAll(), 1);
  // The second play began near 1200.5 and would be due again near 1400.5, so without the pause
  // this jump would cause a restart.
  gClock = 1900.0;
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(hostcd_TestPlayCount(), plays + 2);
  ASSERT_EQ(timer_ResumeAll(), 1);

  // Measured on the real clock, because the scripted one stands still during the stop.
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(cd_Stop(), 1);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  EXPECT_FALSE(cd_LoopThreadRunning());
  EXPECT_FALSE(log.contains("Must terminate thread!!"));
  EXPECT_EQ(cd_IsPlaying(), 0);
}

TEST_F(Cd, AThreadThatNeverAnswersIsGivenUpWithAWarning) {
  ASSERT_EQ(cd_Open(), 1);
  gClock = 1000.0;
  ASSERT_EQ(cd_PlayTrack(2, 1), 1);
  // Read after the play, unlike in the test above, so plays + 1 below stands for the restart
  // alone.
  const uint32_t plays = hostcd_TestPlayCount();
  // The stall must be set before the clock jumps, or the restart could get through the device
  // first.
  hostcd_TestStallPlay(true);
  gClock = 1300.0;  // the thread restarts and hangs in the device
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(cd_Stop(), 1);
  EXPECT_TRUE(log.contains("Must terminate thread!!"));
  EXPECT_FALSE(cd_LoopThreadRunning());
  hostcd_TestStallPlay(false);
  // The abandoned thread finishes its play, sees the stop and ends.
  EXPECT_TRUE(waitFor([&] { return hostcd_TestPlayCount() == plays + 1; }, 2000));
  // The play count does not show that the thread has ended, so this leaves it time to do so before
  // TearDown closes the CD and changes the clock.
  std::this_thread::sleep_for(std::chrono::milliseconds(250));
}

}  // namespace
