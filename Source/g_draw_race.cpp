// The race display of the views.
#include "Source/g_draw_race.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "Source/g_Log.h"
#include "Source/g_car.h"
#include "Source/g_draw_fade.h"
#include "Source/g_draw_hud.h"
#include "Source/g_draw_place.h"
#include "Source/g_draw_screens.h"
#include "Source/g_draw_text.h"
#include "Source/g_draw_hudcalc.h"
#include "Source/g_draw_race_kit.h"
#include "PC/Source/Draw/Font.h"
#include "PC/Source/Draw/gfx.h"
#include "Source/g_menu.h"
#include "Source/g_font.h"
#include "Source/g_gamelogic.h"
#include "Source/g_hiscore.h"
#include "Source/g_input.h"
#include "Source/g_gamelogic_frame.h"
#include "Source/g_gamelogic_run.h"
#include "Source/g_main.h"
#include "Source/g_view.h"
#include "Source/g_camera.h"
#include "Source/g_prefs.h"
#include "Source/g_script.h"
#include "Source/g_units.h"

namespace {

// Texts in the race's small font; the large one holds only the digits, ":" and "-".
enum : uint32_t { kLayer = 6, kSmall = DRAW_FONT_SMALL, kLarge = DRAW_FONT_DIGITS };

const FONT_COLOUR kYellow{255, 220, 90, 255};

// Character takes no colour or layer, so both reach it through these two variables. Whoever draws
// text sets them first; the layer is put back to kLayer afterwards, while the colour keeps its
// last value.
FONT_COLOUR g_colour = {255, 255, 255, 255};
uint32_t g_layer = kLayer;  // of the characters drawn next

// Limiting the value before it is narrowed to 16 bits keeps an element that has slid far off the
// screen from wrapping round to the other side.
int16_t Px(float v) { return static_cast<int16_t>(v < -30000.0f ? -30000.0f : v > 30000.0f ? 30000.0f : v); }

// The characters of the time cells, each at its own x (left aligned).
int Character(const DRAW_TEXT* text, char c, float x) {
  const char s[2] = {c, 0};
  FONT_DRAW d{g_layer, Px(x), Px(text->y), 0, static_cast<uint16_t>(text->bank), 0};
  return font_StringDraw8(&d, s, &g_colour);
}

// Texts are rendered at double resolution and drawn at half their size
// times the active view's screen scale.
float ScaleX() {
  float x = 1.0f, y = 1.0f;
  font_TextScale(&x, &y);
  return x;
}

float Extent(uint32_t bank, char c) {
  const char s[2] = {c, 0};
  uint16_t w = 0, h = 0;
  if (!font_TextExtent8(bank, s, &w, &h)) return 0.0f;
  return w * ScaleX();  // double-resolution units at the view's scale
}

// A point of the active view's display frame (virtual units from its
// top-left corner) in screen pixels.
float X(float v) { return float(view_Active->x) + (float(view_Frame.left) + v) * view_Active->scaleX; }
float Y(float v) { return float(view_Active->y) + (float(view_Frame.top) + v) * view_Active->scaleY; }

// A text laid out a character at a time at the view's scale (the blank
// is half a digit wide), aligned at x.
int Text(float x, float y, uint16_t alignment, uint32_t bank, const char* s, const FONT_COLOUR& c) {
  // Extents are in double-resolution units, so a character advances by half its extent and a blank
  // by a quarter of the digit 0's. With an extent of 16 for the 0, a digit moves x by 8 and a
  // blank by 4.
  auto advance = [bank](char ch) { return ch == ' ' ? Extent(bank, '0') / 4.0f : Extent(bank, ch) / 2.0f; };
  float total = 0.0f;
  // The whole width is measured first, so that any alignment comes down to a start x and the
  // characters can then be placed left aligned one after the other.
  for (const char* p = s; *p; ++p) total += advance(*p);
  if (alignment == DRAW_ALIGN_RIGHT) x -= total;
  else if (alignment == DRAW_ALIGN_CENTRE) x -= total / 2.0f;
  g_colour = c;
  const DRAW_TEXT t{x, y, DRAW_ALIGN_LEFT, 0, bank, 0, 1.0f};
  int ok = 1;
  for (const char* p = s; *p; ++p) {
    // A character that fails does not stop the line: the others are still drawn and the failure is
    // kept in the result.
    if (*p != ' ') ok &= Character(&t, *p, x);
    x += advance(*p);
  }
  return ok;
}

// The resources of the race display's screens: text handles in the font
// layer's cache, images in the 2D layer's texture slots.
GFX_HANDLE_PC* g_images[MENU_IMAGE_SLOTS];

// A text already in its slot is success with made false, and an unloaded bank is a failure.
// Otherwise made follows the slot and not the render result, so it reports a handle even if the
// call that left it there returned 0. The slot number is the one hudkit::String uses to find the
// text again.
int TextPrepare(uint32_t bank, uint32_t id, bool* made) {
  FONT_HANDLE_PC** slot = &font_Cache[bank * FONT_CACHE_STRINGS + id];
  *made = false;
  if (*slot) return 1;
  if (!font_Banks[bank]) return 0;
  const int ok = font_TextRender(bank, id, slot);
  *made = *slot != nullptr;
  return ok;
}
void TextRelease(uint32_t bank, uint32_t id) { font_TextFreePlatform(&font_Cache[bank * FONT_CACHE_STRINGS + id]); }
int ImageLoad(uint32_t id) { return gfx_TextureLoadIDPlatform(&g_images[id], id); }
void ImageFree(uint32_t id) { gfx_TextureFreePlatform(&g_images[id]); }

// ---- the kit shared with the panels --------------------------------------------------

}  // namespace

