// The race run on a headless race of the demo data: tick accounting, the
// countdown schedule, the finish deadlines, the quit action, the time
// limit and the ends of the playback and demo modes.
#include "Source/g_gamelogic_run.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "Source/g_gamelogic.h"
#include "Source/g_main.h"
#include "Source/g_script.h"
#include "tools/databuild/DemoDatabases.h"
#include "tools/race/RaceRun.h"

namespace {

// The shortest stage of the demo catalogue: its races are quick.
uint32_t AStage() {
  for (uint32_t i = 0; i < databuild_DemoTrackCount(); ++i)
    if (!(databuild_DemoTrack(i).circuitFlags & 1)) return i;
  ADD_FAILURE() << "no stage";
  return 0;
}

// What the hooks saw.
struct Log {
  std::vector<std::pair<uint32_t, uint32_t>> samples;  // sample, tick counter
  std::vector<uint32_t> frameTicks;                    // ticks run per frame
  uint32_t lastTick = 0;
  std::vector<uint32_t> finishAt;   // tick at which human h finishes
  uint32_t maxDeadline = 0, deadline = 0;
  uint32_t quitAt = 0;              // tick of a quit action by car 0, 0 none
  uint32_t menuTick = 0, menuContinue = 2;
  CAR* menuPlayer = nullptr;
  uint32_t units = 0;               // fixed frame step, 0.1 ms
};
Log g_log;
// For the next race: the humans' finishing ticks and car 0's quit tick.
std::vector<uint32_t> g_finishAt;
uint32_t g_quitAt = 0;

int FixedStep(double* seconds, uint32_t* units) {
  *units = g_log.units;
  *seconds = g_log.units / 10000.0;
  return 1;
}
void Sample(uint32_t sample) { g_log.samples.emplace_back(sample, game_Globals.tickCounter); }
int Render() {
  g_log.frameTicks.push_back(game_Globals.tickCounter - g_log.lastTick);
  g_log.lastTick = game_Globals.tickCounter;
  return 1;
}
// A tick begins with the input: the scripted finishes and quit action.
int ReadInput(uint32_t) {
  for (uint32_t h = 0; h < g_log.finishAt.size(); ++h)
    if (game_Globals.tickCounter >= g_log.finishAt[h])
      game_Globals.players[h].progress.flags |= PROGRESS_FLAG_FINISHED;
  CAR& car = game_Globals.players[0];
  car.input.value[INPUT_ACTION_QUIT] =
      g_log.quitAt && game_Globals.tickCounter >= g_log.quitAt ? uint32_t(INPUT_ACTION_FULL) : 0u;
  return 1;
}
int32_t TickEnd() {
  g_log.deadline = game_Globals.deadline;
  if (game_Globals.deadline > g_log.maxDeadline) g_log.maxDeadline = game_Globals.deadline;
  return RACE_RESULT_NONE;
}
int32_t Menu(CAR* player, int continueAllowed) {
  g_log.menuTick = game_Globals.tickCounter;
  g_log.menuPlayer = player;
  g_log.menuContinue = static_cast<uint32_t>(continueAllowed);
  return RACE_RESULT_NONE;
}

RACERUN_RESULT Race(RACERUN_SETUP setup, uint32_t units) {
  g_log = Log{};
  g_log.units = units;
  g_log.finishAt.swap(g_finishAt);
  g_log.quitAt = g_quitAt;
  GAME_RACE_HOOKS hooks{};
  if (units) hooks.frameStep = FixedStep;
  hooks.sfxPlay = Sample;
  hooks.renderViews = Render;
  hooks.readInput = ReadInput;
  hooks.tickEnd = TickEnd;
  hooks.raceMenuLoop = Menu;
  setup.hooks = &hooks;
  if (setup.track == 0) setup.track = AStage();
  RACERUN_RESULT r;
  std::string error;
  EXPECT_EQ(racerun_Run(setup, &r, &error), 1) << error;
  g_quitAt = 0;
  return r;
}

}  // namespace

TEST(RaceRunTicks, OwedTicksFollowTheAccumulatedTime) {
  // Steps 1250, 6250, 62, 63, ...: ticks floor(acc x 160 / 10000) - run.
  const uint32_t steps[] = {1250, 6250, 62, 63, 62, 1, 6249};
  const uint32_t owed[] = {20, 100, 0, 2, 0, 1, 99};
  uint32_t acc = 0, ticks = 0;
  for (size_t k = 0; k < std::size(steps); ++k) {
    acc += steps[k];
    const uint32_t n = game_RaceTicksOwed(acc, ticks);
    EXPECT_EQ(n, owed[k]) << k;
    ticks += n;
    EXPECT_EQ(ticks, uint64_t(acc) * 160 / 10000) << k;
  }
  EXPECT_EQ(game_RaceTicksOwed(0, 5), 0u);
}

