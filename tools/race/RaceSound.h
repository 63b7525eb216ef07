// The sound of a headless race: the race runs tick by tick while the game
// audio hears it from behind one car (the leader by default) through the
// sound driver chosen (the DirectSound one by default) over the null
// output, and the mix is written to a WAV file. The WAV starts with the
// countdown (its start signal at 6 s);
// the co-driver speaks from the English language pack beside the data
// ("<data root>/Languages/English.KTLanguage"), when there is one.
#pragma once

#include <cstdint>
#include <string>

#include "tools/race/RaceRun.h"

struct RACESOUND_SETUP {
  std::string wavPath;
  std::string package;  // the demo data package ("Data/KvollTrenbok.DTA")
  int32_t listener = -1;  // the car heard from; -1 the leader of each moment
  float seconds = 20.0f;  // of race after the start signal
  // The sound driver: its list name ("Direct Sound 3D") or short name (ds,
  // ds3d, a12, a20, eax, none); empty: "Direct Sound".
  std::string driver;
};

// 1, or 0 with a message in *error.
int racesound_Render(const RACERUN_SETUP& race, const RACESOUND_SETUP& sound, std::string* error);

// The sound of a race played in a window: the game audio on the output the
// program chose, each view heard from its camera (without one, from behind
// car listener; -1: the leader). Fills in
// the hooks' sound frame and sample calls; the caller then runs the race
// with them. 1, or 0 with a message in *error.
int racesound_LiveBegin(const RACERUN_SETUP& race, const std::string& package, int32_t listener,
                        GAME_RACE_HOOKS* hooks, std::string* error);
void racesound_LiveEnd();
