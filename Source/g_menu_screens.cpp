// The front end's screens and their links. A null link ends the menu run;
// menu_LinkBack acts as the back button. Screens without a links pointer
// are single-screen runs. The links of the set-up, saved-game and stage
// screens are filled by their handlers.
#include "Source/g_menu_screens.h"

#include <iterator>

namespace {

// Defines the graph of menu screens as static records that point at each other through link
// arrays. The position in a link array is the item number, and the last number of a record is how
// many links it has. Screens with an id are found through menu_ScreenTable, while the rest are
// reached by following links. Several screens exist twice, once for a run of their own and once as
// a copy whose way out is back. menu_ScreensInstall must hand the table over before screens can be
// looked up by id.
MENU_SCREEN* const kBack[] = {&menu_LinkBack};

// Built by the handlers at run time.
MENU_SCREEN* g_setupLinks[MENU_RUNTIME_LINKS];
// Starts all null with a link count of 0 in g_savedGames, so no link counts until both are filled
// in.
MENU_SCREEN* g_savedGameLinks[MENU_RUNTIME_LINKS];
MENU_SCREEN* g_stageLinks[MENU_RUNTIME_LINKS];

MENU_SCREEN g_car = {8, nullptr, nullptr, 0};
// The count is already 2 while g_setupLinks starts out null, so until the handler stores its links
// both items would end the run.
MENU_SCREEN g_setup = {9, nullptr, g_setupLinks, 2};  // items 277, 155
MENU_SCREEN g_savedGames = {1, nullptr, g_savedGameLinks, 0};
// Back rather than a fixed target, because more than one event menu links here and each must get
// its own player back.
MENU_SCREEN g_save = {1, nullptr, kBack, 1};
MENU_SCREEN g_ladder1 = {10, nullptr, nullptr, 0};
MENU_SCREEN g_ladder2 = {10, nullptr, nullptr, 0};
MENU_SCREEN g_ladder3 = {10, nullptr, nullptr, 0};
MENU_SCREEN g_lineup1 = {10, nullptr, nullptr, 0};
MENU_SCREEN g_lineup2 = {10, nullptr, nullptr, 0};

// Item 0 goes to the car screen proper, which has no links of its own, and item 1 to the copy,
// which returns here through back.
MENU_SCREEN* const kLocationLinks[] = {&g_car, &menu_CarCopy};
MENU_SCREEN g_location = {1, nullptr, kLocationLinks, 2};
MENU_SCREEN g_location2 = {1, nullptr, nullptr, 0};
MENU_SCREEN g_location4 = {1, nullptr, nullptr, 0};

MENU_SCREEN* const kMainLinks[] = {&menu_NameEntryDuel, &menu_ChampionshipKind, &menu_Options, &menu_Credits,
                                   &menu_QuitConfirm};
MENU_SCREEN g_main = {1, nullptr, kMainLinks, 5};
MENU_SCREEN g_repair = {9, nullptr, nullptr, 0};

// Uses the copy because its single link is back; g_setup takes its links from the run-time array
// instead.
MENU_SCREEN* const kStage2Links[] = {&menu_SetupCopy};
MENU_SCREEN g_stage = {2, nullptr, g_stageLinks, 0};
MENU_SCREEN g_stage2 = {2, nullptr, kStage2Links, 1};

MENU_SCREEN g_standings1 = {15, nullptr, nullptr, 0};
MENU_SCREEN g_standings2 = {14, nullptr, nullptr, 0};
MENU_SCREEN g_standings3 = {10, nullptr, nullptr, 0};
MENU_SCREEN g_standings4 = {10, nullptr, nullptr, 0};

// The event menus between races, by item: 503 save, 502 go on (ends the
// run), 504-506 standings, 507 ladder, 508 quit the event.
MENU_SCREEN* const kDvLinks[] = {nullptr, &menu_StandingsCopy[0], &menu_LadderCopy, &menu_EventQuitConfirm};
// Saving comes first here, so every later item sits one place higher than in kWithoutSaveLinks:
// going on is item 1 here and item 0 there. Keep each array in the order of its screen's items.
MENU_SCREEN* const kWithSaveLinks[] = {&g_save, nullptr, &menu_StandingsCopy[0], &menu_LadderCopy,
                                       &menu_EventQuitConfirm};
MENU_SCREEN* const kWithoutSaveLinks[] = {nullptr, &menu_StandingsCopy[0], &menu_LadderCopy,
                                          &menu_EventQuitConfirm};
// This event has three standings pages and no ladder. The pages are linked in the order 3, 1, 0,
// so the item number is not the index into menu_StandingsCopy.
MENU_SCREEN* const kKttWithSaveLinks[] = {&g_save,
                                          nullptr,
                                          &menu_StandingsCopy[3],
                                          &menu_StandingsCopy[1],
                                          &menu_StandingsCopy[0],
                                          &menu_EventQuitConfirm};
MENU_SCREEN* const kKttWithoutSaveLinks[] = {nullptr, &menu_StandingsCopy[3], &menu_StandingsCopy[1],
                                             &menu_StandingsCopy[0], &menu_EventQuitConfirm};
MENU_SCREEN g_dvlimwos = {1, nullptr, kDvLinks, 4};
// The link count is written by hand and must change with the array: 5 with the save item, 4
// without it.
MENU_SCREEN g_ktcimws = {1, nullptr, kWithSaveLinks, 5};
MENU_SCREEN g_ktcimwos = {1, nullptr, kWithoutSaveLinks, 4};
MENU_SCREEN g_ktccimws = {1, nullptr, kWithSaveLinks, 5};
MENU_SCREEN g_ktccimwos = {1, nullptr, kWithoutSaveLinks, 4};
MENU_SCREEN g_kttimws = {1, nullptr, kKttWithSaveLinks, 6};
MENU_SCREEN g_kttimwos = {1, nullptr, kKttWithoutSaveLinks, 5};

MENU_SCREEN g_start = {11, nullptr, nullptr, 0};
// Slot 28 of the table, the id that menu_RunList starts.
MENU_SCREEN g_list = {12, nullptr, nullptr, 0};

// Options: sound, display, controls, back.
MENU_SCREEN* const kOptionsLinks[] = {&menu_SoundOptions, &menu_DisplayOptions, &menu_Controls, &menu_LinkBack};
// Quit confirms: item 0 refuses (back), item 1 confirms (ends the run).
MENU_SCREEN* const kConfirmLinks[] = {&menu_LinkBack, nullptr};
MENU_SCREEN* const kLocationCopyLinks[] = {&menu_CarCopy, &menu_LinkBack};

// The championship branch. Kind: championship, time attack, time attack
// for 2 to 4, best times, drivers, back. The chosen cup's continue leads to
// its class's name entry (set by its handler).
MENU_SCREEN* const kKindLinks[] = {&menu_CupMode, &menu_NameEntry, &menu_Players, &menu_BestTimes, &menu_DriverList,
                                   &menu_LinkBack};
// The three player counts share one target, so the link alone does not tell which was chosen.
MENU_SCREEN* const kPlayersLinks[] = {&menu_NameEntry, &menu_NameEntry, &menu_NameEntry, &menu_LinkBack};
// The mixed cup goes straight to its level screen; the other choice passes through the class
// screen first.
MENU_SCREEN* const kCupModeLinks[] = {&menu_LevelMixed, &menu_CupClass, &menu_LinkBack};
MENU_SCREEN* const kCupClassLinks[] = {&menu_Level, &menu_Level, &menu_Level, &menu_LinkBack};
// Unlike its neighbours this array is not const, because slot 0 is replaced at run time;
// menu_NameEntry is only the starting value.
MENU_SCREEN* g_cupListLinks[] = {&menu_NameEntry, &menu_LinkBack};
MENU_SCREEN* const kLocationChoiceLinks[] = {&menu_CupList, &menu_CupList, &menu_CupList, &menu_CupList,
                                             &menu_CupList, &menu_CupList, &menu_LinkBack};
// Shared by menu_Level and menu_LevelMixed, so a change here alters both paths.
MENU_SCREEN* const kLevelLinks[] = {&menu_LocationChoice, &menu_LocationChoice, &menu_LocationChoice, &menu_LinkBack};
// Items 0 to 3 end the run, item 4 opens the trophy grid and item 5 goes back.
MENU_SCREEN* const kBestTimesLinks[] = {nullptr, nullptr, nullptr, nullptr, &menu_Trophy, &menu_LinkBack};
MENU_SCREEN* const kProfileLinks[] = {nullptr, &menu_LinkBack};
MENU_SCREEN* const kDriverListLinks[] = {&menu_DriverProfile};

}  // namespace

