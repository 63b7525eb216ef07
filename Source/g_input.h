// The game's side of the input: once per simulation tick of a race and once
// per menu frame it reads the devices, fills each local human's input
// record (or the front end's) from the player's control layout, fits race
// input to the replay stream, shapes the axes with the response curve,
// keeps the button masks with auto-repeat, and turns actions into the car's
// steering, pedals, handbrake and gear shifts.
#pragma once

#include <cstdint>

#include "PC/Source/Input/InputState.h"

struct CAR;

// input_ReadAll flags.
enum : uint32_t { INPUT_READ_RACE = 0x1u, INPUT_READ_REFRESH = 0x2u };

extern uint32_t input_StandingsShown;
extern uint32_t input_ChatStarted;

// The race simulation's services a read calls.  Without them: the layout is
// evaluated directly, and the flag, look-key and replay steps succeed
// without doing anything.
struct INPUT_GAME_HOOKS {
  int (*snapshotKey)(INPUT_STATE* state);  // evaluates the layout; snapshot on action 30
  int (*flagOn)();
  int (*lookKeys)();
  int (*recordInput)(INPUT_STATE* state);
  int (*playInput)(INPUT_STATE* state);
};
void input_SetGameHooks(const INPUT_GAME_HOOKS* hooks);
const INPUT_GAME_HOOKS& input_GameHooks();

uint32_t input_ReadAll(uint32_t flags);
uint32_t input_ReadDevice(INPUT_STATE* state);
// The response curve in 32-bit fixed point (0x800000 = full travel); digital
// values (bit 0 clear) pass unchanged.  A calibration with high <= low or a
// weight above 128 is treated as linear over the whole travel.
uint32_t input_AxisCurve(uint32_t value, uint8_t low, uint8_t high, uint8_t weight, uint8_t gain);
void input_ApplyControls();
void input_ControlsFromInput(CAR* car);
void input_ForceFeedbackFrame(float frameStep);
uint32_t input_ButtonPressed(const INPUT_STATE* state, uint32_t button);
uint32_t input_ButtonHeld(const INPUT_STATE* state, uint32_t button);
uint32_t input_AnyPressed(uint32_t button, CAR** car);
uint32_t input_AnyHeld(uint32_t button, CAR** car);
void input_ClearAll();
