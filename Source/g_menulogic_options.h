// The options screens and the control-layout screens: the options menu,
// the sound options (five volumes), the game options (difficulty and
// units), the layout list (choose, create, copy, rename and delete a
// control layout), the key-binding screen with its capture of held inputs,
// and the axis-response screen of the analog controls.
//
// Every value lives in the preferences (game_Globals.prefs), which the
// shut-down writes back; volumes and units take effect at once, the chosen
// control layout at the next race and, for the menus, when the list is
// left. Layouts are the input layer's (ctrl_*), their files written and
// removed through its writer.
#pragma once

#include <cstdint>

#include "Source/g_menu.h"

struct CONTROL_LAYOUT;

// An option row: the label of its value drawn at its record's position.
struct MENU_OPTION_ROW {
  MENU_TEXT_RECORD* record;
  const uint32_t* labels;  // low 16 bits a string id; none: the row draws nothing
  int16_t value, first, end;  // end is one past the last value
};
// Draws each row's label (x slid in from the right), highlighted for the row
// whose number equals selected. A value outside first..end-1 draws the
// nearest label; a row with no values draws nothing. The records keep
// their positions.
int menulogic_OptionValuesDraw(MENU_OPTION_ROW* rows, uint32_t count, int32_t selected);

// The CD music as the sound options reach it. Null hooks do nothing; a null
// status reads as no music.
struct MENULOGIC_OPTIONS_HOOKS {
  uint32_t (*cdStatus)();  // the game track playing, 0xFFFF or 0 for none
  void (*cdVolume)(float volume);
  void (*cdStop)();
};
void menulogic_OptionsHooksSet(const MENULOGIC_OPTIONS_HOOKS* hooks);

// Gives the options and control-layout screens their lists and handlers.
void menulogic_OptionsInstall();

enum : uint32_t {
  MENULOGIC_MENU_MUSIC = 2,       // the game track the sound options start
  MENULOGIC_SAMPLE_STEP = 223,    // a value stepped
  MENULOGIC_SAMPLE_LIMIT = 226,   // a value at its limit
  MENULOGIC_VOLUME_ITEMS = 5,
  MENULOGIC_SOUND_ROW = 5,
  MENULOGIC_SOUND_DEFAULTS = 6,
  MENULOGIC_SOUND_BACK = 7,
};

int menulogic_OptionsMenu(MENU_SCREEN* screen);
int menulogic_SoundOptionsScreen(MENU_SCREEN* screen);
int menulogic_GameOptionsScreen(MENU_SCREEN* screen);

// The volume of sound-options item 0..4 (environment, speech, music, cars,
// menus); none for another.
float* menulogic_VolumeOf(uint32_t item);
// The number a volume shows: trunc((v + 0.005) * 100).
uint32_t menulogic_VolumeShown(float volume);
// The low six bits of the units word for the units row's value: 0 all
// metric; 1 miles per hour, yards, pounds, gallons and horsepower.
uint32_t menulogic_UnitsBits(int16_t value);
// The option rows of the two screens (sound: the two-value row; game:
// difficulty then units).
MENU_OPTION_ROW* menulogic_SoundRow();
MENU_OPTION_ROW* menulogic_GameRows();

// ---- control layouts ----
enum : uint32_t {
  MENULOGIC_LIST_LINES = 10,     // lines of the layout list shown at once
  MENULOGIC_LIST_ACTIONS = 4,    // edit, copy, rename, delete
  MENULOGIC_LAYOUT_NAME_MAX = 31,
  MENULOGIC_DELETE_KEY = 0xD3,   // the keyboard's Delete key
};
enum : int32_t {
  MENULOGIC_ACTION_FORCE_FEEDBACK = -1,  // the force-feedback line above the actions
  MENULOGIC_COLUMN_AXIS = 3,             // the response column of actions 0..3
};
// The list's actions on a layout line.
enum : uint32_t { MENULOGIC_LIST_EDIT = 0, MENULOGIC_LIST_COPY = 1, MENULOGIC_LIST_RENAME = 2, MENULOGIC_LIST_DELETE = 3 };
// The capture states of the key-binding screen.
enum : uint32_t {
  MENULOGIC_BIND_ACTION = 0,    // choosing an action
  MENULOGIC_BIND_COMBO = 1,     // choosing a combination
  MENULOGIC_BIND_RELEASE = 2,   // waiting until nothing is held
  MENULOGIC_BIND_CAPTURE = 3,   // taking the held inputs
  MENULOGIC_BIND_DONE = 4,      // waiting for the release after a capture
};

