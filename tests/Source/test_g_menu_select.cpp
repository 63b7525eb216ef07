// Selectors and menu sounds: wrap and clamp with their cues, held pairs,
// steps while leaving, empty lists, the marking of the selection, and a
// list of only dummies.
#include "Source/g_menu_select.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Filled by the sound hook in call order, so a test can compare both which samples were played and
// how many.
std::vector<uint32_t> g_samples;
void Sfx(uint32_t s) { g_samples.push_back(s); }

// Builds a text element in which only the flags vary. Lists below end with a value-initialised
// element instead, which the menu code takes as the end of the list.
MENU_ELEMENT Item(uint16_t flags = 0) {
  MENU_ELEMENT e{};
  e.type = MENU_ELEMENT_TEXT;
  e.text = MENU_TEXT_RECORD{4, 150, 100, 50, 0, flags, 0, 0};
  return e;
}

// The hooks and menu_Globals outlive a test, so both are put back in TearDown; otherwise held
// input or a leaving state would carry over to the next test.
struct MenuSelect : ::testing::Test {
  void SetUp() override {
    MENU_HOOKS h{};
    h.sfxPlay = Sfx;
    menu_HooksSet(&h);
    g_samples.clear();
  }
  void TearDown() override {
    menu_HooksSet(nullptr);
    menu_Globals = MENU_GLOBALS{};
  }
  // Both masks are overwritten on each call, so a key given only as repeat counts as held but not
  // newly pressed.
  static void Input(uint32_t repeat, uint32_t pressed = 0) {
    menu_Globals.input.repeat = repeat;
    menu_Globals.input.pressed = pressed;
  }
};

}  // namespace

TEST_F(MenuSelect, SteppersWrapClampAndPlayTheirCues) {
  constexpr uint32_t U = MENU_INPUT_UP, D = MENU_INPUT_DOWN, L = MENU_INPUT_LEFT, R = MENU_INPUT_RIGHT;
  enum Kind { UPDOWN, LEFTRIGHT, CLAMP };
  // The range runs from first up to but not including end: with first 0 and end 5, stepping up
  // from 0 gives 4.
  struct Case {
    Kind kind;
    uint32_t repeat, state;
    int16_t index, first, end;
    int16_t expected;
    uint32_t sample;  // 0: silent
  } cases[] = {
      {UPDOWN, U, 0, 0, 0, 5, 4, 225},         // wrap to the last
      {UPDOWN, D, 0, 4, 0, 5, 0, 225},         // wrap to the first
      {UPDOWN, U | D, 0, 2, 0, 5, 1, 225},     // up wins
      {UPDOWN, 0, 0, 2, 0, 5, 2, 0},           // nothing held
      {UPDOWN, D, MENU_STATE_LEAVING, 2, 0, 5, 2, 0},
      {UPDOWN, U, 0, 0, 0, 0, 0, 0},           // no items: first, never -1
      {LEFTRIGHT, L | R, 0, 1, 0, 3, 0, 225},  // left wins
      {LEFTRIGHT, R, 0, 2, 0, 3, 0, 225},
      {CLAMP, L, 0, 0, 0, 3, 0, 226},          // at the limit: refused
      {CLAMP, R, 0, 2, 0, 3, 2, 226},
      {CLAMP, R, 0, 1, 0, 3, 2, 225},
      {CLAMP, L, MENU_STATE_LEAVING, 1, 0, 3, 1, 0},
  };
  for (const Case& c : cases) {
    g_samples.clear();
    Input(c.repeat);
    menu_Globals.state = c.state;
    int16_t got = 0;
    if (c.kind == UPDOWN) got = menu_StepUpDown(c.index, c.first, c.end, MENU_CUE_MAIN);
    if (c.kind == LEFTRIGHT) got = menu_StepLeftRight(c.index, c.first, c.end, MENU_CUE_MAIN, 0);
    if (c.kind == CLAMP) got = menu_StepLeftRightClamp(c.index, c.first, c.end, MENU_CUE_MAIN);
    EXPECT_EQ(got, c.expected) << "case index " << c.index << " repeat " << c.repeat;
    // Comparing whole vectors also fails on a second sound, or on a sound in a case that must be
    // silent.
    EXPECT_EQ(g_samples, c.sample ? std::vector<uint32_t>{c.sample} : std::vector<uint32_t>{});
  }
  // The pressed mask when asked for: a held (repeating) key does not step.
  menu_Globals.state = 0;
  Input(R, 0);
  EXPECT_EQ(menu_StepLeftRight(1, 0, 3, MENU_CUE_SETUP, 1), 1);
  Input(R, R);
  EXPECT_EQ(menu_StepLeftRight(1, 0, 3, MENU_CUE_SETUP, 1), 2);
}

