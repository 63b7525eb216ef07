// The race loader of the event logic: for a race with humans or a demo
// race, the player array of the current race slots, the views, the 2D
// layer, the track with its racing line, the cars' sounds and models, the
// race resources and the views' display, force feedback around the race
// event, and everything freed again after it (event_Race's race steps; the
// game program fills it into its event platform as raceRun).
//
// What is loaded for display is reached through GAME_RACE_LOADER: the game
// program fills every entry, a headless race only the track's files, so
// that its race stays a simulation alone. A missing entry does nothing and
// succeeds; the player array and the track's files have defaults.
#pragma once

#include <cstdint>

struct CAR;

struct GAME_RACE_LOADER {
  // The player array (null: game_PlayersAllocPlatform/FreePlatform).
  int (*playersAlloc)(CAR** players, uint32_t n);
  int (*playersFree)(CAR* players);
  int (*initPlatform)();  // the 2D layer of the race (game_InitPlatform)
  // The track of catalogue index trackIndex in the event's light: its files
  // (null: gfx_TrackDataLoadPlatform) and its world for display.
  int (*trackLoad)(uint32_t trackIndex);
  void (*trackFree)();
  // The race's sounds of the track and of car i.
  int (*audioTrackInit)(uint32_t trackId, uint32_t cars);
  int (*audioCarInit)(uint32_t carId, uint32_t i);
  void (*audioFree)();
  // Car i's model for its driver's car, colour and tyres.
  int (*carModelLoad)(uint32_t i);
  void (*carModelsFree)();
  // The race's resources (effects, display pictures) and its views.
  int (*resourcesInit)();
  void (*resourcesFree)();
  int (*viewsCreate)();
  void (*viewsFree)();
  void (*ffInit)();
  void (*ffShutdown)();
  // Called once the cars are set up, before the race event: the caller's
  // own set-up of the humans' cars (their layouts, a headless runner's
  // observer).
  void (*playersReady)(CAR* cars, uint32_t count);
};

// Installs the loader (copied); null clears it.
void game_RaceLoaderSet(const GAME_RACE_LOADER* loader);
const GAME_RACE_LOADER& game_RaceLoader();

// The race of the current race slots from the player array to its release
// (the event platform's raceRun). 1, or 0 after a trace line when a step
// failed or the race event failed.
int game_RaceLoad();
// The same a step at a time, for a caller that runs the race event's
// parts itself: everything up to the race event (1, or 0 after a trace
// line with nothing left loaded but the track), and everything after it.
int game_RaceLoadBegin();
void game_RaceLoadEnd();
// What the race loaded for display and sound, and the track's files (the
// event platform's raceResourcesFree: kept until the next load).
void game_RaceLoadedFree();

// The race event's cars (the event platform's carsLoad and carsFree): each
// car set up from its catalogue record, its driver's colour and the
// track's tyres, humans with the first player's transmission. 1, or 0
// after a report.
int game_RaceCarsLoad();
int game_RaceCarsFree();
