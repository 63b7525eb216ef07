// Feeds arbitrary bytes to the string table as a "Language.BIN" image: every
// id must then name a terminated text inside the buffer or a built-in one.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "Source/g_prefs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  // An exactly sized heap copy (aligned by new), so a read past its end is caught.
  uint8_t* buffer = new uint8_t[size ? size : 1];
  if (size) std::memcpy(buffer, data, size);
  prefs_StringsSet(buffer, static_cast<uint32_t>(size));
  volatile uint32_t sink = 0;
  for (uint32_t id = 0; id <= PREFS_STRING_COUNT + 1; ++id)
    for (const uint16_t* p = prefs_StringGet(id); *p; ++p) sink = sink + *p;
  prefs_StringsSet(nullptr, 0);  // leaves no pointer into the buffer
  delete[] buffer;
  return 0;
}
