// The line-up, standings and ladder screens that an event's script shows
// between its races.
#include "Source/g_menulogic_lineup.h"

#include <algorithm>
#include <cstdio>
#include <initializer_list>

#include "Source/g_Log.h"
#include "Source/g_draw_menu.h"
#include "Source/g_main.h"
#include "Source/g_menu_internal.h"
#include "Source/g_menu_screens.h"
#include "Source/g_menu_select.h"
#include "Source/g_menudraw.h"
#include "Source/g_menulogic_internal.h"
#include "Source/g_script_run.h"

using namespace menulayout;

// Draws the line-up, standings and ladder screens, with handlers that do their entry work once and
// then redraw from event_State or event_ResultRows on each call. The row functions work out
// positions, colours and times, and the screen functions turn them into text records and stripes,
// so no row data is kept between calls. The ladder's level and page do persist in
// menulogic_Ladder, which is reset on entry and then stepped by the input. menulogic_LineupInstall
// ties the handlers to their static element lists, both in the screen table and in the separate
// screen copies.
MENULOGIC_LADDER menulogic_Ladder = {};

namespace {

// Column heads and labels of these screens (language strings).
enum : uint16_t {
  kHeadDriver = 345,
  kHeadCar = 339,
  kHeadPos = 340,
  kHeadPoints = 567,
  kHeadRaceTime = 484,
  kHeadWins = 568,
  kHeadTotalTime = 569,
  kHeadBestLap = 570,
};

// Consumes the flag: the first call after it is set returns true and clears it, and a second call
// in the same frame would return false. A handler must therefore call it once and do all its entry
// work in that one branch.
bool Entered() {
  if (!(menu_Globals.state & MENU_STATE_ENTERED)) return false;
  menu_Globals.state &= ~MENU_STATE_ENTERED;
  return true;
}

// A translucent stripe in normal colour set 1, top-left corner and size in
// virtual units (x in screen pixels already).
int Stripe(int32_t pixelX, int32_t y, uint32_t width, uint32_t height, const uint32_t* colours = nullptr) {
  const MENUDRAW_HOOKS& h = menudraw_HooksGet();
  // Without a rectangle hook the stripe is skipped but still reported as drawn, so the text of the
  // screen is unaffected.
  if (!h.rectangle) return 1;
  // Only x arrives converted, because callers pass it through menu_VirtualX with the row's slide
  // code. The y, width and height are converted here, so a caller must not convert them first.
  return h.rectangle(MENU_PANEL_LAYER, pixelX, menu_VirtualY(0, y), menu_ScaleWidth(width), menu_ScaleHeight(height),
                     colours ? colours : menu_ColourSetNormal(1), true);
}

// Works on a copy of the shared menulogic_Text, so what a screen changes stays local. One record
// serves a whole row of columns, so the alignment, colour and x left by one column carry over to
// the next unless they are set again.
MENU_TEXT_RECORD RowRecord() {
  MENU_TEXT_RECORD r = menulogic_Text;
  r.layer = 6;
  r.bank = 2;
  r.flags = MENU_FLAG_SHADOW;
  r.alignment = MENU_ALIGN_LEFT;
  return r;
}

uint32_t DriverColour(const EVENT_DRIVER* d) {
  return script_IsHuman(d) ? MENULOGIC_COLOUR_HUMAN : MENULOGIC_COLOUR_COMPUTER;
}

// ---- layouts ----
MENU_ELEMENT g_lineup1A[] = {TitleBar(), Title(315), Label(kHeadDriver, 35, 62, MENU_ALIGN_LEFT, 0, 12),
                             Label(kHeadCar, 140, 62, MENU_ALIGN_LEFT, 0, 12), End()};
MENU_ELEMENT g_lineup2A[] = {TitleBar(), Title(315), Label(kHeadDriver, 35, 62, MENU_ALIGN_LEFT, 0, 12), End()};
MENU_ELEMENT g_ladderA[] = {TitleBar(), Title(317), End()};
// Strings that the ladder handlers draw by id themselves and that g_ladderA therefore does not
// list. The second number matches the bank each is drawn with: 0 for the winner text, 1 for the
// race and car labels.
const MENU_PRELOAD g_ladderPreload[] = {{MENULOGIC_STRING_WINNER, 0},
                                        {MENULOGIC_STRING_RACE, 1},
                                        {MENULOGIC_STRING_CAR, 1},
                                        {MENU_PRELOAD_END, 0}};
// The arrow images of menulogic_LadderDraw: 171 above the side panel, 172 below it.
const uint16_t g_ladderImages[] = {171, 172, MENU_IMAGE_END};

// Indexed by MENULOGIC_STANDING_*, so the order must follow that enum: entry 1 heads the column
// that menulogic_StandingsScreen fills with wins.
constexpr uint16_t kStandingsHeads[MENULOGIC_STANDINGS_SCREENS] = {kHeadRaceTime, kHeadWins, kHeadTotalTime,
                                                                   kHeadBestLap};
// Six elements and the End() terminator make up the 7, so another label needs a larger array. The
// screens keep pointers into it, which is why it has static storage.
MENU_ELEMENT g_standingsA[MENULOGIC_STANDINGS_SCREENS][7];

void StandingsLayoutsBuild() {
  for (uint32_t k = 0; k < MENULOGIC_STANDINGS_SCREENS; ++k) {
    MENU_ELEMENT* a = g_standingsA[k];
    a[0] = TitleBar();
    a[1] = Title(554);
    // The x positions 28, 45, 250 and 300 are repeated in menulogic_StandingsScreen, where the
    // values are drawn; move a head and its column together.
    a[2] = Label(kHeadPos, 28, 62, MENU_ALIGN_CENTRE, 0, 12);
    a[3] = Label(kHeadDriver, 45, 62, MENU_ALIGN_LEFT, 0, 12);
    a[4] = Label(kStandingsHeads[k], 250, 62, MENU_ALIGN_RIGHT, 0, 12);
    a[5] = Label(kHeadPoints, 300, 62, MENU_ALIGN_RIGHT, 0, 12);
    a[6] = End();
  }
}

// Which standings screen a record is (index 0..3).
uint32_t StandingsIndexOf(const MENU_SCREEN* s) {
  // Compares addresses, with both the table entry and the copy, because the install gives both the
  // same handler. A screen that matches neither counts as index 0.
  for (uint32_t k = 0; k < MENULOGIC_STANDINGS_SCREENS; ++k)
    if (s == menu_ScreenTable[MENU_SCREEN_STANDINGS1 + k] || s == &menu_StandingsCopy[k]) return k;
  return 0;
}

void Assign(MENU_SCREEN* s, MENU_HANDLER handler, const MENU_ELEMENT* a, const MENU_PRELOAD* preload = nullptr,
            const uint16_t* images = nullptr) {
  // Sets the pointers a screen does not use to null, so nothing from an earlier assignment
  // remains. The lists themselves are not copied and must outlive the screen.
  s->handler = handler;
  s->listA = a;
  s->listB = nullptr;
  s->panel = nullptr;
  s->preload = preload;
  s->images = images;
}

}  // namespace

