// The front-end screens' handlers on a silent 2D layer: the main menu's
// results, the title's prompt and select, the credits' restart, the quit
// confirmations, the network wait, the menus between races, and screens
// that release everything they made.
#include "Source/g_menulogic.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "Source/g_main.h"
#include "Source/g_menu_screens.h"
#include "Source/g_menu_select.h"
#include "Source/g_menudraw.h"
#include "Source/g_script.h"

namespace {

std::vector<uint32_t> g_samples;
uint32_t g_strings = 0;
int g_loopMarks = 0;
std::map<uint64_t, int> g_texts;  // (bank, id) -> made minus released
std::map<uint32_t, int> g_images;

void Sfx(uint32_t s) { g_samples.push_back(s); }
int String(const MENU_TEXT_RECORD*, const char*, const uint32_t*, uint32_t) {
  ++g_strings;
  return 1;
}

// Tests call a screen's handler directly, one frame at a time, and read the results from globals.
// Those outlive a test, so SetUp and TearDown both put them back.
struct Front : ::testing::Test {
  void SetUp() override {
    menulogic_Install();
    MENU_HOOKS h{};
    h.sfxPlay = Sfx;
    menu_HooksSet(&h);
    MENUDRAW_HOOKS d{};
    d.string = String;
    menudraw_HooksSet(&d);
    MENULOGIC_HOOKS l{};
    l.scriptLoopMarkClear = [] { ++g_loopMarks; };
    menulogic_HooksSet(&l);
    // The four hooks go by position: make text, release text, make image, release image. A
    // balanced entry ends at 0, and one release too many shows as -1.
    MENU_RESOURCE_HOOKS r{[](uint32_t b, uint32_t id, bool* made) {
                            // The bank is widened before the shift, because shifting a 32-bit
                            // value by 32 is undefined. Bank 2 with id 5 gives the key
                            // 0x200000005, so equal ids in different banks stay apart.
                            ++g_texts[uint64_t(b) << 32 | id];
                            *made = true;
                            return 1;
                          },
                          [](uint32_t b, uint32_t id) { --g_texts[uint64_t(b) << 32 | id]; },
                          [](uint32_t id) {
                            ++g_images[id];
                            return 1;
                          },
                          [](uint32_t id) { --g_images[id]; }};
    menu_ResourceHooksSet(&r);
    g_samples.clear();
    g_strings = 0;
    g_loopMarks = 0;
    game_Globals.flags = 0;
    event_State = EVENT_STATE{};
  }
  void TearDown() override {
    // The screen is left while the resource hooks are still set, so that its releases reach the
    // counters; the maps are cleared last for the same reason.
    menu_LeaveScreen();
    menu_HooksSet(nullptr);
    menudraw_HooksSet(nullptr);
    menulogic_HooksSet(nullptr);
    menu_ResourceHooksSet(nullptr);
    menu_ScreensSet(nullptr, 0, nullptr);
    menu_Globals = MENU_GLOBALS{};
    game_Globals.flags = 0;
    event_State = EVENT_STATE{};
    g_texts.clear();
    g_images.clear();
  }
  // Enters a screen and runs its entry frame.
  static MENU_SCREEN* Enter(MENU_SCREEN* s) {
    EXPECT_EQ(menu_EnterScreen(s), 1);
    // The state is assigned, not or-ed, so exit or pop flags from an earlier screen are gone. The
    // input is emptied so that a select from the last Frame cannot act in the entry frame.
    menu_Globals.state = MENU_STATE_ENTERED;
    menu_Globals.input = INPUT_STATE{};
    EXPECT_EQ(s->handler(s), 1);
    return s;
  }
  // The state is not reset here, so a test can check the flags a handler raised, and they can
  // carry into the next frame until Enter overwrites them.
  static int Frame(MENU_SCREEN* s, uint32_t repeat, uint32_t pressed = 0, double step = 0.016) {
    menu_Globals.input.repeat = repeat;
    menu_Globals.input.pressed = pressed;
    menu_Globals.step = step;
    return s->handler(s);
  }
  static bool Selected(const MENU_SCREEN* s, uint32_t item) {
    return (s->listB[item].text.flags & MENU_FLAG_SELECTED) != 0;
  }
  // Moves the selection down to an item.
  static void SelectItem(MENU_SCREEN* s, uint32_t item) {
    // The limit of 20 steps makes an item that cannot be reached fail the check below instead of
    // looping for good. A failed ASSERT ends this helper but not the calling test.
    for (int k = 0; k < 20 && !Selected(s, item); ++k) Frame(s, MENU_INPUT_DOWN);
    ASSERT_TRUE(Selected(s, item));
    g_samples.clear();
  }
};

}  // namespace

