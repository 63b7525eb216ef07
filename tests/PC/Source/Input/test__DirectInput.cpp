// Devices, objects, identifiers and rings over scripted devices.
#include "PC/Source/Input/_DirectInput.h"

#include <gtest/gtest.h>

#include <string>

#include "Host/Input/HostInputTest.h"
#include "tests/PC/Source/Input/InputFixture.h"

namespace {

std::string Narrow(const uint16_t* w) {
  std::string s;
  while (w && *w) s += static_cast<char>(*w++);
  return s;
}

TEST_F(InputFixture, IdentifiersNameTheirObjects) {
  struct Row {
    INPUT_ID id;
    const char* name;  // null: no object
  };
  const Row rows[] = {
      {0x00000001, "Keyboard Esc"},
      {0x10000100, "Mouse X Axis"},
      {0x10000080, "Mouse Button 0"},
      {0x20001080, "Wheel Button 0"},
      {0x20000000, "Pad X Axis"},
      {0x20001041, nullptr},       // the wheel has one hat
      {0x30000001, nullptr},       // class 3
      {0x20002080, nullptr},       // a third joystick
      {0x00000054, nullptr},       // a key code without a key
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.id);
    EXPECT_EQ(di_GetObject(r.id) != nullptr, r.name != nullptr);
    if (r.name) EXPECT_EQ(Narrow(di_GetInputName(r.id)), r.name);
    else EXPECT_EQ(di_GetInputName(r.id), nullptr);
  }
  EXPECT_EQ(di_GetObject(0x20001040)->kind, INPUT_KIND_HAT);
  EXPECT_TRUE(di_IsForceFeedbackInput(0x20001000));   // wheel X positive half
  EXPECT_FALSE(di_IsForceFeedbackInput(0x20000000));  // the pad has no motor
}

TEST_F(InputFixture, HeldAndNewPressRings) {
  for (int read = 0; read < 3; ++read) {
    Key(0x1E, true);
    ASSERT_EQ(di_Update(), 1);
    EXPECT_EQ(di_IsNewPress(0x1E), read == 0);
    EXPECT_TRUE(di_IsDown(0x1E));
    EXPECT_EQ(di_GetValue(0x1E), INPUT_VALUE_FULL);
  }
  EXPECT_EQ(di_GetObject(0x1E)->character, 'a');
  int held = 0, pressed = 0;
  while (di_PopHeldQueue() == 0x1E) ++held;
  while (di_PopPressQueue() == 0x1E) ++pressed;
  EXPECT_EQ(held, 3);
  EXPECT_EQ(pressed, 1);
  EXPECT_EQ(di_PopPressQueue(), -1);
  Key(0x1E, false);
  di_Update();
  EXPECT_FALSE(di_IsDown(0x1E));
  EXPECT_EQ(di_GetValue(0x1E), 0u);

  // 256 new presses in one read: the ring keeps 255.
  INPUT_DEVICE* kb = di_GetDevice(0);
  int kept = 0;
  for (int i = 0; i < 256; ++i) {
    INPUT_OBJECT o = kb->objects[0];
    o.flags = 0;
    di_SetObjectValue(&o, INPUT_VALUE_FULL, 0, nullptr);
  }
  while (di_PopPressQueue() != -1) ++kept;
  EXPECT_EQ(kept, 255);
}

TEST_F(InputFixture, AxisHalvesAndMouseCounts) {
  hostin_TestState(kPad)->axes[0] = -32768;
  hostin_TestState(kMouse)->mouse[1] = 1000;
  hostin_TestState(kMouse)->mouse[0] = 16;
  di_Update();
  EXPECT_EQ(di_GetValue(0x20000100), INPUT_VALUE_FULL | 1);  // negative half, down
  EXPECT_TRUE(di_IsDown(0x20000100));
  EXPECT_EQ(di_GetValue(0x20000000), 1u);  // positive half, up
  EXPECT_FALSE(di_IsDown(0x20000000));
  EXPECT_EQ(di_GetValue(0x10000001), INPUT_VALUE_FULL | 1);  // clamped to 64 counts
  EXPECT_EQ(di_GetValue(0x10000000), (INPUT_VALUE_FULL / 4) | 1);
  EXPECT_FLOAT_EQ(di_GetAnalogValue(0x10000000), 16.0f);
}

TEST_F(InputFixture, DisabledDevicesAreNotRead) {
  ASSERT_EQ(di_DisableAllDevices(), 1);
  ASSERT_EQ(di_EnableDeviceOfInput(0x20001080), 1);
  EXPECT_EQ(di_EnableDeviceOfInput(0x20005000), 0);
  Key(0x1E, true);
  hostin_TestState(kWheel)->buttons[0] = 0xFF;  // only bit 7 counts
  di_Update();
  EXPECT_FALSE(di_IsDown(0x1E));
  EXPECT_EQ(di_GetValue(0x20001080), INPUT_VALUE_FULL);
  int objects = 0;
  di_ForEachObject([](void* n, INPUT_OBJECT*) { return ++*static_cast<int*>(n), 1; }, &objects);
  EXPECT_EQ(objects, 2 * 3 + 12 + 1);  // the wheel alone
}

