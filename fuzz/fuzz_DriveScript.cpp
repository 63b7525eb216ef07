// Control scripts of the headless driver: any text parses or is refused
// with a message, never crashes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "tools/drive/DriveRun.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  DRIVE_SCRIPT script;
  std::string error;
  const std::string text(reinterpret_cast<const char*>(data), size);
  if (drive_ScriptParse(text, &script, &error)) {
    double last = 0.0;
    for (const DRIVE_EVENT& e : script.events) {
      if (e.time < last || !(e.throttle >= 0.0f && e.throttle <= 1.0f) ||
          !(e.steer >= -1.0f && e.steer <= 1.0f))
        __builtin_trap();
      last = e.time;
    }
  } else if (error.empty()) {
    __builtin_trap();
  }
  return 0;
}
