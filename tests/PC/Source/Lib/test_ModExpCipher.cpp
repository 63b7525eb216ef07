#include "PC/Source/Lib/ModExpCipher.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

namespace {

// The upload's key pair for the tests: modulus 119 (7 bits), public
// exponent 5, its inverse 77 modulo 96.
constexpr uint32_t kModulus = 119, kExponent = 5, kInverse = 77;

ModExpCipher Cipher() {
  ModExpCipher c;
  c.SetModulus(kModulus);
  c.SetExponent(kExponent);
  return c;
}

uint32_t Bit(const uint8_t* p, uint64_t at) { return (p[at >> 3] >> (at & 7)) & 1u; }

// The server's side: 7-bit groups back to 6-bit groups.
std::vector<uint8_t> Decrypt(const uint8_t* data, uint32_t plainLength) {
  std::vector<uint8_t> out(plainLength, 0);
  uint64_t bitsLeft = uint64_t{plainLength} * 8, in = 0, at = 0;
  while (bitsLeft > 0) {
    uint32_t g = bitsLeft < 6 ? static_cast<uint32_t>(bitsLeft) : 6;
    uint64_t c = 0;
    for (uint32_t i = 0; i <= g; ++i) c |= uint64_t{Bit(data, in++)} << i;
    uint64_t v = 1;
    for (uint32_t e = 0; e < kInverse; ++e) v = v * c % kModulus;
    for (uint32_t i = 0; i < g; ++i, ++at)
      if ((v >> i) & 1u) out[at >> 3] |= static_cast<uint8_t>(1u << (at & 7));
    bitsLeft -= g;
  }
  return out;
}

TEST(ModExpCipher, SizesOfTheBestTimesImageAndOneByte) {
  ModExpCipher c = Cipher();
  EXPECT_EQ(c.Bits(), 7);
  std::vector<uint8_t> image(56328, 0x5A);
  uint32_t n = 0;
  std::unique_ptr<uint8_t[]> out(c.Encrypt(image.data(), 56328, &n));
  ASSERT_TRUE(out);
  EXPECT_EQ(n, 65716u);
  uint8_t one = 0xFF;
  std::unique_ptr<uint8_t[]> small(c.Encrypt(&one, 1, &n));
  EXPECT_EQ(n, 2u);
}

TEST(ModExpCipher, UnusableKeysGiveNothing) {
  struct {
    uint32_t modulus, exponent;
  } cases[] = {{1, 5}, {0, 5}, {119, 0}};
  uint8_t data[4] = {1, 2, 3, 4};
  for (const auto& k : cases) {
    ModExpCipher c;
    c.SetModulus(k.modulus);
    c.SetExponent(k.exponent);
    uint32_t n = 99;
    EXPECT_EQ(c.Encrypt(data, 4, &n), nullptr);
    EXPECT_EQ(n, 0u);
  }
}

TEST(ModExpCipher, ZeroAndOneStayAndTheServerGetsTheDataBack) {
  ModExpCipher c = Cipher();
  uint8_t zeros[6] = {}, ones[6];
  uint32_t n = 0;
  std::unique_ptr<uint8_t[]> z(c.Encrypt(zeros, 6, &n));
  for (uint32_t i = 0; i < n; ++i) EXPECT_EQ(z[i], 0) << i;
  // Bit pattern of value 1 in every 6-bit group: bits 0, 6, 12, ...
  for (uint64_t at = 0; at < 48; ++at) {
    if (at % 6 == 0) ones[at >> 3] |= static_cast<uint8_t>(1u << (at & 7));
    else ones[at >> 3] &= static_cast<uint8_t>(~(1u << (at & 7)));
  }
  std::unique_ptr<uint8_t[]> o(c.Encrypt(ones, 6, &n));
  for (uint64_t group = 0; group < 8; ++group)
    for (uint64_t i = 0; i < 7; ++i) EXPECT_EQ(Bit(o.get(), group * 7 + i), i == 0 ? 1u : 0u);

  // Whole 6-bit groups decrypt exactly (the best-times image is one); a
  // shorter last group keeps only its low bits and cannot be undone.
  std::mt19937 rng(3);
  for (uint32_t len : {3u, 6u, 99u, 56328u}) {
    std::vector<uint8_t> data(len);
    for (auto& b : data) b = static_cast<uint8_t>(rng());
    std::unique_ptr<uint8_t[]> enc(c.Encrypt(data.data(), len, &n));
    ASSERT_TRUE(enc);
    EXPECT_EQ(Decrypt(enc.get(), len), data) << len;
  }
}

}  // namespace