TEST_F(Front, MainMenuItemsSetTheModeHumansAndNextScreen) {
  struct Case {
    uint32_t item, mode, humans;
    bool quit;
    MENU_SCREEN* next;
  } cases[] = {
      {0, 0x10000, 1, false, &menu_NameEntryDuel}, {1, 0, 0, false, &menu_ChampionshipKind},
      {2, 0, 0, false, &menu_Options},             {3, 0, 0, false, &menu_Credits},
      {4, 0, 0, true, &menu_QuitConfirm},
  };
  MENU_SCREEN* main = menu_ScreenTable[MENU_SCREEN_MAIN];
  for (const Case& c : cases) {
    Enter(main);
    EXPECT_EQ(menu_Globals.attractLeft, 30.0);
    SelectItem(main, c.item);
    // Start values that select has to replace: group 3 must become 0, no case expects mode 0xDEAD,
    // and humans must rise to 1 for item 0.
    event_State.humans = 0;
    event_State.group = 3;
    menu_Globals.mode = 0xDEAD;
    game_Globals.flags = 0;
    g_loopMarks = 0;
    ASSERT_EQ(Frame(main, 0, MENU_INPUT_SELECT), 1);
    EXPECT_EQ(menu_Globals.mode, c.mode) << c.item;
    EXPECT_EQ(event_State.humans, c.humans) << c.item;
    EXPECT_EQ(event_State.group, 0) << c.item;
    EXPECT_EQ((game_Globals.flags & GAME_FLAG_QUIT) != 0, c.quit) << c.item;
    EXPECT_EQ(g_loopMarks, c.quit ? 1 : 0) << c.item;
    EXPECT_EQ(menu_Globals.pending, c.next) << c.item;
    EXPECT_EQ(g_samples, std::vector<uint32_t>{228}) << c.item;
  }
  // The selection survives leaving the screen.
  Enter(main);
  EXPECT_TRUE(Selected(main, 4));
}

TEST_F(Front, TitlePromptBlinksAndSelectEndsTheRun) {
  MENU_SCREEN* title = Enter(menu_ScreenTable[MENU_SCREEN_START]);
  auto hidden = [&] { return (title->listA[0].text.flags & MENU_FLAG_HIDDEN) != 0; };
  // The prompt may start shown or hidden, so the checks compare with this first reading.
  const bool before = hidden();
  Frame(title, 0, 0, 0.1);  // 0.15 left (the entry frame took 0.016)
  // This leaves 0.05 of the blink time, so nothing has flipped yet; the next 0.1 runs past zero
  // and flips the prompt.
  Frame(title, 0, 0, 0.1);
  EXPECT_EQ(hidden(), before);
  Frame(title, 0, 0, 0.1);
  EXPECT_NE(hidden(), before);
  Frame(title, 0, 0, 0.25);
  EXPECT_EQ(hidden(), before);
  EXPECT_TRUE(g_samples.empty());
  Frame(title, 0, MENU_INPUT_SELECT);
  EXPECT_EQ(g_samples, std::vector<uint32_t>{230});
  EXPECT_EQ(menu_Globals.state & (MENU_STATE_EXIT | MENU_STATE_FADE_OUT), MENU_STATE_EXIT | MENU_STATE_FADE_OUT);
  EXPECT_EQ(menu_Globals.fadeTarget, 1.0f);
  // Select during a fade does nothing.
  g_samples.clear();
  menu_Globals.state = MENU_STATE_FADE_IN;
  Frame(title, 0, MENU_INPUT_SELECT);
  EXPECT_TRUE(g_samples.empty());
}

TEST_F(Front, CreditsRestartOnceEveryLineHasLeftTheTop) {
  MENU_SCREEN* credits = Enter(&menu_Credits);
  EXPECT_GT(g_strings, 0u);
  g_strings = 0;
  // A frame draws at the time reached so far and adds its step afterwards, so a step shows in the
  // frame after it. The 1000 seconds given here empty the screen in the next call.
  Frame(credits, 0, 0, 1000.0);  // time 0.016 still: lines at the bottom
  EXPECT_GT(g_strings, 0u);
  g_strings = 0;
  Frame(credits, 0, 0, 0.0);  // 1000 s on: nothing left, time back to 0
  EXPECT_EQ(g_strings, 0u);
  Frame(credits, 0, 0, 0.0);
  EXPECT_GT(g_strings, 0u);
  // Select goes back.
  g_samples.clear();
  Frame(credits, 0, MENU_INPUT_SELECT);
  EXPECT_EQ(g_samples, std::vector<uint32_t>{221});
  EXPECT_TRUE(menu_Globals.state & MENU_STATE_BACK);
}

