// Movies on the game's screen: the logo movies at start-up, the closing
// movie, and the player that shows one movie full screen with its sound
// until it ends or a key ends it.
#pragma once

#include <cstdint>

enum { INTRO_LOGO_MOVIES = 4, INTRO_MOVIE_NAME_SIZE = 128 };

// "Data\Publishers\Primary.bik", "Data\Publishers\Secondary.bik",
// "Data\Movies\ULVO.bik", "Data\Movies\KT.bik".
extern const char intro_LogoMovies[INTRO_LOGO_MOVIES][INTRO_MOVIE_NAME_SIZE];
#define INTRO_EXTRO_MOVIE "Data\\Movies\\Extro.BIK"

// The logo movies in order (none in network-client mode), each from the
// working folder, else under the data root, else skipped. 1.
int intro_PlayLogoMovies();
// The closing movie. 1.
int intro_PlayExtro();
// Plays one movie (a game path): nothing when graphics flags bit 14 is
// clear; the sound at the music volume (silent with "No sound"); Escape,
// Enter, keypad Enter or Space ends it. 1 when it played or was skipped
// for a reason the log names, 0 when the file could not be opened.
int intro_PlayMovie(const char* name);

// What the player draws on: by default the render device's back buffer,
// the flip and the input keys. Tests install their own.
enum INTRO_PIXELS { INTRO_PIXELS_565, INTRO_PIXELS_555, INTRO_PIXELS_8888, INTRO_PIXELS_OTHER };
struct INTRO_SCREEN {
  // The back buffer locked for writing; 0 when it cannot be had.
  int (*lock)(void** pixels, uint32_t* pitch, uint32_t* width, uint32_t* height, INTRO_PIXELS* format);
  void (*unlock)();
  void (*flip)();
  void (*clear)();
  // Reads the input and pumps the window's messages; 1 when one of the
  // movie's end keys was newly pressed or the program is asked to quit.
  int (*endPressed)();
  // Seconds of a monotonic clock, and a short sleep.
  double (*now)();
  void (*sleep)(uint32_t ms);
};
// none restores the render device's.
void intro_SetScreen(const INTRO_SCREEN* screen);
// How many tries a lock gets before the movie is left.
enum { INTRO_LOCK_TRIES = 10 };
