// The race run: one race from the grid to its end on a fixed simulation
// tick of 1/160 s, while frames are drawn as fast as the machine allows and
// each frame runs every tick the elapsed time owes. Around the ticks: the
// introduction (normal races), the 960-tick countdown with its sounds, the
// race, the finish deadlines and the fade to black after which it returns.
// The same run plays a recorded race back and runs the demo race, and it is
// the race of the headless runner, the tests and the benchmarks.
//
// The services it calls that belong to the frame drawing, the game audio,
// the cameras and the in-race menus are reached through
// GAME_RACE_HOOKS; a missing hook does nothing (a headless race).
#pragma once

#include <cstdint>

struct CAR;

enum : uint32_t { RACE_MODE_NORMAL = 0, RACE_MODE_PLAYBACK = 1, RACE_MODE_DEMO = 2 };

enum : uint32_t {
  RACE_TICKS_PER_SECOND = 160,
  RACE_COUNTDOWN_TICKS = 960,          // the start signal
  RACE_COUNTDOWN_PHYSICS_AFTER = 120,  // countdown physics from tick 121
  RACE_FIRST_FINISH_TICKS = 4800,      // the first human's finish: 30 s more
  RACE_ALL_FINISHED_TICKS = 1120,      // every human finished: 7 s more
  RACE_TIME_LIMIT_TICKS = 288960,      // 30 minutes after the start signal
  RACE_DEMO_LENGTH = 300000,           // race time of the demo, 0.1 ms
  RACE_FADED_FRAMES = 4,               // fully faded frames that end a phase
  RACE_SETTLE_STEPS = 100
};

// Results; the run returns FAIL, LEAVE, RESTART or OVER.
enum : int32_t {
  RACE_RESULT_FAIL = -1,
  RACE_RESULT_NONE = 0,
  RACE_RESULT_LEAVE = 2,
  RACE_RESULT_RESTART = 3,
  RACE_RESULT_OVER = 4,
  RACE_RESULT_MENU = 5,
  RACE_RESULT_OFFER = 6,
  RACE_RESULT_PAUSE = 7
};

// The race display screens the run enters.
enum : uint32_t {
  RACE_SCREEN_PRERACE = 0,
  RACE_SCREEN_RACE = 1,
  RACE_SCREEN_REPLAY = 2,
  RACE_SCREEN_DEMO = 3
};

// The game track a playback starts when the introduction had stopped the music.
enum : int32_t { RACE_PLAYBACK_MUSIC_TRACK = 3 };

// Camera modes the run asks for.
enum : uint32_t { RACE_CAMERA_OWN = 5, RACE_CAMERA_START_ORBIT = 9, RACE_CAMERA_COUNTDOWN = 10 };

// Countdown samples.
enum : uint32_t {
  RACE_SAMPLE_GO = 314, RACE_SAMPLE_ONE = 311, RACE_SAMPLE_TWO = 312, RACE_SAMPLE_THREE = 313
};

// Input buttons the run tests.
enum : uint32_t { RACE_BUTTON_MENU = 23, RACE_BUTTON_SKIP = 28 };

struct GAME_RACE_HOOKS {
  // The frame step (seconds and 0.1 ms units); null: the game clock.
  int (*frameStep)(double* seconds, uint32_t* units);
  int (*screenEnter)(uint32_t screen);  // 0 fails the run
  int (*screenLeave)();
  void (*camerasUpdate)(uint32_t mode, uint32_t clock, double dt);
  void (*viewVisibility)();
  void (*raceCues)();
  void (*soundFrame)(double dt);
  int (*renderViews)();       // the race frame; 0 fails the run
  int (*renderViewsPlain)();  // the introduction's frame
  void (*sfxPlay)(uint32_t sample);
  // The players' input: read (INPUT_READ_* flags), apply to the cars, the
  // button on any input (with the car of the player), the button on the
  // menu input, clear, force feedback. Null: no input.
  int (*readInput)(uint32_t flags);
  void (*applyControls)();
  uint32_t (*anyPressed)(uint32_t button, CAR** car);
  uint32_t (*menuPressed)(uint32_t button);
  void (*clearInput)();
  void (*forceFeedbackFrame)(float frameStep);
  // The loops that take over the run: their result replaces the pending
  // one (0 continue). Null: the in-race menu leaves the race, the pause
  // gives 0, the playback keys are replay_ViewKeys.
  int32_t (*raceMenuLoop)(CAR* player, int continueAllowed);
  int32_t (*pauseLoop)();
  // The replay offer of a playback (0 back to it, 2 leave the game); null:
  // none is offered.
  int32_t (*replayOfferLoop)(CAR* player);
  // A network client's in-race menu, once per tick: request 1 the menu
  // key, 2 the time limit, 0 neither; 2 leaves the race, anything else goes
  // on. Null: a client has no menu.
  int32_t (*netMenuTick)(uint32_t request);
  int32_t (*replayViewKeys)();
  void (*finishTimesRecord)();
  // The CD music: the volume (0..1), play game track n looping, stop.
  // Null: no music.
  void (*musicVolume)(float volume);
  void (*musicPlay)(int32_t track);
  void (*musicStop)();
  // After every tick: a result ends the race (the headless runner's own
  // end: every car finished or retired), 0 goes on.
  int32_t (*tickEnd)();
  // A network client's service call (once per introduction frame, twice per
  // tick): 1 leaves the race, 4 leaves the countdown or race, 2 fades the
  // introduction out, 3 fades the race out, 0 nothing. Null: none.
  uint32_t (*netUpdate)();
};

// Installs the hooks (copied); null clears them. The installed ones.
void game_RaceHooksSet(const GAME_RACE_HOOKS* hooks);
const GAME_RACE_HOOKS* game_RaceHooks();

// The playback of the race just driven offers to save its replay when the
// player leaves it, once per race event (the race event clears this).
extern uint32_t game_ReplayOffered;

extern uint32_t game_RaceMode;

// The whole run: game_RaceRunBegin, its frames, the end. Called with the
// player array, the track and the recording or playback set up.
int32_t game_RaceRun();

// The run a frame at a time, for a caller that owns the frame loop.
// Begin: the set-up (grid, settle); RACE_RESULT_NONE, or FAIL. Frame: one
// frame; RACE_RESULT_NONE while the race goes on, else the run's result.
int32_t game_RaceRunBegin();
int32_t game_RaceRunFrame();

// Ticks one frame of the race owes for a step of the accumulated time
// (both 0.1 ms units): floor(acc x 160 / 10000) minus the ticks run.
uint32_t game_RaceTicksOwed(uint32_t accumulated, uint32_t tickCounter);
