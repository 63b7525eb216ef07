// The loader's percentage and the setup dialogs, driven through the dialog
// layer as a user would (under a virtual display; skipped without one).
#include "PC/Source/Main/_Windows_Loader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include "Host/Window/HostWindowTest.h"
#include "PC/Source/Input/_DirectInput.h"
#include "PC/Source/Main/_Windows_Shell.h"
#include "PC/Source/Main/main_Databases.h"
#include "PC/Source/Main/main_Settings.h"
#include "Source/g_main.h"
#include "tests/support/LogCapture.h"

namespace {

// A clock in seconds that moves only when a test sets it or the loader waits, so no test spends
// real time.
double g_fakeNow = 0.0;
double FakeNow() { return g_fakeNow; }
void FakeWait(uint32_t ms) { g_fakeNow += ms / 1000.0; }

TEST(Loader, ThePercentageNeverRunsAheadOfTheCountUp) {
  g_fakeNow = 100.0;
  // Setting the clock also starts the count-up, so the times below are measured from 100.0.
  loader_SetClock(FakeNow, FakeWait);
  struct Case {
    double seconds;
    int32_t asked, shown;
  };
  // The shown value is the smaller of the value asked for and a count-up that is full after 1.5
  // seconds. At 0.75 s the limit is 50, so asking for 100 shows 50; at 1.2 s it is 80, so asking
  // for 30 shows 30.
  for (const Case& c : {Case{0.75, 100, 50}, Case{1.2, 30, 30}, Case{0.0, 10, 0}, Case{2.0, 100, 100},
                        Case{1.5, -1, 100} /* unsigned: a negative ask is huge */}) {
    g_fakeNow = 100.0 + c.seconds;
    loader_SetProgress(c.asked);
    EXPECT_EQ(loader_ShownPercent(), c.shown) << c.seconds;
  }
  loader_SetClock(nullptr, nullptr);
}

TEST(Loader, PaintsThePercentUntilItIsFull) {
  g_fakeNow = 0.0;
  loader_SetClock(FakeNow, FakeWait);
  // 0.6 of 1.5 seconds allows 40 percent, so the value asked for below is shown in full.
  g_fakeNow = 0.6;
  loader_SetProgress(40);
  static uint32_t frame[64 * 40];
  std::memset(frame, 0, sizeof frame);
  // The last argument is the row length in pixels, here the same as the width.
  loader_PaintPercent(frame, 64, 40, 64);
  uint32_t lit = 0;
  for (uint32_t p : frame) lit += p == 0xFFFFFFFFu;
  EXPECT_GT(lit, 40u);
  // Nothing is drawn above the text's top.
  for (uint32_t y = 0; y < 32; ++y)
    for (uint32_t x = 0; x < 64; ++x) EXPECT_EQ(frame[y * 64 + x], 0u);
  // Long past the count-up, 100 is shown as full and the painter leaves the frame untouched.
  g_fakeNow = 5.0;
  loader_SetProgress(100);
  std::memset(frame, 0, sizeof frame);
  loader_PaintPercent(frame, 64, 40, 64);
  for (uint32_t p : frame) ASSERT_EQ(p, 0u);
  loader_SetClock(nullptr, nullptr);
}

// loader_Run without a desktop: the setup only when a choice is missing or
// "-setup" was given, the work's result, and a refused setup failing.
int g_setupCalls = 0;
int g_setupAnswer = 1;
// Counts its calls and gives the answer the test case asks for, in place of the real setup dialog.
int FakeSetup(HINSTANCE, HWND) {
  ++g_setupCalls;
  return g_setupAnswer;
}

TEST(Loader, RunsTheSetupOnlyWhenAskedOrNeeded) {
  // With a desktop the loader would open real windows and wait for a user.
  if (hostdlg_Available()) GTEST_SKIP() << "a desktop is there";
  DEVICE_LISTS saved = main_DeviceLists;
  // Such a list is a row of strings closed by an empty one. The literal adds the second zero
  // itself.
  main_DeviceLists.devices3D = "Software\0";
  main_DeviceLists.soundDrivers = "No sound\0";
  main_DeviceLists.languages = "English\0";
  struct Case {
    int32_t gfx;
    uint32_t setupSwitch;
    int answer;
    int calls, result;
  };
  const Case cases[] = {
      {0, 0, 1, 0, 7},   // all chosen: no setup, the work's result
      {-1, 0, 1, 1, 7},  // a missing choice: setup, with item 0 chosen
      {0, 1, 1, 1, 7},   // "-setup"
      {0, 1, 0, 1, 0},   // "&Quit"
  };
  for (const Case& c : cases) {
    game_GlobalsReset();
    PREFS& p = game_Globals.prefs;
    // The -1 of the second case becomes the largest unsigned value, which stands for no choice
    // made.
    p.gfxDevice = uint32_t(c.gfx);
    p.soundDevice = 0;
    p.language = 0;
    loader_SetupSwitch = c.setupSwitch;
    g_setupCalls = 0;
    g_setupAnswer = c.answer;
    EXPECT_EQ(loader_Run(nullptr, nullptr, [](void*) { return 7; }, nullptr, FakeSetup), c.result);
    EXPECT_EQ(g_setupCalls, c.calls);
    // Holds for the case that began without a choice as well: the loader settles on the first
    // item.
    EXPECT_EQ(p.gfxDevice, 0u);
    EXPECT_EQ(loader_ShownPercent(), 100);
  }
  // No setup callback where one is needed: refused.
  loader_SetupSwitch = 1;
  EXPECT_EQ(loader_Run(nullptr, nullptr, nullptr, nullptr, nullptr), 0);
  loader_SetupSwitch = 0;
  // The lists are global and point to what the program found, so later tests need them back.
  main_DeviceLists = saved;
}

// Runs a dialog with a function that plays the user once it is shown.
std::function<void(HOSTDLG)> g_user;
// The dialog layer calls this once a dialog is on screen. The function in g_user then has to click
// something that closes it, or the call that opened the dialog would not return.
void Shown(HOSTDLG dialog, void*) {
  if (g_user) g_user(dialog);
}

class Dialogs : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!hostdlg_Available()) GTEST_SKIP() << "no display";
    ASSERT_EQ(di_Handler, nullptr);  // the setup runs before the input devices start
    hostdlg_SetShownHook(Shown, nullptr);
    // Answers message boxes at once, as a real one would hold up the test.
    hostwin_SetMessageBoxProvider([](HWND, const char*, const char*, UINT) { return int(IDNO); });
    game_GlobalsReset();
    saved = main_DeviceLists;
    main_DeviceLists.devices3D = "Software rasteriser\0Second device\0";
    main_DeviceLists.soundDrivers = "SDL sound\0No sound\0";
    main_DeviceLists.languages = "";
  }
  void TearDown() override {
    hostdlg_SetShownHook(nullptr, nullptr);
    hostwin_SetMessageBoxProvider(nullptr);
    main_DeviceLists = saved;
    g_user = nullptr;
  }
  DEVICE_LISTS saved;
};

