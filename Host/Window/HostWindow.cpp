// Win32 windows, the message queue and presentation over SDL2.
//
// State lives in one table of window slots and one queue.  The queue and the
// slots' live/generation fields are guarded by one mutex, because
// PostMessageA may come from another thread; everything else (SDL calls,
// window procedures) runs on the main thread and never under the lock.
#include "Host/Window/HostWindow.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Host/Time/HostTime.h"
#include "Host/Window/HostWindowPresent.h"
#include "Host/Window/HostWindowTest.h"

namespace {

constexpr int kMaxWindows = 255;      // slot number + 1 fits the handle's low byte
constexpr uint32_t kHeadlessIdBase = 0x7F000000u;  // event ids of windows without SDL

struct WindowClass {
  std::string name;
  std::string menuName;
  WNDCLASSA record;
  ATOM atom;
};

struct Window {
  // Guarded by g_lock (read by PostMessageA on any thread).
  bool live = false;
  uint64_t generation = 1;
  // Main thread only.
  WNDPROC proc = nullptr;
  std::string className;
  uint32_t eventId = 0;
  SDL_Window* sdl = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* texture = nullptr;
  int textureWidth = 0;
  int textureHeight = 0;
  HOSTWIN_FORMAT textureFormat = HOSTWIN_RGB565;
  int width = 0;
  int height = 0;
  bool visible = false;
  bool focused = false;
  bool minimized = false;
  bool needsPaint = false;
  bool destroying = false;
};

std::mutex g_lock;
Window g_windows[kMaxWindows];
std::deque<MSG> g_queue;
bool g_quitPending = false;
int g_quitCode = 0;
POINT g_mouse = {0, 0};

std::vector<WindowClass> g_classes;
ATOM g_nextAtom = 1;

std::atomic<bool> g_sdlTried{false};  // read by SendMessageA on any thread
bool g_hasVideo = false;
bool g_hasEvents = false;
bool g_headlessBoxes = true;
bool g_screenless = false;  // a video driver without a screen (dummy, offscreen)
// Presentation waits for the vertical blank unless KT_VSYNC=0 or a caller
// turned it off.
bool vsyncFromEnvironment() {
  const char* v = std::getenv("KT_VSYNC");
  return !(v && v[0] == '0' && v[1] == 0);
}
std::atomic<bool> g_vsync{vsyncFromEnvironment()};
bool g_exitRegistered = false;
std::thread::id g_mainThread;

bool g_appActive = false;
HWND g_focus = nullptr;
HWND g_capture = nullptr;
HCURSOR const kArrow = reinterpret_cast<HCURSOR>(static_cast<uintptr_t>(1));
HCURSOR g_cursor = kArrow;
int g_cursorCount = 0;

std::atomic<void (*)(bool)> g_focusHook{nullptr};
std::atomic<HOSTWIN_MSGBOX_PROVIDER> g_boxProvider{nullptr};

HWND makeHandle(int slot, uint64_t generation) {
  return reinterpret_cast<HWND>(static_cast<uintptr_t>((generation << 8) | (uint64_t)(slot + 1)));
}

// The slot a handle names, or -1.  Caller holds g_lock or is the main thread.
int slotOf(HWND handle) {
  uintptr_t v = reinterpret_cast<uintptr_t>(handle);
  int slot = (int)(v & 0xFF) - 1;
  if (slot < 0 || slot >= kMaxWindows) return -1;
  const Window& w = g_windows[slot];
  if (!w.live || w.generation != (uint64_t)(v >> 8)) return -1;
  return slot;
}

Window* find(HWND handle) {
  int slot = slotOf(handle);
  return slot < 0 ? nullptr : &g_windows[slot];
}

HWND handleOf(int slot) { return makeHandle(slot, g_windows[slot].generation); }

int slotByEventId(uint32_t id) {
  for (int i = 0; i < kMaxWindows; ++i)
    if (g_windows[i].live && g_windows[i].eventId == id) return i;
  return -1;
}

bool equalNoCase(const std::string& a, const char* b) {
  size_t n = std::strlen(b);
  if (a.size() != n) return false;
  for (size_t i = 0; i < n; ++i)
    if (std::tolower((unsigned char)a[i]) != std::tolower((unsigned char)b[i])) return false;
  return true;
}

// The game's texts are Latin-1; SDL wants UTF-8.
std::string latin1ToUtf8(const char* text) {
  std::string out;
  if (!text) return out;
  for (const unsigned char* p = (const unsigned char*)text; *p; ++p) {
    if (*p < 0x80) {
      out += (char)*p;
    } else {
      out += (char)(0xC0 | (*p >> 6));
      out += (char)(0x80 | (*p & 0x3F));
    }
  }
  return out;
}

void postLocked(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  MSG m;
  m.hwnd = window;
  m.message = message;
  m.wParam = wParam;
  m.lParam = lParam;
  m.time = timeGetTime();
  m.pt = g_mouse;
  g_queue.push_back(m);
}

void post(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  std::lock_guard<std::mutex> hold(g_lock);
  postLocked(window, message, wParam, lParam);
}

void shutdownAtExit() { hostwin_Shutdown(); }

// Starts SDL on first use.  Without video the events subsystem alone keeps
// the queue (and the test hooks) working.
void ensureSdl() {
  if (g_sdlTried.load()) return;
  g_mainThread = std::this_thread::get_id();
  g_sdlTried.store(true);
  // Interrupt and terminate signals keep their usual meaning; SDL would
  // otherwise turn them into quit events that a windowless program ignores.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (!g_exitRegistered) {
    g_exitRegistered = true;
    std::atexit(shutdownAtExit);
  }
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) {
    g_hasVideo = true;
    g_hasEvents = true;
    const char* driver = SDL_GetCurrentVideoDriver();
    g_screenless =
        !driver || std::strcmp(driver, "dummy") == 0 || std::strcmp(driver, "offscreen") == 0;
    g_headlessBoxes = g_screenless;
    // Nothing is shown without a screen: frames go through SDL's software
    // renderer, never through an OpenGL context the offscreen driver would
    // open for them (and whose libraries keep memory until the end).
    if (g_screenless) SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    SDL_DisableScreenSaver();
    SDL_StartTextInput();
    return;
  }
  std::fprintf(stderr, "HostWindow: no video (%s); windows are headless\n", SDL_GetError());
  g_hasVideo = false;
  g_headlessBoxes = true;
  g_hasEvents = SDL_InitSubSystem(SDL_INIT_EVENTS) == 0;
  if (!g_hasEvents)
    std::fprintf(stderr, "HostWindow: no SDL events (%s); only posted messages arrive\n",
                 SDL_GetError());
}

