// The race display's panels drawn once a frame over the main view: the
// line-up, the progress bar, the in-race menu panel, the statistics
// overlay with the standings board, and the replay overlay.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "PC/Source/Geo/WorldCollision.h"
#include "PC/Source/Input/_Input.h"
#include "PC/Source/Multi/aprot.h"
#include "PC/Source/Multi/multi.h"
#include "Source/g_Log.h"
#include "Source/g_car.h"
#include "Source/g_draw_fade.h"
#include "Source/g_draw_hud.h"
#include "Source/g_draw_hudcalc.h"
#include "Source/g_draw_race.h"
#include "Source/g_draw_race_kit.h"
#include "Source/g_draw_racemenu.h"
#include "Source/g_draw_screens.h"
#include "Source/g_draw_text.h"
#include "Source/g_draw_volume.h"
#include "Source/g_gamelogic.h"
#include "Source/g_gamelogic_frame.h"
#include "Source/g_gamelogic_run.h"
#include "Source/g_gamelogic_sound.h"
#include "Source/g_input.h"
#include "Source/g_main.h"
#include "Source/g_prefs.h"
#include "Source/g_script.h"
#include "Source/g_view.h"

using namespace hudkit;

namespace {

// Lays out each panel in virtual units of the display frame and turns them into pixels through the
// hudkit helpers. Those work on the active view, so the panel functions call view_Activate before
// anything else. Slide() runs from 0 (in place) to 1 (out) and is mixed into the positions; the
// replay panels add their own draw_Fades levels. Cars come from game_Globals.players, and absent
// ones are skipped. In network play the statistics overlay opens the chat line and steps it
// through the g_network hooks. The replay overlay draws the ordinary race display again under a
// temporarily replaced slide level.
enum : uint32_t { kSmall = DRAW_FONT_SMALL };

// The index is checked against the track count before the table is read, so a track index out of
// range counts as an ordinary track.
bool TwoLane() {
  const uint32_t index = game_Globals.prefs.trackIndex;
  return index < main_Databases.trackCount && track_Number(&main_Databases.tracks[index]) == HUD_TWO_LANE_TRACK;
}

// Bit 0 of the flags takes a car out of the panels: it gets no row and no marker, and it isn't
// counted when a panel's height is worked out. Its slot in players stays, so loops run over
// game_CarCount and skip it.
bool Absent(const CAR& c) { return (c.flags & 1u) != 0; }

// Length along the track at segment k. An index past the end is clamped to the last segment, and a
// missing or empty map gives 0, so callers can pass a computed index without checking it.
float Cumulative(const WCOL_MAP* map, uint32_t k) {
  if (!map || !map->segments || map->segmentCount == 0) return 0.0f;
  return map->segments[std::min(k, map->segmentCount - 1)].cumulativeLength;
}

// The car a race view shows (-1 none).
int32_t Watched(uint32_t v) {
  // Every lookup that can fail gives -1: a view number past the count, an empty view slot, a
  // camera that follows no car. Callers can therefore ask for views 0 to 3 whatever the number of
  // views.
  if (v >= game_Globals.viewCount || !game_Globals.views[v]) return -1;
  const CAR* owner = game_Globals.views[v]->camera.followed;
  if (!owner) return -1;
  // The camera follows the owner's car, but the car shown is the one the owner watches, which may
  // be another. The range check keeps the result usable as an index into players.
  return owner->watchedCar < game_CarCount ? int32_t(owner->watchedCar) : -1;
}

// Blue for a human, gold for a computer driver. The event's driver entry decides when there is
// one; the car's controller is asked only without it, so players must be set by then.
const FONT_COLOUR& RowColour(uint32_t carIndex) {
  const EVENT_DRIVER* d = event_RaceDriverGet(carIndex);
  const bool human = d ? !d->computer : game_Globals.players[carIndex].controller == CAR_HUMAN;
  return human ? kBlue : kGold;
}

}  // namespace

void draw_Standings(GAME_VIEW* view) {
  view_Activate(view);
  // Tested after view_Activate, because the slide level and the placement belong to the active
  // view. With no cars there would be no order[0] to read the laps and direction from further
  // down.
  if (Hidden() || !game_Globals.players || !game_CarCount) return;
  const float s = Slide();
  uint32_t n = 0;
  uint32_t order[GAME_MAX_CARS];
  for (uint32_t i = 0; i < game_CarCount; ++i) {
    // n counts the cars present and sets the panel height, while order takes every index, absent
    // cars too; the row loop skips those again.
    if (!Absent(game_Globals.players[i])) ++n;
    order[i] = i;
  }
  // By grid slot, in place (equal slots keep their order).
  for (uint32_t i = 1; i < game_CarCount; ++i)
    for (uint32_t j = i; j > 0 && game_Globals.players[order[j]].gridSlot < game_Globals.players[order[j - 1]].gridSlot; --j)
      std::swap(order[j], order[j - 1]);
  // More than four cars get tighter rows so that the panel still fits.
  const float rh = n > 4 ? 10.0f : 13.0f;
  const bool side = TwoLane() || game_CarCount == 1;
  const bool lapLine = game_Globals.prefs.trackIndex < main_Databases.trackCount &&
                       (main_Databases.tracks[game_Globals.prefs.trackIndex].flags & 1u);
  // Two extra rows leave room for the record lines. With 4 cars and a lap line: (4 + 2) * 13 + 16
  // = 94 units, and in a frame 240 high the panel starts at floor((240 - 94) / 4) = 36 below the
  // top.
  const float H = float(n + 2) * rh + (lapLine ? 16.0f : 12.0f);
  const float bx = PX(Left() + 160 * s), by = PY(Top() + std::floor((Height() - H) / 4) - 120 * s);
  Box(bx, by, SW(Width()), SH(H), kDarkLeft, 2);
  float y = by + SH(4);
  const float c1 = bx + SW(4), c2 = bx + SW((Width() - 8) / 2 + 4);
  // The gap between words is the half width of a space, or half that of the digit 0 when the font
  // gives the space no width; without the fallback the words would run together.
  const float space = SW(Cell(kSmall, ' ') > 0 ? Cell(kSmall, ' ') : Cell(kSmall, '0') / 2);
  for (uint32_t k = 0; k < game_CarCount; ++k) {
    const uint32_t i = order[k];
    const CAR& c = game_Globals.players[i];
    if (Absent(c)) continue;
    const FONT_COLOUR& colour = RowColour(i);
    hudkit::Text(c1, y, DRAW_ALIGN_LEFT, kSmall, draw_CarDriverName(i), colour, 6);
    if (game_CarCount > 1) {
      float x = c2;
      // Draws one word of the car's place and moves x past it, so the order of the calls is the
      // order of the words on the line.
      auto word = [&](uint32_t id) {
        String(kSmall, id, x, y, DRAW_ALIGN_LEFT, colour, 6);
        x += SW(StringWidth(kSmall, id)) + space;
      };
      if (game_CarCount > 2) {
        // Two cars share a grid row, so slot >> 1 is the row: slot 5 gives row 2 and string 481,
        // followed by string 478. The mask keeps the number within strings 479 to 482.
        word(479 + ((c.gridSlot >> 1) & 3));
        word(478);
      }
      // On the two-lane track the car's side flag picks the word. Elsewhere the parity of the slot
      // does, and driving the track in reverse swaps it: slot 5 gives 475 forwards and 474 in
      // reverse.
      if (side) word((c.flags & CAR_FLAG_SECOND_SIDE) ? 476 : 477);
      else word(((c.gridSlot & 1) ^ (c.progress.flags & PROGRESS_FLAG_REVERSE ? 1u : 0u)) ? 475 : 474);
    }
    y += SH(rh);
  }
  y += SH(8);
  const DRAW_RECORD_HOOKS& records = draw_RecordHooks();
  // The laps and the direction are taken from the car in the first grid slot and stand for the
  // whole race when the records are looked up.
  const CAR& first = game_Globals.players[order[0]];
  const uint32_t reverse = first.progress.flags & PROGRESS_FLAG_REVERSE ? 1u : 0u;
  uint32_t t = 0;
  if (records.raceRecord && records.raceRecord(game_Globals.prefs.trackIndex, reverse, first.progress.laps, &t)) {
    String(kSmall, 483, c1, y, DRAW_ALIGN_LEFT, kWhite, 6);
    hudkit::Time(c2, y, DRAW_ALIGN_LEFT, kSmall, int32_t(t), DRAW_TIME, kWhite, 6);
  }
  // t is used again here, so the race record has to be drawn before this call overwrites it.
  if (lapLine && records.lapRecord && records.lapRecord(game_Globals.prefs.trackIndex, reverse, &t)) {
    String(kSmall, 484, c1, y + SH(rh), DRAW_ALIGN_LEFT, kRed, 6);
    hudkit::Time(c2, y + SH(rh), DRAW_ALIGN_LEFT, kSmall, int32_t(t), DRAW_TIME, kRed, 6);
  }
}

