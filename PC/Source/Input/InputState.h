// The per-player input record: the 32 action values a control layout gives,
// the calibration of the axes, the replay's view of the race input, and the
// held, pressed and auto-repeat button masks.
#pragma once

#include <cstdint>

#include "PC/Source/Main/ControlLayout.h"

enum { INPUT_ACTIONS = CONTROL_ACTIONS, INPUT_CALIBRATION_SIZE = 12 };

// Action numbers; an action is on above INPUT_ACTION_ON.
enum {
  INPUT_ACTION_LEFT = 0,
  INPUT_ACTION_RIGHT = 1,
  INPUT_ACTION_THROTTLE = 2,
  INPUT_ACTION_BRAKE = 3,
  INPUT_ACTION_HANDBRAKE = 4,
  INPUT_ACTION_SHIFT_UP = 5,
  INPUT_ACTION_SHIFT_DOWN = 6,
  INPUT_ACTION_CAMERA_NEXT = 15,
  INPUT_ACTION_CAMERA_PREVIOUS = 16,
  INPUT_ACTION_CHAT = 20,
  INPUT_ACTION_READOUT = 21,
  INPUT_ACTION_STANDINGS = 22,
  INPUT_ACTION_MENU = 23,
  INPUT_ACTION_SELECT = 28,
  INPUT_ACTION_BACK = 29,
  INPUT_ACTION_SCREENSHOT = 30,
  INPUT_ACTION_QUIT = 31
};
enum : uint32_t { INPUT_ACTION_ON = 0x20000000u, INPUT_ACTION_FULL = 0x40000000u };

// INPUT_STATE::mode.
enum : uint32_t { INPUT_MODE_LIVE = 0x1u, INPUT_MODE_PLAYED = 0x2u };

struct INPUT_STATE {
  uint32_t value[INPUT_ACTIONS];  // 0..0x40000000; bit 0 marks an analog value
  uint8_t calibration[INPUT_CALIBRATION_SIZE];
  uint32_t previous[4];  // values 0..3 as last recorded, played or read
  uint32_t mode;         // INPUT_MODE_*
  uint32_t held;         // bit n (5..31): value[n] on
  uint32_t pressed;      // held now, not in the previous read
  uint32_t previousHeld;
  uint32_t repeat;       // pressed, or auto-repeated
  uint32_t repeatSet;    // the buttons being repeated
  double repeatTimer;    // seconds
  CONTROL_LAYOUT* layout;  // not owned
  uint8_t replayCalibration[INPUT_CALIBRATION_SIZE];
};

// Marks every input device ignored, or not (the DirectInput layer).
int di_DisableAllDevices();
int di_EnableAllDevices();
