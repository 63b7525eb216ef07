#include "PC/Source/Basic/Timer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <deque>
#include <thread>
#include <vector>

namespace {

// A source whose time the test sets; a second one to switch to.
double g_fakeNow = 0.0;
double fakeSource() { return g_fakeNow; }
double g_otherNow = 0.0;
double otherSource() { return g_otherNow; }

// A game clock that returns scripted values; the last one repeats.
std::deque<uint32_t> g_clockValues;
std::vector<int> g_countFrameFlags;
bool g_clockFails = false;
int scriptedClock(uint32_t* clock, int countFrame) {
  g_countFrameFlags.push_back(countFrame);
  if (g_clockFails || g_clockValues.empty()) return 0;
  *clock = g_clockValues.front();
  if (g_clockValues.size() > 1) g_clockValues.pop_front();
  return 1;
}

class TimerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    timer_ResumeAll();
    g_fakeNow = 100.0;
    timer_UseSource(fakeSource);
    time_SetGameClock(scriptedClock);
    time_SetGameSpeed(nullptr);
    time_SetTimeScale(nullptr);
    g_clockFails = false;
  }
  void TearDown() override {
    timer_ResumeAll();
    time_SetGameClock(nullptr);
    time_SetGameSpeed(nullptr);
    time_SetTimeScale(nullptr);
    timer_UsePerformanceCounter();
  }
  // Moves the frame clock to value: a step that is too long is dropped and the
  // re-read gives the same value, a step of 0.
  static void syncFrameClock(uint32_t value) {
    g_clockValues = {value};
    double s;
    uint32_t t;
    ASSERT_EQ(time_FrameStepGet(&s, &t), 1);
    g_clockValues = {value};
    ASSERT_EQ(time_FrameStepGet(&s, &t), 1);
    ASSERT_EQ(t, 0u);
    g_countFrameFlags.clear();
  }
};

TEST_F(TimerTest, PauseAndResumeReturnZeroWhenRedundant) {
  EXPECT_EQ(timer_ResumeAll(), 0);
  EXPECT_EQ(timer_PauseAll(), 1);
  EXPECT_EQ(timer_PauseAll(), 0);
  EXPECT_EQ(timer_ResumeAll(), 1);
  EXPECT_EQ(timer_ResumeAll(), 0);
}

TEST_F(TimerTest, PausedIntervalNeverShowsAndStepsStayNonNegative) {
  TIMER t;
  timer_Reset(&t);            // source 100
  g_fakeNow = 105.0;
  EXPECT_DOUBLE_EQ(timer_Update(&t), 5.0);
  g_fakeNow = 110.0;          // P: pause
  ASSERT_EQ(timer_PauseAll(), 1);
  const double frozen = timer_Now();
  for (double q : {111.0, 115.0}) {  // updates during the pause keep elapsed
    g_fakeNow = q;
    EXPECT_DOUBLE_EQ(timer_Now(), frozen);
    EXPECT_DOUBLE_EQ(timer_Update(&t), 5.0);
    EXPECT_EQ(t.delta, 0.0);
  }
  TIMER during;  // a timer reset during the pause
  timer_Reset(&during);
  g_fakeNow = 120.0;  // R: resume after a pause of 10
  ASSERT_EQ(timer_ResumeAll(), 1);
  g_fakeNow = 125.0;
  timer_Update(&t);
  timer_Update(&during);
  EXPECT_NEAR(t.delta, 5.0, 1e-9);  // only 120..125: no step back, no pause
  EXPECT_NEAR(t.elapsed, 10.0, 1e-9);
  EXPECT_NEAR(during.elapsed, 5.0, 1e-9);
}