int draw_ProgressBar(GAME_VIEW* view) {
  view_Activate(view);
  // A bar that is switched off or hidden is a success, not a failure: 0 would make the replay
  // overlay log a failed draw.
  if (Hidden() || !(draw_HudLayout & HUD_LAYOUT_PROGRESS) || !(game_Globals.prefs.hudFlags & DRAW_HUD_PROGRESS))
    return 1;
  if (!game_Globals.players || !game_CarCount) return 1;
  // Indexed by light variant, then part (0 bar, 1 band, 2 ticks), then top and bottom colour.
  static const GFX_COLOUR kSets[4][3][2] = {
      {{{255, 255, 255, 255}, {255, 255, 255, 100}}, {{30, 70, 120, 30}, {30, 70, 120, 120}},
       {{30, 70, 120, 30}, {30, 70, 120, 120}}},
      {{{180, 180, 180, 200}, {180, 180, 180, 100}}, {{110, 90, 60, 30}, {110, 90, 60, 120}},
       {{120, 80, 40, 30}, {120, 80, 40, 120}}},
      {{{200, 200, 200, 220}, {200, 200, 200, 70}}, {{80, 75, 55, 30}, {80, 75, 55, 140}},
       {{0, 0, 0, 100}, {0, 0, 0, 100}}},
      {{{160, 160, 160, 200}, {160, 160, 160, 70}}, {{70, 80, 100, 0}, {70, 80, 100, 100}},
       {{0, 0, 0, 100}, {0, 0, 0, 100}}}};
  // A light value above 3 falls back to the first set, which keeps the index inside the table.
  const uint32_t variant = event_State.light < 4 ? event_State.light : 0;
  auto set = [&](uint32_t k, GFX_COLOUR out[4]) {
    // Corners run top-left, top-right, bottom-right, bottom-left, so the first pair takes the top
    // colour and the second the bottom one, giving a vertical gradient.
    out[0] = out[1] = kSets[variant][k][0];
    out[2] = out[3] = kSets[variant][k][1];
  };
  GFX_COLOUR bar[4], band[4], ticks[4];
  set(0, bar);
  set(1, band);
  set(2, ticks);
  const float s = Slide();
  const float bx = PX(Left() - 160 * s), by = PY(Top() - 120 * s), bw = SW(Width()), bh = SH(6);
  Box(bx, by, bw, bh, bar, 2);
  Box(bx, by - 2, bw, bh + 4, band, 3);
  const float x0 = PX(Left() + 4 - 160 * s), W = SW(Width() - 8);
  // The ticks at both ends are two pixels wide and start one pixel early, which centres them on
  // the ends of the scale. The checkpoint loop below can then leave out the first and the last
  // checkpoint.
  Box(x0 - 1, by, 2, bh, ticks, 4);
  Box(x0 - 1 + W, by, 2, bh, ticks, 4);
  const WCOL_MAP* map = wcol_TrackMap;
  const uint32_t N = map ? map->segmentCount : 0;
  if (!N || !map->segments) return 1;  // no map: the bar alone
  const CAR& first = game_Globals.players[0];
  const RACE_PROGRESS& p = first.progress;
  const uint32_t count = std::min<uint32_t>(p.checkpointCount, GAME_CHECKPOINTS);
  // The length the full bar stands for: the whole track, or on a stage the stretch between the
  // first and last checkpoint. The absolute value makes a stage driven against the segment order
  // come out positive too.
  float L = map->segments[0].totalLength;
  if ((p.flags & PROGRESS_FLAG_STAGE) && count >= 1)
    L = std::fabs(Cumulative(map, p.checkpoints[count - 1]) - Cumulative(map, p.checkpoints[0]));
  auto at = [&](uint32_t k) { return float(draw_ProgressX(int32_t(x0), int32_t(W), Cumulative(map, k), L)); };
  // Written as k + 1 < count because count is unsigned: count - 1 would wrap round to a huge
  // number when there are no checkpoints.
  for (uint32_t k = 1; k + 1 < count; ++k) {
    // Segments from the first checkpoint to this one in the driving direction; the sign of the
    // grid offset tells whether the indices fall or rise. The 64-bit type lets the difference go
    // negative, and N is added when the way crosses the end of the map. With N = 1000, rising
    // indices, first checkpoint 900 and this one 100: 100 - 900 = -800, so 200.
    int64_t d = game_StartBlock.gridOffset > 0 ? int64_t(p.checkpoints[0]) - p.checkpoints[k]
                                               : int64_t(p.checkpoints[k]) - p.checkpoints[0];
    if (d < 0) d += N;
    Box(at(uint32_t(d % N)), by - 1, 2, bh + 2, ticks, 4);
  }
  int32_t watched[4];
  for (uint32_t v = 0; v < 4; ++v) watched[v] = Watched(v);
  for (uint32_t i = 0; i < game_CarCount; ++i) {
    const CAR& c = game_Globals.players[i];
    if (Absent(c)) continue;
    // A car on its last lap is reported through the third argument, so that the helper can place
    // it apart from cars with laps still to go.
    const uint32_t seg = draw_ProgressSegment(c.progress.covered, N, c.progress.lap >= c.progress.laps);
    const bool lit = draw_ProgressHighlighted(i, watched, game_Globals.viewCount);
    const float w = SW(8), h = SH(8);
    // There are four marker pictures, so car 4 uses that of car 0 again. The right edge of the
    // marker stands at the car's position, and it is centred on the height of the band. Watched
    // cars are drawn bright and one layer higher, so others don't cover them.
    Picture(232 + (i & 3), at(seg) - w, by - 2 + (bh + 4) / 2 - h / 2, w, h, lit ? 6 : 5,
            lit ? GFX_COLOUR{255, 255, 255, 255} : GFX_COLOUR{127, 127, 127, 255});
  }
  return 1;
}

