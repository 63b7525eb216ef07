// Feeds arbitrary bytes to the container reader as a loaded file: it must
// either unwrap them or refuse them, never reading or writing out of bounds.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "PC/Source/Basic/ZPK310_FileHandler.h"
#include "Source/g_Memory.h"

namespace {

class Reader : public ZPK310_FileHandler {
 public:
  void feed(const uint8_t* data, size_t size) {
    if (!pool) __builtin_trap();  // a reader without its pool would try nothing
    if (size > (1u << 20)) return;
    void* read = mem_Alloc(pool, uint32_t(size), 1);
    if (!read) return;
    if (size) std::memcpy(read, data, size);
    uint32_t original = 0;
    void* result = ContainerUnwrap(read, uint32_t(size), &original, pool);
    if (result) {
      // Touch every byte claimed, so a short result shows up under ASan.
      volatile uint8_t sink = 0;
      for (uint32_t i = 0; i < original; ++i) sink = sink ^ static_cast<uint8_t*>(result)[i];
      mem_Free(result);
    }
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Reader reader;
  reader.feed(data, size);
  return 0;
}
