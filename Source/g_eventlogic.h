// The event logic: runs one race of the current group (a race with humans
// or a demo race through the platform's race loader and the race event, a
// race of computer drivers alone by simulated times), records the times of
// a finished race into the event's drivers, and runs menu screens and cut
// scenes, loading and freeing the three resource groups on demand.
//
// The heavy services (script files, menus, cut scenes, the race loaders,
// logo movies, sound start-up, shut-down) are reached through
// EVENT_PLATFORM, which the game program fills with the real ones and a
// headless runner or a test with its own; a missing entry does nothing and
// succeeds.
#pragma once

#include <cstdint>

struct CAR;

// Event resource flags (EVENT_STATE::resourceFlags).
enum : uint32_t {
  EVENT_RES_TARGET_TIMES = 0x1,
  EVENT_RES_SETTINGS_CHANGED = 0x2,
  EVENT_RES_MENUS_NOT_LOADED = 0x4,
  EVENT_RES_RACE_LOADED = 0x8,
  EVENT_RES_MENUS_LOADED = 0x10,
  EVENT_RES_CUT_TO_LOAD = 0x40,
  EVENT_RES_CUT_LOADED = 0x80,
  EVENT_RES_START = 0x46  // game_Main's value: nothing loaded, settings changed
};

// The music tracks of the event logic.
enum : int32_t { EVENT_MUSIC_CUT_ENDING = 0, EVENT_MUSIC_CUT = 1, EVENT_MUSIC_RACE = 2 };

struct EVENT_PLATFORM {
  // Start-up and shut-down of game_Main.
  int (*stringsLoad)();      // the string table, units and clamps
  int (*audioInit)();
  int (*audioExit)();
  int (*logoMovies)();       // 1 also when there is no movie
  void (*globalShutdown)();
  int (*viewBegin)();        // the main view made and activated
  void (*viewEnd)();
  // "Data\Scripts\" + name whole; freed with scriptFree.
  int (*scriptLoad)(const char* name, void** buffer, uint32_t* size);
  void (*scriptFree)(void* buffer);
  // Menus.
  int (*menuInit)();
  int (*menuRun)(uint32_t screen);
  int (*menuShutdown)();
  void (*menuLeaveScreen)();
  int (*menuRunList)(uint32_t count, const uint8_t* cars);
  // Cut scenes and the closing movie.
  int (*cutSceneDataLoad)();
  int (*cutSceneDataFree)();
  int (*cutScenePlay)(uint32_t scene, uint32_t mode);  // < 0 failure
  int (*extro)();
  void (*pictureDisplay)(const char* path);
  // The race with humans or the demo race: loads the track, cars, sounds
  // and computer-driver data for the current race slots, runs the race
  // event and frees the views. 1 or 0.
  int (*raceRun)();
  void (*raceResourcesFree)();
  // The race event's cars: put into the world and set up, and freed.
  int (*carsLoad)();
  int (*carsFree)();
  // Replays.
  int (*recordLoadAsTemporary)(const char* name);
  int (*replayLoadHeader)();
  void (*replayRestoreName)();
  // The CD music: status (0 stopped, 1/2 playing), play game track n, volume.
  int (*musicStatus)();
  void (*musicPlay)(int32_t track);
  void (*musicVolume)(float volume);
  // The front end's frame step in 0.1 ms (script_ScreenWait); null: none.
  uint32_t (*frameStepUnits)();
  // Seconds of the time source, for "randomize".
  uint32_t (*timeSeconds)();
  // Lobby of network play: 1 a race was set up, 0 the lobby ended.
  int (*lobbyLoop)();
  // Run flags the platform shell set before the game's main function began
  // (network play from the shell's start-up); null: none.
  uint32_t (*shellFlags)();
  // 1: a race of computer drivers alone is driven like a demo race, not
  // decided by simulated times (a headless race runner's).
  uint32_t computerRacesDriven;
};

// Installs the platform (copied); null clears it.
void event_PlatformSet(const EVENT_PLATFORM* platform);
const EVENT_PLATFORM& event_Platform();

int event_Race();
int event_Menu(uint32_t screen);
int event_CutScene(uint32_t scene, uint32_t mode);
int event_RaceFree();
int event_MenuFree();
void event_Cleanup();
void event_DriversDamageClear();
int event_CarsLoad();
int event_CarsFree();
// Times of the finished race (from the player array) into the drivers.
void event_FinishTimesRecord();
// Sets the cars' controllers from the race slots: 1 when a human drives.
int event_HumansCheck();
// Every computer car's stage time; generator 0 = A, 1 = B.
void event_OpponentTimesSimulate(uint32_t generator);
// The level factor of the event's level and track (percent).
uint32_t event_LevelFactor(uint32_t level, uint32_t track);

// The stage-time generator the simulated races call (null: the game's
// cpu_OpponentTimeRandomA/B), for tests that fix the times.
typedef uint32_t (*EVENT_TIME_GENERATOR)(uint32_t generator, uint32_t carIndex);
void event_TimeGeneratorSet(EVENT_TIME_GENERATOR generator);

// The race cars of the current race with their computed stage times, for a
// simulated race and for the race loaders (car i drives for race slot i).
enum { EVENT_RACE_CARS_MAX = 16 };
struct EVENT_RACE_CAR {
  uint32_t controller;   // 0 human, 1 computer
  uint32_t stageTime;    // 1/100 s
  // Filled by the race (0.1 ms, EVENT_TIME_NONE-free): race time, best lap,
  // finished, checkpoints passed of laps x checkpointsPerLap.
  uint32_t raceTime;
  uint32_t bestLap;
  uint32_t finished;
  uint32_t checkpointsPassed;
  uint32_t checkpointsPerLap;
};
extern EVENT_RACE_CAR event_RaceCars[EVENT_RACE_CARS_MAX];
extern uint32_t event_HumanCount;
