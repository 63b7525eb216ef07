// The line-up, standings and ladder screens on a recording 2D layer: the
// staircase rows, the slot's own car, the standings in the script's order,
// the ladder's race line, levels, groups, winner marks and best times.
#include "Source/g_menulogic_lineup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Source/g_main.h"
#include "Source/g_menu_screens.h"
#include "Source/g_menu_select.h"
#include "Source/g_menudraw.h"
#include "Source/g_menulogic.h"
#include "Source/g_script_run.h"

namespace {

struct Rect {
  int32_t x, y;
};
std::vector<Rect> g_rects;
std::vector<std::string> g_strings;

struct Lineup : ::testing::Test {
  void SetUp() override {
    menulogic_Install();
    MENUDRAW_HOOKS d{};
    d.rectangle = [](uint32_t, int32_t x, int32_t y, int32_t, int32_t, const uint32_t*, bool) {
      g_rects.push_back({x, y});
      return 1;
    };
    d.string = [](const MENU_TEXT_RECORD*, const char* text, const uint32_t*, uint32_t) {
      g_strings.emplace_back(text);
      return 1;
    };
    menudraw_HooksSet(&d);
    Reset();
  }
  void TearDown() override {
    menu_LeaveScreen();
    menudraw_HooksSet(nullptr);
    menu_ScreensSet(nullptr, 0, nullptr);
    menu_Globals = MENU_GLOBALS{};
    Reset();
  }
  static void Reset() {
    g_rects.clear();
    g_strings.clear();
    game_Globals.flags = 0;
    event_State = EVENT_STATE{};
    for (EVENT_DRIVER& d : event_Drivers) d = EVENT_DRIVER{};
    for (RESULT_ROW& r : event_ResultRows) r = RESULT_ROW{};
  }
  // A field of n: slot k holds record k, roster ids 1.., the player in slot 0.
  static void Field(uint32_t n) {
    event_State.drivers = uint16_t(n);
    for (uint32_t k = 0; k < n; ++k) {
      EVENT_DRIVER& d = event_Drivers[k];
      d.computer = k == 0 ? 0 : 1;
      d.driverId = uint8_t(k == 0 ? uint32_t(EVENT_DRIVER_HUMAN) : k);
      event_State.slots[k] = &d;
    }
  }
  static int Run(MENU_SCREEN* s) {
    EXPECT_EQ(menu_EnterScreen(s), 1);
    menu_Globals.state = MENU_STATE_ENTERED;
    menu_Globals.input = INPUT_STATE{};
    return s->handler(s);
  }
};

}  // namespace

TEST_F(Lineup, RowsFormAStaircaseInTheDriversColours) {
  struct Case {
    uint32_t i, slide;
    int32_t xOffset, y;
  } cases[] = {{1, 3, 5, 81}, {2, 4, 10, 97}, {3, 3, 15, 113}, {16, 4, 80, 321}};
  EVENT_DRIVER human{}, computer{};
  human.driverId = EVENT_DRIVER_HUMAN + 1;
  computer.driverId = 7;
  for (const Case& c : cases) {
    const MENULOGIC_LINEUP_ROW row = menulogic_LineupRow(c.i, &computer);
    EXPECT_EQ(row.slide, c.slide) << c.i;
    EXPECT_EQ(row.xOffset, c.xOffset) << c.i;
    EXPECT_EQ(row.y, c.y) << c.i;
  }
  EXPECT_EQ(menulogic_LineupRow(1, &human).colour, 18u);
  EXPECT_EQ(menulogic_LineupRow(1, &computer).colour, 6u);

  // One driver: one stripe, at the first row.
  Field(1);
  menulogic_LineupDraw(20, 35);
  ASSERT_EQ(g_rects.size(), 1u);
  EXPECT_EQ(g_rects[0].y, menu_VirtualY(0, 81));
  // The event's maximum: sixteen stripes, the last one 80 units further in.
  g_rects.clear();
  Field(16);
  event_State.drivers = 40;  // more than there are slots: still sixteen
  menulogic_LineupDraw(20, 35);
  ASSERT_EQ(g_rects.size(), 16u);
  EXPECT_EQ(g_rects[15].x, menu_VirtualX(4, 10 + 80));
  EXPECT_EQ(g_rects[15].y, menu_VirtualY(0, 81 + 16 * 15));
}

