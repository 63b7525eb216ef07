// The launcher's loader: the "Loaded: " percentage counted up over at least
// 1.5 s by a thread of its own, the small "Device Setup" button dialog beside
// it, and the device setup and render setup dialogs.
#pragma once

#include <atomic>
#include <cstdint>

#include "Host/Window/HostDialog.h"
#include "Host/Window/HostWindow.h"

// 1 when "-setup" was given: the device setup opens at every start.
extern std::atomic<uint32_t> loader_SetupSwitch;

typedef int (*LOADER_WORK)(void* argument);
typedef int (*LOADER_SETUP)(HINSTANCE instance, HWND parent);

// Runs work on the loader thread while the launcher shows the percentage;
// offers the button dialog, or the setup at once when a device or the
// language is not chosen or "-setup" was given. Returns the work's result
// (none: 1), or 0 when the thread could not start or the setup failed or
// was left with "&Quit". Without a desktop the button dialog is skipped
// and the setup keeps the stored choices.
int loader_Run(HINSTANCE instance, HWND window, LOADER_WORK work, void* argument, LOADER_SETUP setup);
// Shows min(percent, 100 × elapsed / 1.5 s) and asks the launcher for a
// repaint when that changed. 1.
int loader_SetProgress(int32_t percent);
// The shown percentage (-1 before the first loader_Run).
int32_t loader_ShownPercent();
// "Loaded: nn%" in white at (4, 32) of the launcher picture (rows of
// 32-bit pixels); nothing at 100.
void loader_PaintPercent(uint32_t* pixels, uint32_t width, uint32_t height, uint32_t pitchPixels);

// The device setup dialog: 1 for "&Start game", 0 for "&Quit" or a failure.
// Without a desktop it is skipped: every unchosen entry of a list that has
// names becomes its first, and it fails only when the 3D device, sound or
// language list is empty.
int setup_ShowDeviceDialog(HINSTANCE instance, HWND parent);
// The render setup dialog: 1 for "&Ok", 0 for "&Cancel" or a failure.
int setup_ShowRenderDialog(HWND parent);
// The setup dialog's online services: the bug report form and the
// best-times upload (the program gives them); none: the buttons only log.
void setup_SetOnlineServices(int32_t (*bugReport)(), int32_t (*highscoreUpload)());

// Localises a setup dialog from the chosen language's pack (nothing when
// no language is installed); a pack that cannot be applied is logged and
// shown in message box failureBox, and the dialog keeps its own texts.
void setup_LocaliseDialog(HOSTDLG dialog, uint32_t failureBox);

// The dialog templates (for the tests and the dialogs of the online
// services, which use the same layer).
extern const HOSTDLG_TEMPLATE setup_ButtonDialog;   // 110
extern const HOSTDLG_TEMPLATE setup_DeviceDialog;   // 109
extern const HOSTDLG_TEMPLATE setup_RenderDialog;   // 103

// The web addresses of the product and the maker (settings "AddressProduct"
// and "AddressMaker"), and the pages under the product's address.
#define SETUP_PAGE_FAQ "faq.html"
#define SETUP_PAGE_RANKING "worldrankings.html"

// Tests: the loader's clock (seconds) and its wait (milliseconds), none
// for the real ones; restarts the count-up at the clock's present time.
void loader_SetClock(double (*now)(), void (*wait)(uint32_t ms));
