// The handlers of the front-end screens: title, main menu, credits, the
// quit confirmations, the location and list screens and the menus between
// the races of an event; the name entry keyboard, stage information, car
// set-up and the saved-game lists. menulogic_Install gives the screen
// records of the table their element lists, panels and handlers.
#pragma once

#include <cstdint>

#include "Source/g_menu.h"

// What the handlers reach outside the menus. Null hooks do nothing.
struct MENULOGIC_HOOKS {
  // Starts game music track n unless it already plays (at the music volume;
  // nothing when that is 0).
  void (*music)(uint32_t track);
  // The next typed character (Latin-1, backspace 0x08); 0 when none.
  uint8_t (*charPop)();
  void (*charsClear)();
  // Clears the loop mark of the top script frame, so that the script loop
  // ends after the current command.
  void (*scriptLoopMarkClear)();
  // Row 0 of a stage's best-times table (1/100 s); 240000 for none.
  uint32_t (*bestTime)(uint32_t trackIndex, uint32_t reversed);
  // The name of the current language ("Deutsch", "English"); none: English.
  const char* (*languageName)();
};
void menulogic_HooksSet(const MENULOGIC_HOOKS* hooks);
const MENULOGIC_HOOKS& menulogic_HooksGet();

// Gives the screen records their lists, panels and handlers.
void menulogic_Install();

// The shared text draw record of handlers that draw computed text.
extern MENU_TEXT_RECORD menulogic_Text;
// The front-end clock at the entry of the stage, set-up, line-up and
// ladder screens (0.1 ms).
extern uint32_t menulogic_ScreenEntryTime;

enum : uint32_t {
  MENULOGIC_NETWORK_WAIT = 150000,  // 15 s in 0.1 ms
  MENULOGIC_MODE_RACE = 0x10000,
  MENULOGIC_NAME_MAX = 15,           // characters a player name takes
  MENULOGIC_ATTRACT_SECONDS = 30,
  MENULOGIC_TITLE_MUSIC = 2,
};

// The generic select action of a screen's item: follows its link, or ends
// the run with sample 230; a network client goes on by itself after 15 s.
int menulogic_ItemEnter(uint32_t item);
// Seconds left of a network client's wait at a clock (signed: 0 once over).
int32_t menulogic_NetworkSecondsLeft(uint32_t entryTime, uint32_t clock);

int menulogic_TitleScreen(MENU_SCREEN* screen);
int menulogic_MainMenu(MENU_SCREEN* screen);
int menulogic_CreditsScreen(MENU_SCREEN* screen);
int menulogic_QuitScreen(MENU_SCREEN* screen);
int menulogic_EventQuitScreen(MENU_SCREEN* screen);
// The event's location in large letters; select goes on with the script.
int menulogic_LocationScreen(MENU_SCREEN* screen);
int menulogic_ListScreen(MENU_SCREEN* screen);
// Screens that only show: select goes on with the script.
int menulogic_ContinueScreen(MENU_SCREEN* screen);
// The menus between the races of an event: a selector over their items,
// each following its stored link.
int menulogic_EventMenuScreen(MENU_SCREEN* screen);

int menulogic_NameEntryScreen(MENU_SCREEN* screen);
int menulogic_StageScreen(MENU_SCREEN* screen);
int menulogic_SetupScreen(MENU_SCREEN* screen);
int menulogic_LoadScreen(MENU_SCREEN* screen);
int menulogic_SaveScreen(MENU_SCREEN* screen);

// The credits, ended by none; "@" starts a heading.
extern const char* const menulogic_CreditLines[];
extern const char* const menulogic_CreditLinesGerman[];
// The credits of a language by its name: German for "Deutsch", else English.
const char* const* menulogic_CreditLinesFor(const char* languageName);
// The two largest of seven surface shares: index and share of each (ties
// keep the earlier; a zero second share means one line).
struct MENU_SURFACES {
  uint32_t first, firstShare, second, secondShare;
};
MENU_SURFACES menulogic_SurfaceTopTwo(const uint8_t shares[7]);
// The string id of a location's name (locations 1..7); 0 for another.
uint32_t menulogic_LocationNameId(uint32_t location);
// The string id of a track number's name (0..13); 0 for another.
uint32_t menulogic_TrackNameId(uint32_t track);
// The stage map picture of a location and track.
uint32_t menulogic_StageMapId(uint32_t location, uint32_t track);
// The light label's string id of a location and light variant.
uint32_t menulogic_LightLabel(uint32_t location, uint32_t light);
void menulogic_SavedGamesDraw(uint32_t selection, uint32_t count);

// The name keyboard: rows 0..3 of ten keys and row 4 of three.
enum : uint32_t { MENULOGIC_KEY_ROWS = 5, MENULOGIC_KEY_SPACE = 0, MENULOGIC_KEY_DELETE = 1, MENULOGIC_KEY_END = 2 };
uint32_t menulogic_KeysInRow(uint32_t row);
const char* menulogic_KeyLabel(uint32_t row, uint32_t column);
// The character a key types (space, 0x08 for DELETE, 0 for END).
uint8_t menulogic_KeyChar(uint32_t row, uint32_t column);
struct MENU_NAME_ENTRY {
  uint32_t slot;
  int16_t row, column;
  uint32_t length;  // characters entered in this visit
  float blink;
};
extern MENU_NAME_ENTRY menulogic_NameEntry;

// The players' headings on the name-entry and set-up screens: the word of
// MENULOGIC_STRING_PLAYER and the player's number.
enum : uint32_t { MENULOGIC_STRING_PLAYER = 345 };
void menulogic_PlayerHeadingDraw(MENU_TEXT_RECORD* record, uint32_t slot);
// A language string in Latin-1 (other characters as "?"); 0 when empty.
int menulogic_StringLatin1(uint32_t id, char* out, uint32_t size);