TEST_F(Dialogs, DeviceSetupFillsTheListsAndStoresTheSelections) {
  PREFS& p = game_Globals.prefs;
  p.gfxDevice = 1;
  p.soundDevice = 0;
  p.language = static_cast<uint32_t>(-1);
  main_DeviceLists.languages = "English\0Norsk\0";
  // From here on, 1033 is the graphics list, 1038 the sound list and 1037 the language list. 1042
  // accepts and makes the dialog return 1, while 1044 quits with 0.
  g_user = [](HOSTDLG d) {
    EXPECT_EQ(hostdlg_Resource(d), 109u);
    EXPECT_EQ(hostdlg_ListCount(d, 1033), 2);
    EXPECT_EQ(hostdlg_ListSelection(d, 1033), 1);
    EXPECT_EQ(hostdlg_ListSelection(d, 1037), 0);  // none chosen: the first
    EXPECT_FALSE(hostdlg_IsVisible(d, 1049));
    EXPECT_FALSE(hostdlg_IsVisible(d, 1050));
    EXPECT_TRUE(hostdlg_IsEnabled(d, 1042));
    hostdlg_UserSelect(d, 1038, 1);
    hostdlg_UserSelect(d, 1037, 1);
    hostdlg_Click(d, 1042);
  };
  EXPECT_EQ(setup_ShowDeviceDialog(nullptr, nullptr), 1);
  EXPECT_EQ(p.gfxDevice, 1u);
  EXPECT_EQ(p.soundDevice, 1u);
  EXPECT_EQ(p.language, 1u);
}

