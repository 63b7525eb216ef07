// The game's side of the entry point.
#include "Host/Main/HostMain.h"
#include "PC/Source/Main/main_Log.h"
#include "PC/Source/Main/main_Startup.h"

void host_SetProgramArgs(int argc, const char* const* argv) { main_SetCommandLineArgs(argc, argv); }

int host_GameMain(HINSTANCE instance, int32_t count, const char* const* words) {
  return main_WinMain(instance, count, words);
}
