// Headless races: a field of computer cars on a demo track, set up the
// way a race run sets it up (catalogues, collision map, racing line,
// simulated stage times, player array, race start, grid) from the main
// package through the game's loaders, and run tick by
// tick at 1/160 s through the settle steps, the countdown and the race
// until every car has finished or retired, with the results and a hash of
// the final state. The player array holds 8 cars: a field of 9 to 16 runs
// as two heats, the second with the event's driver slots 8 onwards.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "PC/Source/Main/main_Databases.h"

struct GAME_RACE_HOOKS;
struct GAME_RACE_LOADER;
struct CAR;

struct RACERUN_SETUP {
  // The main package the race reads its catalogues and track files from;
  // empty: the package the caller has made the main one, else
  // racerun_DefaultPackage().
  std::string package;
  uint32_t track = 0;     // index into the package's track catalogue
  bool reverse = false;
  uint32_t laps = 1;      // circuits only; a stage is one lap
  uint32_t cars = 8;      // computer cars of the event, 1..16; 8 at most per heat
  uint32_t seed = 0;      // varies the stage-time generator and the drivers on the grid
  double deadlineFactor = 3.0;  // a computer car retires this many times its scheduled time after the start
  uint32_t traceEvery = 0;  // > 0: the state hash after every that many race ticks
  // Worker threads that prepare the computer cars' steps beside the race's
  // own thread while the session lasts; the race is the same for any number.
  uint32_t stepWorkers = 0;
  // Human drivers in the event's first slots (at most cars). Their cars
  // stand on the grid unless the hooks drive them.
  uint32_t humans = 0;
  uint32_t gameFlags = 0;    // GAME_FLAGS bits of the run (playback, playback once)
  uint32_t raceOptions = 0;  // further race options (demo)
  // The caller's race-run hooks: every one given replaces the runner's
  // (clock, skip button), except tickEnd, which runs after the runner's
  // own observer of finishes and retirements.
  const GAME_RACE_HOOKS* hooks = nullptr;
  // Called once the player array is there, before the recording starts
  // and the race run begins: the caller's set-up of the humans' cars
  // (their control layouts).
  void (*playersReady)(CAR* cars, uint32_t count) = nullptr;
  // The caller's loader entries for display (the 2D layer, the track's
  // world, the cars' models, the race's resources, its views and cameras):
  // each one given replaces the runner's, and what they loaded is let go
  // when the race is over. The player array and playersReady stay the
  // runner's.
  const GAME_RACE_LOADER* display = nullptr;
  // Through the replay module: records the humans' input into the replay
  // file, or plays it back with GAME_FLAG_REPLAY. A recording also keeps
  // the state hash of every race tick beside the replay (its name and
  // ".ticks"); a playback compares each tick with it and fails at the
  // first that differs. A playback takes the race from the replay's
  // header (track, direction, laps, the cars, drivers, their simulated
  // times and damage): the setup's own race fields are not used then.
  bool replay = false;
};

struct RACERUN_CAR {
  uint32_t heat;           // 0, or 1 for the event's slots 8..15
  uint32_t slot;           // the event driver slot the car drives for
  uint32_t carIndex;       // in the car catalogue
  uint32_t driverIndex;    // in the driver catalogue
  std::string driverName;
  uint32_t gridSlot;
  uint32_t scheduled;      // simulated stage time, 1/100 s
  uint32_t finishTime;     // race time at the finish, 0.1 ms; 0 when not finished
  bool finished;
  bool retired;
  uint32_t position;       // in its heat, 0 leader
  double longestStall;     // race seconds the car went without gaining race progress
  bool leftMap;            // after its finish the car ran past an open end of the collision map
};

struct RACERUN_RESULT {
  std::vector<RACERUN_CAR> cars;
  uint32_t raceTicks = 0;  // ticks run after the start signal (all heats)
  uint64_t hash = 0;       // of the final state of every car (of every heat)
  std::vector<uint64_t> trace;  // the state hash every traceEvery race ticks
  std::string trackName;
  bool circuit = false;
  int32_t runResult = 0;   // what the race run returned (RACE_RESULT_*)
  uint32_t firstDifferentTick = 0;  // playback: the first race tick (from 1) unlike the recording
  uint32_t checkedTicks = 0;  // playback: race ticks compared with the recorded state
  uint32_t recordedTicks = 0;  // playback: race ticks whose state the recording holds
  bool replayUnwritten = false;  // recording: the replay could not be written (a warning)
  uint32_t gameFlags = 0;  // GAME_FLAGS when it returned
  RACERUN_SETUP raced;     // the race as run (a playback's from its header)
};

// What a playback's check found, as one line: the first differing tick,
// no check (no recorded states), agreement at every tick, or a partial
// check with the ticks compared, recorded and played (the states file is
// short, or the playback was left before its end).
std::string racerun_PlaybackCheck(const RACERUN_RESULT& result);

// The main package the tools' search for the demo data finds.
std::string racerun_DefaultPackage();
// The track catalogue of the package (empty: the default package), and
// its number of tracks; none when it cannot be read.
std::vector<TRACK_INFO> racerun_Tracks(const std::string& package = std::string());
uint32_t racerun_TrackCount(const std::string& package = std::string());

// Runs one race (its heats one after the other). Returns 1, or 0 with a
// message in *error when the race cannot be set up. Every global the race touches is set up afresh, so
// runs repeat in one process.
int racerun_Run(const RACERUN_SETUP& setup, RACERUN_RESULT* result, std::string* error);

// Simulation steps of a race already set up: for the benchmark, which
// times a number of race ticks after the settle and the countdown. heat:
// which eight slots of the field race (0 the first eight).
struct RACERUN_SESSION;
RACERUN_SESSION* racerun_Begin(const RACERUN_SETUP& setup, std::string* error, uint32_t heat = 0);
// Runs up to ticks race ticks; returns the ticks run (fewer once the race is over).
uint32_t racerun_Ticks(RACERUN_SESSION* session, uint32_t ticks);
// One physics step of every car, without positions: the cost of the tick's physics.
// Whether the race run has returned.
bool racerun_Over(const RACERUN_SESSION* session);
void racerun_PhysicsTick(RACERUN_SESSION* session);
void racerun_End(RACERUN_SESSION* session, RACERUN_RESULT* result);

// The results as text: one line per car in finishing order, the traced
// hashes, then the hash.
std::string racerun_Format(const RACERUN_SETUP& setup, const RACERUN_RESULT& result);

// What makes a race credible: every car finished (none retired), the
// finish times in each heat distinct (one dead heat, two cars crossing the
// line in the same tick, is allowed), each finish time within 0.6 to 1.4
// times the car's schedule, no car without race progress for more than
// maxStall seconds before its finish, and no finished car that ran off the
// collision map instead of stopping on it. Empty when the race passes,
// else one line per fault.
std::string racerun_Check(const RACERUN_RESULT& result, double maxStall = 30.0);
