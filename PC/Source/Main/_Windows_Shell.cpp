/*
 * Checks a target and starts xdg-open with it as an argument list. An accepted target goes to
 * g_spawner when one is installed, otherwise to host_Spawn.
 */
#include "PC/Source/Main/_Windows_Shell.h"

#include <cstring>

#include "Host/Process/HostSpawn.h"
#include "Source/g_Log.h"

namespace {

bool (*g_spawner)(const std::vector<std::string>&) = nullptr;

bool StartsWith(const char* text, const char* prefix) {
  for (; *prefix; ++text, ++prefix) {
    const char a = (*text >= 'A' && *text <= 'Z') ? char(*text + 32) : *text;
    if (a != *prefix) return false;
  }
  return true;
}

}  // namespace

void win_SetShellSpawner(bool (*spawner)(const std::vector<std::string>& argv)) { g_spawner = spawner; }

int win_ShellOpen(const char* type, const char* target) {
  // A leading '-' would be read by xdg-open as an option.
  if (!target || !target[0] || target[0] == '-') return 0;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(target); *p; ++p)
    if (*p < 0x20 || *p == 0x7F) return 0;
  if (type && std::strcmp(type, "http") == 0 && !StartsWith(target, "http://") && !StartsWith(target, "https://"))
    return 0;
  const std::vector<std::string> argv = {"xdg-open", target};
  if (g_spawner) return g_spawner(argv) ? 1 : 0;
  std::string error;
  if (!host_Spawn(argv, &error)) {
    LOG_WARNING("Couldn't open '", target, "'");
    return 0;
  }
  return 1;
}