MENU_SCREEN menu_NameEntryDuel = {1, nullptr, nullptr, 0};
MENU_SCREEN menu_NameEntry = {1, nullptr, nullptr, 0};
MENU_SCREEN menu_NameEntryKtc = {1, nullptr, nullptr, 0};
MENU_SCREEN menu_NameEntryKtcc = {1, nullptr, nullptr, 0};
MENU_SCREEN menu_NameEntryKtt = {1, nullptr, nullptr, 0};
MENU_SCREEN menu_Options = {1, nullptr, kOptionsLinks, 4};
MENU_SCREEN menu_SoundOptions = {1, nullptr, nullptr, 0};
MENU_SCREEN menu_DisplayOptions = {1, nullptr, nullptr, 0};
MENU_SCREEN menu_Controls = {1, nullptr, nullptr, 0};
MENU_SCREEN menu_KeyBinding = {1, nullptr, nullptr, 0};
MENU_SCREEN menu_AxisCurve = {1, nullptr, nullptr, 0};
MENU_SCREEN menu_Credits = {1, nullptr, kBack, 1};
MENU_SCREEN menu_QuitConfirm = {1, nullptr, kConfirmLinks, 2};
MENU_SCREEN menu_EventQuitConfirm = {1, nullptr, kConfirmLinks, 2};

