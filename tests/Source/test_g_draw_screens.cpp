// The race display's resource screens on a fake 2D layer: what each screen
// prepares, what leaving releases (only what the entry made), failures that
// the entries report once and ride over, and hostile lists refused before
// anything is made.
#include "Source/g_draw_screens.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <utility>
#include <vector>

#include "tests/support/LogCapture.h"

namespace {

// The state the hook functions below share with the tests: what is alive, which images fail to
// load and how many calls came in. SetUp replaces it whole, so nothing carries over between tests.
struct Fake {
  std::set<std::pair<uint32_t, uint32_t>> texts;  // (bank, id) alive
  std::set<std::pair<uint32_t, uint32_t>> others; // made by someone else
  std::set<uint32_t> images;
  std::set<uint32_t> missingImages;
  uint32_t prepares = 0, loads = 0;
};
Fake g_fake;

// Sets made only for a text this very call added: an id in others is turned down before the
// insert, and an id already in texts fails the insert. A screen has to go by that flag, since
// releasing a text it did not make fails the check in TextRelease. The call is counted in all
// these cases.
int TextPrepare(uint32_t bank, uint32_t id, bool* made) {
  ++g_fake.prepares;
  *made = !g_fake.others.count({bank, id}) && g_fake.texts.insert({bank, id}).second;
  return 1;
}
void TextRelease(uint32_t bank, uint32_t id) {
  EXPECT_EQ(g_fake.texts.erase({bank, id}), 1u) << "released twice or never made: " << bank << "/" << id;
}
int ImageLoad(uint32_t id) {
  ++g_fake.loads;
  if (g_fake.missingImages.count(id)) return 0;
  g_fake.images.insert(id);
  return 1;
}
void ImageFree(uint32_t id) { EXPECT_EQ(g_fake.images.erase(id), 1u) << id; }

class Screens : public ::testing::Test {
 protected:
  void SetUp() override {
    g_fake = Fake{};
    const MENU_RESOURCE_HOOKS hooks{TextPrepare, TextRelease, ImageLoad, ImageFree};
    menu_ResourceHooksSet(&hooks);
  }
  void TearDown() override {
    // Leaving comes while the hooks are still set, so a screen the test left current gives its
    // resources back to the fake and the next test starts with none current.
    menu_LeaveScreen();
    menu_ResourceHooksSet(nullptr);
  }
  static uint32_t Count(uint32_t bank) {
    return uint32_t(std::count_if(g_fake.texts.begin(), g_fake.texts.end(),
                                  [bank](const auto& t) { return t.first == bank; }));
  }
};

// The screens are entered one after another with no leave between, so the exact counts also prove
// that each entry releases the screen before it. After the race display's 125 small texts and 39
// images, the replay must show 128 and 48; a leftover it does not use itself would raise a count.
TEST_F(Screens, EachScreenPreparesItsTextsAndImages) {
  struct Case {
    int (*enter)();
    uint32_t small, digits, images;
    std::vector<uint32_t> has, hasNot;  // bank-2 ids
  } const cases[] = {
      {draw_PreRaceScreenEnter, 133, 0, 0, {1, 58, 138, 474, 484, 559, 579}, {59, 383, 485, 580}},
      {draw_RaceScreenEnter, 125, 12, 39, {126, 383, 425, 485, 489, 580}, {137, 474, 557, 579}},
      {draw_ReplayScreenEnter, 128, 12, 48, {434, 443, 444, 557}, {438, 440}},
      {draw_RavaScreenEnter, 1, 0, 0, {517}, {1}},
      {draw_RaceMenuScreenEnter, 79, 0, 0, {13, 16, 374, 473, 516}, {11, 375, 517}},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(c.enter(), 1);
    EXPECT_EQ(Count(DRAW_FONT_SMALL), c.small);
    EXPECT_EQ(Count(DRAW_FONT_DIGITS), c.digits);
    EXPECT_EQ(g_fake.images.size(), c.images);
    for (uint32_t id : c.has) EXPECT_TRUE(g_fake.texts.count({DRAW_FONT_SMALL, id})) << id;
    for (uint32_t id : c.hasNot) EXPECT_FALSE(g_fake.texts.count({DRAW_FONT_SMALL, id})) << id;
  }
  // The race display's images skip the replay's and the menu arrow.
  ASSERT_EQ(draw_RaceScreenEnter(), 1);
  for (uint32_t id : {211u, 225u, 231u, 236u}) EXPECT_FALSE(g_fake.images.count(id)) << id;
  for (uint32_t id : {209u, 224u, 232u, 237u, 256u}) EXPECT_TRUE(g_fake.images.count(id)) << id;
  EXPECT_EQ(menu_LeaveScreen(), 1);
  EXPECT_TRUE(g_fake.texts.empty());
  EXPECT_TRUE(g_fake.images.empty());
  EXPECT_EQ(menu_Globals.current, nullptr);
  EXPECT_EQ(menu_LeaveScreen(), 1);  // nothing current: nothing to do
}

TEST_F(Screens, ReenteringPreparesNothingAgainAndLeavingKeepsOthersHandles) {
  for (uint32_t id = 1; id <= 139; ++id) g_fake.others.insert({DRAW_FONT_SMALL, id});  // prepared characters
  ASSERT_EQ(draw_RaceScreenEnter(), 1);
  // Of the race display's 125 small texts, 108 have ids from 1 to 139 and belong to others here,
  // which leaves 17.
  EXPECT_EQ(Count(DRAW_FONT_SMALL), 17u);  // only the language strings are the screen's
  const uint32_t prepares = g_fake.prepares, loads = g_fake.loads;
  ASSERT_EQ(draw_RaceScreenEnter(), 1);
  // Entering the screen that is already current calls no hook, not even for the texts others hold.
  EXPECT_EQ(g_fake.prepares, prepares);
  EXPECT_EQ(g_fake.loads, loads);
  // Another screen leaves this one first: only what it made goes.
  ASSERT_EQ(draw_RavaScreenEnter(), 1);
  EXPECT_EQ(g_fake.texts.size(), 1u);
  EXPECT_TRUE(g_fake.images.empty());
}

TEST_F(Screens, MissingResourceIsReportedOnceAndTheEntryGoesOn) {
  g_fake.missingImages = {210, 243, 250};
  LogCapture log;
  EXPECT_EQ(draw_RaceScreenEnter(), 1);
  // 39 images less the three missing ones: a failed load does not stop the others.
  EXPECT_EQ(g_fake.images.size(), 36u);  // the rest are there
  EXPECT_EQ(std::count_if(log.all().begin(), log.all().end(),
                          [](const std::string& l) { return l.find("not all there") != std::string::npos; }),
            1);
  EXPECT_TRUE(log.contains("goes on without"));
  // The direct entry tells the caller.
  menu_LeaveScreen();
  // The leave above makes this a fresh entry, since entering a current screen loads nothing. The
  // same images are missing, but menu_EnterScreen answers 0 where draw_RaceScreenEnter answered 1.
  EXPECT_EQ(menu_EnterScreen(draw_ScreenGet(DRAW_SCREEN_RACE)), 0);
}

TEST_F(Screens, HostileListsAndIdsRefused) {
  LogCapture log;
  EXPECT_EQ(draw_ScreenEnter(DRAW_SCREEN_COUNT), 0);
  EXPECT_EQ(draw_ScreenEnter(0xFFFFFFFFu), 0);
  EXPECT_EQ(draw_ScreenGet(DRAW_SCREEN_COUNT), nullptr);
  EXPECT_TRUE(log.contains("no such race display screen"));
  // Makes the demo screen current with its one text, so the loop below can see that a refusal
  // leaves the current screen alone.
  EXPECT_EQ(draw_ScreenEnter(DRAW_SCREEN_DEMO), 1);

  // Here, as in badBank and badImage, a good entry comes before the bad one, so zero hook calls
  // proves the whole list is checked before anything is made.
  const MENU_PRELOAD badId[] = {{5, 2}, {600, 2}, {MENU_PRELOAD_END, 0}};
  const MENU_PRELOAD zeroId[] = {{0, 2}, {MENU_PRELOAD_END, 0}};
  const MENU_PRELOAD badBank[] = {{5, 2}, {5, 9}, {MENU_PRELOAD_END, 0}};
  // Filled with valid entries and no end mark, so only the length limit can refuse it.
  static MENU_PRELOAD unended[MENU_PRELOAD_LIMIT + 8];
  for (MENU_PRELOAD& p : unended) p = {5, 2};
  const uint16_t badImage[] = {209, 300, MENU_IMAGE_END};
  static uint16_t unendedImages[MENU_IMAGE_SLOTS + 8];
  for (uint16_t& i : unendedImages) i = 209;
  struct Case {
    const MENU_PRELOAD* preload;
    const uint16_t* images;
    const char* message;
  } const cases[] = {
      {badId, nullptr, "preload entry out of range"}, {zeroId, nullptr, "preload entry out of range"},
      {badBank, nullptr, "preload entry out of range"}, {unended, nullptr, "preload list has no end"},
      {nullptr, badImage, "image id out of range"},     {nullptr, unendedImages, "image list has no end"},
  };
  for (const Case& c : cases) {
    g_fake.prepares = g_fake.loads = 0;
    // Several cases expect the same message, so a line left from the case before could hide a
    // refusal that logged nothing.
    log.clear();
    MENU_SCREEN hostile{0, nullptr, nullptr, 0, c.preload, c.images};
    EXPECT_EQ(menu_EnterScreen(&hostile), 0) << c.message;
    EXPECT_TRUE(log.contains(c.message)) << c.message;
    EXPECT_EQ(g_fake.prepares + g_fake.loads, 0u) << "made something from a refused list: " << c.message;
    // The demo screen before stays current with its text.
    EXPECT_EQ(menu_Globals.current, draw_ScreenGet(DRAW_SCREEN_DEMO)) << c.message;
    EXPECT_EQ(g_fake.texts.size(), 1u) << c.message;
  }
}

}  // namespace
