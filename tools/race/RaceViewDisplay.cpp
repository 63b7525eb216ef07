// The race viewer's window and render device.
#include "tools/common/ToolFrames.h"
#include "tools/race/RaceViewDisplay.h"

#include "Host/Window/HostWindow.h"
#include "Host/Window/HostWindowPresent.h"
#include "PC/Source/3DEngine/DRender/DRender.h"
#include "PC/Source/Basic/ZPK310_FileHandler.h"
#include "PC/Source/Draw/Image.h"
#include "PC/Source/Draw/_tga.h"

namespace {

const char kClassName[] = "KvollTrenbokRace";
HWND g_window = nullptr;
bool g_alive = false;
uint32_t g_cycles = 0;

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_KEYDOWN:
      if (wParam == VK_ESCAPE) DestroyWindow(window);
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
  WNDCLASSA windowClass{};
  windowClass.lpfnWndProc = WindowProc;
  windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  windowClass.lpszClassName = kClassName;
  RegisterClassA(&windowClass);
  const int w = int(width), h = int(height);
  g_window = CreateWindowExA(0, kClassName, "KvollTrenbok race", WS_POPUP | WS_VISIBLE, CW_USEDEFAULT,
                             CW_USEDEFAULT, w, h, nullptr, nullptr, nullptr, nullptr);
  if (!g_window) {
    *error = "cannot create the window";
    return 0;
  }
  ShowWindow(g_window, SW_SHOWNORMAL);
  g_alive = true;
  g_cycles = 0;
  uint32_t flags = DRENDER_FLAG_ZBUFFER | DRENDER_FLAG_ONE_BACKBUFFER | DRENDER_FLAG_TRUECOLOUR;
  if (!drender_Init(g_window, 0)) {
    *error = "cannot start the render device";
    return 0;
  }
  if (!drender_InitDisplayMode(width, height, flags)) {
    drender_ExitDisplayMode();
    flags |= DRENDER_FLAG_DEEP_ZBUFFER;
    if (!drender_InitDisplayMode(width, height, flags)) {
      *error = "cannot set the display mode " + std::to_string(w) + "x" + std::to_string(h);
      return 0;
    }
  }
  // The device takes the screen; a window was asked for.
  if (window) hostwin_SetFullscreen(g_window, w, h, false);
  return 1;
}

void raceview_DisplayClose() {
  drender_ExitDisplayMode();
  drender_Exit();
  if (g_window && IsWindow(g_window)) DestroyWindow(g_window);
  g_window = nullptr;
  UnregisterClassA(kClassName, nullptr);
}

bool raceview_DisplayPump(uint32_t* cycles) {
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) g_alive = false;
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  if (cycles) *cycles = g_cycles;
  g_cycles = 0;
  return g_alive;
}

bool raceview_WriteFrontBuffer(const std::string& path) {
  return tool_WriteFrontBuffer(path);
}
