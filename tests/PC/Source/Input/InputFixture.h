// The scripted device set of the input tests: one keyboard, one mouse, a
// pad (joystick 0) and a force-feedback wheel (joystick 1), opened through
// di_Init.
#pragma once

#include <gtest/gtest.h>

#include "Host/Input/HostInputTest.h"
#include "PC/Source/Input/_DirectInput.h"

class InputFixture : public ::testing::Test {
 protected:
  static constexpr uint32_t kKeyboard = 1, kMouse = 2, kPad = 10, kWheel = 11;
  void SetUp() override {
    hostin_TestSetDevices({hostin_TestKeyboard(), hostin_TestMouse(),
                           hostin_TestJoystick(kPad, "Pad", 4, 10, 0, 0),
                           hostin_TestJoystick(kWheel, "Wheel", 3, 12, 1,
                                               HOSTIN_EFFECT_CONSTANT | HOSTIN_EFFECT_SINE |
                                                   HOSTIN_EFFECT_SPRING)});
    for (uint32_t s : {kKeyboard, kMouse, kPad, kWheel}) {
      HOSTIN_STATE neutral{};
      for (int32_t& h : neutral.hats) h = -1;
      hostin_TestSetState(s, neutral);
    }
    ASSERT_NE(di_Init(nullptr, nullptr, nullptr, 7), nullptr);
  }
  void TearDown() override {
    if (di_Handler) di_Shutdown(di_Handler);
  }
  static void Key(uint8_t code, bool down) { hostin_TestState(kKeyboard)->keys[code] = down ? 0x80 : 0; }
};
