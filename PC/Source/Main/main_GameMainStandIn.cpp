// Temporary: the game's main function until the script loop joins the
// program. It runs the preference start-up (the platform start-up inside
// it), sets the chosen language, plays the logo movies unless "-nointro"
// is given, and shuts down again.
#include <cstdint>
#include <cstring>

#include "PC/Source/Main/intro.h"
#include "PC/Source/Main/main_Language.h"
#include "PC/Source/Main/main_Startup.h"
#include "Source/g_Log.h"
#include "Source/g_main.h"
#include "Source/g_prefs.h"

int32_t game_Main(int32_t argCount, char** args) {
  game_Globals.flags = 0;
  game_Globals.argCount = argCount;
  game_Globals.args = args;
  prefs_Defaults();
  int32_t result = -1;
  if (!main_GlobalInit()) {
    LOG_CALLED_BY();
  } else {
    main_SetLanguage(game_Globals.prefs.language, &game_Globals.languageStrings,
                     &game_Globals.languageStringsSize);
    bool intro = true;
    for (int32_t i = 0; i < argCount; ++i)
      if (args[i] && std::strcmp(args[i], "-nointro") == 0) intro = false;
    if (intro) intro_PlayLogoMovies();
    result = 0;
  }
  main_GlobalShutdown();
  return result;
}
