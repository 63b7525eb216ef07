// The main window: class, creation, message answers, the pump and the
// focus handling, and the frame around the game.
#include "PC/Source/Main/_Windows.h"

#include "Host/Time/HostTime.h"
#include "Host/Window/HostWindowPresent.h"
#include "PC/Source/Basic/Timer.h"
#include "PC/Source/Draw/Image.h"
#include "PC/Source/Input/_Input.h"
#include "Source/g_Log.h"
#include "Source/g_main.h"

namespace {

constexpr UINT kClassStyle = 0x803;
constexpr DWORD kWindowStyle = 0x82480000u;
constexpr UINT kExitBoxFlags = 0x40010;
// Length of each sleep in win_ProcessMessages while the application is inactive, so the waiting
// pump does not take a whole processor.
constexpr DWORD kInactiveWaitMs = 50;
constexpr DWORD kReactivateWaitMs = 1000;

// Set by win_CreateMainWindow and cleared by win_Run once the window is destroyed; null outside
// that span.
HWND g_window = nullptr;
HINSTANCE g_instance = nullptr;
// The application counts as active until the system says otherwise.
uint32_t g_active = 1;
// Sticky: closing, destroying, WM_QUIT and a failed restore set it, and only win_ClearQuit resets
// it. The pump reports it by returning 0.
uint32_t g_quit = 0;
uint32_t g_mode = WIN_MODE_DESKTOP;
// Only the pointer is kept, so the text must stay valid until win_Run shows it after the game
// function has returned.
const char* g_exitMessage = nullptr;
// Track that was playing when the focus was lost; 0 means there is none to restart.
uint32_t g_savedTrack = 0;
WIN_CD_HOOKS g_cd = {};
int (*g_restore)() = nullptr;
WIN_PAINT_HOOK g_paintHook = nullptr;
WIN_PAINT_OVERLAY g_paintOverlay = nullptr;

// The preference bit alone is not enough: all four hooks must be installed, since the callers
// below use them without further checks.
bool CdMusicOn() {
  return (game_Globals.prefs.soundFlags & PREFS_SOUND_CD_MUSIC) && g_cd.isPlaying &&
         g_cd.getPlayingTrack && g_cd.stop && g_cd.playTrack;
}

void EnterGameWindow() {
  ShowCursor(FALSE);
  SetCursor(nullptr);
  ShowWindow(g_window, SW_SHOWMAXIMIZED);
  SetFocus(g_window);
  SetCapture(g_window);  // one grab: SDL's grab does not fail by retrying
}

// Runs from the pump, not from the window procedure. Timers stop first, so neither the minimizing
// nor the CD calls count as timed game activity.
void Deactivated() {
  timer_PauseAll();
  ShowWindow(g_window, SW_SHOWMINIMIZED);
  if (CdMusicOn()) {
    // Storing 0 when nothing plays also wipes the track of an earlier focus loss, so Reactivated
    // does not start music that was silent this time.
    g_savedTrack = g_cd.isPlaying() == 1 ? g_cd.getPlayingTrack() : 0;
    if (g_savedTrack) g_cd.stop();
  }
  LOG_INFO("Application deactivated", nullptr, nullptr);
}

void Reactivated() {
  EnterGameWindow();
  // A missing hook counts as success. A failed restore does not return early: the quit flag is
  // set, the rest of the resume still runs, and win_ProcessMessages then returns 0.
  if (g_restore && !g_restore()) {
    LOG_CALLED_BY();
    g_quit = 1;
  }
  // The wait comes before timer_ResumeAll, so this second passes while the timers are still
  // paused.
  Sleep(kReactivateWaitMs);
  timer_ResumeAll();
  double seconds;
  uint32_t ticks;
  time_FrameStepGet(&seconds, &ticks);  // the pause is no game time
  if (CdMusicOn() && g_savedTrack) g_cd.playTrack(g_savedTrack, 1);
  LOG_INFO("Application reactivated", nullptr, nullptr);
}

// Builds a full window-sized frame, lets the overlay draw into it, presents it, and calls the
// paint hook last. Anything the hook draws itself therefore lands on top of the shown picture.
void PaintLauncher(HWND window) {
  const Image* bg = win_Launcher.background;
  if (!bg || !bg->pixels) return;
  // The window shows 32-bit pixels; the background is converted row by row.
  static uint32_t frame[WIN_LAUNCHER_WIDTH * WIN_LAUNCHER_HEIGHT];
  // The copied area is the smaller of picture and window. A larger background is cropped at the
  // right and bottom; a smaller one leaves the remaining pixels 0.
  const uint32_t w = bg->ulWidth < uint32_t(WIN_LAUNCHER_WIDTH) ? bg->ulWidth : uint32_t(WIN_LAUNCHER_WIDTH);
  const uint32_t h = bg->ulHeight < uint32_t(WIN_LAUNCHER_HEIGHT) ? bg->ulHeight : uint32_t(WIN_LAUNCHER_HEIGHT);
  for (uint32_t y = 0; y < WIN_LAUNCHER_HEIGHT; ++y)
    for (uint32_t x = 0; x < WIN_LAUNCHER_WIDTH; ++x) {
      uint32_t c = 0;
      if (x < w && y < h) {
        // Pixels are three bytes, blue first, and rows are pitch bytes apart. Bytes 10 20 30 (hex)
        // become 0xFF302010.
        const uint8_t* p = bg->pixels + y * bg->pitch + 3 * x;
        c = 0xFF000000u | (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0];
      }
      frame[y * WIN_LAUNCHER_WIDTH + x] = c;
    }
  if (g_paintOverlay) g_paintOverlay(frame, WIN_LAUNCHER_WIDTH, WIN_LAUNCHER_HEIGHT, WIN_LAUNCHER_WIDTH);
  hostwin_Present(window, frame, WIN_LAUNCHER_WIDTH, WIN_LAUNCHER_HEIGHT, WIN_LAUNCHER_WIDTH * 4,
                  HOSTWIN_XRGB8888);
  if (g_paintHook) g_paintHook(window);
}

}  // namespace

