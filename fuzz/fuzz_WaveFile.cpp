// Any bytes as a WAV sample: accepted only with data inside the image.
#include <cstdint>
#include <cstdlib>

#include "PC/Source/Sound/sdr_Wave.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  SDR_WAVE wave{};
  if (!sdr_WaveParse(data, static_cast<uint32_t>(size), &wave)) return 0;
  if (wave.data < data || wave.data + wave.size > data + size) std::abort();
  volatile uint8_t sum = 0;
  for (uint32_t i = 0; i < wave.size; ++i) sum = sum + wave.data[i];
  return 0;
}