bool onMainThread() { return !g_sdlTried.load() || std::this_thread::get_id() == g_mainThread; }

void applyCursor() {
  if (!g_hasVideo) return;
  SDL_ShowCursor(g_cursorCount >= 0 && g_cursor ? SDL_ENABLE : SDL_DISABLE);
}

// The application is active while one of its windows is shown, focused and
// not minimised.  Every change is told once to every window and the hook.
void updateActivation() {
  bool active = false;
  for (const Window& w : g_windows)
    if (w.live && w.visible && w.focused && !w.minimized) active = true;
  if (active == g_appActive) return;
  g_appActive = active;
  {
    std::lock_guard<std::mutex> hold(g_lock);
    for (int i = 0; i < kMaxWindows; ++i)
      if (g_windows[i].live) postLocked(handleOf(i), WM_ACTIVATEAPP, active ? 1 : 0, 0);
  }
  if (void (*hook)(bool) = g_focusHook.load()) hook(active);
}

void takeFocus(int slot) {
  for (Window& w : g_windows) w.focused = false;
  g_windows[slot].focused = true;
  g_focus = handleOf(slot);
}

// The window an input event goes to: its own, else the focused one.
int inputSlot(uint32_t windowId) {
  int slot = slotByEventId(windowId);
  if (slot >= 0) return slot;
  return slotOf(g_focus);
}

UINT virtualKey(SDL_Keycode key) {
  if (key >= SDLK_a && key <= SDLK_z) return 'A' + (UINT)(key - SDLK_a);
  if (key >= SDLK_0 && key <= SDLK_9) return '0' + (UINT)(key - SDLK_0);
  if (key >= SDLK_F1 && key <= SDLK_F12) return VK_F1 + (UINT)(key - SDLK_F1);
  switch (key) {
    case SDLK_ESCAPE: return VK_ESCAPE;
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return VK_RETURN;
    case SDLK_SPACE: return VK_SPACE;
    case SDLK_BACKSPACE: return VK_BACK;
    case SDLK_TAB: return VK_TAB;
    case SDLK_DELETE: return VK_DELETE;
    case SDLK_LEFT: return VK_LEFT;
    case SDLK_RIGHT: return VK_RIGHT;
    case SDLK_UP: return VK_UP;
    case SDLK_DOWN: return VK_DOWN;
    case SDLK_LSHIFT:
    case SDLK_RSHIFT: return VK_SHIFT;
    case SDLK_LCTRL:
    case SDLK_RCTRL: return VK_CONTROL;
    case SDLK_LALT:
    case SDLK_RALT: return VK_MENU;
    default: return 0;
  }
}

// Decodes UTF-8 and posts one WM_CHAR per Latin-1 character; malformed
// bytes, NUL and code points above 0xFF are dropped.
void postText(HWND window, const char* text, size_t capacity) {
  const unsigned char* p = (const unsigned char*)text;
  const unsigned char* end = p + strnlen(text, capacity);
  std::lock_guard<std::mutex> hold(g_lock);
  while (p < end) {
    unsigned lead = *p++;
    uint32_t cp;
    int more;
    uint32_t least;
    if (lead < 0x80) { cp = lead; more = 0; least = 0; }
    else if ((lead & 0xE0) == 0xC0) { cp = lead & 0x1F; more = 1; least = 0x80; }
    else if ((lead & 0xF0) == 0xE0) { cp = lead & 0x0F; more = 2; least = 0x800; }
    else if ((lead & 0xF8) == 0xF0) { cp = lead & 0x07; more = 3; least = 0x10000; }
    else continue;  // stray continuation or invalid lead byte
    bool ok = true;
    for (int i = 0; i < more; ++i) {
      if (p >= end || (*p & 0xC0) != 0x80) { ok = false; break; }
      cp = (cp << 6) | (*p++ & 0x3F);
    }
    if (!ok || cp < least || cp == 0 || cp > 0xFF) continue;
    postLocked(window, WM_CHAR, cp, 1);
  }
}

LPARAM mouseLParam(int x, int y) { return MAKELPARAM((WORD)(int16_t)x, (WORD)(int16_t)y); }

void translate(const SDL_Event& e) {
  switch (e.type) {
    case SDL_QUIT: {
      std::lock_guard<std::mutex> hold(g_lock);
      for (int i = 0; i < kMaxWindows; ++i)
        if (g_windows[i].live) postLocked(handleOf(i), WM_CLOSE, 0, 0);
      break;
    }
    case SDL_WINDOWEVENT: {
      int slot = slotByEventId(e.window.windowID);
      if (slot < 0) break;
      Window& w = g_windows[slot];
      switch (e.window.event) {
        case SDL_WINDOWEVENT_CLOSE: post(handleOf(slot), WM_CLOSE, 0, 0); break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
          // A window with the keyboard focus is not minimised, whether or
          // not a restore event came first: window managers that ignore a
          // minimise request send none.
          w.minimized = false;
          takeFocus(slot);
          break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
          w.focused = false;
          if (g_focus == handleOf(slot)) g_focus = nullptr;
          break;
        case SDL_WINDOWEVENT_MINIMIZED: w.minimized = true; break;
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_MAXIMIZED: w.minimized = false; break;
        case SDL_WINDOWEVENT_EXPOSED: w.needsPaint = true; break;
        default: break;
      }
      break;
    }
    case SDL_TEXTINPUT: {
      int slot = inputSlot(e.text.windowID);
      if (slot >= 0) postText(handleOf(slot), e.text.text, sizeof e.text.text);
      break;
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      int slot = inputSlot(e.key.windowID);
      UINT vk = virtualKey(e.key.keysym.sym);
      if (slot < 0 || vk == 0) break;
      // lParam: repeat count 1; bit 30 the previous state; bit 31 released.
      uint32_t bits = 1;
      if (e.type == SDL_KEYUP) bits |= 0xC0000000u;
      else if (e.key.repeat) bits |= 0x40000000u;
      post(handleOf(slot), e.type == SDL_KEYDOWN ? WM_KEYDOWN : WM_KEYUP, vk, (LPARAM)bits);
      break;
    }
    case SDL_MOUSEMOTION: {
      int slot = inputSlot(e.motion.windowID);
      if (slot < 0) break;
      WPARAM buttons = 0;
      if (e.motion.state & SDL_BUTTON_LMASK) buttons |= MK_LBUTTON;
      if (e.motion.state & SDL_BUTTON_RMASK) buttons |= MK_RBUTTON;
      HWND h = handleOf(slot);
      std::lock_guard<std::mutex> hold(g_lock);
      g_mouse.x = e.motion.x;
      g_mouse.y = e.motion.y;
      // The procedure picks the pointer shape on every move over the window.
      postLocked(h, WM_SETCURSOR, (WPARAM)h, MAKELPARAM(1, WM_MOUSEMOVE));
      postLocked(h, WM_MOUSEMOVE, buttons, mouseLParam(e.motion.x, e.motion.y));
      break;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      int slot = inputSlot(e.button.windowID);
      if (slot < 0) break;
      bool down = e.type == SDL_MOUSEBUTTONDOWN;
      UINT message;
      if (e.button.button == SDL_BUTTON_LEFT) message = down ? WM_LBUTTONDOWN : WM_LBUTTONUP;
      else if (e.button.button == SDL_BUTTON_RIGHT) message = down ? WM_RBUTTONDOWN : WM_RBUTTONUP;
      else break;
      uint32_t state = SDL_GetMouseState(nullptr, nullptr);
      WPARAM buttons = 0;
      if ((state & SDL_BUTTON_LMASK) || message == WM_LBUTTONDOWN) buttons |= MK_LBUTTON;
      if ((state & SDL_BUTTON_RMASK) || message == WM_RBUTTONDOWN) buttons |= MK_RBUTTON;
      std::lock_guard<std::mutex> hold(g_lock);
      g_mouse.x = e.button.x;
      g_mouse.y = e.button.y;
      postLocked(handleOf(slot), message, buttons, mouseLParam(e.button.x, e.button.y));
      break;
    }
    default: break;
  }
}