int draw_InfoPanel(GAME_VIEW* view, const RACE_MENU* page) {
  view_Activate(view);
  if (draw_HideDisplayFlag || !page) return 1;
  // The menu moves against the race display: it is in place (t = 0) when the display has slid out.
  // Under the network menu it takes the slide level itself. That is why this function tests the
  // hide key alone and not Hidden(), which would suppress the menu with the display slid out.
  const float t = draw_NetworkMenuFlag ? Slide() : 1.0f - Slide();
  // Limited to the size of the items array, whatever count the page holds. The height and the
  // selected item use the limited number as well.
  const uint32_t count = std::min<uint32_t>(page->count, RACE_MENU_ITEMS);
  const float H = float(draw_PanelHeight(count));
  const float cx = PX(Left() + Width() / 2 + 320 * t), cy = PY(Top() + Height() / 2 + 160 * t);
  const float left = cx - SW(100), top = cy - SH(std::trunc(H / 2)), width = SW(DRAW_PANEL_WIDTH);
  auto fail = [] {
    LOG_CALLED_BY();
    return 0;
  };
  if (!Box(left, top, width, SH(H), kMenuBox, 2)) return fail();
  const uint32_t clock = racemenu_State.clock;
  if (!String(kSmall, page->title, cx, top + SH(4), DRAW_ALIGN_CENTRE, kGold, 6)) return fail();
  // A selection that is negative or past the limited count counts as none, so no row is
  // highlighted and no outline is drawn.
  const RACE_MENU_ITEM* selected =
      page->selected >= 0 && uint32_t(page->selected) < count ? &page->items[page->selected] : nullptr;
  // The display frame's outline while a border is chosen.
  if (selected && selected->text >= 470 && selected->text <= 473) {
    const GFX_COLOUR c = (clock / 3000) % 2 ? GFX_COLOUR{128, 128, 192, 255} : GFX_COLOUR{255, 0, 0, 255};
    const float fx = PX(Left() - 160 * t), fy = PY(Top() - 120 * t), fw = SW(Width()), fh = SH(Height());
    if (!Fill(fx, fy, 1, fh, c, 2) || !Fill(fx, fy, fw, 1, c, 2) || !Fill(fx, fy + fh - 1, fw, 1, c, 2) ||
        !Fill(fx + fw - 1, fy, 1, fh, c, 2))
      return fail();
  }
  // Both tables are indexed by look: 0 ordinary, 1 selected, 2 selected in the bright half of its
  // blink, 3 disabled. A selected item is tested first, so it gets look 1 or 2 even when it is
  // disabled.
  static const FONT_COLOUR kLabel[4] = {{128, 128, 192, 255}, {255, 224, 224, 255}, {255, 255, 255, 255}, {64, 64, 96, 255}};
  static const FONT_COLOUR kValue[4] = {{128, 0, 0, 255}, {255, 0, 0, 255}, {255, 32, 32, 255}, {64, 0, 0, 255}};
  float y = top + SH(20);
  for (uint32_t i = 0; i < count; ++i, y += SH(12)) {
    const RACE_MENU_ITEM& it = page->items[i];
    float lx = left + SW(4), vx = left + width - SW(4);
    uint32_t look = 0;
    if (&it == selected) {
      look = 1;
      // Text items get neither the blinking bar nor the inset, so what is typed stays at the left
      // edge of the row, where the cursor position is worked out from.
      if (it.kind != RACE_MENU_TEXT && clock % 3000 > 1500) {
        if (!Fill(left, y, width, SH(12), GFX_COLOUR{0, 0, 64, 128}, 2)) return fail();
        look = 2;
      }
      if (it.kind != RACE_MENU_TEXT) {
        lx += SW(4);
        vx -= SW(4);
      }
    } else if (!it.enabled) {
      look = 3;
    }
    if (it.text && !String(kSmall, it.text, lx, y, DRAW_ALIGN_LEFT, kLabel[look], 6)) return fail();
    // A kind above 0 is itself passed to draw_PanelChoice together with the item's choices and its
    // value; the range and text kinds are separate cases after it.
    if (it.kind > 0) {
      if (!String(kSmall, draw_PanelChoice(it.rest, it.kind, it.value), vx, y, DRAW_ALIGN_RIGHT, kValue[look], 6))
        return fail();
    } else if (it.kind == RACE_MENU_RANGE) {
      // The range value is built from right to left: the unit string first, if there is one, then
      // the digits to the left of it.
      if (it.rest[2]) {
        if (!String(kSmall, it.rest[2], vx, y, DRAW_ALIGN_RIGHT, kValue[look], 6)) return fail();
        vx -= SW(StringWidth(kSmall, it.rest[2]));
      }
      uint8_t digits[10];
      const uint32_t n = draw_PanelDigits(it.value, digits);
      // Each digit is placed left of the one before, so digits[0] is the rightmost. Digit d is
      // prepared string 1 + d, so 0 to 9 use strings 1 to 10.
      for (uint32_t k = 0; k < n; ++k) {
        if (!String(kSmall, 1u + digits[k], vx, y, DRAW_ALIGN_RIGHT, kValue[look], 6)) return fail();
        vx -= SW(StringWidth(kSmall, 1u + digits[k]));
      }
    } else if (it.kind == RACE_MENU_TEXT && it.field) {
      if (!hudkit::Text(left + SW(4), y, DRAW_ALIGN_LEFT, kSmall, it.field, kValue[look], 6)) return fail();
      if (clock % 3000 > 1500) {
        char upTo[32] = {};
        const size_t len = std::strlen(it.field);
        // A negative cursor means the end of the text. The position is limited to the length and
        // to 31, which leaves the zero byte at the end of upTo: a cursor of 40 in a text of 20
        // characters gives 20.
        const size_t cursor = std::min<size_t>(it.cursor < 0 ? len : size_t(it.cursor), std::min<size_t>(len, 31));
        std::memcpy(upTo, it.field, cursor);
        uint16_t w = 0, h = 0;
        font_TextExtent8(kSmall, upTo, &w, &h);
        // The extent is measured at double resolution, so half of it is the width in virtual
        // units. String 136 is the cursor mark, placed just after the text before the cursor.
        if (!String(kSmall, 136, left + SW(4) + SW(float(w) / 2), y, DRAW_ALIGN_LEFT, kGold, 6)) return fail();
      }
    }
  }
  return 1;
}

