// The frame clock, the character ring and the line editor.
#include "PC/Source/Input/_Input.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/PC/Source/Input/InputFixture.h"

namespace {

// Drives the frame clock from a hand-set time, overfills the character ring, and runs single line
// edits over a small buffer. The editor takes its characters from that same ring and its keys from
// the scripted keyboard. For this reason each edit flushes first and only then queues its own
// input.
double g_now = 0.0;
double Now() { return g_now; }

TEST(InputFrameClock, StepsAndAverages) {
  timer_UseSource(Now);
  g_now = 100.0;
  // The source and the start time must be in place before the reset: the clock counts from here,
  // so it ends at 20, not at 120.
  input_ResetFrameClock();
  EXPECT_DOUBLE_EQ(input_FrameClock.step, 0.00001);
  g_now += 0.02;
  input_FrameTickPlatform();
  EXPECT_NEAR(input_GetFramesPerSecondPlatform(), 50.0, 1e-6);
  // Starts at 1 because one tick is already done: 1000 ticks of 0.02 make the 20 seconds.
  for (int i = 1; i < 1000; ++i) {
    g_now += 0.02;
    input_FrameTickPlatform();
  }
  EXPECT_NEAR(input_GetTimePlatform(), 20.0, 1e-6);
  EXPECT_NEAR(input_GetAverageFramesPerSecondPlatform(), 50.0, 1e-6);
  EXPECT_EQ(input_GetRecordTimerFlagPlatform(), 0u);
  timer_UseSource(nullptr);
}

TEST(InputCharRing, KeepsAtMost255) {
  input_ClearCharsPlatform();
  // No pushed character is 0, since a 0 from the pop ends the counting loop below.
  for (int i = 0; i < 300; ++i) input_PushCharPlatform('a' + i % 26);
  int n = 0;
  while (input_PopCharPlatform()) ++n;
  EXPECT_EQ(n, 255);
}

class LineEdit : public InputFixture {
 protected:
  uint32_t Edit(const char* start, int32_t capacity, int32_t cursor, const char* chars,
                uint8_t key = 0) {
    std::memset(buffer, 0, sizeof buffer);
    std::strcpy(buffer, start);
    input_FlushCharsPlatform();
    // The key is read once down and once up, so the press is queued and the same key in the next
    // row counts as a new press.
    if (key) {
      Key(key, true);
      di_Update();
      Key(key, false);
      di_Update();
    }
    // The cast keeps \x80 at 128 where char is signed, instead of -128.
    for (const char* c = chars; *c; ++c) input_PushCharPlatform(static_cast<uint8_t>(*c));
    edit = {buffer, capacity, cursor};
    return input_EditLinePlatform(&edit);
  }
  char buffer[64];
  INPUT_LINE_EDIT edit;
};

TEST_F(LineEdit, EditorTable) {
  struct Row {
    const char* start;
    int32_t capacity, cursor;
    const char* chars;
    uint8_t key;
    const char* text;
    int32_t cursorAfter;
    uint32_t bits;
  };
  // The capacity includes the terminator, so 4 leaves room for three characters. A cursor of -1
  // starts at the end of the text: "abc" with a Backspace gives "ab" and cursor 2. Enter adds 0x4
  // and Escape 0x8 to the 0x1.
  const Row rows[] = {
      {"abc", 64, 3, "", 0xD3, "ab", 2, 0x1},          // Delete at the end
      {"abc", 64, 1, "", 0xD3, "ac", 1, 0x1},          // Delete at the cursor
      {"", 64, -1, "", 0xD3, "", 0, 0x2},              // Delete on nothing
      {"abc", 64, 0, "\b", 0, "bc", 0, 0x3},           // Backspace at 0
      {"abc", 64, -1, "\b", 0, "ab", 2, 0x3},
      {"abc", 4, -1, "d", 0, "abc", 3, 0x3},           // full
      {"", 64, -1, "x\ry", 0, "x", 1, 0x5},            // Enter stops; y stays
      {"ab", 64, -1, "\x1b", 0, "ab", 2, 0x9},
      {"ab", 64, 0, "\x01\x80", 0, "ab", 0, 0x2},      // refused bytes
      {"abc", 64, 3, "", 0xC7, "abc", 0, 0x1},         // Home
      {"abcdef", 4, -1, "", 0, "abc", 3, 0x0},         // cut to the capacity
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.start) + " + " + r.chars);
    EXPECT_EQ(Edit(r.start, r.capacity, r.cursor, r.chars, r.key), r.bits);
    EXPECT_STREQ(buffer, r.text);
    EXPECT_EQ(edit.cursor, r.cursorAfter);
  }
  // Repeated alone, because the later rows flush the ring and y would be gone.
  Edit("", 64, -1, "x\ry");
  EXPECT_EQ(input_PopCharPlatform(), 'y');
}

TEST_F(LineEdit, RefusesBuffersWithoutRoom) {
  // With no terminator to find, the editor must stay within the capacity. One byte holds only the
  // terminator, so q is taken but not stored; with capacity 0 the edit returns 0.
  char one[1] = {'z'};  // unterminated, one byte
  INPUT_LINE_EDIT e{one, 1, -1};
  input_PushCharPlatform('q');
  EXPECT_EQ(input_EditLinePlatform(&e), 0x3u);
  EXPECT_EQ(one[0], 0);
  INPUT_LINE_EDIT none{one, 0, -1};
  EXPECT_EQ(input_EditLinePlatform(&none), 0u);
}

}  // namespace
