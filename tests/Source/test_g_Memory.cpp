/*
 * Runs the tree allocator on top of a system allocator that counts live blocks, so a leak or a
 * double release shows as a wrong count. The fixture installs the counting pair, a test builds and
 * frees parts of the tree, and teardown frees the rest and expects zero. List order and links are
 * checked by reading the block headers directly. The byte and search routines at the end need no
 * allocator and run without the fixture.
 */
#include "Source/g_Memory.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "tests/support/LogCapture.h"

namespace {

int g_liveBlocks = 0;
// Makes one allocation fail and then clears itself; the failed call is not counted as a live
// block.
bool g_failNext = false;
void* countingAlloc(size_t n) {
  if (g_failNext) {
    g_failNext = false;
    return nullptr;
  }
  ++g_liveBlocks;
  return std::malloc(n);
}
void countingFree(void* p) {
  --g_liveBlocks;
  std::free(p);
}

class MemoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_liveBlocks = 0;
    // Static, so the table outlives SetUp and stays valid for the whole test even if just its
    // address is kept.
    static const MEM_SYSTEM counting = {countingAlloc, countingFree};
    mem_SetSystem(&counting);
  }
  void TearDown() override {
    // The blocks must be freed before the system pair is reset, since they came from countingAlloc
    // and have to go back through countingFree.
    mem_FreeAll();
    EXPECT_EQ(g_liveBlocks, 0);
    mem_SetSystem(nullptr);
  }
  // The header lies directly in front of the caller's bytes, so one header back finds it and
  // adding one to a header gives the pointer to free.
  static MEM_HEADER* hdr(void* p) { return static_cast<MEM_HEADER*>(p) - 1; }
};

TEST_F(MemoryTest, FreeingFirstMiddleLastChildKeepsListsLinked) {
  for (int which = 0; which < 3; ++which) {
    void* pool = mem_Alloc(nullptr, 0, 1);
    void* c[3];
    for (auto& child : c) {
      child = mem_Alloc(pool, 16, 1);
      mem_Alloc(child, 8, 1);  // a grandchild each
    }
    // Newest first: c[2], c[1], c[0].
    ASSERT_EQ(hdr(pool)->firstChild, hdr(c[2]));
    // which 0 frees the head of the list, 1 the middle, 2 the last.
    std::vector<MEM_HEADER*> expected = {hdr(c[2]), hdr(c[1]), hdr(c[0])};
    // The child's grandchild goes with it, so the 7 blocks of this round drop to 5.
    mem_Free(expected[size_t(which)] + 1);
    expected.erase(expected.begin() + which);
    std::vector<MEM_HEADER*> order;
    for (MEM_HEADER* h = hdr(pool)->firstChild; h; h = h->next) {
      // Checking prev against the block visited before proves the list in both directions.
      EXPECT_EQ(h->prev, order.empty() ? nullptr : order.back());
      EXPECT_EQ(h->parent, hdr(pool));
      order.push_back(h);
    }
    EXPECT_EQ(order, expected);
    EXPECT_EQ(g_liveBlocks, 1 + 4);  // pool, two children, two grandchildren
    mem_Free(pool);
    EXPECT_EQ(g_liveBlocks, 0);
  }
}

TEST_F(MemoryTest, RootHeadMovesWhenHeadFreed) {
  void* a = mem_Alloc(nullptr, 4, 1);
  void* b = mem_Alloc(nullptr, 4, 1);
  // b is the newest block and so the head of the root list; a must take its place, or the next
  // allocation would link to a freed block.
  mem_Free(b);
  EXPECT_EQ(hdr(a)->prev, nullptr);
  void* c = mem_Alloc(nullptr, 4, 1);
  EXPECT_EQ(hdr(c)->next, hdr(a));
  mem_FreeAll();
  EXPECT_EQ(g_liveBlocks, 0);
  EXPECT_NE(mem_Alloc(nullptr, 4, 1), nullptr);  // usable again after FreeAll
}

TEST_F(MemoryTest, AlignmentTable) {
  // 12, 24 and 48 are not powers of two: the block keeps both alignments.
  for (int32_t align : {-1, 0, 1, 4, 16, 32, 64, 4096, 12, 24, 48}) {
    // Sizes run from 0 to 21 in steps of 3; a size of 0 must still give a usable, non-null
    // pointer.
    for (int i = 0; i < 8; ++i) {
      void* p = mem_Alloc(nullptr, uint32_t(i * 3), align);
      ASSERT_NE(p, nullptr) << align;
      // Alignments below 16 are raised to 16. For 12 both checks apply, so the address must be a
      // multiple of 48.
      const uintptr_t need = uintptr_t(align < 16 ? 16 : align);
      EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % need, 0u) << align;
      if (align > 1) {
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % uintptr_t(align), 0u) << align;
      }
      EXPECT_EQ(reinterpret_cast<uintptr_t>(hdr(p)) % alignof(MEM_HEADER), 0u);
      std::memset(p, 0xAB, size_t(i * 3));
    }
  }
}

