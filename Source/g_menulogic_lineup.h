// The screens a multi-race event shows between its races: the starting
// line-ups, the standings and the ladder of a knockout. They read the event
// state (slots, result rows, races to win); the row calculations are here so
// that the drawing and its tests share them.
#pragma once

#include <cstdint>

#include "Source/g_menu.h"
#include "Source/g_script.h"

enum : uint32_t {
  MENULOGIC_LINEUP_FIRST_Y = 81,
  MENULOGIC_LINEUP_PITCH = 16,
  MENULOGIC_COLOUR_COMPUTER = 6,
  MENULOGIC_COLOUR_HUMAN = 18,
  MENULOGIC_COLOUR_BEST_TIME = 16,
  MENULOGIC_COLOUR_OTHER_TIME = 17,
  MENULOGIC_STRING_WINNER = 327,
  MENULOGIC_STRING_RACE = 332,
  MENULOGIC_STRING_CAR = 333,
  MENULOGIC_LADDER_PAGE_ROWS = 8,
  MENULOGIC_LADDER_MUSIC = 1,
};

// One line-up row (1-based i): its slide code, x offset and y in virtual
// units, and the colour index of its driver.
struct MENULOGIC_LINEUP_ROW {
  uint32_t slide;
  int32_t xOffset;
  int32_t y;
  uint32_t colour;
};
MENULOGIC_LINEUP_ROW menulogic_LineupRow(uint32_t i, const EVENT_DRIVER* driver);
// The rows shown: the event's driver count, at most 16.
uint32_t menulogic_LineupCount();
// The car byte (catalogue id | colour << 6) a line-up row shows for its
// slot: the car the event gave the slot, for humans and computers alike; -1
// for none (a network client does not know the computers' cars).
int32_t menulogic_LineupCarByte(const EVENT_DRIVER* driver);
// Draws the rows: number at posX, name at nameX (virtual units).
int menulogic_LineupDraw(int32_t posX, int32_t nameX);

int menulogic_Lineup1Screen(MENU_SCREEN* screen);
int menulogic_Lineup2Screen(MENU_SCREEN* screen);

// The standings screens 1..4 (index 0..3): which value the right-hand
// column shows.
enum : uint32_t {
  MENULOGIC_STANDING_RACE_TIME = 0,  // the last race's time
  MENULOGIC_STANDING_WINS = 1,
  MENULOGIC_STANDING_TOTAL_TIME = 2,
  MENULOGIC_STANDING_BEST_LAP = 3,
  MENULOGIC_STANDINGS_SCREENS = 4,
};
struct MENULOGIC_STANDING {
  uint32_t position;  // 1-based place in the slot order
  const EVENT_DRIVER* driver;
};
// The standings rows in the event's slot order (as the script sorted it):
// every slot of the field that holds a driver. Returns the count (<= 16).
uint32_t menulogic_StandingsRows(MENULOGIC_STANDING rows[EVENT_DRIVERS]);
// The column a standings screen shows (MENULOGIC_STANDING_*).
uint32_t menulogic_StandingsColumn(uint32_t screenIndex);
int menulogic_StandingsScreen(MENU_SCREEN* screen);

// The ladder: the level shown (a result row 0..3) and its page.
struct MENULOGIC_LADDER {
  int16_t level;
  int16_t page;  // first group shown
};
extern MENULOGIC_LADDER menulogic_Ladder;
// The levels that can be shown: the result rows up to the current one
// (never past the last row).
uint32_t menulogic_LadderLevelEnd();
// The race line of a pairing: "%d/%d" of (races run + 1, 2 x races to win
// - 1); false when it is not shown (one win needed, or more races run than
// wins needed).
bool menulogic_LadderRaceLine(uint32_t racesToWin, uint32_t racesInRow, char* out, uint32_t size);
struct MENULOGIC_LADDER_ROW {
  const EVENT_DRIVER* driver;
  uint32_t group;       // 0-based group number
  bool groupStart;      // the first row of its group
  uint32_t groupSize;
  bool winner;          // the row entry's races-won flag
  // The stage time of the driver's latest race of the row (EVENT_TIME_NONE
  // before the first or without a finish), in colour 16 when it is the best
  // of the group, else 17.
  uint32_t time;
  uint32_t colour;
};
// The rows of a page of a level: up to 8, from group page on. Returns the
// count; *groups gets the level's group count.
uint32_t menulogic_LadderRows(uint32_t level, uint32_t page, MENULOGIC_LADDER_ROW rows[MENULOGIC_LADDER_PAGE_ROWS],
                              uint32_t* groups);
// Groups a page holds for a group size.
uint32_t menulogic_LadderGroupsPerPage(uint32_t groupSize);
int menulogic_LadderDraw(int32_t x, int32_t y);
int menulogic_LadderScreen(MENU_SCREEN* screen);
