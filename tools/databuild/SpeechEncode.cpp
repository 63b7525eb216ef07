/*
 * Quantises each sample's distance from the running prediction p into a sign bit and three
 * magnitude bits, leaving the rounding error for the next sample's difference.
 */
#include "tools/databuild/SpeechEncode.h"

#include "PC/Source/Sound/adpcm.h"

std::vector<uint8_t> databuild_SpeechEncode(const int16_t* pcm, uint32_t samples) {
  std::vector<uint8_t> out((size_t(samples) + 1) / 2, 0);
  int32_t p = 0, index = 10;
  for (uint32_t k = 0; k < samples; ++k) {
    int32_t diff = int32_t(pcm[k]) - p;
    uint32_t code = 0;
    if (diff < 0) {
      code = 8;
      diff = -diff;
    }
    int32_t step = adpcm_StepSize(index);
    // With step 16 and diff 21, 16 fits and leaves 5, 8 does not, 4 does: code 5. Larger
    // differences saturate at 7.
    if (diff >= step) {
      code |= 4;
      diff -= step;
    }
    step >>= 1;
    if (diff >= step) {
      code |= 2;
      diff -= step;
    }
    step >>= 1;
    if (diff >= step) code |= 1;
    adpcm_Step(code, &p, &index);
    out[k / 2] |= static_cast<uint8_t>(k % 2 == 0 ? code << 4 : code);
  }
  return out;
}
