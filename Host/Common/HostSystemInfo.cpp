/*
 * Describes the machine from uname first and /etc/os-release second, so that a PRETTY_NAME found
 * there replaces the kernel's name as the product; what cannot be read stays empty.
 */
#include "Host/Common/HostSystemInfo.h"

#include <sys/utsname.h>

#include <fstream>

HOST_SYSTEM_INFO host_SystemInfo() {
  HOST_SYSTEM_INFO info;
  utsname u{};
  if (::uname(&u) == 0) {
    info.product = u.sysname;
    info.version = u.release;
    info.subVersion = u.machine;
    info.extra = u.version;
  }
  std::ifstream release("/etc/os-release");
  std::string line;
  while (std::getline(release, line)) {
    if (line.rfind("PRETTY_NAME=", 0) != 0) continue;
    std::string v = line.substr(12);
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'')) v = v.substr(1, v.size() - 2);
    info.product = v;
  }
  return info;
}
