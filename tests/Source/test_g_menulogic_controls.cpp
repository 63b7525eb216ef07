// The control-layout screens over the scripted input devices and a layout
// folder of each test's own: the capture of held inputs, Delete, locked
// and built-in bindings, the axis bytes and their limits, layout names that
// must not become files, and layouts made, renamed, deleted and chosen.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "PC/Source/Input/_DirectInput.h"
#include "PC/Source/Main/ControlLayout.h"
#include "Source/g_main.h"
#include "Source/g_menu_screens.h"
#include "Source/g_menu_select.h"
#include "Source/g_menulogic.h"
#include "Source/g_menulogic_options.h"
#include "tests/PC/Source/Input/InputFixture.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempFolder.h"

namespace fs = std::filesystem;

namespace {

constexpr uint8_t kA = 0x1E, kB = 0x30, kC = 0x2E, kDelete = 0xD3;
std::vector<uint32_t> g_samples;
std::deque<uint8_t> g_typed;

std::vector<std::string> Files(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

class Controls : public InputFixture {
 protected:
  void SetUp() override {
    InputFixture::SetUp();
    dir = test_MakeTempFolder("kt_controls_");
    game_GlobalsReset();
    std::snprintf(game_Globals.prefs.pathControlLayouts, sizeof game_Globals.prefs.pathControlLayouts, "%s",
                  dir.string().c_str());
    std::snprintf(game_Globals.prefs.controlLayout, sizeof game_Globals.prefs.controlLayout, "%s",
                  ctrl_GetDefaultName());
    menulogic_Install();
    menulogic_OptionsInstall();
    MENU_HOOKS h{};
    h.sfxPlay = [](uint32_t s) { g_samples.push_back(s); };
    menu_HooksSet(&h);
    MENULOGIC_HOOKS l{};
    l.charPop = [] {
      if (g_typed.empty()) return uint8_t(0);
      const uint8_t c = g_typed.front();
      g_typed.pop_front();
      return c;
    };
    l.charsClear = [] { g_typed.clear(); };
    menulogic_HooksSet(&l);
    g_samples.clear();
    g_typed.clear();
  }
  void TearDown() override {
    ctrl_SaveAllAndFree();
    menu_HooksSet(nullptr);
    menulogic_HooksSet(nullptr);
    menu_ScreensSet(nullptr, 0, nullptr);
    menu_Globals = MENU_GLOBALS{};
    menulogic_LayoutList = MENU_LAYOUT_LIST{};
    menulogic_KeyBind = MENU_KEY_BIND{};
    game_GlobalsReset();
    fs::remove_all(dir);
    InputFixture::TearDown();
  }
  void Load() { ASSERT_EQ(ctrl_LoadAll(), 1u); }
  // A layout file in the folder, from the built-in one.
  void PutLayout(const char* file, const char* name, void (*edit)(CONTROL_LAYOUT*) = nullptr) {
    CONTROL_LAYOUT l = *ctrl_DefaultLayout();
    std::memset(l.name, 0, sizeof l.name);
    std::strncpy(l.name, name, sizeof l.name - 1);
    if (edit) edit(&l);
    std::ofstream(dir / file, std::ios::binary).write(reinterpret_cast<const char*>(&l), sizeof l);
  }
  // One frame: the devices read (with these keys down), then the handler.
  static void Frame(MENU_SCREEN* s, std::vector<uint8_t> keys = {}, uint32_t repeat = 0, uint32_t pressed = 0,
                    bool entered = false) {
    for (uint32_t k = 0; k < 256; ++k) Key(uint8_t(k), false);
    for (uint8_t k : keys) Key(k, true);
    di_Update();
    menu_Globals.state = entered ? uint32_t(MENU_STATE_ENTERED) : 0u;
    menu_Globals.input.repeat = repeat;
    menu_Globals.input.pressed = pressed;
    menu_Globals.step = 0.016;
    ASSERT_EQ(s->handler(s), 1);
  }
  // The key-binding screen on a layout, in state 1 on a column of an action.
  static void BindOn(CONTROL_LAYOUT* layout, int32_t action, int32_t column) {
    menulogic_LayoutList.editing = layout;
    Frame(&menu_KeyBinding, {}, 0, 0, true);
    menulogic_KeyBind.action = action;
    menulogic_KeyBind.column = column;
    menulogic_KeyBind.state = MENULOGIC_BIND_COMBO;
  }
  CONTROL_LAYOUT* Made(const char* name) {
    uint32_t message = 0;
    EXPECT_EQ(menulogic_LayoutCreate(name, uint32_t(ctrl_GetCount()), &message), 1) << name;
    EXPECT_EQ(message, 0u);
    return ctrl_Find(name);
  }
  fs::path dir;
};

}  // namespace

TEST_F(Controls, CaptureTakesTheHeldInputsUntilOneIsReleased) {
  Load();
  CONTROL_LAYOUT* pad = Made("Pad 1");
  ASSERT_NE(pad, nullptr);
  ASSERT_EQ(ctrl_SaveFile(pad), 1u);
  BindOn(pad, 2, 0);
  MENU_KEY_BIND& k = menulogic_KeyBind;
  // Select is still held: the capture waits until nothing is.
  Frame(&menu_KeyBinding, {0x1C}, 0, MENU_INPUT_SELECT);
  EXPECT_EQ(k.state, MENULOGIC_BIND_RELEASE);
  Frame(&menu_KeyBinding, {0x1C});
  EXPECT_EQ(k.state, MENULOGIC_BIND_RELEASE);
  Frame(&menu_KeyBinding);
  EXPECT_EQ(k.state, MENULOGIC_BIND_CAPTURE);
  EXPECT_EQ(pad->action[2].combo[0].input[0], 0u);
  EXPECT_TRUE(pad->options & CONTROL_OPT_MODIFIED);
  // Hold A, add B (the back button among them stays on this screen), let go of B.
  Frame(&menu_KeyBinding, {kA});
  Frame(&menu_KeyBinding, {kA, kB}, 0, 1u << MENU_BUTTON_BACK);
  EXPECT_EQ(menu_Globals.input.pressed & (1u << MENU_BUTTON_BACK), 0u);
  EXPECT_EQ(k.state, MENULOGIC_BIND_CAPTURE);
  Frame(&menu_KeyBinding, {kA});
  EXPECT_EQ(k.state, MENULOGIC_BIND_DONE);
  Frame(&menu_KeyBinding, {kA});
  EXPECT_EQ(k.state, MENULOGIC_BIND_DONE);
  Frame(&menu_KeyBinding);
  EXPECT_EQ(k.state, MENULOGIC_BIND_COMBO);
  const CONTROL_COMBO& c = pad->action[2].combo[0];
  EXPECT_EQ(c.input[0], INPUT_ID(kA));
  EXPECT_EQ(c.input[1], INPUT_ID(kB));
  EXPECT_EQ(c.input[2], 0u);
  // Leaving the screen writes the bindings to the layout's file.
  menu_Globals.state = MENU_STATE_LEFT;
  ASSERT_EQ(menulogic_KeyBindScreen(&menu_KeyBinding), 1);
  EXPECT_FALSE(pad->options & CONTROL_OPT_MODIFIED);
  CONTROL_LAYOUT read;
  ASSERT_EQ(ctrl_LoadFile(pad->path, &read), 1u);
  EXPECT_EQ(read.action[2].combo[0].input[1], INPUT_ID(kB));
}

TEST_F(Controls, CaptureMovesBackToTheFirstEmptyCombination) {
  Load();
  CONTROL_LAYOUT* pad = Made("Pad 1");
  BindOn(pad, 5, 2);  // shift up: combination 0 bound, 1 and 2 empty
  Frame(&menu_KeyBinding, {}, 0, MENU_INPUT_SELECT);
  EXPECT_EQ(menulogic_KeyBind.column, 1);
}

TEST_F(Controls, DeleteShiftsTheCombinationsUp) {
  Load();
  CONTROL_LAYOUT* pad = Made("Pad 1");
  for (int32_t c = 0; c < CONTROL_COMBOS; ++c) {
    pad->action[5].combo[c] = CONTROL_COMBO{{INPUT_ID(0x10 + c), 0, 0}, 7u};
  }
  BindOn(pad, 5, 1);
  Frame(&menu_KeyBinding, {kDelete});
  const CONTROL_ACTION& a = pad->action[5];
  EXPECT_EQ(a.combo[0].input[0], 0x10u);
  EXPECT_EQ(a.combo[1].input[0], 0x12u);
  EXPECT_EQ(a.combo[2].input[0], 0x13u);
  EXPECT_EQ(a.combo[3].input[0], 0u);
  EXPECT_EQ(a.combo[3].reserved, 0u);
  // Held on, the key is no new press: nothing more moves.
  Frame(&menu_KeyBinding, {kDelete});
  EXPECT_EQ(a.combo[1].input[0], 0x12u);
  EXPECT_EQ(menulogic_KeyBind.state, MENULOGIC_BIND_COMBO);
}

TEST_F(Controls, LockedCombinationsAndTheBuiltInLayoutStayAsTheyAre) {
  Load();
  CONTROL_LAYOUT* pad = Made("Pad 1");
  // Menu select (flags 3) locks its first combination, quit (4) two.
  const struct {
    int32_t action, column;
    bool locked;
  } cases[] = {{28, 0, true}, {28, 1, false}, {31, 1, true}, {31, 2, false}, {4, 0, false}};
  for (const auto& c : cases) {
    BindOn(pad, c.action, c.column);
    const CONTROL_COMBO before = pad->action[c.action].combo[c.column];
    Frame(&menu_KeyBinding, {kDelete});
    Frame(&menu_KeyBinding, {}, 0, MENU_INPUT_SELECT);
    EXPECT_EQ(menulogic_KeyBind.state == MENULOGIC_BIND_COMBO, c.locked) << c.action << "/" << c.column;
    if (c.locked) {
      EXPECT_EQ(std::memcmp(&before, &pad->action[c.action].combo[c.column], sizeof before), 0);
    }
  }
  // The built-in layout: no select acts on it, not even force feedback.
  CONTROL_LAYOUT* builtIn = ctrl_Find(ctrl_GetDefaultName());
  ASSERT_NE(builtIn, nullptr);
  menulogic_LayoutList.editing = builtIn;
  Frame(&menu_KeyBinding, {}, 0, 0, true);
  for (int32_t action : {int32_t(MENULOGIC_ACTION_FORCE_FEEDBACK), 0, 2}) {
    menulogic_KeyBind.action = action;
    Frame(&menu_KeyBinding, {}, 0, MENU_INPUT_SELECT);
    EXPECT_EQ(menulogic_KeyBind.state, MENULOGIC_BIND_ACTION);
  }
  EXPECT_EQ(menulogic_LayoutList.message, MENULOGIC_STRING_BUILT_IN);
  EXPECT_EQ(builtIn->options & CONTROL_OPT_MODIFIED, 0u);
  EXPECT_EQ(std::memcmp(builtIn->action, ctrl_DefaultLayout()->action, sizeof builtIn->action), 0);
  EXPECT_EQ(builtIn->options, ctrl_DefaultLayout()->options);
}

TEST_F(Controls, CursorSkipsHiddenActionsAndReachesTheForceFeedbackLine) {
  Load();
  CONTROL_LAYOUT* pad = Made("Pad 1");
  menulogic_LayoutList.editing = pad;
  Frame(&menu_KeyBinding, {}, 0, 0, true);
  MENU_KEY_BIND& k = menulogic_KeyBind;
  k.action = 6;
  Frame(&menu_KeyBinding, {}, MENU_INPUT_DOWN);
  EXPECT_EQ(k.action, 15);  // 7..14 are hidden
  Frame(&menu_KeyBinding, {}, MENU_INPUT_UP);
  EXPECT_EQ(k.action, 6);
  k.action = 0;
  Frame(&menu_KeyBinding, {}, MENU_INPUT_UP);
  EXPECT_EQ(k.action, MENULOGIC_ACTION_FORCE_FEEDBACK);
  Frame(&menu_KeyBinding, {}, 0, MENU_INPUT_SELECT);
  EXPECT_TRUE(pad->options & CONTROL_OPT_FORCE_FEEDBACK);
  EXPECT_TRUE(pad->options & CONTROL_OPT_MODIFIED);
  // The last column of an axis action opens the response screen.
  BindOn(pad, 3, MENULOGIC_COLUMN_AXIS);
  Frame(&menu_KeyBinding, {}, 0, MENU_INPUT_SELECT);
  EXPECT_EQ(menu_Globals.pending, &menu_AxisCurve);
  EXPECT_EQ(k.axis, 2u);
  EXPECT_EQ(menulogic_AxisOfAction(0), 0u);
  EXPECT_EQ(menulogic_AxisOfAction(1), 0u);
  EXPECT_EQ(menulogic_AxisOfAction(2), 1u);
}

TEST_F(Controls, AxisBytesKeepTheirLimitsAndTheirGap) {
  // The file's range end of 2 is below its limit of 5.
  PutLayout("wheel.KCL", "Wheel", [](CONTROL_LAYOUT* l) {
    l->calibration[0][0] = 0;
    l->calibration[0][1] = 2;
  });
  Load();
  CONTROL_LAYOUT* wheel = ctrl_Find("Wheel");
  ASSERT_NE(wheel, nullptr);
  ASSERT_EQ(wheel->calibration[0][1], 2);
  menulogic_LayoutList.editing = wheel;
  menulogic_KeyBind.axis = 0;
  MENU_SCREEN* s = &menu_AxisCurve;
  Frame(s, {}, 0, 0, true);
  uint8_t* p = wheel->calibration[0];
  EXPECT_EQ(p[0], 0);
  EXPECT_EQ(p[1], 5);
  EXPECT_TRUE(wheel->options & CONTROL_OPT_MODIFIED);

  // Item 0: up in steps of 4 to 120 and no further; the end keeps 5 above.
  for (int k = 0; k < 40; ++k) Frame(s, {}, 0, MENU_INPUT_RIGHT);
  EXPECT_EQ(p[0], 120);
  EXPECT_EQ(p[1], 125);
  EXPECT_EQ(g_samples.back(), MENULOGIC_SAMPLE_LIMIT);
  // Item 1: the end cannot pass full travel; going down pushes the start.
  Frame(s, {}, MENU_INPUT_DOWN);
  for (int k = 0; k < 3; ++k) Frame(s, {}, 0, MENU_INPUT_RIGHT);
  EXPECT_EQ(p[1], 125);  // 125 + 4 is past 128
  Frame(s, {}, 0, MENU_INPUT_LEFT);
  EXPECT_EQ(p[1], 121);
  EXPECT_EQ(p[0], 116);
  for (int k = 0; k < 40; ++k) Frame(s, {}, 0, MENU_INPUT_LEFT);
  EXPECT_EQ(p[1], 5);
  EXPECT_EQ(p[0], 0);
  // Item 3, the gain: down to 5 at most.
  Frame(s, {}, MENU_INPUT_DOWN);
  Frame(s, {}, MENU_INPUT_DOWN);
  for (int k = 0; k < 40; ++k) Frame(s, {}, 0, MENU_INPUT_LEFT);
  EXPECT_EQ(p[3], 8);
  // Item 4, defaults; item 5 goes back.
  Frame(s, {}, MENU_INPUT_DOWN);
  Frame(s, {}, 0, MENU_INPUT_SELECT);
  EXPECT_EQ(p[0], 0);
  EXPECT_EQ(p[1], 128);
  EXPECT_EQ(p[2], 128);
  EXPECT_EQ(p[3], 128);
  Frame(s, {}, MENU_INPUT_DOWN);
  Frame(s, {}, 0, MENU_INPUT_SELECT);
  EXPECT_TRUE(menu_Globals.state & MENU_STATE_POP);

  const struct {
    uint8_t in[4], out[4];
  } clamps[] = {{{0, 2, 128, 128}, {0, 5, 128, 128}},
                {{200, 250, 255, 0}, {120, 128, 128, 5}},
                {{60, 60, 0, 255}, {60, 65, 0, 255}}};
  for (const auto& c : clamps) {
    uint8_t q[4] = {c.in[0], c.in[1], c.in[2], c.in[3]};
    menulogic_AxisClamp(q);
    EXPECT_EQ(std::vector<uint8_t>(q, q + 4), std::vector<uint8_t>(c.out, c.out + 4));
  }
}

TEST_F(Controls, LayoutNamesThatMayBecomeFiles) {
  const struct {
    const char* name;
    bool valid;
  } cases[] = {{"Pad 1", true}, {"My_wheel-2", true}, {"x", true}, {"../x", false}, {"a/b", false},
               {"a\\b", false}, {"C:pad", false}, {"..", false}, {"", false}, {"   ", false},
               {"Tab\there", false}, {"Gr\xfcn", false}, {"1234567890123456789012345678901", true},
               {"12345678901234567890123456789012", false}};
  for (const auto& c : cases) EXPECT_EQ(menulogic_LayoutNameValid(c.name), c.valid) << c.name;
}

TEST_F(Controls, LayoutsMadeRenamedAndDeletedWithTheirFiles) {
  Load();
  uint32_t message = 0;
  EXPECT_EQ(menulogic_LayoutCreate("../x", 0, &message), 0);
  EXPECT_EQ(message, MENULOGIC_STRING_NAME_REFUSED);
  EXPECT_TRUE(Files(dir).empty());
  ASSERT_NE(Made("Pad 1"), nullptr);
  EXPECT_EQ(Files(dir), std::vector<std::string>{"Pad1_0.KCL"});
  EXPECT_EQ(menulogic_LayoutCreate("PAD 1", 0, &message), 0);
  EXPECT_EQ(message, MENULOGIC_STRING_NAME_TAKEN);

  // Renaming the current layout: the preference follows, the old file goes.
  std::strcpy(game_Globals.prefs.controlLayout, "Pad 1");
  const int32_t pad = int32_t(ctrl_FindIndex("Pad 1"));
  ASSERT_EQ(menulogic_LayoutRename(uint32_t(pad), "Wheel", &message), 1);
  EXPECT_EQ(ctrl_Find("Pad 1"), nullptr);
  ASSERT_NE(ctrl_Find("Wheel"), nullptr);
  EXPECT_STREQ(game_Globals.prefs.controlLayout, "Wheel");
  EXPECT_EQ(Files(dir), std::vector<std::string>{"Wheel_0.KCL"});
  const uint32_t builtIn = ctrl_FindIndex(ctrl_GetDefaultName());
  EXPECT_EQ(menulogic_LayoutRename(builtIn, "Mine", &message), 0);
  EXPECT_EQ(message, MENULOGIC_STRING_BUILT_IN);

  // Deleting it removes the file and falls back to the built-in layout.
  ASSERT_EQ(menulogic_LayoutDelete(ctrl_FindIndex("Wheel"), &message), 1);
  EXPECT_TRUE(Files(dir).empty());
  EXPECT_STREQ(game_Globals.prefs.controlLayout, ctrl_GetDefaultName());
  EXPECT_EQ(menulogic_LayoutDelete(ctrl_FindIndex(ctrl_GetDefaultName()), &message), 0);
  EXPECT_EQ(message, MENULOGIC_STRING_BUILT_IN);
  EXPECT_EQ(ctrl_GetCount(), 1);
}

TEST_F(Controls, TheListMakesATypedLayoutAndChoosesTheHighlightedOne) {
  Load();
  MENU_SCREEN* s = &menu_Controls;
  Frame(s, {}, 0, 0, true);
  MENU_LAYOUT_LIST& l = menulogic_LayoutList;
  EXPECT_EQ(l.line, 1);  // the current layout's line, after the new-layout line
  Frame(s, {}, MENU_INPUT_UP);
  ASSERT_EQ(l.line, 0);
  Frame(s, {}, 0, MENU_INPUT_SELECT);
  ASSERT_TRUE(l.typing);
  // A refused name stays on the line with its message.
  for (char c : std::string("../x")) g_typed.push_back(uint8_t(c));
  Frame(s);
  Frame(s, {}, 0, MENU_INPUT_SELECT);
  EXPECT_TRUE(l.typing);
  EXPECT_EQ(l.message, MENULOGIC_STRING_NAME_REFUSED);
  EXPECT_TRUE(Files(dir).empty());
  for (int k = 0; k < 4; ++k) g_typed.push_back(0x08);
  for (char c : std::string("Pad 1")) g_typed.push_back(uint8_t(c));
  Frame(s);
  EXPECT_STREQ(l.name, "Pad 1");
  Frame(s, {}, 0, MENU_INPUT_SELECT);
  EXPECT_FALSE(l.typing);
  EXPECT_EQ(Files(dir), std::vector<std::string>{"Pad1_0.KCL"});
  EXPECT_EQ(l.count, 2);
  EXPECT_EQ(l.line, 2);  // on the new layout
  // Leaving with back still makes the highlighted layout the player's.
  menu_Globals.state = MENU_STATE_LEFT;
  ASSERT_EQ(s->handler(s), 1);
  EXPECT_STREQ(game_Globals.prefs.controlLayout, "Pad 1");
  EXPECT_EQ(menu_Globals.input.layout, ctrl_Find("Pad 1"));
  EXPECT_FALSE(menu_Globals.state & MENU_STATE_LEFT);
  // Edit goes to the key binding of the layout under the cursor.
  Frame(s, {}, 0, 0, true);
  EXPECT_EQ(l.line, 2);
  Frame(s, {}, 0, MENU_INPUT_SELECT);
  EXPECT_EQ(menu_Globals.pending, &menu_KeyBinding);
  EXPECT_EQ(l.editing, ctrl_Find("Pad 1"));
}

TEST_F(Controls, DamagedFilesAndMissingDevicesAreRefusedWithAMessage) {
  std::ofstream(dir / "broken.KCL", std::ios::binary) << "1LCK and nothing more";
  // A pad that is not attached: joystick 5.
  PutLayout("gone.KCL", "Gone pad", [](CONTROL_LAYOUT* l) {
    l->action[2].combo[0].input[0] = INPUT_ID_MAKE(INPUT_CLASS_JOYSTICK, 5, 128);
  });
  LogCapture log;
  Load();
  EXPECT_TRUE(log.contains("broken.KCL' (Illegal size)"));
  ASSERT_EQ(ctrl_GetCount(), 2);
  MENU_SCREEN* s = &menu_Controls;
  Frame(s, {}, 0, 0, true);
  MENU_LAYOUT_LIST& l = menulogic_LayoutList;
  l.line = int16_t(ctrl_FindIndex("Gone pad") + 1);
  Frame(s);
  EXPECT_EQ(l.message, MENULOGIC_STRING_DEVICE_MISSING);
  // Chosen, it is the player's layout; the menus keep one they can read.
  menu_Globals.state = MENU_STATE_LEFT;
  ASSERT_EQ(s->handler(s), 1);
  EXPECT_STREQ(game_Globals.prefs.controlLayout, "Gone pad");
  EXPECT_EQ(menu_Globals.input.layout, ctrl_Find(ctrl_GetDefaultName()));
  EXPECT_TRUE(log.contains("names inputs no device has"));
  // Its key binding opens and draws the input of the missing device.
  menulogic_LayoutList.editing = ctrl_Find("Gone pad");
  Frame(&menu_KeyBinding, {}, 0, 0, true);
  for (int k = 0; k < 3; ++k) Frame(&menu_KeyBinding, {}, MENU_INPUT_DOWN);
  Frame(&menu_KeyBinding, {}, 0, MENU_INPUT_SELECT);
  EXPECT_EQ(menulogic_KeyBind.state, MENULOGIC_BIND_COMBO);
}

TEST_F(Controls, TheMenusReadThePlayersLayoutOnceTheListIsLoaded) {
  menulogic_MenuLayoutSet();
  EXPECT_EQ(menu_Globals.input.layout, nullptr);  // nothing loaded yet
  Load();
  CONTROL_LAYOUT* pad = Made("Pad 1");
  std::strcpy(game_Globals.prefs.controlLayout, "Pad 1");
  menulogic_MenuLayoutSet();
  EXPECT_EQ(menu_Globals.input.layout, pad);
  std::strcpy(game_Globals.prefs.controlLayout, "No such layout");
  menulogic_MenuLayoutSet();
  EXPECT_EQ(menu_Globals.input.layout, ctrl_Find(ctrl_GetDefaultName()));
  EXPECT_STREQ(game_Globals.prefs.controlLayout, ctrl_GetDefaultName());
}
