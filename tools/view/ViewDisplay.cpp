// kt_view's window and render device.
#include "tools/common/ToolFrames.h"
#include "tools/view/ViewDisplay.h"

#include "Host/Window/HostWindow.h"
#include "Host/Window/HostWindowPresent.h"
#include "PC/Source/3DEngine/DRender/DRender.h"
#include "PC/Source/Basic/ZPK310_FileHandler.h"
#include "PC/Source/Draw/Image.h"
#include "PC/Source/Draw/_tga.h"

namespace {

const char kClassName[] = "KvollTrenbokView";
HWND g_window = nullptr;
bool g_alive = false;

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
  WNDCLASSA windowClass{};
  windowClass.lpfnWndProc = WindowProc;
  windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  windowClass.lpszClassName = kClassName;
  RegisterClassA(&windowClass);
  const int w = int(o.width), h = int(o.height);
  g_window = CreateWindowExA(0, kClassName, "KvollTrenbok view", WS_POPUP | WS_VISIBLE, CW_USEDEFAULT,
                             CW_USEDEFAULT, w, h, nullptr, nullptr, nullptr, nullptr);
  if (!g_window) {
    *error = "cannot create the window";
    return 0;
  }
  ShowWindow(g_window, SW_SHOWNORMAL);
  g_alive = true;
  uint32_t flags = DRENDER_FLAG_ZBUFFER | DRENDER_FLAG_ONE_BACKBUFFER |
                   (o.depth == 32 ? DRENDER_FLAG_TRUECOLOUR : DRENDER_FLAG_16BIT);
  if (!drender_Init(g_window, 0)) {
    *error = "cannot start the render device";
    return 0;
  }
  if (!drender_InitDisplayMode(uint32_t(w), uint32_t(h), flags)) {
    drender_ExitDisplayMode();
    flags |= DRENDER_FLAG_DEEP_ZBUFFER;
    if (!drender_InitDisplayMode(uint32_t(w), uint32_t(h), flags)) {
      *error = "cannot set the display mode " + std::to_string(w) + "x" + std::to_string(h);
      return 0;
    }
  }
  // The device takes the screen; a window was asked for.
  if (o.window) hostwin_SetFullscreen(g_window, w, h, false);
  return 1;
}

void view_DisplayClose() {
  drender_ExitDisplayMode();
  drender_Exit();
  if (g_window && IsWindow(g_window)) DestroyWindow(g_window);
  g_window = nullptr;
  UnregisterClassA(kClassName, nullptr);
}

bool view_DisplayPump() {
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) g_alive = false;
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  return g_alive;
}

bool view_WriteFrontBuffer(const std::string& path) {
  return tool_WriteFrontBuffer(path);
}
