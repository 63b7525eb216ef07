// The demo control layouts on the scripted devices: a wheel with separate
// pedals reads no throttle and no brake untouched, whichever end its pedals
// rest at, and the whole travel of each pedal when pressed.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "Host/Input/HostInputTest.h"
#include "PC/Source/Input/InputState.h"
#include "PC/Source/Input/_DirectInput.h"
#include "PC/Source/Main/ControlLayout.h"
#include "Source/g_main.h"
#include "tests/support/TempFolder.h"
#include "tools/databuild/DataBuild.h"

int databuild_StepControlLayouts(DATABUILD_CONTEXT* ctx);

namespace {

namespace fs = std::filesystem;
constexpr uint32_t kWheel = 11;

TEST(StepControlLayouts, SeparatePedalsReadFromTheirRestingEnds) {
  const fs::path root = test_MakeTempFolder("kt_layouts_demo_");
  DATABUILD_CONTEXT ctx{};
  ctx.dataRoot = root.string();
  ctx.stepName = "controllayouts";
  fs::create_directories(root / "ControlLayouts");
  ASSERT_EQ(databuild_StepControlLayouts(&ctx), 1);
  std::snprintf(game_Globals.prefs.pathControlLayouts, sizeof game_Globals.prefs.pathControlLayouts, "%s",
                (root / "ControlLayouts").string().c_str());

  struct Case {
    int32_t rest, floored;  // the pedals' raw readings
  };
  for (const Case c : {Case{-32768, 32767}, Case{32767, -32768}}) {
    hostin_TestSetDevices({hostin_TestKeyboard(), hostin_TestJoystick(kWheel, "Racing Wheel", 3, 12, 0, 0)});
    HOSTIN_STATE s{};
    s.axes[1] = s.axes[2] = c.rest;  // the devices come up with their pedals at rest
    hostin_TestSetState(kWheel, s);
    ASSERT_NE(di_Init(nullptr, nullptr, nullptr, 7), nullptr);
    ASSERT_EQ(ctrl_LoadAll(), 1u);
    CONTROL_LAYOUT wheel{};
    ASSERT_EQ(ctrl_LayoutForJoystick(0, false, &wheel), 1u);
    EXPECT_STREQ(wheel.name, "Wheel");
    INPUT_STATE in{};
    in.layout = &wheel;
    auto read = [&](int32_t throttle, int32_t brake) {
      hostin_TestState(kWheel)->axes[1] = throttle;
      hostin_TestState(kWheel)->axes[2] = brake;
      di_Update();
      ctrl_Evaluate(&in);
    };
    const uint32_t kFull = 0x40000000u, kNear = 0x200000u;
    read(c.rest, c.rest);
    EXPECT_LT(in.value[2], kNear) << "untouched throttle, rest " << c.rest;
    EXPECT_LT(in.value[3], kNear) << "untouched brake, rest " << c.rest;
    read(c.floored, c.rest);
    EXPECT_GT(in.value[2], kFull - kNear) << "floored throttle, rest " << c.rest;
    EXPECT_LT(in.value[3], kNear);
    read(0, c.floored);  // half way: half the travel
    EXPECT_NEAR(double(in.value[2]), double(kFull / 2), double(kNear)) << "half throttle, rest " << c.rest;
    EXPECT_GT(in.value[3], kFull - kNear) << "floored brake, rest " << c.rest;
    read(0, 0);
    EXPECT_NEAR(double(in.value[3]), double(kFull / 2), double(kNear));
    ctrl_SaveAllAndFree();
    di_Shutdown(di_Handler);
  }
  // Pedals on one centred axis keep their halves: up throttle, down brake.
  hostin_TestSetDevices({hostin_TestKeyboard(), hostin_TestJoystick(kWheel, "Racing Wheel", 2, 12, 0, 0)});
  hostin_TestSetState(kWheel, HOSTIN_STATE{});
  ASSERT_NE(di_Init(nullptr, nullptr, nullptr, 7), nullptr);
  ASSERT_EQ(ctrl_LoadAll(), 1u);
  const CONTROL_LAYOUT* one = ctrl_Find("Wheel, pedals on one axis");
  ASSERT_NE(one, nullptr);
  CONTROL_LAYOUT bound{};
  ctrl_BindToJoystick(one, 0, false, &bound);
  INPUT_STATE in{};
  in.layout = &bound;
  di_Update();
  hostin_TestState(kWheel)->axes[1] = -32768;
  di_Update();
  ctrl_Evaluate(&in);
  EXPECT_GT(in.value[2], 0x3F000000u);
  EXPECT_LT(in.value[3], 0x100u);
  ctrl_SaveAllAndFree();
  di_Shutdown(di_Handler);
  fs::remove_all(root);
}

}  // namespace
