// The data builder's encoder of the game's speech files: IMA ADPCM from
// predictor 0 and step index 10, high nibble first, predicting through the
// decoder's own step so that writer and reader never drift apart.
#pragma once

#include <cstdint>
#include <vector>

// Two samples per byte; an odd count is padded with a zero code.
std::vector<uint8_t> databuild_SpeechEncode(const int16_t* pcm, uint32_t samples);