// The text grows with its digits and minus sign, so the sign moves right with it. Values start 86
// units from the right edge: "5" puts the sign at -80, \"50\" at -74, \"100\" at -68 and \"-100\"
// at -66.
int32_t draw_PercentX(int32_t value) {
  if (value < 0) return value < -99 ? -66 : value < -9 ? -71 : -77;
  return value > 99 ? -68 : value > 9 ? -74 : -80;
}

namespace {

// Fits the platform's line editor to the hook: the cursor goes in through the structure and has to
// be copied back, or the caller would keep the old position.
uint32_t EditLine(char* text, int32_t capacity, int32_t* cursor) {
  INPUT_LINE_EDIT e{text, capacity, *cursor};
  const uint32_t bits = input_EditLinePlatform(&e);
  *cursor = e.cursor;
  return bits;
}

// The rate, prediction and correction figures go straight into the result; the rest are copied
// from the protocol's structure, which starts zeroed.
void Statistics(DRAW_NET_STATS* out) {
  APROT_STATS a{};
  multi_GetNetInfo(&a, &out->rate, &out->predict, &out->corrections);
  out->sendRate = a.bytesSent;
  out->receiveRate = a.bytesReceived;
  out->ping = a.roundTripMs;
  out->losses = a.lost;
  out->outOfOrder = a.outOfOrder;
  out->multiple = a.duplicates;
}

const DRAW_NETWORK_HOOKS kNetworkDefaults{EditLine, multi_ChatCommand, multi_SendChat, Statistics};
// The hooks in use. draw_NetworkHooksSet leaves no pointer in it null, so the calls through it
// need no check.
DRAW_NETWORK_HOOKS g_network = kNetworkDefaults;

// The width of a text in font bank 2 in pixels: half its extent at the
// horizontal screen scale.
float TextPixels(const char* text, float scaleX) {
  uint16_t w = 0, h = 0;
  // An empty text, a font that isn't loaded or a failed measurement gives width 0. A scale of 1
  // gives virtual units instead of pixels, which the standings board uses.
  if (!text[0] || !font_Banks[kSmall] || !font_TextExtent8(kSmall, text, &w, &h)) return 0.0f;
  return float(w) / 2.0f * scaleX;
}

// A text with its shadow one pixel down and right.
int Shadowed(float x, float y, const char* text, uint32_t layer) {
  const FONT_COLOUR shadow{0, 0, 0, 255};
  return hudkit::Text(x + 1, y + 1, DRAW_ALIGN_LEFT, kSmall, text, shadow, layer) &&
         hudkit::Text(x, y, DRAW_ALIGN_LEFT, kSmall, text, kWhite, layer);
}

// The chat line, the recent messages and the lobby's caption, above the
// times panel of race view 0's car.
int NetworkBlock(float sx, float sy) {
  const uint32_t clock = game_Globals.runningClock;  // the clock the messages are stamped with
  // d adds 12 units for each line the times panel is taken to show. With 4 cars racing, displayed
  // checkpoint 0 and lap 2 it is 48 + 12 + 12 = 72.
  float d = 0.0f;
  if (game_Globals.players && game_CarCount) {
    const int32_t w = Watched(0);
    // Without a watched car in view 0, car 0 stands in, so the height still follows a real car.
    const CAR& ref = game_Globals.players[w >= 0 ? uint32_t(w) : 0u];
    uint32_t racing = 0;
    for (uint32_t i = 0; i < game_CarCount; ++i) racing += !Absent(game_Globals.players[i]);
    const int32_t shown = ref.progress.displayedCheckpoint;
    if (shown != -1 && racing > 1) d += 12.0f * float(racing);
    if (shown == 0) d += 12.0f;
    if (ref.progress.flags & PROGRESS_FLAG_FINISHED) d += 24.0f;
    if (ref.progress.lap > 1) d += 12.0f;
  }
  // A level below 1 means the results panel is at least partly in view; the chat and the messages
  // then sit 21 units lower.
  const bool results = draw_Fades.resultsPanel.level < 1.0f;
  const float x = PX(Left() + 2);
  // Action 20 opened the line (the input reading flushed the typed keys).
  if (input_ChatStarted && !draw_ChatEntryFlag) draw_ChatEntryFlag = 1;
  if (draw_ChatEntryFlag) {
    draw_ChatEntryStep(sx);
    char line[DRAW_MESSAGE_SIZE + 16];
    std::snprintf(line, sizeof line, "Chat: %s", draw_ChatEntry.buffer);
    const float y = (Height() - (results ? 14.0f : 35.0f) - d) * sy;
    Shadowed(x, y, line, 6);
    if (clock % 10000 < 5000) {
      char upTo[DRAW_MESSAGE_SIZE + 16];
      // The 6 is the length of \"Chat: \", which turns a cursor in the typed text into one in the
      // whole line. The limit to the line's length keeps the copy and its closing zero inside
      // upTo.
      const size_t n = std::min<size_t>(6 + draw_ChatEntry.cursor, std::strlen(line));
      std::memcpy(upTo, line, n);
      upTo[n] = 0;
      if (!String(kSmall, 136, x + TextPixels(upTo, sx), y, DRAW_ALIGN_LEFT, kWhite, 6)) {
        LOG_CALLED_BY();
        return 0;
      }
    }
  }
  // Messages of the last 5 s, the newest lowest.
  float y = (Height() - (results ? 29.0f : 50.0f) - d) * sy;
  for (uint32_t k = 0; k < 5; ++k) {
    const MESSAGE_LINE& m = draw_Messages[k];
    // The sum is taken in 64 bits so that a stamp near the top of the 32-bit range doesn't wrap
    // and expire the message at once. A skipped message leaves y alone, so there are no gaps.
    if (!m.text[0] || uint64_t(m.stamp) + 50000u <= clock) continue;
    char text[DRAW_MESSAGE_SIZE];
    // The local copy gets its own closing zero, so a stored text that fills its whole buffer still
    // ends.
    std::memcpy(text, m.text, sizeof text);
    text[DRAW_MESSAGE_SIZE - 1] = 0;
    Shadowed(x, y, text, 6);
    y -= 9.0f * sy;
  }
  // Shown in the second half of each second of the running clock, so it blinks in turn with the
  // chat cursor.
  if ((game_Globals.flags & GAME_FLAG_LOBBY_OPTION1) && clock % 10000 > 5000) {
    const float s = Slide();
    if (!String(kSmall, 559, PX(Left() + Width() / 2 + 320 * s), PY(Top() + 6 - 120 * s), DRAW_ALIGN_CENTRE, kWhite,
                5)) {
      LOG_CALLED_BY();
      return 0;
    }
  }
  return 1;
}

const FONT_COLOUR kNetOrange{255, 160, 0, 255};  // the statistics' warning colour
const FONT_COLOUR& NetColour(uint32_t level) {
  return level == DRAW_NET_GREEN ? kGreen : level == DRAW_NET_ORANGE ? kNetOrange : level == DRAW_NET_RED ? kRed : kWhite;
}

}  // namespace

