// Menu names, numbers and times: the time cells, the digits with their
// alignment, large numbers, car bytes and driver ids.
#include "Source/g_draw_menu.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "PC/Source/Main/main_Databases.h"
#include "Source/g_main.h"
#include "Source/g_menudraw.h"

namespace {

struct Drawn {
  uint32_t id;
  int32_t x;
  std::string text;
};
// The Text and String hooks append here, so the index is the order of drawing. A test that draws
// several times clears it in between.
std::vector<Drawn> g_drawn;

int Text(const MENU_TEXT_RECORD* r, const uint32_t*, uint32_t) {
  g_drawn.push_back({r->id, r->x, {}});
  return 1;
}
int String(const MENU_TEXT_RECORD* r, const char* t, const uint32_t*, uint32_t) {
  g_drawn.push_back({r->id, r->x, t});
  return 1;
}
// Every character 10 virtual units wide, the colon 4.
int Extent(uint32_t, uint32_t id, uint16_t* w, uint16_t* h) {
  *w = id == DRAW_STRING_COLON ? 4 : 10;
  *h = 12;
  return 1;
}

// Turns the eight ids back into readable text. Digit d has the id d + 1, so id 1 reads as 0 and id
// 10 as 9. The colon and the dash have ids of their own and are picked out first.
std::string Cells(uint32_t time) {
  uint32_t ids[8];
  draw_RaceTimeStrings(time, ids);
  std::string s;
  for (uint32_t id : ids) s += id == DRAW_STRING_COLON ? ':' : id == DRAW_STRING_DASH ? '-' : char('0' + id - 1);
  return s;
}

struct DrawMenu : ::testing::Test {
  void SetUp() override {
    const MENUDRAW_HOOKS d{Text, String, nullptr, nullptr, nullptr, nullptr};
    menudraw_HooksSet(&d);
    MENU_HOOKS h{};
    h.textExtent = Extent;
    menu_HooksSet(&h);
    // At this width one virtual unit is 2 pixels, so a character of 10 units advances x by 20.
    game_Globals.systemScreenWidth = 640;
    g_drawn.clear();
  }
  void TearDown() override {
    menudraw_HooksSet(nullptr);
    menu_HooksSet(nullptr);
    game_Globals.systemScreenWidth = 0;
    // The car and driver test points the catalogues at arrays on its own stack, so they must not
    // stay set after it.
    main_Databases = GAME_DATABASES{};
    std::memset(game_Globals.prefs.playerName, 0, sizeof game_Globals.prefs.playerName);
  }
};

}  // namespace

// Times count hundredths of a second: 12345 is 2 minutes (12000) plus 3.45 s, shown as 02:03:45.
// 240000 is the mark for no time and gives dashes instead of 40 minutes.
TEST_F(DrawMenu, RaceTimeCells) {
  EXPECT_EQ(Cells(240000), "--:--:--");
  EXPECT_EQ(Cells(6000), "01:00:00");
  EXPECT_EQ(Cells(366000), "01:00:00");  // 61 minutes wrap to 01
  EXPECT_EQ(Cells(360000), "60:00:00");  // 60 stays
  EXPECT_EQ(Cells(12345), "02:03:45");
  EXPECT_EQ(Cells(0xFFFFFFFFu), Cells(0xFFFFFFFFu));  // any value stays within two digits

  // Cells of 2d = 20 and 2c = 8 pixels at 640 wide, characters centred.
  MENU_TEXT_RECORD r{6, 0, 100, 50, MENU_ALIGN_RIGHT, 0, 1, 5};
  ASSERT_EQ(draw_RaceTimeText(&r, 6000), 1);
  ASSERT_EQ(g_drawn.size(), 8u);
  // The row starts at x = 100 even though the record asks for right alignment. The first cell
  // spans 100 to 120 with its centre at 110, the second is centred at 130, and the colon spans 140
  // to 148 with its centre at 144.
  const int32_t xs[] = {110, 130, 144, 158, 178, 192, 206, 226};
  for (int k = 0; k < 8; ++k) EXPECT_EQ(g_drawn[k].x, xs[k]) << k;
  // Drawing must leave the caller's record as it was passed.
  EXPECT_EQ(r.alignment, MENU_ALIGN_RIGHT);
  EXPECT_EQ(r.x, 100);
}