TEST_F(Lineup, EveryRowShowsTheCarTheEventGaveItsSlot) {
  Field(2);
  event_Drivers[0].car = 3;
  event_Drivers[1].car = 5;
  event_Drivers[1].colour = 2;
  EXPECT_EQ(menulogic_LineupCarByte(&event_Drivers[0]), 3);
  EXPECT_EQ(menulogic_LineupCarByte(&event_Drivers[1]), 5 | 2 << 6);
  // A network client does not know the computers' cars; the humans' it does.
  game_Globals.flags = GAME_FLAG_NETWORK;
  EXPECT_EQ(menulogic_LineupCarByte(&event_Drivers[1]), -1);
  EXPECT_EQ(menulogic_LineupCarByte(&event_Drivers[0]), 3);
  EXPECT_EQ(menulogic_LineupCarByte(nullptr), -1);
}

TEST_F(Lineup, StandingsFollowTheScriptsOrderAndScreenColumns) {
  Field(5);
  const uint16_t scores[5] = {8, 20, 14, 20, 0};
  for (uint32_t k = 0; k < 5; ++k) event_Drivers[k].score = scores[k];
  event_Drivers[4].driverId = EVENT_DRIVER_NONE;  // an empty record takes no row
  script_SortByScore(event_State.slots, 5);
  MENULOGIC_STANDING rows[EVENT_DRIVERS];
  ASSERT_EQ(menulogic_StandingsRows(rows), 4u);
  const EVENT_DRIVER* expected[4] = {&event_Drivers[1], &event_Drivers[3], &event_Drivers[2], &event_Drivers[0]};
  for (uint32_t i = 0; i < 4; ++i) {
    EXPECT_EQ(rows[i].driver, expected[i]) << i;
    EXPECT_EQ(rows[i].position, i + 1) << i;
  }
  event_State.slots[1] = nullptr;
  EXPECT_EQ(menulogic_StandingsRows(rows), 3u);
  const uint32_t columns[5] = {MENULOGIC_STANDING_RACE_TIME, MENULOGIC_STANDING_WINS, MENULOGIC_STANDING_TOTAL_TIME,
                               MENULOGIC_STANDING_BEST_LAP, MENULOGIC_STANDING_RACE_TIME};
  for (uint32_t k = 0; k < 5; ++k) EXPECT_EQ(menulogic_StandingsColumn(k), columns[k]) << k;
}

TEST_F(Lineup, LadderRaceLineCountsTheRacesOfAPairing) {
  struct Case {
    uint32_t toWin, run;
    const char* text;  // none: not shown
  } cases[] = {{1, 0, nullptr}, {2, 0, "1/3"}, {2, 2, "3/3"}, {2, 3, nullptr}, {3, 1, "2/5"}, {0, 0, "1/1"}};
  for (const Case& c : cases) {
    char text[16] = {};
    EXPECT_EQ(menulogic_LadderRaceLine(c.toWin, c.run, text, sizeof text), c.text != nullptr) << c.toWin << c.run;
    if (c.text) {
      EXPECT_STREQ(text, c.text);
    }
  }
  // The screen draws the line, and the first slot's car beneath it.
  Field(2);
  event_State.racesToWin = 2;
  event_State.racesInRow = 1;
  Run(menu_ScreenTable[MENU_SCREEN_LADDER1]);
  EXPECT_NE(std::find(g_strings.begin(), g_strings.end(), "2/3"), g_strings.end());
  g_strings.clear();
  event_State.racesToWin = 1;
  Run(menu_ScreenTable[MENU_SCREEN_LADDER1]);
  EXPECT_EQ(std::find(g_strings.begin(), g_strings.end(), "1/1"), g_strings.end());
}

