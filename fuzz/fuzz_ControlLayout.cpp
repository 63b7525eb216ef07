// Feeds arbitrary bytes to the control-layout reader as a ".KCL" file (plain
// or container), and lists the combinations of what it accepts.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

#include "PC/Source/Main/ControlLayout.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = "/tmp/fuzz_ControlLayout_" + std::to_string(getpid()) + ".KCL";
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  CONTROL_LAYOUT layout;
  if (ctrl_LoadFile(path.c_str(), &layout))
    for (int a = 0; a < CONTROL_ACTIONS; ++a)
      for (int c = 0; c < CONTROL_COMBOS; ++c) ctrl_GetComboText(&layout, a, c);
  return 0;
}
