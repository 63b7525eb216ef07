// The race as the game program shows it: the race loader's display and
// sound entries (the track's world in the event's light, the cars' models
// through the car handles, the 2D layer, fonts and the race display's
// texts, the effects, one engine camera per view and force feedback), and
// the race run's frame routine and hooks (the 3D pass of the views, the
// race display per view, the 2D pass and the present, game_FrameEnd), with
// the race event's in-race menu loop.
#pragma once

#include <cstdint>

#include "PC/Source/Game/game_RaceLoops.h"
#include "Source/g_gamelogic_run.h"
#include "Source/g_gamelogic_runload.h"

struct CAR;
struct RACE_MENU;

// The loader entries of the game program.
GAME_RACE_LOADER game_RaceLoaderGame();
// The race run's hooks of the game program: the game clock, the devices,
// the cameras, the frame routine, the in-race menu, the CD music; the
// network service stays the caller's to add.
GAME_RACE_HOOKS game_RaceHooksGame();

// The humans' input recorded into the race's replay and played back from
// it (a playback whose recording ends leaves the race), added to the input
// hooks already installed.
void game_RaceInputHooksInstall();

// The 2D layer, the fonts and the race display's texts started (again, after
// the track load made the device's textures afresh), and stopped. 1, or 0
// after a report.
int game_RaceTwoDStart();
void game_RaceTwoDStop();

// One frame of the race: every view's scene and the race display over it,
// the screen fade, then game_FrameEndPlatform presents it. intro: the
// introduction's frame (the line-up, no per-view display). 1, or 0 when
// it could not be drawn.
int game_FrameEnd(bool intro);
// The race display of the frame over the views' scenes, queued for the 2D
// pass: per mode (the race display of each view and the race's overlays,
// the playback's overlays, the demo's caption), the standings board and
// read-out, the page of a loop over the race, the screen fade. owners[v]:
// the player whose car view v shows.
struct GAME_VIEW;
void game_RaceDisplay(GAME_VIEW* raceViews, CAR* const* owners, uint32_t views, bool intro);

// The race event's loops over the race (the in-race menu, the pause, the
// replay offer, the network pause page) and the pages they show are in
// game_RaceLoops.h.

// Frames drawn by game_FrameEnd since the race's views were created, and of
// them those with the in-race menu open.
extern uint32_t game_RaceFrames, game_RaceMenuFrames;
