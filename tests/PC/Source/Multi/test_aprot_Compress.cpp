/*
 * Packs and unpacks byte strings through two helpers that cut the result to the returned size, so
 * a return of 0 shows as an empty vector. Data goes in groups of up to eight plain bytes behind a
 * flag byte: after the group's first byte, a set bit repeats the current byte and a clear bit
 * takes a new one.
 */
#include "PC/Source/Multi/aprot_Compress.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "tests/support/LogCapture.h"

namespace {

std::vector<uint8_t> Compress(const std::vector<uint8_t>& in) {
  std::vector<uint8_t> out(aprot_CompressedBound(static_cast<uint32_t>(in.size())) + 1);
  out.resize(aprot_Compress(out.data(), in.data(), static_cast<uint32_t>(in.size())));
  return out;
}

std::vector<uint8_t> Decompress(const std::vector<uint8_t>& in, uint32_t room = APROT_PAYLOAD_MAX) {
  std::vector<uint8_t> out(room);
  out.resize(aprot_Decompress(out.data(), room, in.data(), static_cast<uint32_t>(in.size())));
  return out;
}

// In the first case 0x07 has bits 0 to 2 set, which gives 0x41 three times; bit 3 is clear and
// takes 0x42, and there the input ends.
TEST(AprotCompress, KnownForms) {
  struct Case {
    std::vector<uint8_t> plain, packed;
  } cases[] = {
      {{0x41, 0x41, 0x41, 0x42}, {0x07, 0x41, 0x42}},
      {{0, 1, 2, 3, 4, 5, 6, 7}, {0x01, 0, 1, 2, 3, 4, 5, 6, 7}},
      {{0x5A}, {0x01, 0x5A}},
      {{9, 9, 9, 9, 9, 9, 9, 9, 9}, {0xFF, 9, 0x01, 9}},  // a run across a group border costs its byte again
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Compress(c.plain), c.packed);
    EXPECT_EQ(Decompress(c.packed), c.plain);
  }
  // 1397 zeros make 174 full groups and one of five, at two bytes each.
  EXPECT_EQ(Compress(std::vector<uint8_t>(1397, 0)).size(), 350u);
}

TEST(AprotCompress, RoundTripsAnyPayload) {
  std::mt19937 rng(7);
  // Steps of 37 reach every remainder of 8, so the last group is tried at each length.
  for (int n = 1; n <= 1397; n += 37) {
    std::vector<uint8_t> plain(n);
    for (auto& b : plain) b = static_cast<uint8_t>(rng() % 3);  // runs and changes
    std::vector<uint8_t> packed = Compress(plain);
    EXPECT_LE(packed.size(), aprot_CompressedBound(n));
    EXPECT_EQ(Decompress(packed), plain) << n;
  }
}

TEST(AprotCompress, FaultyAndHostileInput) {
  LogCapture log;
  uint8_t out[16];
  EXPECT_EQ(aprot_Compress(out, nullptr, 4), 0u);
  EXPECT_EQ(aprot_Decompress(out, sizeof out, out, 0), 0u);
  EXPECT_FALSE(log.contains("Error in compression"));

  EXPECT_TRUE(Decompress({0x01}).empty());
  EXPECT_TRUE(log.contains("aprot_Decompress: Error in compression!"));

  log.clear();
  std::vector<uint8_t> group = {0x01, 0, 1, 2, 3, 4, 5, 6, 7, 0x00};  // a full group, then a lone flag
  EXPECT_EQ(Decompress(group), (std::vector<uint8_t>{0, 1, 2, 3, 4, 5, 6, 7}));
  EXPECT_TRUE(log.contains("Error in compression"));

  // Flag bytes of all repeats expand 4 times: the output's room bounds it.
  log.clear();
  std::vector<uint8_t> bomb;
  // These pairs would give 3200 bytes for a room of 1397, and the call then returns nothing, not
  // the part that fitted.
  for (int i = 0; i < 400; ++i) bomb.insert(bomb.end(), {0xFF, 0x33});
  EXPECT_TRUE(Decompress(bomb, 1397).empty());
  EXPECT_TRUE(log.contains("Error in compression"));
}

}  // namespace
