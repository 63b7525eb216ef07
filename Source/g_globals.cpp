// The game-state record and the run state around it.
#include <cstring>

#include "Source/g_main.h"

GAME_GLOBALS game_Globals;
GAME_RUN_SETTINGS game_RunSettings = {1, 1};
GAME_UNLOCK_NOTICES game_UnlockNotices;

char game_StartupScript[] = "begin\tdefault\nloop\nmenu\tstart\nmenu\tmain\n\nend\n";

void game_GlobalsReset() {
  std::memset(&game_Globals, 0, sizeof game_Globals);
  game_RunSettings = {1, 1};
  game_UnlockNotices = {};
}