namespace hudkit {

const FONT_COLOUR kWhite{255, 255, 255, 255}, kGreen{0, 255, 0, 255}, kRed{255, 0, 0, 255},
    kOrange{255, 125, 0, 255}, kGold{230, 200, 0, 255}, kBlue{64, 128, 255, 255}, kGrey{127, 127, 127, 255};
// Corners run from the top left clockwise: top left, top right, bottom right, bottom left. Entries
// 0 and 3 are therefore the left edge, which is the opaque one in kDarkLeft and the clear one in
// kDarkRight.
const GFX_COLOUR kDarkLeft[4] = {{0, 0, 0, 255}, {16, 0, 64, 0}, {16, 0, 64, 0}, {0, 0, 0, 255}};
const GFX_COLOUR kDarkRight[4] = {{16, 0, 64, 0}, {0, 0, 0, 255}, {0, 0, 0, 255}, {16, 0, 64, 0}};
const GFX_COLOUR kMeterBox[4] = {{16, 0, 64, 128}, {0, 0, 0, 255}, {0, 0, 0, 255}, {16, 0, 64, 128}};
const GFX_COLOUR kMenuBox[4] = {{0, 0, 0, 192}, {16, 0, 64, 128}, {16, 0, 64, 128}, {0, 0, 0, 192}};

float Left() { return float(view_Frame.left); }
float Top() { return float(view_Frame.top); }
float Width() { return float(view_Frame.width); }
float Height() { return float(view_Frame.height); }
// Takes units from the view's corner, so callers add Left() themselves, while X adds the frame's
// left for them. PX also truncates the scaled value: 15 units at scale 2.5 give 37 before the
// view's position is added.
float PX(float vx) { return float(view_Active->x) + std::trunc(vx * view_Active->scaleX); }
float PY(float vy) { return float(view_Active->y) + std::trunc(vy * view_Active->scaleY); }
float SW(float w) { return std::trunc(w * view_Active->screenScaleX); }
float SH(float h) { return std::trunc(h * view_Active->screenScaleY); }
float Slide() { return draw_Fades.slide.level; }
// Only a finished slide counts as hidden. At a level of 0.99 the elements are still drawn, nearly
// out of the frame.
bool Hidden() { return draw_NetworkMenuFlag || draw_HideDisplayFlag || draw_Fades.slide.level == 1.0f; }

int Box(float x, float y, float w, float h, const GFX_COLOUR corners[4], uint32_t layer) {
  // An empty box is success with nothing drawn, so a panel whose height is still 0 does not make
  // its caller fail.
  if (w <= 0.0f || h <= 0.0f) return 1;
  const GFX_RECT r{Px(x), Px(y), uint16_t(std::min(w, 30000.0f)), uint16_t(std::min(h, 30000.0f))};
  // The first corner's alpha alone picks the routine, so reordering a colour array can change how
  // the box is drawn as well as where its colours lie.
  const int ok = corners[0].a == 255 ? gfx_PolygonGouraudDisplayPlatform(&r, corners, layer)
                                     : gfx_PolygonTransGouraudDisplayPlatform(&r, corners, layer);
  if (!ok) LOG_CALLED_BY();
  return ok;
}

int Fill(float x, float y, float w, float h, GFX_COLOUR c, uint32_t layer) {
  const GFX_COLOUR corners[4] = {c, c, c, c};
  return Box(x, y, w, h, corners, layer);
}

// A bank or id outside the cache draws nothing and returns 1. A result of 0 means that a cached
// text could not be displayed, and the callers stop on it.
int String(uint32_t bank, uint32_t id, float x, float y, uint32_t alignment, const FONT_COLOUR& c, uint32_t layer) {
  if (bank >= FONT_BANKS || id >= FONT_CACHE_STRINGS) return 1;
  FONT_HANDLE_PC** h = &font_Cache[bank * FONT_CACHE_STRINGS + id];
  if (!*h) return 1;  // reported when the screen was entered
  const FONT_DRAW d{layer, Px(x), Px(y), uint16_t(alignment), uint16_t(bank), 0};
  if (!font_TextDisplay(h, &d, &c)) {
    LOG_CALLED_BY();
    return 0;
  }
  return 1;
}

// Half the measured extent, because texts are rendered at double size. The view's scale is not in
// it, so callers add such widths up in virtual units and pass the sum through SW once.
float StringWidth(uint32_t bank, uint32_t id) {
  uint16_t w = 0, h = 0;
  if (bank >= FONT_BANKS || !font_Banks[bank] || !font_StringExtent(bank, id, &w, &h)) return 0.0f;
  return float(w) / 2.0f;
}

// Also in virtual units, unlike Extent, which already includes the view's scale. An unloaded bank
// gives 0, which makes the boxes built from cells narrower but stops nothing.
float Cell(uint32_t bank, char c) {
  const char s[2] = {c, 0};
  uint16_t w = 0, h = 0;
  if (bank >= FONT_BANKS || !font_Banks[bank] || !font_TextExtent8(bank, s, &w, &h)) return 0.0f;
  return float(w) / 2.0f;
}

int Text(float x, float y, uint32_t alignment, uint32_t bank, const char* s, const FONT_COLOUR& c, uint32_t layer) {
  g_layer = layer;
  // The leading :: reaches the file's own Text; the bare name would find this function again.
  const int ok = ::Text(x, y, uint16_t(alignment), bank, s, c);
  g_layer = kLayer;
  return ok;
}

int Time(float x, float y, uint32_t alignment, uint32_t bank, int32_t value, uint32_t mode, const FONT_COLOUR& c,
         uint32_t layer) {
  g_colour = c;
  g_layer = layer;
  DRAW_TEXT t{x, y, alignment, 0, bank, 0, 1.0f};
  const int ok = draw_Time(&t, value, mode);
  g_layer = kLayer;
  return ok;
}

bool HasPicture(uint32_t id) { return id < MENU_IMAGE_SLOTS && g_images[id]; }

// False means that the picture is not loaded. One too small to show, or one whose drawing fails
// and is logged, still returns true, so the result cannot be used to detect a drawing error.
bool Picture(uint32_t id, float x, float y, float w, float h, uint32_t layer, GFX_COLOUR tint, uint16_t flags) {
  if (!HasPicture(id)) return false;
  if (w < 1.0f || h < 1.0f) return true;  // too small to show
  const GFX_TEXTURED_PARAMS p{uint16_t(layer), 0, Px(x), Px(y), uint16_t(std::min(w, 30000.0f)),
                              uint16_t(std::min(h, 30000.0f)), flags};
  if (!gfx_PolygonTexturedDisplayPlatform(&g_images[id], &p, &tint)) LOG_CALLED_BY();
  return true;
}

}  // namespace hudkit

using namespace hudkit;

uint32_t draw_NetworkMenuFlag = 0;
uint32_t draw_HideDisplayFlag = 0;

namespace {

// The best-times tables' row 0 of the track in the direction: its lap
// table, and its race table for the lap count (the lap table for a stage).
const TRACK_INFO* RecordTrack(uint32_t track) {
  return main_Databases.tracks && track < main_Databases.trackCount ? &main_Databases.tracks[track] : nullptr;
}
// Takes the track's index in the database and looks the record up by the track's own id. An index
// past the database counts as having no record.
int LapRecord(uint32_t track, uint32_t reverse, uint32_t* time) {
  const TRACK_INFO* t = RecordTrack(track);
  return t && hiscore_GetEntry(0, t->trackId, reverse, time, nullptr, nullptr, nullptr, nullptr, nullptr);
}
int RaceRecord(uint32_t track, uint32_t reverse, uint32_t laps, uint32_t* time) {
  const TRACK_INFO* t = RecordTrack(track);
  return t && hiscore_GetRaceEntry(0, t->trackId, reverse, laps, time, nullptr, nullptr, nullptr, nullptr, nullptr);
}
const DRAW_RECORD_HOOKS kRecordDefaults{LapRecord, RaceRecord};
DRAW_RECORD_HOOKS g_records = kRecordDefaults;

// ---- per view ---------------------------------------------------------------------------

enum : uint32_t {
  kImageMeter = 209,
  kImageFinish = 210,
  kImageCount0 = 250,
  kImageCount4 = 254,
  kImageBest = 255,
  kImageMapIndicator = 256,
  kStringR = 38,
  kStringWrongWay = 383,
  kStringNoTime = 425,
  kStringLap = 485,
  kStringPosition = 486
};

// What has to survive from one frame to the next for a view: the times panel's height on its way
// to the target, and the camera mode last seen with the clock at its change. Without a slot of its
// own, one view's change would disturb another's.
struct HUD_VIEW_STATE {
  DRAW_PANEL_HEIGHT times;
  uint32_t cameraMode = 0, cameraChanged = 0;
};
HUD_VIEW_STATE g_views[GAME_VIEW_COUNT + 1];  // the race views and the main view

// A view that is not among the race views gets the last slot, GAME_VIEW_COUNT, which is why
// g_views has one entry more than there are race views.
uint32_t ViewIndex(const GAME_VIEW* view) {
  for (uint32_t v = 0; v < GAME_VIEW_COUNT; ++v)
    if (game_Globals.views[v] == view) return v;
  return GAME_VIEW_COUNT;
}

bool TwoLane() {
  const uint32_t index = game_Globals.prefs.trackIndex;
  return index < main_Databases.trackCount && track_Number(&main_Databases.tracks[index]) == HUD_TWO_LANE_TRACK;
}

// Cars with flag bit 0 set are left out. The times panel's field rows and the name markers make
// the same test, so the count and the rows agree.
uint32_t Racing() {
  uint32_t n = 0;
  for (uint32_t i = 0; i < game_CarCount && game_Globals.players; ++i)
    if (!(game_Globals.players[i].flags & 1u)) ++n;
  return n;
}

// The car a view shows: its player's watched car.
const CAR* Viewed(const CAR* owner) {
  // A watched index outside the field falls back to the view's own car. A null owner stays null,
  // which the callers have to test for.
  if (owner && game_Globals.players && owner->watchedCar < game_CarCount) return &game_Globals.players[owner->watchedCar];
  return owner;
}

// A pointer outside the players array gives 0, the same answer as for the first car, so the result
// can be used as an index but does not tell whether the car was found.
uint32_t CarIndex(const CAR* car) {
  if (!game_Globals.players || car < game_Globals.players || car >= game_Globals.players + game_CarCount) return 0;
  return uint32_t(car - game_Globals.players);
}

}  // namespace

const char* draw_CarDriverName(uint32_t carIndex) {
  // The stored names fill their fields and need not end in a terminator.
  static char name[std::max<size_t>(PREFS_NAME_SIZE, DRIVER_NAME_SIZE) + 1];
  auto copy = [](const char* from, size_t size) {
    std::memset(name, 0, sizeof name);
    std::memcpy(name, from, std::min(size, sizeof name - 1));
    return static_cast<const char*>(name);
  };
  // Sources are tried in order: the player's name for an event driver with a human id, the car's
  // driver record if its name is not empty, the first player's name for a human car, and last the
  // initials. Every name is copied into the one static buffer, so a second call replaces the text
  // of the first.
  if (!game_Globals.players || carIndex >= game_CarCount) return "";
  const CAR& car = game_Globals.players[carIndex];
  if (const EVENT_DRIVER* d = event_RaceDriverGet(carIndex))
    if (d->driverId >= EVENT_DRIVER_HUMAN && d->driverId < uint32_t(EVENT_DRIVER_HUMAN) + uint32_t(PREFS_PLAYERS))
      return copy(game_Globals.prefs.playerName[d->driverId - EVENT_DRIVER_HUMAN], PREFS_NAME_SIZE);
  if (car.physics.driverInfo && car.physics.driverInfo->name[0]) return copy(car.physics.driverInfo->name, DRIVER_NAME_SIZE);
  if (car.controller == CAR_HUMAN && game_Globals.prefs.playerName[0][0])
    return copy(game_Globals.prefs.playerName[0], PREFS_NAME_SIZE);
  // The question mark keeps the name from being empty; a zero second initial simply ends the text
  // after one character.
  const char initials[2] = {car.initials[0] ? car.initials[0] : '?', car.initials[1]};
  return copy(initials, 2);
}

