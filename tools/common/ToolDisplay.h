// The window and render device of the drawing tools (kt_view and kt_race's
// viewer): a window of the tool's class and title, the device in a display
// mode (a deeper z-buffer when the first mode is refused), and the message
// pump. One display at a time; headless runs open the same device on the
// dummy video driver.
#pragma once

#include <cstdint>
#include <string>

#include "Host/Window/HostWindow.h"

struct TOOL_DISPLAY {
  const char* className;
  const char* title;
  WNDPROC proc;          // the tool's keys; WM_DESTROY must post the quit message
  uint32_t width, height;
  bool trueColour;       // 32 bits per pixel, else 16
  bool window;           // a window of the size, else the whole screen in that mode
};

// 0 with a message on failure.
int tool_DisplayOpen(const TOOL_DISPLAY& display, std::string* error);
void tool_DisplayClose();
// Handles pending window messages; false once the window has gone.
bool tool_DisplayPump();