// Filled by the callbacks of the next test, which empties both lists before it opens the dialog.
std::vector<std::vector<std::string>> g_spawned;
std::vector<UINT> g_boxes;

TEST_F(Dialogs, DeviceSetupButtonsOpenOnlySafeTargets) {
  main_DeviceLists.languages = "English\0";
  win_SetShellSpawner([](const std::vector<std::string>& argv) {
    g_spawned.push_back(argv);
    return true;
  });
  hostwin_SetMessageBoxProvider([](HWND, const char*, const char*, UINT type) {
    g_boxes.push_back(type);
    return int(IDCANCEL);
  });
  g_spawned.clear();
  g_boxes.clear();
  g_user = [](HOSTDLG d) {
    hostdlg_Click(d, 1055);  // the primary publisher's address is empty: nothing
    // A disabled button ignores clicks, so it is switched on first to be sure the handler runs.
    hostdlg_Enable(d, 1051, 1);
    hostdlg_Click(d, 1051);  // the FAQ page
    hostdlg_Enable(d, 1043, 1);
    hostdlg_Click(d, 1043);  // "Not yet implemented"
    hostdlg_Click(d, 1044);
  };
  EXPECT_EQ(setup_ShowDeviceDialog(nullptr, nullptr), 0);
  ASSERT_EQ(g_spawned.size(), 1u);
  EXPECT_EQ(g_spawned[0][0], "xdg-open");
  EXPECT_NE(g_spawned[0][1].find("faq.html"), std::string::npos);
  // The page is passed as one argument of its own after the program, with nothing added.
  EXPECT_EQ(g_spawned[0].size(), 2u);
  EXPECT_FALSE(g_boxes.empty());
  win_SetShellSpawner(nullptr);
}

TEST_F(Dialogs, AnEmptyLanguageListLeavesOnlyQuit) {
  g_user = [](HOSTDLG d) {
    EXPECT_EQ(hostdlg_ListCount(d, 1037), 0);
    // Without a language there is nothing valid to store, so accepting is not possible.
    EXPECT_FALSE(hostdlg_IsEnabled(d, 1042));
    hostdlg_Click(d, 1042);  // disabled: nothing
    hostdlg_Click(d, 1044);
  };
  EXPECT_EQ(setup_ShowDeviceDialog(nullptr, nullptr), 0);
}

