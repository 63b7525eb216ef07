// The Win32 window calls the game makes: window classes, top-level windows,
// the message queue and its pump, cursor and mouse capture, and message
// boxes, over SDL2.
//
// Window handles are identifiers of our own (slot and generation), never
// pointers: a destroyed or stale handle is refused by every call.  One
// message queue serves the program; PostMessageA may be called from any
// thread, every other call belongs to the main thread.
//
// SDL events become messages when the queue is pumped (PeekMessageA):
//   SDL quit, window close         WM_CLOSE to the window (every window on quit)
//   focus gained/lost, minimised,  WM_ACTIVATEAPP wParam 1/0 to every window,
//   restored                       once per change of the application state;
//                                  the focus coming back also ends a minimise
//   text input (UTF-8)             WM_CHAR per character as Latin-1 (code
//                                  points above 0xFF are dropped), lParam 1
//   key down/up                    WM_KEYDOWN/WM_KEYUP with a virtual-key code
//   mouse motion and buttons       WM_MOUSEMOVE, WM_LBUTTONDOWN/UP, WM_RBUTTONDOWN/UP
//   window exposed                 WM_PAINT
// With no video at all (SDL cannot start) windows are headless handles and
// the queue still works.
#pragma once

#include <cstdint>

#include "Host/Common/HostWinTypes.h"

#ifndef WINAPI
#define WINAPI
#endif
#ifndef CALLBACK
#define CALLBACK
#endif

typedef uintptr_t WPARAM;
typedef intptr_t LPARAM;
typedef intptr_t LRESULT;
typedef uint16_t ATOM;
typedef const char* LPCSTR;

struct HINSTANCE__;
typedef HINSTANCE__* HINSTANCE;
struct HICON__;
typedef HICON__* HICON;
struct HCURSOR__;
typedef HCURSOR__* HCURSOR;
struct HBRUSH__;
typedef HBRUSH__* HBRUSH;
struct HMENU__;
typedef HMENU__* HMENU;

typedef LRESULT(CALLBACK* WNDPROC)(HWND, UINT, WPARAM, LPARAM);

#define LOWORD(l) ((WORD)(((uintptr_t)(l)) & 0xFFFF))
#define HIWORD(l) ((WORD)((((uintptr_t)(l)) >> 16) & 0xFFFF))
#define MAKELPARAM(lo, hi) ((LPARAM)(DWORD)(((WORD)(lo)) | (((DWORD)(WORD)(hi)) << 16)))
#define MAKEINTRESOURCEA(i) ((LPCSTR)(uintptr_t)(WORD)(i))

// ---- window classes ----------------------------------------------------

// Class styles (the game passes 0x803).
#define CS_VREDRAW 0x0001
#define CS_HREDRAW 0x0002
#define CS_SAVEBITS 0x0800

struct WNDCLASSA {
  UINT style;
  WNDPROC lpfnWndProc;
  int cbClsExtra;
  int cbWndExtra;
  HINSTANCE hInstance;
  HICON hIcon;
  HCURSOR hCursor;
  HBRUSH hbrBackground;
  LPCSTR lpszMenuName;
  LPCSTR lpszClassName;
};

// Registers a class by name (compared without regard to case); the record's
// strings are copied.  Returns a non-zero atom, or 0 for a missing name or
// procedure or a name already registered.
ATOM WINAPI RegisterClassA(const WNDCLASSA* wndClass);
// Fails while windows of the class exist or when the class is unknown.
BOOL WINAPI UnregisterClassA(LPCSTR className, HINSTANCE instance);

// ---- windows -----------------------------------------------------------

// Window styles (the game passes 0x82480000).  A popup without a caption
// becomes a borderless SDL window; WS_VISIBLE shows it at creation.
#define WS_POPUP 0x80000000u
#define WS_VISIBLE 0x10000000u
#define WS_CLIPCHILDREN 0x02000000u
#define WS_CAPTION 0x00C00000u
#define WS_DLGFRAME 0x00400000u
#define WS_SYSMENU 0x00080000u

#define CW_USEDEFAULT ((int)0x80000000)

// Creates a window of a registered class.  x and y are desktop coordinates
// (CW_USEDEFAULT centres); width and height the outer size, which equals the
// client size because our windows have no frame (GetSystemMetrics 7 and 8
// give 0).  Returns 0 when the class is unknown or the size is not positive.
HWND WINAPI CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style,
                            int x, int y, int width, int height, HWND parent, HMENU menu,
                            HINSTANCE instance, LPVOID param);
// Sends WM_DESTROY to the window procedure, then closes the window; its
// handle is stale from then on and its queued messages are dropped.
BOOL WINAPI DestroyWindow(HWND window);

#define SW_HIDE 0
#define SW_SHOWNORMAL 1
#define SW_SHOWMINIMIZED 2
#define SW_SHOWMAXIMIZED 3
#define SW_SHOW 4
#define SW_MINIMIZE 5
#define SW_RESTORE 6

// Returns whether the window was visible before the call.
BOOL WINAPI ShowWindow(HWND window, int command);
BOOL WINAPI BringWindowToTop(HWND window);
BOOL WINAPI SetForegroundWindow(HWND window);
// Returns the window that had the keyboard focus, or 0.
HWND WINAPI SetFocus(HWND window);
// Sends WM_PAINT to the window procedure at once when the window needs
// painting (shown or exposed since its last paint).
BOOL WINAPI UpdateWindow(HWND window);
BOOL WINAPI IsWindow(HWND window);

#define SM_CXSCREEN 0
#define SM_CYSCREEN 1
#define SM_CXFIXEDFRAME 7
#define SM_CYFIXEDFRAME 8

