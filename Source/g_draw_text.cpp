// Time and number formats and the message lines.
#include "Source/g_draw_text.h"

#include <cstring>

#include "Source/g_Log.h"
#include "Source/g_main.h"

// Draws times and whole numbers one character at a time through installed hooks, and keeps a short
// list of messages, newest first. Each drawer measures its cells with the extent hook, finds the
// left edge from the record's alignment, then switches the record to left alignment and gives each
// character its own x. Adding a message takes its time stamp and sound from the same hooks. With
// no hooks set, the drawers draw nothing and still return 1.
MESSAGE_LINE draw_Messages[DRAW_MESSAGE_LINES];
CHAT_ENTRY draw_ChatEntry = {{}, DRAW_MESSAGE_SIZE, 0};
uint32_t draw_ChatEntryFlag = 0;
uint32_t draw_RaceMessageState = 0;

namespace {

DRAW_TEXT_HOOKS g_hooks = {};

float Extent(uint32_t bank, char c) { return g_hooks.extent ? g_hooks.extent(bank, c) : 0.0f; }

// Restores the record's alignment however the drawing ends.
struct AlignmentKeeper {
  DRAW_TEXT* text;
  uint32_t saved;
  explicit AlignmentKeeper(DRAW_TEXT* t) : text(t), saved(t->alignment) {}
  ~AlignmentKeeper() { text->alignment = saved; }
};

// A missing character hook counts as success; a failing one is logged and ends the caller's
// drawing.
int Put(const DRAW_TEXT* text, char c, float x) {
  if (g_hooks.character && !g_hooks.character(text, c, x)) {
    LOG_CALLED_BY();
    return 0;
  }
  return 1;
}

// total is the width of the whole string. Centring cuts half of it to a whole number: a total of
// 45 starts 22 left of x, not 22.5.
float StartX(const DRAW_TEXT* text, float total) {
  if (text->alignment == DRAW_ALIGN_RIGHT) return text->x - total;
  if (text->alignment == DRAW_ALIGN_CENTRE) return text->x - static_cast<float>(static_cast<int32_t>(total / 2.0f));
  return text->x;
}

// Characters in digit and colon cells, from x.
int Cells(DRAW_TEXT* text, const char* chars, float x, float digit, float colon) {
  for (const char* c = chars; *c; ++c) {
    if (!Put(text, *c, x)) return 0;
    x += *c == ':' ? colon : digit;
  }
  return 1;
}

}  // namespace

void draw_TextHooksSet(const DRAW_TEXT_HOOKS* hooks) { g_hooks = hooks ? *hooks : DRAW_TEXT_HOOKS{}; }

int draw_Time(DRAW_TEXT* text, int32_t value, uint32_t mode) {
  // Negating as unsigned keeps INT32_MIN defined.
  const uint32_t v = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
  if (mode == DRAW_TIME && v == DRAW_TIME_NONE) return draw_TimeBlank(text);
  AlignmentKeeper keep(text);
  // Splits hundredths of a second: 7534 gives 1, 15 and 34, drawn as 01:15:34. Minutes stop at 99
  // while the rest still comes from the full value.
  uint32_t m = v / 6000;
  if (m > 99) m = 99;
  const uint32_t rest = v % 6000, s = rest / 100, h = rest % 100;
  // Extents are in double-resolution units, hence the half. Each digit gets the width of '0', so a
  // running time does not shift sideways.
  const float digit = Extent(text->bank, '0') / 2.0f * text->sizeScale;
  const float colon = Extent(text->bank, ':') / 2.0f * text->sizeScale;
  const float total = (mode == DRAW_TIME_DIFFERENCE && value != 0 ? 7 : 6) * digit + 2 * colon;
  float x = StartX(text, total);
  text->alignment = DRAW_ALIGN_LEFT;
  if (mode == DRAW_TIME_DIFFERENCE) {
    if (value != 0 && !Put(text, value < 0 ? '-' : '+', x)) return 0;
    x += digit;
  }
  const char chars[9] = {char('0' + m / 10), char('0' + m % 10), ':', char('0' + s / 10),
                         char('0' + s % 10), ':', char('0' + h / 10), char('0' + h % 10), 0};
  return Cells(text, chars, x, digit, colon);
}

int draw_TimeBlank(DRAW_TEXT* text) {
  AlignmentKeeper keep(text);
  const float digit = Extent(text->bank, '0') / 2.0f * text->sizeScale;
  const float colon = Extent(text->bank, ':') / 2.0f * text->sizeScale;
  const float x = StartX(text, 6 * digit + 2 * colon);
  text->alignment = DRAW_ALIGN_LEFT;
  // Dashes take digit cells, so the blank is as wide as a time.
  return Cells(text, "--:--:--", x, digit, colon);
}

int draw_Integer(DRAW_TEXT* text, int32_t value, uint32_t screenWidth) {
  AlignmentKeeper keep(text);
  const uint32_t magnitude = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
  char digits[11];
  uint32_t n = 0;
  // Digits are stored lowest first, so the drawing loop reads them from the end. The n == 0 test
  // gives zero its one digit.
  for (uint32_t rest = magnitude; n == 0 || rest; rest /= 10) digits[n++] = char('0' + rest % 10);
  const float advance = Extent(text->bank, '0') * screenWidth / 640.0f;
  const float colon = Extent(text->bank, ':') * screenWidth / 640.0f;
  const float total = n * advance / 2.0f + (n - 1) * colon / 2.0f;
  float x = text->alignment == DRAW_ALIGN_RIGHT    ? text->x - total
            : text->alignment == DRAW_ALIGN_CENTRE ? text->x - total / 2.0f
                                                   : text->x;
  text->alignment = DRAW_ALIGN_LEFT;
  if (value < 0) {
    if (!Put(text, '-', x)) return 0;
    x += Extent(text->bank, '-') * screenWidth / 640.0f;
  }
  while (n > 0) {
    if (!Put(text, digits[--n], x)) return 0;
    x += advance;
  }
  return 1;
}

void draw_MessagesInit() {
  draw_ChatEntryFlag = 0;
  std::memset(draw_Messages, 0, sizeof draw_Messages);
  draw_ChatEntry = CHAT_ENTRY{{}, DRAW_MESSAGE_SIZE, 0};
}

void draw_MessageAdd(const char* text) {
  // The ranges overlap, so this must be memmove; the oldest line drops out.
  std::memmove(&draw_Messages[1], &draw_Messages[0], sizeof(MESSAGE_LINE) * (DRAW_MESSAGE_LINES - 1));
  MESSAGE_LINE& line = draw_Messages[0];
  // Clearing first and copying at most 127 characters leaves a closing zero after long text; null
  // gives an empty line.
  std::memset(line.text, 0, sizeof line.text);
  if (text) std::strncpy(line.text, text, DRAW_MESSAGE_SIZE - 1);
  line.stamp = g_hooks.clock ? g_hooks.clock() : 0;
  if (((draw_RaceMessageState & DRAW_MESSAGE_BEEP) || (game_Globals.flags & GAME_FLAG_LOBBY_OPTION2)) &&
      g_hooks.sfxPlay)
    g_hooks.sfxPlay(DRAW_MESSAGE_SAMPLE);
}
