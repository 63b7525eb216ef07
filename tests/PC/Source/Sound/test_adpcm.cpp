// Speech decoding: known answers, and the data builder's encoder read back.
#include "PC/Source/Sound/adpcm.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "tools/databuild/SpeechEncode.h"

namespace {

std::vector<int16_t> decode(const std::vector<uint8_t>& bytes) {
  std::vector<uint8_t> out(bytes.size() * 4 + 1, 0xEE);
  EXPECT_EQ(adpcm_Decode(bytes.data(), uint32_t(bytes.size()), out.data()), bytes.size() * 4);
  EXPECT_EQ(out.back(), 0xEE);  // nothing beyond 4 × size
  std::vector<int16_t> pcm(bytes.size() * 2);
  std::memcpy(pcm.data(), out.data(), pcm.size() * 2);
  return pcm;
}

TEST(Adpcm, KnownAnswers) {
  uint8_t dummy = 0;
  EXPECT_EQ(adpcm_Decode(&dummy, 0, &dummy), 0u);
  EXPECT_EQ(adpcm_Decode(&dummy, ADPCM_SOURCE_MAX + 1, &dummy), 0u);

  // Step 19 at index 10 gives 2, then step 17 at index 9 gives 2 more.
  EXPECT_EQ(decode({0x00}), (std::vector<int16_t>{2, 4}));
  // High nibble first: 0x70 is +code 7 then code 0.
  const std::vector<int16_t> up = decode({0x70});
  EXPECT_EQ(up[0], 19 / 8 + 19 / 4 + 19 / 2 + 19);
  // Code 7 drives the index to 88 and clamps at 32767; code 15 the other way.
  std::vector<int16_t> high = decode(std::vector<uint8_t>(20, 0x77));
  EXPECT_EQ(high.back(), 32767);
  int32_t p = 32767, i = 88;
  adpcm_Step(7, &p, &i);
  EXPECT_EQ(p, 32767);
  EXPECT_EQ(i, 88);
  EXPECT_EQ(decode(std::vector<uint8_t>(20, 0xFF)).back(), -32768);
  // No state survives between calls.
  EXPECT_EQ(decode({0x3C, 0x91}), decode({0x3C, 0x91}));
}

TEST(Adpcm, BuilderEncodingReadsBackClean) {
  std::vector<int16_t> tone(11025);
  for (size_t k = 0; k < tone.size(); ++k)
    tone[k] = int16_t(12000 * std::sin(2 * 3.14159265 * 440.0 * double(k) / double(ADPCM_RATE)));
  const std::vector<uint8_t> coded = databuild_SpeechEncode(tone.data(), uint32_t(tone.size()));
  ASSERT_EQ(coded.size(), tone.size() / 2 + 1);
  const std::vector<int16_t> back = decode(coded);
  double signal = 0, noise = 0;
  for (size_t k = 0; k < tone.size(); ++k) {
    signal += double(tone[k]) * tone[k];
    noise += (double(back[k]) - tone[k]) * (double(back[k]) - tone[k]);
  }
  // A nibble-order or start-index mismatch gives noise as loud as the tone.
  EXPECT_GT(10 * std::log10(signal / noise), 20.0);
}

}  // namespace
