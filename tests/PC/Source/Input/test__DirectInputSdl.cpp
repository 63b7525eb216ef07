// The game's input identifiers over SDL's own joysticks: a virtual wheel
// plugged in, read, pulled out and renumbered.
#include <SDL.h>
#include <gtest/gtest.h>

#include <string>

#include "PC/Source/Input/_DirectInput.h"

namespace {

std::string Narrow(const uint16_t* w) {
  std::string s;
  while (w && *w) s += static_cast<char>(*w++);
  return s;
}

// SDL joystick numbers of the machine's own devices come first.
uint32_t RealJoysticks() { return static_cast<uint32_t>(SDL_NumJoysticks()); }

TEST(DirectInputSdl, VirtualWheelAndPad) {
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0) << SDL_GetError();
  const uint32_t before = RealJoysticks();
  const int wheel = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_WHEEL, 3, 10, 1);
  ASSERT_GE(wheel, 0) << SDL_GetError();
  ASSERT_NE(di_Init(nullptr, nullptr, nullptr, 7), nullptr);
  const INPUT_ID base = INPUT_ID_MAKE(INPUT_CLASS_JOYSTICK, before, 0);
  ASSERT_NE(di_GetObject(base | 0x80), nullptr);
  EXPECT_NE(Narrow(di_GetInputName(base | 0x89)).find(" Button 9"), std::string::npos);
  EXPECT_EQ(di_GetObject(base | 0x8A), nullptr);  // ten buttons: 0..9

  SDL_Joystick* stick = SDL_JoystickFromInstanceID(SDL_JoystickGetDeviceInstanceID(wheel));
  SDL_JoystickSetVirtualAxis(stick, 0, -32768);
  SDL_JoystickSetVirtualButton(stick, 2, SDL_PRESSED);
  ASSERT_EQ(di_Update(), 1);
  EXPECT_EQ(di_GetValue(base | 0x100), INPUT_VALUE_FULL | 1);  // X negative half
  EXPECT_EQ(di_GetValue(base | 0x000), 1u);
  EXPECT_TRUE(di_IsNewPress(base | 0x82));

  // A pad comes in behind the wheel; the wheel goes and the pad moves up.
  const int pad = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 2, 4, 0);
  ASSERT_GE(pad, 0);
  ASSERT_EQ(di_Rescan(), 2);
  ASSERT_NE(di_GetObject(INPUT_ID_MAKE(INPUT_CLASS_JOYSTICK, before + 1, 0x83)), nullptr);
  ASSERT_EQ(SDL_JoystickDetachVirtual(wheel), 0);
  ASSERT_EQ(di_Rescan(), 2);
  EXPECT_EQ(di_GetObject(INPUT_ID_MAKE(INPUT_CLASS_JOYSTICK, before + 1, 0x80)), nullptr);
  EXPECT_NE(di_GetObject(INPUT_ID_MAKE(INPUT_CLASS_JOYSTICK, before, 0x83)), nullptr);
  EXPECT_EQ(di_Rescan(), 1);
  di_Shutdown(di_Handler);
  for (int i = SDL_NumJoysticks() - 1; i >= 0; --i)
    if (SDL_JoystickIsVirtual(i)) SDL_JoystickDetachVirtual(i);
}

}  // namespace