TEST_F(Lineup, LadderLevelsStopAtTheLastResultRow) {
  for (uint32_t row : {0u, 2u, 3u, 9u}) {
    event_State.currentRow = uint16_t(row);
    EXPECT_EQ(menulogic_LadderLevelEnd(), row < 3 ? row + 1 : 4u) << row;
  }
  // Entered on a corrupt current row the screen shows the last one, and
  // stepping right refuses.
  Field(4);
  event_State.currentRow = 7;
  MENU_SCREEN* s = menu_ScreenTable[MENU_SCREEN_LADDER1];
  Run(s);
  EXPECT_EQ(menulogic_Ladder.level, 3);
  menu_Globals.input.repeat = MENU_INPUT_RIGHT;
  s->handler(s);
  EXPECT_EQ(menulogic_Ladder.level, 3);
  menu_Globals.input.repeat = MENU_INPUT_LEFT;
  s->handler(s);
  EXPECT_EQ(menulogic_Ladder.level, 2);
}

TEST_F(Lineup, LadderRowsGroupPairsWithWinnersAndTheBestTime) {
  Field(4);
  RESULT_ROW& row = event_ResultRows[0];
  row.groupSize = 2;
  row.span = 4;
  const uint32_t times[4] = {9000, 8800, 0, 9100};  // driver 2 has no finish
  for (uint32_t k = 0; k < 4; ++k) {
    event_Drivers[k].stageTimes[1] = times[k];
    row.entries[k].driver = &event_Drivers[k];
    row.entries[k].startsBefore = 0;
    row.entries[k].races = 2;  // the latest race is stage time 1
  }
  row.entries[1].flags = RESULT_FLAG_RACES_WON;
  MENULOGIC_LADDER_ROW rows[MENULOGIC_LADDER_PAGE_ROWS];
  uint32_t groups = 0;
  ASSERT_EQ(menulogic_LadderRows(0, 0, rows, &groups), 4u);
  EXPECT_EQ(groups, 2u);
  struct Expect {
    uint32_t group;
    bool start, winner;
    uint32_t time, colour;
  } expect[4] = {{0, true, false, 9000, 17}, {0, false, true, 8800, 16}, {1, true, false, 240000, 17},
                 {1, false, false, 9100, 16}};
  for (uint32_t i = 0; i < 4; ++i) {
    EXPECT_EQ(rows[i].driver, &event_Drivers[i]);
    EXPECT_EQ(rows[i].group, expect[i].group) << i;
    EXPECT_EQ(rows[i].groupStart, expect[i].start) << i;
    EXPECT_EQ(rows[i].winner, expect[i].winner) << i;
    EXPECT_EQ(rows[i].time, expect[i].time) << i;
    EXPECT_EQ(rows[i].colour, expect[i].colour) << i;
  }
  // A field of sixteen singles pages by eight; a start past the field and
  // a level past the rows give nothing.
  RESULT_ROW& singles = event_ResultRows[3];
  singles.groupSize = 1;
  singles.span = 200;  // more than the entries: bounded to sixteen
  EXPECT_EQ(menulogic_LadderRows(3, 8, rows, &groups), 8u);
  EXPECT_EQ(groups, 16u);
  EXPECT_EQ(rows[0].group, 8u);
  EXPECT_EQ(menulogic_LadderRows(3, 16, rows, &groups), 0u);
  EXPECT_EQ(menulogic_LadderRows(4, 0, rows, &groups), 0u);
  EXPECT_EQ(menulogic_LadderGroupsPerPage(2), 4u);
  EXPECT_EQ(menulogic_LadderGroupsPerPage(16), 1u);
}
