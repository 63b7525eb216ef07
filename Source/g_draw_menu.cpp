// Menu names, numbers and times.
#include "Source/g_draw_menu.h"

#include <cstring>

#include "PC/Source/Main/main_Databases.h"
#include "Source/g_Log.h"
#include "Source/g_main.h"
#include "Source/g_menu_internal.h"
#include "Source/g_menudraw.h"

namespace {

// A character's advance in pixels: its extent in the virtual screen (the
// menu hooks' unit) x screen width / 320, truncated.
int32_t CharWidth(uint32_t bank, uint32_t id) {
  constexpr uint32_t base = 320;
  const MENU_HOOKS& h = menu_HooksGet();
  uint16_t w = 0, hgt = 0;
  // A missing hook or a failed measurement gives an advance of 0: a number's digits then fall on
  // one another at the same x, but the drawing goes on.
  if (!h.textExtent || !h.textExtent(bank, id, &w, &hgt)) return 0;
  // Multiplying before dividing keeps the fraction to the end: an extent of 5 on an 800 pixel wide
  // screen gives 4000 / 320 = 12, where 800 / 320 first would give 2 and so 10.
  return int32_t(uint32_t(w) * game_Globals.systemScreenWidth / base);
}

// Draws the digits with one text routine; the record's x is kept.
template <typename Draw>
int Digits(MENU_TEXT_RECORD* r, uint32_t value, Draw draw) {
  uint8_t d[DRAW_NUMBER_PLACES];
  const uint32_t n = draw_NumberDigitsOf(value, d);
  const uint16_t id = r->id;
  // Right-aligned text ends at x, so the units go first and x moves left by the width of the digit
  // just drawn: 123 is drawn as 3, 2, 1. Other alignments run rightwards from the leading digit.
  if (r->alignment == MENU_ALIGN_RIGHT) {
    for (uint32_t k = n; k-- > 0;) {
      r->id = uint16_t(DRAW_STRING_DIGIT0 + d[k]);
      draw(r);
      r->x = int16_t(r->x - CharWidth(r->bank, r->id));
    }
  } else {
    for (uint32_t k = 0; k < n; ++k) {
      r->id = uint16_t(DRAW_STRING_DIGIT0 + d[k]);
      draw(r);
      r->x = int16_t(r->x + CharWidth(r->bank, r->id));
    }
  }
  // Only the id is put back. x stays one advance beyond the last digit drawn, where the percent
  // variants go on, so the callers save x themselves.
  r->id = id;
  return 1;
}

}  // namespace

// Remainders give the units first, so the digits are gathered in reverse and then turned round:
// 305 yields 5, 0, 3 and returns 3 with 3, 0, 5. Testing after the first digit makes 0 a single
// "0". The largest 32-bit value has ten digits, so none is cut off.
uint32_t draw_NumberDigitsOf(uint32_t value, uint8_t digits[DRAW_NUMBER_PLACES]) {
  uint8_t rev[DRAW_NUMBER_PLACES];
  uint32_t n = 0;
  do {
    rev[n++] = uint8_t(value % 10);
    value /= 10;
  } while (value && n < DRAW_NUMBER_PLACES);
  for (uint32_t k = 0; k < n; ++k) digits[k] = rev[n - 1 - k];
  return n;
}

int draw_DriverName(MENU_TEXT_RECORD* r, uint8_t driverId, int highlighted) {
  const uint32_t colour = highlighted ? menu_ColourHighlighted(r->colour) : menu_ColourNormal(r->colour);
  // One byte longer than the stored name and zeroed, because a name that fills its field brings no
  // terminator of its own.
  char name[PREFS_NAME_SIZE + 1] = {};
  if (driverId >= DRAW_DRIVER_HUMAN) {
    const uint32_t player = driverId - DRAW_DRIVER_HUMAN;
    // A player or roster entry that does not exist draws nothing but still returns 1, so callers
    // do not take it for a failure.
    if (player >= PREFS_PLAYERS) return 1;
    std::memcpy(name, game_Globals.prefs.playerName[player], PREFS_NAME_SIZE);
  } else {
    const GAME_DATABASES& db = main_Databases;
    const DRIVER_INFO* found = nullptr;
    for (uint32_t k = 0; db.drivers && k < db.driverCount && !found; ++k)
      if (db.drivers[k].driverId == driverId) found = &db.drivers[k];
    if (!found) return 1;
    static_assert(sizeof(found->name) <= PREFS_NAME_SIZE);
    std::memcpy(name, found->name, sizeof(found->name));
  }
  menudraw_String(r, name, colour);
  return 1;
}

// The text lives in one static buffer that the next successful call overwrites, so it has to be
// used or copied before then. Byte 0x45 splits into catalogue id 5 and variant 1.
const char* draw_CarNameText(uint8_t carByte) {
  static char name[CAR_NAME_SIZE + 1];
  const uint32_t id = carByte & 0x3F, variant = carByte >> 6;
  const GAME_DATABASES& db = main_Databases;
  for (uint32_t k = 0; db.cars && k < db.carCount; ++k) {
    const CAR_DATA& c = db.cars[k];
    if (c.carId != id) continue;
    if (variant >= c.colourCount || variant >= CAR_MAX_COLOURS) return nullptr;
    std::memcpy(name, c.colourName[variant], CAR_NAME_SIZE);
    name[CAR_NAME_SIZE] = 0;
    return name;
  }
  return nullptr;
}

