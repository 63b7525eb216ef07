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