// The one screen in the id table that is not local to this file, since the best times link to it
// as well.
MENU_SCREEN menu_Trophy = {1, nullptr, kBack, 1};
MENU_SCREEN menu_ChampionshipKind = {1, nullptr, kKindLinks, 6};
MENU_SCREEN menu_Players = {1, nullptr, kPlayersLinks, 4};
MENU_SCREEN menu_CupMode = {1, nullptr, kCupModeLinks, 3};
MENU_SCREEN menu_CupClass = {1, nullptr, kCupClassLinks, 4};
// Both links are counted from the start, so replacing slot 0 needs no change to the count.
MENU_SCREEN menu_CupList = {1, nullptr, g_cupListLinks, 2};
MENU_SCREEN menu_LocationChoice = {1, nullptr, kLocationChoiceLinks, 7};
MENU_SCREEN menu_Level = {1, nullptr, kLevelLinks, 4};
MENU_SCREEN menu_LevelMixed = {1, nullptr, kLevelLinks, 4};
MENU_SCREEN menu_BestTimes = {1, nullptr, kBestTimesLinks, 6};
MENU_SCREEN menu_DriverProfile = {1, nullptr, kProfileLinks, 2};
MENU_SCREEN menu_DriverList = {1, nullptr, kDriverListLinks, 1};

