// The menus' life between menu_Init and menu_Shutdown: their sounds and
// font banks, the font layer and the background; and the list screen run.
#include "Source/g_Log.h"
#include "Source/g_main.h"
#include "Source/g_menu_internal.h"

namespace {

// Sets up and tears down what the menus rely on, through one table of hooks, and runs the list
// screen. A hook left null is skipped and counts as success, so set the table before menu_Init.
// Start-up goes sounds, font banks, font layer; a failure in one of these releases the earlier
// ones.
MENU_SYSTEM_HOOKS g_system = {};

enum : uint32_t { kAudioMenus = 0x1, kListScreen = 28 };

// The count is exclusive, so menu_Init can pass the bank that failed: a failure at bank 2 frees 0
// and 1.
void FontsFree(uint32_t banks) {
  for (uint32_t b = 0; b < banks; ++b)
    if (g_system.fontFree) g_system.fontFree(b);
}

}  // namespace

void menu_SystemHooksSet(const MENU_SYSTEM_HOOKS* hooks) { g_system = hooks ? *hooks : MENU_SYSTEM_HOOKS{}; }

int menu_RunList(uint32_t count, const uint8_t* cars) {
  MENU_GLOBALS& m = menu_Globals;
  m.listCount = cars ? count : 0;
  m.listCars = cars;
  const int ok = menu_Run(kListScreen);
  // The list is borrowed for this run only; both fields are cleared on success and failure alike,
  // so no stale pointer remains.
  m.listCount = 0;
  m.listCars = nullptr;
  if (!ok) LOG_CALLED_BY();
  return ok;
}

int menu_Init() {
  if (g_system.soundsLoad && !g_system.soundsLoad()) {
    LOG_CALLED_BY();
    return 0;
  }
  for (uint32_t b = 0; b < MENU_FONT_BANKS_OWN; ++b) {
    if (g_system.fontLoad && !g_system.fontLoad(b)) {
      FontsFree(b);
      if (g_system.soundsFree) g_system.soundsFree();
      LOG_CALLED_BY();
      return 0;
    }
  }
  if (g_system.fontLayerStart && !g_system.fontLayerStart()) {
    FontsFree(MENU_FONT_BANKS_OWN);
    if (g_system.soundsFree) g_system.soundsFree();
    LOG_CALLED_BY();
    return 0;
  }
  game_Globals.audioMode |= kAudioMenus;
  menu_Globals.background = 0;
  if (g_system.unlocksShow && !g_system.unlocksShow()) {
    LOG_CALLED_BY();
    return 0;
  }
  return 1;
}

int menu_Shutdown() {
  MENU_GLOBALS& m = menu_Globals;
  game_Globals.menuInput = nullptr;
  menu_LeaveScreen();
  if (g_system.fontLayerStop) g_system.fontLayerStop();
  if (g_system.backgroundFree) g_system.backgroundFree();
  m.background = 0;
  FontsFree(MENU_FONT_BANKS_OWN);
  m.state &= ~(MENU_STATE_PUSH | MENU_STATE_POP | MENU_STATE_LEAVING);
  for (uint32_t& car : m.cars) {
    if (car && g_system.carFree) g_system.carFree(car);
    // Zeroed even without a carFree hook, so a second shutdown frees no car twice.
    car = 0;
  }
  if (g_system.trackWorldFree) g_system.trackWorldFree();
  if (g_system.cameraDestroy) g_system.cameraDestroy();
  if (g_system.soundsFree) g_system.soundsFree();
  game_Globals.audioMode &= ~kAudioMenus;
  return 1;
}