TEST(RaceRunCountdown, SamplesPlayOnceInOrderEvenAtAHundredTicksPerFrame) {
  for (uint32_t units : {250u, 6250u}) {
    SCOPED_TRACE(units);
    RACERUN_SETUP setup;
    setup.cars = 1;
    const RACERUN_RESULT r = Race(setup, units);
    ASSERT_GE(g_log.samples.size(), 4u);
    const uint32_t expected[4] = {RACE_SAMPLE_THREE, RACE_SAMPLE_TWO, RACE_SAMPLE_ONE, RACE_SAMPLE_GO};
    const uint32_t at[4] = {480, 640, 800, 960};
    for (int k = 0; k < 4; ++k) {
      EXPECT_EQ(g_log.samples[k].first, expected[k]) << k;
      // At 100 ticks per frame the sample plays on its tick, the start
      // signal after the frame that reached tick 960.
      EXPECT_EQ(g_log.samples[k].second, at[k]) << k;
    }
    EXPECT_EQ(g_log.samples.size(), 4u);
    EXPECT_EQ(r.runResult, RACE_RESULT_OVER);
    // The countdown's last frame stops at tick 960 and leaves the rest of
    // its ticks to the race phase's next frame.
    const uint32_t perFrame = units * 160 / 10000;
    uint32_t reached = 0, k = 0;
    while (reached < 960 && k < g_log.frameTicks.size()) reached += g_log.frameTicks[k++];
    EXPECT_EQ(reached, 960u);
    ASSERT_LT(k, g_log.frameTicks.size());
    EXPECT_EQ(g_log.frameTicks[k], perFrame + (reached % perFrame ? perFrame - 960 % perFrame : 0));
  }
}

// The effect slots free on the game's frame clock: it runs with every frame
// of the race as of the introduction, by each frame's step.
TEST(RaceRunTicks, TheEffectClockRunsWithTheRaceFrames) {
  const uint32_t before = game_Globals.frontEndClock;
  RACERUN_SETUP setup;
  setup.cars = 1;
  const RACERUN_RESULT r = Race(setup, 250);
  const uint32_t frames = uint32_t(g_log.frameTicks.size());
  EXPECT_GT(frames, 0u);
  EXPECT_GE(game_Globals.frontEndClock - before, 250u * frames);
  EXPECT_GE(game_Globals.frontEndClock - before, (r.raceTicks + RACE_COUNTDOWN_TICKS) * 10000u / 160u);
}

TEST(RaceRunDeadline, FirstAndLastHumansFinishes) {
  struct Case {
    std::vector<uint32_t> finishes;
    uint32_t deadline;
  } cases[] = {
      {{20000, 22000}, 23120},  // the last finish brings it forward
      {{20000, 24000}, 24800},  // later than 7 s before: it stays
      {{20000}, 21120},         // one human: first and last at once
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.finishes.size());
    RACERUN_SETUP setup;
    setup.cars = static_cast<uint32_t>(c.finishes.size());
    setup.humans = setup.cars;
    g_finishAt = c.finishes;
    const RACERUN_RESULT r = Race(setup, 0);
    EXPECT_EQ(g_log.deadline, c.deadline);
    EXPECT_EQ(r.runResult, RACE_RESULT_OVER);
  }
}

TEST(RaceRunDeadline, TheRaceEndsAtTheDeadline) {
  RACERUN_SETUP setup;
  setup.cars = 1;
  setup.humans = 1;
  g_finishAt = {1000};
  const RACERUN_RESULT r = Race(setup, 0);
  EXPECT_EQ(g_log.deadline, 1000u + RACE_ALL_FINISHED_TICKS);
  EXPECT_EQ(r.runResult, RACE_RESULT_OVER);
  // The fade after the deadline: four ticks a frame, the fade 0.1 a frame.
  EXPECT_GT(r.raceTicks, g_log.deadline - RACE_COUNTDOWN_TICKS);
  EXPECT_LT(r.raceTicks, g_log.deadline - RACE_COUNTDOWN_TICKS + 100);
}

TEST(RaceRunQuit, QuitActionInTheCountdownLeavesAfterTheFade) {
  RACERUN_SETUP setup;
  setup.cars = 1;
  setup.humans = 1;
  g_quitAt = 300;
  const RACERUN_RESULT r = Race(setup, 0);
  EXPECT_EQ(r.runResult, RACE_RESULT_LEAVE);
  EXPECT_NE(r.gameFlags & GAME_FLAG_QUIT, 0u);
  EXPECT_EQ(r.raceTicks, 0u);  // it never started
  EXPECT_LT(g_log.lastTick, 300u + 100u);
}