// Null restores the defaults as a whole; in a given set, each null member is replaced by its
// default, so a caller may override a single function.
void draw_NetworkHooksSet(const DRAW_NETWORK_HOOKS* hooks) {
  g_network = hooks ? *hooks : kNetworkDefaults;
  if (!g_network.editLine) g_network.editLine = kNetworkDefaults.editLine;
  if (!g_network.chatCommand) g_network.chatCommand = kNetworkDefaults.chatCommand;
  if (!g_network.sendChat) g_network.sendChat = kNetworkDefaults.sendChat;
  if (!g_network.statistics) g_network.statistics = kNetworkDefaults.statistics;
}

uint32_t draw_ChatEntryStep(float scaleX) {
  CHAT_ENTRY& e = draw_ChatEntry;
  // A capacity of 0 or one larger than the message buffer is taken as the buffer size, so capacity
  // - 1 is a valid index for the closing zero.
  const uint32_t capacity = e.capacity && e.capacity < uint32_t(DRAW_MESSAGE_SIZE) ? e.capacity : uint32_t(DRAW_MESSAGE_SIZE);
  e.buffer[capacity - 1] = 0;
  char before[DRAW_MESSAGE_SIZE];
  // Kept so that the edit can be undone whole if the new text turns out too wide.
  std::memcpy(before, e.buffer, sizeof before);
  int32_t cursor = int32_t(e.cursor);
  const uint32_t bits = g_network.editLine(e.buffer, int32_t(capacity), &cursor);
  e.buffer[capacity - 1] = 0;
  if (TextPixels(e.buffer, scaleX) > float(DRAW_CHAT_WIDTH_MAX)) std::memcpy(e.buffer, before, sizeof before);
  // The cursor stays within the text, also when the edit was undone.
  const int32_t length = int32_t(std::strlen(e.buffer));
  e.cursor = uint32_t(cursor < 0 || cursor > length ? length : cursor);
  if (bits & DRAW_CHAT_ENTER) {
    // The command is tried first, and the text is sent when it returns 0. Both must run before the
    // buffer is cleared below.
    if (!g_network.chatCommand(e.buffer)) g_network.sendChat(e.buffer);
  }
  if (bits & (DRAW_CHAT_ENTER | DRAW_CHAT_ESCAPE)) {
    draw_ChatEntryFlag = 0;
    // Must be cleared together with the open flag: NetworkBlock opens the line again whenever this
    // is set and the line is closed.
    input_ChatStarted = 0;
    std::memset(e.buffer, 0, sizeof e.buffer);
    e.cursor = 0;
  }
  return bits;
}

void draw_NetworkRows(const DRAW_NET_STATS& n, DRAW_NET_ROW rows[DRAW_NET_ROWS]) {
  // Both limits belong to the worse level: for the ping 199 is green, 200 orange and 300 red.
  auto level = [](uint32_t v, uint32_t orange, uint32_t red) {
    return v < orange ? DRAW_NET_GREEN : v < red ? DRAW_NET_ORANGE : DRAW_NET_RED;
  };
  // Moves the unit right as the number gets longer: 270 up to 999, 276 for four digits, 282 from
  // five on. The board pushes it further when the font is wide.
  auto bytesX = [](uint32_t v) { return v > 9999 ? 282 : v > 999 ? 276 : 270; };
  const uint32_t total = n.sendRate + n.receiveRate;
  const struct {
    const char* label;
    uint32_t value, colour;
    int32_t unitX;
  } table[DRAW_NET_ROWS] = {
      {"Ping:", n.ping, level(n.ping, 200, 300), 0},
      {"PacketLosses:", n.losses, level(n.losses, 5, 15), 0},
      {"Multiple:", n.multiple, level(n.multiple, 1, 5), 0},
      {"OutOfOrder:", n.outOfOrder, level(n.outOfOrder, 1, 5), 0},
      {"Prediction:", n.corrections, level(n.corrections, 1, 5), 0},
      {"Rate:", n.rate, DRAW_NET_WHITE, 0},
      {"Predict:", n.predict, DRAW_NET_WHITE, 0},
      {"Send bandwidth:", n.sendRate, DRAW_NET_WHITE, bytesX(n.sendRate)},
      {"Receive bandwidth:", n.receiveRate, DRAW_NET_WHITE, bytesX(n.receiveRate)},
      {"Total bandwidth:", total, DRAW_NET_WHITE, bytesX(total)},
  };
  for (int k = 0; k < DRAW_NET_ROWS; ++k) {
    DRAW_NET_ROW& r = rows[k];
    r.label = table[k].label;
    r.colour = table[k].colour;
    r.unitX = table[k].unitX;
    // Rows are 9 units apart, with one blank row after the first five: row 4 is at 74, row 5 at 92
    // and row 9 at 128.
    r.y = 38 + 9 * k + (k >= 5 ? 9 : 0);
    // Row 4 shows a word instead of its number. Its colour still comes from the count, so 1 to 4
    // corrections read \"Normal\" in orange.
    if (k == 4) std::snprintf(r.value, sizeof r.value, "%s", n.corrections < 5 ? "Normal" : "Correction");
    else std::snprintf(r.value, sizeof r.value, "%u", table[k].value);
  }
}

