// Feeds arbitrary bytes to the TGA reader, and re-encodes what it accepts.
#include <cstddef>
#include <cstdint>

#include "PC/Source/Draw/_tga.h"
#include "Source/g_Memory.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 0xFFFFFFFFu) return 0;
  Image* image = tga_Decode(nullptr, data, static_cast<uint32_t>(size));
  if (!image) return 0;
  void* file = nullptr;
  uint32_t fileSize = 0;
  if (tga_Encode(image, nullptr, &file, &fileSize)) mem_Free(file);
  image_Free(image);
  return 0;
}
