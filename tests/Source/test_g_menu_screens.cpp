// The screen table's graph: every link leads to a known screen, and the
// menu loop can go along each link and come back to where it was.
#include "Source/g_menu_screens.h"

#include <gtest/gtest.h>

#include <set>

#include "Source/g_main.h"

namespace {

bool Known(const MENU_SCREEN* s) {
  for (uint32_t i = 0; i < menu_AllScreenCount; ++i)
    if (menu_AllScreens[i] == s) return true;
  return false;
}

// A scripted walk: on the start screen follow one link, on the linked
// screen press back, on the start screen again exit. The stack is noted
// at each step.
struct Walk {
  MENU_SCREEN* start = nullptr;
  MENU_SCREEN* target = nullptr;
  uint32_t item = 0;
  int phase = 0;
  uint32_t depthBefore = 99, depthThere = 99, depthAfter = 99;
  MENU_SCREEN* under = nullptr;  // the stack's top while on the target
  uint32_t frames = 0;
};
Walk g_walk;

int Step(double* s, uint32_t* u) {
  *u = 160;
  *s = 0.016;
  return ++g_walk.frames < 100000;  // a walk that never ends fails the run
}

bool Settled() {
  return !(menu_Globals.state & (MENU_STATE_FADE_IN | MENU_STATE_FADE_OUT | MENU_STATE_LEAVING | MENU_STATE_PUSH |
                                 MENU_STATE_POP | MENU_STATE_EXIT | MENU_STATE_BACK));
}

int Read(INPUT_STATE* input) {
  MENU_GLOBALS& m = menu_Globals;
  Walk& w = g_walk;
  if (!Settled()) return 1;
  if (w.phase == 0 && m.current == w.start) {
    w.depthBefore = m.depth;
    if (!menu_GotoScreen(w.item)) return 0;
    w.phase = 1;
  } else if (w.phase == 1 && m.current == w.target) {
    w.depthThere = m.depth;
    w.under = m.depth ? m.stack[m.depth - 1] : nullptr;
    input->pressed |= 1u << MENU_BUTTON_BACK;
    w.phase = 2;
  } else if (w.phase == 2 && m.current == w.start) {
    w.depthAfter = m.depth;
    m.state |= MENU_STATE_EXIT;
    w.phase = 3;
  }
  return 1;
}

class MenuScreens : public ::testing::Test {
 protected:
  void SetUp() override {
    menu_ScreensInstall();
    MENU_HOOKS h{};
    h.frameStep = Step;
    h.readInput = Read;
    menu_HooksSet(&h);
    game_Globals.flags = 0;
  }
  void TearDown() override {
    menu_HooksSet(nullptr);
    menu_ScreensSet(nullptr, 0, nullptr);
    menu_Globals = MENU_GLOBALS{};
  }
};

}  // namespace

TEST_F(MenuScreens, EveryLinkNamesAScreenThatExists) {
  std::set<const MENU_SCREEN*> seen;
  for (uint32_t i = 0; i < menu_AllScreenCount; ++i) {
    const MENU_SCREEN* s = menu_AllScreens[i];
    ASSERT_NE(s, nullptr) << i;
    EXPECT_TRUE(seen.insert(s).second) << "screen listed twice: " << i;
    EXPECT_LE(s->background, 16u) << i;
    if (!s->links) {
      EXPECT_EQ(s->linkCount, 0u) << i;
      continue;
    }
    for (uint32_t k = 0; k < s->linkCount; ++k) {
      const MENU_SCREEN* link = s->links[k];
      EXPECT_TRUE(!link || link == &menu_LinkBack || Known(link)) << "screen " << i << " link " << k;
    }
  }
  for (uint32_t id = 0; id < MENU_SCREEN_COUNT; ++id) EXPECT_EQ(menu_ScreenTable[id], menu_AllScreens[id]) << id;
  // The links the loop relies on.
  EXPECT_EQ(menu_ScreenTable[MENU_SCREEN_MAIN]->links[4], &menu_QuitConfirm);
  EXPECT_EQ(menu_QuitConfirm.links[0], &menu_LinkBack);
  EXPECT_EQ(menu_ScreenTable[MENU_SCREEN_SAVE]->links[0], &menu_LinkBack);
  EXPECT_EQ(menu_ScreenTable[MENU_SCREEN_KTCIMWS]->links[0], menu_ScreenTable[MENU_SCREEN_SAVE]);
  EXPECT_EQ(menu_ScreenTable[MENU_SCREEN_KTTIMWS]->links[2], &menu_StandingsCopy[3]);
}

// From every table screen along every link to a screen and back: the
// stack holds the start screen while away and is empty again after.
TEST_F(MenuScreens, GoingToALinkedScreenAndBackRestoresTheStack) {
  uint32_t walks = 0;
  for (uint32_t id = 0; id < MENU_SCREEN_COUNT; ++id) {
    MENU_SCREEN* s = menu_ScreenTable[id];
    if (!s->links) continue;
    for (uint32_t k = 0; k < s->linkCount; ++k) {
      MENU_SCREEN* link = s->links[k];
      if (!link || link == &menu_LinkBack) continue;
      g_walk = Walk{s, link, k};
      menu_Globals = MENU_GLOBALS{};
      ASSERT_EQ(menu_Run(id), 1) << id << " link " << k;
      EXPECT_EQ(g_walk.phase, 3) << id << " link " << k;
      EXPECT_EQ(g_walk.depthBefore, 0u);
      EXPECT_EQ(g_walk.depthThere, 1u);
      EXPECT_EQ(g_walk.under, s);
      EXPECT_EQ(g_walk.depthAfter, 0u);
      ++walks;
    }
  }
  EXPECT_GT(walks, 0u);
}
