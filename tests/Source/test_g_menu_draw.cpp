// A screen's frame on a fake 2D layer that records its draws: the order of
// the passes, the panel and fade quads, the handler's place in the frame,
// the working copy following a new display size; the list screen run and
// the menus' start and end.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Source/g_main.h"
#include "Source/g_menu.h"
#include "Source/g_view.h"

namespace {

// All fakes append to this one log, so the order of calls across different hooks can be compared
// as a single list.
std::vector<std::string> g_log;
int g_handlerResult = 1;
const MENU_ELEMENT* g_lastList = nullptr;  // what the last elements pass drew

std::string Hex(uint32_t v) {
  char b[16];
  std::snprintf(b, sizeof b, "%08X", v);
  return b;
}

// Prints the first corner's colour and adds a suffix when the corners differ, so a gradient cannot
// pass for a flat quad in the string comparisons.
int Rectangle(uint32_t layer, int32_t x, int32_t y, int32_t w, int32_t h, const uint32_t c[4]) {
  g_log.push_back("rect " + std::to_string(layer) + " " + std::to_string(x) + "," + std::to_string(y) + " " +
                  std::to_string(w) + "x" + std::to_string(h) + " " + Hex(c[0]) +
                  (c[0] == c[1] && c[1] == c[2] && c[2] == c[3] ? "" : " corners differ"));
  return 1;
}
// Tells the lists apart by address. The working copies are expected here; a stored list handed
// over directly would be logged as "?".
int Elements(const MENU_ELEMENT* list) {
  g_lastList = list;
  const MENU_GLOBALS& m = menu_Globals;
  g_log.push_back(list == m.listA.elements ? "A" : list == m.listB.elements ? "B" : "?");
  return 1;
}
int Handler(MENU_SCREEN*) {
  g_log.push_back("handler");
  return g_handlerResult;
}
int Step(double* s, uint32_t* u) {
  *u = 160;
  *s = 0.016;
  return 1;
}

MENU_ELEMENT Text(int16_t x, int16_t y) {
  MENU_ELEMENT e{};
  e.type = MENU_ELEMENT_TEXT;
  e.text = MENU_TEXT_RECORD{4, 150, x, y, MENU_ALIGN_LEFT, 0, 0, 3};
  return e;
}

// Provides one screen with a decoration list, two items and a panel. The empty element closing
// each list is its end mark, and the zeroed shade is fitted around the items on entry.
struct Fixture : ::testing::Test {
  MENU_ELEMENT decoration[2] = {Text(160, 27), {}};
  MENU_ELEMENT items[3] = {Text(100, 50), Text(100, 70), {}};
  MENU_SHADE shade{3, 0, 0, 0, 0, 0};
  MENU_SCREEN screen{1, Handler, nullptr, 0};

  void SetUp() override {
    menu_Globals = MENU_GLOBALS{};
    game_Globals.flags = 0;
    // The scales must be in place before a screen is entered, because entry converts positions
    // with the scales of that moment.
    Size(640, 480);
    MENU_HOOKS hooks{};
    hooks.frameStep = Step;
    hooks.sfxPlay = [](uint32_t s) { g_log.push_back("sfx " + std::to_string(s)); };
    hooks.redraw = [] {
      g_log.push_back("redraw");
      return 1;
    };
    hooks.backgroundDraw = [] {
      g_log.push_back("background");
      return 1;
    };
    hooks.lighting = [] { g_log.push_back("lighting"); };
    hooks.rectangle = Rectangle;
    hooks.elements = Elements;
    // Each string measures 20 x 8 font units, which is 40 x 16 pixels at scale 2.
    hooks.textExtent = [](uint32_t, uint32_t, uint16_t* w, uint16_t* h) {
      *w = 20;
      *h = 8;
      return 1;
    };
    menu_HooksSet(&hooks);
    screen.listA = decoration;
    screen.listB = items;
    screen.panel = &shade;
    g_log.clear();
    g_handlerResult = 1;
  }
  void TearDown() override {
    // Comes first because the current screen is a member of this fixture and must not stay
    // referenced once the fixture is gone.
    menu_LeaveScreen();
    menu_HooksSet(nullptr);
    menu_ScreensSet(nullptr, 0, nullptr);
    menu_SystemHooksSet(nullptr);
    menu_Globals = MENU_GLOBALS{};
    view_Main = GAME_VIEW{};
    game_Globals.systemScreenWidth = game_Globals.systemScreenHeight = 0;
    game_Globals.audioMode = 0;
  }
  // The display size and the main view's scales that follow from it.
  static void Size(uint16_t w, uint16_t h) {
    game_Globals.systemScreenWidth = w;
    game_Globals.systemScreenHeight = h;
    // The virtual screen is 320 x 240, so a 640 x 480 display gives a scale of 2 on both axes.
    view_Main.scaleX = view_Main.screenScaleX = w / 320.0f;
    view_Main.scaleY = view_Main.screenScaleY = h / 240.0f;
  }
};

}  // namespace