int draw_DebugOverlay(GAME_VIEW* view, const DRAW_DEBUG_STATE& st) {
  view_Activate(view);
  // Tests the slide alone, not Hidden(), because the standings board below is meant to show while
  // the hide key is held.
  if (Slide() == 1.0f) return 1;
  const float sx = view_Active->screenScaleX, sy = view_Active->screenScaleY;
  if (st.readout) {
    const float lx = (Width() - 88) * sx, vx = (Width() - 86) * sx;
    const char* labels[5] = {"FPS:", "AFPS:", "Wheel:", "Throttle:", "Brakes:"};
    // Truncated towards zero, so -0.6 shows as 0.
    const int32_t values[5] = {int32_t(st.fps), int32_t(st.averageFps), int32_t(std::trunc(st.wheel)),
                               int32_t(std::trunc(st.throttle)), int32_t(std::trunc(st.brakes))};
    for (int k = 0; k < 5; ++k) {
      const float y = (Height() - 50 + 10 * float(k)) * sy;
      hudkit::Text(lx, y, DRAW_ALIGN_RIGHT, kSmall, labels[k], kWhite, 6);
      char digits[16];
      std::snprintf(digits, sizeof digits, "%d", values[k]);
      hudkit::Text(vx, y, DRAW_ALIGN_LEFT, kSmall, digits, kWhite, 6);
      // The first two rows are frame rates; the three controls after them are percentages.
      if (k >= 2) hudkit::Text((Width() + float(draw_PercentX(values[k]))) * sx, y, DRAW_ALIGN_LEFT, kSmall, "%", kWhite, 6);
    }
  }
  const bool network = (game_Globals.flags & GAME_FLAG_NETWORK) != 0;
  // Outside network play there is no chat: a chat key pressed there opens nothing later.
  if (!network) input_ChatStarted = 0;
  if (network && !NetworkBlock(sx, sy)) return 0;
  // The standings board while the hide key is held.
  if (st.standings && !draw_NetworkMenuFlag && game_Globals.players) {
    // Network games start the board at the left of the frame to make room for the statistics;
    // otherwise it is inset by 80. With Left() 0 and a width of 320 the board is then 160 wide.
    const float L = Left() + ((game_Globals.flags & GAME_FLAG_NETWORK) ? 0.0f : 80.0f);
    const float bx = PX(L), by = PY(Top() + 15), bw = SW(Width() - 2 * L);
    const GFX_COLOUR box[4] = {{0, 0, 0, 80}, {0, 0, 0, 80}, {0, 0, 0, 80}, {0, 0, 0, 80}};
    Box(bx, by, bw, SH(130), box, 2);
    Fill(bx + 10, PY(Top() + 33), bw - 20, SH(1), GFX_COLOUR{255, 255, 255, 255}, 6);
    String(kSmall, 340, PX(L + 10), PY(Top() + 20), DRAW_ALIGN_LEFT, kWhite, 6);
    String(kSmall, 345, PX(L + 50), PY(Top() + 20), DRAW_ALIGN_LEFT, kWhite, 6);
    float y = Top() + 38;
    float namesEnd = L + 50;
    // Looks for the cars of each position in turn instead of sorting. Positions count from 0 and
    // are printed from 1; cars that share a position get a row each.
    for (uint32_t pos = 0; pos < game_CarCount; ++pos)
      for (uint32_t i = 0; i < game_CarCount; ++i) {
        const CAR& c = game_Globals.players[i];
        if (Absent(c) || c.position != pos) continue;
        char place[8];
        std::snprintf(place, sizeof place, "%u", pos + 1);
        hudkit::Text(PX(L + 10), PY(y), DRAW_ALIGN_LEFT, kSmall, place, kWhite, 6);
        const char* name = draw_CarDriverName(i);
        hudkit::Text(PX(L + 50), PY(y), DRAW_ALIGN_LEFT, kSmall, name, RowColour(i), 6);
        // The right end of the longest name in virtual units, which later limits how far the
        // statistics may move left.
        namesEnd = std::max(namesEnd, L + 50 + TextPixels(name, 1.0f));
        y += 9;
      }
    if (network) {
      // The protocol's statistics beside the standings: labels at 150,
      // values at 250, "bytes/s" after the bandwidths. A font too wide for
      // these columns moves the values past the longest label and the
      // block left, as far as the names allow, to keep it on the screen.
      DRAW_NET_STATS stats{};
      g_network.statistics(&stats);
      DRAW_NET_ROW rows[DRAW_NET_ROWS];
      draw_NetworkRows(stats, rows);
      const char* const kUnit = "bytes/s";
      float label = 0.0f;
      for (const DRAW_NET_ROW& r : rows) label = std::max(label, TextPixels(r.label, 1.0f));
      // Values start at 250 unless the longest label needs more: a label of 90 units leaves 250,
      // one of 100 gives 150 + 100 + 4 = 254.
      const float valueX = std::max(250.0f, 150.0f + label + 4.0f);
      float unitX[DRAW_NET_ROWS] = {}, right = 0.0f;
      for (int k = 0; k < DRAW_NET_ROWS; ++k) {
        const float end = valueX + TextPixels(rows[k].value, 1.0f);
        unitX[k] = rows[k].unitX ? std::max(float(rows[k].unitX), end + 3.0f) : 0.0f;
        right = std::max(right, rows[k].unitX ? unitX[k] + TextPixels(kUnit, 1.0f) : end);
      }
      // The overhang past the right edge less 2 units, limited by the room between the names and
      // column 150, and not below 0. With Left() 0, width 320, right 340 and names ending at 120
      // it is min(22, 24) = 22; with names ending at 140 it is 4.
      const float shift = std::max(0.0f, std::min(right - (Left() + Width() - 2.0f), 150.0f - (namesEnd + 6.0f)));
      String(kSmall, 554, (150 - shift) * sx, PY(Top() + 20), DRAW_ALIGN_LEFT, kWhite, 6);
      for (int k = 0; k < DRAW_NET_ROWS; ++k) {
        const DRAW_NET_ROW& r = rows[k];
        const float ry = PY(Top() + float(r.y));
        hudkit::Text((150 - shift) * sx, ry, DRAW_ALIGN_LEFT, kSmall, r.label, kWhite, 6);
        hudkit::Text((valueX - shift) * sx, ry, DRAW_ALIGN_LEFT, kSmall, r.value, NetColour(r.colour), 6);
        if (r.unitX) hudkit::Text((unitX[k] - shift) * sx, ry, DRAW_ALIGN_LEFT, kSmall, kUnit, kWhite, 6);
      }
    }
  }
  return 1;
}

