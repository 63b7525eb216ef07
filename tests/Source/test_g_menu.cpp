// The menu screen loop on a fake frame clock, input script and sample log.
#include "Source/g_menu.h"

#include <gtest/gtest.h>

#include <cmath>

#include <string>
#include <vector>

#include "Source/g_main.h"
#include "Source/g_script.h"

namespace {

struct World {
  std::vector<uint32_t> samples;
  std::string visits;          // screen letters, one per entry
  uint32_t frames = 0;
  uint32_t units = 160;        // 16 ms frames
  std::vector<std::string> script;  // per screen visit: what the handler does
};
World g_w;

MENU_SCREEN A, B, C, Main, Quit, Lone;

int Step(double* s, uint32_t* u) {
  *u = g_w.units;
  *s = g_w.units / 10000.0;
  ++g_w.frames;
  return 1;
}
int Read(INPUT_STATE*) { return 1; }
void Sample(uint32_t s) { g_w.samples.push_back(s); }

char Letter(const MENU_SCREEN* s) {
  return s == &A ? 'A' : s == &B ? 'B' : s == &C ? 'C' : s == &Main ? 'M' : s == &Quit ? 'Q' : 'L';
}

// On entry (0x20) the handler records the visit; once active it follows
// the next script word: "goN" the link N, "back", "pop" (0x4 directly),
// "exit".
int Handler(MENU_SCREEN* s) {
  MENU_GLOBALS& m = menu_Globals;
  if (m.state & MENU_STATE_ENTERED) {
    m.state &= ~MENU_STATE_ENTERED;
    g_w.visits += Letter(s);
  }
  if (m.state & (MENU_STATE_FADE_IN | MENU_STATE_FADE_OUT | MENU_STATE_LEAVING)) return 1;
  if (m.state & (MENU_STATE_PUSH | MENU_STATE_POP | MENU_STATE_EXIT | MENU_STATE_BACK)) return 1;
  if (g_w.script.empty()) {
    m.state |= MENU_STATE_EXIT;
    return 1;
  }
  const std::string word = g_w.script.front();
  g_w.script.erase(g_w.script.begin());
  if (word.rfind("go", 0) == 0) menu_GotoScreen(static_cast<uint32_t>(word[2] - '0'));
  else if (word == "back") m.input.pressed |= 1u << MENU_BUTTON_BACK;
  else if (word == "pop") m.state |= MENU_STATE_POP;
  else if (word == "exit") m.state |= MENU_STATE_EXIT;
  return 1;
}

MENU_SCREEN* const kALinks[] = {&B, nullptr};
MENU_SCREEN* const kBLinks[] = {&C, &menu_LinkBack};
MENU_SCREEN* const kCLinks[] = {&menu_LinkBack};
MENU_SCREEN* const kMainLinks[] = {&A};
MENU_SCREEN* const kQuitLinks[] = {&menu_LinkBack};

struct Menu {
  MENU_SCREEN* table[13] = {};
  explicit Menu(std::vector<std::string> script) {
    A = {1, Handler, kALinks, 2};
    B = {1, Handler, kBLinks, 2};
    C = {2, Handler, kCLinks, 1};
    Main = {1, Handler, kMainLinks, 1};
    Quit = {1, Handler, kQuitLinks, 1};
    Lone = {1, Handler, nullptr, 0};
    table[0] = &A;
    table[1] = &Lone;
    table[MENU_MAIN] = &Main;
    menu_ScreensSet(table, 13, &Quit);
    MENU_HOOKS h{};
    h.frameStep = Step;
    h.readInput = Read;
    h.sfxPlay = Sample;
    menu_HooksSet(&h);
    menu_Globals = MENU_GLOBALS{};
    game_Globals.flags = 0;
    g_w = World{};
    g_w.script = std::move(script);
  }
  ~Menu() {
    menu_HooksSet(nullptr);
    menu_ScreensSet(nullptr, 0, nullptr);
  }
};

}  // namespace

TEST(MenuRun, PushPopAndReentry) {
  Menu menu({"go0", "go0", "go0", "back", "exit"});
  ASSERT_EQ(menu_Run(0), 1);
  // A -> B -> C, back link to B (entered again), back button to A.
  EXPECT_EQ(g_w.visits, "ABCBA");
  EXPECT_EQ(g_w.samples, (std::vector<uint32_t>{MENU_SAMPLE_FORWARD, MENU_SAMPLE_FORWARD,
                                                MENU_SAMPLE_BACK, MENU_SAMPLE_BACK, MENU_SAMPLE_BACK}));
  EXPECT_EQ(menu_Globals.current, nullptr);
}