int draw_CarName(MENU_TEXT_RECORD* r, uint8_t carByte, int highlighted) {
  const uint32_t colour = highlighted ? menu_ColourHighlighted(r->colour) : menu_ColourNormal(r->colour);
  if (const char* name = draw_CarNameText(carByte)) menudraw_String(r, name, colour);
  return 1;
}

int draw_Number(MENU_TEXT_RECORD* r, uint32_t value, int highlighted) {
  const int16_t x = r->x;
  const uint32_t c = highlighted ? menu_ColourHighlighted(r->colour) : menu_ColourNormal(r->colour);
  Digits(r, value, [&](MENU_TEXT_RECORD* q) { return menudraw_Text(q, c); });
  r->x = x;
  return 1;
}

int draw_NumberWithText(MENU_TEXT_RECORD* r, uint32_t value, int highlighted) {
  const int16_t x = r->x;
  const uint16_t id = r->id;
  const uint32_t c = highlighted ? menu_ColourHighlighted(r->colour) : menu_ColourNormal(r->colour);
  Digits(r, value, [&](MENU_TEXT_RECORD* q) { return menudraw_Text(q, c); });
  r->id = DRAW_STRING_PERCENT;
  menudraw_Text(r, c);
  r->id = id;
  r->x = x;
  return 1;
}

int draw_NumberGradient(MENU_TEXT_RECORD* r, uint32_t value, int highlighted) {
  const int16_t x = r->x;
  const uint32_t* c = highlighted ? menu_ColourSetHighlighted(r->colour) : menu_ColourSetNormal(r->colour);
  Digits(r, value, [&](MENU_TEXT_RECORD* q) { return menudraw_TextGradient(q, c); });
  r->x = x;
  return 1;
}

int draw_NumberGradientWithText(MENU_TEXT_RECORD* r, uint32_t value, int highlighted) {
  const int16_t x = r->x;
  const uint16_t id = r->id;
  const uint32_t* c = highlighted ? menu_ColourSetHighlighted(r->colour) : menu_ColourSetNormal(r->colour);
  Digits(r, value, [&](MENU_TEXT_RECORD* q) { return menudraw_TextGradient(q, c); });
  r->id = DRAW_STRING_PERCENT;
  menudraw_TextGradient(r, c);
  r->id = id;
  r->x = x;
  return 1;
}

void draw_RaceTimeStrings(uint32_t time, uint32_t ids[8]) {
  const bool blank = time == 240000;
  uint32_t m = time / 6000;
  const uint32_t rest = time % 6000;
  if (m > 60) m %= 60;  // 61 minutes show as 01 (60 itself stays)
  const uint32_t s = rest / 100, h = rest % 100;
  // 12345 leaves m = 2 and rest = 345, so s = 3 and h = 45, and the cells read 02:03:45.
  const uint32_t digits[6] = {m / 10 % 10, m % 10, s / 10, s % 10, h / 10, h % 10};
  uint32_t k = 0;
  for (uint32_t cell = 0; cell < 8; ++cell) {
    if (cell == 2 || cell == 5)
      ids[cell] = DRAW_STRING_COLON;
    else
      ids[cell] = blank ? DRAW_STRING_DASH : DRAW_STRING_DIGIT0 + digits[k++];
  }
}

int draw_RaceTimeText(MENU_TEXT_RECORD* r, uint32_t time) {
  uint32_t ids[8];
  draw_RaceTimeStrings(time, ids);
  // Half cells: half a character's advance in pixels.
  const int32_t d = CharWidth(r->bank, DRAW_STRING_DIGIT0) / 2;
  const int32_t c = CharWidth(r->bank, DRAW_STRING_COLON) / 2;
  const uint32_t colour = menu_ColourHighlighted(r->colour);
  // Alignment, x and id change from cell to cell, so the whole record is saved and put back before
  // success or failure is returned. With advances of 8 for a digit and 4 for the colon, the first
  // three characters are centred at x + 4, x + 12 and x + 18.
  const MENU_TEXT_RECORD saved = *r;
  // Cells from x to the right, each character centred in its cell.
  int32_t x = saved.x;
  r->alignment = MENU_ALIGN_CENTRE;
  int ok = 1;
  for (uint32_t cell = 0; cell < 8 && ok; ++cell) {
    const int32_t half = (cell == 2 || cell == 5) ? c : d;
    r->x = int16_t(x + half);
    r->id = uint16_t(ids[cell]);
    ok = menudraw_Text(r, colour);
    x += 2 * half;
  }
  *r = saved;
  if (!ok) {
    LOG_CALLED_BY();
    return 0;
  }
  return 1;
}
