// The DirectInput object model over scripted devices.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Host/Input/HostInput.h"
#include "Host/Input/HostInputTest.h"

namespace {

// Holds copies of the structures the enumeration hands out, so a test can check them after
// EnumDevices has returned.
struct Listed {
  std::vector<DIDEVICEINSTANCEW> devices;
};

// The enumeration passes ref through untouched, so it must point at a Listed. DIENUM_CONTINUE asks
// for the next device.
BOOL Collect(const DIDEVICEINSTANCEW* d, LPVOID ref) {
  static_cast<Listed*>(ref)->devices.push_back(*d);
  return DIENUM_CONTINUE;
}

BOOL CollectObject(const DIDEVICEOBJECTINSTANCEW* o, LPVOID ref) {
  static_cast<std::vector<DIDEVICEOBJECTINSTANCEW>*>(ref)->push_back(*o);
  return DIENUM_CONTINUE;
}

// Cuts each character to its low byte, which is enough for ASCII names such as "Wheel". The text
// must end in a zero.
std::string Narrow(const WCHAR* w) {
  std::string s;
  while (*w) s += static_cast<char>(*w++);
  return s;
}

class HostInputTest : public ::testing::Test {
 protected:
  // The tests reach these devices by serial: 1 for the keyboard, 2 for the mouse and 10 for the
  // wheel. The wheel has 3 axes, 12 buttons and 1 hat, and the effect test relies on its offering
  // constant and spring effects but no sine.
  void SetUp() override {
    hostin_TestSetDevices({hostin_TestKeyboard(), hostin_TestMouse(),
                           hostin_TestJoystick(10, "Wheel", 3, 12, 1,
                                               HOSTIN_EFFECT_CONSTANT | HOSTIN_EFFECT_SPRING)});
    ASSERT_EQ(DirectInputCreateW(nullptr, 0x0500, &di, nullptr), DI_OK);
  }
  void TearDown() override { di->Release(); }
  // Puts the serial in Data1 of an otherwise zero GUID, which is how a device is picked here. The
  // format is set before Acquire because DirectInput does not acquire a device without one. The
  // caller releases the result.
  IDirectInputDeviceW* Open(uint32_t serial, const DIDATAFORMAT& format) {
    GUID g{};
    g.Data1 = serial;
    IDirectInputDeviceW* dev = nullptr;
    EXPECT_EQ(di->CreateDevice(g, &dev, nullptr), DI_OK);
    EXPECT_EQ(dev->SetDataFormat(&format), DI_OK);
    EXPECT_EQ(dev->Acquire(), DI_OK);
    return dev;
  }
  IDirectInputW* di = nullptr;
};

TEST_F(HostInputTest, EnumeratesByTypeAndNamesObjects) {
  Listed all, joysticks, others;
  di->EnumDevices(0, Collect, &all, DIEDFL_ATTACHEDONLY);
  di->EnumDevices(DIDEVTYPE_JOYSTICK, Collect, &joysticks, DIEDFL_ATTACHEDONLY);
  di->EnumDevices(DIDEVTYPE_DEVICE, Collect, &others, DIEDFL_ATTACHEDONLY);
  ASSERT_EQ(all.devices.size(), 3u);
  ASSERT_EQ(joysticks.devices.size(), 1u);
  EXPECT_TRUE(others.devices.empty());
  EXPECT_EQ(Narrow(joysticks.devices[0].tszInstanceName), "Wheel");

  IDirectInputDeviceW* wheel = Open(10, c_dfDIJoystick2);
  std::vector<DIDEVICEOBJECTINSTANCEW> objects;
  wheel->EnumObjects(CollectObject, &objects, DIDFT_ALL);
  // Objects come as axes, then buttons, then hats, so indexes 0 to 2 are axes, 3 to 14 buttons and
  // 15 the hat.
  ASSERT_EQ(objects.size(), 3u + 12u + 1u);
  EXPECT_EQ(Narrow(objects[0].tszName), "X Axis");
  EXPECT_EQ(objects[0].dwFFMaxForce, 10000u);   // steering axis drives the motor
  EXPECT_EQ(objects[2].dwFFMaxForce, 0u);
  // DIDFT_BUTTON covers both push and toggle buttons, so the masked value also shows that this one
  // is not a toggle.
  EXPECT_EQ(objects[3].dwType & DIDFT_BUTTON, DIDFT_PSHBUTTON);
  // In DIJOYSTATE2 six axes and two sliders take 32 bytes and four hats take 16, so the first
  // button sits at 48.
  EXPECT_EQ(objects[3].dwOfs, 48u);
  // The low byte of dwType holds the kind of object and the bits above it the instance number.
  EXPECT_EQ(objects[15].dwType & 0xFF, DIDFT_POV);
  DIDEVCAPS caps{};
  wheel->GetCapabilities(&caps);
  EXPECT_TRUE(caps.dwFlags & DIDC_FORCEFEEDBACK);
  wheel->Release();

  IDirectInputDeviceW* keyboard = Open(1, c_dfDIKeyboard);
  std::vector<DIDEVICEOBJECTINSTANCEW> keys;
  keyboard->EnumObjects(CollectObject, &keys, DIDFT_ALL);
  // A key's instance number is its DirectInput key code, 1 for Esc.
  EXPECT_EQ(DIDFT_GETINSTANCE(keys[0].dwType), 1);
  EXPECT_EQ(Narrow(keys[0].tszName), "Esc");
  keyboard->Release();
}

TEST_F(HostInputTest, StatesFollowTheFormatAndRange) {
  IDirectInputDeviceW* wheel = Open(10, c_dfDIJoystick2);
  // DIPH_BYOFFSET names the axis by its place in the data format, so the format must be set first.
  // Y keeps its default range.
  DIPROPRANGE range{{sizeof range, sizeof(DIPROPHEADER), DIJOFS_X, DIPH_BYOFFSET},
                    -0x40000000, 0x40000000};
  ASSERT_EQ(wheel->SetProperty(DIPROP_RANGE, &range.diph), DI_OK);
  // The test writes raw device values here, and GetDeviceState converts them into the ranges and
  // layout of the format.
  HOSTIN_STATE* raw = hostin_TestState(10);
  raw->axes[0] = -32768;
  raw->axes[1] = 32767;
  raw->buttons[2] = 0x80;
  raw->hats[0] = 9000;
  DIJOYSTATE2 js;
  ASSERT_EQ(wheel->GetDeviceState(sizeof js, &js), DI_OK);
  EXPECT_EQ(js.lX, -0x40000000);
  // The integer halves add up to 32767 + 32767 = 65534, so full deflection ends one below the top
  // of the range.
  EXPECT_EQ(js.lY, 65535 / 2 + 65535 / 2);  // default range 0..65535
  EXPECT_EQ(js.rgbButtons[2], 0x80);
  EXPECT_EQ(js.rgdwPOV[0], 9000u);
  // The wheel has one hat; the slots of the others read as centred, which is all bits set.
  EXPECT_EQ(js.rgdwPOV[1], 0xFFFFFFFFu);
  // The size must match the data format, so 16 bytes are refused.
  EXPECT_EQ(wheel->GetDeviceState(16, &js), DIERR_INVALIDPARAM);

  // Unplugged: the read fails; plugged again under a new serial it lists anew.
  hostin_TestSetDevices({hostin_TestKeyboard(), hostin_TestMouse()});
  EXPECT_EQ(wheel->GetDeviceState(sizeof js, &js), DIERR_INPUTLOST);
  wheel->Release();

  IDirectInputDeviceW* mouse = Open(2, c_dfDIMouse);
  hostin_TestState(2)->mouse[0] = 7;
  DIMOUSESTATE ms;
  ASSERT_EQ(mouse->GetDeviceState(sizeof ms, &ms), DI_OK);
  EXPECT_EQ(ms.lX, 7);
  ASSERT_EQ(mouse->GetDeviceState(sizeof ms, &ms), DI_OK);
  EXPECT_EQ(ms.lX, 0);  // relative: counted once
  mouse->Release();
}

// Open is no use here, since it acquires at once and DirectInput takes the cooperative level only
// while the device is not acquired.
TEST_F(HostInputTest, ExclusiveMouseIsRelativeMode) {
  GUID g{};
  g.Data1 = 2;
  IDirectInputDeviceW* mouse = nullptr;
  ASSERT_EQ(di->CreateDevice(g, &mouse, nullptr), DI_OK);
  mouse->SetDataFormat(&c_dfDIMouse);
  mouse->SetCooperativeLevel(nullptr, DISCL_EXCLUSIVE | DISCL_FOREGROUND);
  mouse->Acquire();
  EXPECT_TRUE(hostin_TestMouseExclusive());
  mouse->Unacquire();
  EXPECT_FALSE(hostin_TestMouseExclusive());
  mouse->Release();
}

TEST_F(HostInputTest, EffectsCarryTheirParameters) {
  GUID g{};
  g.Data1 = 10;
  IDirectInputDeviceW* dev = nullptr;
  ASSERT_EQ(di->CreateDevice(g, &dev, nullptr), DI_OK);
  IDirectInputDevice2W* dev2 = nullptr;
  ASSERT_EQ(dev->QueryInterface(IID_IDirectInputDevice2W, reinterpret_cast<void**>(&dev2)), DI_OK);
  std::vector<DWORD> types;
  dev2->EnumEffects(
      [](const DIEFFECTINFOW* info, LPVOID ref) -> BOOL {
        static_cast<std::vector<DWORD>*>(ref)->push_back(info->dwEffType);
        return DIENUM_CONTINUE;
      },
      &types, 0);
  // The spring effect is listed under the wider type DIEFT_CONDITION.
  EXPECT_EQ(types, (std::vector<DWORD>{DIEFT_CONSTANTFORCE, DIEFT_CONDITION}));

  // The log is shared, so it is emptied to let the indexes below count from this test's first
  // entry.
  hostin_TestEffectLog().clear();
  DWORD axes[2] = {DIJOFS_X, DIJOFS_Y};
  LONG dir[2] = {0, 100};
  DICONSTANTFORCE cf{10000};
  DIEFFECT e{};
  e.dwSize = sizeof e;
  e.dwFlags = DIEFF_CARTESIAN | DIEFF_OBJECTOFFSETS;
  // Durations are in microseconds, so this is 150 ms, and a gain of 10000 is full strength.
  e.dwDuration = 150000;
  e.dwGain = 10000;
  e.cAxes = 2;
  e.rgdwAxes = axes;
  e.rglDirection = dir;
  e.cbTypeSpecificParams = sizeof cf;
  e.lpvTypeSpecificParams = &cf;
  GUID constant{};
  constant.Data1 = HOSTIN_EFFECT_CONSTANT;
  IDirectInputEffect* effect = nullptr;
  ASSERT_EQ(dev2->CreateEffect(constant, &e, &effect, nullptr), DI_OK);
  GUID sine{};
  sine.Data1 = HOSTIN_EFFECT_SINE;
  IDirectInputEffect* none = nullptr;
  // The refused effect leaves no log entry, which is why log[1] below is already the update of the
  // first one.
  EXPECT_NE(dev2->CreateEffect(sine, &e, &none, nullptr), DI_OK);  // not offered
  // The effect structure points at dir and cf, so changing them is enough to change what
  // SetParameters passes.
  dir[0] = -1000;
  dir[1] = 0;
  cf.lMagnitude = 8000;
  // The flags choose which members are read, and DIEP_START also starts the effect. The log
  // therefore gains an update and a run, and Release then adds the destroy.
  ASSERT_EQ(effect->SetParameters(&e, DIEP_DIRECTION | DIEP_TYPESPECIFICPARAMS | DIEP_START), DI_OK);
  effect->Release();
  const std::vector<std::string>& log = hostin_TestEffectLog();
  ASSERT_EQ(log.size(), 4u);
  EXPECT_EQ(log[0].rfind("create", 0), 0u);
  EXPECT_NE(log[0].find("dur=150000 axes=2 dir=0,100 mag=10000"), std::string::npos);
  EXPECT_NE(log[1].find("dir=-1000,0 mag=8000"), std::string::npos);
  EXPECT_EQ(log[2].rfind("run", 0), 0u);
  EXPECT_EQ(log[3].rfind("destroy", 0), 0u);
  dev2->Release();
  dev->Release();
}

TEST(HostInputKeys, TranslatesKeysToCharacters) {
  EXPECT_STREQ(hostin_KeyName(0xCB), "Left Arrow");
  EXPECT_EQ(hostin_KeyName(0x54), nullptr);
  BYTE state[256] = {};
  WCHAR c = 0;
  const UINT vk = MapVirtualKeyA(0x1E, MAPVK_VSC_TO_VK);  // A
  ASSERT_EQ(ToUnicode(vk, 0x1E, state, &c, 1, 0), 1);
  EXPECT_EQ(c, 'a');
  // The high bit of an entry marks the key as held down. Shift stays held for the rest of the
  // test.
  state[VKEY_SHIFT] = 0x80;
  ToUnicode(vk, 0x1E, state, &c, 1, 0);
  EXPECT_EQ(c, 'A');
  // F1 gives no character, so the count is 0.
  EXPECT_EQ(ToUnicode(MapVirtualKeyA(0x3B, MAPVK_VSC_TO_VK), 0x3B, state, &c, 1, 0), 0);  // F1
  WORD a = 0;
  ASSERT_EQ(ToAscii(MapVirtualKeyA(0x9C, MAPVK_VSC_TO_VK), 0x9C, state, &a, 0), 1);
  EXPECT_EQ(a, 13);
}

}  // namespace
