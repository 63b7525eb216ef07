// IMA ADPCM speech: headerless 4-bit codes, two per byte with the high
// nibble first, one channel, decoded as one stream from predictor 0 and
// step index 10 into 16-bit mono PCM at 11025 Hz.
#pragma once

#include <cstddef>
#include <cstdint>

enum : uint32_t {
  ADPCM_RATE = 11025,
  // Longest speech file accepted: its PCM must fit a 32-bit byte count.
  ADPCM_SOURCE_MAX = 0x3FFFFFFFu,
};

// Builds the difference table once; 1.
int adpcm_TableInit();
// Decodes size bytes into destination (4 × size bytes, the caller's) and
// returns the bytes written: 4 × size, 0 for an empty source or one above
// ADPCM_SOURCE_MAX.
uint32_t adpcm_Decode(const uint8_t* source, uint32_t size, uint8_t* destination);

// One code's step, shared by the decoder and the data builder's encoder:
// moves the predictor and the step index as the decoder does.
void adpcm_Step(uint32_t code, int32_t* predictor, int32_t* index);
// The step size at an index (0..88).
int32_t adpcm_StepSize(int32_t index);
