// The platform side of the race: the player array and the 2D layer's start.
#include "PC/Source/Game/game.h"

#include <cstring>

#include "PC/Source/Input/InputState.h"
#include "PC/Source/Main/main_Databases.h"
#include "Source/g_Log.h"
#include "Source/g_Memory.h"
#include "Source/g_String.h"
#include "Source/g_gamelogic.h"
#include "Source/g_main.h"

// Service of the 2D layer.
int gfx_InitPlatform();

namespace {

// The layout named by the "GameControlLayout" preference, else the built-in
// one; its name is copied back into the preference. None when neither exists.
CONTROL_LAYOUT* PreferredLayout() {
  char* pref = game_Globals.prefs.controlLayout;
  CONTROL_LAYOUT* layout = ctrl_Find(pref);
  // A layout for a wheel or pad that is not plugged in would leave the
  // player without controls.
  if (layout && !ctrl_InputsPresent(layout)) {
    LOG_WARNING("Control layout names inputs no device has, using the default: ", layout->name, nullptr);
    layout = nullptr;
  }
  if (!layout) {
    const char* fallback = ctrl_GetDefaultName();
    if (fallback) layout = ctrl_Find(fallback);
  }
  if (!layout) return nullptr;
  // At most 31 characters and the terminator.
  string_CopyN(pref, layout->name, PREFS_LAYOUT_NAME_SIZE + 1);
  return layout;
}

// Frees an array; the running order no longer points into it.
void ArrayFree(CAR* players) {
  mem_Free(players);
  for (CAR*& c : game_RaceOrder) c = nullptr;
}

// Gives a half-made array back: its devices on again, the slot empty.
void AllocUndo(CAR** players) {
  mem_Free(*players);
  *players = nullptr;
  di_EnableAllDevices();
}

}  // namespace

int game_PlayersAllocPlatform(CAR** players, uint32_t n) {
  if (*players) {
    LOG_WARNING("Player array already allocated, must free first", nullptr, nullptr);
    ArrayFree(*players);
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
  ArrayFree(players);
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