// Both languages' credits: 43 lines with 12 headings, German Latin-1 text
// (no UTF-8 sequences, which the fonts would draw as two wrong letters),
// and the screen draws the list of the current language.
TEST_F(Front, CreditsInBothLanguages) {
  std::vector<std::string> drawn;
  MENUDRAW_HOOKS d{};
  // A static can be used in a lambda without a capture, and a lambda without captures converts to
  // a plain function pointer. The language name below is passed the same way.
  static std::vector<std::string>* s_drawn;
  s_drawn = &drawn;
  d.string = [](const MENU_TEXT_RECORD*, const char* text, const uint32_t*, uint32_t) {
    s_drawn->push_back(text);
    return 1;
  };
  menudraw_HooksSet(&d);
  const struct {
    const char* language;
    const char* const* lines;
  } cases[] = {{nullptr, menulogic_CreditLines}, {"English", menulogic_CreditLines},
               {"Deutsch", menulogic_CreditLinesGerman}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.language ? c.language : "none");
    ASSERT_EQ(menulogic_CreditLinesFor(c.language), c.lines);
    uint32_t lines = 0, headings = 0;
    for (const char* const* l = c.lines; *l; ++l) {
      ++lines;
      headings += (*l)[0] == '@';
      // A u umlaut is the single byte FC in Latin-1 but C3 BC in UTF-8, where C2 or C3 followed by
      // 80 to BF covers the upper Latin-1 range. The bytes must be unsigned for these comparisons.
      // Reading p[1] stays inside the string, since at the last character it is the closing zero.
      for (const unsigned char* p = reinterpret_cast<const unsigned char*>(*l); *p; ++p)
        EXPECT_FALSE(p[0] >= 0xC2 && p[0] <= 0xC3 && p[1] >= 0x80 && p[1] <= 0xBF) << *l;
    }
    EXPECT_EQ(lines, 43u);
    EXPECT_EQ(headings, 12u);
    MENULOGIC_HOOKS l{};
    static const char* s_language;
    s_language = c.language;
    l.languageName = [] { return s_language; };
    menulogic_HooksSet(&l);
    MENU_SCREEN* credits = Enter(&menu_Credits);
    Frame(credits, 0, 0, 1.0);  // a second on: the first lines have come up
    drawn.clear();
    Frame(credits, 0, 0, 0.0);
    drawn.erase(std::unique(drawn.begin(), drawn.end()), drawn.end());  // each line and its shadow
    ASSERT_GE(drawn.size(), 2u);
    EXPECT_EQ(drawn[0], c.lines[0] + 1);  // a heading without its "@"
    EXPECT_EQ(drawn[1], c.lines[1]);
    menu_LeaveScreen();
  }
}

TEST_F(Front, QuitConfirmationsRefuseOrQuit) {
  MENU_SCREEN* quit = Enter(&menu_QuitConfirm);
  EXPECT_TRUE(Selected(quit, 0));
  Frame(quit, 0, MENU_INPUT_SELECT);
  EXPECT_EQ(g_samples, std::vector<uint32_t>{221});
  EXPECT_EQ(menu_Globals.state & MENU_STATE_POP, MENU_STATE_POP);
  EXPECT_FALSE(game_Globals.flags & GAME_FLAG_QUIT);

  Enter(quit);
  SelectItem(quit, 1);
  Frame(quit, 0, MENU_INPUT_SELECT);
  EXPECT_TRUE(game_Globals.flags & GAME_FLAG_QUIT);
  EXPECT_EQ(g_loopMarks, 1);
  EXPECT_FALSE(menu_Globals.state & MENU_STATE_POP);

  MENU_SCREEN* eventQuit = Enter(&menu_EventQuitConfirm);
  SelectItem(eventQuit, 1);
  Frame(eventQuit, 0, MENU_INPUT_SELECT);
  EXPECT_TRUE(menu_Globals.state & MENU_STATE_EXIT);
  EXPECT_EQ(event_State.raceFlags, uint32_t(EVENT_RACE_FLAG_ABORT));
  // Entering puts the selection back on item 0: item 1 was chosen just before, yet an immediate
  // select now refuses. The main menu keeps its selection instead.
  Enter(eventQuit);
  Frame(eventQuit, 0, MENU_INPUT_SELECT);
  EXPECT_TRUE(menu_Globals.state & MENU_STATE_POP);
  // SelectItem emptied the list, and nothing was added since: neither the abort nor the refusal
  // plays a sample here, unlike the 221 of the other confirmation.
  EXPECT_TRUE(g_samples.empty());
}

