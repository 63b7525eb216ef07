// The menus on the platform: their texts, strings, rectangles and pictures
// through the font layer and the 2D layer, the screens' text handles and
// pictures, the background, the frame (background and menu cars through
// the front-end pass, then the 2D layers), the menu samples, the fonts of
// the menus and their input.
#pragma once

#include <cstdint>

#include "PC/Source/Input/InputState.h"

// Installs the menus' platform hooks. readInput fills the menu input of a
// frame; none reads the devices through the player's control layout.
// frameStep gives the frame steps; none takes them from the game clock.
void menu_PlatformInstall(int (*readInput)(INPUT_STATE* input) = nullptr,
                          int (*frameStep)(double* seconds, uint32_t* units) = nullptr);
void menu_PlatformUninstall();
// Clears the 2D layer's lists for a new frame.
int menu_PlatformReset();
// Presents one frame: the background and the front-end pass behind the 2D
// layers, then the flip.
int menu_PlatformRedraw();
// The picture handle of a menu image slot (none when not loaded).
struct GFX_HANDLE_PC;
GFX_HANDLE_PC* menu_PlatformImage(uint32_t id);

// The name of the current language pack (none when none is installed).
const char* menu_PlatformLanguageName();

// The menus as the event logic starts them: the platform hooks, the
// screens' handlers and layouts (with the title music and the typed
// characters of the name screen), then menu_Init. 1, or 0 after a report.
int menu_PlatformInit(int (*readInput)(INPUT_STATE* input) = nullptr,
                      int (*frameStep)(double* seconds, uint32_t* units) = nullptr);
// One menu run from a screen id: the mode word goes in (the result the
// script set before) and comes back as the screens left it. menu_Run's result.
int menu_PlatformRun(uint32_t screen, uint32_t* modeWord);
