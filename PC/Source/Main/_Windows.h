// The program's one top-level window: the 512×384 launcher with its
// composed background picture, then the game's full-screen window; its
// message answers, the pump the game calls at every input read, the pause
// and resume around losing and regaining the focus, and the stored fatal
// message shown after the game.
#pragma once

#include <cstdint>

#include "Host/Window/HostWindow.h"

struct Image;

enum { WIN_LAUNCHER_WIDTH = 512, WIN_LAUNCHER_HEIGHT = 384, WIN_ADDRESS_SIZE = 512 };
enum { WIN_MODE_GAME = 0, WIN_MODE_DESKTOP = 1 };

#define WIN_CLASS_NAME "KvollTrenbok_v0.2"

// The launcher pictures.  Bitmaps are images in the window's own format
// (IMAGE_BGR24, rows of whole pixels); each may be none.
struct WIN_LAUNCHER {
  Image* background;  // the composed background
  Image* makerLogo;
  Image* productLogo;
  Image* primaryLogo;
  Image* secondaryLogo;
  char primaryAddress[WIN_ADDRESS_SIZE];
  char secondaryAddress[WIN_ADDRESS_SIZE];
};
extern WIN_LAUNCHER win_Launcher;

// The CD calls of the focus handling.  The CD player installs them; without
// them a focus change touches no music.
struct WIN_CD_HOOKS {
  int (*isPlaying)();
  uint32_t (*getPlayingTrack)();
  int (*stop)();
  int (*playTrack)(uint32_t track, int loop);
};
void win_SetCdHooks(const WIN_CD_HOOKS* hooks);
// The 3D engine's restore of lost surfaces after the focus returns (1 ok).
void win_SetRestoreHook(int (*restore)());
// Called after the launcher picture is shown (the loader's percentage).
typedef void (*WIN_PAINT_HOOK)(HWND window);
void win_SetPaintHook(WIN_PAINT_HOOK hook);
// Draws over the launcher picture (rows of 32-bit pixels) before it is
// shown: the loader's percentage.
typedef void (*WIN_PAINT_OVERLAY)(uint32_t* pixels, uint32_t width, uint32_t height, uint32_t pitchPixels);
void win_SetPaintOverlay(WIN_PAINT_OVERLAY overlay);

typedef int (*WIN_GAME_FUNCTION)(void* argument);
int win_Run(HINSTANCE instance, WIN_GAME_FUNCTION game, void* argument);
HWND win_GetMainWindow();
uint32_t win_SetAppMode(uint32_t mode);
// 1 to go on, 0 once the quit flag is set.  Does not return while the
// application is inactive (network play stops while the window has no focus).
int win_ProcessMessages();
int win_ProcessMessagesThunk();
int win_SetExitMessage(const char* text);
int win_CreateMainWindow(HINSTANCE instance, int width, int height);
int win_ShowMainWindow();
LRESULT CALLBACK win_WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// The window's state, for the shell and the tests.
uint32_t win_IsActive();
uint32_t win_QuitRequested();
// Forgets a quit of a main window that is gone (its messages included),
// for a program that opens the main window again.
void win_ClearQuit();
uint32_t win_SavedCdTrack();

// ---- launcher pictures ----
int win_LoadLauncherGraphics(HINSTANCE instance);
void win_FreeLauncherGraphics();
// Blends a logo (IMAGE_ABGR32) onto a background (IMAGE_BGR24) at x, y:
// each colour byte becomes (bg × (255 − A) + logo × A) >> 8.  0 (nothing
// drawn) when the formats are others or the logo does not fit.
int win_BlendImage(const Image* logo, Image* background, int32_t x, int32_t y);
// The same over a solid colour, in place: the image becomes IMAGE_BGR24
// with rows of (width × 3 + 3) & ~3 bytes.
int win_FlattenImage(Image* image, uint8_t red, uint8_t green, uint8_t blue);
// Places one logo left of the cursor along the bottom edge and moves the
// cursor; 0 when it does not fit (skipped, the cursor stays).
int win_PlaceLogo(const Image* logo, Image* background, int32_t* cursor);