void pumpSdl() {
  if (!g_hasEvents) return;
  SDL_Event e;
  while (SDL_PollEvent(&e)) translate(e);
  updateActivation();
}

bool inRange(UINT message, UINT low, UINT high) {
  return (low == 0 && high == 0) || (message >= low && message <= high);
}

void releaseSdl(Window& w) {
  if (w.texture) SDL_DestroyTexture(w.texture);
  if (w.renderer) SDL_DestroyRenderer(w.renderer);
  if (w.sdl) SDL_DestroyWindow(w.sdl);
  w.texture = nullptr;
  w.renderer = nullptr;
  w.sdl = nullptr;
}

// Frees a slot: the handle goes stale and its queued messages go.
void retire(int slot) {
  Window& w = g_windows[slot];
  HWND h = handleOf(slot);
  releaseSdl(w);
  std::lock_guard<std::mutex> hold(g_lock);
  for (auto it = g_queue.begin(); it != g_queue.end();)
    it = it->hwnd == h ? g_queue.erase(it) : it + 1;
  uint64_t generation = w.generation + 1;
  w = Window();
  w.generation = generation;
}

int defaultAnswer(UINT type) {
  switch (type & 0xF) {
    case MB_YESNOCANCEL:
    case MB_YESNO: return IDYES;
    default: return IDOK;
  }
}

}  // namespace

// ---- classes ---------------------------------------------------------------

ATOM WINAPI RegisterClassA(const WNDCLASSA* wndClass) {
  if (!wndClass || !wndClass->lpszClassName || !wndClass->lpfnWndProc) return 0;
  if ((uintptr_t)wndClass->lpszClassName <= 0xFFFF) return 0;  // atoms as names: unused
  for (const WindowClass& c : g_classes)
    if (equalNoCase(c.name, wndClass->lpszClassName)) return 0;
  WindowClass c;
  c.name = wndClass->lpszClassName;
  if (wndClass->lpszMenuName && (uintptr_t)wndClass->lpszMenuName > 0xFFFF)
    c.menuName = wndClass->lpszMenuName;
  c.record = *wndClass;
  c.atom = g_nextAtom++;
  if (g_nextAtom == 0) g_nextAtom = 1;
  g_classes.push_back(c);
  WindowClass& stored = g_classes.back();
  stored.record.lpszClassName = nullptr;  // the copies above hold the texts
  stored.record.lpszMenuName = nullptr;
  return stored.atom;
}

BOOL WINAPI UnregisterClassA(LPCSTR className, HINSTANCE) {
  if (!className || (uintptr_t)className <= 0xFFFF) return FALSE;
  for (size_t i = 0; i < g_classes.size(); ++i) {
    if (!equalNoCase(g_classes[i].name, className)) continue;
    for (const Window& w : g_windows)
      if (w.live && equalNoCase(w.className, className)) return FALSE;
    g_classes.erase(g_classes.begin() + (long)i);
    return TRUE;
  }
  return FALSE;
}

// ---- windows ---------------------------------------------------------------

HWND WINAPI CreateWindowExA(DWORD, LPCSTR className, LPCSTR windowName, DWORD style, int x,
                            int y, int width, int height, HWND, HMENU, HINSTANCE, LPVOID) {
  if (!className || (uintptr_t)className <= 0xFFFF || width <= 0 || height <= 0) return nullptr;
  const WindowClass* cls = nullptr;
  for (const WindowClass& c : g_classes)
    if (equalNoCase(c.name, className)) cls = &c;
  if (!cls) return nullptr;
  ensureSdl();
  int slot = -1;
  for (int i = 0; i < kMaxWindows && slot < 0; ++i)
    if (!g_windows[i].live) slot = i;
  if (slot < 0) return nullptr;

  SDL_Window* sdl = nullptr;
  if (g_hasVideo) {
    Uint32 flags = SDL_WINDOW_HIDDEN;
    if ((style & WS_POPUP) && (style & WS_CAPTION) != WS_CAPTION) flags |= SDL_WINDOW_BORDERLESS;
    int sx = x == CW_USEDEFAULT ? (int)SDL_WINDOWPOS_CENTERED : x;
    int sy = y == CW_USEDEFAULT ? (int)SDL_WINDOWPOS_CENTERED : y;
    std::string title = latin1ToUtf8(windowName);
    sdl = SDL_CreateWindow(title.c_str(), sx, sy, width, height, flags);
    if (!sdl) {
      std::fprintf(stderr, "HostWindow: SDL_CreateWindow failed: %s\n", SDL_GetError());
      return nullptr;
    }
  }
  Window& w = g_windows[slot];
  w.proc = cls->record.lpfnWndProc;
  w.className = cls->name;
  w.sdl = sdl;
  w.eventId = sdl ? SDL_GetWindowID(sdl) : kHeadlessIdBase + (uint32_t)slot;
  w.width = width;
  w.height = height;
  {
    std::lock_guard<std::mutex> hold(g_lock);
    w.live = true;
  }
  HWND h = handleOf(slot);
  if (style & WS_VISIBLE) ShowWindow(h, SW_SHOW);
  return h;
}

