/*
 * Takes the user's name and state folder from the environment. A relative XDG_STATE_HOME is passed
 * over in favour of HOME, and a folder that cannot be made gives an empty string.
 */
#include "Host/Common/HostUser.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

std::string host_UserName() {
  const char* name = std::getenv("USER");
  return name ? name : "";
}

std::string host_UserStateFolder() {
  std::string base;
  const char* state = std::getenv("XDG_STATE_HOME");
  if (state && state[0] == '/') {
    base = state;
  } else {
    const char* home = std::getenv("HOME");
    if (!home || !*home) return std::string();
    base = std::string(home) + "/.local/state";
  }
  const std::string folder = base + "/KvollTrenbok";
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  return ec ? std::string() : folder;
}
