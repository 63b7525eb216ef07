/*
 * Decodes 4-bit speech codes into 16-bit samples by table lookup. The table of differences, one
 * row per step index and one column per code, is built once, and both public decoding calls make
 * sure of that before they share the same step routine.
 */
#include "PC/Source/Sound/adpcm.h"

#include <atomic>
#include <mutex>

namespace {

const int32_t kSteps[89] = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,
    25,    28,    31,    34,    37,    41,    45,    50,    55,    60,    66,    73,    80,
    88,    97,    107,   118,   130,   143,   157,   173,   190,   209,   230,   253,   279,
    307,   337,   371,   408,   449,   494,   544,   598,   658,   724,   796,   876,   963,
    1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,  2272,  2499,  2749,  3024,  3327,
    3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,  9493,  10442, 11487,
    12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};
// Codes whose low three bits are 0 to 3 shrink the step; 4 to 7 enlarge it. The sign bit has no
// effect.
const int32_t kIndexAdjust[16] = {-1, -1, -1, -1, 2, 4, 6, 8, -1, -1, -1, -1, 2, 4, 6, 8};

int32_t gDifference[89][16];
std::once_flag gBuilt;

void build() {
  for (int i = 0; i < 89; ++i)
    for (int n = 0; n < 16; ++n) {
      // At step 19, code 4 gives 2 + 19 = 21 and code 12 gives -21.
      const int32_t s = kSteps[i];
      int32_t d = s >> 3;
      if (n & 1) d += s >> 2;
      if (n & 2) d += s >> 1;
      if (n & 4) d += s;
      gDifference[i][n] = (n & 8) ? -d : d;
    }
}

}  // namespace

int adpcm_TableInit() {
  std::call_once(gBuilt, build);
  return 1;
}

int32_t adpcm_StepSize(int32_t index) { return kSteps[index < 0 ? 0 : index > 88 ? 88 : index]; }

namespace {
inline void step(uint32_t code, int32_t* predictor, int32_t* index) {
  code &= 15;
  // The index is used before it is clamped, so callers must pass 0 to 88.
  int32_t p = *predictor + gDifference[*index][code];
  p = p < -32768 ? -32768 : p > 32767 ? 32767 : p;
  int32_t i = *index + kIndexAdjust[code];
  *index = i < 0 ? 0 : i > 88 ? 88 : i;
  *predictor = p;
}
}  // namespace

void adpcm_Step(uint32_t code, int32_t* predictor, int32_t* index) {
  adpcm_TableInit();
  step(code, predictor, index);
}

uint32_t adpcm_Decode(const uint8_t* source, uint32_t size, uint8_t* destination) {
  adpcm_TableInit();
  // The size limit keeps size × 4 within 32 bits: 0x3FFFFFFF gives 0xFFFFFFFC.
  if (!source || !destination || size == 0 || size > ADPCM_SOURCE_MAX) return 0;
  int32_t p = 0, i = 10;
  uint8_t* out = destination;
  for (uint32_t b = 0; b < size; ++b) {
    for (int shift = 4; shift >= 0; shift -= 4) {
      step(source[b] >> shift, &p, &i);
      // The predictor is already clamped to 16 bits, so the cast loses nothing; the bytes go out
      // low first on any host.
      const uint16_t v = static_cast<uint16_t>(static_cast<int16_t>(p));
      *out++ = static_cast<uint8_t>(v & 0xFF);
      *out++ = static_cast<uint8_t>(v >> 8);
    }
  }
  return static_cast<uint32_t>(size_t(size) * 4);
}
