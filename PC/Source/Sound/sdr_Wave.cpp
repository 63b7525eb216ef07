/*
 * Turns a WAV image in memory into a format and a pointer to its samples, filling the caller's
 * record only after the last check, so a refused image leaves that record as it was.
 */
#include "PC/Source/Sound/sdr_Wave.h"

#include <cstring>

namespace {
uint32_t u32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint16_t u16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
}  // namespace

bool sdr_WaveParse(const void* image, uint32_t imageSize, SDR_WAVE* wave) {
  const uint8_t* b = static_cast<const uint8_t*>(image);
  if (!b || !wave || imageSize < SDR_WAVE_HEADER_SIZE) return false;
  if (std::memcmp(b, "RIFF", 4) || std::memcmp(b + 8, "WAVE", 4) || std::memcmp(b + 12, "fmt ", 4)) return false;
  if (b[16] != 16) return false;  // the format chunk's size
  if (std::memcmp(b + 36, "data", 4)) return false;
  WAVEFORMATEX f{};
  f.wFormatTag = u16(b + 20);
  f.nChannels = u16(b + 22);
  f.nSamplesPerSec = u32(b + 24);
  f.nAvgBytesPerSec = u32(b + 28);
  f.nBlockAlign = u16(b + 32);
  f.wBitsPerSample = u16(b + 34);
  if (f.wFormatTag != WAVE_FORMAT_PCM || f.nChannels < 1 || f.nChannels > 2) return false;
  if (f.wBitsPerSample != 8 && f.wBitsPerSample != 16) return false;
  if (f.nBlockAlign != f.nChannels * f.wBitsPerSample / 8) return false;
  if (f.nSamplesPerSec < DSBFREQUENCY_MIN || f.nSamplesPerSec > DSBFREQUENCY_MAX) return false;
  const uint32_t size = u32(b + 40);
  // The subtraction cannot wrap, as the image holds at least 44 bytes by now; adding 44 to the
  // stored size could.
  if (size > imageSize - SDR_WAVE_HEADER_SIZE) return false;
  wave->format = f;
  wave->data = b + SDR_WAVE_HEADER_SIZE;
  // With 4-byte frames, 1003 bytes become 1000. The block align is at least 1 here, so the
  // remainder is defined.
  wave->size = size - size % f.nBlockAlign;  // whole frames only
  return true;
}