// 0/1: the desktop size (0 when no video); 7/8: the frame, always 0.
int WINAPI GetSystemMetrics(int index);

// ---- messages ----------------------------------------------------------

// Message numbers are our own; the game compares them only by name.  Values
// below WM_USER are reserved for the host.

#define WM_NULL 0x0000
#define WM_DESTROY 0x0002
#define WM_PAINT 0x0003
#define WM_CLOSE 0x0004
#define WM_QUIT 0x0005
#define WM_ACTIVATEAPP 0x0006
#define WM_SETCURSOR 0x0007
#define WM_NCMOUSEMOVE 0x0008
#define WM_NCLBUTTONDOWN 0x0009
#define WM_NCRBUTTONDOWN 0x000A
#define WM_KEYDOWN 0x000B
#define WM_KEYUP 0x000C
#define WM_CHAR 0x000D
#define WM_SYSCOMMAND 0x000E
#define WM_MOUSEMOVE 0x000F
#define WM_LBUTTONDOWN 0x0010
#define WM_LBUTTONUP 0x0011
#define WM_RBUTTONDOWN 0x0012
#define WM_RBUTTONUP 0x0013
#define WM_USER 0x0400

// WM_SYSCOMMAND commands, compared on wParam & 0xFFF0.
#define SC_KEYMENU 0xF100
#define SC_SCREENSAVE 0xF140
#define SC_MONITORPOWER 0xF170

// Mouse message wParam bits.
#define MK_LBUTTON 0x0001
#define MK_RBUTTON 0x0002

// Virtual-key codes of WM_KEYDOWN/WM_KEYUP (letters 'A'..'Z' and digits
// '0'..'9' are their own ASCII codes).
#define VK_BACK 0x08
#define VK_TAB 0x09
#define VK_RETURN 0x0D
#define VK_SHIFT 0x10
#define VK_CONTROL 0x11
#define VK_MENU 0x12
#define VK_ESCAPE 0x1B
#define VK_SPACE 0x20
#define VK_LEFT 0x25
#define VK_UP 0x26
#define VK_RIGHT 0x27
#define VK_DOWN 0x28
#define VK_DELETE 0x2E
#define VK_F1 0x70
#define VK_F12 0x7B

struct MSG {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  DWORD time;  // milliseconds of timeGetTime's clock when queued
  POINT pt;
};

#define PM_NOREMOVE 0x0000
#define PM_REMOVE 0x0001

// Pumps SDL events into the queue, then takes the first message matching
// the filter (window 0 = any, range 0..0 = any).  WM_QUIT comes once the
// queue holds nothing else; a window that needs painting gets WM_PAINT
// when nothing else waits.  Returns FALSE when nothing matches.
BOOL WINAPI PeekMessageA(MSG* msg, HWND window, UINT filterMin, UINT filterMax, UINT removeFlags);
// Printable characters come from SDL's text input; for WM_KEYDOWN of
// Backspace, Tab, Return and Escape this queues WM_CHAR 8, 9, 13 or 27 as
// the next message.  Returns TRUE for key messages.
BOOL WINAPI TranslateMessage(const MSG* msg);
// Calls the procedure of the message's window; 0 for a stale window.
LRESULT WINAPI DispatchMessageA(const MSG* msg);
// Makes PeekMessageA return WM_QUIT with wParam = exitCode.
void WINAPI PostQuitMessage(int exitCode);
// Thread-safe: queues the message behind those already queued.  FALSE for
// a stale window.  A null window queues a message for the program that
// DispatchMessageA ignores.
BOOL WINAPI PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Calls the window procedure directly; called from another thread it
// queues the message instead (as PostMessageA) and returns 0.
LRESULT WINAPI SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// WM_CLOSE destroys the window; WM_PAINT marks it painted; anything else 0.
LRESULT WINAPI DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// ---- cursor and capture ------------------------------------------------

#define IDC_ARROW MAKEINTRESOURCEA(1)

// IDC_ARROW gives the arrow cursor; other names give 0.
HCURSOR WINAPI LoadCursorA(HINSTANCE instance, LPCSTR name);
// Returns the previous cursor; 0 hides the pointer over our windows.
HCURSOR WINAPI SetCursor(HCURSOR cursor);
// Raises or lowers the display count; the pointer shows while it is >= 0.
int WINAPI ShowCursor(BOOL show);
// Grabs the mouse into the window (one call); returns the previous owner.
HWND WINAPI SetCapture(HWND window);
BOOL WINAPI ReleaseCapture();
HWND WINAPI GetCapture();

// ---- message boxes -----------------------------------------------------

#define MB_OK 0x00000000u
#define MB_OKCANCEL 0x00000001u
#define MB_YESNOCANCEL 0x00000003u
#define MB_YESNO 0x00000004u
#define MB_ICONHAND 0x00000010u
#define MB_ICONSTOP MB_ICONHAND
#define MB_ICONERROR MB_ICONHAND
#define MB_ICONQUESTION 0x00000020u
#define MB_ICONEXCLAMATION 0x00000030u
#define MB_ICONWARNING MB_ICONEXCLAMATION
#define MB_ICONINFORMATION 0x00000040u
#define MB_TOPMOST 0x00040000u

#define IDOK 1
#define IDCANCEL 2
#define IDYES 6
#define IDNO 7

// Shows a modal box (texts are Latin-1) and returns the button pressed.
// Without video, or with the dummy/offscreen drivers, the text goes to
// stderr and the default (first) button is returned.  A test may install
// an answer provider instead (HostWindowTest.h).
int WINAPI MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type);