// The hooks are copied, so the caller's structure need not outlive the call, and null brings the
// defaults back. A null member makes TimesPanel treat that record as not found.
void draw_RecordHooksSet(const DRAW_RECORD_HOOKS* hooks) { g_records = hooks ? *hooks : kRecordDefaults; }
const DRAW_RECORD_HOOKS& draw_RecordHooks() { return g_records; }

namespace {

// The analog meter: the dial, the engine speed and gauge needles, the gear
// and the speed digits.
int AnalogMeter(const CAR* car, uint32_t speed) {
  const float s = Slide();
  const float gx = PX(Left() + Width() - 64 + 160 * s), gy = PY(Top() + Height() - 64 + 120 * s);
  // Pixels per unit are taken from the truncated size of the dial and not from the view's scale,
  // so the needles fit the picture as drawn: at scale 2.33 the dial is 149 pixels wide and ux is
  // 149 / 64.
  const float ux = SW(64) / 64.0f, uy = SH(64) / 64.0f;
  Picture(kImageMeter, gx, gy, SW(64), SH(64), 2, GFX_COLOUR{255, 255, 255, 255});
  const GFX_COLOUR orange{255, 125, 0, 255};
  // Each point is an angle added to the needle's and a distance from the pivot; a negative
  // distance lies behind the pivot and forms the tail. Angle 0 points straight down, because y
  // grows downwards on the screen. A sign of -1 makes growing angles turn clockwise, +1 the other
  // way.
  auto needle = [&](float cx, float cy, float a, const float (*pts)[2], float sign) {
    GFX_POINT16 q[4];
    for (int k = 0; k < 4; ++k) {
      const float b = a + pts[k][0], r = pts[k][1];
      q[k] = GFX_POINT16{Px(cx + sign * std::sin(b) * r * ux), Px(cy + std::cos(b) * r * uy)};
    }
    if (!gfx_Polygon4DrawPlatform(q, &orange, 6)) {
      LOG_CALLED_BY();
      return 0;
    }
    return 1;
  };
  // The finite test comes first because clamp would pass a NaN through to the needle's points.
  const float rpm = std::clamp(std::isfinite(car->physics.rpm) ? car->physics.rpm : 0.0f, 0.0f, 10000.0f);
  const float gauge = std::clamp(std::isfinite(car->physics.boost) ? car->physics.boost : 0.0f, 0.0f, 100.0f);
  static const float kRpm[4][2] = {{-0.02f, 25}, {0.02f, 25}, {0.15f, -7}, {-0.15f, -7}};
  static const float kGauge[4][2] = {{0.02f, 30}, {-0.02f, 30}, {-0.06f, 20}, {0.06f, 20}};
  constexpr float kPi = 3.14159265f;
  // At 0 the needle stands 22.5 degrees from straight down, and 8000 turns it by another 180. The
  // limit of 10000 stops it at 247.5 degrees.
  if (!needle(gx + 32 * ux, gy + 34 * uy, rpm * kPi / 8000.0f + kPi / 8.0f, kRpm, -1.0f)) return 0;
  if (!needle(gx + 32 * ux, gy + 35 * uy, gauge * kPi / 400.0f + 3.0f * kPi / 8.0f, kGauge, 1.0f)) return 0;
  const uint32_t gear = car->physics.gear;
  // Strings 1 to 10 hold the digits 0 to 9, so gear 3 is string 4. Gears above 9 show 9, since
  // there is one character's room.
  if (!String(kSmall, gear == 0 ? kStringR : 1 + std::min(gear, 9u), gx + 48 * ux, gy + 35 * uy, DRAW_ALIGN_RIGHT,
              kWhite, 6))
    return 0;
  // The speed's digits from the units leftwards, centred in their cells.
  const float cell = SW(Cell(kLarge, '0'));
  float x = gx + 56 * ux;
  // Three digits at most: 1234 shows 234. The loop ends once nothing is left, so 87 draws two
  // digits without a leading zero, while 0 still draws one.
  uint32_t v = speed % 1000;
  for (int k = 0; k < 3; ++k) {
    if (!String(kLarge, 1 + v % 10, x, gy + 44 * uy, DRAW_ALIGN_CENTRE, kWhite, 6)) return 0;
    v /= 10;
    x -= cell;
    if (!v) break;
  }
  return 1;
}

// A bar of three segments over 0..10000 from the four colours, lit up to value.
int SegmentBar(float x, float y, float length, float thickness, bool vertical, float value, const GFX_COLOUR c[4]) {
  const float seg = length / 3.0f;
  auto dark = [](GFX_COLOUR k) { return GFX_COLOUR{uint8_t(k.r / 2), uint8_t(k.g / 2), uint8_t(k.b / 2), k.a}; };
  auto part = [&](float from, float to, GFX_COLOUR a, GFX_COLOUR b) {
    // An empty part is success, which happens when the lit length is 0 or fills the segment.
    if (to <= from) return 1;
    if (!vertical) {
      const GFX_COLOUR k[4] = {a, b, b, a};
      return Box(x + from, y, to - from, thickness, k, 2);
    }
    const GFX_COLOUR k[4] = {b, b, a, a};  // lit from the bottom
    return Box(x, y + length - to, thickness, to - from, k, 2);
  };
  for (int k = 0; k < 3; ++k) {
    // Each segment stands for 3333 of the value, and r is what remains for this one. At 5000 the
    // first has r = 5000 and is fully lit, the second has 1667 and is half lit, and the third has
    // -1666 and stays dark.
    const float r = value - 3333.0f * float(k);
    // Both ends are truncated from multiples of the segment length, so one segment ends exactly
    // where the next begins: a length of 100 puts the inner borders at 33 and 66.
    const float from = std::trunc(seg * float(k)), to = std::trunc(seg * float(k + 1));
    if (r >= 3333.0f) {
      if (!part(from, to, c[k], c[k + 1])) return 0;
    } else if (r >= 0.0f) {
      const float lit = std::trunc(seg * r * 0.00030003f);
      GFX_COLOUR mid{};
      // The loop steps from r to g and b through a pointer, so it relies on the three being
      // adjacent bytes in GFX_COLOUR. The mixed colour is the gradient's value at the border, so
      // the lit and the darkened part meet in the same hue.
      const uint8_t* a = &c[k].r;
      const uint8_t* b = &c[k + 1].r;
      uint8_t* m = &mid.r;
      for (int j = 0; j < 3; ++j)
        m[j] = uint8_t(std::clamp(int32_t(float(a[j]) + float(int32_t(b[j]) - int32_t(a[j])) * r / 3333.0f), 0, 255));
      mid.a = 255;
      if (!part(from, from + lit, c[k], mid) || !part(from + lit, to, dark(mid), dark(c[k + 1]))) return 0;
    } else if (!part(from, to, dark(c[k]), dark(c[k + 1]))) {
      return 0;
    }
  }
  return 1;
}

// The digital meter: gear, speed digits, the engine speed bar along the
// top and the gauge bar up the right edge.
int DigitalMeter(const CAR* car, uint32_t speed) {
  const float s = Slide();
  const float w0 = Cell(kSmall, '0'), wR = StringWidth(kSmall, kStringR);
  // Room for the widest gear text, four digit cells and 9 units of margins, so the box does not
  // change its width with the speed or the gear.
  const float W = wR + 4 * w0 + 9;
  const float bx = PX(Left() + Width() - W + 160 * s), by = PY(Top() + Height() - 18 + 120 * s) - 1;
  const float bw = SW(W), bh = SH(18) + 1;
  if (!Box(bx, by, bw, bh, kMeterBox, 2)) return 0;
  const uint32_t gear = car->physics.gear;
  const float ty = by + SH(5) + 1;
  if (!String(kSmall, gear == 0 ? kStringR : 1 + std::min(gear, 9u), bx + SW(wR / 2 + 2), ty, DRAW_ALIGN_CENTRE, kWhite,
              6))
    return 0;
  const uint32_t v = speed % 1000;
  // The digits have fixed cells centred 1.5, 2.5 and 3.5 digits after the gear, and leading zeros
  // are left out: 45 fills the last two cells, so the units do not move as the speed grows.
  const float base = bx + SW(2 + wR);
  if (v >= 100 && !String(kSmall, 1 + v / 100, base + SW(1.5f * w0), ty, DRAW_ALIGN_CENTRE, kWhite, 6)) return 0;
  if (v >= 10 && !String(kSmall, 1 + v / 10 % 10, base + SW(2.5f * w0), ty, DRAW_ALIGN_CENTRE, kWhite, 6)) return 0;
  if (!String(kSmall, 1 + v % 10, base + SW(3.5f * w0), ty, DRAW_ALIGN_CENTRE, kWhite, 6)) return 0;
  static const GFX_COLOUR kRpm[4] = {{0, 128, 0, 255}, {0, 255, 0, 255}, {255, 255, 0, 255}, {255, 0, 0, 255}};
  static const GFX_COLOUR kGauge[4] = {{0, 0, 0, 255}, {85, 42, 0, 255}, {170, 85, 0, 255}, {255, 128, 0, 255}};
  const float rpm = std::isfinite(car->physics.rpm) ? car->physics.rpm : 0.0f;
  // The bar runs over 0 to 10000, so a gauge value of 50 becomes 5000 and lights it halfway. The
  // engine speed is already on that range and goes in unscaled.
  const float gauge = std::isfinite(car->physics.boost) ? std::min(car->physics.boost * 100.0f, 10000.0f) : 0.0f;
  if (!SegmentBar(bx + 1, by + 1, bw - SW(4) - 3, 4, false, rpm, kRpm)) return 0;
  return SegmentBar(bx + bw - SW(4) - 1, by + 1, bh - 2, SW(4), true, gauge, kGauge);
}

// The field's rows of the times panel: the cars ordered by the time at the
// viewed car's current split (or their finish), each with its initials and
// its time, or its gap to the viewed car.
struct FIELD_ROW {
  uint32_t car;
  uint32_t time;  // 1/100 s; 0 none
};

// A name's initials when the car has none: the first capital and the last after it.
void Initials(const char* name, char out[3]) {
  // "Red Fox Two" gives R and T, since later capitals overwrite the second place; a single capital
  // leaves it blank. out[2] is not written, so the caller has to have the terminator there
  // already.
  out[0] = out[1] = ' ';
  for (const char* p = name; *p; ++p)
    if (*p >= 'A' && *p <= 'Z') {
      if (out[0] == ' ') out[0] = *p;
      else out[1] = *p;
    }
}

uint32_t SplitOf(const CAR& c, uint32_t lap, int32_t checkpoint) {
  if (lap < 1 || lap > GAME_SPLIT_LAPS) return 0;
  const uint32_t k = checkpoint < 0 ? 0u : std::min<uint32_t>(uint32_t(checkpoint), GAME_CHECKPOINTS - 1);
  return c.splitTimes[lap - 1][k] / 100;
}

// Finds the reference times, lets draw_TimesPanelRows choose the rows and moves the height a step
// towards them. The rows are then filled from the top for as long as they fit, in a fixed order.
// The large time at the bottom stands outside that count, so it stays even when the rows have no
// room.
int TimesPanel(const CAR* car, uint32_t viewSlot, uint32_t rowLimit) {
  const RACE_PROGRESS& p = car->progress;
  const bool finished = (p.flags & PROGRESS_FLAG_FINISHED) != 0, stage = (p.flags & PROGRESS_FLAG_STAGE) != 0;
  const bool twoLane = TwoLane();
  const uint32_t racing = Racing();
  // The records to compare with: the best lap and the best race of the track.
  uint32_t lapRef = 0, raceRef = 0;
  const uint32_t reverse = p.flags & PROGRESS_FLAG_REVERSE ? 1u : 0u;
  const bool hasLap = g_records.lapRecord && g_records.lapRecord(game_Globals.prefs.trackIndex, reverse, &lapRef);
  const bool hasRace =
      g_records.raceRecord && g_records.raceRecord(game_Globals.prefs.trackIndex, reverse, p.laps, &raceRef);
  // A faster previous best replaces the record: with a record of 6500 and a previous best of
  // 640000, the reference becomes 6400.
  if (hasLap && p.previousBest && p.previousBest / 100 < lapRef) lapRef = p.previousBest / 100;
  // A reference of 0 would show the whole lap time as the difference. The last lap in its place
  // makes the difference 0.
  if (hasLap && lapRef == 0) lapRef = p.lastLap / 100;
  if (hasRace && raceRef == 0) raceRef = hasLap && p.laps == 1 ? lapRef : p.checkpointTime / 100;
  const bool chk = (event_State.raceOptions & RACE_OPTION_CHECKPOINT_TIMES) != 0;
  const DRAW_TIMES_STATE st{p.lap, p.displayedCheckpoint, finished, stage, twoLane, hasLap, hasRace, raceRef, chk,
                            uint32_t(game_CarCount), racing};
  DRAW_TIMES_ROWS rows = draw_TimesPanelRows(st, Height() - 40.0f);
  HUD_VIEW_STATE& vs = g_views[viewSlot];
  // The step depends on the frame's duration and on the view's slot, so this has to run once per
  // frame and view; a second call would make the panel move twice as fast.
  draw_PanelHeightStep(&vs.times, rows.height, float(game_Globals.frameStep));
  const float d3 = Cell(kLarge, '0'), c3 = Cell(kLarge, ':');
  // At least as wide as a row of initials and a signed time beside them, so
  // that the rows of a font wider than the panel was drawn for never overlap.
  const float d2 = Cell(kSmall, '0'), c2 = Cell(kSmall, ':');
  const float rowWidth = 2 + 2 * Cell(kSmall, 'M') + 4 + Cell(kSmall, '-') + 6 * d2 + 2 * c2 + 6;
  const float W = std::max(2 * (3 * (d3 + 2) + c3), rowWidth);
  const float s = Slide();
  const float h = vs.times.shown;
  // The panel hangs on the frame's bottom edge and grows upwards, so a change of height moves its
  // top and leaves the large time where it is.
  const float bx = PX(Left() + 2 - 160 * s), bottom = PY(Top() + Height() + 120 * s);
  const float by = bottom - SH(h);
  if (!Box(bx, by, SW(W), SH(h), kDarkLeft, 2)) return 0;
  // Rows from the top while the panel is tall enough for them.
  const float right = bx + SW(W - 6);
  float y = by + SH(2);
  uint32_t budget = std::min(rows.rows, rowLimit);
  // The lowest 16 units are kept for the large time. The half pixel absorbs rounding that could
  // otherwise drop a row that just fits. While the panel is still growing, rows without room
  // simply wait for a later frame.
  auto room = [&](float rowH) { return budget > 0 && y + SH(rowH) <= bottom - SH(16) + 0.5f; };
  auto row = [&](int32_t value, uint32_t mode, const FONT_COLOUR& c) {
    const int ok = Time(right, y, DRAW_ALIGN_RIGHT, kSmall, value, mode, c, 6);
    y += SH(12);
    --budget;
    return ok;
  };
  const int32_t lapTime = int32_t(p.lastLap / 100);
  const int32_t race = int32_t(p.currentTime / 100);
  if (rows.flags & DRAW_ROW_FIELD) {
    // The split the field is compared at: the one displayed, else the last
    // one the viewed car passed (so the gaps stay up between checkpoints).
    uint32_t splitLap = p.lap;
    int32_t splitAt = p.displayedCheckpoint;
    if (splitAt < 0) {
      // The search goes backwards from the newest lap and its last checkpoint. If lap 3 has no
      // split yet and lap 2 has one at checkpoint 2, the field is compared at lap 2, checkpoint 2.
      // If nothing is found, splitAt stays -1 and SplitOf reads the line's entry.
      for (uint32_t lap = std::min<uint32_t>(p.lap, GAME_SPLIT_LAPS); lap >= 1 && splitAt < 0; --lap)
        for (int32_t k = GAME_CHECKPOINTS - 1; k >= 0 && splitAt < 0; --k)
          if (car->splitTimes[lap - 1][k]) {
            splitLap = lap;
            splitAt = k;
          }
    }
    FIELD_ROW field[GAME_MAX_CARS];
    uint32_t n = 0;
    const uint32_t me = CarIndex(car);
    for (uint32_t i = 0; i < game_CarCount && game_Globals.players; ++i) {
      const CAR& c = game_Globals.players[i];
      if (c.flags & 1u) continue;
      const bool done = (c.progress.flags & PROGRESS_FLAG_FINISHED) != 0;
      // Once the viewed car has finished, finish times are compared instead of splits, and cars
      // still driving count as having no time.
      const uint32_t t = finished ? (done ? c.progress.currentTime / 100 : 0) : SplitOf(c, splitLap, splitAt);
      field[n++] = FIELD_ROW{i, t};
    }
    // In place (equal times keep their order): nothing allocated per frame.
    auto key = [](const FIELD_ROW& r) { return r.time ? r.time : UINT32_MAX; };
    // Missing times sort as the largest value: 0, 5210, 5100 become 5100, 5210, 0. Swapping only
    // on a strictly smaller key is what keeps equal times in order.
    for (uint32_t i = 1; i < n; ++i)
      for (uint32_t j = i; j > 0 && key(field[j]) < key(field[j - 1]); --j) std::swap(field[j], field[j - 1]);
    const uint32_t mine = finished ? p.currentTime / 100 : SplitOf(*car, splitLap, splitAt);
    for (uint32_t k = 0; k < n && room(12); ++k) {
      const CAR& c = game_Globals.players[field[k].car];
      const FONT_COLOUR& colour = c.controller == CAR_HUMAN ? kBlue : kGold;
      char initials[3] = {c.initials[0], c.initials[1], 0};
      if (!initials[0]) Initials(draw_CarDriverName(field[k].car), initials);
      if (!hudkit::Text(bx + SW(2), y, DRAW_ALIGN_LEFT, kSmall, initials, colour, 6)) return 0;
      int ok = 1;
      // A car without a time gets the blank form. It does not go through row, so y and the budget
      // are advanced by hand, or the next row would be drawn over it.
      if (!field[k].time) {
        g_colour = kGold;
        DRAW_TEXT t{right, y, DRAW_ALIGN_RIGHT, 0, kSmall, 0, 1.0f};
        ok = draw_TimeBlank(&t);
        y += SH(12);
        --budget;
      } else if (field[k].car == me || !mine) {
        ok = row(int32_t(field[k].time), DRAW_TIME, colour);
      } else {
        ok = row(int32_t(field[k].time) - int32_t(mine), DRAW_TIME_DIFFERENCE, colour);
      }
      if (!ok) return 0;
    }
  }
  if (rows.flags & DRAW_ROW_CHECKPOINTS) {
    // Every driver's time at the viewed car's checkpoint: a computer's from
    // its simulated stage time spread over the laps and checkpoints.
    FIELD_ROW field[GAME_MAX_CARS];
    uint32_t n = 0;
    const uint32_t laps = std::max(p.laps, 1u), mine = p.checkpointTime / 100;
    for (uint32_t i = 0; i < game_CarCount && game_Globals.players; ++i) {
      const CAR& c = game_Globals.players[i];
      // Human cars all take the viewed car's time, so their rows show a difference of 0, and below
      // they also carry the viewed car's initials.
      uint32_t t = mine;
      if (c.controller != CAR_HUMAN) {
        const int64_t T = c.stageTime, per = T / laps, lap = std::max<uint32_t>(p.lap, 1);
        const int32_t k = p.displayedCheckpoint;
        if (finished) {
          const EVENT_DRIVER* d = event_RaceDriverGet(i);
          t = d && d->recordedTime ? d->recordedTime : uint32_t(T);
        } else if (k < 0) {
          t = 0;
        } else if (k == 0) {
          t = uint32_t((lap - 1) * per);
        } else {
          const float f = k < int32_t(GAME_CHECKPOINTS) && std::isfinite(game_StartBlock.fractions[k])
                              ? game_StartBlock.fractions[k]
                              : 0.0f;
          // The remainder adds a spread of -128 to 127 that depends only on the driver's time, the
          // lap and the checkpoint, so it stays the same from frame to frame. With T = 18000, 3
          // laps, lap 2, checkpoint 1 and a fraction of 0.5: 3000 + 18000 % 256 + 6000 - 128 =
          // 3000 + 80 + 6000 - 128 = 8952.
          const int64_t v = int64_t(std::trunc(double(per) * f)) + ((lap + k) * T / laps) % 256 + (lap - 1) * per - 128;
          t = v > 0 ? uint32_t(v) : 0u;
        }
      }
      field[n++] = FIELD_ROW{i, t};
    }
    auto key = [](const FIELD_ROW& r) { return r.time; };
    for (uint32_t i = 1; i < n; ++i)
      for (uint32_t j = i; j > 0 && key(field[j]) < key(field[j - 1]); --j) std::swap(field[j], field[j - 1]);
    for (uint32_t k = 0; k < n && room(12); ++k) {
      const CAR& c = game_Globals.players[field[k].car];
      const bool human = c.controller == CAR_HUMAN;
      const FONT_COLOUR& colour = human ? kBlue : kGold;
      const CAR& named = human ? *car : c;
      char initials[3] = {named.initials[0], named.initials[1], 0};
      if (!initials[0]) Initials(draw_CarDriverName(human ? CarIndex(car) : field[k].car), initials);
      if (!hudkit::Text(bx + SW(2), y, DRAW_ALIGN_LEFT, kSmall, initials, colour, 6)) return 0;
      if (!row(int32_t(field[k].time) - int32_t(mine), DRAW_TIME_DIFFERENCE, colour)) return 0;
    }
  }
  if ((rows.flags & DRAW_ROW_LAP_REFERENCE) && room(12)) {
    const int32_t d = lapTime - int32_t(lapRef);
    // Negative means faster than the reference. The picture then blinks, shown for the first half
    // of each 0.75 s of the race clock.
    const bool blink = d < 0 && game_Globals.raceClock % 7500 >= 3750;
    if (!blink) Picture(kImageBest, bx, y, SW(16), SH(8), 6, GFX_COLOUR{255, 255, 255, 255});
    // 240000 stands for no recorded time, so a difference from it would say nothing and a text
    // takes its place.
    if (d < 0 && lapRef == 240000) {
      if (!String(kSmall, kStringNoTime, right, y, DRAW_ALIGN_RIGHT, kRed, 6)) return 0;
      y += SH(12);
      --budget;
    } else if (!row(d, DRAW_TIME_DIFFERENCE, kRed)) {
      return 0;
    }
  }
  // A checkpoint time from before the lap's start would wrap round in the unsigned subtraction, so
  // it counts as 0.
  const uint32_t sinceLap = p.checkpointTime > p.lapStart ? (p.checkpointTime - p.lapStart) / 100 : 0;
  if ((rows.flags & DRAW_ROW_CHECKPOINT_LAP) && room(12) &&
      !row(p.displayedCheckpoint == 0 ? lapTime : int32_t(sinceLap), DRAW_TIME, kRed))
    return 0;
  if ((rows.flags & DRAW_ROW_LAP_TIME) && room(12) &&
      !row(int32_t(p.currentTime > p.lapStart ? (p.currentTime - p.lapStart) / 100 : 0), DRAW_TIME, kRed))
    return 0;
  if ((rows.flags & DRAW_ROW_RACE_SPLIT) && room(12)) {
    Picture(kImageBest, bx, y, SW(16), SH(8), 6, GFX_COLOUR{255, 255, 255, 255});
    const float f = p.displayedCheckpoint > 0 && p.displayedCheckpoint < int32_t(GAME_CHECKPOINTS)
                        ? game_StartBlock.fractions[p.displayedCheckpoint]
                        : 0.0f;
    // The race reference is scaled to the checkpoint's share of the course: 18000 at a fraction of
    // 0.25 gives 4500, so a checkpoint time of 4600 shows +100. At the line, or outside the table,
    // the fraction is 0 and the plain checkpoint time remains.
    const int32_t split = int32_t(std::trunc(float(raceRef) * (std::isfinite(f) ? f : 0.0f)));
    if (!row(int32_t(p.checkpointTime / 100) - split, DRAW_TIME_DIFFERENCE, kWhite)) return 0;
  }
  if ((rows.flags & DRAW_ROW_RACE_REFERENCE) && room(12)) {
    const int32_t d = race - int32_t(raceRef);
    Picture(kImageBest, bx, y, SW(16), SH(8), 6, GFX_COLOUR{255, 255, 255, 255});
    if (!row(d, DRAW_TIME_DIFFERENCE, kWhite)) return 0;
  }
  // The race time (or the checkpoint's, blinking) in the large digits at the bottom.
  const float ly = bottom - SH(16) - SH(3) + SH(2);
  if (rows.flags & DRAW_ROW_RACE_TIME) {
    // The clock reads zero until the countdown is over.
    const int32_t shown = game_Globals.tickCounter >= RACE_COUNTDOWN_TICKS ? race : 0;
    if (!Time(right - SW(4), ly, DRAW_ALIGN_RIGHT, kLarge, shown, DRAW_TIME, kWhite, 6)) return 0;
  } else if ((rows.flags & DRAW_ROW_CHECKPOINT_TIME) && game_Globals.raceTime % 2500 > 625) {
    if (!Time(right - SW(4), ly, DRAW_ALIGN_RIGHT, kLarge, int32_t(p.checkpointTime / 100), DRAW_TIME, kWhite, 6))
      return 0;
  }
  return 1;
}

// The map aid: the racing line ahead turned to the car's heading.
int MapAid(const CAR* car) {
  const float s = Slide();
  const float cx = PX(Left() + Width() / 2 + 320 * s), cy = PY(Top() + Height() / 2 - 4 - 120 * s);
  Picture(kImageMapIndicator, cx - SW(4), cy, SW(8), SH(8), 6, GFX_COLOUR{255, 255, 255, 255});
  const uint32_t n = cpu_Line.segmentCount;
  const bool stage = (car->progress.flags & PROGRESS_FLAG_STAGE) != 0;
  // Without segments this becomes -1, and the function ends with just the indicator drawn.
  const int32_t first = cpu_Line.segments ? draw_MapFirstSegment(int32_t(car->cpu.current), n, stage) : -1;
  if (first < 0) return 1;  // no racing line: no map
  const float* m = car->physics.body.prevMatrix;
  float fx = m[6], fz = m[8];
  const float len = std::sqrt(fx * fx + fz * fz);
  // Written as a negation so that a NaN length also leaves here; a car pointing straight up has no
  // heading on the ground to turn the map by.
  if (!(len > 0.0f)) return 1;
  fx /= len;
  fz /= len;
  // (fx, fz) is the car's forward direction on the ground, and 0.35 is the map's scale in virtual
  // units. A point 100 ahead gives dx * A + dz * B = 35, drawn 35 units above the centre, and dx *
  // B - dz * A = 0, so what lies ahead is always up.
  const float A = 0.35f * fx, B = 0.35f * fz, px = m[9], pz = m[11];
  float points[2 * DRAW_MAP_POINTS];
  GFX_COLOUR colours[DRAW_MAP_POINTS];
  for (uint32_t i = 0; i < DRAW_MAP_POINTS; ++i) {
    const CPU_SEGMENT& seg = cpu_Line.segments[draw_MapSegment(first, i, n, stage)];
    const float dx = seg.pos[0] - px, dz = seg.pos[2] - pz;
    points[2 * i] = cx + (dx * B - dz * A) * view_Active->scaleX;
    points[2 * i + 1] = cy - (dx * A + dz * B) * view_Active->scaleY;
    colours[i] = GFX_COLOUR{255, 100, 10, draw_MapAlpha(i)};
  }
  if (!gfx_LineGouraudDisplayPlatform(points, colours, DRAW_MAP_POINTS)) LOG_CALLED_BY();
  return 1;
}

// The pace-note arrows of the view, sliding down from the top.
int PaceNoteArrows(GAME_VIEW* view) {
  if (Slide() == 1.0f || game_Globals.viewCount >= 2) return 1;
  DRAW_ARROW arrows[3];
  // Each call moves the arrows by the frame's duration and frees expired ones, so it belongs to
  // drawing one frame. The early return above skips it, and the arrows then do not move while the
  // display is slid out or several views are shown.
  const uint32_t n = draw_ArrowRingStep(&view->paceNotes, game_Globals.raceClock, float(game_Globals.frameStep), arrows);
  const float s = Slide();
  for (uint32_t k = 0; k < n; ++k) {
    const DRAW_ARROW& a = arrows[k];
    const float x = PX(Left() + Width() / 2 + 320 * s), y = PY(Top() + a.offset - 120 * s);
    const uint16_t flags = GFX_TEX_CENTRE_X | GFX_TEX_CENTRE_Y | (a.mirrored ? GFX_TEX_MIRROR_X : 0);
    Picture(a.image, x, y, SW(a.size), SH(a.size), 4, GFX_COLOUR{255, 255, 255, a.alpha}, flags);
  }
  return 1;
}

// The lap and position boxes at the top right.
int LapAndPosition(const CAR* car) {
  const bool lapBox = (draw_HudLayout & HUD_LAYOUT_LAPS) && (game_Globals.prefs.hudFlags & DRAW_HUD_LAP);
  const bool posBox = (draw_HudLayout & HUD_LAYOUT_POSITION) && (game_Globals.prefs.hudFlags & DRAW_HUD_POSITION);
  if (!lapBox && !posBox) return 1;
  const RACE_PROGRESS& p = car->progress;
  const uint32_t racing = std::max(Racing(), 1u);
  const float w0 = Cell(kSmall, '0'), wS = Cell(kSmall, '/');
  // Both numbers are given as many digits as the larger one needs: two cells up to 9 laps, four
  // from 10. The box therefore keeps its width when the lap goes from 9 to 10.
  const float lapW = w0 * (p.laps >= 10 ? 4 : 2) + StringWidth(kSmall, kStringLap) + wS;
  const float posW = w0 * (racing >= 10 ? 4 : 2) + StringWidth(kSmall, kStringPosition) + wS;
  // Both boxes take the wider content, so their left edges line up.
  const float content = std::max(lapBox ? lapW : 0.0f, posBox ? posW : 0.0f);
  const float s = Slide();
  const bool atTop = !TwoLane() && (game_Globals.prefs.hudFlags & DRAW_HUD_PROGRESS) && game_Globals.viewCount > 1;
  const float right = PX(Left() + Width() + 160 * s);
  const float w = SW(content + 12);
  float y = PY(Top() + (atTop ? 0 : 17) - 120 * s);
  // The number a/b from the right edge leftwards: b's units (and tens), "/", a's.
  auto fraction = [&](uint32_t a, uint32_t b, float ty, const FONT_COLOUR& c) {
    const float cell = SW(w0);
    float x = right - SW(2);
    auto digits = [&](uint32_t v) {
      // Taken before the units are drawn, so a number below 10 gets no leading zero: 7/12 is drawn
      // as 2, 1, the stroke, 7.
      const bool tens = v >= 10;
      if (!String(kSmall, 1 + v % 10, x, ty, DRAW_ALIGN_RIGHT, c, 6)) return 0;
      x -= cell;
      if (tens) {
        if (!String(kSmall, 1 + v / 10 % 10, x, ty, DRAW_ALIGN_RIGHT, c, 6)) return 0;
        x -= cell;
      }
      return 1;
    };
    if (!digits(b)) return 0;
    if (!String(kSmall, 20, x, ty, DRAW_ALIGN_RIGHT, c, 6)) return 0;
    x -= SW(wS);
    return digits(a);
  };
  if (lapBox) {
    if (!Box(right - w, y, w, SH(14), kDarkRight, 2)) return 0;
    if (!String(kSmall, kStringLap, right - w + SW(2), y + 1, DRAW_ALIGN_LEFT, kWhite, 6)) return 0;
    // A lap count that has run past the end stays at the last lap: lap 4 of 3 shows 3/3. The inner
    // max keeps the upper bound from falling below 1, which clamp does not allow.
    const uint32_t lap = std::clamp<uint32_t>(p.lap, 1, std::max(p.laps, 1u));
    if (!fraction(lap, p.laps, y + 1, kWhite)) return 0;
    y += SH(14) + 1;
  }
  if (posBox) {
    // Positions count from 0, so 0 is the leader, shown in green, and 1 is added for the number.
    // The limits of 99 below keep it to two digits.
    const FONT_COLOUR& c = car->position == 0 ? kGreen : kWhite;
    if (!Box(right - w, y, w, SH(14), kDarkRight, 2)) return 0;
    if (!String(kSmall, kStringPosition, right - w + SW(2), y + 1, DRAW_ALIGN_LEFT, c, 6)) return 0;
    if (!fraction(std::min(car->position + 1, 99u), std::min(racing, 99u), y + 1, c)) return 0;
  }
  return 1;
}

// The damage panel: the car outline with its parts tinted by their damage.
int DamagePanel(const CAR* car, uint32_t meter) {
  if (!(game_Globals.prefs.hudFlags & DRAW_HUD_DAMAGE) || Slide() == 1.0f) return 1;
  const float s = Slide();
  // The panel is 32 units high and sits one unit above the meter: 64 + 32 + 1 = 97 over the analog
  // one and 18 + 32 + 1 = 51 over the digital one. Meter 0 in several views is drawn as the
  // digital one, hence the view count. With meter 2 none is drawn and the panel stands on the
  // bottom edge.
  const float up = meter == 0 && game_Globals.viewCount == 1 ? 97.0f : meter == 2 ? 32.0f : 51.0f;
  const float x = PX(Left() + Width() - 16 + 160 * s), y = PY(Top() + Height() - up + 120 * s);
  if (!Box(x, y, SW(16), SH(32), kMeterBox, 2)) return 0;
  const DAMAGE_BLOCK& b = car->area.damage;
  // draw_DamageParts tells the values apart by their place in the array, so this order has to
  // match the one it expects.
  const float d[12] = {b.steerOffset[0], b.steerOffset[1], b.suspension[0], b.suspension[1], b.suspension[2],
                       b.suspension[3], b.brakes[0], b.brakes[1], b.brakes[2], b.brakes[3], b.drivetrain, b.gearbox};
  DRAW_DAMAGE_PART parts[DRAW_DAMAGE_PARTS];
  draw_DamageParts(d, parts);
  for (const DRAW_DAMAGE_PART& part : parts)
    Picture(part.image, x, y, SW(16), SH(32), part.layer, draw_DamageColour(std::trunc(part.percent)));
  return 1;
}

// The driver names over the cars within range of the view's camera.
int NameMarkers(GAME_VIEW* view, const CAR* owner) {
  if (!(game_Globals.prefs.hudFlags & DRAW_HUD_NAMES) || game_CarCount < 2 || !game_Globals.players) return 1;
  float m[12];
  if (!view->camera.camera || !camera_Output.getMatrix || !camera_Output.getMatrix(view->camera.camera, m)) return 1;
  const float hw = float(view->width) / 2.0f, hh = float(view->height) / 2.0f;
  if (hw <= 0.0f || hh <= 0.0f) return 0;
  const bool playback = (game_Globals.flags & GAME_FLAG_REPLAY) != 0;
  const float range = draw_NameRange(playback);
  const CAR* own = Viewed(owner);
  for (uint32_t i = 0; i < game_CarCount; ++i) {
    const CAR& c = game_Globals.players[i];
    if (c.flags & 1u) continue;
    // In a playback other cars have factor 0 and are skipped, so only the watched car's name
    // appears, for a short time after the view changes its target. In a race the four colours
    // repeat by index: car 5 has the colour of car 1.
    float factor = playback ? 0.0f : 1.0f;
    uint32_t colour = playback ? 4 : i & 3;
    // Widened to signed 64 bits before subtracting, so a change tick ahead of the counter gives a
    // negative age and not a huge one.
    if (&c == own) factor = draw_OwnNameFactor(int64_t(game_Globals.tickCounter) - int64_t(view->targetChangeTick));
    if (factor <= 0.0f) continue;
    const float* p = c.physics.body.prevMatrix + 9;
    const float dx = p[0] - m[9], dy = p[1] - m[10], dz = p[2] - m[11];
    const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
    // The negated test also drops a car whose distance is NaN.
    if (!(d < range)) continue;
    // The offset is resolved along the camera's three axes: x across, y up and z ahead.
    const float x = dx * m[0] + dy * m[1] + dz * m[2];
    const float y = dx * m[3] + dy * m[4] + dz * m[5];
    const float z = dx * m[6] + dy * m[7] + dz * m[8];
    // Rejects cars behind the camera and keeps the divisions by z below from growing without
    // bound.
    if (!(z > 0.5f)) continue;
    const float sx = x / z * hw + hw;
    // The last term lifts the name above the car. From z = 2 on it is 0.5 * 2 / 3 + 1 / 6 = half
    // of hw; nearer it grows, to five sixths at z = 1. Both axes are scaled by hw, so the picture
    // is not stretched in a view that is not square.
    const float sy = -y / z * hw + hh - (std::max(1.0f / z, 0.5f) * 2.0f / 3.0f + 1.0f / 6.0f) * hw;
    // Names may lie up to half a view outside the edges, because a centred text reaches back in
    // from there.
    if (!(sx > -hw && sx < 2 * hw && sy > -hh && sy < 2 * hh)) continue;
    static const FONT_COLOUR kNames[5] = {{255, 64, 64, 255}, {64, 64, 255, 255}, {64, 255, 64, 255},
                                          {255, 255, 64, 255}, {255, 255, 255, 255}};
    FONT_COLOUR k = kNames[colour];
    k.a = uint8_t(draw_NameAlpha(d, factor, playback));
    if (!k.a) continue;
    const float px = float(view->x) + Left() * view->screenScaleX + sx;
    const float py = float(view->y) + Top() * view->screenScaleY + sy;
    if (!hudkit::Text(px, py, DRAW_ALIGN_CENTRE, kSmall, draw_CarDriverName(i), k, 0)) return 0;
  }
  return 1;
}

// The start lights: the pair for the current second of the countdown.
int StartCountdown(int32_t t) {
  if (Hidden()) return 1;
  const DRAW_COUNTDOWN c = draw_CountdownAt(t);
  if (!c.shown) return 1;
  const float s = Slide();
  const float vx = Left() + 3 * Width() / 8 - c.shift - 160 * s, vy = Top() + Height() / 4 - 8 - 120 * s;
  const float x1 = PX(vx), y = PY(vy);
  // Its mirror about the frame's centre line.
  const float x2 = PX(Left() + Width() - 16) - (x1 - float(view_Active->x));
  const GFX_COLOUR white{255, 255, 255, 255};
  // In a 320 unit frame at scale 1 with x1 = 120, x2 is 304 - 120 = 184. Its right edge at 200 is
  // then 120 from the right side, as x1 is from the left.
  Picture(c.image, x1, y, SW(16), SH(32), 3, white);
  Picture(c.image, x2, y, SW(16), SH(32), 3, white, GFX_TEX_MIRROR_X);
  return 1;
}

// All five pictures have to be loaded. draw_RaceView draws the lights only if they are, and
// draw_RaceOverlay writes the countdown out only if they are not, so the two do not appear
// together.
bool StartLightsShown() {
  for (uint32_t id = kImageCount0; id <= kImageCount4; ++id)
    if (!HasPicture(id)) return false;
  return true;
}

// The camera-mode icon for two seconds after the view's mode changed.
void CameraIcon(uint32_t index, uint32_t mode, uint32_t now, bool replay) {
  if (index > GAME_VIEW_COUNT || Slide() == 1.0f) return;
  HUD_VIEW_STATE& state = g_views[index];
  // A change is noticed by comparing with the mode of the last call for this slot. Calls made
  // while the display is slid out return before this, so a change in that time starts its two
  // seconds when the display comes back.
  if (state.cameraMode != mode) {
    state.cameraMode = mode;
    state.cameraChanged = now;
  }
  const int32_t alpha = draw_CameraIconAlpha(int64_t(now) - int64_t(state.cameraChanged));
  const uint32_t id = draw_CameraIconImage(mode);
  if (alpha < 0 || !id) return;
  const float s = Slide(), fc = draw_Fades.controlBar.level;
  if (replay && fc == 1.0f) return;
  float vx = Left() - 160 * s, vy = Top() + 16 - 120 * s;
  // In a replay the icon stands at the frame's top and moves out with the control bar. At a bar
  // level of 1, vx is Left() - (16 + Left() + 2) = -18, which puts the 16 unit wide icon beyond
  // the view's left edge.
  if (replay) {
    vy = Top() - 120 * s;
    vx -= (16 + Left() + 2) * fc;
  }
  Picture(id, PX(vx), PY(vy), SW(16), SH(16), 4, GFX_COLOUR{255, 255, 255, uint8_t(alpha)});
}

// The finish banner grows for a quarter second after the finish.
int FinishBanner(uint32_t elapsed) {
  if (Hidden()) return 1;
  const float fh = Height();
  float alpha = 192, width = fh, height = 64;
  // Halfway, at 1250, alpha is 32 + 80 = 112 and the height 32.5. At 2500 the formulas reach 192,
  // fh and 64, the values used from then on, so the growth ends without a jump. The added 1 keeps
  // Picture from skipping the first frames as too small.
  if (elapsed < 2500) {
    alpha = 32.0f + float(elapsed) * 160.0f / 2500.0f;
    width = (fh - 1.0f) * float(elapsed) / 2500.0f + 1.0f;
    height = 63.0f * float(elapsed) / 2500.0f + 1.0f;
  }
  const float s = Slide();
  const float cx = PX(Left() + Width() / 2 + 320 * s), cy = PY(Top() + Height() / 3 + 160 * s);
  Picture(kImageFinish, cx, cy, SW(width), SH(height), 4, GFX_COLOUR{255, 255, 255, uint8_t(alpha)},
          GFX_TEX_CENTRE_X | GFX_TEX_CENTRE_Y);
  return 1;
}

// The seconds left before the race ends, in a small box at the top left.
int DeadlineSeconds(int32_t left) {
  const float w0 = Cell(kSmall, '0');
  const float s = Slide();
  const float tx = PX(Left() + 20 - 160 * s), ty = PY(Top() + 18 - 120 * s);
  // Each digit has a cell two digits wide, so the box is two cells and 4 units of margin. The tens
  // are left out below 10, but the units keep their cell.
  if (!Box(tx - SW(2), ty - SH(2), SW(2 * w0 * 2 + 4), SH(16), kDarkLeft, 2)) return 0;
  const float cell = SW(2 * w0);
  const uint32_t v = uint32_t(std::clamp(left, 0, 99));
  if (v >= 10 && !String(kSmall, 1 + v / 10, tx + cell / 2, ty, DRAW_ALIGN_CENTRE, kWhite, 6)) return 0;
  return String(kSmall, 1 + v % 10, tx + cell * 1.5f, ty, DRAW_ALIGN_CENTRE, kWhite, 6);
}

}  // namespace

