// The drawing tools' window and render device.
#include "tools/common/ToolDisplay.h"

#include "Host/Window/HostWindowPresent.h"
#include "PC/Source/3DEngine/DRender/DRender.h"

namespace {
HWND g_window = nullptr;
const char* g_className = nullptr;
bool g_alive = false;
}  // namespace

int tool_DisplayOpen(const TOOL_DISPLAY& d, std::string* error) {
  WNDCLASSA windowClass{};
  windowClass.lpfnWndProc = d.proc;
  windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  windowClass.lpszClassName = d.className;
  RegisterClassA(&windowClass);
  g_className = d.className;
  const int w = int(d.width), h = int(d.height);
  g_window = CreateWindowExA(0, d.className, d.title, WS_POPUP | WS_VISIBLE, CW_USEDEFAULT, CW_USEDEFAULT, w, h,
                             nullptr, nullptr, nullptr, nullptr);
  if (!g_window) {
    *error = "cannot create the window";
    return 0;
  }
  ShowWindow(g_window, SW_SHOWNORMAL);
  g_alive = true;
  uint32_t flags = DRENDER_FLAG_ZBUFFER | DRENDER_FLAG_ONE_BACKBUFFER |
                   (d.trueColour ? DRENDER_FLAG_TRUECOLOUR : DRENDER_FLAG_16BIT);
  if (!drender_Init(g_window, 0)) {
    *error = "cannot start the render device";
    return 0;
  }
  if (!drender_InitDisplayMode(d.width, d.height, flags)) {
    drender_ExitDisplayMode();
    flags |= DRENDER_FLAG_DEEP_ZBUFFER;
    if (!drender_InitDisplayMode(d.width, d.height, flags)) {
      *error = "cannot set the display mode " + std::to_string(w) + "x" + std::to_string(h);
      return 0;
    }
  }
  // The device takes the screen; a window was asked for.
  if (d.window) hostwin_SetFullscreen(g_window, w, h, false);
  return 1;
}

void tool_DisplayClose() {
  drender_ExitDisplayMode();
  drender_Exit();
  if (g_window && IsWindow(g_window)) DestroyWindow(g_window);
  g_window = nullptr;
  // The closed window's last messages (its quit among them) go with it, so
  // that a display opened next in the same program starts alive.
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
  }
  if (g_className) UnregisterClassA(g_className, nullptr);
  g_className = nullptr;
}

bool tool_DisplayPump() {
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) g_alive = false;
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  return g_alive;
}