// ---- line-up ----

MENULOGIC_LINEUP_ROW menulogic_LineupRow(uint32_t i, const EVENT_DRIVER* driver) {
  MENULOGIC_LINEUP_ROW row;
  // Neighbouring rows get different slide codes, and each row starts 5 units further right than
  // the one above. Row 1 has slide 3, offset 5 and y 81; row 2 has slide 4, offset 10 and y 81 +
  // 16 = 97.
  row.slide = (i & 1) ? 3 : 4;
  row.xOffset = int32_t(5 * i);
  row.y = int32_t(MENULOGIC_LINEUP_FIRST_Y + MENULOGIC_LINEUP_PITCH * (i - 1));
  row.colour = DriverColour(driver);
  return row;
}

// Loops over event_State.slots use this count instead of the raw driver count, so that their index
// stays below EVENT_DRIVERS.
uint32_t menulogic_LineupCount() {
  return event_State.drivers < EVENT_DRIVERS ? event_State.drivers : uint32_t(EVENT_DRIVERS);
}

// The colour is cut to two bits and shifted above the id, so id 5 in colour 2 gives 5 | 2 << 6 =
// 133. Callers must test for a negative result before narrowing to uint8_t, since -1 would turn
// into 255.
int32_t menulogic_LineupCarByte(const EVENT_DRIVER* d) {
  if (!d) return -1;
  if (d->computer && (game_Globals.flags & GAME_FLAG_NETWORK)) return -1;
  return int32_t((d->car & EVENT_CAR_ID_MASK) | (d->colour & 0x3) << EVENT_CAR_COLOUR_SHIFT);
}

