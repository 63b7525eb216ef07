#include "PC/Source/Lib/ModExpCipher.h"

#include <cmath>
#include <cstring>
#include <vector>

void ModExpCipher::SetModulus(uint32_t modulus) {
  modulus_ = modulus;
  bits_ = 0;
  for (uint32_t m = modulus; m != 0; m >>= 1) ++bits_;
}

namespace {

uint64_t PowMod(uint64_t v, uint32_t exponent, uint64_t modulus) {
  // Square and multiply: the same value as multiplying exponent times.
  unsigned __int128 c = 1 % modulus, base = v % modulus;
  for (uint32_t e = exponent; e != 0; e >>= 1) {
    if (e & 1u) c = c * base % modulus;
    base = base * base % modulus;
  }
  return static_cast<uint64_t>(c);
}

}  // namespace

uint8_t* ModExpCipher::Encrypt(const uint8_t* data, uint32_t length, uint32_t* outLength) const {
  if (outLength) *outLength = 0;
  if (!outLength || !data || length == 0 || modulus_ == 0 || exponent_ == 0 || bits_ < 2 || bits_ > 63)
    return nullptr;
  const uint32_t b = bits_;  // at most 32: the modulus is 32 bits
  const uint64_t outBytes =
      static_cast<uint64_t>(std::ceil(static_cast<double>(length) * b / static_cast<double>(b - 1)));
  uint8_t* out = new uint8_t[outBytes];
  // The bits past the last group are not part of the cipher text; they are
  // zero rather than whatever the heap held.
  std::memset(out, 0, outBytes);

  // Every full group's cipher value, when the groups are small.
  const uint32_t g = b - 1;
  std::vector<uint32_t> table;
  if (g <= 12) {
    table.resize(size_t{1} << g);
    for (uint32_t v = 0; v < table.size(); ++v) table[v] = static_cast<uint32_t>(PowMod(v, exponent_, modulus_));
  }
  // Bits are read and written least significant first through 64-bit
  // windows: at most 7 + 32 bits are ever held.
  uint64_t inBits = 0, outBits = 0;
  uint32_t inCount = 0, outCount = 0;
  uint32_t in = 0;
  uint64_t at = 0;
  uint64_t bitsLeft = static_cast<uint64_t>(length) * 8;
  while (bitsLeft > 0) {
    const uint32_t size = bitsLeft < g ? static_cast<uint32_t>(bitsLeft) : g;
    while (inCount < size) {
      inBits |= static_cast<uint64_t>(data[in++]) << inCount;
      inCount += 8;
    }
    const uint64_t v = inBits & ((uint64_t{1} << size) - 1);
    inBits >>= size;
    inCount -= size;
    const uint64_t c = size == g && !table.empty() ? table[v] : PowMod(v, exponent_, modulus_);
    outBits |= (c & ((uint64_t{1} << (size + 1)) - 1)) << outCount;
    outCount += size + 1;
    while (outCount >= 8) {
      out[at++] = static_cast<uint8_t>(outBits);
      outBits >>= 8;
      outCount -= 8;
    }
    bitsLeft -= size;
  }
  if (outCount > 0) out[at] = static_cast<uint8_t>(outBits);
  *outLength = static_cast<uint32_t>(outBytes);
  return out;
}
