// The name keyboard, stage information and car set-up: typed and chosen
// keys, the length limit on the stored name, the surface shares, the
// stage map's mirroring and a stage without a record, the light labels,
// and the transmission choice.
#include "Source/g_menulogic.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "PC/Source/Main/main_Databases.h"
#include "Source/g_main.h"
#include "Source/g_menu_screens.h"
#include "Source/g_menu_select.h"
#include "Source/g_menudraw.h"
#include "Source/g_script.h"

namespace {

std::vector<uint32_t> g_samples;
std::deque<uint8_t> g_typed;
std::vector<uint32_t> g_quadFlags;
std::vector<uint32_t> g_textIds;

struct Names : ::testing::Test {
  void SetUp() override {
    menulogic_Install();
    MENU_HOOKS h{};
    h.sfxPlay = [](uint32_t s) { g_samples.push_back(s); };
    menu_HooksSet(&h);
    MENUDRAW_HOOKS d{};
    d.image = [](uint32_t, uint32_t, int32_t, int32_t, uint32_t, uint32_t, uint32_t, uint32_t f) {
      g_quadFlags.push_back(f);
      return 1;
    };
    d.text = [](const MENU_TEXT_RECORD* r, const uint32_t*, uint32_t) {
      g_textIds.push_back(r->id);
      return 1;
    };
    menudraw_HooksSet(&d);
    MENULOGIC_HOOKS l{};
    l.charPop = [] {
      if (g_typed.empty()) return uint8_t(0);
      const uint8_t c = g_typed.front();
      g_typed.pop_front();
      return c;
    };
    l.charsClear = [] { g_typed.clear(); };
    menulogic_HooksSet(&l);
    std::memset(game_Globals.prefs.playerName, 0, sizeof game_Globals.prefs.playerName);
    event_State = EVENT_STATE{};
    event_State.humans = 1;
    g_samples.clear();
    g_quadFlags.clear();
    g_textIds.clear();
  }
  void TearDown() override {
    menu_LeaveScreen();
    menu_HooksSet(nullptr);
    menudraw_HooksSet(nullptr);
    menulogic_HooksSet(nullptr);
    menu_ScreensSet(nullptr, 0, nullptr);
    menu_Globals = MENU_GLOBALS{};
    event_State = EVENT_STATE{};
    main_Databases = GAME_DATABASES{};
    std::memset(game_Globals.prefs.playerName, 0, sizeof game_Globals.prefs.playerName);
    game_Globals.prefs.transmission[0] = 0;
  }
  static MENU_SCREEN* Enter(MENU_SCREEN* s) {
    EXPECT_EQ(menu_EnterScreen(s), 1);
    menu_Globals.state = MENU_STATE_ENTERED;
    menu_Globals.input = INPUT_STATE{};
    EXPECT_EQ(s->handler(s), 1);
    return s;
  }
  static void Frame(MENU_SCREEN* s, uint32_t repeat = 0, uint32_t pressed = 0) {
    menu_Globals.input.repeat = repeat;
    menu_Globals.input.pressed = pressed;
    menu_Globals.step = 0.016;
    ASSERT_EQ(s->handler(s), 1);
  }
  static void Type(MENU_SCREEN* s, const std::string& text) {
    for (char c : text) {
      g_typed.push_back(uint8_t(c));
      Frame(s);
    }
  }
  static std::string Name(uint32_t slot = 0) { return game_Globals.prefs.playerName[slot]; }
};

}  // namespace

TEST_F(Names, KeyboardTable) {
  EXPECT_EQ(menulogic_KeysInRow(0), 10u);
  EXPECT_EQ(menulogic_KeysInRow(4), 3u);
  EXPECT_STREQ(menulogic_KeyLabel(2, 6), "0");
  EXPECT_STREQ(menulogic_KeyLabel(3, 9), ":");
  EXPECT_STREQ(menulogic_KeyLabel(4, 1), "DELETE");
  EXPECT_EQ(menulogic_KeyChar(4, 0), ' ');
  EXPECT_EQ(menulogic_KeyChar(4, 1), 0x08);
}

TEST_F(Names, TypingDeletingAndTheLengthLimit) {
  MENU_SCREEN* s = Enter(&menu_NameEntry);
  Type(s, "b");
  EXPECT_EQ(Name(), "B");
  EXPECT_EQ(g_samples, std::vector<uint32_t>{219});
  Type(s, "o ~");  // "~" has no key
  EXPECT_EQ(Name(), "Bo ");
  Type(s, "\b");
  EXPECT_EQ(Name(), "Bo");
  EXPECT_EQ(g_samples.back(), 221u);
  // The cursor goes back where it was after a typed key: on "END".
  EXPECT_EQ(menulogic_NameEntry.row, 4);
  EXPECT_EQ(menulogic_NameEntry.column, int16_t(MENULOGIC_KEY_END));
  // Chosen on the keyboard: up from "END" to row 3, left to "."
  Frame(s, MENU_INPUT_UP);
  Frame(s, MENU_INPUT_LEFT);
  EXPECT_EQ(menulogic_NameEntry.row, 3);
  EXPECT_EQ(menulogic_NameEntry.column, 1);
  Frame(s, 0, MENU_INPUT_SELECT);
  EXPECT_EQ(Name(), "Bo5");

  // Up to 15 characters, then refused.
  Type(s, "ABCDEFGHIJKLMNOPQ");
  EXPECT_EQ(Name().size(), 15u);
  EXPECT_EQ(g_samples.back(), 226u);

  // Re-entering with a stored name: the first DELETE clears it whole.
  Enter(s);
  Type(s, "\b");
  EXPECT_EQ(Name(), "");
  Type(s, "\b");
  EXPECT_EQ(g_samples.back(), 226u);

  // A stored name longer than 15 (from the settings) does not grow.
  std::memset(game_Globals.prefs.playerName[0], 'X', 19);
  game_Globals.prefs.playerName[0][19] = 0;
  Enter(s);
  Type(s, "A");
  EXPECT_EQ(Name().size(), 19u);
  EXPECT_EQ(g_samples.back(), 226u);
}