int menulogic_LineupDraw(int32_t posX, int32_t nameX) {
  MENU_TEXT_RECORD r = RowRecord();
  const uint32_t n = menulogic_LineupCount();
  for (uint32_t i = 1; i <= n; ++i) {
    const EVENT_DRIVER* d = event_State.slots[i - 1];
    // An empty slot leaves a gap: i also sets the number and the height, so the rows below keep
    // theirs.
    if (!d) continue;
    const MENULOGIC_LINEUP_ROW row = menulogic_LineupRow(i, d);
    r.colour = uint16_t(row.colour);
    r.y = menu_VirtualY(0, row.y);
    r.alignment = MENU_ALIGN_CENTRE;
    r.x = menu_VirtualX(row.slide, posX + row.xOffset);
    draw_Number(&r, i, 1);
    r.alignment = MENU_ALIGN_LEFT;
    r.x = menu_VirtualX(row.slide, nameX + row.xOffset);
    draw_DriverName(&r, d->driverId, 1);
    // Uses the same slide code and offset as the text, so stripe and text stay together.
    Stripe(menu_VirtualX(row.slide, 10 + row.xOffset), row.y, 260, 14);
  }
  return 1;
}

// Draws in two passes: menulogic_LineupDraw puts down numbers, names and stripes, then the loop
// adds the cars. Both take their geometry from menulogic_LineupRow, which keeps the car on the
// line of its driver.
int menulogic_Lineup1Screen(MENU_SCREEN*) {
  if (Entered()) menulogic_ScreenEntryTime = menu_Globals.frontEndClock;
  menulogic_LineupDraw(20, 35);
  MENU_TEXT_RECORD r = RowRecord();
  const uint32_t n = menulogic_LineupCount();
  for (uint32_t i = 1; i <= n; ++i) {
    const EVENT_DRIVER* d = event_State.slots[i - 1];
    const int32_t car = menulogic_LineupCarByte(d);
    // Also catches an empty slot, for which the car byte is -1, so d is not null from here on. A
    // driver whose car is not known still has the number and name from the first pass.
    if (car < 0) continue;
    const MENULOGIC_LINEUP_ROW row = menulogic_LineupRow(i, d);
    r.colour = uint16_t(row.colour);
    r.x = menu_VirtualX(row.slide, 140 + row.xOffset);
    r.y = menu_VirtualY(0, row.y);
    draw_CarName(&r, uint8_t(car), 1);
  }
  return menulogic_ItemEnter(0);
}

// The same rows without the car pass, matching g_lineup2A, which has no car head.
int menulogic_Lineup2Screen(MENU_SCREEN*) {
  if (Entered()) menulogic_ScreenEntryTime = menu_Globals.frontEndClock;
  menulogic_LineupDraw(20, 35);
  return menulogic_ItemEnter(0);
}

// ---- standings ----

uint32_t menulogic_StandingsRows(MENULOGIC_STANDING rows[EVENT_DRIVERS]) {
  uint32_t n = 0;
  const uint32_t field = menulogic_LineupCount();
  for (uint32_t k = 0; k < field; ++k) {
    const EVENT_DRIVER* d = event_State.slots[k];
    // Positions count the rows kept, not the slots: with slots A, empty, B the result is A at 1
    // and B at 2. This differs from the line-up, which leaves the gap.
    if (!d || d->driverId == EVENT_DRIVER_NONE) continue;
    rows[n].position = n + 1;
    rows[n].driver = d;
    ++n;
  }
  return n;
}