TEST_F(TimerTest, StoppedTimerHoldsAndStartCountsFromLastUpdate) {
  TIMER t;
  timer_Reset(&t);
  g_fakeNow = 102.0;
  timer_Update(&t);
  t.flags |= TIMER_STOPPED;
  for (double now : {103.0, 107.0, 110.0}) {
    g_fakeNow = now;
    EXPECT_DOUBLE_EQ(timer_Update(&t), 2.0);
    EXPECT_DOUBLE_EQ(t.delta, 0.0);
  }
  EXPECT_EQ(timer_Start(&t), 1);
  g_fakeNow = 111.5;
  EXPECT_DOUBLE_EQ(timer_Update(&t), 3.5);

  t.flags |= TIMER_STOPPED;
  EXPECT_EQ(timer_Reset(&t), 1);
  EXPECT_EQ(t.flags, 0u);
  EXPECT_DOUBLE_EQ(timer_Update(&t), 0.0);  // reset then update: 0
}

TEST_F(TimerTest, SwitchingSourceKeepsTimerTime) {
  TIMER t;
  timer_Reset(&t);
  g_fakeNow = 104.0;
  timer_Update(&t);
  const double before = timer_Now();
  g_otherNow = 0.25;  // the new source has just started
  timer_UseSource(otherSource);
  EXPECT_NEAR(timer_Now(), before, 1e-9);
  g_otherNow = 1.25;
  EXPECT_NEAR(timer_Update(&t), 5.0, 1e-9);

  // A switch during a pause: frozen time holds and resuming goes on from it.
  ASSERT_EQ(timer_PauseAll(), 1);
  const double frozen = timer_Now();
  g_otherNow = 3.0;
  timer_UseSource(fakeSource);  // fake still at 104
  EXPECT_DOUBLE_EQ(timer_Now(), frozen);
  g_fakeNow = 200.0;
  ASSERT_EQ(timer_ResumeAll(), 1);
  EXPECT_NEAR(timer_Now(), frozen, 1e-9);
  g_fakeNow = 201.0;
  EXPECT_NEAR(timer_Update(&t), 6.0, 1e-9);
}

TEST_F(TimerTest, RealSourcesRunAndSwitchWithoutJumps) {
  timer_UsePerformanceCounter();
  TIMER t;
  timer_Reset(&t);
  timer_UseTimeGetTime();
  timer_Update(&t);
  EXPECT_GE(t.delta, 0.0);
  EXPECT_LT(t.elapsed, 0.5);  // no jump to the new source's 0 or beyond
  timer_UsePerformanceCounter();
  timer_Update(&t);
  EXPECT_GE(t.delta, 0.0);
  EXPECT_LT(t.elapsed, 0.5);
}

TEST_F(TimerTest, OtherThreadsSeeNoNegativeStepAcrossPauses) {
  timer_UsePerformanceCounter();
  std::atomic<bool> done{false};
  std::atomic<int> negative{0};
  std::thread worker([&] {
    TIMER t;
    timer_Reset(&t);
    while (!done.load()) {
      timer_Update(&t);
      if (t.delta < 0) negative.fetch_add(1);
    }
  });
  for (int i = 0; i < 200; ++i) {
    timer_PauseAll();
    std::this_thread::yield();
    timer_ResumeAll();
  }
  done.store(true);
  worker.join();
  EXPECT_EQ(negative.load(), 0);
}

TEST_F(TimerTest, SecondsToClockWrapsLikeTheClock) {
  EXPECT_EQ(time_SecondsToClock(0.1), 1000u);
  EXPECT_EQ(time_SecondsToClock(429496.7296), 0u);        // 2^32 units wrap to 0
  EXPECT_EQ(time_SecondsToClock(429496.7297), 1u);
  EXPECT_EQ(time_SecondsToClock(430000.0), 5032704u);     // after about 119.3 hours
  EXPECT_EQ(time_SecondsToClock(-1.0), 0u);
  EXPECT_EQ(time_SecondsToClock(std::nan("")), 0u);
  EXPECT_EQ(time_SecondsToClock(1e300), 0xFFFFFFFFu);
}

