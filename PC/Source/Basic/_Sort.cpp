#include "PC/Source/Basic/_Sort.h"

#include <cstring>
#include <utility>

#include "Source/g_Log.h"
#include "Source/g_Memory.h"

namespace {

// The scratch buffer: allocated on demand at the root, kept for later calls.
void* g_scratch = nullptr;
uint32_t g_scratchSize = 0;

struct SortEntry {
  uint32_t key;
  uint32_t index;  // position of the record before the sort
};
static_assert(sizeof(SortEntry) == 8);

// Bytes of a record carried per entry when sorting in place.
constexpr uint32_t kDataArea = 24;

// Ordering by key and then by original position makes the sort stable.
inline bool entryLess(const SortEntry& a, const SortEntry& b) {
  return a.key < b.key || (a.key == b.key && a.index < b.index);
}

// Quicksort with the middle entry as pivot. Both scans are bounded, and the
// smaller side is sorted by recursion while the loop goes on with the larger
// one, so the depth stays logarithmic.
void quickSort(SortEntry* e, uint32_t n) {
  while (n > 1) {
    std::swap(e[0], e[n / 2]);
    const SortEntry pivot = e[0];
    uint32_t front = 1;
    uint32_t back = n - 1;
    for (;;) {
      while (back > 0 && entryLess(pivot, e[back])) --back;
      while (front < back && entryLess(e[front], pivot)) ++front;
      if (front >= back) break;
      std::swap(e[front], e[back]);
    }
    // Everything before back is below the pivot, everything after above it.
    std::swap(e[0], e[back]);
    const uint32_t left = back;
    const uint32_t right = n - back - 1;
    if (left < right) {
      quickSort(e, left);
      e += back + 1;
      n = right;
    } else {
      quickSort(e + back + 1, right);
      n = left;
    }
  }
}

// Returns a scratch buffer of at least bytes, reusing the kept one when it is
// large enough. On failure the old buffer is gone too.
void* scratch(uint32_t bytes) {
  if (g_scratch && g_scratchSize >= bytes) return g_scratch;
  sort_Free();
  g_scratch = mem_Alloc(nullptr, bytes, 32);
  if (!g_scratch) return nullptr;
  g_scratchSize = bytes;
  return g_scratch;
}

inline uint32_t nativeKey(const uint8_t* p) {
  uint32_t k;
  std::memcpy(&k, p, 4);
  return k;
}

inline uint32_t bigEndianKey(const uint8_t* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

// One stable sort of the records by keyOf(record + keyOffset). The caller
// has checked count >= 2 and that the key lies inside the record.
template <typename KeyOf>
int sortPass(uint8_t* records, uint8_t* dest, uint32_t count, uint32_t size, uint32_t keyOffset,
             KeyOf keyOf) {
  const bool inPlace = !dest || dest == records;
  const uint64_t perEntry = inPlace ? sizeof(SortEntry) + kDataArea : sizeof(SortEntry);
  const uint64_t bytes = perEntry * count;
  if (bytes > 0x7FFFFFFFu) {
    LOG_ERROR("Too many records to sort", nullptr, nullptr);
    return 0;
  }
  uint8_t* buffer = static_cast<uint8_t*>(scratch(static_cast<uint32_t>(bytes)));
  if (!buffer) {
    LOG_CALLED_BY();
    return 0;
  }
  SortEntry* entries = reinterpret_cast<SortEntry*>(buffer);
  for (uint32_t i = 0; i < count; ++i)
    entries[i] = {keyOf(records + size_t(i) * size + keyOffset), i};
  quickSort(entries, count);

  if (!inPlace) {
    for (uint32_t i = 0; i < count; ++i)
      std::memcpy(dest + size_t(i) * size, records + size_t(entries[i].index) * size, size);
    return 1;
  }
  // Permute the records one stretch of up to 24 bytes at a time: the data
  // areas take the stretch from every record in the old order, then it is
  // written back in sorted order.
  uint8_t* data = buffer + sizeof(SortEntry) * size_t(count);
  for (uint32_t offset = 0; offset < size; offset += kDataArea) {
    const uint32_t n = size - offset < kDataArea ? size - offset : kDataArea;
    for (uint32_t i = 0; i < count; ++i)
      std::memcpy(data + size_t(i) * kDataArea, records + size_t(i) * size + offset, n);
    for (uint32_t i = 0; i < count; ++i)
      std::memcpy(records + size_t(i) * size + offset, data + size_t(entries[i].index) * kDataArea, n);
  }
  return 1;
}

bool checkArguments(uint32_t count, uint32_t size, uint32_t keyOffset, uint32_t keyLength) {
  if (count == 0) {
    LOG_ERROR("Must be atleast 2 entrys to perform sorting", nullptr, nullptr);
    return false;
  }
  if (uint64_t{keyOffset} + keyLength > size) {
    LOG_ERROR("Sort key lies outside the record", nullptr, nullptr);
    return false;
  }
  return true;
}

}  // namespace

int sort_Records(void* records, void* dest, uint32_t count, uint32_t size, uint32_t keyOffset) {
  if (!checkArguments(count, size, keyOffset, 4)) return 0;
  uint8_t* src = static_cast<uint8_t*>(records);
  uint8_t* out = static_cast<uint8_t*>(dest);
  if (count == 1) {
    if (out && out != src) std::memcpy(out, src, size);
    return 1;
  }
  return sortPass(src, out, count, size, keyOffset, nativeKey);
}

int sort_RecordsByKeyBytes(void* records, uint32_t count, uint32_t size, uint32_t keyOffset,
                           uint32_t keyLength) {
  const uint32_t words = keyLength / 4;
  if (words == 0) return 1;
  if (!checkArguments(count, size, keyOffset, words * 4)) {
    LOG_CALLED_BY();
    return 0;
  }
  if (count == 1) return 1;
  // Least significant word first; each pass is stable, so after the pass on
  // the first word the records stand in the byte order of the whole key.
  for (uint32_t w = words; w-- > 0;) {
    if (!sortPass(static_cast<uint8_t*>(records), nullptr, count, size, keyOffset + w * 4, bigEndianKey)) {
      LOG_CALLED_BY();
      return 0;
    }
  }
  return 1;
}

void sort_Free() {
  mem_Free(g_scratch);
  g_scratch = nullptr;
  g_scratchSize = 0;
}
