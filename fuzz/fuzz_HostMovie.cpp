// Movie files of any content: opened, every picture decoded and copied
// into a small screen, within the player's bounds.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "Host/Movie/HostMovie.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = "fuzz_HostMovie." + std::to_string(reinterpret_cast<uintptr_t>(&path)) + ".bik";
  if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  HOSTMOVIE_INFO info = {};
  if (HOSTMOVIE* m = hostmovie_Open(path.c_str(), &info, nullptr)) {
    std::vector<uint32_t> screen(64 * 48);
    double due = 0.0;
    for (int frames = 0; frames < 64 && hostmovie_NextFrame(m, &due) == 1; ++frames)
      hostmovie_CopyFrame(m, screen.data(), 64 * 4, 64, 48, HOSTMOVIE_XRGB8888);
    hostmovie_Close(m);
  }
  std::remove(path.c_str());
  return 0;
}
