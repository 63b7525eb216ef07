/*
 * Builds complete PCM WAV images in memory: one helper allocates the whole file and fills in its
 * header, then the public functions place the samples behind it.
 */
#include "tools/databuild/WaveWrite.h"

#include <cstring>

namespace {

// Stores the low byte first, as RIFF requires, whatever the host's byte order.
void put32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
void put16(std::vector<uint8_t>& out, size_t at, uint16_t v) {
  out[at] = static_cast<uint8_t>(v);
  out[at + 1] = static_cast<uint8_t>(v >> 8);
}

// The returned buffer already has room for the samples, which callers write from offset 44.
std::vector<uint8_t> header(uint32_t dataBytes, uint16_t channels, uint16_t bits, uint32_t rate) {
  std::vector<uint8_t> out(44 + size_t(dataBytes));
  std::memcpy(&out[0], "RIFF", 4);
  // The RIFF size leaves out its own first 8 bytes: 44 - 8 = 36.
  put32(out, 4, 36 + dataBytes);
  std::memcpy(&out[8], "WAVEfmt ", 8);
  put32(out, 16, 16);
  put16(out, 20, 1);
  put16(out, 22, channels);
  put32(out, 24, rate);
  // Bytes per frame: 16-bit stereo gives 2 * 16 / 8 = 4.
  const uint16_t align = static_cast<uint16_t>(channels * bits / 8);
  put32(out, 28, rate * align);
  put16(out, 32, align);
  put16(out, 34, bits);
  std::memcpy(&out[36], "data", 4);
  put32(out, 40, dataBytes);
  return out;
}

}  // namespace

std::vector<uint8_t> databuild_WaveFile(const int16_t* samples, uint32_t frames, uint16_t channels, uint32_t rate) {
  const uint32_t count = frames * channels;
  std::vector<uint8_t> out = header(count * 2, channels, 16, rate);
  // The cast keeps the bit pattern: -2 becomes 0xFFFE, stored as FE FF.
  for (uint32_t i = 0; i < count; ++i) put16(out, 44 + size_t(i) * 2, static_cast<uint16_t>(samples[i]));
  return out;
}

std::vector<uint8_t> databuild_WaveFile8(const uint8_t* samples, uint32_t frames, uint16_t channels, uint32_t rate) {
  std::vector<uint8_t> out = header(frames * channels, channels, 8, rate);
  std::memcpy(out.data() + 44, samples, size_t(frames) * channels);
  return out;
}
