// Screen elements: their stored layout, the conversion into the working
// copy, the item count, the box around the items and the panel fitted to it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Source/g_menu.h"
#include "Source/g_view.h"

namespace {

// Texts made here use font bank 1, which is why their entries in g_made begin with "t1.".
MENU_ELEMENT Text(int16_t x, int16_t y, uint16_t alignment, uint16_t flags = 0, uint16_t id = 150,
                  uint32_t type = MENU_ELEMENT_TEXT) {
  MENU_ELEMENT e{};
  e.type = type;
  e.text = MENU_TEXT_RECORD{4, id, x, y, alignment, flags, 1, 3};
  return e;
}
MENU_ELEMENT Box(int16_t x, int16_t y, uint16_t w, uint16_t h, uint16_t flags = 0) {
  MENU_ELEMENT e{};
  e.type = MENU_ELEMENT_BOX;
  e.box = MENU_BOX_RECORD{3, x, y, w, h, flags, 2, 0};
  return e;
}
MENU_ELEMENT Image(uint16_t id, int16_t x, int16_t y, uint16_t w, uint16_t h) {
  MENU_ELEMENT e{};
  e.type = MENU_ELEMENT_IMAGE;
  e.image = MENU_IMAGE_RECORD{5, id, x, y, w, h, 0, 4};
  return e;
}
// A zeroed element has the end type. Lists carry no length, so each needs this as its last entry.
const MENU_ELEMENT kEnd{};

std::vector<std::string> g_made;  // "t<bank>.<id>" and "i<id>", and "-" for releases

// Every string measures 20 x 8 font units, string 151 21 x 8.
int Extent(uint32_t, uint32_t id, uint16_t* w, uint16_t* h) {
  *w = id == 151 ? 21 : 20;
  *h = 8;
  return 1;
}

struct Fixture : ::testing::Test {
  void SetUp() override {
    menu_Globals = MENU_GLOBALS{};
    Scales(2.0f, 2.0f);
    MENU_HOOKS hooks{};
    hooks.textExtent = Extent;
    menu_HooksSet(&hooks);
    // The text hook reports through made that the string was created; that ownership is noted in
    // textMade, while the release hooks log with a leading dash.
    const MENU_RESOURCE_HOOKS resources{
        [](uint32_t bank, uint32_t id, bool* made) {
          g_made.push_back("t" + std::to_string(bank) + "." + std::to_string(id));
          *made = true;
          return 1;
        },
        [](uint32_t bank, uint32_t id) { g_made.push_back("-t" + std::to_string(bank) + "." + std::to_string(id)); },
        [](uint32_t id) {
          g_made.push_back("i" + std::to_string(id));
          return 1;
        },
        [](uint32_t id) { g_made.push_back("-i" + std::to_string(id)); }};
    menu_ResourceHooksSet(&resources);
    g_made.clear();
  }
  void TearDown() override {
    // Must run while the resource hooks are still installed, because leaving a screen releases its
    // strings and images through them.
    menu_LeaveScreen();
    menu_HooksSet(nullptr);
    menu_ResourceHooksSet(nullptr);
    view_Main = GAME_VIEW{};
    menu_Globals = MENU_GLOBALS{};
  }
  static void Scales(float sx, float sy) {
    view_Main.scaleX = view_Main.screenScaleX = sx;
    view_Main.scaleY = view_Main.screenScaleY = sy;
  }
};

// Reads the low byte first, so the layout check expects little-endian records.
uint16_t U16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

}  // namespace

TEST(MenuElementLayout, TheDrawRecordFollowsTheTypeWord) {
  struct Case {
    MENU_ELEMENT e;
    // Words are compared as unsigned values, so the x of -5 appears as 0xFFFB.
    uint16_t expected[8];  // the eight u16 words after the type
  } cases[] = {
      {Text(-5, 27, MENU_ALIGN_CENTRE, MENU_FLAG_SHADOW, 143), {4, 143, 0xFFFB, 27, 2, 8, 1, 3}},
      {Box(160, 27, 320, 19, MENU_FLAG_CONVERTED), {3, 160, 27, 320, 19, 4, 2, 0}},
      {Image(209, 40, 50, 64, 32), {5, 209, 40, 50, 64, 32, 0, 4}},
  };
  for (const Case& c : cases) {
    // Copying to bytes lets the test look at the actual offsets, with the type in bytes 0 to 3 and
    // word k at 4 + 2k, independent of the field names.
    uint8_t bytes[sizeof(MENU_ELEMENT)];
    std::memcpy(bytes, &c.e, sizeof bytes);
    uint32_t type;
    std::memcpy(&type, bytes, 4);
    EXPECT_EQ(type, c.e.type);
    for (int k = 0; k < 8; ++k) EXPECT_EQ(U16(bytes + 4 + 2 * k), c.expected[k]) << "type " << type << " word " << k;
  }
}