// The structure is copied, so the caller's may be temporary; null removes all four hooks at once.
void win_SetCdHooks(const WIN_CD_HOOKS* hooks) { g_cd = hooks ? *hooks : WIN_CD_HOOKS{}; }
void win_SetRestoreHook(int (*restore)()) { g_restore = restore; }
void win_SetPaintHook(WIN_PAINT_HOOK hook) { g_paintHook = hook; }
void win_SetPaintOverlay(WIN_PAINT_OVERLAY overlay) { g_paintOverlay = overlay; }
HWND win_GetMainWindow() { return g_window; }
uint32_t win_IsActive() { return g_active; }
uint32_t win_QuitRequested() { return g_quit; }
// The queued WM_QUIT must go as well as the flag, or the next win_ProcessMessages would read it
// and set g_quit again.
void win_ClearQuit() {
  MSG msg;
  while (PeekMessageA(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
  }
  g_quit = 0;
}
uint32_t win_SavedCdTrack() { return g_savedTrack; }

int win_SetExitMessage(const char* text) {
  g_exitMessage = text;
  return 1;
}

// Every value other than WIN_MODE_DESKTOP selects the game mode. The previous mode is returned so
// that a caller can switch back to it.
uint32_t win_SetAppMode(uint32_t mode) {
  const uint32_t previous = g_mode;
  g_mode = mode == WIN_MODE_DESKTOP ? WIN_MODE_DESKTOP : WIN_MODE_GAME;
  if (g_mode == WIN_MODE_DESKTOP) {
    ReleaseCapture();
    ShowCursor(TRUE);
    ShowWindow(g_window, SW_SHOWNORMAL);
  } else {
    EnterGameWindow();
  }
  return previous;
}

LRESULT CALLBACK win_WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_DESTROY:
      g_quit = 1;
      PostQuitMessage(0);
      return 0;
    case WM_PAINT:
      // The picture is drawn only in launcher mode. The default handler must still follow in both
      // modes, because it validates the update region; without that WM_PAINT would keep coming.
      if (g_mode == WIN_MODE_DESKTOP) PaintLauncher(window);
      return DefWindowProcA(window, message, wParam, lParam);
    // Closing only raises the flag. The window stays alive until the game function returns and
    // win_Run destroys it.
    case WM_CLOSE:
    case WM_QUIT:
      g_quit = 1;
      return 0;
    case WM_ACTIVATEAPP:
      // Only the state is recorded here; win_ProcessMessages notices the change after draining the
      // queue and does the pausing or resuming.
      g_active = wParam != 0;
      return 0;
    case WM_SETCURSOR:
      SetCursor(g_mode == WIN_MODE_DESKTOP ? LoadCursorA(nullptr, IDC_ARROW) : nullptr);
      return 0;
    // Answered without the default handler, which could otherwise act on them, for example by
    // starting a window move from WM_NCLBUTTONDOWN.
    case WM_NCMOUSEMOVE:
    case WM_NCLBUTTONDOWN:
    case WM_NCRBUTTONDOWN:
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
      return 0;
    case WM_CHAR:
      // The repeat count is the low 4 bits of lParam, as the game has always
      // read it (a count of 16 queues nothing).
      if (wParam & 0xFF)
        for (LPARAM n = lParam & 0xF; n > 0; --n) input_PushCharPlatform(static_cast<uint8_t>(wParam));
      return 0;
    case WM_SYSCOMMAND: {
      // The system uses the low four bits of a WM_SYSCOMMAND value itself, so they are masked off
      // before comparing: 0xF101 becomes 0xF100, SC_KEYMENU.
      const WPARAM command = wParam & 0xFFF0;
      if (command == SC_KEYMENU || command == SC_SCREENSAVE || command == SC_MONITORPOWER) return 0;
      return DefWindowProcA(window, message, wParam, lParam);
    }
    default:
      return DefWindowProcA(window, message, wParam, lParam);
  }
}