// The view is activated first because the helpers read the active view and its frame. Names come
// before the Hidden test, so they remain when the rest of the display is off. The first element to
// fail ends the drawing with 0.
int draw_HudMain(GAME_VIEW* view, const CAR* owner) {
  view_Activate(view);
  const CAR* car = Viewed(owner);
  if (!car) return 1;
  if (!NameMarkers(view, owner)) return 0;
  if (Hidden()) return 1;
  const float kmh = std::isfinite(car->physics.speedKmh) ? std::fabs(car->physics.speedKmh) : 0.0f;
  // The conversion takes metres per second: 90 km/h goes in as 25. The next line caps the result
  // while it is a float, since a value too large for the integer would be undefined to convert.
  const float unit = units_SpeedConvert(kmh / 3.6f);
  const uint32_t speed = std::isfinite(unit) && unit > 0.0f ? uint32_t(std::min(unit, 1.0e6f)) : 0u;
  const uint32_t meter = game_Globals.prefs.carMeter;
  const uint32_t hud = game_Globals.prefs.hudFlags;
  if (!DamagePanel(car, meter)) return 0;
  // The analog meter needs the room of a single view; with more views the same setting falls
  // through to the digital one. Values above 1 draw no meter.
  if (meter == 0 && game_Globals.viewCount <= 1) {
    if (!AnalogMeter(car, speed)) return 0;
  } else if (meter <= 1) {
    if (!DigitalMeter(car, speed)) return 0;
  }
  const uint32_t slot = std::min(ViewIndex(view), uint32_t(GAME_VIEW_COUNT));
  if ((hud & DRAW_HUD_TIMES) && !TimesPanel(car, slot, UINT32_MAX)) return 0;
  // The text blinks four times a second of race time: of each 2500 steps it is off up to 625 and
  // on for the rest.
  if ((hud & DRAW_HUD_WRONG_WAY) && (car->progress.flags & PROGRESS_FLAG_WRONG_WAY) &&
      game_Globals.raceTime % 2500 > 625) {
    const float s = Slide();
    if (!String(kSmall, kStringWrongWay, PX(Left() + Width() / 2 + 320 * s), PY(Top() + 20 - 120 * s),
                DRAW_ALIGN_CENTRE, kRed, 5))
      return 0;
  }
  if (draw_HudLayout & HUD_LAYOUT_DRIVING_AID) {
    if (game_Globals.prefs.drivingAid == 0 && !PaceNoteArrows(view)) return 0;
    if (game_Globals.prefs.drivingAid == 1 && !MapAid(car)) return 0;
  }
  return LapAndPosition(car);
}