TEST(RaceRunTimeLimit, TheMenuOpensForTheFirstCarWithoutContinue) {
  RACERUN_SETUP setup;
  setup.cars = 1;
  setup.humans = 1;  // standing on the grid: no finish, no deadline
  setup.deadlineFactor = 1e9;  // nor does the runner retire it
  const RACERUN_RESULT r = Race(setup, 0);
  EXPECT_EQ(g_log.menuTick, static_cast<uint32_t>(RACE_TIME_LIMIT_TICKS));
  EXPECT_EQ(g_log.menuContinue, 0u);
  EXPECT_NE(g_log.menuPlayer, nullptr);
  // A menu that would continue past the limit leaves the race.
  EXPECT_EQ(r.runResult, RACE_RESULT_LEAVE);
  EXPECT_TRUE(r.cars[0].retired);
}

// A human left standing behind a computer car that finishes: the runner's
// schedule never retires the human, the race goes on to its time limit.
TEST(RaceRunTimeLimit, AHumanIsNeverRetiredByTheSchedule) {
  RACERUN_SETUP setup;
  setup.cars = 2;
  setup.humans = 1;
  const RACERUN_RESULT r = Race(setup, 0);
  EXPECT_EQ(g_log.menuTick, static_cast<uint32_t>(RACE_TIME_LIMIT_TICKS));
  ASSERT_EQ(r.cars.size(), 2u);
  EXPECT_TRUE(r.cars[1].finished);
  EXPECT_FALSE(r.cars[0].finished);
  EXPECT_TRUE(r.cars[0].retired);  // at the race's end, not before
  EXPECT_GE(r.raceTicks, uint32_t(RACE_TIME_LIMIT_TICKS - RACE_COUNTDOWN_TICKS));
}

TEST(RaceRunModes, PlaybackOnceAndDemoLeave) {
  {
    RACERUN_SETUP setup;
    setup.cars = 2;
    setup.gameFlags = GAME_FLAG_REPLAY | GAME_FLAG_REPLAY_ONCE;
    const RACERUN_RESULT r = Race(setup, 0);
    EXPECT_EQ(r.runResult, RACE_RESULT_LEAVE);
    EXPECT_EQ(r.gameFlags & GAME_FLAG_REPLAY_ONCE, 0u);
  }
  {
    RACERUN_SETUP setup;
    setup.cars = 2;
    setup.gameFlags = GAME_FLAG_REPLAY;
    EXPECT_EQ(Race(setup, 0).runResult, RACE_RESULT_OVER);  // plays again
  }
  {
    RACERUN_SETUP setup;
    setup.cars = 2;
    setup.raceOptions = RACE_OPTION_DEMO;
    const RACERUN_RESULT r = Race(setup, 0);
    EXPECT_EQ(r.runResult, RACE_RESULT_LEAVE);
    // 30 s of race time, then the fade.
    EXPECT_GT(r.raceTicks, 30u * 160u);
    EXPECT_LT(r.raceTicks, 31u * 160u);
  }
}

namespace {
struct MusicLog {
  std::vector<float> volumes;
  std::vector<int32_t> plays;
  uint32_t stops = 0;
  uint32_t stopTick = 0;
};
MusicLog g_music;
void MusicVolume(float v) { g_music.volumes.push_back(v); }
void MusicPlay(int32_t track) { g_music.plays.push_back(track); }
void MusicStop() {
  ++g_music.stops;
  g_music.stopTick = game_Globals.tickCounter;
}
// The player skips the introduction after 0.3 s.
uint32_t SkipLater(uint32_t button, CAR**) {
  return button == RACE_BUTTON_SKIP && game_Globals.runningClock > 3000;
}
// Leaves a little after the start signal.
int32_t LeaveAfterTheStart() { return game_Globals.tickCounter > 1000 ? RACE_RESULT_LEAVE : RACE_RESULT_NONE; }
}  // namespace

