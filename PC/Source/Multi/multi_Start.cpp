#include <string>
#include <vector>

#include "Host/Process/HostSpawn.h"
#include "PC/Source/Multi/multi.h"
#include "Source/g_Log.h"

int32_t multi_StartLobbyProgram(const char* path) {
  std::string error;
  // An empty command line: the program alone, not waited for.
  if (!path || !*path || !host_Spawn({path}, &error))
    LOG_ERROR("Failed to start multiplayer lobby interface: ", path ? path : "", nullptr);
  return 1;
}
