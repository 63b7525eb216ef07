// The race viewer's window and render device: the drawing tools' display
// with the viewer's keys.
#include "tools/race/RaceViewDisplay.h"

#include "tools/common/ToolDisplay.h"
#include "tools/common/ToolFrames.h"

namespace {

// Camera key presses since the last pump: WindowProc adds to it, raceview_DisplayPump hands it out
// and zeroes it.
uint32_t g_cycles = 0;

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_KEYDOWN:
      // Escape only destroys the window; the WM_DESTROY this sends posts the quit message, so
      // Escape and closing the window end the same way.
      if (wParam == VK_ESCAPE) DestroyWindow(window);
      // Key repeat sends further WM_KEYDOWN messages, so a held C counts more than once.
      if (wParam == 'C') ++g_cycles;
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcA(window, message, wParam, lParam);
  }
}

}  // namespace

int raceview_DisplayOpen(uint32_t width, uint32_t height, bool window, std::string* error) {
  g_cycles = 0;
  return tool_DisplayOpen(TOOL_DISPLAY{"KvollTrenbokRace", "KvollTrenbok race", WindowProc, width, height, true, window},
                          error);
}

void raceview_DisplayClose() { tool_DisplayClose(); }

bool raceview_DisplayPump(uint32_t* cycles) {
  const bool alive = tool_DisplayPump();
  if (cycles) *cycles = g_cycles;
  // Cleared even when cycles is null, so those presses are dropped.
  g_cycles = 0;
  return alive;
}

bool raceview_WriteFrontBuffer(const std::string& path) { return tool_WriteFrontBuffer(path); }