// The screen index is itself the column value; an index out of range falls back to the race time.
uint32_t menulogic_StandingsColumn(uint32_t screenIndex) {
  return screenIndex < MENULOGIC_STANDINGS_SCREENS ? screenIndex : MENULOGIC_STANDING_RACE_TIME;
}

// One handler serves all the standings screens, and the address of the screen passed in decides
// which value goes into the middle column.
int menulogic_StandingsScreen(MENU_SCREEN* s) {
  if (Entered()) menulogic_ScreenEntryTime = menu_Globals.frontEndClock;
  const uint32_t column = menulogic_StandingsColumn(StandingsIndexOf(s));
  MENULOGIC_STANDING rows[EVENT_DRIVERS];
  const uint32_t n = menulogic_StandingsRows(rows);
  MENU_TEXT_RECORD r = RowRecord();
  r.bank = 0;
  // A field of up to ten gets roomier rows; sixteen still fit the screen.
  const uint32_t pitch = n <= 10 ? 12 : 9;
  for (uint32_t i = 0; i < n; ++i) {
    const EVENT_DRIVER* d = rows[i].driver;
    // Ten rows end with one at 76 + 12 * 9 = 184, sixteen with one at 76 + 9 * 15 = 211. Sixteen
    // rows at the wider pitch would reach 256.
    const int32_t y = int32_t(76 + pitch * i);
    const uint32_t slide = (i & 1) ? 4 : 3;
    r.colour = uint16_t(DriverColour(d));
    r.y = menu_VirtualY(0, y);
    // One unit less than the pitch leaves a thin gap between neighbouring stripes.
    Stripe(menu_VirtualX(slide, 15), y - 1, 290, pitch - 1);
    r.alignment = MENU_ALIGN_CENTRE;
    r.x = menu_VirtualX(slide, 28);
    draw_Number(&r, rows[i].position, 1);
    r.alignment = MENU_ALIGN_LEFT;
    r.x = menu_VirtualX(slide, 45);
    draw_DriverName(&r, d->driverId, 1);
    if (column == MENULOGIC_STANDING_WINS) {
      r.alignment = MENU_ALIGN_RIGHT;
      r.x = menu_VirtualX(slide, 250);
      draw_Number(&r, d->wins, 1);
    } else {
      const uint32_t time = column == MENULOGIC_STANDING_TOTAL_TIME ? d->totalTime
                            : column == MENULOGIC_STANDING_BEST_LAP ? d->bestLap
                                                                    : d->lastTime;
      // The alignment is still left, as set for the name, so times start at 210 while the wins end
      // at 250.
      r.x = menu_VirtualX(slide, 210);
      // A stored 0 stands for no time and is passed on as EVENT_TIME_NONE.
      draw_RaceTimeText(&r, time == 0 ? EVENT_TIME_NONE : time);
    }
    r.alignment = MENU_ALIGN_RIGHT;
    r.x = menu_VirtualX(slide, 300);
    draw_Number(&r, d->score, 1);
  }
  return menulogic_ItemEnter(0);
}

// ---- ladder ----

uint32_t menulogic_LadderLevelEnd() {
  // The end is exclusive: with currentRow 2 it is 3, for levels 0 to 2. The row is limited before
  // the 1 is added, so the result never exceeds EVENT_RESULT_ROWS.
  const uint32_t row = event_State.currentRow;
  return (row < EVENT_RESULT_ROWS - 1 ? row : EVENT_RESULT_ROWS - 1) + 1;
}

// With two wins needed and one race run the text is "2/3". A null out or a size of 0 only asks
// whether the line is shown. No wins needed and no races run gives "1/1", as the total is then
// fixed at 1.
bool menulogic_LadderRaceLine(uint32_t racesToWin, uint32_t racesInRow, char* out, uint32_t size) {
  if (racesToWin == 1 || racesInRow > racesToWin) return false;
  if (out && size) std::snprintf(out, size, "%u/%u", racesInRow + 1, racesToWin ? 2 * racesToWin - 1 : 1);
  return true;
}