TEST_F(Fixture, VirtualCoordinatesSlideWithTheFadeAndTruncateTowardZero) {
  // At half fade, codes 1 and 2 move a position by a quarter of the 640 x 480 display and codes 3
  // and 4 by half of it. For x, 200 becomes 200 - 160 = 40 with code 1 and 200 + 320 = 520 with
  // code 4.
  menu_Globals.fadeLevel = 0.5f;
  const int16_t xs[] = {200, 40, 360, -120, 520};  // x 100 with codes 0..4
  const int16_t ys[] = {200, 80, 320, -40, 440};   // y 100
  for (uint32_t code = 0; code < 5; ++code) {
    EXPECT_EQ(menu_VirtualX(code, 100), xs[code]) << code;
    EXPECT_EQ(menu_VirtualY(code, 100), ys[code]) << code;
  }
  Scales(1.5f, 1.5f);
  // 3 x 1.5 is 4.5 and gives 4; the negative case gives -4, where rounding down would give -5.
  EXPECT_EQ(menu_VirtualX(0, 3), 4);
  EXPECT_EQ(menu_VirtualX(0, -3), -4);
  EXPECT_EQ(menu_ScaleWidth(3), 4);
  EXPECT_EQ(menu_VirtualX(0, 32000), 32767);  // clamped, not wrapped
}

TEST_F(Fixture, BoundsByAlignment) {
  // Texts measure 40 x 16 pixels at scale 2 (string 151: 42 wide).
  struct Case {
    const char* name;
    std::vector<MENU_ELEMENT> list;
    // x and y start at 32767 and shrink to the smallest edge found, so a list without texts keeps
    // 32767 and a zero size. A right-aligned text at 100 starts at 100 - 40 = 60, a centred one at
    // 100 - 20 = 80.
    MENU_RECT expected;
  } cases[] = {
      {"empty", {}, {32767, 32767, 0, 0}},
      {"left", {Text(100, 50, MENU_ALIGN_LEFT)}, {100, 50, 40, 16}},
      {"right", {Text(100, 50, MENU_ALIGN_RIGHT)}, {60, 50, 40, 16}},
      {"centre", {Text(100, 50, MENU_ALIGN_CENTRE)}, {80, 50, 40, 16}},
      {"centre odd halves", {Text(100, 50, MENU_ALIGN_CENTRE, 0, 151)}, {79, 50, 42, 16}},
      {"other alignment: no horizontal extent", {Text(100, 50, 3)}, {32767, 50, 0, 16}},
      {"boxes and images do not count", {Box(0, 0, 300, 300), Image(1, 5, 5, 9, 9)}, {32767, 32767, 0, 0}},
      {"enclosing",
       {Text(100, 50, MENU_ALIGN_LEFT), Text(300, 90, MENU_ALIGN_RIGHT, 0, 150, MENU_ELEMENT_GRADIENT_TEXT)},
       {100, 50, 200, 56}},
  };
  for (Case& c : cases) {
    // Added here so the rows can leave it out; the "empty" row becomes a list holding just the end
    // mark.
    c.list.push_back(kEnd);
    MENU_RECT r{};
    ASSERT_EQ(menu_ElementsBounds(c.list.data(), &r), 1) << c.name;
    EXPECT_EQ(r.x, c.expected.x) << c.name;
    EXPECT_EQ(r.y, c.expected.y) << c.name;
    EXPECT_EQ(r.width, c.expected.width) << c.name;
    EXPECT_EQ(r.height, c.expected.height) << c.name;
  }
  MENU_HOOKS failing{};
  // A string that cannot be measured makes the whole bounds call fail.
  failing.textExtent = [](uint32_t, uint32_t, uint16_t*, uint16_t*) { return 0; };
  menu_HooksSet(&failing);
  const MENU_ELEMENT one[] = {Text(1, 1, 0), kEnd};
  MENU_RECT r{};
  EXPECT_EQ(menu_ElementsBounds(one, &r), 0);
}

