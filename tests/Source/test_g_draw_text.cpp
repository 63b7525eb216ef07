/*
 * Checks how times, whole numbers and message lines come out, by capturing each character and its
 * x instead of drawing it. A Hooks object installs the capturing functions and empties g_drawn,
 * the draw calls fill it, and the test compares the result; the object has to outlive those calls,
 * because its destructor takes the hooks away. The message test also sets global state and flags,
 * which it puts back to zero itself.
 */
#include "Source/g_draw_text.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "Source/g_main.h"

namespace {

// A capturing text layer: "0" is 20 units wide (a 10-unit cell), ":" 8
// (a 4-unit cell), "-" 12.
struct Drawn {
  std::string chars;
  std::vector<float> xs;
  // The default of -1 matches no index, so nothing fails.
  int failAt = -1;  // the character index that fails
  std::vector<uint32_t> samples;
};
Drawn g_drawn;

// The count of characters captured so far is the index of this one. A failing character is not
// recorded, so chars ends just before it.
int Character(const DRAW_TEXT*, char c, float x) {
  if (g_drawn.failAt == static_cast<int>(g_drawn.chars.size())) return 0;
  g_drawn.chars += c;
  g_drawn.xs.push_back(x);
  return 1;
}
float Extent(uint32_t, char c) { return c == ':' ? 8.0f : c == '-' ? 12.0f : 20.0f; }
void Sample(uint32_t s) { g_drawn.samples.push_back(s); }
uint32_t Clock() { return 777; }

struct Hooks {
  Hooks() {
    const DRAW_TEXT_HOOKS h = {Character, Extent, Sample, Clock};
    draw_TextHooksSet(&h);
    g_drawn = Drawn{};
  }
  ~Hooks() { draw_TextHooksSet(nullptr); }
};

DRAW_TEXT Record(uint32_t alignment) { return DRAW_TEXT{100.0f, 0.0f, alignment, 0, 2, 0, 1.0f}; }

}  // namespace

// Values are hundredths of a second: 6507 is one minute (6000), 5 seconds and 7. Only the minutes
// are capped at 99, so INT32_MIN, with 357913 minutes and a rest of 5648, still shows 56:48.
// Exactly 240000 shows dashes as a plain time, but is an ordinary 40 minutes as a difference.
TEST(DrawTime, Formats) {
  struct Case {
    int32_t value;
    uint32_t mode;
    const char* text;
    float firstX;  // left aligned at 100: the first character's x
  } cases[] = {
      {0, DRAW_TIME, "00:00:00", 100},
      {0, DRAW_TIME_DIFFERENCE, "00:00:00", 110},  // an empty sign cell, then the digits
      {6507, DRAW_TIME, "01:05:07", 100},
      {600000, DRAW_TIME, "99:00:00", 100},
      {240000, DRAW_TIME, "--:--:--", 100},
      {240000, DRAW_TIME_DIFFERENCE, "+40:00:00", 100},
      {-250, DRAW_TIME_DIFFERENCE, "-00:02:50", 100},
      {-250, DRAW_TIME, "00:02:50", 100},  // no sign in mode 0
      {INT32_MIN, DRAW_TIME, "99:56:48", 100},
  };
  for (const Case& c : cases) {
    Hooks hooks;
    DRAW_TEXT t = Record(DRAW_ALIGN_LEFT);
    EXPECT_EQ(draw_Time(&t, c.value, c.mode), 1);
    EXPECT_EQ(g_drawn.chars, c.text) << c.value;
    EXPECT_EQ(g_drawn.xs.front(), c.firstX) << c.value;
  }
  // Right aligned: the total is 6 digit cells and 2 colon cells (7 with a sign).
  Hooks hooks;
  DRAW_TEXT t = Record(DRAW_ALIGN_RIGHT);
  draw_Time(&t, 6507, DRAW_TIME);
  // 6 cells of 10 and 2 of 4 make 68; the sign's cell of 10 makes it 78 below.
  EXPECT_EQ(g_drawn.xs.front(), 100.0f - 68.0f);
  EXPECT_EQ(g_drawn.xs[2], 100.0f - 68.0f + 20.0f);  // the colon after two digits
  EXPECT_EQ(t.alignment, DRAW_ALIGN_RIGHT);
  g_drawn = Drawn{};
  draw_Time(&t, -250, DRAW_TIME_DIFFERENCE);
  EXPECT_EQ(g_drawn.xs.front(), 100.0f - 78.0f);
}

TEST(DrawTime, AFailedCharacterStopsAndKeepsTheAlignment) {
  Hooks hooks;
  g_drawn.failAt = 3;
  DRAW_TEXT t = Record(DRAW_ALIGN_CENTRE);
  EXPECT_EQ(draw_Time(&t, 6507, DRAW_TIME), 0);
  EXPECT_EQ(g_drawn.chars, "01:");
  EXPECT_EQ(t.alignment, DRAW_ALIGN_CENTRE);
  g_drawn = Drawn{};
  // The fresh Drawn has set failAt back to -1, so it is set again, now for the very first
  // character.
  g_drawn.failAt = 0;
  EXPECT_EQ(draw_Integer(&t, 5, 640), 0);
  EXPECT_EQ(t.alignment, DRAW_ALIGN_CENTRE);
}

// INT32_MIN is the edge case: its magnitude, 2147483648, does not fit an int32_t, yet all ten
// digits must appear.
TEST(DrawInteger, TenDigitsAndTheSign) {
  struct Case {
    int32_t value;
    const char* text;
  } cases[] = {{0, "0"}, {7, "7"}, {-42, "-42"}, {12345678, "12345678"},
               {INT32_MAX, "2147483647"}, {INT32_MIN, "-2147483648"}};
  for (const Case& c : cases) {
    Hooks hooks;
    DRAW_TEXT t = Record(DRAW_ALIGN_LEFT);
    EXPECT_EQ(draw_Integer(&t, c.value, 640), 1);
    EXPECT_EQ(g_drawn.chars, c.text);
  }
}

TEST(DrawMessages, TenLinesNewestFirstWithTheBeepByTheStateOrTheLobby) {
  Hooks hooks;
  draw_MessagesInit();
  for (int k = 1; k <= 11; ++k) draw_MessageAdd(("line " + std::to_string(k)).c_str());
  EXPECT_STREQ(draw_Messages[0].text, "line 11");
  EXPECT_STREQ(draw_Messages[9].text, "line 2");  // the first was pushed out
  EXPECT_EQ(draw_Messages[0].stamp, 777u);
  EXPECT_TRUE(g_drawn.samples.empty());
  const std::string longText(200, 'x');
  draw_MessageAdd(longText.c_str());
  EXPECT_EQ(std::string(draw_Messages[0].text), std::string(127, 'x'));
  // The state and the lobby flag are set one at a time, so each must cause a beep by itself. The
  // two samples expected below also show that the long line before them was silent.
  draw_RaceMessageState = DRAW_MESSAGE_BEEP;
  draw_MessageAdd("beep");
  draw_RaceMessageState = 0;
  game_Globals.flags = GAME_FLAG_LOBBY_OPTION2;
  draw_MessageAdd("beep");
  game_Globals.flags = 0;
  EXPECT_EQ(g_drawn.samples, (std::vector<uint32_t>{DRAW_MESSAGE_SAMPLE, DRAW_MESSAGE_SAMPLE}));
  draw_MessagesInit();
  EXPECT_EQ(draw_Messages[0].text[0], 0);
  EXPECT_EQ(draw_ChatEntry.capacity, 128u);
}