int draw_CarNameMarkers(GAME_VIEW* view, const CAR* owner) {
  view_Activate(view);
  return NameMarkers(view, owner);
}

int draw_PaceNoteArrowsClear(GAME_VIEW* view) {
  if (view) draw_ArrowRingClear(&view->paceNotes);
  return 1;
}

// A type the ring refuses is dropped without notice: the result is 1 either way, and also for a
// null view.
int draw_PaceNoteArrowAdd(GAME_VIEW* view, int32_t type, uint32_t time) {
  if (view) draw_ArrowRingAdd(&view->paceNotes, type, time);
  return 1;
}

// Takes the mode from the view's camera, while draw_RaceView passes the one it was given. Both
// keep their state in the slot named by index.
void draw_CameraModeIcon(GAME_VIEW* view, uint32_t index, uint32_t now, bool replay) {
  view_Activate(view);
  CameraIcon(index, view->camera.effectiveMode, now, replay);
}

int draw_StartCountdown(GAME_VIEW* view, int32_t t) {
  view_Activate(view);
  return StartCountdown(t);
}

int draw_FinishBanner(GAME_VIEW* view, uint32_t elapsed) {
  view_Activate(view);
  return FinishBanner(elapsed);
}

int draw_RaceDisplayInit() {
  // draw_Time gets its characters and widths through these hooks, so this has to run before a race
  // view is drawn.
  DRAW_TEXT_HOOKS hooks{};
  hooks.character = Character;
  hooks.extent = Extent;
  hooks.clock = [] { return game_Globals.runningClock; };
  draw_TextHooksSet(&hooks);
  // A chat line left open at the end of the last race does not reopen.
  input_ChatStarted = 0;
  // The characters and pictures come from the screen the race enters.
  const MENU_RESOURCE_HOOKS resources{TextPrepare, TextRelease, ImageLoad, ImageFree};
  menu_ResourceHooksSet(&resources);
  return 1;
}

