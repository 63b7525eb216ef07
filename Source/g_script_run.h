// The event script language: the interpreter with its frames, labels and
// control flow, the script commands that fill the event state, and the
// standings (lookups, sorts, result rows and the winner conditions).
//
// Script text: lines end with LF or CR, words are separated by blanks and
// tabs, quotes group a word, "//" and ";" start comments. A frame is a text
// being run with the offset at which it resumes; "gosub" and the menus'
// choice of the next event push frames, "return" and "end" pop them.
#pragma once

#include <cstdint>

#include "Source/g_script.h"

struct DRIVER_INFO;

enum {
  SCRIPT_FRAMES = 8,
  SCRIPT_LABEL_SIZE = 16,   // label, ':' and the terminator
  SCRIPT_BUFFERS = 16,      // script files a pass may load
  SCRIPT_NAME_SIZE = 64
};

enum : uint32_t { SCRIPT_FRAME_LOOP = 0x1 };

// One running text.
struct SCRIPT_FRAME {
  char* start;
  uint32_t resume;  // offset from start at which parsing continues
  uint32_t length;  // characters from start
  uint32_t flags;   // SCRIPT_FRAME_LOOP
  uint32_t firstLine;  // line number of start in its file, for messages (1 = first)
  const char* name;    // the text's file name, for messages
};

// The interpreter state of the event globals.
struct SCRIPT_STATE {
  SCRIPT_FRAME frames[SCRIPT_FRAMES];
  uint32_t depth;
  // The script buffer: the last script file loaded, and every text the pass
  // has loaded (freed together when the pass ends).
  char* buffer;
  uint32_t bufferLength;
  const char* bufferName;  // the buffer's file name (in loadedNames)
  void* loaded[SCRIPT_BUFFERS];
  char loadedNames[SCRIPT_BUFFERS][SCRIPT_NAME_SIZE];
  uint32_t loadedCount;
  char pendingLabel[SCRIPT_LABEL_SIZE];
  uint16_t loopCounter;
  // Line reference of the line being executed, " (Line: %d)".
  uint32_t line;
  int labelSetThisPass;  // a goto set the pending label during the current parse
  uint32_t workThisPass; // lines other than labels and gotos executed in the current parse
};
extern SCRIPT_STATE script_State;

// The menu result word: mode << 16 | sub-mode, set by the menu screens and
// read after "menu main" and "menu start".
extern uint32_t event_MenuResult;

// The built-in demo script (writable: the parser cuts words in place); the
// start-up script is game_StartupScript.
extern char script_DemoText[];
uint32_t script_DemoLength();

// The event script names: the table the main menu's result indexes, and
// the closing and replay scripts.
enum { SCRIPT_TABLE_SIZE = 7 };
extern const char* const script_Table[SCRIPT_TABLE_SIZE];
#define SCRIPT_EXTRO_NAME "EXTRO.SCR"
#define SCRIPT_REPLAY_NAME "REPLAY.SCR"

// Makes text the only frame (name for messages; null: built in).
void script_Push(char* text, uint32_t length, const char* name = nullptr);
// Runs until the stack is empty or the quit flag is set: 1, or 0 after an error.
int script_Run();
// The parser's line callback: 1 next line, 0 stop this text, 2 error.
int script_LineExecute(void* user, uint32_t line, uint32_t argc, char** argv);
// The top frame, or none.
SCRIPT_FRAME* script_StackTop();
// Loads "Data\Scripts\" + name into the script buffer (kept until the pass
// ends). 1 or 0 (reported).
int script_Load(const char* name);
// Frees every script text the pass has loaded.
void script_FreeAll();
// Whether word is a command of the language.
int script_IsCommand(const char* word);
// Checks a script text without running it: every line's command is known,
// every label that "goto" and "gosub" name (other than the value forms of
// "goto") is defined, "menu" names a known screen, "loop" is followed by an
// "end". 1, or 0 with the first fault (name and line) in error.
int script_Check(const char* text, uint32_t length, const char* name, char* error, uint32_t errorSize);
// Back to the state at program start (interpreter and event state).
void script_Reset();

// ---------------------------------------------------------------------------
// Commands (the event state of g_script.h).
void script_Begin(uint32_t argc, char** argv);
void script_Join(uint32_t argc, char** argv);
void script_Sort(uint32_t argc, char** argv);
void script_Drivers(uint32_t argc, char** argv);
int script_Race(uint32_t argc, char** argv);
void script_ResetWords(uint32_t argc, char** argv);  // the command "reset"
void script_Scores(uint32_t argc, char** argv);
void script_Unlock(uint32_t argc, char** argv);
int script_Menu(uint32_t argc, char** argv);
void script_ScreenWait();
// Catalogue index of location << 16 | track; -1 (reported) when no location has the track.
int32_t script_TrackIndexFromIDGet(uint32_t trackId);
void event_TrackSetupApply();
// Empties the car pool and the computer-driver pool.
void script_PoolsEmpty();
// Screen id of a "menu" name, -1 when unknown.
int32_t script_ScreenId(const char* name);

// ---------------------------------------------------------------------------
// Standings.
uint32_t script_DriverIndexFromIDGet(uint32_t driverId);
const DRIVER_INFO* script_DriverFromIDGet(uint32_t driverId);
void script_DriverOrderSave();
void script_SortByScore(EVENT_DRIVER** first, uint32_t count);
void script_SortByTime(EVENT_DRIVER** first, uint32_t count);
void script_SortByWins(EVENT_DRIVER** first, uint32_t count);
void script_SortByTotalTime(EVENT_DRIVER** first, uint32_t count);
void script_SortByBestLap(EVENT_DRIVER** first, uint32_t count);
void script_SortHumansFirst(EVENT_DRIVER** first, uint32_t count);
void script_SortRandom(EVENT_DRIVER** first, uint32_t count);
void script_ResultsStore();
void script_GroupInfoStore();
int script_WinnerByTimeCheck(EVENT_DRIVER** first, int human);
int script_HumanRetiredCheck(EVENT_DRIVER** first);
int script_ConditionEvaluate(const char* word, EVENT_DRIVER** first);
// Group size of the current split: (drivers - hidden) >> split level.
uint32_t script_GroupSize();
inline bool script_IsHuman(const EVENT_DRIVER* d) {
  return d && d->driverId >= EVENT_DRIVER_HUMAN && d->driverId != EVENT_DRIVER_NONE;
}
// Resets the result rows as "begin" does.
void script_ResultRowsReset();
