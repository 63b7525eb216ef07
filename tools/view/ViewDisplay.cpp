// kt_view's window and render device: the drawing tools' display, left
// with Escape.
#include "tools/view/ViewDisplay.h"

#include "tools/common/ToolDisplay.h"
#include "tools/common/ToolFrames.h"

namespace {

// Escape only destroys the window. The WM_DESTROY this causes posts the quit message, so Escape
// and the window's close button, which DefWindowProcA turns into the same destruction, end the
// viewer by one path.
LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_KEYDOWN:
      if (wParam == VK_ESCAPE) DestroyWindow(window);
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcA(window, message, wParam, lParam);
  }
}

}  // namespace

int view_DisplayOpen(const VIEW_OPTIONS& o, std::string* error) {
  // The fields are filled by position, so their order must match TOOL_DISPLAY. Any depth other
  // than 32 passes false.
  return tool_DisplayOpen(
      TOOL_DISPLAY{"KvollTrenbokView", "KvollTrenbok view", WindowProc, uint32_t(o.width), uint32_t(o.height),
                   o.depth == 32, o.window},
      error);
}

void view_DisplayClose() { tool_DisplayClose(); }

bool view_DisplayPump() { return tool_DisplayPump(); }

bool view_WriteFrontBuffer(const std::string& path) { return tool_WriteFrontBuffer(path); }