BOOL WINAPI DestroyWindow(HWND window) {
  Window* w = find(window);
  if (!w || w->destroying) return FALSE;
  w->destroying = true;
  w->proc(window, WM_DESTROY, 0, 0);
  int slot = slotOf(window);
  if (slot < 0) return TRUE;
  bool wasFocused = g_windows[slot].focused;
  if (g_capture == window) ReleaseCapture();
  if (g_focus == window) g_focus = nullptr;
  retire(slot);
  // As on the desktop, another shown window of the program takes over the
  // focus; with no window left there is nothing to tell.
  bool anyLive = false;
  for (int i = 0; i < kMaxWindows; ++i) {
    if (!g_windows[i].live) continue;
    anyLive = true;
    if (wasFocused && g_windows[i].visible && !g_windows[i].minimized) {
      takeFocus(i);
      wasFocused = false;
    }
  }
  if (anyLive) updateActivation();
  else g_appActive = false;
  return TRUE;
}

BOOL WINAPI ShowWindow(HWND window, int command) {
  Window* w = find(window);
  if (!w) return FALSE;
  bool wasVisible = w->visible;
  bool activate = false;
  switch (command) {
    case SW_HIDE:
      if (w->sdl) SDL_HideWindow(w->sdl);
      w->visible = false;
      w->focused = false;
      if (g_focus == window) g_focus = nullptr;
      break;
    case SW_SHOWNORMAL:
    case SW_RESTORE:
      if (w->sdl) {
        SDL_ShowWindow(w->sdl);
        if (SDL_GetWindowFlags(w->sdl) & (SDL_WINDOW_MINIMIZED | SDL_WINDOW_MAXIMIZED))
          SDL_RestoreWindow(w->sdl);
      }
      w->visible = true;
      w->minimized = false;
      activate = true;
      break;
    case SW_SHOW:
      if (w->sdl) SDL_ShowWindow(w->sdl);
      w->visible = true;
      activate = !w->minimized;
      break;
    case SW_SHOWMAXIMIZED:
      if (w->sdl) {
        SDL_ShowWindow(w->sdl);
        SDL_MaximizeWindow(w->sdl);
      }
      w->visible = true;
      w->minimized = false;
      activate = true;
      break;
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE:
      if (w->sdl) {
        SDL_ShowWindow(w->sdl);
        SDL_MinimizeWindow(w->sdl);
      }
      w->visible = true;
      w->minimized = true;
      break;
    default: return wasVisible ? TRUE : FALSE;
  }
  if (w->visible && !wasVisible) w->needsPaint = true;
  if (activate) takeFocus(slotOf(window));
  updateActivation();
  return wasVisible ? TRUE : FALSE;
}

BOOL WINAPI BringWindowToTop(HWND window) {
  Window* w = find(window);
  if (!w) return FALSE;
  if (w->sdl && w->visible) SDL_RaiseWindow(w->sdl);
  return TRUE;
}

BOOL WINAPI SetForegroundWindow(HWND window) {
  Window* w = find(window);
  if (!w) return FALSE;
  if (w->sdl && w->visible) SDL_RaiseWindow(w->sdl);
  if (w->visible) takeFocus(slotOf(window));
  updateActivation();
  return TRUE;
}

HWND WINAPI SetFocus(HWND window) {
  HWND previous = slotOf(g_focus) >= 0 ? g_focus : nullptr;
  if (!window) {
    g_focus = nullptr;
    return previous;
  }
  Window* w = find(window);
  if (!w) return nullptr;
  if (w->sdl && w->visible) SDL_RaiseWindow(w->sdl);
  takeFocus(slotOf(window));
  updateActivation();
  return previous;
}

BOOL WINAPI UpdateWindow(HWND window) {
  Window* w = find(window);
  if (!w) return FALSE;
  if (w->needsPaint) {
    w->needsPaint = false;
    w->proc(window, WM_PAINT, 0, 0);
  }
  return TRUE;
}

BOOL WINAPI IsWindow(HWND window) { return find(window) ? TRUE : FALSE; }

int WINAPI GetSystemMetrics(int index) {
  int w = 0, h = 0;
  switch (index) {
    case SM_CXSCREEN: hostwin_DesktopSize(&w, &h); return w;
    case SM_CYSCREEN: hostwin_DesktopSize(&w, &h); return h;
    default: return 0;  // our windows have no frame
  }
}

// ---- the queue -------------------------------------------------------------

BOOL WINAPI PeekMessageA(MSG* msg, HWND window, UINT filterMin, UINT filterMax,
                         UINT removeFlags) {
  if (!msg) return FALSE;
  ensureSdl();
  pumpSdl();
  bool remove = (removeFlags & PM_REMOVE) != 0;
  {
    std::lock_guard<std::mutex> hold(g_lock);
    for (auto it = g_queue.begin(); it != g_queue.end(); ++it) {
      if (window && it->hwnd != window) continue;
      if (!inRange(it->message, filterMin, filterMax)) continue;
      *msg = *it;
      if (remove) g_queue.erase(it);
      return TRUE;
    }
    if (g_quitPending && !window && inRange(WM_QUIT, filterMin, filterMax)) {
      std::memset(msg, 0, sizeof *msg);
      msg->message = WM_QUIT;
      msg->wParam = (WPARAM)(intptr_t)g_quitCode;
      msg->time = timeGetTime();
      msg->pt = g_mouse;
      if (remove) g_quitPending = false;
      return TRUE;
    }
  }
  if (!inRange(WM_PAINT, filterMin, filterMax)) return FALSE;
  for (int i = 0; i < kMaxWindows; ++i) {
    Window& w = g_windows[i];
    if (!w.live || !w.needsPaint || !w.visible) continue;
    HWND h = handleOf(i);
    if (window && h != window) continue;
    // Delivered once per invalidation, so a procedure that never paints
    // cannot keep the pump busy.
    if (remove) w.needsPaint = false;
    std::memset(msg, 0, sizeof *msg);
    msg->hwnd = h;
    msg->message = WM_PAINT;
    msg->time = timeGetTime();
    return TRUE;
  }
  return FALSE;
}

BOOL WINAPI TranslateMessage(const MSG* msg) {
  if (!msg || (msg->message != WM_KEYDOWN && msg->message != WM_KEYUP)) return FALSE;
  if (msg->message != WM_KEYDOWN || !msg->hwnd) return TRUE;
  // Printable characters come from SDL's text input; the control keys that
  // text entry reads as characters are made here, as the next message.
  WPARAM ch = 0;
  switch (msg->wParam) {
    case VK_BACK: ch = 8; break;
    case VK_TAB: ch = 9; break;
    case VK_RETURN: ch = 13; break;
    case VK_ESCAPE: ch = 27; break;
    default: return TRUE;
  }
  std::lock_guard<std::mutex> hold(g_lock);
  if (slotOf(msg->hwnd) < 0) return TRUE;
  postLocked(msg->hwnd, WM_CHAR, ch, 1);
  g_queue.push_front(g_queue.back());
  g_queue.pop_back();
  return TRUE;
}