TEST_F(Fixture, DrawOrderAndTheFadeQuad) {
  ASSERT_EQ(menu_EnterScreen(&screen), 1);
  // Items (200,100)-(240,156) at scale 2, so the panel is (180,80) 80 x 96.
  const std::string panel = "rect 2 180,80 80x96 9A000000";
  // The top byte of the quad's colour is the fade times 255, cut to a whole number: 0.5 gives
  // 127.5 and so 7F, 0.999 gives 254.7 and so FE. At 0 no quad is drawn.
  struct Case {
    float fade;
    std::vector<std::string> tail;  // after the handler
  } cases[] = {
      {0.0f, {"redraw"}},
      {0.5f, {"rect 7 0,0 640x480 7F000000", "redraw"}},
      {0.999f, {"rect 7 0,0 640x480 FE000000", "redraw"}},
      {1.0f, {"rect 7 0,0 640x480 FF000000", "redraw"}},
  };
  for (const Case& c : cases) {
    g_log.clear();
    menu_Globals.fadeLevel = c.fade;
    ASSERT_EQ(menu_DrawScreen(), 1);
    // The fade quad follows the handler, so whatever the handler draws is darkened as well.
    std::vector<std::string> expected = {"lighting", "background", panel, "A", "B", "handler"};
    expected.insert(expected.end(), c.tail.begin(), c.tail.end());
    EXPECT_EQ(g_log, expected) << c.fade;
  }
}

TEST_F(Fixture, AFailingHandlerFailsTheFrameBeforeTheFadeAndRedraw) {
  ASSERT_EQ(menu_EnterScreen(&screen), 1);
  // A half fade would draw a quad after the handler, so "handler" as the last entry proves that
  // both the quad and the redraw were skipped.
  menu_Globals.fadeLevel = 0.5f;
  g_handlerResult = 0;
  EXPECT_EQ(menu_DrawScreen(), 0);
  EXPECT_EQ(g_log.back(), "handler");
  g_log.clear();
  EXPECT_EQ(menu_Frame(), 0);
  EXPECT_EQ(g_log.back(), "handler");
}

TEST_F(Fixture, TheFrameDrawsBeforeItActsOnInput) {
  MENU_SCREEN under{1, nullptr, nullptr, 0};
  ASSERT_EQ(menu_EnterScreen(&screen), 1);
  // Puts a screen on the stack by hand, so that the back request has somewhere to return to.
  menu_Globals.stack[0] = &under;
  menu_Globals.depth = 1;
  menu_Globals.state |= MENU_STATE_BACK;  // back requested: menu_Input plays the back sample
  ASSERT_EQ(menu_Frame(), 1);
  // Guards the index below: with fewer than two entries the unsigned subtraction would wrap.
  ASSERT_GE(g_log.size(), 2u);
  EXPECT_EQ(g_log[g_log.size() - 2], "redraw");
  EXPECT_EQ(g_log.back(), "sfx " + std::to_string(MENU_SAMPLE_BACK));
}

