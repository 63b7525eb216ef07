// The championship set-up screens (kind, players, mode, class, level,
// location, the chosen cup), the best-times viewer, the trophy grid and the
// driver roster with its profiles.
#pragma once

#include <cstdint>

#include "Source/g_menu.h"

enum : uint32_t {
  MENULOGIC_MODE_EVENT = 0x30000,    // mode 3: the event scripts by sub-mode
  MENULOGIC_MODE_ENDING = 0x70001,   // mode 7: the closing
  MENULOGIC_STATE_BACK_BLOCKED = 0x40,
  MENULOGIC_LEVELS = 3,
  MENULOGIC_POOL_MAX = 36,
  MENULOGIC_PROFILE_ROWS = 30,
  MENULOGIC_PORTRAIT_FIRST = 178,
  MENULOGIC_TROPHY_IMAGE = 175,
  MENULOGIC_MARK_OPEN = 176,
  MENULOGIC_MARK_DONE = 177,
  MENULOGIC_TROPHY_ALL = 0x1FF,
  MENULOGIC_BEST_ROWS = 5,
  MENULOGIC_ROSTER_LINES = 10,
  MENULOGIC_BEST_CARS = 10,  // the car row: 0 all cars, else car ids 1..10
};

// What the roster's profile reaches outside the menus. Null hooks do nothing.
struct MENULOGIC_ROSTER_HOOKS {
  float (*musicVolumeGet)();
  void (*musicVolumeSet)(float volume);
  // Plays a speech sample at a volume; returns a handle to stop it by.
  void* (*speechPlay)(uint32_t sample, float volume);
  void (*speechStop)(void* handle);
};
void menulogic_RosterHooksSet(const MENULOGIC_ROSTER_HOOKS* hooks);

// The screens of the set-up branch, in the order of their records.
enum : uint32_t {
  MENULOGIC_CHAMP_KIND = 0,
  MENULOGIC_CHAMP_PLAYERS,
  MENULOGIC_CHAMP_CUP_MODE,
  MENULOGIC_CHAMP_CUP_CLASS,
  MENULOGIC_CHAMP_CUP_LIST,
  MENULOGIC_CHAMP_LOCATION,
  MENULOGIC_CHAMP_LEVEL,
  MENULOGIC_CHAMP_LEVEL_MIXED,
  MENULOGIC_CHAMP_BEST_TIMES,
  MENULOGIC_CHAMP_TROPHY,
  MENULOGIC_CHAMP_PROFILE,
  MENULOGIC_CHAMP_DRIVER_LIST,
  MENULOGIC_CHAMP_COUNT
};
// The branch's screen records by the ids above, for a menu run of its own
// (menu_ScreensSet with this table). The main menu's championship item
// leads to the first.
extern MENU_SCREEN* const menulogic_ChampScreens[MENULOGIC_CHAMP_COUNT];

// The computer-driver pool of a level (0..2), or of the mixed class (level
// 3): roster ids, each once. Returns the count.
uint32_t menulogic_LevelPool(uint32_t level, uint8_t out[MENULOGIC_POOL_MAX]);
// Levels a class offers (0: the mixed class, 1..3 the classes).
uint32_t menulogic_LevelsAvailable(uint32_t eventClass);
// Marks the three level items of a level screen: the available ones
// selectable, the others dummies; a selection not below the available count
// goes back to 0. Returns the available count.
uint32_t menulogic_ClassItemsLimit(MENU_SCREEN* screen, uint16_t* selection, uint32_t eventClass);

// Steps the current track to the previous or next location, keeping its
// track number where that location has it (cue 3); refused with cue 6 at
// location 1 or where the location has no track. 1 when it moved.
int menulogic_LocationPrev();
int menulogic_LocationNext();

// The trophy grid: bit 3 x class + level of the three completion bytes.
uint32_t menulogic_TrophyBits();
// Whether a row (class) or column (level) of the grid is complete.
bool menulogic_TrophyRowDone(uint32_t bits, uint32_t row);
bool menulogic_TrophyColumnDone(uint32_t bits, uint32_t column);
// The reward car byte of a row (mark r < 3, column 3) or a column (row 3,
// column c < 3); -1 for the corner.
int32_t menulogic_TrophyReward(uint32_t rowMark, uint32_t columnMark);
struct MENULOGIC_TROPHY {
  uint16_t rowMark, columnMark;  // 0..2, or 3 for none
};
extern MENULOGIC_TROPHY menulogic_Trophy;

// The speech sample of a roster driver id; 0 for none. Every id has a
// sample of its own: ids 1..20, 101..120 and 201..220 from 330, 350 and 370.
uint32_t menulogic_DriverSpeechSample(uint32_t driverId);
// The roster drivers the list shows: ids 11..99, 113..199 and 209..254,
// sorted by name. Returns the count of roster indexes written.
uint32_t menulogic_RosterList(uint16_t* out, uint32_t capacity);
// One row of the driver profile table: string pointers (none allowed), a
// string id (0 none) and three numbers (-1 none).
struct MENULOGIC_PROFILE {
  const char* text[4];
  uint16_t stringId;
  int16_t number[3];
};
// The profile of a roster index; none past the table's 30 rows.
const MENULOGIC_PROFILE* menulogic_DriverProfile(uint32_t rosterIndex);
// The portrait image of a roster index; 0 past the table.
uint32_t menulogic_PortraitImage(uint32_t rosterIndex);
// The profile's driver: roster index (the list's choice).
extern uint32_t menulogic_ProfileDriver;

// The best-times viewer's rows: car (0 all) and direction.
struct MENULOGIC_BEST_TIMES {
  uint16_t selection;
  int16_t car;
  int16_t direction;
};
extern MENULOGIC_BEST_TIMES menulogic_BestTimes;
// Best-times rows of the current track, direction and car filter: up to 5,
// stopping at the first missing row. Returns the count.
struct MENULOGIC_BEST_ROW {
  uint32_t time;
  char name[17];
};
uint32_t menulogic_BestTimesRows(MENULOGIC_BEST_ROW rows[MENULOGIC_BEST_ROWS]);

int menulogic_ChampionshipKindScreen(MENU_SCREEN* screen);
int menulogic_PlayersScreen(MENU_SCREEN* screen);
int menulogic_CupModeScreen(MENU_SCREEN* screen);
int menulogic_CupClassScreen(MENU_SCREEN* screen);
int menulogic_CupListScreen(MENU_SCREEN* screen);
int menulogic_LocationChoiceScreen(MENU_SCREEN* screen);
int menulogic_LevelScreen(MENU_SCREEN* screen);
int menulogic_LevelMixedScreen(MENU_SCREEN* screen);
int menulogic_BestTimesScreen(MENU_SCREEN* screen);
int menulogic_TrophyScreen(MENU_SCREEN* screen);
int menulogic_DriverProfileScreen(MENU_SCREEN* screen);
int menulogic_DriverListScreen(MENU_SCREEN* screen);
