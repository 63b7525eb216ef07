// The platform side of the race: the player array's allocation and release,
// the 2D layer's start for a race (declared with the player record in
// Source/g_gamelogic.h), and the views' pixel rectangles on the
// "SystemScreen" and the viewport of the active view.
#pragma once

#include <cstdint>

struct GAME_VIEW;

// The viewport of the active view, in "SystemScreen" pixels.
struct GAME_VIEWPORT {
  uint32_t active;  // 1 while a view is active
  uint32_t x, y, width, height;
};
extern GAME_VIEWPORT game_Viewport;

// Lay views out on the "SystemScreen": one full-screen view (number 0),
// two halves (views[0] top, views[1] bottom, numbers 1 and 2) or four
// quadrants (views[0..3]: top left, top right, bottom left, bottom right,
// numbers 1..4), with their scales in pixels per virtual unit, and each
// view's rectangle on the display from the screen of drender_GetScreen
// (the 2D rectangle scaled by display width / SystemScreen width and
// display height / SystemScreen height; without a display mode the two are
// the same). 1, or 0 after a report when the SystemScreen has no size.
int view_SetupOnePlatform(GAME_VIEW* view);
// The display's size in device pixels, in which the 3D pass projects; the
// SystemScreen's size when no display mode is set.
void view_DisplaySizePlatform(uint32_t* width, uint32_t* height);
int view_SetupTwoPlatform(GAME_VIEW* views);
int view_SetupFourPlatform(GAME_VIEW* views);
// The viewport follows the active view. 1.
int view_ActivatePlatform(GAME_VIEW* view);
int view_DeactivatePlatform(GAME_VIEW* view);
// The platform's information on the active view: 1 when the viewport is
// that view's rectangle.
int view_InfoGetPlatform(GAME_VIEW* view);