// A pad pulled out while it is held reads as released from the next read
// on; the other devices read on.
TEST_F(InputFixture, APulledDeviceReadsAsReleased) {
  hostin_TestState(kPad)->axes[0] = 32767;
  hostin_TestState(kPad)->buttons[2] = 0x80;
  hostin_TestState(kWheel)->buttons[0] = 0x80;
  ASSERT_EQ(di_Update(), 1);
  EXPECT_GT(di_GetValue(0x20000000), INPUT_VALUE_FULL / 2);
  EXPECT_TRUE(di_IsDown(0x20000082));
  hostin_TestSetDevices({hostin_TestKeyboard(), hostin_TestMouse(),
                         hostin_TestJoystick(kWheel, "Wheel", 3, 12, 1, HOSTIN_EFFECT_CONSTANT)});
  ASSERT_EQ(di_Update(), 1);
  EXPECT_EQ(di_GetValue(0x20000000), 1u);  // the axis half at rest
  EXPECT_EQ(di_GetAnalogValue(0x20000000), 0.0f);
  EXPECT_FALSE(di_IsDown(0x20000082));
  EXPECT_TRUE(di_IsDown(0x20001080));  // the wheel is still read
}

// In a race the numbers stay: the pad plugged in again takes its old place,
// another device comes after the joysticks.
TEST_F(InputFixture, TheRaceRescanKeepsTheNumbers) {
  EXPECT_EQ(di_RescanKeeping(), 1);  // nothing new
  const auto wheel = hostin_TestJoystick(kWheel, "Wheel", 3, 12, 1, HOSTIN_EFFECT_CONSTANT);
  hostin_TestSetDevices({hostin_TestKeyboard(), hostin_TestMouse(), wheel});
  ASSERT_EQ(di_Update(), 1);  // the pad's read fails: it is lost
  EXPECT_EQ(di_RescanKeeping(), 1);
  hostin_TestSetDevices({hostin_TestKeyboard(), hostin_TestMouse(), wheel, hostin_TestJoystick(20, "Pad", 4, 10, 0, 0),
                         hostin_TestJoystick(21, "Stick", 2, 3, 0, 0)});
  HOSTIN_STATE neutral{};
  for (int32_t& h : neutral.hats) h = -1;
  hostin_TestSetState(20, neutral);
  hostin_TestSetState(21, neutral);
  EXPECT_EQ(di_RescanKeeping(), 2);
  EXPECT_EQ(di_RescanKeeping(), 1);  // opened once
  hostin_TestState(20)->buttons[2] = 0x80;
  hostin_TestState(21)->buttons[1] = 0x80;
  hostin_TestState(kWheel)->buttons[0] = 0x80;
  ASSERT_EQ(di_Update(), 1);
  EXPECT_TRUE(di_IsDown(0x20000082));  // the pad, joystick 0 again
  EXPECT_TRUE(di_IsDown(0x20001080));  // the wheel, still joystick 1
  EXPECT_TRUE(di_IsDown(0x20002081));  // the new stick after them
  EXPECT_EQ(Narrow(di_GetInputName(0x20002081)), "Stick Button 1");
}

TEST_F(InputFixture, HotPlugRenumbers) {
  EXPECT_EQ(di_Rescan(), 1);  // nothing changed
  // The pad is pulled out: the wheel becomes the first joystick.
  hostin_TestSetDevices({hostin_TestKeyboard(), hostin_TestMouse(),
                         hostin_TestJoystick(kWheel, "Wheel", 3, 12, 1, HOSTIN_EFFECT_CONSTANT)});
  ASSERT_EQ(di_Rescan(), 2);
  EXPECT_EQ(Narrow(di_GetInputName(0x20000080)), "Wheel Button 0");
  EXPECT_EQ(di_GetObject(0x20001080), nullptr);
  // A new pad comes in behind it.
  hostin_TestSetDevices({hostin_TestKeyboard(), hostin_TestMouse(),
                         hostin_TestJoystick(kWheel, "Wheel", 3, 12, 1, HOSTIN_EFFECT_CONSTANT),
                         hostin_TestJoystick(12, "New pad", 2, 4, 0, 0)});
  ASSERT_EQ(di_Rescan(), 2);
  EXPECT_EQ(Narrow(di_GetInputName(0x20001083)), "New pad Button 3");
  hostin_TestState(12)->buttons[3] = 0x80;
  di_Update();
  EXPECT_TRUE(di_IsDown(0x20001083));
}

TEST(DirectInputMap, ObjectsThatDoNotFitAreSkipped) {
  INPUT_OBJECT objects[4] = {};
  objects[0].id = 5;          // axis half
  objects[1].id = 5 + 256;    // its negative half
  objects[2].id = 128 + 400;  // button 400: past the map
  objects[3].id = 5;          // the same number again
  INPUT_DEVICE d{};
  d.objects = objects;
  d.axisCount = 2;
  d.buttonCount = 2;
  di_BuildObjectMap(&d);
  EXPECT_EQ(d.axisCount, 2u);
  EXPECT_EQ(d.buttonCount, 0u);
  EXPECT_EQ(d.map[5], 0);
  EXPECT_EQ(d.map[261], 1);
  EXPECT_EQ(d.map[128 + 400 - 512], INPUT_NO_OBJECT);
}

TEST(DirectInputNoHandler, QueriesFailCleanly) {
  EXPECT_EQ(di_Update(), 0);
  EXPECT_EQ(di_PopHeldQueue(), -1);
  EXPECT_EQ(di_GetValue(1), 0u);
  EXPECT_EQ(di_Shutdown(nullptr), 0);
}

}  // namespace