// With 8 rows, groups of 3 give 2 per page, and a group size of 0 counts as 1 row per group. A
// group larger than the page gives 0, which is raised to 1 so that such a group still gets a page.
uint32_t menulogic_LadderGroupsPerPage(uint32_t groupSize) {
  const uint32_t per = groupSize ? MENULOGIC_LADDER_PAGE_ROWS / groupSize : MENULOGIC_LADDER_PAGE_ROWS;
  return per ? per : 1;
}

uint32_t menulogic_LadderRows(uint32_t level, uint32_t page, MENULOGIC_LADDER_ROW rows[MENULOGIC_LADDER_PAGE_ROWS],
                              uint32_t* groups) {
  if (groups) *groups = 0;
  // *groups is already 0 here, so a caller gets a consistent empty result.
  if (level >= EVENT_RESULT_ROWS) return 0;
  const RESULT_ROW& row = event_ResultRows[level];
  // Keeps size between 1 and EVENT_DRIVERS, so the division below cannot be by zero.
  uint32_t size = row.groupSize ? row.groupSize : 1;
  if (size > EVENT_DRIVERS) size = EVENT_DRIVERS;
  const uint32_t span = row.span < EVENT_DRIVERS ? row.span : uint32_t(EVENT_DRIVERS);
  // Only whole groups count: a span of 8 in groups of 3 gives 2 groups, and the last two entries
  // are not listed.
  const uint32_t groupCount = span / size;
  if (groups) *groups = groupCount;
  const uint32_t perPage = menulogic_LadderGroupsPerPage(size);
  uint32_t n = 0;
  auto timeOf = [](const RESULT_ENTRY& e) -> uint32_t {
    if (!e.driver || e.races == 0) return EVENT_TIME_NONE;
    // Index of the latest race in the driver's list of stage times: 4 starts before this row and 2
    // races in it give 4 + 2 - 1 = 5. An index past the list, or a stored 0, ends up as
    // EVENT_TIME_NONE.
    const uint32_t k = uint32_t(e.startsBefore) + e.races - 1;
    const uint32_t t = k < EVENT_STAGE_TIMES ? e.driver->stageTimes[k] : 0;
    return t ? t : EVENT_TIME_NONE;
  };
  // page is the number of the first group, not of a screenful: page 1 with 4 groups per page lists
  // groups 1 to 4.
  for (uint32_t g = page; g < groupCount && g < page + perPage; ++g) {
    uint32_t best = EVENT_TIME_NONE;
    // The whole group is scanned before its first row is written, because each row's colour
    // depends on the fastest time. Taking the minimum relies on EVENT_TIME_NONE being larger than
    // a real time.
    for (uint32_t j = 0; j < size; ++j) best = std::min(best, timeOf(row.entries[g * size + j]));
    for (uint32_t j = 0; j < size && n < MENULOGIC_LADDER_PAGE_ROWS; ++j) {
      const RESULT_ENTRY& e = row.entries[g * size + j];
      MENULOGIC_LADDER_ROW& out = rows[n++];
      out = MENULOGIC_LADDER_ROW{};
      out.driver = e.driver;
      out.group = g;
      out.groupStart = j == 0;
      out.groupSize = size;
      out.winner = (e.flags & RESULT_FLAG_RACES_WON) != 0;
      out.time = timeOf(e);
      // Drivers who tie for the best time all get its colour. The first test keeps a group without
      // times from being marked, since best then equals EVENT_TIME_NONE too.
      out.colour = out.time != EVENT_TIME_NONE && out.time == best ? MENULOGIC_COLOUR_BEST_TIME
                                                                 : MENULOGIC_COLOUR_OTHER_TIME;
    }
  }
  return n;
}