namespace {

uint32_t g_remembered[4];  // the checkpoint or finish time each view last saw

// The results of the replayed race: place, driver, car, time, gap, record
// and best lap of every driver.
void ResultsPanel(float fr) {
  if (!game_Globals.players) return;
  uint32_t times[GAME_MAX_CARS];
  uint32_t n = 0;
  for (uint32_t i = 0; i < game_CarCount; ++i) {
    const EVENT_DRIVER* d = event_RaceDriverGet(i);
    const CAR& c = game_Globals.players[i];
    const bool done = (c.progress.flags & PROGRESS_FLAG_FINISHED) != 0;
    // Times are in 1/100 s. The event's entry comes first; without it a finished car's clock, kept
    // in 0.1 ms, is divided by 100, and a car still racing gets the no-time value.
    times[i] = d ? d->lastTime : done ? c.progress.currentTime / 100 : uint32_t(DRAW_TIME_NONE);
    if (!Absent(c)) ++n;
  }
  uint8_t order[16];
  draw_SortByTime(times, game_CarCount, order);
  const bool network = (game_Globals.flags & GAME_FLAG_NETWORK) != 0;
  const DRAW_RESULTS_GEOMETRY g = draw_ResultsGeometry(n, int32_t(Height()), network);
  // The panel leaves with its own fade or with the slide of the display, whichever is further
  // along.
  const float s = Slide(), u = std::max(fr, s);
  const float bx = PX(Left() + std::trunc(320 * u) + 160 * s), by = PY(Top() + float(g.top) - 120 * s);
  const float bw = SW(Width());
  Box(bx, by, bw, SH(float(g.height)), kDarkLeft, 2);
  const float cw = (Width() - 5) / 5;
  float y = by + (n > 4 ? 0.0f : SH(4));
  const DRAW_RECORD_HOOKS& records = draw_RecordHooks();
  const RACE_PROGRESS& p0 = game_Globals.players[0].progress;
  const uint32_t reverse = p0.flags & PROGRESS_FLAG_REVERSE ? 1u : 0u;
  uint32_t lapRecord = 0, raceRecord = 0;
  const bool hasLap = records.lapRecord && records.lapRecord(game_Globals.prefs.trackIndex, reverse, &lapRecord);
  bool hasRace = records.raceRecord && records.raceRecord(game_Globals.prefs.trackIndex, reverse, p0.laps, &raceRecord);
  // In a race of one lap the lap record serves as the race record when no race record is found.
  if (!hasRace && p0.laps == 1 && hasLap) {
    hasRace = true;
    raceRecord = lapRecord;
  }
  // The time of the first car in the sorted order; the gaps of the other rows are measured from
  // it.
  const uint32_t firstTime = game_CarCount ? times[order[0]] : 0;
  for (uint32_t k = 0; k < game_CarCount; ++k) {
    const uint32_t i = order[k];
    const CAR& c = game_Globals.players[i];
    if (Absent(c)) continue;
    const FONT_COLOUR& colour = RowColour(i);
    char place[8];
    std::snprintf(place, sizeof place, "%u", k + 1);
    hudkit::Text(bx + SW(4), y, DRAW_ALIGN_LEFT, kSmall, place, colour, 6);
    hudkit::Text(bx + SW(14), y, DRAW_ALIGN_LEFT, kSmall, draw_CarDriverName(i), colour, 6);
    // The car's name in the colour variant the driver raced.
    const EVENT_DRIVER* d = event_RaceDriverGet(i);
    if (c.physics.carData) {
      const uint32_t variant = d ? d->colour & 3u : 0u;
      char name[CAR_NAME_SIZE + 1] = {};
      // The name is copied as a field of fixed size, and the extra zeroed byte ends it even when
      // the field is full.
      std::memcpy(name, c.physics.carData->colourName[variant], CAR_NAME_SIZE);
      hudkit::Text(bx + bw / 2 + SW(5), y, DRAW_ALIGN_LEFT, kSmall, name, colour, 6);
    }
    const float y2 = y + SH(float(g.rowHeight));
    const uint32_t t = times[i];
    hudkit::Time(bx + SW(5), y2, DRAW_ALIGN_LEFT, kSmall, int32_t(t), DRAW_TIME, kWhite, 6);
    // Without a time the row ends here: gaps and record differences would be worked out from the
    // no-time value.
    if (t < DRAW_TIME_NONE) {
      if (game_CarCount > 1 && k > 0)
        hudkit::Time(bx + SW(cw + 1), y2, DRAW_ALIGN_LEFT, kSmall, int32_t(t) - int32_t(firstTime),
                     DRAW_TIME_DIFFERENCE, kGold, 6);
      if (c.controller == CAR_HUMAN) {
        if (hasRace) {
          const int32_t diff = int32_t(t) - int32_t(raceRecord);
          // String 425 replaces the difference when the time equals or beats the record, or when
          // the record is 0. Against a record of 6550, a time of 6500 shows the string and 6600
          // shows a difference of 50.
          if (raceRecord == 0 || diff <= 0) String(kSmall, 425, bx + SW(2 * cw + 1), y2, DRAW_ALIGN_LEFT, kWhite, 6);
          else hudkit::Time(bx + SW(2 * cw + 1), y2, DRAW_ALIGN_LEFT, kSmall, diff, DRAW_TIME_DIFFERENCE, kWhite, 6);
        }
        // On a stage with a race record the best-lap columns are left out.
        if (!((c.progress.flags & PROGRESS_FLAG_STAGE) && hasRace)) {
          const uint32_t best = d ? d->bestLap : c.progress.bestLap / 100;
          hudkit::Time(bx + SW(3 * cw + 9), y2, DRAW_ALIGN_LEFT, kSmall, int32_t(best), DRAW_TIME, kRed, 6);
          if (hasLap) {
            const int32_t diff = int32_t(best) - int32_t(lapRecord);
            if (lapRecord == 0 || diff <= 0) String(kSmall, 425, bx + SW(4 * cw + 5), y2, DRAW_ALIGN_LEFT, kRed, 6);
            else hudkit::Time(bx + SW(4 * cw + 5), y2, DRAW_ALIGN_LEFT, kSmall, diff, DRAW_TIME_DIFFERENCE, kRed, 6);
          }
        }
      }
    }
    // Each driver takes two text lines and 2 units of space.
    y += SH(float(2 * g.rowHeight + 2));
  }
  if (network && !(game_Globals.flags & GAME_FLAG_REPLAY_ORDERED))
    String(kSmall, 557, bx + bw / 2, y, DRAW_ALIGN_CENTRE, kWhite, 6);
}

// v moves the arrow down, 43 units at 1, which takes it out below the frame; the slide moves it
// further down and to the right. It changes brightness every quarter second of the running clock.
void DownArrow(float v) {
  const float s = Slide();
  const float x = PX(Left() + Width() - 16 + 160 * s), y = PY(Top() + Height() - 16 + std::trunc(43 * v) + 120 * s);
  const bool grey = game_Globals.runningClock % 5000 < 2500;
  Picture(211, x, y, SW(16), SH(16), 6, grey ? GFX_COLOUR{127, 127, 127, 255} : GFX_COLOUR{255, 255, 255, 255});
}

}  // namespace