LRESULT WINAPI DispatchMessageA(const MSG* msg) {
  if (!msg || !msg->hwnd) return 0;
  Window* w = find(msg->hwnd);
  if (!w) return 0;
  return w->proc(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

void WINAPI PostQuitMessage(int exitCode) {
  std::lock_guard<std::mutex> hold(g_lock);
  g_quitPending = true;
  g_quitCode = exitCode;
}

BOOL WINAPI PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  std::lock_guard<std::mutex> hold(g_lock);
  if (window && slotOf(window) < 0) return FALSE;
  postLocked(window, message, wParam, lParam);
  return TRUE;
}

LRESULT WINAPI SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (!onMainThread()) {
    // Another thread may not run the procedure; the message waits in the
    // queue for the main thread instead.
    PostMessageA(window, message, wParam, lParam);
    return 0;
  }
  Window* w = find(window);
  if (!w) return 0;
  return w->proc(window, message, wParam, lParam);
}

LRESULT WINAPI DefWindowProcA(HWND window, UINT message, WPARAM, LPARAM) {
  switch (message) {
    case WM_CLOSE: DestroyWindow(window); return 0;
    case WM_PAINT:
      if (Window* w = find(window)) w->needsPaint = false;
      return 0;
    default: return 0;
  }
}

// ---- cursor and capture ----------------------------------------------------

HCURSOR WINAPI LoadCursorA(HINSTANCE, LPCSTR name) { return name == IDC_ARROW ? kArrow : nullptr; }

HCURSOR WINAPI SetCursor(HCURSOR cursor) {
  HCURSOR previous = g_cursor;
  g_cursor = cursor;
  applyCursor();
  return previous;
}

int WINAPI ShowCursor(BOOL show) {
  g_cursorCount += show ? 1 : -1;
  applyCursor();
  return g_cursorCount;
}

HWND WINAPI SetCapture(HWND window) {
  Window* w = find(window);
  if (!w) return nullptr;
  HWND previous = slotOf(g_capture) >= 0 ? g_capture : nullptr;
  if (previous && previous != window) ReleaseCapture();
  if (w->sdl) SDL_SetWindowGrab(w->sdl, SDL_TRUE);
  g_capture = window;
  return previous;
}

BOOL WINAPI ReleaseCapture() {
  if (Window* w = find(g_capture))
    if (w->sdl) SDL_SetWindowGrab(w->sdl, SDL_FALSE);
  g_capture = nullptr;
  return TRUE;
}

HWND WINAPI GetCapture() { return slotOf(g_capture) >= 0 ? g_capture : nullptr; }

// ---- message boxes ---------------------------------------------------------

int WINAPI MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
  if (HOSTWIN_MSGBOX_PROVIDER provider = g_boxProvider.load())
    return provider(owner, text ? text : "", caption ? caption : "", type);
  ensureSdl();
  int fallback = defaultAnswer(type);
  if (g_headlessBoxes) {
    std::fprintf(stderr, "%s: %s\n", latin1ToUtf8(caption).c_str(), latin1ToUtf8(text).c_str());
    return fallback;
  }
  SDL_MessageBoxButtonData buttons[3];
  int count = 0;
  int escape;
  auto add = [&](int id, const char* label) {
    buttons[count].flags = count == 0 ? SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT : 0;
    buttons[count].buttonid = id;
    buttons[count].text = label;
    ++count;
  };
  switch (type & 0xF) {
    case MB_OKCANCEL: add(IDOK, "OK"); add(IDCANCEL, "Cancel"); escape = IDCANCEL; break;
    case MB_YESNOCANCEL:
      add(IDYES, "Yes"); add(IDNO, "No"); add(IDCANCEL, "Cancel"); escape = IDCANCEL; break;
    case MB_YESNO: add(IDYES, "Yes"); add(IDNO, "No"); escape = IDNO; break;
    default: add(IDOK, "OK"); escape = IDOK; break;
  }
  for (int i = 0; i < count; ++i)
    if (buttons[i].buttonid == escape) buttons[i].flags |= SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;

  SDL_MessageBoxData data;
  std::memset(&data, 0, sizeof data);
  switch (type & 0xF0) {
    case MB_ICONHAND: data.flags = SDL_MESSAGEBOX_ERROR; break;
    case MB_ICONEXCLAMATION: data.flags = SDL_MESSAGEBOX_WARNING; break;
    default: data.flags = SDL_MESSAGEBOX_INFORMATION; break;
  }
  data.flags |= SDL_MESSAGEBOX_BUTTONS_LEFT_TO_RIGHT;
  Window* w = find(owner);
  data.window = w && w->visible ? w->sdl : nullptr;
  std::string title = latin1ToUtf8(caption);
  std::string message = latin1ToUtf8(text);
  data.title = title.c_str();
  data.message = message.c_str();
  data.numbuttons = count;
  data.buttons = buttons;

  // The pointer must be free and visible to answer the box.
  Window* grabbed = find(g_capture);
  if (grabbed && grabbed->sdl) SDL_SetWindowGrab(grabbed->sdl, SDL_FALSE);
  SDL_ShowCursor(SDL_ENABLE);
  int answer = -1;
  int result = SDL_ShowMessageBox(&data, &answer);
  applyCursor();
  if ((grabbed = find(g_capture)) && grabbed->sdl) SDL_SetWindowGrab(grabbed->sdl, SDL_TRUE);
  if (result != 0) {
    std::fprintf(stderr, "HostWindow: no message box (%s)\n%s: %s\n", SDL_GetError(),
                 title.c_str(), message.c_str());
    return fallback;
  }
  return answer < 0 ? escape : answer;
}

// ---- presentation ----------------------------------------------------------