int menulogic_LadderDraw(int32_t x, int32_t) {
  MENULOGIC_LADDER& l = menulogic_Ladder;
  if (Entered()) {
    const MENULOGIC_HOOKS& h = menulogic_HooksGet();
    if (h.music) h.music(MENULOGIC_LADDER_MUSIC);
    // Opens on the latest level that can be shown.
    l.level = int16_t(menulogic_LadderLevelEnd() - 1);
    l.page = 0;
    script_GroupInfoStore();
    menulogic_ScreenEntryTime = menu_Globals.frontEndClock;
  }
  l.level = menu_StepLeftRightClamp(l.level, 0, int16_t(menulogic_LadderLevelEnd()), MENU_CUE_VALUE);
  MENULOGIC_LADDER_ROW rows[MENULOGIC_LADDER_PAGE_ROWS];
  uint32_t groups = 0;
  // Called for the group count alone, which the page limits below need; the rows are overwritten
  // once the page is settled.
  menulogic_LadderRows(uint32_t(l.level), 0, rows, &groups);
  const RESULT_ROW& level = event_ResultRows[l.level];
  const uint32_t perPage = menulogic_LadderGroupsPerPage(level.groupSize ? level.groupSize : 1);
  // The page moves by one group and stops when the last group is in view: 8 groups with 4 per page
  // give a last page of 4.
  const int16_t lastPage = int16_t(groups > perPage ? groups - perPage : 0);
  const uint32_t repeat = menu_Globals.input.repeat;
  if ((repeat & MENU_INPUT_UP) && l.page > 0) {
    --l.page;
    menu_Sound(MENU_CUE_MAIN);
  } else if ((repeat & MENU_INPUT_DOWN) && l.page < lastPage) {
    ++l.page;
    menu_Sound(MENU_CUE_MAIN);
  }
  // Stepping to a level with fewer groups can leave the old page past its end.
  if (l.page > lastPage) l.page = lastPage;
  const uint32_t n = menulogic_LadderRows(uint32_t(l.level), uint32_t(l.page), rows, &groups);

  MENU_TEXT_RECORD r = RowRecord();
  r.bank = 0;
  const int32_t top = MENULOGIC_LINEUP_FIRST_Y;
  for (uint32_t i = 0; i < n; ++i) {
    const MENULOGIC_LADDER_ROW& row = rows[i];
    const int32_t y = top + int32_t(MENULOGIC_LINEUP_PITCH * i);
    if (row.groupStart) {
      // The group's stripe beside its drivers, with its number.
      Stripe(menu_VirtualX(0, x - 14), y - 1, 28, MENULOGIC_LINEUP_PITCH * row.groupSize - 2);
      r.colour = 12;
      r.alignment = MENU_ALIGN_CENTRE;
      r.x = menu_VirtualX(0, x);
      // Centres the number on its group: for two drivers it sits 16 * 1 / 2 = 8 units below the
      // first row, for a single driver on the row itself.
      r.y = menu_VirtualY(0, y + int32_t(MENULOGIC_LINEUP_PITCH * (row.groupSize - 1) / 2));
      draw_Number(&r, row.group + 1, 1);
    }
    // A place without a driver keeps its height in the group, and only the group's own stripe and
    // number show there.
    if (!row.driver) continue;
    Stripe(menu_VirtualX(0, x + 18), y - 1, 230, 14);
    r.y = menu_VirtualY(0, y);
    r.colour = uint16_t(DriverColour(row.driver));
    r.alignment = MENU_ALIGN_LEFT;
    r.x = menu_VirtualX(0, x + 22);
    draw_DriverName(&r, row.driver->driverId, 1);
    r.colour = uint16_t(row.colour);
    r.x = menu_VirtualX(0, 150);
    draw_RaceTimeText(&r, row.time);
    if (row.winner) {
      r.colour = 5;
      r.alignment = MENU_ALIGN_RIGHT;
      r.x = menu_VirtualX(0, 260);
      r.id = MENULOGIC_STRING_WINNER;
      menudraw_Text(&r, menu_ColourHighlighted(5));
    }
  }
  // The side panel: where the page lies among the level's groups.
  const uint32_t pageHeight = MENULOGIC_LINEUP_PITCH * MENULOGIC_LADDER_PAGE_ROWS;
  Stripe(menu_VirtualX(0, 280), top - 1, 30, pageHeight);
  // Arrows above and below the panel while more groups lie that way.
  auto arrow = [&](uint16_t id, int32_t y) {
    const MENU_IMAGE_RECORD a{5, id, menu_VirtualX(0, 295), menu_VirtualY(0, y), menu_ScaleWidth(10), menu_ScaleHeight(8),
                              0, 0};
    menudraw_Image(&a, menu_ColourHighlighted(5));
  };
  if (l.page > 0) arrow(171, top - 7);
  if (l.page < lastPage) arrow(172, top + int32_t(pageHeight) + 5);
  // Guards the divisions by groups below, for a level without any.
  if (groups > 0) {
    const uint32_t shown = groups < perPage ? groups : perPage;
    // The panel is 16 * 8 = 128 units high. With 4 of 8 groups shown the thumb is 128 * 4 / 8 = 64
    // high, and page 2 puts it 128 * 2 / 8 = 32 down; at least 4 units are drawn so that it stays
    // visible.
    const uint32_t thumb = pageHeight * shown / groups;
    Stripe(menu_VirtualX(0, 284), top - 1 + int32_t(pageHeight * uint32_t(l.page) / groups), 22,
           thumb > 4 ? thumb : 4, menu_ColourSetHighlighted(1));
  }
  return 1;
}

