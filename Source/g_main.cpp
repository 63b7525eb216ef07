// The game's main function and its script loop.
#include "Source/g_main.h"

#include <cstring>

#include "PC/Source/Main/Config.h"
#include "PC/Source/Main/main_Databases.h"
#include "Source/g_Log.h"
#include "Source/g_draw_volume.h"
#include "Source/g_eventlogic.h"
#include "Source/g_hiscore.h"
#include "PC/Source/Main/main_Files.h"
#include "Source/g_script_run.h"

namespace {

// Step 2 to 7 of the start-up; 0 after a failure (reported).
int StartAndRun(int32_t argCount, char** args) {
  const EVENT_PLATFORM& p = event_Platform();
  (void)argCount;
  (void)args;
  if (!prefs_Load(game_Globals.databases ? game_Globals.databases : &main_Databases)) {
    LOG_CALLED_BY();
    return 0;
  }
  // The best times of earlier runs ("FileHighscores"); none: the defaults.
  hiscore_Reset();
  hiscore_Defaults();
  if (main_Files.disk && game_Globals.prefs.fileHighscores[0])
    hiscore_Load(main_Files.disk, game_Globals.prefs.fileHighscores);
  if (p.stringsLoad && !p.stringsLoad()) {
    LOG_CALLED_BY();
    return 0;
  }
  draw_VolumeTargetsSet();
  if (p.audioInit && !p.audioInit()) {
    LOG_CALLED_BY();
    return 0;
  }
  LOG_INFO("Audio system initialized.", nullptr, nullptr);
  if (!game_ParseArgs()) {
    LOG_CALLED_BY();
    return 0;
  }
  if (game_RunSettings.logoMovies && p.logoMovies && !p.logoMovies()) {
    LOG_CALLED_BY();
    return 0;
  }
  game_Globals.flags &= ~GAME_FLAG_QUIT;
  do {
    if (!game_RunScript((game_Globals.flags & GAME_FLAG_SCRIPT) ? game_Globals.scriptName : nullptr)) {
      LOG_CALLED_BY();
      return 0;
    }
  } while (!(game_Globals.flags & GAME_FLAG_QUIT));
  return 1;
}

}  // namespace

int32_t game_Main(int32_t argCount, char** args) {
  // Nothing of an earlier run in this process carries over.
  script_Reset();
  game_Globals.argCount = argCount;
  game_Globals.args = args;
  game_Globals.scriptName = nullptr;
  const EVENT_PLATFORM& shell = event_Platform();
  game_Globals.flags = shell.shellFlags ? shell.shellFlags() : 0;
  event_State.resourceFlags = EVENT_RES_START;
  const int ok = StartAndRun(argCount, args);
  const EVENT_PLATFORM& p = event_Platform();
  // The best times are kept for the next run.
  if (main_Files.disk && game_Globals.prefs.fileHighscores[0])
    hiscore_Save(main_Files.disk, game_Globals.prefs.fileHighscores);
  if (p.audioExit) p.audioExit();
  // The shell's shut-down closes the settings; without one they are only closed.
  if (p.globalShutdown) p.globalShutdown();
  else config_Close();
  return ok ? 0 : -1;
}

int game_RunScript(const char* name) {
  const EVENT_PLATFORM& p = event_Platform();
  if (p.viewBegin && !p.viewBegin()) {
    LOG_CALLED_BY();
    return 0;
  }
  int ok = 1;
  if (!name) {
    script_Push(game_StartupScript, static_cast<uint32_t>(std::strlen(game_StartupScript)));
    game_UnlockNoticesCheck(0);
    ok = script_Run();
  } else if (!script_Load(name)) {
    ok = 0;
  } else {
    script_Push(script_State.buffer, script_State.bufferLength, script_State.bufferName);
    ok = script_Run();
  }
  if (!ok) LOG_CALLED_BY();
  script_FreeAll();
  if (game_Globals.scriptName) game_Globals.flags |= GAME_FLAG_QUIT;
  if (p.viewEnd) p.viewEnd();
  return ok;
}
