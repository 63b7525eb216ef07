// The data builder's writer of the game's WAV samples: the canonical
// 44-byte header (format chunk of 16 bytes, nothing before "data"), the
// only form the sound drivers read.
#pragma once

#include <cstdint>
#include <vector>

// 16-bit PCM of channels interleaved samples at rate Hz.
std::vector<uint8_t> databuild_WaveFile(const int16_t* samples, uint32_t frames, uint16_t channels, uint32_t rate);
// 8-bit unsigned PCM.
std::vector<uint8_t> databuild_WaveFile8(const uint8_t* samples, uint32_t frames, uint16_t channels, uint32_t rate);
