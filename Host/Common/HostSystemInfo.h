// What the bug report says about the machine: the system's name and
// version, the kernel and the processor architecture.
#pragma once

#include <string>

struct HOST_SYSTEM_INFO {
  std::string product;         // the distribution's name ("Debian GNU/Linux 12 (bookworm)")
  std::string version;         // the kernel release
  std::string subVersion;      // the machine architecture
  std::string extra;           // the kernel's build line
  std::string displayVersion;  // the display layer's version, when known
};

HOST_SYSTEM_INFO host_SystemInfo();
