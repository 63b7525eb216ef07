// The platform input services: the frame clock, the ring of typed
// characters with the one-line editor, and the input update that pumps the
// window's messages, reads the devices and records or plays back input.
#pragma once

#include <cstdint>

#include "PC/Source/Basic/Timer.h"

// ---- frame clock ----
struct INPUT_FRAME_CLOCK {
  TIMER timer;
  double time;    // the timer's elapsed time at the last tick
  double step;    // the timer's last delta; 0.00001 before the first tick
  double frames;
  double total;
  uint32_t hold;  // no operation of the program sets it
};
extern INPUT_FRAME_CLOCK input_FrameClock;

void input_FrameTickPlatform();
double input_GetTimePlatform();
double input_GetFramesPerSecondPlatform();
double input_GetAverageFramesPerSecondPlatform();
void input_StopRecordTimerPlatform();
uint32_t input_GetRecordTimerFlagPlatform();
// Resets the clock and its timer (the first tick's step is the time since).
void input_ResetFrameClock();

// ---- characters and the line editor ----
enum { INPUT_CHAR_RING_SIZE = 256 };

void input_PushCharPlatform(uint8_t c);
uint8_t input_PopCharPlatform();
void input_ClearCharsPlatform();
// Empties the new-press ring and the character ring.
void input_FlushCharsPlatform();

struct INPUT_LINE_EDIT {
  char* text;        // zero-terminated
  int32_t capacity;  // bytes of the text buffer, at least 1
  int32_t cursor;    // negative: at the end
};
// Result bits.
enum {
  INPUT_EDIT_CHANGED = 0x1,
  INPUT_EDIT_DELETED = 0x2,  // Backspace, or a refused character
  INPUT_EDIT_ENTER = 0x4,
  INPUT_EDIT_ESCAPE = 0x8
};
// Applies the pending key presses and characters; 0 for a record without
// text or capacity.
uint32_t input_EditLinePlatform(INPUT_LINE_EDIT* edit);

// ---- input update and recorder ----
enum { INPUT_REC_OFF = 0, INPUT_REC_RECORD = 1, INPUT_REC_PLAY = 2 };
enum { INPUT_REC_MAX_ENTRIES = 1024, INPUT_REC_HEADER_SIZE = 20 };

#pragma pack(push, 1)
struct INPUT_REC_ENTRY {
  uint32_t id;
  uint32_t value;
  float analog;
  uint16_t character;
  uint8_t flags;
  uint8_t kind;
};
#pragma pack(pop)
static_assert(sizeof(INPUT_REC_ENTRY) == 16);

// 0: the message pump reported quit; 2: the playback has just ended; 1.
int input_UpdatePlatform(int readDevices);
int input_ResetRecordingPlatform();
// The recorder's mode (INPUT_REC_*); nothing in the game sets it, tests and
// tools do.
void input_SetRecordModePlatform(int mode);
int input_GetRecordModePlatform();
// The recording file ("Kvoll.Input" in the current folder unless changed).
void input_SetRecordFilePlatform(const char* path);