TEST(MenuRun, BackOnTheMainMenuOpensQuitConfirmAndElsewhereDoesNothing) {
  Menu menu({"back"});
  ASSERT_EQ(menu_Run(MENU_MAIN), 1);
  EXPECT_EQ(g_w.visits, "MQ");
  Menu other({"back", "exit"});
  ASSERT_EQ(menu_Run(0), 1);
  EXPECT_EQ(g_w.visits, "A");
}

TEST(MenuRun, NoneLinksEmptyStacksAndBadIdsEndCleanly) {
  {
    Menu menu({"go1"});  // A's link 1 is none
    ASSERT_EQ(menu_Run(0), 1);
    EXPECT_EQ(g_w.visits, "A");
    EXPECT_TRUE(g_w.samples.empty());
  }
  {
    Menu menu({"pop"});  // 0x4 on the run's first screen: the run ends
    ASSERT_EQ(menu_Run(0), 1);
    EXPECT_EQ(menu_Globals.depth, 0u);
  }
  {
    Menu menu({"go0"});  // a screen without links ends after its first leave
    ASSERT_EQ(menu_Run(1), 1);
    EXPECT_EQ(g_w.visits, "L");
  }
  Menu menu({});
  EXPECT_EQ(menu_Run(99), 0);
  EXPECT_EQ(menu_Run(5), 0);  // an empty table entry
}

TEST(MenuRun, TheStackRefusesAnEleventhScreen) {
  std::vector<std::string> script;
  for (int k = 0; k < 12; ++k) script.push_back("go0");
  Menu menu(script);
  MENU_SCREEN* const loop[] = {&A};
  A.links = loop;
  A.linkCount = 1;
  ASSERT_EQ(menu_Run(0), 1);
  // The first and ten pushed; the two refused pushes enter the current
  // screen again.
  EXPECT_EQ(menu_Globals.depth, static_cast<uint32_t>(MENU_STACK));
  EXPECT_EQ(g_w.visits.size(), 13u);
}

uint32_t g_fadingFrames = 0;

TEST(MenuFade, EntryTakesTheFadeAndFourSettleFrames) {
  // Steps whose fade increments add up exactly in float.
  for (uint32_t units : {160u, 625u, 1000u}) {
    Menu menu({});
    g_w.units = units;
    g_fadingFrames = 0;
    MENU_SCREEN probe = {1, [](MENU_SCREEN*) {
                           if (menu_Globals.state & MENU_STATE_FADE_IN) ++g_fadingFrames;
                           else menu_Globals.state |= MENU_STATE_EXIT;
                           return 1;
                         },
                         nullptr, 0};
    MENU_SCREEN* table[1] = {&probe};
    menu_ScreensSet(table, 1, nullptr);
    ASSERT_EQ(menu_Run(0), 1);
    const double step = units / 10000.0;
    EXPECT_EQ(g_fadingFrames, static_cast<uint32_t>(std::ceil(0.125 / step - 1e-9)) + 4) << units;
  }
}

TEST(MenuAttract, ThirtySecondsWithoutInputStartTheDemo) {
  Menu menu({});
  MENU_SCREEN idle = {1, [](MENU_SCREEN*) {
                        if (menu_Globals.state & MENU_STATE_ENTERED) {
                          menu_Globals.state &= ~MENU_STATE_ENTERED;
                          menu_AttractTimerSet(30.0);
                        }
                        return 1;
                      },
                      nullptr, 0};
  MENU_SCREEN* table[1] = {&idle};
  menu_ScreensSet(table, 1, nullptr);
  g_w.units = 1000;  // 0.1 s frames
  event_State.humans = 2;
  ASSERT_EQ(menu_Run(0), 1);
  EXPECT_EQ(menu_Globals.mode, static_cast<uint32_t>(MENU_MODE_DEMO));
  EXPECT_EQ(event_State.humans, 0u);
  EXPECT_GE(g_w.frames, 300u);
  EXPECT_LT(g_w.frames, 330u);
  event_State = EVENT_STATE{};
}
