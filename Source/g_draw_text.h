// The race display's fixed-cell formats: times as MM:SS:HH (a sign cell in
// front of differences), the empty time, plain integers; the ten message
// lines with the chat entry line.
//
// Characters are drawn one by one through DRAW_TEXT_HOOKS (the 2D text
// layer of the race display), each at its own x with left alignment; the
// drawers leave the record's alignment as they found it on every path.
#pragma once

#include <cstdint>

enum : uint32_t { DRAW_ALIGN_LEFT = 0, DRAW_ALIGN_RIGHT = 1, DRAW_ALIGN_CENTRE = 2 };
enum : uint32_t { DRAW_TIME_NONE = 240000 };  // 1/100 s: no time
enum : uint32_t { DRAW_TIME = 0, DRAW_TIME_DIFFERENCE = 1 };

// The text draw record: position, alignment, font bank and the view's size scale.
struct DRAW_TEXT {
  float x, y;
  uint32_t alignment;  // DRAW_ALIGN_*
  uint32_t flags;
  uint32_t bank;
  uint32_t colour;
  float sizeScale;
};

struct DRAW_TEXT_HOOKS {
  // Draws one character of the record's bank at x (left aligned); 0 fails.
  int (*character)(const DRAW_TEXT* text, char c, float x);
  // Width of a character of a bank in the font's double-resolution units.
  float (*extent)(uint32_t bank, char c);
  void (*sfxPlay)(uint32_t sample);
  uint32_t (*clock)();  // the front-end clock, 0.1 ms
};
void draw_TextHooksSet(const DRAW_TEXT_HOOKS* hooks);

int draw_Time(DRAW_TEXT* text, int32_t value, uint32_t mode);
int draw_TimeBlank(DRAW_TEXT* text);
// Up to ten digits and a sign; INT32_MIN included.
int draw_Integer(DRAW_TEXT* text, int32_t value, uint32_t screenWidth);

enum { DRAW_MESSAGE_LINES = 10, DRAW_MESSAGE_SIZE = 128 };
enum : uint32_t { DRAW_MESSAGE_BEEP = 0x4, DRAW_MESSAGE_SUBTITLE = 0x2, DRAW_MESSAGE_SAMPLE = 140 };
struct MESSAGE_LINE {
  char text[DRAW_MESSAGE_SIZE];
  uint32_t stamp;
};
struct CHAT_ENTRY {
  char buffer[DRAW_MESSAGE_SIZE];
  uint32_t capacity;
  uint32_t cursor;
};
extern MESSAGE_LINE draw_Messages[DRAW_MESSAGE_LINES];  // 0 the newest
extern CHAT_ENTRY draw_ChatEntry;
extern uint32_t draw_ChatEntryFlag;
extern uint32_t draw_RaceMessageState;
void draw_MessagesInit();
void draw_MessageAdd(const char* text);
