/*
 * Checks the record sorts against std::stable_sort, so equal keys must also keep their order.
 * Random records are built, sorted by the code under test and by a reference, and compared byte
 * for byte. The sorts keep a scratch buffer between calls, which the fixture frees after each test
 * and the last test follows through a counting allocator.
 */
#include "PC/Source/Basic/_Sort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "Source/g_Memory.h"
#include "tests/support/LogCapture.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Copies the key instead of reading through a pointer: with records of 25 bytes most keys lie at
// odd addresses.
uint32_t keyAt(const uint8_t* record, uint32_t offset) {
  uint32_t k;
  std::memcpy(&k, record + offset, 4);
  return k;
}

// count records of size bytes, random bytes, keys from a small range so that
// many are equal (equal keys must keep their order).
Bytes makeRecords(uint32_t count, uint32_t size, uint32_t keyOffset, std::mt19937& rng) {
  Bytes b(size_t(count) * size);
  for (auto& x : b) x = uint8_t(rng());
  for (uint32_t i = 0; i < count; ++i) {
    // Only 50 different keys, from 0 to 0x31313131, so 1000 records share each one about 20 times.
    // The random bytes around the key tell those records apart and make a lost order visible.
    const uint32_t key = rng() % 50 * 0x01010101u;  // spans all four bytes
    std::memcpy(&b[size_t(i) * size + keyOffset], &key, 4);
  }
  return b;
}

// The expected result: std::stable_sort of the records by the comparison.
template <typename Less>
Bytes reference(const Bytes& records, uint32_t size, Less less) {
  const uint32_t count = uint32_t(records.size() / size);
  // Sorts record numbers rather than records, since the record size is known only at run time,
  // then copies the records out in that order.
  std::vector<uint32_t> order(count);
  for (uint32_t i = 0; i < count; ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&](uint32_t a, uint32_t b) { return less(&records[size_t(a) * size], &records[size_t(b) * size]); });
  Bytes out(records.size());
  for (uint32_t i = 0; i < count; ++i)
    std::memcpy(&out[size_t(i) * size], &records[size_t(order[i]) * size], size);
  return out;
}

class SortTest : public ::testing::Test {
 protected:
  // The scratch buffer outlives a sort call; freeing it here keeps one test's buffer from being
  // reused in the next.
  void TearDown() override { sort_Free(); }
};

TEST_F(SortTest, MatchesStableSortInPlaceAndToDestination) {
  std::mt19937 rng(7);
  for (uint32_t size : {4u, 12u, 24u, 25u, 100u, 2868u}) {
    for (uint32_t count : {1u, 2u, 5u, 1000u}) {
      // A 4-byte record has room for the key only at offset 0. Elsewhere the key is placed at 4,
      // so a sort that ignored the offset would fail.
      const uint32_t keyOffset = size >= 8 ? 4 : 0;
      const Bytes original = makeRecords(count, size, keyOffset, rng);
      const Bytes expected = reference(original, size, [&](const uint8_t* a, const uint8_t* b) {
        return keyAt(a, keyOffset) < keyAt(b, keyOffset);
      });

      Bytes inPlace = original;
      ASSERT_EQ(sort_Records(inPlace.data(), nullptr, count, size, keyOffset), 1);
      EXPECT_EQ(inPlace, expected) << "in place, size " << size << " count " << count;

      // A destination equal to the source must work like sorting in place.
      Bytes same = original;
      ASSERT_EQ(sort_Records(same.data(), same.data(), count, size, keyOffset), 1);
      EXPECT_EQ(same, expected);

      Bytes source = original;
      // 0xEE marks bytes that were never written. The source has to stay unchanged in this form.
      Bytes dest(original.size(), 0xEE);
      ASSERT_EQ(sort_Records(source.data(), dest.data(), count, size, keyOffset), 1);
      EXPECT_EQ(dest, expected) << "to destination, size " << size << " count " << count;
      EXPECT_EQ(source, original) << "source changed";
    }
  }
}