TEST_F(Fixture, TheWorkingCopyFollowsANewDisplaySizeAndTheStoredFlags) {
  ASSERT_EQ(menu_EnterScreen(&screen), 1);
  ASSERT_EQ(menu_DrawScreen(), 1);
  EXPECT_EQ(g_lastList[0].text.x, 200);
  // Index 2 is the panel, after the lighting and background entries.
  EXPECT_EQ(g_log[2], "rect 2 180,80 80x96 9A000000");
  ASSERT_EQ(menu_DrawScreen(), 1);  // the same size: nothing converted twice
  EXPECT_EQ(g_lastList[0].text.x, 200);
  // A handler selects the second item in its stored list.
  items[1].text.flags |= MENU_FLAG_SELECTED;
  Size(1280, 960);
  g_log.clear();
  ASSERT_EQ(menu_DrawScreen(), 1);
  // Converted again from the stored 100 at scale 4. Scaling the earlier copy, already at 200,
  // would give 800.
  EXPECT_EQ(g_lastList[0].text.x, 400);
  EXPECT_EQ(g_lastList[1].text.y, 280);
  // The selection made in the stored list reaches the rebuilt copy, which adds its own converted
  // mark.
  EXPECT_EQ(g_lastList[1].text.flags, MENU_FLAG_SELECTED | MENU_FLAG_CONVERTED);
  // The panel is fitted anew as well: items from (400,200) to (480,312) plus a margin of 40 pixels
  // give (360,160) and 160 x 192.
  EXPECT_EQ(g_log[2], "rect 2 360,160 160x192 9A000000");
  // The stored data never changes.
  EXPECT_EQ(items[0].text.x, 100);
  EXPECT_EQ(items[1].text.flags, MENU_FLAG_SELECTED);
}

TEST_F(Fixture, ThePanelGrowsOutOfThePreviousScreensPanelWhileFadingIn) {
  const MENU_SHADE fixed{3, 10, 55, 300, 125, MENU_SHADE_FIXED};  // (20,110) 600 x 250 at scale 2
  MENU_SCREEN before{1, nullptr, nullptr, 0};
  before.panel = &fixed;
  MENU_SCREEN bare{1, nullptr, nullptr, 0};  // no panel: the point (160, 120)
  ASSERT_EQ(menu_EnterScreen(&before), 1);
  // Entering a second screen makes the first one's panel the starting shape for the growth.
  ASSERT_EQ(menu_EnterScreen(&bare), 1);
  menu_Globals.state |= MENU_STATE_FADE_IN;
  menu_Globals.fadeLevel = 0.5f;
  ASSERT_EQ(menu_DrawScreen(), 1);
  // Halfway between (20,110) 600 x 250 and the point (160,120): x is (20 + 160) / 2 = 90, and the
  // width is 600 / 2 = 300.
  EXPECT_EQ(g_log[2], "rect 2 90,115 300x125 9A000000");
  g_log.clear();
  menu_Globals.state &= ~MENU_STATE_FADE_IN;  // fading out: the panel stays
  ASSERT_EQ(menu_DrawScreen(), 1);
  EXPECT_EQ(g_log[2], "rect 2 160,120 0x0 9A000000");
}

TEST_F(Fixture, RunListRunsTheListScreenWithTheStoredCars) {
  // Static, because the handler is a plain function pointer and its lambda cannot capture locals.
  // Static values outlive the test body, hence the explicit reset.
  static uint32_t seenCount;
  static std::vector<uint8_t> seen;
  seenCount = 0;
  seen.clear();
  MENU_SCREEN list{12,
                   [](MENU_SCREEN*) {
                     MENU_GLOBALS& m = menu_Globals;
                     seenCount = m.listCount;
                     // Copied while the screen runs, since the pointer is null again after
                     // menu_RunList returns.
                     seen.assign(m.listCars, m.listCars + m.listCount);
                     m.state |= MENU_STATE_EXIT;
                     return 1;
                   },
                   nullptr, 0};
  MENU_SCREEN* table[29] = {};
  // menu_RunList opens table entry 28; with that entry empty, the last call below fails.
  table[28] = &list;
  menu_ScreensSet(table, 29, nullptr);
  const uint8_t cars[] = {0x48, 0x4C, 0x07};
  ASSERT_EQ(menu_RunList(3, cars), 1);
  EXPECT_EQ(seenCount, 3u);
  EXPECT_EQ(seen, (std::vector<uint8_t>{0x48, 0x4C, 0x07}));
  EXPECT_EQ(menu_Globals.listCars, nullptr);  // not kept past the run
  table[28] = nullptr;
  EXPECT_EQ(menu_RunList(3, cars), 0);
}