// The layout list: line 0 makes a new layout, line k shows layout k - 1.
struct MENU_LAYOUT_LIST {
  int32_t count;        // layouts of the input layer
  int16_t line;         // cursor line (0..count)
  int16_t scroll;       // first line shown
  int16_t action;       // MENULOGIC_LIST_* on a layout line
  bool typing;          // a name is being typed
  bool renaming;        // ... to rename the layout of the cursor line, else for a new one
  uint32_t templateIndex;  // the layout a new one copies
  char name[MENULOGIC_LAYOUT_NAME_MAX + 1];
  uint32_t message;     // string id shown under the list, 0 for none
  double messageTime;   // seconds left
  CONTROL_LAYOUT* editing;  // the layout of the key-binding and axis screens
};
extern MENU_LAYOUT_LIST menulogic_LayoutList;

struct MENU_KEY_BIND {
  int32_t action;     // -1..31
  int32_t column;     // 0..3
  uint32_t state;     // MENULOGIC_BIND_*
  uint32_t captured;  // inputs held at once so far
  uint32_t axis;      // the response set of the axis screen (0..2)
  int32_t first;      // first action line shown
};
extern MENU_KEY_BIND menulogic_KeyBind;

// Whether a typed layout name may become a layout (and its file): 1 to 31
// of A-Z, a-z, 0-9, blank, '-' and '_', not only blanks.
bool menulogic_LayoutNameValid(const char* name);
// Whether the layout is the built-in one (by name, ignoring case).
bool menulogic_LayoutIsBuiltIn(const CONTROL_LAYOUT* layout);
// Makes the layout of list line `line` the current one: its name in
// "GameControlLayout" and the menu input's layout (the built-in one when
// the chosen one names a device that is not attached, or is gone).
void menulogic_LayoutChoose(int32_t line);
// The menu input's layout from "GameControlLayout" (as menulogic_LayoutChoose)
// once the layouts are loaded; nothing before.
void menulogic_MenuLayoutSet();
// Creates a layout named name from the template (its file written at once);
// renaming creates the copy and removes the old layout and its file. 0 with
// the refusal's string id in *message.
int menulogic_LayoutCreate(const char* name, uint32_t templateIndex, uint32_t* message);
int menulogic_LayoutRename(uint32_t index, const char* name, uint32_t* message);
int menulogic_LayoutDelete(uint32_t index, uint32_t* message);

// The four response bytes: step, limits and defaults.
enum : uint8_t { MENULOGIC_AXIS_STEP = 4, MENULOGIC_AXIS_GAP = 5 };
extern const uint8_t menulogic_AxisLower[4];
extern const uint8_t menulogic_AxisUpper[4];
// Brings the four bytes into their limits, with the second at least
// MENULOGIC_AXIS_GAP above the first.
void menulogic_AxisClamp(uint8_t p[4]);
// The axis of an action's response column: 0 for actions 0 and 1, 1 for 2,
// 2 for 3.
uint32_t menulogic_AxisOfAction(int32_t action);

int menulogic_ControlsScreen(MENU_SCREEN* screen);
int menulogic_KeyBindScreen(MENU_SCREEN* screen);
int menulogic_AxisCurveScreen(MENU_SCREEN* screen);
// Draws action line `action` (-1 the force-feedback line) of the layout at y.
int menulogic_KeyBindLine(const CONTROL_LAYOUT* layout, int32_t action, int32_t y, bool selected);

// String ids of the screens.
enum : uint32_t {
  MENULOGIC_STRING_ACTION_FIRST = 520,  // 520 + a: the label of action a
  MENULOGIC_STRING_EDIT = 552,
  MENULOGIC_STRING_COPY = 553,
  MENULOGIC_STRING_RENAME = 560,
  MENULOGIC_STRING_DELETE = 561,
  MENULOGIC_STRING_AXIS_TITLE = 562,
  MENULOGIC_STRING_AXIS_P0 = 563,       // 563..566
  MENULOGIC_STRING_NEW_LAYOUT = 389,
  MENULOGIC_STRING_KEYBIND_TITLE = 390,
  MENULOGIC_STRING_FORCE_FEEDBACK = 391,
  MENULOGIC_STRING_NAME_REFUSED = 392,
  MENULOGIC_STRING_NAME_TAKEN = 393,
  MENULOGIC_STRING_BUILT_IN = 394,
  MENULOGIC_STRING_NOT_SAVED = 395,
  MENULOGIC_STRING_DEVICE_MISSING = 396,
  MENULOGIC_STRING_TYPE_NAME = 397,
  MENULOGIC_STRING_PRESS_INPUTS = 398,
  MENULOGIC_STRING_RESPONSE = 399,
  MENULOGIC_STRING_ON = 426,
  MENULOGIC_STRING_OFF = 427,
};
