// Any bytes decode to exactly four bytes each, within the buffer.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "PC/Source/Sound/adpcm.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 16) return 0;
  std::vector<uint8_t> out(size * 4);
  const uint32_t n = adpcm_Decode(data, static_cast<uint32_t>(size), out.data());
  if (n != size * 4) std::abort();
  return 0;
}
