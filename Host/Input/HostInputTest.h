// The scripted input devices of the null backend (library host_input_null):
// a test sets the attached devices and their states; every force-feedback
// call is recorded.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Host/Input/HostInputBackend.h"

// Replaces the attached devices (serials are taken from the records).  The
// states of devices still attached are kept.
void hostin_TestSetDevices(const std::vector<HOSTIN_DEVICE_INFO>& devices);
// The state the next reads of the device return.  Mouse counts are handed
// out once and then read as 0.
void hostin_TestSetState(uint32_t serial, const HOSTIN_STATE& state);
HOSTIN_STATE* hostin_TestState(uint32_t serial);
// One line per force-feedback call: "create 1 constant dur=150000 mag=10000
// dir=0,100", "update", "run 1", "stop 1", "gain 100", "autocentre 0".
std::vector<std::string>& hostin_TestEffectLog();
bool hostin_TestMouseExclusive();
// Effects whose device cannot tell whether they play (the status call
// fails), as with most devices; off by default (never playing).
void hostin_TestSetEffectStatusUnknown(bool unknown);
// The standard set: one keyboard (serial 1), one mouse (serial 2).
HOSTIN_DEVICE_INFO hostin_TestKeyboard();
HOSTIN_DEVICE_INFO hostin_TestMouse();
HOSTIN_DEVICE_INFO hostin_TestJoystick(uint32_t serial, const char* name, int axes, int buttons,
                                       int hats, uint32_t effects);