TEST_F(Fixture, EntryCountsItemsWithoutDummyTextsAndConvertsIntoTheWorkingCopy) {
  const MENU_ELEMENT decoration[] = {Box(160, 27, 320, 19), kEnd};
  const MENU_ELEMENT items[] = {Text(160, 80, MENU_ALIGN_CENTRE),
                                Text(160, 100, MENU_ALIGN_CENTRE, MENU_FLAG_DUMMY, 151),
                                Text(160, 120, MENU_ALIGN_CENTRE, MENU_FLAG_DUMMY, 152, MENU_ELEMENT_GRADIENT_TEXT),
                                Box(10, 10, 4, 4, MENU_FLAG_DUMMY),  // only texts are dummies
                                Image(7, 30, 40, 16, 8),
                                Text(5, 6, MENU_ALIGN_LEFT, MENU_FLAG_CONVERTED, 153),  // already pixels
                                kEnd};
  MENU_SCREEN screen{1, nullptr, nullptr, 0};
  screen.listA = decoration;
  screen.listB = items;
  // A wrong count on purpose: entry has to compute it afresh.
  screen.itemCount = 99;
  ASSERT_EQ(menu_EnterScreen(&screen), 1);
  // Six elements less the two dummy texts. The box with the dummy flag still counts.
  EXPECT_EQ(screen.itemCount, 4);
  EXPECT_EQ(screen.firstSelectable, 0);
  // Dummy texts are prepared like the others although they are not counted; boxes need no
  // resource.
  EXPECT_EQ(g_made, (std::vector<std::string>{"t1.150", "t1.151", "t1.152", "i7", "t1.153"}));

  const MENU_GLOBALS& m = menu_Globals;
  ASSERT_EQ(m.listA.count, 1u);
  EXPECT_EQ(m.listA.elements[0].box.x, 320);
  EXPECT_EQ(m.listA.elements[0].box.width, 640);
  EXPECT_EQ(m.listA.elements[0].box.flags, MENU_FLAG_CONVERTED);
  EXPECT_EQ(m.listA.elements[1].type, MENU_ELEMENT_END);
  // The working copy keeps the dummies, so its count differs from itemCount. The end mark is not
  // counted.
  ASSERT_EQ(m.listB.count, 6u);
  EXPECT_EQ(m.listB.elements[0].text.y, 160);
  EXPECT_EQ(m.listB.elements[4].image.height, 16);
  EXPECT_EQ(m.listB.elements[5].text.x, 5);  // taken as it is
  // The stored lists stay in the virtual screen.
  EXPECT_EQ(decoration[0].box.x, 160);
  EXPECT_EQ(items[0].text.flags, 0);

  // Entered again at another scale, from the same stored values.
  menu_LeaveScreen();
  EXPECT_EQ(g_made.back(), "-i7");
  Scales(3.0f, 3.0f);
  ASSERT_EQ(menu_EnterScreen(&screen), 1);
  // 160 x 3, taken from the stored value. Starting from the earlier copy at 320 would give 960.
  EXPECT_EQ(m.listA.elements[0].box.x, 480);
  EXPECT_EQ(m.listB.elements[0].text.y, 240);
}

