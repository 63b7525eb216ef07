// Race services around the fixed tick: the split of the screen into views
// by the number of humans and each view's owner car, the weather field
// around each car, and the index of the finishing-time comment.
#pragma once

#include <cstdint>

#include "Source/g_gamelogic.h"
#include "Source/g_main.h"

enum { RACE_FINISH_CUES = 9, RACE_FINISH_CUE_BASE = 284 };
extern const uint8_t game_FinishCueTable[RACE_FINISH_CUES];

// Views for h human cars: 1 (none), 1, 2, 4 (three or four); 0 for five or more.
uint32_t game_ViewsForHumans(uint32_t humans);

// Counts the human cars of the player array and stores the view count.
// 1, or 0 with "Too many human players in race" and the count unchanged.
int game_ViewsSplit();

// The owner car of each of the views: the humans in array order, then the
// computer and remote cars; null where no car is left (a free camera).
void game_ViewOwners(CAR* owners[GAME_VIEW_COUNT], uint32_t viewCount);

// The weather around each car, every tick.
struct RACE_WEATHER {
  float direction[3];   // horizontal unit vector (x, 0, z)
  float strength;       // wind scale x s / 13
  float precipitation;  // precipitation switch x s / 13
};
extern RACE_WEATHER game_Weather[GAME_MAX_CARS];
int game_WeatherUpdate();

// The finish cue index (0..8) of a finish time against the car's reference
// time (both 1/100 s): (10 d + 205) / 210 with d the per-mille difference,
// in signed 64-bit arithmetic; a reference of 0 gives 0.
uint32_t game_FinishCueIndex(uint32_t finish, uint32_t reference);

// The finishing comment of a car: once the car has finished, some view
// watches it and more than 1 s of race time has passed since its finish,
// the sample (284 + the cue table entry of its finish against its
// reference time for the current track, laps, direction, level and light)
// is returned and the car's cue flag set; 0 otherwise. A level index above
// the table's five counts as the last.
enum : uint32_t { RACE_FINISH_CUE_DELAY = 10000 };  // race time, 0.1 ms
uint32_t game_RaceCue(CAR* car, bool watched);