void draw_RaceDisplayExit() {
  // The screen is left while the resource hooks are still installed, because the texts and
  // pictures it holds were made through them and have to be given back the same way.
  menu_LeaveScreen();
  menu_ResourceHooksSet(nullptr);
  draw_TextHooksSet(nullptr);
}

int draw_RaceView(GAME_VIEW* view, const CAR* owner, uint32_t cameraMode) {
  view_Activate(view);
  const CAR* car = Viewed(owner);
  if (!car) return 1;
  // From here a failure is collected and not returned at once, so one element that cannot be drawn
  // does not take the lights or the banner with it.
  int ok = draw_HudMain(view, owner);
  view_Activate(view);
  const uint32_t index = std::min(ViewIndex(view), uint32_t(GAME_VIEW_COUNT));
  const bool playback = game_RaceMode == RACE_MODE_PLAYBACK;
  if (!playback) CameraIcon(index, cameraMode, game_Globals.raceClock, false);
  // At tick 0 this passes -480, which gives second (1600 - 480) / 160 = 7, one before the lights
  // begin; they appear from tick 160, at second 8.
  if (StartLightsShown() && !(game_Globals.flags & GAME_FLAG_LOBBY_OPTION2))
    ok &= StartCountdown(int32_t(game_Globals.tickCounter) - 480);
  // A human still racing sees the seconds left before the race ends
  // (the deadline after the first finish, or the time limit).
  const bool finished = (car->progress.flags & PROGRESS_FLAG_FINISHED) != 0;
  // -1 stands for no countdown to show, which is why a remaining time of 0 still draws the box.
  const int32_t left = car->controller == CAR_HUMAN && !finished && game_RaceMode == RACE_MODE_NORMAL
                           ? game_DeadlineSeconds(game_Globals.tickCounter, game_Globals.deadline)
                           : -1;
  if (left >= 0) ok &= DeadlineSeconds(left);
  if (finished && !playback) {
    const uint32_t now = game_Globals.raceTime, at = car->progress.currentTime;
    // A finish time ahead of the race clock counts as just finished; the unsigned difference would
    // otherwise wrap and skip the banner's growth.
    ok &= FinishBanner(now > at ? now - at : 0);
  }
  if (!ok) LOG_CALLED_BY();
  return ok;
}