TEST_F(MemoryTest, FailedAllocationReports) {
  LogCapture log;
  g_failNext = true;
  EXPECT_EQ(mem_Alloc(nullptr, 10, 1), nullptr);
  EXPECT_TRUE(log.contains("Error!!   Couldn't allocate memory"));
}

// The chain of 100000 nested blocks hangs under the same pool as the 200000 siblings. A free that
// called itself for each level or sibling could run out of stack.
TEST_F(MemoryTest, HugeSiblingListAndDeepTreeFreeWithoutRecursion) {
  void* pool = mem_Alloc(nullptr, 0, 1);
  for (int i = 0; i < 200000; ++i) mem_Alloc(pool, 1, 1);
  void* deep = pool;
  for (int i = 0; i < 100000; ++i) deep = mem_Alloc(deep, 1, 1);
  mem_Free(pool);
  EXPECT_EQ(g_liveBlocks, 0);
}

TEST_F(MemoryTest, FreeTreeFreesFollowingSiblings) {
  void* pool = mem_Alloc(nullptr, 0, 1);
  void* older = mem_Alloc(pool, 1, 1);
  void* newer = mem_Alloc(pool, 1, 1);
  mem_Alloc(older, 1, 1);
  (void)newer;
  mem_FreeTree(hdr(pool)->firstChild);  // newer, then older with its child
  // Cleared by hand so that the mem_FreeAll in teardown cannot follow a link to freed blocks; the
  // pool is the one block left.
  hdr(pool)->firstChild = nullptr;
  EXPECT_EQ(g_liveBlocks, 1);
  mem_Free(nullptr);  // no-op
}

TEST(MemoryBytes, SetCopyFill) {
  for (uint32_t n : {0u, 1u, 3u, 4u, 7u}) {
    unsigned char buf[16];
    std::memset(buf, 0, sizeof buf);
    // Just the low byte of the value is used, so 0x1FF fills with 0xFF.
    mem_Set(buf, 0x1FF, n);
    for (uint32_t i = 0; i < 16; ++i) EXPECT_EQ(buf[i], i < n ? 0xFF : 0) << n;
    unsigned char dst[16] = {};
    const unsigned char src[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    mem_Copy(dst, src, n);
    for (uint32_t i = 0; i < 16; ++i) EXPECT_EQ(dst[i], i < n ? src[i] : 0) << n;
  }
  uint32_t words[4] = {};
  mem_FillDwords(words, 0xDEADBEEF, 0);
  // A count of zero or below writes nothing.
  mem_FillDwords(words, 0xDEADBEEF, -3);
  EXPECT_EQ(words[0], 0u);
  mem_FillDwords(words, 0xDEADBEEF, 3);
  EXPECT_EQ(words[2], 0xDEADBEEFu);
  EXPECT_EQ(words[3], 0u);
  char overlap[] = "abcdefgh";
  // A plain forward byte copy would read bytes it had already overwritten and give "abababah".
  mem_Copy(overlap + 2, overlap, 5);  // dest above src is safe too
  EXPECT_STREQ(overlap, "ababcdeh");
}

TEST(MemorySearch, Table) {
  LogCapture log;
  // The buffer is 12 bytes long, and "end" at offset 9 finishes on its last byte, so the final
  // possible position has to be tried. An empty pattern is not found, and one longer than the
  // buffer returns null and is logged.
  const char* buf = "line one\nend";
  struct Case {
    const char* pattern;
    int32_t patLen;
    const char* buffer;
    int32_t bufLen;
    int expectedOffset;  // -1: none
  } cases[] = {
      {"l", 1, buf, 12, 0},       {"\n", 1, buf, 12, 8},  {"end", 3, buf, 12, 9},
      {"abc", 3, "abc", 3, 0},    {"x", 1, buf, 12, -1},  {"", 0, buf, 12, -1},
      {"abcd", 4, "abc", 3, -1},
  };
  for (const auto& c : cases) {
    void* r = mem_Search(c.pattern, c.patLen, c.buffer, c.bufLen);
    if (c.expectedOffset < 0) {
      EXPECT_EQ(r, nullptr) << c.pattern;
    } else {
      EXPECT_EQ(static_cast<const char*>(r) - c.buffer, c.expectedOffset) << c.pattern;
    }
  }
  EXPECT_TRUE(log.contains("Search field is to small"));
}

}  // namespace