int menulogic_LadderScreen(MENU_SCREEN*) {
  menulogic_LadderDraw(25, 45);
  char line[24];
  // When the race line does not apply, its stripes, both labels and the car are left out together.
  if (menulogic_LadderRaceLine(event_State.racesToWin, event_State.racesInRow, line, sizeof line)) {
    Stripe(menu_VirtualX(0, 10), 41, 300, 18);
    Stripe(menu_VirtualX(0, 10), 61, 300, 18);
    MENU_TEXT_RECORD r = RowRecord();
    r.bank = 1;
    r.colour = 12;
    r.alignment = MENU_ALIGN_RIGHT;
    r.x = menu_VirtualX(0, 145);
    r.y = menu_VirtualY(0, 40);
    r.id = MENULOGIC_STRING_RACE;
    menudraw_Text(&r, menu_ColourHighlighted(12));
    r.y = menu_VirtualY(0, 60);
    r.id = MENULOGIC_STRING_CAR;
    menudraw_Text(&r, menu_ColourHighlighted(12));
    r.alignment = MENU_ALIGN_LEFT;
    r.x = menu_VirtualX(0, 155);
    r.y = menu_VirtualY(0, 40);
    menudraw_String(&r, line, menu_ColourHighlighted(MENULOGIC_COLOUR_COMPUTER));
    // The car shown is that of the first slot.
    const int32_t car = menulogic_LineupCarByte(event_State.slots[0]);
    if (car >= 0) {
      r.y = menu_VirtualY(0, 60);
      r.colour = 12;
      draw_CarName(&r, uint8_t(car), 1);
    }
  }
  return menulogic_ItemEnter(0);
}

// The ladder screens and menu_LadderCopy share one handler, and with it the level and page in
// menulogic_Ladder.
void menulogic_LineupInstall() {
  Assign(menu_ScreenTable[MENU_SCREEN_LINEUP1], menulogic_Lineup1Screen, g_lineup1A);
  Assign(menu_ScreenTable[MENU_SCREEN_LINEUP2], menulogic_Lineup2Screen, g_lineup2A);
  for (uint32_t id : {MENU_SCREEN_LADDER1, MENU_SCREEN_LADDER2, MENU_SCREEN_LADDER3})
    Assign(menu_ScreenTable[id], menulogic_LadderScreen, g_ladderA, g_ladderPreload, g_ladderImages);
  Assign(&menu_LadderCopy, menulogic_LadderScreen, g_ladderA, g_ladderPreload, g_ladderImages);
  StandingsLayoutsBuild();
  for (uint32_t k = 0; k < MENULOGIC_STANDINGS_SCREENS; ++k) {
    Assign(menu_ScreenTable[MENU_SCREEN_STANDINGS1 + k], menulogic_StandingsScreen, g_standingsA[k]);
    // The copy gets the same list as its table entry, and StandingsIndexOf maps both back to k.
    Assign(&menu_StandingsCopy[k], menulogic_StandingsScreen, g_standingsA[k]);
  }
}