TEST_F(Fixture, PanelsAreFittedAroundTheItemsOrConvertedWhenFixed) {
  const MENU_ELEMENT items[] = {Text(100, 50, MENU_ALIGN_LEFT), Text(140, 80, MENU_ALIGN_CENTRE), kEnd};
  // Without a text there is nothing to fit around, so the panel collapses to the point (160,120)
  // with no size, the same as for a screen without a panel.
  const MENU_ELEMENT noTexts[] = {Box(10, 10, 4, 4), kEnd};
  const MENU_SHADE zero{3, 0, 0, 0, 0, 0};
  const MENU_SHADE fixed{3, 10, 55, 300, 125, MENU_SHADE_FIXED};
  struct Case {
    const char* name;
    const MENU_SHADE* panel;
    const MENU_ELEMENT* listB;
    // For the fitted row, the margin is 20 pixels at scale 2: x is 200 - 20 = 180 and the width is
    // 300 + 20 - 180 = 140.
    MENU_SHADE expected;  // layer not compared
  } cases[] = {
      // Items in pixels: (200,100)-(240,116) and (260,160)-(300,176); the
      // margin is 10 virtual units.
      {"fitted", &zero, items, {0, 180, 80, 140, 116, 0}},
      {"fixed", &fixed, items, {0, 20, 110, 600, 250, MENU_SHADE_FIXED | MENU_SHADE_CONVERTED}},
      {"no panel", nullptr, items, {0, 160, 120, 0, 0, 0}},
      {"no texts to fit", &zero, noTexts, {0, 160, 120, 0, 0, 0}},
      {"fixed without list B", &fixed, nullptr, {0, 20, 110, 600, 250, 0x14}},
      {"no list B keeps the stored panel", &zero, nullptr, {0, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    MENU_SCREEN screen{1, nullptr, nullptr, 0};
    screen.listB = c.listB;
    screen.panel = c.panel;
    ASSERT_EQ(menu_EnterScreen(&screen), 1) << c.name;
    const MENU_SHADE& p = menu_Globals.panel;
    EXPECT_EQ(p.x, c.expected.x) << c.name;
    EXPECT_EQ(p.y, c.expected.y) << c.name;
    EXPECT_EQ(p.width, c.expected.width) << c.name;
    EXPECT_EQ(p.height, c.expected.height) << c.name;
    EXPECT_EQ(p.flags, c.expected.flags) << c.name;
    // The screen is local to this loop pass, so it must stop being current before it goes out of
    // scope.
    menu_LeaveScreen();
  }
  EXPECT_EQ(fixed.x, 10);  // the stored panel is never written
  EXPECT_EQ(fixed.flags, MENU_SHADE_FIXED);
}

TEST_F(Fixture, HostileListsAreRefusedAndTheCurrentScreenStays) {
  const MENU_ELEMENT good[] = {Text(1, 1, 0), kEnd};
  MENU_SCREEN current{1, nullptr, nullptr, 0};
  current.listB = good;
  // Entered first, so that each refusal below can be shown to leave this screen and its lists in
  // place.
  ASSERT_EQ(menu_EnterScreen(&current), 1);
  // One element more than the limit and no end mark, so the search for the end has to stop at the
  // limit.
  std::vector<MENU_ELEMENT> unended(MENU_LIST_MAX + 1, Box(1, 1, 1, 1));
  const MENU_ELEMENT noString[] = {Text(1, 1, 0, 0, 0), kEnd};
  const MENU_ELEMENT pastStrings[] = {Text(1, 1, 0, 0, 582), kEnd};
  MENU_ELEMENT badBank = Text(1, 1, 0);
  // Equal to the number of banks, hence one past the last valid index; the image below uses its
  // slot count in the same way.
  badBank.text.bank = MENU_FONT_BANKS;
  const MENU_ELEMENT pastBanks[] = {badBank, kEnd};
  const MENU_ELEMENT pastImages[] = {Image(MENU_IMAGE_SLOTS, 1, 1, 1, 1), kEnd};
  struct Case {
    const char* name;
    const MENU_ELEMENT* list;
  } cases[] = {{"no end", unended.data()}, {"string 0", noString},  {"string 582", pastStrings},
               {"bank", pastBanks},        {"image", pastImages}};
  for (const Case& c : cases) {
    // Each bad list is tried in both positions, since either one must be able to stop the entry.
    for (int inB = 0; inB < 2; ++inB) {
      MENU_SCREEN hostile{1, nullptr, nullptr, 0};
      (inB ? hostile.listB : hostile.listA) = c.list;
      g_made.clear();
      EXPECT_EQ(menu_EnterScreen(&hostile), 0) << c.name;
      EXPECT_EQ(menu_Globals.current, &current) << c.name;
      // No hook was called, so the lists are checked completely before anything is prepared or
      // replaced.
      EXPECT_TRUE(g_made.empty()) << c.name;
      EXPECT_EQ(menu_Globals.listB.count, 1u) << c.name;
    }
  }
  // A list exactly MENU_LIST_MAX long is fine.
  std::vector<MENU_ELEMENT> full(MENU_LIST_MAX, Box(1, 1, 1, 1));
  // The end mark does not use up one of the MENU_LIST_MAX places.
  full.push_back(kEnd);
  MENU_SCREEN big{1, nullptr, nullptr, 0};
  big.listA = full.data();
  ASSERT_EQ(menu_EnterScreen(&big), 1);
  EXPECT_EQ(menu_Globals.listA.count, uint32_t(MENU_LIST_MAX));
}

TEST_F(Fixture, AMissingTextFailsTheEntryButTheRestIsPrepared) {
  MENU_RESOURCE_HOOKS resources{};
  resources.textPrepare = [](uint32_t, uint32_t id, bool* made) {
    *made = id != 151;
    return int(id != 151);
  };
  resources.imageLoad = [](uint32_t) { return 1; };
  menu_ResourceHooksSet(&resources);
  // The failing string comes first, so the later image and text show that preparation carries on
  // past it.
  const MENU_ELEMENT items[] = {Text(10, 10, 0, 0, 151), Image(3, 20, 20, 8, 8), Text(30, 30, 0), kEnd};
  MENU_SCREEN screen{1, nullptr, nullptr, 0};
  screen.listB = items;
  EXPECT_EQ(menu_EnterScreen(&screen), 0);
  const MENU_GLOBALS& m = menu_Globals;
  // Unlike a refused list, a failed resource still makes the screen current, although the entry
  // returns 0.
  EXPECT_EQ(m.current, &screen);
  ASSERT_EQ(m.listB.count, 3u);
  EXPECT_EQ(m.listB.elements[2].text.x, 60);
  // Flags for all banks share one array, indexed by bank times MENU_PRELOAD_END plus the string
  // id. The failed string stays unmarked, as it was not made.
  EXPECT_FALSE(m.textMade[1 * MENU_PRELOAD_END + 151]);
  EXPECT_TRUE(m.textMade[1 * MENU_PRELOAD_END + 150]);
  EXPECT_TRUE(m.imageLoaded[3]);
}
