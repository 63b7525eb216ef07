// Test hooks of the window layer: synthetic SDL events that take the same
// translation path as real ones, an answer provider for message boxes, and
// reading back what a window shows.
#pragma once

#include <cstdint>

#include "Host/Window/HostWindow.h"

enum HOSTWIN_TEST_KIND {
  HOSTWIN_TEST_QUIT,          // the program is asked to quit
  HOSTWIN_TEST_CLOSE,         // the window's close button
  HOSTWIN_TEST_FOCUS_GAINED,
  HOSTWIN_TEST_FOCUS_LOST,
  HOSTWIN_TEST_MINIMIZED,
  HOSTWIN_TEST_RESTORED,
  HOSTWIN_TEST_EXPOSED,
  HOSTWIN_TEST_TEXT,          // `text`: UTF-8, at most 31 bytes
  HOSTWIN_TEST_KEY_DOWN,      // `key`: an SDL keycode
  HOSTWIN_TEST_KEY_UP,
  HOSTWIN_TEST_MOUSE_MOVE,    // `x`, `y`
  HOSTWIN_TEST_BUTTON_DOWN,   // `x`, `y`, `button` 1 left, 3 right
  HOSTWIN_TEST_BUTTON_UP,
};

struct HOSTWIN_TEST_EVENT {
  HOSTWIN_TEST_KIND kind;
  HWND window;  // the window the event is for (0: the focused window)
  const char* text;
  int32_t key;
  int x;
  int y;
  int button;
};

// Pushes the event into SDL's queue; the next PeekMessageA translates it.
// False when SDL's event queue could not be started.
bool hostwin_TestPushEvent(const HOSTWIN_TEST_EVENT& event);

// Replaces the message box with a function returning the answer; null
// restores the real box.
typedef int (*HOSTWIN_MSGBOX_PROVIDER)(HWND owner, const char* text, const char* caption,
                                       UINT type);
void hostwin_SetMessageBoxProvider(HOSTWIN_MSGBOX_PROVIDER provider);

// Reads what the window's renderer shows as 0xAARRGGBB pixels (width×height
// from the top left).  False for a stale or headless window or when the
// renderer cannot read back.
bool hostwin_TestReadPixels(HWND window, uint32_t* argb, int width, int height);