int draw_RaceOverlay(bool intro) {
  // Without a main view in the game's state, the built-in one is used, so the overlay has a frame
  // to draw in.
  view_Activate(game_Globals.mainView ? game_Globals.mainView : &view_Main);
  const float w = float(view_Frame.width), h = float(view_Frame.height);
  int ok = 1;
  if (intro) {
    ok &= String(kSmall, DRAW_STRING_PRESS_START, X(w / 2), Y(h - 40), DRAW_ALIGN_CENTRE, kWhite, kLayer);
  } else if (draw_Fades.slide.level < 1.0f && !StartLightsShown()) {
    // The countdown written out: 3, 2, 1 from its calls, then Go for a second.
    const uint32_t clock = game_Globals.raceClock;
    const char* call = nullptr;
    if (game_Globals.tickCounter < RACE_COUNTDOWN_TICKS) {
      // The latest call is tested first, since a clock of 50000 also passes the two lower limits.
      // The calls fall at 3, 4 and 5 seconds of the race clock, and before 30000 nothing is
      // written.
      if (clock >= 50000) call = "1";
      else if (clock >= 40000) call = "2";
      else if (clock >= 30000) call = "3";
    } else if (game_Globals.tickCounter < RACE_COUNTDOWN_TICKS + RACE_TICKS_PER_SECOND) {
      ok &= String(kSmall, DRAW_STRING_GO, X(w / 2), Y(h / 2 - 40), DRAW_ALIGN_CENTRE, kYellow, kLayer);
    }
    // The digits in the large font.
    if (call) ok &= ::Text(X(w / 2), Y(h / 2 - 40), DRAW_ALIGN_CENTRE, kLarge, call, kYellow);
  }
  // The newest message lines, for five seconds each.
  float y = 30;
  for (const MESSAGE_LINE& m : draw_Messages) {
    // Empty and expired lines are skipped before y moves, so those still showing close up without
    // gaps.
    if (!m.text[0] || game_Globals.runningClock - m.stamp > 50000) continue;
    ok &= ::Text(X(w / 2), Y(y), DRAW_ALIGN_CENTRE, kSmall, m.text, kWhite);
    y += 12;
  }
  if (!ok) LOG_CALLED_BY();
  return ok;
}

int draw_RavaCaption(GAME_VIEW* mainView) {
  // The race's running clock stands in for the front end's, which stops while a race runs.
  if (game_Globals.runningClock % 5000 >= 2500) return 1;
  view_Activate(mainView);
  const float s = draw_Fades.slide.level;
  // The caption slides out to the right and upwards. The frame's own corner is not added here,
  // because X and Y do that.
  const float vx = float(view_Frame.width) / 2.0f + 320.0f * s, vy = 10.0f - 120.0f * s;
  FONT_DRAW d{kLayer, Px(X(vx)), Px(Y(vy)), DRAW_ALIGN_CENTRE, static_cast<uint16_t>(kSmall), 0};
  FONT_HANDLE_PC** caption = &font_Cache[uint32_t(kSmall) * FONT_CACHE_STRINGS + DRAW_STRING_DEMO_CAPTION];
  if (!*caption) return 1;  // reported when the demo screen was entered
  if (!font_TextDisplay(caption, &d, &kWhite)) {
    LOG_CALLED_BY();
    return 0;
  }
  return 1;
}
