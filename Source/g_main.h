// The game's top level: the run flags, the game-state record, the command
// line, the run settings, the built-in start-up script and the unlock
// notices.
#pragma once

#include <cstdint>

#include "Source/g_prefs.h"

struct GAME_VIEW;       // split-screen view record (views)
struct CAR;             // per-player race record (player array)
struct CAR_HANDLE_PC;   // display model of a race car
struct INPUT_STATE;     // per-frame input record
struct GAME_DATABASES;  // the loaded catalogues (PC/Source/Main/main_Databases.h)

// ---------------------------------------------------------------------------
// GAME_FLAGS: the run-flag word. game_Main sets it to 0 first; the script
// command "begin" keeps only GAME_FLAGS_BEGIN_KEEP.
enum : uint32_t {
  GAME_FLAG_QUIT = 0x1,           // stop the script, menu and race loops; game_Main leaves
  GAME_FLAG_SCRIPT = 0x2,         // a script was named on the command line ("-script")
  GAME_FLAG_NETWORK = 0x4,        // network play (lobby mode)
  GAME_FLAG_REPLAY = 0x8,         // replay playback
  GAME_FLAG_LOBBY_OPTION1 = 0x10,
  GAME_FLAG_LOBBY_OPTION2 = 0x20,
  GAME_FLAG_START_LOBBY = 0x40,   // start the lobby program at exit
  GAME_FLAG_PREFS_CHANGED = 0x80, // preferences changed in the in-race menu
  GAME_FLAG_NET_BEST_TIME = 0x100,  // a network race entered a new best time
  GAME_FLAG_REPLAY_ORDERED = 0x200, // playback started by "-replay" or the "replay" command
  GAME_FLAG_REPLAY_ONCE = 0x400,  // play the replay once, without looping
  GAME_FLAG_DATA_FROM_CD = 0x800, // the data root is the CD: no CD music
};
enum : uint32_t {
  GAME_FLAGS_BEGIN_KEEP = GAME_FLAG_NETWORK | GAME_FLAG_REPLAY | GAME_FLAG_LOBBY_OPTION1 |
                          GAME_FLAG_PREFS_CHANGED | GAME_FLAG_NET_BEST_TIME |
                          GAME_FLAG_REPLAY_ORDERED,
};

enum { GAME_VIEW_COUNT = 4, GAME_FRAME_NAME_SIZE = 128 };

// ---------------------------------------------------------------------------
// GAME_GLOBALS: the game state, zeroed by the platform shell before game_Main
// runs. Groups in order; the owners of each group add the fields they use.
struct GAME_GLOBALS {
  // 1. Views: the main full-screen view and the split-screen views.
  GAME_VIEW* mainView;
  GAME_VIEW* views[GAME_VIEW_COUNT];
  uint32_t viewCount;

  // 2. Run flags (GAME_FLAG_*).
  uint32_t flags;

  // 3. The command line and the script named with "-script" (null: none).
  int32_t argCount;
  char** args;
  const char* scriptName;

  // 4. Clocks (0.1 ms units unless noted).
  uint32_t accumulatedTime;  // sum of frame steps since the countdown began
  uint32_t tickCounter;      // ticks since the countdown began
  uint32_t raceClock;
  uint32_t raceTime;
  uint32_t runningClock;     // advanced by every frame step
  uint32_t deadline;         // tick at which the race ends, 0 none
  uint32_t musicRestart;
  uint32_t frontEndClock;
  double frameStep;          // seconds

  // 5. The catalogues loaded at start-up (cars, tracks, drivers).
  GAME_DATABASES* databases;

  // 6. Preferences with the progress image.
  PREFS prefs;

  // 7. Frame saving from the command line; an empty name saves no frames.
  char frameSaveName[GAME_FRAME_NAME_SIZE];
  uint32_t frameMixCount;
  uint32_t frameScale;

  // 8. The loaded race track.
  uint32_t trackWorld;  // world handle of the track
  float weatherActive;
  float weatherStrength;
  uint16_t systemScreenWidth;  // "SystemScreen": the 2D coordinate space
  uint16_t systemScreenHeight;

  // 9. The player array and the car handle array.
  CAR* players;
  CAR_HANDLE_PC** carHandles;

  // 10. Audio mode: bit 0 menus, bit 1 race.
  uint32_t audioMode;

  // 11. Menu input: the current one (none while a race reads its players)
  // and the front end's own record.
  INPUT_STATE* menuInput;
  INPUT_STATE* menuInputRecord;

  // 12. Game speed from "-fps": 0 normal, > 0 fixed frame rate, < 0 minus
  // the rate relative to real time.
  float gameSpeed;

  // 13. The language string buffer ("Language.BIN" of the current language).
  void* languageStrings;
  uint32_t languageStringsSize;
};

extern GAME_GLOBALS game_Globals;

// Run settings outside the record, both on at start.
struct GAME_RUN_SETTINGS {
  int32_t logoMovies;  // play the logo movies; "-nointro" clears it
  int32_t watermark;   // stamp screenshots; "-nologos" clears it
};
extern GAME_RUN_SETTINGS game_RunSettings;

// The built-in start-up script: the start screen and the main menu for
// ever. Writable: the script parser cuts its words in place.
extern char game_StartupScript[];

// Unlock notices waiting to be shown: car id | colour variant << 6.
enum { GAME_UNLOCK_NOTICE_MAX = 6 };
struct GAME_UNLOCK_NOTICES {
  uint8_t cars[GAME_UNLOCK_NOTICE_MAX];
  uint32_t count;
};
extern GAME_UNLOCK_NOTICES game_UnlockNotices;

// The longest "-script" name: the scripts folder and the name must fit the
// loader's 256-character path.
enum { GAME_SCRIPT_NAME_MAX = 242 };

// Reads the game's switches from game_Globals.args. Returns 1, or 0 after a
// switch error (reported).
int game_ParseArgs();

// Applies due unlocks: completed event classes unlock car colours, each
// adding a notice. With show non-zero and notices waiting, runs the notice
// list screen and empties the list; notices found while show is 0 wait for
// the next call that shows. Returns 1, or 0 when the notice screen failed.
int game_UnlockNoticesCheck(int32_t show);

// Back to the state at program start: flags, run settings and notices.
void game_GlobalsReset();

// The game's entry point, called once by the platform shell inside the
// main window's lifetime: preferences, strings, volumes and sound, the
// switches, the logo movies, then the script loop until the quit flag.
// 0 when the game ended normally, -1 when start-up or a script pass failed.
int32_t game_Main(int32_t argCount, char** args);
// One pass of the script loop: the built-in start-up script (null), or
// "Data\Scripts\" + name, after which the game quits. 1, or 0 on failure.
int game_RunScript(const char* name);
// The cut-scene services of the event logic: 1, or 0 after a report.
int game_CutSceneDataLoad();
int game_CutSceneDataFree();
int game_CutScenePlay(uint32_t scene, uint32_t mode);
