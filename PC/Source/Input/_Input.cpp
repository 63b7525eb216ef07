// The frame clock, the character ring and the one-line editor.
#include "PC/Source/Input/_Input.h"

#include "PC/Source/Input/_DirectInput.h"

// Keeps the frame timing and turns queued key presses and typed characters into edits of a line of
// text. A tick copies the timer's state into the clock record, and the rate functions only divide
// its fields, so they are as fresh as the last tick. Characters wait in a ring between the code
// that pushes them and the editor that pops them. The editor empties the press queue of the
// devices first and reads the characters after it, so cursor keys act before text typed in the
// same frame.
INPUT_FRAME_CLOCK input_FrameClock = {{}, 0.0, 0.00001, 0.0, 0.0, 0};

namespace {

constexpr double kStepBeforeFirstTick = 0.00001;
constexpr uint32_t kKeyHome = 199, kKeyLeft = 203, kKeyRight = 205, kKeyEnd = 207, kKeyDelete = 211;

// Equal positions mean empty, so one slot stays unused and at most 255 characters wait.
struct CharRing {
  uint8_t chars[INPUT_CHAR_RING_SIZE];
  uint32_t read;
  uint32_t write;
} g_chars;

int32_t BoundedLength(const char* text, int32_t capacity) {
  int32_t n = 0;
  while (n < capacity && text[n]) ++n;
  return n;
}

// The loop moves the terminator down too, so text[*n] must be 0 and at must lie below *n.
void RemoveAt(char* text, int32_t* n, int32_t at) {
  for (int32_t i = at; i < *n; ++i) text[i] = text[i + 1];
  --*n;
}

}  // namespace

void input_ResetFrameClock() {
  timer_Reset(&input_FrameClock.timer);
  input_FrameClock.time = 0.0;
  input_FrameClock.step = kStepBeforeFirstTick;
  input_FrameClock.frames = 0.0;
  input_FrameClock.total = 0.0;
}

void input_FrameTickPlatform() {
  INPUT_FRAME_CLOCK& c = input_FrameClock;
  c.time = timer_Update(&c.timer);
  c.step = c.timer.delta;
  c.frames += 1.0;
  c.total += c.step;
}

double input_GetTimePlatform() { return input_FrameClock.time; }

double input_GetFramesPerSecondPlatform() {
  return input_FrameClock.step == 0.0 ? 0.0 : 1.0 / input_FrameClock.step;
}

double input_GetAverageFramesPerSecondPlatform() {
  return input_FrameClock.total == 0.0 ? 0.0 : input_FrameClock.frames / input_FrameClock.total;
}

void input_StopRecordTimerPlatform() {
  if (input_FrameClock.hold == 1) {
    timer_Start(&input_FrameClock.timer);
    input_FrameClock.hold = 0;
  }
}

uint32_t input_GetRecordTimerFlagPlatform() { return input_FrameClock.hold; }

void input_PushCharPlatform(uint8_t c) {
  const uint32_t next = (g_chars.write + 1) % INPUT_CHAR_RING_SIZE;
  if (next == g_chars.read) return;  // full: dropped
  g_chars.chars[g_chars.write] = c;
  g_chars.write = next;
}

uint8_t input_PopCharPlatform() {
  if (g_chars.read == g_chars.write) return 0;
  const uint8_t c = g_chars.chars[g_chars.read];
  g_chars.read = (g_chars.read + 1) % INPUT_CHAR_RING_SIZE;
  return c;
}

void input_ClearCharsPlatform() { g_chars.read = g_chars.write = 0; }

void input_FlushCharsPlatform() {
  di_ResetPressQueue();
  input_ClearCharsPlatform();
}

uint32_t input_EditLinePlatform(INPUT_LINE_EDIT* e) {
  // A buffer without room for the terminator cannot be edited; the length
  // is never looked for past the buffer's end.
  if (!e || !e->text || e->capacity < 1) return 0;
  char* text = e->text;
  int32_t n = BoundedLength(text, e->capacity);
  // With a capacity of 8, a length of 7 or 8 becomes 7 and text[7] is set to 0.
  if (n + 1 >= e->capacity) {
    n = e->capacity - 1;
    text[n] = 0;
  }
  if (e->cursor < 0 || e->cursor > n) e->cursor = n;
  uint32_t bits = 0;
  for (int32_t id; (id = di_PopPressQueue()) != -1;) {
    // Class and device bits are 0 for the first keyboard, so its identifiers equal the key codes;
    // other presses are taken off the queue and ignored.
    const uint32_t key = static_cast<uint32_t>(id);
    if (key == kKeyHome) {
      e->cursor = 0;
    } else if (key == kKeyLeft) {
      if (e->cursor > 0) --e->cursor;
    } else if (key == kKeyRight) {
      if (e->cursor < n) ++e->cursor;
    } else if (key == kKeyEnd) {
      e->cursor = n;
    } else if (key == kKeyDelete) {
      if (n == 0) {
        bits |= INPUT_EDIT_DELETED;
        continue;
      }
      if (e->cursor < n) {
        RemoveAt(text, &n, e->cursor);
      } else {
        // Delete at the end acts as Backspace: "abc" with the cursor at 3 becomes "ab" with the
        // cursor at 2.
        RemoveAt(text, &n, n - 1);
        --e->cursor;
      }
    } else {
      continue;
    }
    bits |= INPUT_EDIT_CHANGED;
  }
  for (;;) {
    const uint8_t c = input_PopCharPlatform();
    if (c == 0) return bits;
    // Characters behind an Enter or Escape stay in the ring for the next call.
    if (c == 13) return bits | INPUT_EDIT_CHANGED | INPUT_EDIT_ENTER;
    if (c == 27) return bits | INPUT_EDIT_CHANGED | INPUT_EDIT_ESCAPE;
    if (c == 8) {
      bits |= INPUT_EDIT_CHANGED | INPUT_EDIT_DELETED;
      if (n == 0) continue;
      if (e->cursor > 0) {
        RemoveAt(text, &n, e->cursor - 1);
        --e->cursor;
      } else {
        RemoveAt(text, &n, 0);
      }
      continue;
    }
    if (c < 32 || c >= 0x80) {
      bits |= INPUT_EDIT_DELETED;
      continue;
    }
    bits |= INPUT_EDIT_CHANGED;
    // One byte stays reserved for the terminator; a full line reports both bits though its text is
    // unchanged.
    if (n >= e->capacity - 1) {
      bits |= INPUT_EDIT_DELETED;
      continue;
    }
    for (int32_t i = n; i >= e->cursor; --i) text[i + 1] = text[i];
    text[e->cursor++] = static_cast<char>(c);
    ++n;
  }
}
