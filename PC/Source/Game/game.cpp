// The platform side of the race: player array, 2D layer start and the
// views' rectangles on the "SystemScreen".
#include "PC/Source/Game/game.h"

#include <cstring>

#include "PC/Source/Input/InputState.h"
#include "PC/Source/Main/main_Databases.h"
#include "Source/g_Log.h"
#include "Source/g_Memory.h"
#include "Source/g_String.h"
#include "Source/g_gamelogic.h"
#include "Source/g_main.h"
#include "Source/g_view.h"

// Service of the 2D layer.
int gfx_InitPlatform();

GAME_VIEWPORT game_Viewport;

namespace {

// The layout named by the "GameControlLayout" preference, else the built-in
// one; its name is copied back into the preference. None when neither exists.
CONTROL_LAYOUT* PreferredLayout() {
  char* pref = game_Globals.prefs.controlLayout;
  CONTROL_LAYOUT* layout = ctrl_Find(pref);
  if (!layout) {
    const char* fallback = ctrl_GetDefaultName();
    if (fallback) layout = ctrl_Find(fallback);
  }
  if (!layout) return nullptr;
  // At most 31 characters and the terminator.
  string_CopyN(pref, layout->name, PREFS_LAYOUT_NAME_SIZE + 1);
  return layout;
}

// Gives a half-made array back: its devices on again, the slot empty.
void AllocUndo(CAR** players) {
  mem_Free(*players);
  *players = nullptr;
  di_EnableAllDevices();
}

int ScreenSize(uint32_t* width, uint32_t* height, const char* caller) {
  *width = game_Globals.systemScreenWidth;
  *height = game_Globals.systemScreenHeight;
  if (*width == 0 || *height == 0) {
    LOG_ERROR(caller, ": the screen has no size", nullptr);
    return 0;
  }
  return 1;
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
}

}  // namespace

int game_PlayersAllocPlatform(CAR** players, uint32_t n) {
  if (*players) {
    LOG_WARNING("Player array already allocated, must free first", nullptr, nullptr);
    mem_Free(*players);
    *players = nullptr;
  }
  if (n > 0) {
    if (n > GAME_MAX_CARS) {
      LOG_ERROR("Too many cars for the player array", nullptr, nullptr);
      return 0;
    }
    const uint32_t size = n * static_cast<uint32_t>(sizeof(CAR));
    CAR* cars = static_cast<CAR*>(mem_Alloc(nullptr, size, alignof(CAR)));
    if (!cars) {
      LOG_ERROR("Couldn't alloc mem for players!", nullptr, nullptr);
      return 0;
    }
    mem_Set(cars, 0, size);
    *players = cars;
    di_DisableAllDevices();
    for (uint32_t i = 0; i < n; ++i) {
      CAR* car = &cars[i];
      car->physics.carData = main_Databases.cars;
      if (car->controller == CAR_HUMAN) {
        CONTROL_LAYOUT* layout = PreferredLayout();
        if (!layout) {
          LOG_CALLED_BY();
          AllocUndo(players);
          return 0;
        }
        car->input.layout = layout;
        ctrl_EnableLayoutDevices(layout);
      }
      car->cameraPreference = game_Globals.prefs.viewMode & 0xFFu;
    }
  }
  if (game_Globals.flags & GAME_FLAG_LOBBY_OPTION1) {
    CONTROL_LAYOUT* layout = PreferredLayout();
    if (!layout) {
      LOG_CALLED_BY();
      if (*players) AllocUndo(players);
      return 0;
    }
    if (game_Globals.menuInputRecord) {
      game_Globals.menuInputRecord->layout = layout;
      game_Globals.menuInput = game_Globals.menuInputRecord;
    }
  }
  return 1;
}

int game_PlayersFreePlatform(CAR* players) {
  di_EnableAllDevices();
  if (!players) {
    LOG_WARNING("Player array not allocated", nullptr, nullptr);
    return 1;
  }
  mem_Free(players);
  game_Globals.players = nullptr;
  return 1;
}

int game_InitPlatform() {
  if (!gfx_InitPlatform()) {
    LOG_CALLED_BY();
    return 0;
  }
  return 1;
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
  Place(&views[1], 2, 0, top, w, h - top, w, h);
  return 1;
}

int view_SetupFourPlatform(GAME_VIEW* views) {
  uint32_t w, h;
  if (!ScreenSize(&w, &h, "view_SetupFourPlatform")) return 0;
  const uint32_t left = w / 2, top = h / 2;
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
  game_Viewport.active = 0;
  return 1;
}

int view_InfoGetPlatform(GAME_VIEW* view) {
  const GAME_VIEWPORT& v = game_Viewport;
  return v.active && v.x == view->x && v.y == view->y && v.width == view->width &&
         v.height == view->height;
}