namespace {

// SDL's format of a frame's pixels.
Uint32 sdlFormat(HOSTWIN_FORMAT format) {
  return format == HOSTWIN_RGB565 ? SDL_PIXELFORMAT_RGB565 : SDL_PIXELFORMAT_RGB888;
}

// Where a width x height frame is shown in a surface of another size: as
// large as fits, keeping its aspect, centred.
SDL_Rect fitted(int surfaceWidth, int surfaceHeight, int width, int height) {
  if (surfaceWidth == width && surfaceHeight == height) return SDL_Rect{0, 0, width, height};
  const float scale = std::min(float(surfaceWidth) / float(width), float(surfaceHeight) / float(height));
  SDL_Rect to;
  to.w = std::clamp(int(float(width) * scale), 1, surfaceWidth);
  to.h = std::clamp(int(float(height) * scale), 1, surfaceHeight);
  to.x = (surfaceWidth - to.w) / 2;
  to.y = (surfaceHeight - to.h) / 2;
  return to;
}

// Clears the parts of the surface beside the frame's rectangle.
bool clearBars(SDL_Surface* surface, const SDL_Rect& frame) {
  const Uint32 black = SDL_MapRGB(surface->format, 0, 0, 0);
  const SDL_Rect bars[4] = {
      {0, 0, surface->w, frame.y},
      {0, frame.y + frame.h, surface->w, surface->h - frame.y - frame.h},
      {0, frame.y, frame.x, frame.h},
      {frame.x + frame.w, frame.y, surface->w - frame.x - frame.w, frame.h},
  };
  for (const SDL_Rect& bar : bars)
    if (bar.w > 0 && bar.h > 0 && SDL_FillRect(surface, &bar, black) != 0) return false;
  return true;
}

// Without a screen nothing needs the renderer: the frame is converted
// straight into the window's own surface, one copy of it per frame, where
// a streaming texture would take a copy and then a blit of that copy. A
// frame of another size than the window is scaled to it keeping its
// aspect, the bars beside it cleared, as the renderer shows it.
bool presentToSurface(Window& w, const void* pixels, int width, int height, int pitch, HOSTWIN_FORMAT format) {
  SDL_Surface* dst = SDL_GetWindowSurface(w.sdl);
  if (!dst) {
    std::fprintf(stderr, "HostWindow: no window surface: %s\n", SDL_GetError());
    return false;
  }
  const Uint32 source = sdlFormat(format);
  bool ok;
  if (dst->w == width && dst->h == height) {
    if (SDL_MUSTLOCK(dst) && SDL_LockSurface(dst) != 0) return false;
    ok = SDL_ConvertPixels(width, height, source, pixels, pitch, dst->format->format, dst->pixels, dst->pitch) == 0;
    if (SDL_MUSTLOCK(dst)) SDL_UnlockSurface(dst);
  } else {
    SDL_Surface* frame = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<void*>(pixels), width, height,
                                                            format == HOSTWIN_RGB565 ? 16 : 32, pitch, source);
    if (!frame) return false;
      SDL_Rect to = fitted(dst->w, dst->h, width, height);
    ok = clearBars(dst, to) && SDL_BlitScaled(frame, nullptr, dst, &to) == 0;
    SDL_FreeSurface(frame);
  }
  return ok && SDL_UpdateWindowSurface(w.sdl) == 0;
}

}  // namespace

namespace {

int formatBytes(HOSTWIN_FORMAT format) {
  return format == HOSTWIN_RGB565 ? 2 : format == HOSTWIN_XRGB8888 ? 4 : 0;
}

// The window's renderer and a streaming texture of the frame's size and
// format, made when missing; false (with the reason printed) when SDL
// refuses.
bool ensureTexture(Window& w, int width, int height, HOSTWIN_FORMAT format) {
  if (!w.renderer) {
    w.renderer = SDL_CreateRenderer(w.sdl, -1, g_vsync.load() ? SDL_RENDERER_PRESENTVSYNC : 0);
    if (!w.renderer) w.renderer = SDL_CreateRenderer(w.sdl, -1, SDL_RENDERER_SOFTWARE);
    if (!w.renderer) {
      std::fprintf(stderr, "HostWindow: no renderer: %s\n", SDL_GetError());
      return false;
    }
  }
  if (!w.texture || w.textureWidth != width || w.textureHeight != height || w.textureFormat != format) {
    if (w.texture) SDL_DestroyTexture(w.texture);
    w.texture = SDL_CreateTexture(w.renderer,
                                  sdlFormat(format),
                                  SDL_TEXTUREACCESS_STREAMING, width, height);
    if (!w.texture) {
      std::fprintf(stderr, "HostWindow: no %dx%d texture: %s\n", width, height, SDL_GetError());
      return false;
    }
    w.textureWidth = width;
    w.textureHeight = height;
    w.textureFormat = format;
    SDL_RenderSetLogicalSize(w.renderer, width, height);
  }
  return true;
}

// Shows the unlocked streaming texture: the bars beside a frame scaled to a
// window of another shape are cleared; a frame the window's size covers all
// of it.
bool showTexture(Window& w, int width, int height) {
  int outputWidth = 0, outputHeight = 0;
  if (SDL_GetRendererOutputSize(w.renderer, &outputWidth, &outputHeight) != 0 || outputWidth != width ||
      outputHeight != height) {
    SDL_SetRenderDrawColor(w.renderer, 0, 0, 0, 255);
    SDL_RenderClear(w.renderer);
  }
  if (SDL_RenderCopy(w.renderer, w.texture, nullptr, nullptr) != 0) return false;
  SDL_RenderPresent(w.renderer);
  return true;
}

// The window surface's pixel value of every RGB565 value, as SDL's own
// conversion gives it, for the surface format it was made for.
struct ExpandTable {
  Uint32 format = SDL_PIXELFORMAT_UNKNOWN;
  std::vector<uint32_t> values;
};
ExpandTable g_expand;

const uint32_t* expandTable(Uint32 format) {
  if (g_expand.format == format) return g_expand.values.data();
  std::vector<uint16_t> all(65536);
  for (uint32_t v = 0; v < 65536; ++v) all[v] = uint16_t(v);
  g_expand.values.assign(65536, 0);
  if (SDL_ConvertPixels(65536, 1, SDL_PIXELFORMAT_RGB565, all.data(), 65536 * 2, format, g_expand.values.data(),
                        65536 * 4) != 0) {
    g_expand.format = SDL_PIXELFORMAT_UNKNOWN;
    return nullptr;
  }
  g_expand.format = format;
  return g_expand.values.data();
}

// The window of a present begun and what it locked (main thread only).
struct PendingPresent {
  Window* window = nullptr;
  uint64_t generation = 0;
  int width = 0, height = 0;
  bool surface = false;  // the window surface (no screen), else the streaming texture
  bool locked = false;
};
PendingPresent g_pending;

}  // namespace

