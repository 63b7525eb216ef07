// The race event: one race of an event from the set-up cars to the settled
// damage, with the playbacks after a finished race and the runs after a
// restart; and the state of the in-race menu's pages as the event sees
// them (what each item shows, which are enabled, what a button does and
// what a changed page writes back into the preferences).
#pragma once

#include <cstdint>

struct CAR;

// What the event repeats: the race run and the recording around it (null
// entries: game_RaceRun, replay_Begin, replay_End), for tests.
struct RACE_EVENT_SERVICES {
  int32_t (*run)();
  int (*replayBegin)();
  int (*replayEnd)();
};
void game_RaceEventServicesSet(const RACE_EVENT_SERVICES* services);

// 1 done, 0 when a race run failed (after the cars were freed).
int game_RaceEvent();

// The initials of a player name: the first capital A-Z, then the last
// capital after it; 0 where there is none.
void game_Initials(const char* name, char initials[2]);

// The race progress of the player array into the event's race cars
// (race time, best lap, finished, checkpoints), then the finish times
// recorded (event_FinishTimesRecord). The race run's finish hook.
void game_FinishTimesFromCars();

// ---------------------------------------------------------------------------
// The in-race menu.
enum {
  RACE_MENU_ITEMS = 16,
  RACE_MENU_KIND_ACTION = 0,
  RACE_MENU_KIND_RANGE = -1,
  RACE_MENU_KIND_TEXT = -2
};
enum { RACE_PAGE_MAIN = 0, RACE_PAGE_OPTIONS, RACE_PAGE_GRAPHICS, RACE_PAGE_SOUND, RACE_PAGE_DISPLAY,
       RACE_PAGE_CAMERAS, RACE_PAGES };

struct RACE_MENU_ITEM {
  uint32_t text;
  uint32_t enabled;
  int32_t kind;
  int32_t value;
  uint32_t rest[4];  // choice texts; range minimum, maximum, suffix, step
};
struct RACE_MENU {
  uint32_t title;
  int32_t selected;
  uint32_t count;
  RACE_MENU_ITEM items[RACE_MENU_ITEMS];
};
extern RACE_MENU game_RaceMenus[RACE_PAGES];

struct RACE_MENU_STATE {
  uint32_t page;
  uint32_t stack[2];
  uint32_t depth;
  uint32_t changed;  // the current page was changed
};
extern RACE_MENU_STATE game_RaceMenuState;

// Opens the menu on the main page.
void game_RaceMenuOpen();
// Refreshes every page from the race state and the preferences (display
// layout flags: bits 2, 4, 8 and 16 enable the driving aid and three flag items).
void game_RaceMenuRefresh(uint32_t layoutFlags);
// One pressed button (23 menu, 24 left, 25 right, 26 up, 27 down, 28
// select, 29 back): RACE_MENU_STAY to stay open, 0 close, 2 leave,
// 3 restart.
enum { RACE_MENU_STAY = -100 };
int32_t game_RaceMenuButton(uint32_t button);
// Writes the current page back into the preferences (after a change).
void game_RaceMenuWriteBack();