TEST_F(TimerTest, FrameStepTable) {
  struct Case {
    const char* name;
    float speed;
    double scale;
    std::vector<uint32_t> clock;  // after the sync point 50000
    double seconds;
    uint32_t ticks;
    size_t reads;
  } cases[] = {
      {"normal 0.1 s", 0.0f, 1.0, {51000}, 0.1, 1000, 1},
      {"fixed 50 fps", 50.0f, 1.0, {50007}, 0.02, 200, 1},
      {"fixed 50 fps ignores real time", 50.0f, 1.0, {90000}, 0.02, 200, 1},
      {"50 percent", -0.5f, 1.0, {51000}, 0.05, 500, 1},
      {"0.7 s dropped", 0.0f, 1.0, {57000, 57100}, 0.01, 100, 2},
      {"exactly 6250 accepted", 0.0f, 1.0, {56250}, 0.625, 6250, 1},
      {"6251 dropped", 0.0f, 1.0, {56251, 56300}, 0.0049, 49, 2},
      {"fast replay 0.25 s dropped", 0.0f, 3.0, {52500, 52600}, 0.03, 300, 2},
      {"slow replay", 0.0f, 0.5, {51000}, 0.05, 500, 1},
      {"fixed 2 fps fast replay is cut", 2.0f, 3.0, {50100}, 0.625, 6250, 1 + TIME_STEP_REREADS_MAX},
  };
  for (const auto& c : cases) {
    syncFrameClock(50000);
    const float speed = c.speed;
    const double scale = c.scale;
    time_SetGameSpeed(&speed);
    time_SetTimeScale(&scale);
    g_clockValues.assign(c.clock.begin(), c.clock.end());
    double seconds = -1;
    uint32_t ticks = 0;
    ASSERT_EQ(time_FrameStepGet(&seconds, &ticks), 1) << c.name;
    EXPECT_NEAR(seconds, c.seconds, 1e-12) << c.name;
    EXPECT_EQ(ticks, c.ticks) << c.name;
    ASSERT_EQ(g_countFrameFlags.size(), c.reads) << c.name;
    EXPECT_EQ(g_countFrameFlags[0], 1) << c.name;
    for (size_t i = 1; i < g_countFrameFlags.size(); ++i) EXPECT_EQ(g_countFrameFlags[i], 0) << c.name;
    time_SetGameSpeed(nullptr);
    time_SetTimeScale(nullptr);
  }
}

TEST_F(TimerTest, FrameStepAcrossClockWrapAndFailures) {
  syncFrameClock(0xFFFFFF00u);
  g_clockValues = {0x100};
  double seconds = -1;
  uint32_t ticks = 0;
  ASSERT_EQ(time_FrameStepGet(&seconds, &ticks), 1);
  EXPECT_EQ(ticks, 0x200u);

  g_clockFails = true;
  seconds = -1;
  ticks = 77;
  EXPECT_EQ(time_FrameStepGet(&seconds, &ticks), 0);
  EXPECT_EQ(seconds, -1);
  EXPECT_EQ(ticks, 77u);
  g_clockFails = false;

  // A re-read that fails fails the step too: the first read is 8744 units
  // on, too long, and the re-read fails.
  time_SetGameClock([](uint32_t* clock, int countFrame) {
    *clock = 9000;
    return countFrame;
  });
  EXPECT_EQ(time_FrameStepGet(&seconds, &ticks), 0);
  EXPECT_EQ(ticks, 77u);
}

TEST_F(TimerTest, DefaultGameClockIsTimerTime) {
  time_SetGameClock(nullptr);
  double seconds;
  uint32_t ticks;
  time_FrameStepGet(&seconds, &ticks);  // sync; a long first step is dropped
  g_fakeNow += 0.05;
  ASSERT_EQ(time_FrameStepGet(&seconds, &ticks), 1);
  EXPECT_NEAR(double(ticks), 500.0, 1.0);
  ASSERT_EQ(timer_PauseAll(), 1);
  g_fakeNow += 3.0;  // paused: the game clock stands still
  ASSERT_EQ(time_FrameStepGet(&seconds, &ticks), 1);
  EXPECT_EQ(ticks, 0u);
  timer_ResumeAll();
}

}  // namespace