// The introduction's music fades out with the picture and stops before the
// countdown; the playback after it starts its own track, once.
TEST(RaceRunMusic, TheIntroductionFadesAndStopsItAndAPlaybackRestartsIt) {
  GAME_RACE_HOOKS hooks{};
  hooks.musicVolume = MusicVolume;
  hooks.musicPlay = MusicPlay;
  hooks.musicStop = MusicStop;
  hooks.frameStep = FixedStep;
  hooks.tickEnd = LeaveAfterTheStart;
  hooks.anyPressed = SkipLater;
  g_log = Log{};
  g_log.units = 100;  // 10 ms frames: the introduction's fade takes several
  RACERUN_SETUP setup;
  setup.cars = 2;
  setup.track = AStage();
  setup.hooks = &hooks;
  RACERUN_RESULT r;
  std::string error;
  g_music = MusicLog{};
  game_Globals.musicRestart = 0;
  game_Globals.prefs.volumeMusic = 0.4f;
  ASSERT_EQ(racerun_Run(setup, &r, &error), 1) << error;
  EXPECT_EQ(g_music.stops, 1u);
  EXPECT_EQ(g_music.stopTick, 0u);  // before the countdown's first tick
  EXPECT_TRUE(g_music.plays.empty());
  ASSERT_FALSE(g_music.volumes.empty());
  for (size_t i = 1; i < g_music.volumes.size(); ++i) EXPECT_LE(g_music.volumes[i], g_music.volumes[i - 1]);
  EXPECT_EQ(g_music.volumes.back(), 0.0f);
  EXPECT_EQ(game_Globals.musicRestart, 1u);

  g_music = MusicLog{};
  setup.gameFlags = GAME_FLAG_REPLAY | GAME_FLAG_REPLAY_ONCE;
  ASSERT_EQ(racerun_Run(setup, &r, &error), 1) << error;
  ASSERT_EQ(g_music.plays.size(), 1u);
  EXPECT_EQ(g_music.plays[0], RACE_PLAYBACK_MUSIC_TRACK);
  EXPECT_EQ(g_music.stops, 0u);
  EXPECT_EQ(game_Globals.musicRestart, 0u);
  g_music = MusicLog{};
  ASSERT_EQ(racerun_Run(setup, &r, &error), 1) << error;
  EXPECT_TRUE(g_music.plays.empty());  // already playing
  game_Globals.prefs.volumeMusic = 0.0f;
}

namespace {
// The network service of the test: it fades the introduction out (2; a
// network client cannot skip it), then gives 4 from a tick on.
uint32_t g_netLeaveAt = 0;
uint32_t g_netCalls = 0;
uint32_t NetUpdate() {
  ++g_netCalls;
  if (g_netLeaveAt && game_Globals.tickCounter >= g_netLeaveAt) return 4;
  return game_Globals.tickCounter == 0 ? 2u : 0u;
}
uint32_t g_firstRaceTime = 0;
bool g_sawFirstFrame = false;
int RenderTime() {
  if (!g_sawFirstFrame) g_firstRaceTime = game_Globals.raceTime;
  g_sawFirstFrame = true;
  return 1;
}
}  // namespace

// A lobby race with both lobby options has neither introduction nor
// countdown: no countdown sample plays and the race time starts from 0.
TEST(RaceRunLobby, BothOptionsGoStraightToTheRace) {
  g_log = Log{};
  GAME_RACE_HOOKS hooks{};
  hooks.sfxPlay = Sample;
  hooks.renderViews = RenderTime;
  g_sawFirstFrame = false;
  RACERUN_SETUP setup;
  setup.cars = 1;
  setup.track = AStage();
  setup.gameFlags = GAME_FLAG_LOBBY_OPTION1 | GAME_FLAG_LOBBY_OPTION2;
  setup.hooks = &hooks;
  RACERUN_RESULT r;
  std::string error;
  ASSERT_EQ(racerun_Run(setup, &r, &error), 1) << error;
  EXPECT_EQ(r.runResult, RACE_RESULT_OVER);
  for (const auto& s : g_log.samples) EXPECT_NE(s.first, RACE_SAMPLE_THREE);
  ASSERT_TRUE(g_sawFirstFrame);
  EXPECT_LT(g_firstRaceTime, 10000u);  // under a second: not wrapped below zero
}

// A network client's race serves the connection every tick and leaves the
// race when the service says the connection is gone.
TEST(RaceRunLobby, ANetworkClientLeavesWhenTheConnectionIsGone) {
  GAME_RACE_HOOKS hooks{};
  hooks.netUpdate = NetUpdate;
  g_netCalls = 0;
  g_netLeaveAt = RACE_COUNTDOWN_TICKS + 400;
  RACERUN_SETUP setup;
  setup.cars = 1;
  setup.track = AStage();
  setup.gameFlags = GAME_FLAG_NETWORK;
  setup.hooks = &hooks;
  RACERUN_RESULT r;
  std::string error;
  ASSERT_EQ(racerun_Run(setup, &r, &error), 1) << error;
  EXPECT_EQ(r.runResult, RACE_RESULT_LEAVE);
  EXPECT_GE(g_netCalls, 2u * g_netLeaveAt);  // a test and an exchange per tick
  EXPECT_LT(r.raceTicks, 1000u);
  g_netLeaveAt = 0;
}