namespace {
std::vector<std::string> g_system;
// The font bank whose load reports failure; -1 matches no bank.
int g_failBank = -1;
}  // namespace

TEST_F(Fixture, InitLoadsWhatShutdownFreesAndUndoesAFailedStart) {
  const MENU_SYSTEM_HOOKS hooks{
      [] {
        g_system.push_back("sounds");
        return 1;
      },
      [] { g_system.push_back("-sounds"); },
      [](uint32_t b) {
        // Logged before the result is decided, so a failed load still appears as an attempt.
        g_system.push_back("font" + std::to_string(b));
        return int(int(b) != g_failBank);
      },
      [](uint32_t b) { g_system.push_back("-font" + std::to_string(b)); },
      [] {
        g_system.push_back("layer");
        return 1;
      },
      [] { g_system.push_back("-layer"); },
      [] { g_system.push_back("-background"); },
      [] {
        g_system.push_back("unlocks");
        return 1;
      },
      [](uint32_t car) { g_system.push_back("-car" + std::to_string(car)); },
      [] { g_system.push_back("-world"); },
      [] { g_system.push_back("-camera"); }};
  menu_SystemHooksSet(&hooks);

  g_system.clear();
  g_failBank = 1;
  EXPECT_EQ(menu_Init(), 0);
  // Only what had succeeded is undone, newest first. Bank 1 failed and is therefore not freed.
  EXPECT_EQ(g_system, (std::vector<std::string>{"sounds", "font0", "font1", "-font0", "-sounds"}));
  EXPECT_EQ(game_Globals.audioMode & 1u, 0u);

  g_system.clear();
  g_failBank = -1;
  // A leftover value, to show that a successful start sets the background back to 0.
  menu_Globals.background = 7;
  ASSERT_EQ(menu_Init(), 1);
  EXPECT_EQ(g_system, (std::vector<std::string>{"sounds", "font0", "font1", "font2", "layer", "unlocks"}));
  EXPECT_EQ(game_Globals.audioMode & 1u, 1u);
  EXPECT_EQ(menu_Globals.background, 0u);

  ASSERT_EQ(menu_EnterScreen(&screen), 1);
  menu_Globals.background = 3;
  // Shutdown drops the push, pop and leaving bits but keeps the entered bit, as the state check at
  // the end shows.
  menu_Globals.state = MENU_STATE_PUSH | MENU_STATE_POP | MENU_STATE_LEAVING | MENU_STATE_ENTERED;
  menu_Globals.cars[0] = 11;
  // Slot 1 stays 0, and the expected log has no release for it: empty slots are skipped.
  menu_Globals.cars[2] = 13;
  g_system.clear();
  EXPECT_EQ(menu_Shutdown(), 1);
  // Not a plain reversal of the start: the layer goes first, the fonts are freed in ascending
  // order, and the sounds go last.
  EXPECT_EQ(g_system, (std::vector<std::string>{"-layer", "-background", "-font0", "-font1", "-font2", "-car11",
                                                "-car13", "-world", "-camera", "-sounds"}));
  EXPECT_EQ(menu_Globals.cars[0], 0u);
  EXPECT_EQ(menu_Globals.cars[2], 0u);
  EXPECT_EQ(menu_Globals.current, nullptr);
  EXPECT_EQ(menu_Globals.background, 0u);
  EXPECT_EQ(menu_Globals.state, uint32_t(MENU_STATE_ENTERED));
  EXPECT_EQ(game_Globals.audioMode & 1u, 0u);
}

TEST_F(Fixture, TheMenuLoopChecksTheScreenItStartsOn) {
  static const MENU_PRELOAD hostile[] = {{9999, 0}, {MENU_PRELOAD_END, 0}};
  MENU_SCREEN start{1,
                    [](MENU_SCREEN*) {
                      menu_Globals.state |= MENU_STATE_EXIT;
                      return 1;
                    },
                    nullptr, 0, hostile};
  MENU_SCREEN* table[1] = {&start};
  menu_ScreensSet(table, 1, nullptr);
  EXPECT_EQ(menu_Run(0), 1);  // drawn without the refused list
  // The list is refused as a whole, so no text was prepared from it, yet the loop still ran and
  // returned 1.
  for (bool made : menu_Globals.textMade) EXPECT_FALSE(made);
}
