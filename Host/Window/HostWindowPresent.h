// What the display layer needs from the window layer: showing a finished
// frame in a window, the desktop and its display modes, full screen, and a
// hook on focus changes (so surfaces can be marked lost).  Host-internal:
// only Host/ code includes this.
#pragma once

#include <cstdint>

#include "Host/Window/HostWindow.h"

enum HOSTWIN_FORMAT {
  HOSTWIN_RGB565 = 1,    // 16-bit 5-6-5 pixels
  HOSTWIN_XRGB8888 = 2,  // 32-bit pixels, blue in the low byte, top byte unused
};

// Copies the frame (rows of `pitch` bytes) into the window's streaming
// texture and presents it scaled to the window, keeping its aspect.  A null
// window is headless: nothing is kept and the call succeeds, as it does for
// a window without video.  With the dummy or offscreen driver the frame goes
// through SDL's software renderer (no OpenGL context), where a test can
// read it back.  Fails for a stale window, a bad size, pitch or
// format, or when SDL refuses.
bool hostwin_Present(HWND window, const void* pixels, int width, int height, int pitch,
                     HOSTWIN_FORMAT format);

// A present in two steps, so that the frame can be written straight into
// what the window shows while it is still being finished (by the display's
// drawing threads). hostwin_PresentBegin (main thread) says where:
//   NOTHING       a headless window: nothing is shown, no frame is needed;
//   TARGET_GIVEN  write the frame into target, a block of width x height
//                 pixels in rows of pitch bytes (the frame's own size, or
//                 the size it is shown at in a window of another size, the
//                 bars beside it already cleared; with a table, each 16-bit
//                 pixel v as the 32-bit table[v], 65,536 entries), then
//                 call hostwin_PresentEnd;
//   COPY          call hostwin_Present with the finished frame;
//   FAILED        a stale window, a bad size or format, SDL refused, or a
//                 present begun and not ended.
// hostwin_PresentEnd (main thread) shows what was written (show false only
// gives the target back) and returns whether it was shown. The target stays
// valid until then; no other present may run in between.
enum HOSTWIN_PRESENT_KIND {
  HOSTWIN_PRESENT_FAILED = 0,
  HOSTWIN_PRESENT_NOTHING,
  HOSTWIN_PRESENT_TARGET_GIVEN,
  HOSTWIN_PRESENT_COPY,
};
struct HOSTWIN_PRESENT_TARGET {
  void* pixels;
  int pitch;
  int width, height;
  const uint32_t* table;
};
HOSTWIN_PRESENT_KIND hostwin_PresentBegin(HWND window, int width, int height, HOSTWIN_FORMAT format,
                                          HOSTWIN_PRESENT_TARGET* target);
bool hostwin_PresentEnd(HWND window, bool show);

// True when SDL video started (also with the dummy or offscreen driver).
bool hostwin_HasVideo();

// True when SDL video runs on a real screen (not the dummy or offscreen
// driver, and not headless).
bool hostwin_HasScreen();

// Presentation waits for the screen's vertical blank (on by default; the
// environment variable KT_VSYNC=0 turns it off at start). Applies to
// renderers made afterwards and to those already made. Screenless drivers
// and headless runs never wait.
void hostwin_SetVsync(bool on);
bool hostwin_GetVsync();

// The desktop size; false (and 0×0) without video.
bool hostwin_DesktopSize(int* width, int* height);

struct HOSTWIN_MODE {
  int width;
  int height;
  int bitsPerPixel;
};

// Fills up to `capacity` modes of the first display (each size and depth
// once, in SDL's order: largest first) and returns how many exist; 0
// without video.  Pass capacity 0 to count.
int hostwin_DisplayModes(HOSTWIN_MODE* modes, int capacity);

// on: the window covers the desktop (frames scale to it, keeping their
// aspect); off: a width×height window again, centred.  Succeeds for a null
// window or without video; fails for a stale window.
bool hostwin_SetFullscreen(HWND window, int width, int height, bool on);

// Called on the main thread whenever the application becomes active (true)
// or inactive (false): inside the pump for focus and minimise events, and
// inside ShowWindow, SetFocus and SetForegroundWindow.  One hook; null
// removes it.
void hostwin_SetFocusHook(void (*hook)(bool active));

// Destroys every window and stops SDL video.  Runs at process exit on its
// own; calling it earlier is allowed, and later calls start afresh.
void hostwin_Shutdown();