TEST_F(SortTest, AdversarialKeyPatterns) {
  // With 4097 records the middle index is 2048. The first and last pattern put the extreme key
  // there, where a partition that trusts the pivot to stop its scan could run off the end.
  const uint32_t count = 4097;
  std::vector<std::vector<uint32_t>> patterns(5, std::vector<uint32_t>(count));
  for (uint32_t i = 0; i < count; ++i) {
    patterns[0][i] = i == count / 2 ? 0xFFFFFFFFu : i % 7;  // pivot above all others
    patterns[1][i] = 42;                                     // all equal
    patterns[2][i] = i;                                      // sorted
    patterns[3][i] = count - i;                              // reversed
    patterns[4][i] = i == count / 2 ? 0 : 0xFFFFFFFFu - i;   // pivot below all others
  }
  for (const auto& keys : patterns) {
    // Records: key then original position, so the result shows stability.
    std::vector<uint32_t> records(size_t(count) * 2);
    for (uint32_t i = 0; i < count; ++i) {
      records[2 * i] = keys[i];
      records[2 * i + 1] = i;
    }
    ASSERT_EQ(sort_Records(records.data(), nullptr, count, 8, 0), 1);
    for (uint32_t i = 1; i < count; ++i) {
      // The order must be strict: either the key grows or, for equal keys, the original position
      // does. Index 2 * i - 1 is the position stored in the record before.
      const bool ordered = records[2 * (i - 1)] < records[2 * i] ||
                           (records[2 * (i - 1)] == records[2 * i] && records[2 * i - 1] < records[2 * i + 1]);
      ASSERT_TRUE(ordered) << "at " << i;
    }
  }
}

TEST_F(SortTest, ByKeyBytesGivesByteOrderOfWholeWords) {
  std::mt19937 rng(3);
  const uint32_t size = 2868, keyOffset = 0, count = 300;
  Bytes original(size_t(count) * size);
  for (auto& x : original) x = uint8_t(rng());
  // Names sharing long prefixes: "AAAA...x" with the differing byte at
  // varying depth, zero-filled after the name.
  for (uint32_t i = 0; i < count; ++i) {
    uint8_t* name = &original[size_t(i) * size + keyOffset];
    std::memset(name, 0, 32);
    // The length is 1 to 31, so at least one zero byte ends the name within its 32 bytes.
    const uint32_t len = 1 + rng() % 31;
    std::memset(name, 'A', len);
    name[rng() % len] = uint8_t('A' + rng() % 3);
    if (rng() % 4 == 0) name[len - 1] = 0xE5;  // high bytes compare unsigned
  }
  for (uint32_t keyLength : {3u, 4u, 6u, 32u}) {
    // Only whole words count: a key length of 6 compares 4 bytes, and 3 compares none and leaves
    // the records as they are.
    const uint32_t used = keyLength / 4 * 4;
    Bytes expected = original;
    if (used) {
      expected = reference(original, size, [&](const uint8_t* a, const uint8_t* b) {
        // memcmp gives byte order. On a little-endian machine, comparing the words as plain
        // integers would rank the fourth byte first, so this tells the two apart.
        return std::memcmp(a + keyOffset, b + keyOffset, used) < 0;
      });
    }
    Bytes records = original;
    ASSERT_EQ(sort_RecordsByKeyBytes(records.data(), count, size, keyOffset, keyLength), 1);
    EXPECT_EQ(records, expected) << "key length " << keyLength;
  }
}

TEST_F(SortTest, ByKeyBytesLaterWordsDecideTies) {
  // 16-byte records: a 12-byte key, then a tag.
  struct Rec {
    char key[12];
    uint8_t tag[4];
  };
  std::vector<Rec> recs = {
      {"ABCDzz", {1}}, {"ABCDaa", {2}}, {"ABCDmm", {3}}, {"ABCA", {4}}, {"ABCDzz", {5}},
  };
  ASSERT_EQ(sort_RecordsByKeyBytes(recs.data(), uint32_t(recs.size()), sizeof(Rec), 0, 12), 1);
  std::vector<int> tags;
  for (const auto& r : recs) tags.push_back(r.tag[0]);
  // The first word puts ABCA before ABCD. Among the ABCD records the second word decides: aa, mm,
  // then the two zz, which keep their order 1, 5.
  EXPECT_EQ(tags, (std::vector<int>{4, 2, 3, 1, 5}));
}