TEST_F(Dialogs, RenderSetupTrilinearDefaultsAndScales) {
  PREFS& p = game_Globals.prefs;
  // Starts with trilinear filtering (bit 11) on and mipmaps (bit 10) off, a pair that doesn't go
  // together. Opening the dialog turns bit 10 on.
  p.gfxFlags = 0x53FF | (1u << 11);
  p.gfxFlags &= ~(1u << 10);
  p.textureScaleWorld = 0.1f;
  p.textureScaleObject = 0.5f;
  // Trilinear stored: mipmaps shown on and locked, and kept even on Cancel.
  g_user = [](HOSTDLG d) {
    EXPECT_TRUE(hostdlg_GetCheck(d, 1084));
    EXPECT_FALSE(hostdlg_IsEnabled(d, 1084));
    EXPECT_TRUE(hostdlg_GetCheck(d, 1085));
    EXPECT_EQ(hostdlg_GetPos(d, 1079), 10);
    hostdlg_Click(d, 1078);
  };
  EXPECT_EQ(setup_ShowRenderDialog(nullptr), 0);
  EXPECT_TRUE(p.gfxFlags & (1u << 10));
  // Open and accept at 10 % and 70 %: the scale stays.
  for (float scale : {0.1f, 0.7f, 0.29f}) {
    p.textureScaleWorld = scale;
    g_user = [](HOSTDLG d) { hostdlg_Click(d, 1076); };
    EXPECT_EQ(setup_ShowRenderDialog(nullptr), 1);
    EXPECT_EQ(main_ToPercent(p.textureScaleWorld), main_ToPercent(scale));
  }
  // Default, then Cancel: the defaults stay, the object scale is untouched.
  p.textureScaleObject = 0.5f;
  // Values that differ from the defaults, so that the change made by the button can be seen.
  p.displayWidth = 1024;
  p.renderDepth = 1;
  g_user = [](HOSTDLG d) {
    // The defaults go straight into the preferences, not only into the controls, which is why
    // Cancel doesn't take them back.
    hostdlg_Click(d, 1110);
    EXPECT_TRUE(hostdlg_IsEnabled(d, 1084));
    EXPECT_FALSE(hostdlg_GetCheck(d, 1085));
    EXPECT_EQ(hostdlg_GetPos(d, 1079), 100);
    char text[64];
    hostdlg_GetText(d, 1040, text, sizeof text);
    EXPECT_STREQ(text, "640x480 Highcolour");
    hostdlg_Click(d, 1078);
  };
  EXPECT_EQ(setup_ShowRenderDialog(nullptr), 0);
  EXPECT_EQ(p.gfxFlags, 0x53FFu);
  EXPECT_EQ(p.displayWidth, 640);
  EXPECT_EQ(p.displayHeight, 480);
  EXPECT_EQ(p.renderDepth, 0u);
  EXPECT_FLOAT_EQ(p.textureScaleWorld, 1.0f);
  EXPECT_FLOAT_EQ(p.textureScaleObject, 0.5f);
}

TEST_F(Dialogs, RenderSetupTakesTheChosenModeAndIgnoresTypedText) {
  PREFS& p = game_Globals.prefs;
  p.gfxFlags = 0x53FF;
  p.displayWidth = 640;
  p.displayHeight = 480;
  // Static, so that both user functions can reach it without capturing it.
  static std::string chosen;
  chosen.clear();
  g_user = [](HOSTDLG d) {
    // The mode is taken from the selected list item, so text typed into the box must leave 640x480
    // as it was.
    hostdlg_UserType(d, 1040, "1280x1024 Truecolour");
    for (int32_t i = 0; i < hostdlg_ListCount(d, 1040); ++i) {
      char text[64];
      hostdlg_ListText(d, 1040, i, text, sizeof text);
      EXPECT_EQ(std::string(text).find("320x200"), std::string::npos);
      // Later matches replace earlier ones, which leaves the last truecolour mode of the list. It
      // stays empty if the display has none.
      if (std::strstr(text, "Truecolour")) chosen = text;
    }
    hostdlg_Click(d, 1076);
  };
  EXPECT_EQ(setup_ShowRenderDialog(nullptr), 1);
  EXPECT_EQ(p.displayWidth, 640);  // typed text picks nothing
  EXPECT_EQ(p.renderDepth, 0u);
  if (chosen.empty()) GTEST_SKIP() << "the display offers no deep mode";
  g_user = [](HOSTDLG d) {
    for (int32_t i = 0; i < hostdlg_ListCount(d, 1040); ++i) {
      char text[64];
      hostdlg_ListText(d, 1040, i, text, sizeof text);
      if (chosen == text) hostdlg_UserSelect(d, 1040, i);
    }
    hostdlg_Click(d, 1076);
  };
  EXPECT_EQ(setup_ShowRenderDialog(nullptr), 1);
  int w = 0, h = 0;
  // Reads the size from the front of the text and stops at the space: "1280x1024 Truecolour" gives
  // 1280 and 1024.
  std::sscanf(chosen.c_str(), "%dx%d", &w, &h);
  EXPECT_EQ(p.displayWidth, w);
  EXPECT_EQ(p.displayHeight, h);
  // Depth 1 goes with truecolour and 0 with highcolour.
  EXPECT_EQ(p.renderDepth, 1u);
}

}  // namespace
