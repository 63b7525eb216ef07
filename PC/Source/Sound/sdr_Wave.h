// The WAV samples the drivers read: the canonical 44-byte header at fixed
// offsets ("RIFF", "WAVE", "fmt " of size 16, the format, "data", the data
// size), the sample data from offset 44.  No chunk list is walked: a format
// chunk of another size or any chunk before "data" is refused.
#pragma once

#include <cstdint>

#include "Host/Audio/HostDSound.h"

enum : uint32_t { SDR_WAVE_HEADER_SIZE = 44 };

struct SDR_WAVE {
  WAVEFORMATEX format;  // extra size 0
  const uint8_t* data;  // inside the image
  uint32_t size;        // bytes
};

// True for a header the mixer can play: PCM, 1 or 2 channels, 8 or 16
// bits, block align = channels × bits / 8, 100..100000 Hz, and data that
// lies within the image.
bool sdr_WaveParse(const void* image, uint32_t imageSize, SDR_WAVE* wave);