TEST_F(Front, ANetworkClientGoesOnByItselfAfterFifteenSeconds) {
  // The clock counts 10000 ticks a second, so the wait is 150000 ticks. Seconds are rounded down:
  // at 149999 one tick is left, which gives 0.
  EXPECT_EQ(menulogic_NetworkSecondsLeft(0, 0), 15);
  EXPECT_EQ(menulogic_NetworkSecondsLeft(0, 149999), 0);
  EXPECT_EQ(menulogic_NetworkSecondsLeft(100, 200000), 0);  // past: 0, not a wrapped count

  game_Globals.flags = GAME_FLAG_NETWORK;
  MENU_SCREEN* title = Enter(menu_ScreenTable[MENU_SCREEN_START]);
  // With an entry time other than 0, the test shows that elapsed time decides, not the clock
  // itself: 150999 is 149999 ticks on and still waits, while 151000 is the full 150000 and leaves.
  menulogic_ScreenEntryTime = 1000;
  menu_Globals.frontEndClock = 1000 + 149999;
  Frame(title, 0);
  EXPECT_FALSE(menu_Globals.state & MENU_STATE_EXIT);
  menu_Globals.frontEndClock = 1000 + 150000;
  Frame(title, 0);
  EXPECT_TRUE(menu_Globals.state & MENU_STATE_EXIT);
}

TEST_F(Front, MenusBetweenRacesFollowTheirLinks) {
  MENU_SCREEN* menu = Enter(menu_ScreenTable[MENU_SCREEN_KTCIMWS]);  // save, go on, standings, ladder, quit
  ASSERT_EQ(menu->listB[0].text.id, 503);
  Frame(menu, 0, MENU_INPUT_SELECT);
  EXPECT_EQ(menu_Globals.pending, menu_ScreenTable[MENU_SCREEN_SAVE]);
  Enter(menu);
  SelectItem(menu, 1);
  Frame(menu, 0, MENU_INPUT_SELECT);
  EXPECT_EQ(g_samples, std::vector<uint32_t>{230});
  EXPECT_TRUE(menu_Globals.state & MENU_STATE_EXIT);
  Enter(menu);
  SelectItem(menu, 4);
  Frame(menu, 0, MENU_INPUT_SELECT);
  EXPECT_EQ(menu_Globals.pending, &menu_EventQuitConfirm);
}

TEST_F(Front, EveryScreenReleasesWhatItMade) {
  for (uint32_t i = 0; i < menu_AllScreenCount; ++i) {
    MENU_SCREEN* s = menu_AllScreens[i];
    if (!s->handler) continue;
    Enter(s);
    for (int k = 0; k < 3; ++k) ASSERT_EQ(Frame(s, MENU_INPUT_DOWN), 1) << i;
    menu_LeaveScreen();
    // The maps are not emptied between screens, so an imbalance is reported again for the screens
    // after it; look at the first index reported.
    for (const auto& [key, n] : g_texts) EXPECT_EQ(n, 0) << "screen " << i << " text " << (key & 0xFFFF);
    for (const auto& [id, n] : g_images) EXPECT_EQ(n, 0) << "screen " << i << " image " << id;
  }
}

TEST_F(Front, ScreensThatOnlyShowGoOnWithTheScriptOnSelect) {
  for (uint32_t id : {MENU_SCREEN_CAR, MENU_SCREEN_LOCATION, MENU_SCREEN_REPAIR, MENU_SCREEN_LADDER1,
                      MENU_SCREEN_LINEUP1, MENU_SCREEN_STANDINGS1, MENU_SCREEN_STANDINGS4}) {
    MENU_SCREEN* s = Enter(menu_ScreenTable[id]);
    // The list now collects both frames below, so finding a single 230 at the end also shows that
    // moving down made no sound.
    g_samples.clear();
    Frame(s, MENU_INPUT_DOWN);
    EXPECT_FALSE(menu_Globals.state & MENU_STATE_EXIT) << id;
    Frame(s, 0, MENU_INPUT_SELECT);
    EXPECT_TRUE(menu_Globals.state & MENU_STATE_EXIT) << id;
    EXPECT_EQ(g_samples, std::vector<uint32_t>{230}) << id;
    EXPECT_EQ(menu_Globals.pending, nullptr) << id;
  }
}
