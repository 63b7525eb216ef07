// The event platform of the game program: the game's own services for
// the event logic and the script loop (script files from the main
// package, the menus, the main view, game audio, saved replays and the
// replay header), and the race with humans or the demo race through the
// race loader (g_gamelogic_runload, whose display entries the platform
// shell installs). The cut scenes, the
// logo and closing movies and the shell's shut-down belong to the platform
// shell, which adds them to this table before it calls game_Main.
#pragma once

#include "Source/g_eventlogic.h"

EVENT_PLATFORM event_PlatformGame();

// The null race: every car of the race finishes in its computed stage
// time. Events run without a screen (tools, tests) choose it as their race.
int event_RaceComputedTimes();

// The game's platform without a screen, game audio or menu system: menus
// answered by menuRun, races of computed times, the clock timeSeconds.
EVENT_PLATFORM event_PlatformGameHeadless(int (*menuRun)(uint32_t screen), uint32_t (*timeSeconds)());