// On a focus loss g_active becomes 0 while remembered is 1, so Deactivated runs once and the loop
// polls every 50 ms. When g_active returns to 1, Reactivated runs and the loop ends.
int win_ProcessMessages() {
  uint32_t remembered = g_active;
  for (;;) {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      // WM_QUIT belongs to no window, so dispatching it would not reach win_WindowProc; the flag
      // has to be set here.
      if (msg.message == WM_QUIT) g_quit = 1;
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
    if (g_active != remembered) {
      // In launcher mode a focus change runs neither handler; the pump merely waits until the
      // application is active again.
      if (g_mode == WIN_MODE_GAME) {
        if (g_active) Reactivated();
        else Deactivated();
      }
      remembered = g_active;
    }
    if (g_active) break;
    Sleep(kInactiveWaitMs);
  }
  return g_quit ? 0 : 1;
}

int win_ProcessMessagesThunk() { return win_ProcessMessages(); }

int win_CreateMainWindow(HINSTANCE instance, int width, int height) {
  const int frameX = GetSystemMetrics(SM_CXFIXEDFRAME), frameY = GetSystemMetrics(SM_CYFIXEDFRAME);
  // The size asked for is the inner area, so a frame is added on both sides: 512 wide with a
  // 3-pixel frame gives 518.
  const int outerW = width + 2 * frameX, outerH = height + 2 * frameY;
  // Centred, but never left of or above the screen when it is smaller.
  int x = (GetSystemMetrics(SM_CXSCREEN) - outerW) / 2 - frameX;
  int y = (GetSystemMetrics(SM_CYSCREEN) - outerH) / 2 - frameY;
  if (x < 0) x = 0;
  if (y < 0) y = 0;
  g_window = CreateWindowExA(0, WIN_CLASS_NAME, WIN_CLASS_NAME, kWindowStyle, x, y, outerW, outerH,
                             nullptr, nullptr, instance, nullptr);
  if (!g_window) {
    LOG_ERROR("Couldn't create window", nullptr, nullptr);
    return 0;
  }
  // The priority requests of the original values are not valid ones; none
  // are made.
  return 1;
}

int win_ShowMainWindow() {
  ShowWindow(g_window, SW_SHOWNORMAL);
  BringWindowToTop(g_window);
  SetForegroundWindow(g_window);
  SetFocus(g_window);
  // Sends the pending WM_PAINT directly, so the launcher picture appears before win_Run enters the
  // game function.
  UpdateWindow(g_window);
  return 1;
}

// Returns the game function's result, or 0 when setup fails; each failure undoes the steps already
// done. The game runs on this thread and must pump messages through win_ProcessMessages.
int win_Run(HINSTANCE instance, WIN_GAME_FUNCTION game, void* argument) {
  g_exitMessage = nullptr;
  g_instance = instance;
  LOG_INFO("Registering window class", nullptr, nullptr);
  WNDCLASSA wc = {};
  wc.style = kClassStyle;
  wc.lpfnWndProc = win_WindowProc;
  wc.hInstance = instance;
  wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  wc.lpszMenuName = WIN_CLASS_NAME;
  wc.lpszClassName = WIN_CLASS_NAME;
  if (!RegisterClassA(&wc)) {
    LOG_ERROR("Couldn't register class '", WIN_CLASS_NAME, "'");
    return 0;
  }
  // Loaded before the window exists, because the first paint already reads the background.
  if (win_LoadLauncherGraphics(instance) != 1) {
    UnregisterClassA(WIN_CLASS_NAME, instance);
    return 0;
  }
  if (win_CreateMainWindow(instance, WIN_LAUNCHER_WIDTH, WIN_LAUNCHER_HEIGHT) != 1) {
    win_FreeLauncherGraphics();
    UnregisterClassA(WIN_CLASS_NAME, instance);
    return 0;
  }
  win_ShowMainWindow();
  const int result = game(argument);
  if (g_exitMessage) {
    ShowWindow(g_window, SW_HIDE);
    MessageBoxA(g_window, g_exitMessage, "KvollTrenbok Error!", kExitBoxFlags);
  }
  ShowWindow(g_window, SW_HIDE);
  // Destroying the window runs WM_DESTROY, which sets g_quit and posts WM_QUIT. A program that
  // calls win_Run again needs win_ClearQuit in between.
  if (!DestroyWindow(g_window)) LOG_ERROR("Couldn't destroy window", nullptr, nullptr);
  g_window = nullptr;
  win_FreeLauncherGraphics();
  // Must follow DestroyWindow: a class cannot be unregistered while a window of it exists.
  if (!UnregisterClassA(WIN_CLASS_NAME, instance))
    LOG_ERROR("Couldn't unregister class '", WIN_CLASS_NAME, "'");
  return result;
}