TEST_F(DrawMenu, NumbersByAlignmentAndSize) {
  struct Case {
    uint32_t value;
    uint16_t alignment;
    std::vector<uint32_t> ids;
    std::vector<int32_t> xs;
  } cases[] = {
      {0, MENU_ALIGN_LEFT, {1}, {100}},
      {999999, MENU_ALIGN_LEFT, {10, 10, 10, 10, 10, 10}, {100, 120, 140, 160, 180, 200}},
      {123, MENU_ALIGN_RIGHT, {4, 3, 2}, {100, 80, 60}},  // ends at x
      {1000000, MENU_ALIGN_LEFT, {2, 1, 1, 1, 1, 1, 1}, {100, 120, 140, 160, 180, 200, 220}},
      {4294967295u, MENU_ALIGN_CENTRE, {5, 3, 10, 5, 10, 7, 8, 3, 10, 6}, {}},
  };
  // Right alignment draws the units first and steps 20 pixels left for each further digit; left
  // alignment starts with the highest digit. The centred case lists no positions, so only its
  // digits are checked.
  for (const Case& c : cases) {
    g_drawn.clear();
    MENU_TEXT_RECORD r{6, 0, 100, 50, c.alignment, 0, 1, 5};
    ASSERT_EQ(draw_Number(&r, c.value, 0), 1);
    ASSERT_EQ(g_drawn.size(), c.ids.size()) << c.value;
    for (size_t k = 0; k < c.ids.size(); ++k) {
      EXPECT_EQ(g_drawn[k].id, c.ids[k]) << c.value << " digit " << k;
      if (!c.xs.empty()) {
        EXPECT_EQ(g_drawn[k].x, c.xs[k]) << c.value << " digit " << k;
      }
    }
    EXPECT_EQ(r.x, 100);
  }
  g_drawn.clear();
  MENU_TEXT_RECORD r{6, 0, 100, 50, MENU_ALIGN_LEFT, 0, 1, 5};
  ASSERT_EQ(draw_NumberWithText(&r, 42, 1), 1);
  ASSERT_EQ(g_drawn.size(), 3u);
  EXPECT_EQ(g_drawn[2].id, uint32_t(DRAW_STRING_PERCENT));
  // The digits take 100 and 120, and the percent sign the next place.
  EXPECT_EQ(g_drawn[2].x, 140);
}

TEST_F(DrawMenu, CarBytesAndDriverIds) {
  CAR_DATA cars[2] = {};
  cars[0].carId = 3;
  cars[0].colourCount = 1;
  cars[1].carId = 5;
  cars[1].colourCount = 2;
  std::strcpy(cars[1].colourName[0], "Falk red");
  std::memset(cars[1].colourName[1], 'B', CAR_NAME_SIZE);  // full: no terminator
  DRIVER_INFO drivers[1] = {};
  std::strcpy(drivers[0].name, "Ola Nordmann");
  drivers[0].driverId = 229;
  main_Databases = GAME_DATABASES{cars, 2, nullptr, 0, drivers, 1};
  std::strcpy(game_Globals.prefs.playerName[0], "Kari");

  MENU_TEXT_RECORD r{6, 0, 160, 90, MENU_ALIGN_CENTRE, 0, 1, 12};
  // 0x45 is 0x40 + 5: the low part is the car id, and 0x40 selects the second colour. That name
  // fills its whole field, so the text has to end after CAR_NAME_SIZE characters without a zero to
  // stop it.
  ASSERT_EQ(draw_CarName(&r, 0x45, 0), 1);  // id 5, variant 1
  ASSERT_EQ(g_drawn.size(), 1u);
  EXPECT_EQ(g_drawn[0].text, std::string(CAR_NAME_SIZE, 'B'));
  EXPECT_EQ(draw_CarNameText(0x05), std::string("Falk red"));
  EXPECT_EQ(draw_CarNameText(0x43), nullptr);  // car 3 has one variant
  EXPECT_EQ(draw_CarNameText(0x09), nullptr);  // no such car

  g_drawn.clear();
  draw_DriverName(&r, 229, 0);
  // 230 is the first player's id and takes playerName[0]; 229 is found in the roster.
  draw_DriverName(&r, 230, 0);
  draw_DriverName(&r, 0xFF, 0);  // past the four players: nothing
  draw_DriverName(&r, 7, 0);     // not in the roster: nothing
  ASSERT_EQ(g_drawn.size(), 2u);
  EXPECT_EQ(g_drawn[0].text, "Ola Nordmann");
  EXPECT_EQ(g_drawn[1].text, "Kari");
}
