// The in-race menu's pages and their selection: the main page (continue,
// restart, quit, options), the options page and the graphics, sound,
// display and camera settings pages, filled from the preferences and
// written back to them; the cursor, the page stack of "back" and what a
// button does. The race event's menu loop and the windowed race share it;
// the panel is drawn by draw_InfoPanel (g_draw_race.h).
#pragma once

#include <cstdint>

enum { RACE_MENU_ITEMS = 16, RACE_MENU_STACK = 2 };

// kind: 0 action, n > 0 a choice of n values (wrapping), -1 a number range,
// -2 a text field.
enum : int32_t { RACE_MENU_ACTION = 0, RACE_MENU_RANGE = -1, RACE_MENU_TEXT = -2 };

struct RACE_MENU_ITEM {
  uint32_t text;
  uint32_t enabled;
  int32_t kind;
  int32_t value;
  // A choice: its string ids; a range: minimum, maximum, suffix string id
  // (0 none), step.
  uint32_t rest[4];
  // A text field: the text and the cursor in it.
  const char* field;
  int32_t cursor;
};

struct RACE_MENU {
  uint32_t title;
  int32_t selected;
  uint32_t count;
  RACE_MENU_ITEM items[RACE_MENU_ITEMS];
};

enum : uint32_t {
  RACE_MENU_MAIN = 0,
  RACE_MENU_OPTIONS,
  RACE_MENU_GRAPHICS,
  RACE_MENU_SOUND,
  RACE_MENU_DISPLAY,
  RACE_MENU_CAMERAS,
  RACE_MENU_PAGES
};
extern RACE_MENU racemenu_Pages[RACE_MENU_PAGES];

// Item texts the main page's actions answer to.
enum : uint32_t {
  RACE_MENU_TEXT_CONTINUE = 438,
  RACE_MENU_TEXT_CONTINUE_PLAYBACK = 444,
  RACE_MENU_TEXT_RESTART = 439,
  RACE_MENU_TEXT_QUIT = 440,
  RACE_MENU_TEXT_OPTIONS = 441,
  RACE_MENU_TEXT_LEAVE_REPLAY = 442,
  RACE_MENU_TEXT_LEAVE_COMPLETED = 443,
  RACE_MENU_TEXT_BACK = 424
};

struct RACE_MENU_STATE {
  RACE_MENU* current;
  RACE_MENU* stack[RACE_MENU_STACK];
  uint32_t depth;
  uint32_t clock;  // 0.1 ms since the menu opened: the blinking of the cursor and bar
};
extern RACE_MENU_STATE racemenu_State;

// What the race is like while the menu is open.
struct RACE_MENU_CONTEXT {
  bool playback;
  bool completed;       // the race flag "completed"
  bool leaveReplay;     // restart option or a playback ordered from the command line: quit reads 442
  bool timeLimit;       // the time limit is reached: continue is off
  bool restartAllowed;  // the restart race option, or before the start signal outside playback
  uint32_t layoutFlags; // the display layout (draw_HudLayout): which display items may change
};

// Every page's selection 0, the main page current, the stack empty.
void racemenu_Open();
// The main page from the context and the settings pages from the
// preferences; a selection on a disabled item moves up to an enabled one.
void racemenu_Refresh(const RACE_MENU_CONTEXT& context);

// Buttons the menu answers.
enum : uint32_t {
  RACE_MENU_BUTTON_MENU = 23,
  RACE_MENU_BUTTON_LEFT = 24,
  RACE_MENU_BUTTON_RIGHT = 25,
  RACE_MENU_BUTTON_UP = 26,
  RACE_MENU_BUTTON_DOWN = 27,
  RACE_MENU_BUTTON_SELECT = 28,
  RACE_MENU_BUTTON_BACK = 29
};
// The menu sound cues.
enum : uint32_t { RACE_MENU_CUE_MOVE = 5, RACE_MENU_CUE_CHANGE = 3 };
// The outcome of a button.
enum : int32_t {
  RACE_MENU_STAY = -2,     // the menu stays open
  RACE_MENU_CONTINUE = 0,  // close: the race goes on
  RACE_MENU_LEAVE = 2,
  RACE_MENU_RESTART = 3
};
struct RACE_MENU_ANSWER {
  int32_t result;    // RACE_MENU_*
  uint32_t cue;      // 0 none
  bool changed;      // a setting changed: the preferences were written
};
RACE_MENU_ANSWER racemenu_Button(uint32_t button, const RACE_MENU_CONTEXT& context);