TEST_F(SortTest, BadArgumentsReportAndChangeNothing) {
  LogCapture log;
  uint32_t recs[4] = {3, 1, 2, 0};
  uint32_t dest[4] = {9, 9, 9, 9};
  EXPECT_EQ(sort_Records(recs, dest, 0, 4, 0), 0);
  EXPECT_TRUE(log.contains("Error!!   Must be atleast 2 entrys to perform sorting"));
  // The key would cover bytes 2..6 of a 4-byte record. The next call asks for 8 key bytes from the
  // same size.
  EXPECT_EQ(sort_Records(recs, nullptr, 4, 4, 2), 0);  // key runs past the record
  EXPECT_EQ(sort_RecordsByKeyBytes(recs, 4, 4, 0, 8), 0);
  EXPECT_EQ(recs[0], 3u);
  EXPECT_EQ(dest[0], 9u);

  log.clear();
  EXPECT_EQ(sort_Records(recs, dest, 1, 4, 0), 1);  // one record: copied
  EXPECT_EQ(dest[0], 3u);
  EXPECT_EQ(dest[1], 9u);
  // A key without a whole word succeeds even with a count of 0, and logs nothing.
  EXPECT_EQ(sort_RecordsByKeyBytes(recs, 0, 4, 0, 3), 1);  // no whole word: nothing to do
  EXPECT_TRUE(log.all().empty());
}

int g_allocations = 0;
bool g_fail = false;
// Counts successful allocations only; g_fail makes it act like exhausted memory.
void* countingAlloc(size_t n) {
  if (g_fail) return nullptr;
  ++g_allocations;
  return std::malloc(n);
}

TEST_F(SortTest, ScratchBufferReusedReplacedAndDroppedOnFailure) {
  static const MEM_SYSTEM counting = {countingAlloc, std::free};
  mem_SetSystem(&counting);
  std::vector<uint32_t> keys(200);
  for (uint32_t i = 0; i < 200; ++i) keys[i] = 200 - i;

  g_allocations = 0;
  // The buffer of earlier tests is already gone, so this sort has to allocate. Fifty records then
  // fit into the buffer for 100, while 200 do not.
  ASSERT_EQ(sort_Records(keys.data(), nullptr, 100, 4, 0), 1);
  EXPECT_EQ(g_allocations, 1);
  ASSERT_EQ(sort_Records(keys.data(), nullptr, 50, 4, 0), 1);
  EXPECT_EQ(g_allocations, 1);  // reused
  ASSERT_EQ(sort_Records(keys.data(), nullptr, 200, 4, 0), 1);
  EXPECT_EQ(g_allocations, 2);  // replaced by a larger one
  EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));

  std::reverse(keys.begin(), keys.end());
  const auto before = keys;
  {
    LogCapture log;
    g_fail = true;
    // Without this the kept buffer would be large enough and no allocation would be tried, so
    // nothing could fail.
    sort_Free();
    EXPECT_EQ(sort_Records(keys.data(), nullptr, 200, 4, 0), 0);
    g_fail = false;
    EXPECT_EQ(keys, before);
    ASSERT_EQ(log.all().size(), 2u);
    EXPECT_NE(log.all()[0].find("Couldn't allocate memory"), std::string::npos);
    EXPECT_NE(log.all()[1].find("PC\\Source\\Basic\\_Sort.cpp("), std::string::npos);
    EXPECT_NE(log.all()[1].find("Called by module ->"), std::string::npos);
  }
  ASSERT_EQ(sort_Records(keys.data(), nullptr, 200, 4, 0), 1);
  EXPECT_EQ(g_allocations, 3);
  // The buffer came from countingAlloc and must go back while that system is still installed.
  sort_Free();
  mem_SetSystem(nullptr);
}

}  // namespace
