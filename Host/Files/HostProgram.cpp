/*
 * Resolves the /proc/self/exe link afresh on each call; readlink writes no terminator, hence the
 * explicit length.
 */
#include "Host/Files/HostProgram.h"

#include <limits.h>
#include <unistd.h>

std::string hostprogram_Path() {
  char path[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return std::string();
  return std::string(path, size_t(n));
}