// A record holds a single links pointer, so a screen that must end a run in one place and return
// in another needs two records. The copies repeat the first number of their originals, 8 for the
// car screen, and the two must be kept equal.
MENU_SCREEN menu_CarCopy = {8, nullptr, kBack, 1};
MENU_SCREEN menu_LocationCopy = {1, nullptr, kLocationCopyLinks, 2};
MENU_SCREEN menu_SetupCopy = {9, nullptr, kBack, 1};
MENU_SCREEN menu_StageCopy = {2, nullptr, kBack, 1};
MENU_SCREEN menu_LadderCopy = {10, nullptr, kBack, 1};
// Index k matches the standings screen numbered k + 1, so index 0 carries 15 as g_standings1 does.
MENU_SCREEN menu_StandingsCopy[4] = {
    {15, nullptr, kBack, 1}, {14, nullptr, kBack, 1}, {10, nullptr, kBack, 1}, {10, nullptr, kBack, 1}};

// The order must follow the MENU_SCREEN ids, as the position is the id: slot 12 is g_main and slot
// 28 is g_list. Too many entries fail to compile, but a missing one shifts those after it and
// leaves a null at the end.
MENU_SCREEN* const menu_ScreenTable[MENU_SCREEN_COUNT] = {
    &g_car,        &g_setup,      &g_savedGames, &g_save,      &g_ladder1,     &g_ladder2,
    &g_ladder3,    &g_lineup1,    &g_lineup2,    &g_location,  &g_location2,   &g_location4,
    &g_main,       &g_repair,     &g_stage,      &g_stage2,    &g_standings1,  &g_standings2,
    &g_standings3, &g_standings4, &g_dvlimwos,   &g_ktcimws,   &g_ktcimwos,    &g_ktccimws,
    &g_ktccimwos,  &g_kttimws,    &g_kttimwos,   &g_start,     &g_list,       &menu_Trophy,
};

// Repeats the 30 table entries in the same order, then adds the 34 screens known only through
// links. A new screen has to be added here by hand, and to the table too if it has an id.
MENU_SCREEN* const menu_AllScreens[] = {
    &g_car,        &g_setup,      &g_savedGames, &g_save,      &g_ladder1,     &g_ladder2,
    &g_ladder3,    &g_lineup1,    &g_lineup2,    &g_location,  &g_location2,   &g_location4,
    &g_main,       &g_repair,     &g_stage,      &g_stage2,    &g_standings1,  &g_standings2,
    &g_standings3, &g_standings4, &g_dvlimwos,   &g_ktcimws,   &g_ktcimwos,    &g_ktccimws,
    &g_ktccimwos,  &g_kttimws,    &g_kttimwos,   &g_start,     &g_list,       &menu_Trophy,
    &menu_NameEntryDuel, &menu_NameEntry, &menu_NameEntryKtc, &menu_NameEntryKtcc, &menu_NameEntryKtt,
    &menu_Options, &menu_SoundOptions, &menu_DisplayOptions, &menu_Controls, &menu_KeyBinding,
    &menu_AxisCurve, &menu_Credits, &menu_QuitConfirm, &menu_EventQuitConfirm,
    &menu_CarCopy, &menu_LocationCopy, &menu_SetupCopy, &menu_StageCopy, &menu_LadderCopy,
    &menu_StandingsCopy[0], &menu_StandingsCopy[1], &menu_StandingsCopy[2], &menu_StandingsCopy[3],
    &menu_ChampionshipKind, &menu_Players, &menu_CupMode, &menu_CupClass, &menu_CupList, &menu_LocationChoice,
    &menu_Level, &menu_LevelMixed, &menu_BestTimes, &menu_DriverProfile, &menu_DriverList,
};
// The header declares the array without a size, so other modules cannot work out the length and
// need this value, 64 at present.
const uint32_t menu_AllScreenCount = static_cast<uint32_t>(std::size(menu_AllScreens));

// Only the table and the quit confirm are passed; the other linked screens are found through the
// pointers in the records.
void menu_ScreensInstall() { menu_ScreensSet(menu_ScreenTable, MENU_SCREEN_COUNT, &menu_QuitConfirm); }
