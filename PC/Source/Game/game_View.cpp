// The platform side of the views: their rectangles on the "SystemScreen"
// and the viewport of the active view.
#include "PC/Source/Game/game.h"

#include "PC/Source/3DEngine/DRender/DRender.h"
#include "Source/g_Log.h"
#include "Source/g_main.h"
#include "Source/g_view.h"

// Divides the system screen among one, two or four views and records each rectangle in both system
// units and display pixels. Each setup call first has ScreenSize refuse an empty screen, then lets
// Place fill the views. Activation copies a view's system rectangle into the single shared
// game_Viewport, so a view has to be set up first and activating another replaces it.
GAME_VIEWPORT game_Viewport;

namespace {

int ScreenSize(uint32_t* width, uint32_t* height, const char* caller) {
  *width = game_Globals.systemScreenWidth;
  *height = game_Globals.systemScreenHeight;
  // Place later divides by both sizes, so a zero has to stop the setup here.
  if (*width == 0 || *height == 0) {
    LOG_ERROR(caller, ": the screen has no size", nullptr);
    return 0;
  }
  return 1;
}


// A 2D coordinate on the display: edges are scaled, not sizes, so that
// neighbouring views share their edge pixel for pixel.
uint32_t ToDisplay(uint32_t v, uint32_t display, uint32_t system) {
  // The 64-bit product cannot wrap before the division, which rounds down.
  return uint32_t(uint64_t(v) * display / system);
}

void Place(GAME_VIEW* view, uint32_t number, uint32_t x, uint32_t y, uint32_t w, uint32_t h,
           uint32_t screenW, uint32_t screenH) {
  view->number = number;
  view->x = x;
  view->y = y;
  view->width = w;
  view->height = h;
  view->scaleX = static_cast<float>(w) / float(VIEW_VIRTUAL_WIDTH);
  view->scaleY = static_cast<float>(h) / float(VIEW_VIRTUAL_HEIGHT);
  view->screenScaleX = static_cast<float>(screenW) / float(VIEW_VIRTUAL_WIDTH);
  view->screenScaleY = static_cast<float>(screenH) / float(VIEW_VIRTUAL_HEIGHT);
  const uint32_t systemW = game_Globals.systemScreenWidth, systemH = game_Globals.systemScreenHeight;
  uint32_t displayW, displayH;
  view_DisplaySizePlatform(&displayW, &displayH);
  view->pixelX = ToDisplay(x, displayW, systemW);
  view->pixelY = ToDisplay(y, displayH, systemH);
  // With 480 system rows on 1079 display rows, halves of 240 give 539 and 1079 - 539 = 540,
  // leaving no row uncovered.
  view->pixelWidth = ToDisplay(x + w, displayW, systemW) - view->pixelX;
  view->pixelHeight = ToDisplay(y + h, displayH, systemH) - view->pixelY;
}

}  // namespace

void view_DisplaySizePlatform(uint32_t* width, uint32_t* height) {
  DRENDER_SCREEN screen{};
  // Without a usable renderer screen the system size stands in, making pixels equal system units.
  if (drender_GetScreen(&screen) && screen.width && screen.height) {
    *width = screen.width;
    *height = screen.height;
  } else {
    *width = game_Globals.systemScreenWidth;
    *height = game_Globals.systemScreenHeight;
  }
}

int view_SetupOnePlatform(GAME_VIEW* view) {
  uint32_t w, h;
  if (!ScreenSize(&w, &h, "view_SetupOnePlatform")) return 0;
  Place(view, 0, 0, 0, w, h, w, h);
  return 1;
}

int view_SetupTwoPlatform(GAME_VIEW* views) {
  uint32_t w, h;
  if (!ScreenSize(&w, &h, "view_SetupTwoPlatform")) return 0;
  const uint32_t top = h / 2;
  Place(&views[0], 1, 0, 0, w, top, w, h);
  // The lower view takes the odd row: a height of 481 splits into 240 and 241.
  Place(&views[1], 2, 0, top, w, h - top, w, h);
  return 1;
}

int view_SetupFourPlatform(GAME_VIEW* views) {
  uint32_t w, h;
  if (!ScreenSize(&w, &h, "view_SetupFourPlatform")) return 0;
  const uint32_t left = w / 2, top = h / 2;
  // Here the screen scale is taken from the quadrant, so it equals the view's own scale, unlike in
  // the two-view split.
  Place(&views[0], 1, 0, 0, left, top, left, top);
  Place(&views[1], 2, left, 0, w - left, top, w - left, top);
  Place(&views[2], 3, 0, top, left, h - top, left, h - top);
  Place(&views[3], 4, left, top, w - left, h - top, w - left, h - top);
  return 1;
}

int view_ActivatePlatform(GAME_VIEW* view) {
  game_Viewport = {1, view->x, view->y, view->width, view->height};
  return 1;
}

int view_DeactivatePlatform(GAME_VIEW*) {
  // Whichever view is active gets switched off; the rectangle stays but no longer matches.
  game_Viewport.active = 0;
  return 1;
}

int view_InfoGetPlatform(GAME_VIEW* view) {
  const GAME_VIEWPORT& v = game_Viewport;
  // Views are matched by rectangle, not by pointer or number.
  return v.active && v.x == view->x && v.y == view->y && v.width == view->width &&
         v.height == view->height;
}
