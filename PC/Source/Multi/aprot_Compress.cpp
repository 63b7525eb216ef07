#include "PC/Source/Multi/aprot_Compress.h"

#include <cstring>

#include "Source/g_Log.h"

namespace {

// Flag bits of a full group of 8, all at once: byte i is compared with byte
// i - 1 (byte 0 with itself) by a bytewise zero test of v ^ (v << 8).
uint32_t FullGroupFlags(const uint8_t* group) {
  uint64_t v;
  std::memcpy(&v, group, 8);
  const uint64_t previous = v << 8 | group[0];
  const uint64_t d = v ^ previous;
  const uint64_t low7 = 0x7F7F7F7F7F7F7F7Full;
  const uint64_t zero = ~(((d & low7) + low7) | d) & ~low7;  // high bit of each equal byte
  return static_cast<uint32_t>(((zero >> 7) * 0x0102040810204080ull) >> 56);
}

}  // namespace

uint32_t aprot_Compress(uint8_t* output, const uint8_t* input, uint32_t length) {
  if (!output || !input || length == 0) return 0;
  uint32_t out = 0;
  for (uint32_t start = 0; start < length; start += 8) {
    const uint32_t count = length - start < 8 ? length - start : 8;
    const uint8_t* group = input + start;
    uint32_t bits;
    if (count == 8) {
      bits = FullGroupFlags(group);
    } else {
      bits = 1;  // the first byte is compared with itself
      for (uint32_t i = 1; i < count; ++i) bits |= static_cast<uint32_t>(group[i] == group[i - 1]) << i;
    }
    output[out++] = static_cast<uint8_t>(bits);
    output[out++] = group[0];
    for (uint32_t differ = ~bits & ((1u << count) - 1); differ != 0; differ &= differ - 1)
      output[out++] = group[__builtin_ctz(differ)];
  }
  return out;
}

uint32_t aprot_Decompress(uint8_t* output, uint32_t outputSize, const uint8_t* input, uint32_t length) {
  if (!output || !input || length == 0) return 0;
  uint32_t produced = 0;
  uint32_t flagAt = 0;
  for (;;) {
    if (flagAt + 1 >= length) {  // a flag byte with no group behind it
      LOG_ERROR("aprot_Decompress: Error in compression!", nullptr, nullptr);
      return produced;
    }
    uint8_t flag = input[flagAt];
    uint32_t at = flagAt + 1;
    for (int bit = 0; bit < 8; ++bit) {
      if (!(flag & (1u << bit))) {
        ++at;
        if (at >= length) return produced;  // the normal end of a short last group
      }
      if (produced >= outputSize) {
        LOG_ERROR("aprot_Decompress: Error in compression!", nullptr, nullptr);
        return 0;
      }
      output[produced++] = input[at];
    }
    flagAt = at + 1;
    if (flagAt >= length) return produced;  // the normal end after a full group
  }
}
