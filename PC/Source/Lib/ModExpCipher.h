// The best-times upload's cipher: the data as a stream of (b - 1)-bit
// groups, least significant bit first, each group value raised to the
// exponent modulo the modulus (b bits long) and written as b bits.
#pragma once

#include <cstdint>

class ModExpCipher {
 public:
  ModExpCipher() = default;
  void SetExponent(uint32_t exponent) { exponent_ = exponent; }
  // Stores the modulus and counts its bits.
  void SetModulus(uint32_t modulus);
  uint8_t Bits() const { return bits_; }
  // A new buffer (delete[] by the caller) of ceil(length * b / (b - 1))
  // bytes, or null with *outLength 0 when the key is unusable (modulus or
  // exponent 0, b below 2 or above 63) or the input is empty.
  uint8_t* Encrypt(const uint8_t* data, uint32_t length, uint32_t* outLength) const;

 private:
  uint32_t exponent_ = 0;
  uint32_t modulus_ = 0;
  uint8_t bits_ = 0;
};
