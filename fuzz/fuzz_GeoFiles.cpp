// Feeds arbitrary bytes to the object file and world file readers and, as
// a delta, to the RLE8 decoder over a fixed base, and as an object
// package table to its checks.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "PC/Source/3DEngine/GeoEngine/GE_GeoFile.h"
#include "PC/Source/3DEngine/GeoEngine/GeoEngine.h"
#include "PC/Source/3DEngine/GeoEngine/PI_PackageTable.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 0x7FFFFFFFu) return 0;
  static const bool started = ge_Init() != 0;
  if (!started) return 0;
  const uint32_t n = static_cast<uint32_t>(size);
  GE_HANDLE h = 0;
  if (ge_ObjectCreate(&h)) {
    ge_ObjectLoad(ge_ObjectValid(h), data, n);
    ge_ObjectDelete(&h);
  }
  GE_HANDLE w = 0;
  if (ge_WorldCreate(&w)) {
    ge_WorldLoad(ge_WorldFromHandle(w), data, n);
    ge_WorldDelete(&w);
  }
  std::vector<uint8_t> base(size > 16 ? data[0] * 4u : 64u, 0x5A);
  ge_RLE8Decode(base.data(), static_cast<uint32_t>(base.size()), data, n);
  uint32_t count = 0;
  if (pi_CheckTable(data, n, &count) == PTOC_SOUND)
    for (uint32_t i = 0; i < count; ++i) (void)pi_TableEntry(data, i).kind;
  return 0;
}
