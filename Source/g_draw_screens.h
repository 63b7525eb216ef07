// The race display's resource screens: screens without elements, links or
// handler that the race enters so that the display's texts (font bank 2,
// the small font; bank 3, the large digits) and images exist while it
// draws. One per stage of a race: before the start, the race, the
// playback, the demo and the in-race menu.
#pragma once

#include <cstdint>

#include "Source/g_menu.h"

enum : uint32_t {
  DRAW_SCREEN_PRERACE = 0,  // the race run's screen ids (RACE_SCREEN_*)
  DRAW_SCREEN_RACE = 1,
  DRAW_SCREEN_REPLAY = 2,
  DRAW_SCREEN_DEMO = 3,
  DRAW_SCREEN_RACE_MENU = 4,
  DRAW_SCREEN_COUNT = 5
};
enum : uint16_t { DRAW_FONT_SMALL = 2, DRAW_FONT_DIGITS = 3 };
// The most text handles a screen prepares (the replay's); the font
// layer's pool of prepared texts holds at least these.
enum : uint32_t { DRAW_SCREEN_TEXTS_MOST = 140 };

// The screen records by id.
MENU_SCREEN* draw_ScreenGet(uint32_t screen);

// Each enters its screen and returns 1: a text or image that could not be
// made is reported here once, and the element that needs it later draws
// without it.
int draw_PreRaceScreenEnter();
int draw_RaceScreenEnter();
int draw_ReplayScreenEnter();
int draw_RavaScreenEnter();
int draw_RaceMenuScreenEnter();
// By id (the race run's screen hook): 0 with a report for an unknown id.
int draw_ScreenEnter(uint32_t screen);
