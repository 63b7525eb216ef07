// What the DirectInput object model needs from a device backend: the list
// of attached devices, their raw states, relative mouse mode and the
// haptic effects.  Two backends implement it: SDL2 (HostInputSdl.cpp) and
// the scripted null one (HostInputNull.cpp).  Host-internal.
#pragma once

#include <cstdint>

enum HOSTIN_KIND { HOSTIN_KEYBOARD = 3, HOSTIN_MOUSE = 2, HOSTIN_JOYSTICK = 4 };

enum {
  HOSTIN_MAX_AXES = 8,
  HOSTIN_MAX_HATS = 4,
  HOSTIN_MAX_BUTTONS = 128,
  HOSTIN_MAX_DEVICES = 32,
  HOSTIN_NAME_SIZE = 64
};

// Effect kinds a haptic device offers (bit masks in HOSTIN_DEVICE_INFO).
enum HOSTIN_EFFECT_KIND {
  HOSTIN_EFFECT_CONSTANT = 1,
  HOSTIN_EFFECT_SINE = 2,
  HOSTIN_EFFECT_SPRING = 4
};

struct HOSTIN_DEVICE_INFO {
  uint32_t serial;  // unique while the program runs; never reused
  HOSTIN_KIND kind;
  char name[HOSTIN_NAME_SIZE];
  int axes;     // joysticks: 0..8
  int hats;     // joysticks: 0..4
  int buttons;  // joysticks: 0..128; mouse 0..4
  uint32_t effects;  // HOSTIN_EFFECT_* offered; 0 without haptics
};

// The raw state of one read.
struct HOSTIN_STATE {
  uint8_t keys[256];               // keyboard: DirectInput key code → 0x80 down
  int32_t mouse[3];                // counts since the previous read (x, y, wheel)
  int32_t axes[HOSTIN_MAX_AXES];   // -32768..32767
  int32_t hats[HOSTIN_MAX_HATS];   // hundredths of degrees, -1 centred
  uint8_t buttons[HOSTIN_MAX_BUTTONS];  // 0x80 down
};

// One effect's parameters in DirectInput's units.
struct HOSTIN_EFFECT {
  HOSTIN_EFFECT_KIND kind;
  uint32_t durationUs;  // 0xFFFFFFFF: infinite
  int32_t direction[2];  // Cartesian, X and Y
  int axes;              // 1 or 2
  int32_t magnitude;     // constant or periodic, -10000..10000
  uint32_t periodUs;
  int32_t offset;
  int32_t coefficient[2];  // spring: positive, negative
  uint32_t saturation[2];
  int32_t deadBand;
};

// Fills up to capacity devices in the backend's order (keyboards, mice,
// joysticks) and returns the count.
int hostin_BackendDevices(HOSTIN_DEVICE_INFO* devices, int capacity);
// Reads the device's state; false once it is gone.
bool hostin_BackendRead(uint32_t serial, HOSTIN_STATE* state);
// Exclusive mouse: relative mode on or off.
void hostin_BackendMouseExclusive(bool on);

// Haptics: slot ids are the backend's, -1 for failure.
int hostin_BackendEffectCreate(uint32_t serial, const HOSTIN_EFFECT* effect);
bool hostin_BackendEffectUpdate(uint32_t serial, int slot, const HOSTIN_EFFECT* effect);
bool hostin_BackendEffectRun(uint32_t serial, int slot);
bool hostin_BackendEffectStop(uint32_t serial, int slot);
// 1 playing, 0 not, -1 unknown.
int hostin_BackendEffectStatus(uint32_t serial, int slot);
void hostin_BackendEffectDestroy(uint32_t serial, int slot);
bool hostin_BackendSetGain(uint32_t serial, int gainPercent);
bool hostin_BackendSetAutocentre(uint32_t serial, int percent);