TEST_F(Names, EndGoesToTheNextPlayerThenEndsTheRun) {
  event_State.humans = 2;
  std::strcpy(game_Globals.prefs.playerName[1], "Kari");
  MENU_SCREEN* s = Enter(&menu_NameEntry);
  Frame(s, 0, MENU_INPUT_SELECT);  // the cursor starts on "END"
  EXPECT_EQ(menulogic_NameEntry.slot, 1u);
  EXPECT_EQ(menulogic_NameEntry.row, 4);  // a stored name: on "END" again
  EXPECT_FALSE(menu_Globals.state & MENU_STATE_EXIT);
  Frame(s, 0, MENU_INPUT_SELECT);
  EXPECT_TRUE(menu_Globals.state & MENU_STATE_EXIT);
  EXPECT_EQ(event_State.humans, 2);  // both players stay in
  EXPECT_EQ(g_samples, (std::vector<uint32_t>{230, 230}));
}

TEST_F(Names, SurfaceTopTwo) {
  struct Case {
    uint8_t shares[7];
    MENU_SURFACES expected;
  } cases[] = {
      {{10, 60, 30, 0, 0, 0, 0}, {1, 60, 2, 30}},
      {{50, 50, 0, 0, 0, 0, 0}, {0, 50, 1, 50}},   // ties keep the earlier
      {{0, 0, 0, 100, 0, 0, 0}, {3, 100, 0, 0}},  // one surface: one line
      {{20, 30, 30, 20, 0, 0, 0}, {1, 30, 2, 30}},
      {{0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    const MENU_SURFACES s = menulogic_SurfaceTopTwo(c.shares);
    EXPECT_EQ(s.first, c.expected.first);
    EXPECT_EQ(s.firstShare, c.expected.firstShare);
    EXPECT_EQ(s.second, c.expected.second);
    EXPECT_EQ(s.secondShare, c.expected.secondShare);
  }
}

TEST_F(Names, StageMapLightLabelsAndAStageWithoutRecord) {
  EXPECT_EQ(menulogic_StageMapId(1, 0), 100u);
  EXPECT_EQ(menulogic_StageMapId(5, 8), 144u);
  EXPECT_EQ(menulogic_StageMapId(6, 3), 170u);
  EXPECT_EQ(menulogic_LightLabel(5, 1), 261u);  // L[2]
  EXPECT_EQ(menulogic_LightLabel(1, 1), 259u);
  EXPECT_EQ(menulogic_LightLabel(4, 2), 263u);
  EXPECT_EQ(menulogic_LightLabel(1, 3), 263u);
  EXPECT_EQ(menulogic_LightLabel(5, 3), 263u);  // past the table: the last

  TRACK_INFO track{};
  track.trackId = 2u << 16 | 1;
  track.surfaceShare[0] = 70;
  track.surfaceShare[4] = 30;
  track.length = 4200;
  main_Databases = GAME_DATABASES{nullptr, 0, &track, 1, nullptr, 0};
  event_State.location = 2;
  event_State.track = 1;
  MENU_SCREEN* s = Enter(menu_ScreenTable[MENU_SCREEN_STAGE]);
  ASSERT_EQ(g_quadFlags, std::vector<uint32_t>{0xC0});
  EXPECT_NE(std::find(g_textIds.begin(), g_textIds.end(), 319u + 4), g_textIds.end());
  event_State.raceOptions = RACE_OPTION_REVERSE;
  Frame(s);
  EXPECT_EQ(g_quadFlags.back(), 0x3C0u);

  // No record for the stage: names and map only, no surfaces.
  main_Databases = GAME_DATABASES{};
  g_textIds.clear();
  Enter(s);
  Frame(s);
  for (uint32_t id : g_textIds) EXPECT_FALSE(id >= 319 && id < 326) << id;
  // A location and track outside the tables draw no name.
  event_State.location = 9;
  event_State.track = 40;
  Enter(s);
  Frame(s);
}

TEST_F(Names, SetupChoosesTheTransmissionOfEachPlayer) {
  event_State.humans = 2;
  game_Globals.prefs.transmission[1] = 1;
  MENU_SCREEN* s = Enter(menu_ScreenTable[MENU_SCREEN_SETUP]);
  Frame(s, MENU_INPUT_RIGHT, MENU_INPUT_RIGHT);
  EXPECT_EQ(game_Globals.prefs.transmission[0], 1u);
  EXPECT_EQ(g_samples, std::vector<uint32_t>{227});
  Frame(s, MENU_INPUT_RIGHT, MENU_INPUT_RIGHT);  // wraps back
  EXPECT_EQ(game_Globals.prefs.transmission[0], 0u);
  Frame(s, MENU_INPUT_RIGHT, 0);  // held, not pressed: no change
  EXPECT_EQ(game_Globals.prefs.transmission[0], 0u);
  Frame(s, 0, MENU_INPUT_SELECT);  // on to the second player
  EXPECT_FALSE(menu_Globals.state & MENU_STATE_EXIT);
  Frame(s, MENU_INPUT_LEFT, MENU_INPUT_LEFT);
  EXPECT_EQ(game_Globals.prefs.transmission[1], 0u);
  Frame(s, MENU_INPUT_DOWN);  // to "continue"
  Frame(s, 0, MENU_INPUT_SELECT);
  EXPECT_TRUE(menu_Globals.state & MENU_STATE_EXIT);
}
