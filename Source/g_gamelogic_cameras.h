// The race views' cameras every tick: the players' camera buttons (the next
// car to watch, the previous and next camera mode, the rear view), the
// modes the race forces (introduction, countdown) or the car's state forces
// (upside down), the cars' display codes per view and their draw priorities.
#pragma once

#include <cstdint>

enum : uint32_t {
  RACE_BUTTON_REAR_VIEW = 17,  // held: the rear view
  RACE_BUTTON_NEXT_CAR = 18    // watch the next car
};

// Bits of CAR::flags the views read.
enum : uint32_t {
  CAR_FLAG_ABSENT = 1u << 0,      // not in the race: never watched nor shown
  CAR_FLAG_DISPLAY_MARK = 1u << 1  // shown with display code 6
};

// The draw priority of every car and of the views' watched cars for a
// "GfxCarDetail" value (0 "VeryLow" .. 3 "High"; above: as 3).
uint32_t game_CarPriority(uint32_t carDetail, bool watched);

// The effective camera mode of a view: the forced mode when it is 9 or 10,
// else the chosen mode; an upside-down watched car forces 8 outside the
// spectator mode, whose sub-mode becomes 11 (unless it is 8 or 9); the rear
// view button held forces 11. subMode is read and written in mode 6 only.
uint32_t game_EffectiveCameraMode(uint32_t forcedMode, uint32_t chosenMode, bool upsideDown, bool rearHeld,
                                  uint32_t* subMode);

// Every tick: each race view (game_Globals.views, viewCount) runs its
// camera for the race clock (0.1 ms) and dt seconds; a view without an
// owner is a free camera.
void game_CamerasUpdate(uint32_t forcedMode, uint32_t clock, double dt);
