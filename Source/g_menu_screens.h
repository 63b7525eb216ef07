// The front end's screen table: screens 0..28 by id, and the screens that
// are only reached through links (name entry, options, quit confirms and
// the copies whose links end in back). Handlers and element lists belong to
// the screens' own modules; this is the graph the menu loop walks.
#pragma once

#include <cstdint>

#include "Source/g_menu.h"

enum : uint32_t {
  MENU_SCREEN_CAR = 0,
  MENU_SCREEN_SETUP = 1,
  MENU_SCREEN_SAVED_GAMES = 2,
  MENU_SCREEN_SAVE = 3,
  MENU_SCREEN_LADDER1 = 4,
  MENU_SCREEN_LADDER2 = 5,
  MENU_SCREEN_LADDER3 = 6,
  MENU_SCREEN_LINEUP1 = 7,
  MENU_SCREEN_LINEUP2 = 8,
  MENU_SCREEN_LOCATION = 9,
  MENU_SCREEN_LOCATION2 = 10,
  MENU_SCREEN_LOCATION4 = 11,
  MENU_SCREEN_MAIN = MENU_MAIN,
  MENU_SCREEN_REPAIR = 13,
  MENU_SCREEN_STAGE = 14,
  MENU_SCREEN_STAGE2 = 15,
  MENU_SCREEN_STANDINGS1 = 16,
  MENU_SCREEN_STANDINGS2 = 17,
  MENU_SCREEN_STANDINGS3 = 18,
  MENU_SCREEN_STANDINGS4 = 19,
  MENU_SCREEN_DVLIMWOS = 20,
  MENU_SCREEN_KTCIMWS = 21,
  MENU_SCREEN_KTCIMWOS = 22,
  MENU_SCREEN_KTCCIMWS = 23,
  MENU_SCREEN_KTCCIMWOS = 24,
  MENU_SCREEN_KTTIMWS = 25,
  MENU_SCREEN_KTTIMWOS = 26,
  MENU_SCREEN_START = 27,
  MENU_SCREEN_LIST = 28,
  MENU_SCREEN_TROPHY = 29,  // the trophy grid, also shown at the end of an event
  MENU_SCREEN_COUNT = 30,
  // Room for the links that the saved-game and stage handlers build.
  MENU_RUNTIME_LINKS = 16,
};

// The table by screen id.
extern MENU_SCREEN* const menu_ScreenTable[MENU_SCREEN_COUNT];

// Screens reached only through links.
extern MENU_SCREEN menu_NameEntryDuel, menu_NameEntry, menu_NameEntryKtc, menu_NameEntryKtcc, menu_NameEntryKtt;
extern MENU_SCREEN menu_Options, menu_SoundOptions, menu_DisplayOptions, menu_Controls, menu_KeyBinding,
    menu_AxisCurve, menu_Credits, menu_QuitConfirm, menu_EventQuitConfirm;
// The trophy grid (the table's last screen; also reached from the best times).
extern MENU_SCREEN menu_Trophy;
// The championship branch, entered from the main menu's championship item:
// kind, players, mode, class, the chosen cup, location, levels, best times,
// the driver roster and a driver's profile.
extern MENU_SCREEN menu_ChampionshipKind, menu_Players, menu_CupMode, menu_CupClass, menu_CupList,
    menu_LocationChoice, menu_Level, menu_LevelMixed, menu_BestTimes, menu_DriverProfile, menu_DriverList;
extern MENU_SCREEN menu_CarCopy, menu_LocationCopy, menu_SetupCopy, menu_StageCopy, menu_LadderCopy,
    menu_StandingsCopy[4];

// Every screen record: the table's, then the linked ones.
extern MENU_SCREEN* const menu_AllScreens[];
extern const uint32_t menu_AllScreenCount;

// Hands the table and the quit-confirm screen to the menu loop.
void menu_ScreensInstall();
