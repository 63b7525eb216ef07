// The menu system's screen loop: a screen is entered, fades in, runs its
// handler every frame until it asks to leave (exit, push a linked screen,
// pop back), fades out and hands over to the next one; a stack of ten
// screens keeps the way back. An attract timeout starts the built-in demo.
//
// The screens come from the caller's table (menu_ScreensSet); drawing, the
// background pictures, the input devices and the samples are reached
// through MENU_HOOKS.
#pragma once

#include <cstdint>

#include "PC/Source/Input/InputState.h"

enum : uint32_t {
  MENU_STATE_EXIT = 0x1,
  MENU_STATE_PUSH = 0x2,
  MENU_STATE_POP = 0x4,
  MENU_STATE_FADE_IN = 0x8,
  MENU_STATE_FADE_OUT = 0x10,
  MENU_STATE_ENTERED = 0x20,   // until the handler has done its entry work
  MENU_STATE_LEAVING = 0x80,
  MENU_STATE_LEFT = 0x100,
  MENU_STATE_BACK = 0x200      // back requested by a link
};
enum : uint32_t {
  MENU_STACK = 10,
  MENU_SETTLE_FRAMES = 4,
  MENU_MAIN = 12,              // the main menu's id
  MENU_MODE_DEMO = 0x50000,
  MENU_BUTTON_BACK = 29,
  MENU_SAMPLE_BACK = 221,
  MENU_SAMPLE_FORWARD = 228
};

// What a screen prepares on entry: text handles of (string id, font bank)
// pairs ended by string id MENU_PRELOAD_END, and images by id ended by
// MENU_IMAGE_END.
enum : uint32_t {
  MENU_PRELOAD_END = 582,
  MENU_IMAGE_END = 257,
  MENU_FONT_BANKS = 4,
  MENU_STRING_LAST = 581,
  MENU_IMAGE_SLOTS = 257,
  MENU_PRELOAD_LIMIT = MENU_FONT_BANKS * MENU_PRELOAD_END  // longer lists are not ended
};
struct MENU_PRELOAD {
  uint16_t id;
  uint16_t bank;
};

struct MENU_SCREEN;
// The screen's per-frame work; 0 fails the run.
typedef int (*MENU_HANDLER)(MENU_SCREEN* screen);
struct MENU_SCREEN {
  uint32_t background;
  MENU_HANDLER handler;
  MENU_SCREEN* const* links;  // null: a single-screen run
  uint32_t linkCount;
  const MENU_PRELOAD* preload = nullptr;  // none allowed
  const uint16_t* images = nullptr;       // none allowed
};
// The link that goes back.
extern MENU_SCREEN menu_LinkBack;

struct MENU_GLOBALS {
  uint32_t state;  // MENU_STATE_*
  MENU_SCREEN* stack[MENU_STACK];
  uint32_t depth;
  MENU_SCREEN* current;
  MENU_SCREEN* previous;
  MENU_SCREEN* pending;
  uint32_t runFlags;  // bit 0: the screen has no links
  uint32_t mode;      // MENU_MODE_DEMO after the attract timeout
  float fadeLevel, fadeTarget;
  uint32_t settle;
  double attractLeft, attractReload;  // seconds; < 0 off
  uint32_t background;
  double step;         // the last frame step, seconds
  uint32_t frontEndClock;
  INPUT_STATE input;
  // What the entered screen made (and so releases when it is left): the
  // text handles by bank * 582 + id, and the image slots.
  bool textMade[MENU_FONT_BANKS * MENU_PRELOAD_END];
  bool imageLoaded[MENU_IMAGE_SLOTS];
};
extern MENU_GLOBALS menu_Globals;

struct MENU_HOOKS {
  int (*frameStep)(double* seconds, uint32_t* units);  // null: the game clock
  int (*readInput)(INPUT_STATE* input);                // fills pressed and value[]
  void (*sfxPlay)(uint32_t sample);
  int (*draw)(float fade);                             // the screen with its fade quad
  int (*backgroundLoad)(uint32_t id);
};
void menu_HooksSet(const MENU_HOOKS* hooks);

// The 2D layer's side of a screen's resources. textPrepare makes the text
// handle of a string in a bank unless it exists (*made tells which); 0
// fails. textRelease frees a handle that textPrepare made. Null hooks
// prepare nothing and succeed.
struct MENU_RESOURCE_HOOKS {
  int (*textPrepare)(uint32_t bank, uint32_t id, bool* made);
  void (*textRelease)(uint32_t bank, uint32_t id);
  int (*imageLoad)(uint32_t id);
  void (*imageFree)(uint32_t id);
};
void menu_ResourceHooksSet(const MENU_RESOURCE_HOOKS* hooks);

// Makes a screen current and prepares its preload and image lists (the
// screen before is left first); none re-prepares the current screen.
// 1, or 0 after a report: an entry outside the string ids 1..581, the
// banks 0..3 or the images 0..256, or a list without its end (the screen
// is refused and the current one stays as it was); or a failed text or
// image (the screen is current and the rest are still prepared).
int menu_EnterScreen(MENU_SCREEN* screen);
// Releases what the current screen made, and no screen is current. 1.
int menu_LeaveScreen();

// The screen table and the quit-confirm screen that back on the main menu opens.
void menu_ScreensSet(MENU_SCREEN* const* table, uint32_t count, MENU_SCREEN* quitConfirm);

// Runs from screen id until exit or quit: 1, or 0 after a report (an
// unknown id, a failed frame).
int menu_Run(uint32_t id);
// Follows the current screen's link of an item: 1, or 0 with "Undefined screen".
int menu_GotoScreen(uint32_t item);
void menu_AttractTimerSet(double seconds);
int menu_Frame();
int menu_Input();
