// The WAV reader against good and hostile headers.
#include "PC/Source/Sound/sdr_Wave.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "tools/databuild/WaveWrite.h"

namespace {

// Feeds the WAV parser files made by the build tool, then damaged copies of one of them, and
// checks which it accepts. Samples are not copied: the result points into the caller's vector,
// which has to outlive it. The good mono file is a 44-byte header and 200 data bytes, and a
// damaged copy differs from it in one spot, so a wrong acceptance names the check that let it
// through.
std::vector<uint8_t> mono16() {
  std::vector<int16_t> s(100, 1234);
  return databuild_WaveFile(s.data(), 100, 1, 22050);
}

TEST(WaveReader, AcceptsTheBuildersFiles) {
  SDR_WAVE w{};
  std::vector<uint8_t> m = mono16();
  ASSERT_TRUE(sdr_WaveParse(m.data(), uint32_t(m.size()), &w));
  EXPECT_EQ(w.format.nChannels, 1);
  EXPECT_EQ(w.format.nSamplesPerSec, 22050u);
  EXPECT_EQ(w.size, 200u);
  EXPECT_EQ(w.data, m.data() + 44);
  std::vector<int16_t> st(40, -5);
  std::vector<uint8_t> s = databuild_WaveFile(st.data(), 20, 2, 44100);
  ASSERT_TRUE(sdr_WaveParse(s.data(), uint32_t(s.size()), &w));
  // Two channels of 16 bits make a frame of 4 bytes.
  EXPECT_EQ(w.format.nBlockAlign, 4);
  std::vector<uint8_t> b8(30, 128);
  std::vector<uint8_t> e = databuild_WaveFile8(b8.data(), 30, 1, 11025);
  ASSERT_TRUE(sdr_WaveParse(e.data(), uint32_t(e.size()), &w));
  EXPECT_EQ(w.format.wBitsPerSample, 8);
}

TEST(WaveReader, RefusesHostileHeaders) {
  struct Case {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> spoil;
  };
  // Both helpers copy in host byte order, which has to be little-endian to match the file's
  // fields. The cases capture them by reference, so they must stay in scope while the cases run.
  auto put32 = [](std::vector<uint8_t>& f, size_t at, uint32_t v) { std::memcpy(&f[at], &v, 4); };
  auto put16 = [](std::vector<uint8_t>& f, size_t at, uint16_t v) { std::memcpy(&f[at], &v, 2); };
  // Byte offsets in the header: 16 format size, 20 format tag, 22 channels, 24 rate, 32 block
  // align, 34 bits, 36 data tag, 40 data size. The huge size targets the bounds check: 44 +
  // 0xFFFFFFF0 wraps to 28 in 32 bits, which would seem to fit in a file of 244 bytes.
  const Case cases[] = {
      {"format chunk of 18", [&](std::vector<uint8_t>& f) { f[16] = 18; }},
      {"LIST chunk before data", [](std::vector<uint8_t>& f) { std::memcpy(&f[36], "LIST", 4); }},
      {"truncated header", [](std::vector<uint8_t>& f) { f.resize(43); }},
      {"data beyond the file", [](std::vector<uint8_t>& f) { f.resize(f.size() - 1); }},
      {"huge data size", [&](std::vector<uint8_t>& f) { put32(f, 40, 0xFFFFFFF0u); }},
      {"not PCM", [&](std::vector<uint8_t>& f) { put16(f, 20, 3); }},
      {"no channels", [&](std::vector<uint8_t>& f) { put16(f, 22, 0); }},
      {"six channels", [&](std::vector<uint8_t>& f) { put16(f, 22, 6); }},
      {"24 bits", [&](std::vector<uint8_t>& f) { put16(f, 34, 24); }},
      {"block align 0", [&](std::vector<uint8_t>& f) { put16(f, 32, 0); }},
      {"rate 0", [&](std::vector<uint8_t>& f) { put32(f, 24, 0); }},
      {"rate 1 MHz", [&](std::vector<uint8_t>& f) { put32(f, 24, 1000000); }},
      {"no RIFF", [](std::vector<uint8_t>& f) { f[0] = 'X'; }},
      {"no WAVE", [](std::vector<uint8_t>& f) { f[8] = 'X'; }},
      {"no fmt", [](std::vector<uint8_t>& f) { f[12] = 'X'; }},
  };
  for (const Case& c : cases) {
    // A fresh file for each case keeps one case's damage out of the next.
    std::vector<uint8_t> f = mono16();
    c.spoil(f);
    SDR_WAVE w{};
    EXPECT_FALSE(sdr_WaveParse(f.data(), uint32_t(f.size()), &w)) << c.what;
  }
  SDR_WAVE w{};
  EXPECT_FALSE(sdr_WaveParse(nullptr, 100, &w));
}

}  // namespace
