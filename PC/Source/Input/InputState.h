// The per-player input record and the control layouts as the race and the
// player array use them, and the input services they call. The input
// subsystem defines the services; until it does, only tests provide them.
#pragma once

#include <cstdint>

enum {
  INPUT_ACTIONS = 32,
  INPUT_CALIBRATION_SIZE = 12,
  CONTROL_LAYOUT_NAME_SIZE = 32
};

// Action numbers the race reads; an action is on above INPUT_ACTION_ON.
enum {
  INPUT_ACTION_CHAT = 20,
  INPUT_ACTION_READOUT = 21,
  INPUT_ACTION_INFO = 22,
  INPUT_ACTION_MENU = 23,
  INPUT_ACTION_SELECT = 28,
  INPUT_ACTION_BACK = 29,
  INPUT_ACTION_SCREENSHOT = 30,
  INPUT_ACTION_QUIT = 31
};
enum : uint32_t { INPUT_ACTION_ON = 0x20000000u, INPUT_ACTION_FULL = 0x40000000u };

// Input modes.
enum { INPUT_MODE_MENU = 0, INPUT_MODE_RACE = 1, INPUT_MODE_REPLAY = 2 };

// A control layout: its name, flags and the response of three axes.
struct CONTROL_LAYOUT {
  char name[CONTROL_LAYOUT_NAME_SIZE];
  uint32_t flags;  // bit 31: modified
  uint8_t calibration[3][4];
};

// One player's control state.
struct INPUT_STATE {
  uint32_t actions[INPUT_ACTIONS];      // 0..0x40000000
  uint8_t calibration[INPUT_CALIBRATION_SIZE];
  uint8_t previous[INPUT_ACTIONS];      // values of the previous tick
  uint32_t mode;                        // INPUT_MODE_*
  uint32_t held, pressed, repeat;       // bit n: button n
  CONTROL_LAYOUT* layout;               // not owned
  uint8_t replayCalibration[INPUT_CALIBRATION_SIZE];
};

// Control layouts: the layout of a name, or none; the built-in layout's name.
CONTROL_LAYOUT* ctrl_Find(const char* name);
const char* ctrl_GetDefaultName();
// Switches on the devices of every input the layout uses.
void ctrl_EnableLayoutDevices(CONTROL_LAYOUT* layout);
// Marks every input device ignored, or not.
void di_DisableAllDevices();
void di_EnableAllDevices();