bool hostwin_Present(HWND window, const void* pixels, int width, int height, int pitch,
                     HOSTWIN_FORMAT format) {
  int bytes = formatBytes(format);
  if (!pixels || width <= 0 || height <= 0 || bytes == 0 || pitch < width * (int64_t)bytes)
    return false;
  if (!window) return true;
  Window* w = find(window);
  if (!w) return false;
  if (!w->sdl) return true;
  if (g_screenless) return presentToSurface(*w, pixels, width, height, pitch, format);
  if (!ensureTexture(*w, width, height, format)) return false;
  // The frame goes straight into the streaming texture's memory, in one
  // block when both sides have the same pitch: copied row by row (as
  // SDL_UpdateTexture does), a 1080p frame costs three times as much on
  // some processors, whose string copy is slow for rows of that size at
  // those relative alignments.
  void* texels = nullptr;
  int texturePitch = 0;
  if (SDL_LockTexture(w->texture, nullptr, &texels, &texturePitch) != 0) return false;
  const size_t rowBytes = size_t(width) * size_t(bytes);
  if (texturePitch == pitch) {
    std::memcpy(texels, pixels, size_t(height - 1) * size_t(pitch) + rowBytes);
  } else {
    for (int y = 0; y < height; ++y)
      std::memcpy(static_cast<uint8_t*>(texels) + size_t(y) * size_t(texturePitch),
                  static_cast<const uint8_t*>(pixels) + size_t(y) * size_t(pitch), rowBytes);
  }
  SDL_UnlockTexture(w->texture);
  return showTexture(*w, width, height);
}

HOSTWIN_PRESENT_KIND hostwin_PresentBegin(HWND window, int width, int height, HOSTWIN_FORMAT format,
                                          HOSTWIN_PRESENT_TARGET* target) {
  if (g_pending.window) return HOSTWIN_PRESENT_FAILED;  // the last one was not ended
  const int bytes = formatBytes(format);
  if (!target || width <= 0 || height <= 0 || bytes == 0) return HOSTWIN_PRESENT_FAILED;
  if (!window) return HOSTWIN_PRESENT_NOTHING;
  Window* w = find(window);
  if (!w) return HOSTWIN_PRESENT_FAILED;
  if (!w->sdl) return HOSTWIN_PRESENT_NOTHING;
  *target = HOSTWIN_PRESENT_TARGET{};
  PendingPresent p;
  p.window = w;
  p.generation = w->generation;
  p.width = width;
  p.height = height;
  if (g_screenless) {
    // Straight into the window surface, at the size the frame is shown at
    // there (the bars beside it cleared), when the frame's pixels map onto
    // the surface's one by one; else hostwin_Present.
    SDL_Surface* dst = SDL_GetWindowSurface(w->sdl);
    if (!dst) return HOSTWIN_PRESENT_COPY;
    const SDL_Rect shown = fitted(dst->w, dst->h, width, height);
    const Uint32 source = sdlFormat(format);
    const Uint32 to = dst->format->format;
    if (to != source) {
      if (format != HOSTWIN_RGB565 || SDL_BYTESPERPIXEL(to) != 4) return HOSTWIN_PRESENT_COPY;
      target->table = expandTable(to);
      if (!target->table) return HOSTWIN_PRESENT_COPY;
    }
    if (!clearBars(dst, shown)) return HOSTWIN_PRESENT_COPY;
    if (SDL_MUSTLOCK(dst) && SDL_LockSurface(dst) != 0) return HOSTWIN_PRESENT_COPY;
    p.surface = true;
    p.locked = SDL_MUSTLOCK(dst);
    target->pixels = static_cast<uint8_t*>(dst->pixels) + int64_t(shown.y) * dst->pitch +
                     int64_t(shown.x) * dst->format->BytesPerPixel;
    target->pitch = dst->pitch;
    target->width = shown.w;
    target->height = shown.h;
  } else {
    if (!ensureTexture(*w, width, height, format)) return HOSTWIN_PRESENT_FAILED;
    void* texels = nullptr;
    int texturePitch = 0;
    if (SDL_LockTexture(w->texture, nullptr, &texels, &texturePitch) != 0) return HOSTWIN_PRESENT_FAILED;
    p.locked = true;
    target->pixels = texels;
    target->pitch = texturePitch;
    target->width = width;
    target->height = height;
  }
  g_pending = p;
  return HOSTWIN_PRESENT_TARGET_GIVEN;
}

bool hostwin_PresentEnd(HWND window, bool show) {
  PendingPresent p = g_pending;
  g_pending = PendingPresent{};
  Window* w = window ? find(window) : nullptr;
  if (!p.window || w != p.window || w->generation != p.generation || !w->sdl) return false;
  if (p.surface) {
    SDL_Surface* dst = SDL_GetWindowSurface(w->sdl);
    if (!dst) return false;
    if (p.locked) SDL_UnlockSurface(dst);
    return show && SDL_UpdateWindowSurface(w->sdl) == 0;
  }
  SDL_UnlockTexture(w->texture);
  return show && showTexture(*w, p.width, p.height);
}

bool hostwin_HasVideo() {
  ensureSdl();
  return g_hasVideo;
}

bool hostwin_HasScreen() {
  ensureSdl();
  return g_hasVideo && !g_screenless;
}

void hostwin_SetVsync(bool on) {
  g_vsync.store(on);
  if (g_screenless) return;
  for (Window& w : g_windows)
    if (w.renderer) SDL_RenderSetVSync(w.renderer, on ? 1 : 0);
}

bool hostwin_GetVsync() { return g_vsync.load(); }

bool hostwin_DesktopSize(int* width, int* height) {
  ensureSdl();
  SDL_DisplayMode mode;
  bool ok = g_hasVideo && SDL_GetDesktopDisplayMode(0, &mode) == 0;
  if (width) *width = ok ? mode.w : 0;
  if (height) *height = ok ? mode.h : 0;
  return ok;
}

int hostwin_DisplayModes(HOSTWIN_MODE* modes, int capacity) {
  ensureSdl();
  if (!g_hasVideo) return 0;
  std::vector<HOSTWIN_MODE> found;
  auto add = [&found](const SDL_DisplayMode& m) {
    // Bits per pixel as stored: an X8R8G8B8 mode counts 32.
    HOSTWIN_MODE mode = {m.w, m.h, (int)SDL_BYTESPERPIXEL(m.format) * 8};
    if (mode.width <= 0 || mode.height <= 0 || mode.bitsPerPixel <= 0) return;
    for (const HOSTWIN_MODE& f : found)
      if (f.width == mode.width && f.height == mode.height && f.bitsPerPixel == mode.bitsPerPixel)
        return;
    found.push_back(mode);
  };
  int n = SDL_GetNumDisplayModes(0);
  for (int i = 0; i < n; ++i) {
    SDL_DisplayMode m;
    if (SDL_GetDisplayMode(0, i, &m) == 0) add(m);
  }
  // Some drivers (offscreen) list no usable mode; the desktop is one.
  SDL_DisplayMode desktop;
  if (found.empty() && SDL_GetDesktopDisplayMode(0, &desktop) == 0) {
    if (SDL_BYTESPERPIXEL(desktop.format) == 0) desktop.format = SDL_PIXELFORMAT_RGB888;
    add(desktop);
  }
  for (int i = 0; modes && i < capacity && i < (int)found.size(); ++i) modes[i] = found[i];
  return (int)found.size();
}