int draw_ReplayOverlay(GAME_VIEW* mainView, uint32_t selectedIcon, double speed) {
  view_Activate(mainView);
  if (Hidden()) return 1;
  const float s = Slide();
  const float fc = draw_Fades.controlBar.level, fd = draw_Fades.replayDisplay.level, fr = draw_Fades.resultsPanel.level;
  const uint32_t hud = game_Globals.prefs.hudFlags;
  // The replay mark, under the lap and position boxes while the display shows.
  if ((fc < 1 || fd < 1 || fr < 1) && (game_Globals.raceClock / 2500) % 2 == 0) {
    float vy = Top() - 120 * s;
    float extra = 0;
    if (fd < 1) {
      const bool atTop = !TwoLane() && (hud & DRAW_HUD_PROGRESS) && game_Globals.viewCount > 1;
      vy = Top() + (atTop ? 0 : 17) - 120 * s;
      // Each box shown above the mark pushes it down by its height plus one pixel. extra is in
      // pixels already, so it is added after PY.
      if ((draw_HudLayout & HUD_LAYOUT_LAPS) && (hud & DRAW_HUD_LAP)) extra += SH(14) + 1;
      if ((draw_HudLayout & HUD_LAYOUT_POSITION) && (hud & DRAW_HUD_POSITION)) extra += SH(14) + 1;
    }
    String(kSmall, 38, PX(Left() + Width() - 2 + 160 * s), PY(vy) + extra, DRAW_ALIGN_RIGHT, kWhite, 6);
  }
  if (fr < 1) {
    ResultsPanel(fr);
    // The control bar calls this with the same value, so the arrow stays in one place while either
    // panel is in view.
    DownArrow(std::max(s, std::min(fc, fr)));
  }
  if (fc < 1) {
    uint32_t icons[7];
    const uint32_t n = draw_ControlBarIcons(game_CarCount, speed, icons);
    for (uint32_t i = 0; i < n; ++i) {
      const float x = PX(Left() + 20 * float(i) - 160 * s);
      const float y = PY(Top() + Height() - 16 + std::trunc(43 * fc) + 120 * s);
      const bool lit = i == selectedIcon;
      Picture(icons[i], x, y, SW(16), SH(16), 6, lit ? GFX_COLOUR{255, 255, 255, 255} : GFX_COLOUR{127, 127, 127, 255});
    }
    DownArrow(std::max(s, std::min(fc, fr)));
  }
  int ok = 1;
  if (fd < 1) {
    // The race display as it looked in the race, sliding with its own fade.
    const float saved = draw_Fades.slide.level;
    // Joins the two movements so that either one at 1 takes the display out: 0.5 and 0.5 give 1 -
    // 0.5 * 0.5 = 0.75. The drawers called below pick up the level from here.
    draw_Fades.slide.level = 1.0f - (1.0f - fd) * (1.0f - s);
    // Results are collected with &=, so one failed draw doesn't keep the others from being drawn.
    ok &= draw_ProgressBar(mainView);
    // Limited to four views, the size of g_remembered.
    for (uint32_t k = 0; k < game_Globals.viewCount && k < 4; ++k) {
      GAME_VIEW* view = game_Globals.views[k];
      if (!view) continue;
      draw_CameraModeIcon(view, k, game_Globals.raceClock, false);
      ok &= draw_HudMain(view, view->camera.followed);
      const int32_t w = Watched(k);
      if (w >= 0) {
        const CAR& car = game_Globals.players[w];
        // The time is remembered on first sight, so the sound plays once for each new checkpoint
        // time and not on every frame it is displayed.
        if (car.progress.displayedCheckpoint != -1 && car.progress.checkpointTime != g_remembered[k]) {
          g_remembered[k] = car.progress.checkpointTime;
          game_SfxPlay(0, RACE_SAMPLE_CHECKPOINT, 0.5f * event_State.volumeTargets[EVENT_VOLUME_SPEECH]);
        }
        const int64_t since = game_FinishBannerTime(&game_ViewMarks[k], car, uint32_t(w), game_Globals.raceTime);
        // A negative time means there is no banner to show, so it must be tested before the
        // conversion to unsigned.
        if (since >= 0) ok &= draw_FinishBanner(view, uint32_t(since));
      }
      // The tick is made signed before 480 is taken off, so the countdown gets negative values
      // before the start: tick 300 gives -180.
      if (!(game_Globals.flags & GAME_FLAG_LOBBY_OPTION2))
        ok &= draw_StartCountdown(view, int32_t(game_Globals.tickCounter) - 480);
    }
    // Has to be reached on every path through the block above, so don't add an early return there;
    // otherwise the joined level would stay as the display's slide.
    draw_Fades.slide.level = saved;
  }
  // The names over the cars, last.
  if (game_Globals.views[0]) ok &= draw_CarNameMarkers(game_Globals.views[0], game_Globals.views[0]->camera.followed);
  if (!ok) LOG_CALLED_BY();
  return ok;
}