TEST_F(MenuSelect, CueTable) {
  // Cues 2 and 5 share sample 229, so a sample number alone does not tell which cue was asked for.
  const uint32_t expected[] = {225, 222, 229, 223, 227, 229, 226};
  for (uint32_t c = 0; c < 7; ++c) EXPECT_EQ(menu_CueSample(c), expected[c]);
  // 7 is one past the last cue in the table and must play nothing.
  menu_Sound(7);
  EXPECT_TRUE(g_samples.empty());
}

TEST_F(MenuSelect, SetShadeMarksTheSelectionAndRefusesEndsAndBoxes) {
  MENU_ELEMENT list[] = {Item(MENU_FLAG_SELECTED), Item(), Item(MENU_FLAG_DUMMY | MENU_FLAG_SELECTED), {}};
  ASSERT_EQ(menu_SetShade(list, 0, 3, 1), 1);
  EXPECT_FALSE(list[0].text.flags & MENU_FLAG_SELECTED);
  EXPECT_TRUE(list[1].text.flags & MENU_FLAG_SELECTED);
  EXPECT_TRUE(list[2].text.flags & MENU_FLAG_SELECTED);  // dummies are left alone
  // The walk clears or sets flags as it goes and fails only at index 3, so item 0 is already
  // marked by then and is not rolled back.
  EXPECT_EQ(menu_SetShade(list, 0, 4, 0), 0);            // the end inside the range
  EXPECT_TRUE(list[0].text.flags & MENU_FLAG_SELECTED);  // earlier flags kept
  MENU_ELEMENT boxes[] = {Item(), {}, {}};
  boxes[1].type = MENU_ELEMENT_BOX;
  EXPECT_EQ(menu_SetShade(boxes, 0, 2, 1), 0);
}

TEST_F(MenuSelect, TheSelectorSkipsDummiesAndReturnsOnAListOfOnlyDummies) {
  MENU_ELEMENT list[] = {Item(), Item(MENU_FLAG_DUMMY), Item(), Item(MENU_FLAG_DUMMY), {}};
  MENU_SCREEN screen{1, nullptr, nullptr, 0};
  screen.listB = list;
  uint16_t sel = 0;
  Input(MENU_INPUT_DOWN);
  // Down from 0 lands on dummy 1 and moves on to 2. The next call meets dummy 3 and wraps to 0,
  // and up from 0 wraps to 3 and moves on to 2.
  ASSERT_EQ(menu_Selector(&screen, list, &sel, MENU_CUE_LIST), 1);
  EXPECT_EQ(sel, 2);
  EXPECT_TRUE(list[2].text.flags & MENU_FLAG_SELECTED);
  ASSERT_EQ(menu_Selector(&screen, list, &sel, MENU_CUE_LIST), 1);  // past the trailing dummy
  EXPECT_EQ(sel, 0);
  Input(MENU_INPUT_UP);
  ASSERT_EQ(menu_Selector(&screen, list, &sel, MENU_CUE_LIST), 1);
  EXPECT_EQ(sel, 2);

  MENU_ELEMENT dummies[] = {Item(MENU_FLAG_DUMMY), Item(MENU_FLAG_DUMMY), {}};
  screen.listB = dummies;
  sel = 0;
  Input(MENU_INPUT_DOWN);
  // No item can take the selection here, so the skipping has to stop by itself; the call still
  // succeeds and leaves the index at 0.
  ASSERT_EQ(menu_Selector(&screen, dummies, &sel, MENU_CUE_LIST), 1);
  EXPECT_EQ(sel, 0);
  Input(0);
  ASSERT_EQ(menu_Selector(&screen, dummies, &sel, MENU_CUE_LIST), 1);  // no step: no loop
  // The list holds nothing but its end element, so even index 0 names no item.
  MENU_ELEMENT empty[] = {{}};
  ASSERT_EQ(menu_Selector(&screen, empty, &sel, MENU_CUE_LIST), 1);
  EXPECT_EQ(sel, 0);
}