bool hostwin_SetFullscreen(HWND window, int width, int height, bool on) {
  if (!window) return true;
  Window* w = find(window);
  if (!w) return false;
  if (!w->sdl) return true;
  if (on) return SDL_SetWindowFullscreen(w->sdl, SDL_WINDOW_FULLSCREEN_DESKTOP) == 0;
  if (SDL_SetWindowFullscreen(w->sdl, 0) != 0) return false;
  if (width > 0 && height > 0) {
    SDL_SetWindowSize(w->sdl, width, height);
    SDL_SetWindowPosition(w->sdl, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
    w->width = width;
    w->height = height;
  }
  return true;
}

void hostwin_SetFocusHook(void (*hook)(bool active)) { g_focusHook.store(hook); }

void hostwin_Shutdown() {
  g_pending = PendingPresent{};  // its window goes now
  for (int i = 0; i < kMaxWindows; ++i)
    if (g_windows[i].live) retire(i);
  {
    std::lock_guard<std::mutex> hold(g_lock);
    g_queue.clear();
    g_quitPending = false;
    g_quitCode = 0;
    g_mouse = POINT{0, 0};
  }
  g_classes.clear();
  g_appActive = false;
  g_focus = nullptr;
  g_capture = nullptr;
  g_cursor = kArrow;
  g_cursorCount = 0;
  if (g_sdlTried.load()) {
    // Stop only what this layer started; SDL itself goes once no other
    // layer (audio, input) still uses it.
    if (g_hasVideo) {
      SDL_EnableScreenSaver();
      SDL_QuitSubSystem(SDL_INIT_VIDEO);
    } else if (g_hasEvents) {
      SDL_QuitSubSystem(SDL_INIT_EVENTS);
    }
    if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0) SDL_Quit();
  }
  g_sdlTried.store(false);
  g_hasVideo = false;
  g_hasEvents = false;
  g_headlessBoxes = true;
  g_screenless = false;
}

// ---- test hooks ------------------------------------------------------------

bool hostwin_TestPushEvent(const HOSTWIN_TEST_EVENT& event) {
  ensureSdl();
  if (!g_hasEvents) return false;
  Window* w = find(event.window);
  uint32_t id = w ? w->eventId : 0;
  SDL_Event e;
  std::memset(&e, 0, sizeof e);
  auto windowEvent = [&](Uint8 kind) {
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = id;
    e.window.event = kind;
  };
  switch (event.kind) {
    case HOSTWIN_TEST_QUIT: e.type = SDL_QUIT; break;
    case HOSTWIN_TEST_CLOSE: windowEvent(SDL_WINDOWEVENT_CLOSE); break;
    case HOSTWIN_TEST_FOCUS_GAINED: windowEvent(SDL_WINDOWEVENT_FOCUS_GAINED); break;
    case HOSTWIN_TEST_FOCUS_LOST: windowEvent(SDL_WINDOWEVENT_FOCUS_LOST); break;
    case HOSTWIN_TEST_MINIMIZED: windowEvent(SDL_WINDOWEVENT_MINIMIZED); break;
    case HOSTWIN_TEST_RESTORED: windowEvent(SDL_WINDOWEVENT_RESTORED); break;
    case HOSTWIN_TEST_EXPOSED: windowEvent(SDL_WINDOWEVENT_EXPOSED); break;
    case HOSTWIN_TEST_TEXT:
      e.type = SDL_TEXTINPUT;
      e.text.windowID = id;
      if (event.text) std::strncpy(e.text.text, event.text, sizeof e.text.text - 1);
      break;
    case HOSTWIN_TEST_KEY_DOWN:
    case HOSTWIN_TEST_KEY_UP:
      e.type = event.kind == HOSTWIN_TEST_KEY_DOWN ? SDL_KEYDOWN : SDL_KEYUP;
      e.key.windowID = id;
      e.key.state = event.kind == HOSTWIN_TEST_KEY_DOWN ? SDL_PRESSED : SDL_RELEASED;
      e.key.keysym.sym = event.key;
      break;
    case HOSTWIN_TEST_MOUSE_MOVE:
      e.type = SDL_MOUSEMOTION;
      e.motion.windowID = id;
      e.motion.x = event.x;
      e.motion.y = event.y;
      break;
    case HOSTWIN_TEST_BUTTON_DOWN:
    case HOSTWIN_TEST_BUTTON_UP:
      e.type = event.kind == HOSTWIN_TEST_BUTTON_DOWN ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
      e.button.windowID = id;
      e.button.button = (Uint8)event.button;
      e.button.state = event.kind == HOSTWIN_TEST_BUTTON_DOWN ? SDL_PRESSED : SDL_RELEASED;
      e.button.x = event.x;
      e.button.y = event.y;
      break;
    default: return false;
  }
  e.common.timestamp = SDL_GetTicks();
  return SDL_PushEvent(&e) == 1;
}

void hostwin_SetMessageBoxProvider(HOSTWIN_MSGBOX_PROVIDER provider) {
  g_boxProvider.store(provider);
}

bool hostwin_TestReadPixels(HWND window, uint32_t* argb, int width, int height) {
  Window* w = find(window);
  if (!w || !argb || width <= 0 || height <= 0) return false;
  if (g_screenless && w->sdl) {
    // What presentToSurface left in the window's surface.
    SDL_Surface* shown = SDL_GetWindowSurface(w->sdl);
    if (!shown || width > shown->w || height > shown->h) return false;
    if (SDL_MUSTLOCK(shown) && SDL_LockSurface(shown) != 0) return false;
    const bool ok = SDL_ConvertPixels(width, height, shown->format->format, shown->pixels, shown->pitch,
                                      SDL_PIXELFORMAT_ARGB8888, argb, width * 4) == 0;
    if (SDL_MUSTLOCK(shown)) SDL_UnlockSurface(shown);
    return ok;
  }
  if (!w->renderer) return false;
  SDL_Rect rect = {0, 0, width, height};
  return SDL_RenderReadPixels(w->renderer, &rect, SDL_PIXELFORMAT_ARGB8888, argb, width * 4) == 0;
}
