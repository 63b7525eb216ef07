// Selectors, the menu input bits and the menu sound cues: one selection
// index per screen, stepped by the direction inputs with wrap-around or
// clamping, skipping dummy items, marked by the selected flag.
#pragma once

#include <cstdint>

#include "Source/g_menu.h"

enum : uint32_t {
  MENU_INPUT_LEFT = 1u << 24,
  MENU_INPUT_RIGHT = 1u << 25,
  MENU_INPUT_UP = 1u << 26,
  MENU_INPUT_DOWN = 1u << 27,
  MENU_INPUT_SELECT = 1u << 28,
  MENU_INPUT_BACK = 1u << 29,
  MENU_INPUT_QUIT_ACTION = 31,
};
// Sound cues of menu_Sound.
enum : uint32_t {
  MENU_CUE_MAIN = 0,
  MENU_CUE_LIST = 1,
  MENU_CUE_VALUE = 2,
  MENU_CUE_CHOICE = 3,
  MENU_CUE_SETUP = 4,
  MENU_CUE_RACE_MENU = 5,
  MENU_CUE_REFUSED = 6,
  MENU_CUES = 7
};
enum : uint32_t { MENU_SAMPLE_END = 230, MENU_SAMPLE_KEY = 219, MENU_SAMPLE_REFUSED = 226 };

// The sample of a cue; 0 for none.
uint32_t menu_CueSample(uint32_t cue);
// Plays a cue's sample through the menu hooks; other cues play nothing.
void menu_Sound(uint32_t cue);
// Plays a sample at the menu volume.
void menu_SamplePlay(uint32_t sample);

// Up (repeat bit 26) steps back, else down (27) forward, wrapping within
// first..end-1, with the cue. Unchanged and silent while leaving, or with
// no room (end <= first gives first).
int16_t menu_StepUpDown(int16_t index, int16_t first, int16_t end, uint32_t cue);
// Left (24) back, right (25) forward; the pressed mask when usePressed.
int16_t menu_StepLeftRight(int16_t index, int16_t first, int16_t end, uint32_t cue, int usePressed);
// As menu_StepLeftRight on the repeat mask, but clamped: a step past a
// limit plays MENU_CUE_REFUSED and keeps the index.
int16_t menu_StepLeftRightClamp(int16_t index, int16_t first, int16_t end, uint32_t cue);
// Marks the selected element of count elements starting at list[0]
// (numbered from first) and clears the others; dummies are left alone.
// 0 after a report when the range holds an end or a box or image.
int menu_SetShade(MENU_ELEMENT* list, uint32_t first, uint32_t count, uint32_t selected);

// The selector of a screen over its list B: steps with the cue, moving on
// past dummy items in the direction of travel (at most the item count of
// times, and only after a real step), then marks the selection. A list of
// only dummies leaves the selection where it was.
int menu_Selector(MENU_SCREEN* screen, MENU_ELEMENT* listB, uint16_t* selection, uint32_t cue);
// Whether select was pressed this frame with no fade or leave under way.
bool menu_SelectPressed();
// The menu input the selectors read.
const INPUT_STATE& menu_InputGet();
