// The SDL backend with SDL's virtual joysticks standing in for a wheel.
#include <SDL.h>
#include <gtest/gtest.h>

#include "Host/Input/HostInput.h"

namespace {

// Keeps the number of joysticks and the GUID of the one listed last.
struct Found {
  int joysticks = 0;
  GUID last{};
};

BOOL Count(const DIDEVICEINSTANCEW* d, LPVOID ref) {
  auto* f = static_cast<Found*>(ref);
  ++f->joysticks;
  f->last = d->guidInstance;
  return DIENUM_CONTINUE;
}

TEST(HostInputSdl, VirtualJoystickReadsAndHotPlugs) {
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0) << SDL_GetError();
  IDirectInputW* di = nullptr;
  ASSERT_EQ(DirectInputCreateW(nullptr, 0x0500, &di, nullptr), DI_OK);
  // The machine may have joysticks of its own, so the later counts are compared with this one
  // instead of with fixed numbers.
  Found before;
  di->EnumDevices(DIDEVTYPE_JOYSTICK, Count, &before, DIEDFL_ATTACHEDONLY);

  const int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_WHEEL, 3, 8, 1);
  ASSERT_GE(index, 0) << SDL_GetError();
  Found after;
  di->EnumDevices(DIDEVTYPE_JOYSTICK, Count, &after, DIEDFL_ATTACHEDONLY);
  // The device opened below is the last one listed, so the test must stop here if the new joystick
  // did not appear.
  ASSERT_EQ(after.joysticks, before.joysticks + 1);

  IDirectInputDeviceW* dev = nullptr;
  ASSERT_EQ(di->CreateDevice(after.last, &dev, nullptr), DI_OK);
  ASSERT_EQ(dev->SetDataFormat(&c_dfDIJoystick2), DI_OK);
  DIPROPRANGE range{{sizeof range, sizeof(DIPROPHEADER), DIJOFS_X, DIPH_BYOFFSET},
                    -0x40000000, 0x40000000};
  ASSERT_EQ(dev->SetProperty(DIPROP_RANGE, &range.diph), DI_OK);
  ASSERT_EQ(dev->Acquire(), DI_OK);

  // The attach call gave a device index, while this lookup needs an instance ID. SDL finds only
  // joysticks that are already open, so it must follow CreateDevice and Acquire.
  SDL_Joystick* handle = SDL_JoystickFromInstanceID(SDL_JoystickGetDeviceInstanceID(index));
  ASSERT_NE(handle, nullptr);
  // SDL applies virtual values at its next joystick update, so GetDeviceState has to bring the
  // state up to date itself.
  SDL_JoystickSetVirtualAxis(handle, 0, 32767);
  SDL_JoystickSetVirtualButton(handle, 3, SDL_PRESSED);
  SDL_JoystickSetVirtualHat(handle, 0, SDL_HAT_LEFT);
  DIJOYSTATE2 js;
  ASSERT_EQ(dev->GetDeviceState(sizeof js, &js), DI_OK);
  EXPECT_EQ(js.lX, 0x40000000);
  EXPECT_EQ(js.rgbButtons[3], 0x80);
  // Hat angles are hundredths of a degree clockwise from up, so left is 27000.
  EXPECT_EQ(js.rgdwPOV[0], 27000u);

  ASSERT_EQ(SDL_JoystickDetachVirtual(index), 0);
  EXPECT_EQ(dev->GetDeviceState(sizeof js, &js), DIERR_INPUTLOST);
  Found gone;
  di->EnumDevices(DIDEVTYPE_JOYSTICK, Count, &gone, DIEDFL_ATTACHEDONLY);
  EXPECT_EQ(gone.joysticks, before.joysticks);
  dev->Release();
  di->Release();
}

}  // namespace
