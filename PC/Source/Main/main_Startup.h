// The program's run: the entry point's steps around the main window, the
// search for the data root, and the global start-up and shut-down of the
// platform layer around the game's main function.
#pragma once

#include <cstdint>

#include "Host/Window/HostWindow.h"

enum { MAIN_ARG_SLOTS = 64, MAIN_ARG_SIZE = 256 };

// The command line after the program name: the word count, the words in
// their slots and the pointers game_Main receives. Words beyond the 64th,
// and words of 256 characters or more, are dropped with a warning.
struct MAIN_ARGS {
  uint32_t count;
  char words[MAIN_ARG_SLOTS][MAIN_ARG_SIZE];
  char* pointers[MAIN_ARG_SLOTS];
};
extern MAIN_ARGS main_Args;

// Fills main_Args from the words (none for an empty list); a word equal to
// "-setup" in any case sets loader_SetupSwitch. Returns the word count.
uint32_t main_SetArgs(int32_t count, const char* const* words);

// The folder holding the game data: "<CD>/Kvoll\" of the CD named by
// "CD_Path" or of the first mounted CD that holds "Kvoll\Data\KvollTrenbok.DTA"
// (stored as "CD_Path"), else ".\" when the working folder holds the main
// package, else none. "CD_Path" holds a mount folder.
const char* main_FindDataRoot();
// Whether root is a CD root as main_FindDataRoot returns it.
int main_RootIsCd(const char* root);

// The callback of win_Run: the platform start-up, then game_Main with the
// command-line words and the program's services (main_GlobalShutdown at
// its end). -1 when the start-up failed.
int main_CallGameMain(void* argument);
// The strings step of the game's start-up: the progress file, the chosen
// language's strings, the clamps, units and the music volume. 1 or 0.
int main_StringsLoad();
// The game's cut-scene entries of the event platform: the champagne's data
// and the cut-scene player on the menus' input.
struct EVENT_PLATFORM;
void main_CutScenePlatformSet(EVENT_PLATFORM* platform);

// The platform layer's start-up, called once by the game's preference
// loading; 1, or 0 after the failing step has been reported. Shut-down is
// safe after a failure at any step.
int main_GlobalInit();
int main_GlobalShutdown();

// The configured display size to the nearest of the (width, height) pairs
// (closed by a zero width): raised to at least 640x480, then the mode whose
// area differs least (strictly less than 100000 pixels and than every
// earlier mode); unchanged when none comes that close.
void main_ChooseDisplaySize(const uint16_t* modes, uint16_t* width, uint16_t* height);
// The display flags of the configured depth and graphics flags.
uint32_t main_DisplayFlags(uint32_t renderDepth, uint32_t gfxFlags);
// The filter mode of the graphics flags: 5 trilinear, 4 mipmaps, else 3.
uint32_t main_FilterMode(uint32_t gfxFlags);

// The whole program from the entry point: log, global state, file objects,
// data root and main package, command line, the window with the game inside
// it, and the clean-up down to "Program closed. Logging ended". The process
// exit code: 0 when the game ran and ended normally, 1 for every failure.
int main_WinMain(HINSTANCE instance, int32_t count, const char* const* words);

// Tests: a hook asked before each numbered step of main_GlobalInit (1..18);
// a zero answer fails that step. None: every step runs.
void main_SetInitStepHook(int (*hook)(int step));
