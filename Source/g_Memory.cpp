#include "Source/g_Memory.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <numeric>

#include "Source/g_Log.h"

namespace {

constexpr size_t kMinAlign = alignof(MEM_HEADER);
// The header's offset field holds any adjustment below this.
constexpr size_t kMaxAlign = size_t{1} << 31;

MEM_HEADER* g_rootHead = nullptr;
// Threads that each own their blocks (the data builder's workers) share the
// root list: linking into it and out of it is done under this lock. A block
// under a parent belongs to the parent's owner and needs none.
std::mutex g_rootLock;
MEM_SYSTEM g_system = {std::malloc, std::free};

MEM_HEADER* headerOf(void* block) { return static_cast<MEM_HEADER*>(block) - 1; }

void releaseBlock(MEM_HEADER* h) {
  g_system.release(reinterpret_cast<char*>(h) - h->offset);
}

// Frees h, its descendants and its following siblings without recursion, so
// neither a long sibling list nor a deep tree can exhaust the stack. The walk
// goes down to a leaf, frees it, moves to its next sibling, and climbs to the
// parent when a list is done; it stops on reaching the parent of h's list.
void freeList(MEM_HEADER* h) {
  if (!h) return;
  MEM_HEADER* const stop = h->parent;
  while (h) {
    while (h->firstChild) h = h->firstChild;
    MEM_HEADER* next = h->next;
    MEM_HEADER* parent = h->parent;
    releaseBlock(h);
    if (next) {
      h = next;
    } else if (parent != stop) {
      parent->firstChild = nullptr;
      h = parent;
    } else {
      h = nullptr;
    }
  }
}

}  // namespace

void mem_SetSystem(const MEM_SYSTEM* system) {
  g_system = system ? *system : MEM_SYSTEM{std::malloc, std::free};
}

void* mem_Alloc(void* parent, uint32_t size, int32_t align) {
  // The least common multiple keeps both the caller's alignment and the
  // header's own, also for an alignment that is not a power of two.
  const size_t alignment = std::lcm(align < 1 ? size_t{1} : static_cast<size_t>(align), kMinAlign);
  if (alignment > kMaxAlign) {
    LOG_ERROR("Couldn't allocate memory", nullptr, nullptr);
    return nullptr;
  }
  const size_t request = size_t{size} + sizeof(MEM_HEADER) + alignment - 1;
  char* raw = static_cast<char*>(g_system.allocate(request));
  if (!raw) {
    LOG_ERROR("Couldn't allocate memory", nullptr, nullptr);
    return nullptr;
  }
  const size_t r = (reinterpret_cast<uintptr_t>(raw) + sizeof(MEM_HEADER)) % alignment;
  const size_t offset = r ? alignment - r : 0;
  MEM_HEADER* h = reinterpret_cast<MEM_HEADER*>(raw + offset);
  std::memset(h, 0, sizeof *h);
  h->offset = static_cast<uint32_t>(offset);
  h->size = size;

  if (parent) {
    h->parent = headerOf(parent);
    MEM_HEADER** head = &h->parent->firstChild;
    h->next = *head;
    if (*head) (*head)->prev = h;
    *head = h;
    return h + 1;
  }
  const std::lock_guard<std::mutex> hold(g_rootLock);
  h->next = g_rootHead;
  if (g_rootHead) g_rootHead->prev = h;
  g_rootHead = h;
  return h + 1;
}

void mem_Free(void* block) {
  if (!block) return;
  MEM_HEADER* h = headerOf(block);
  {
    std::unique_lock<std::mutex> hold(g_rootLock, std::defer_lock);
    if (!h->parent) hold.lock();
    if (h->next) h->next->prev = h->prev;
    if (h->prev) {
      h->prev->next = h->next;
    } else if (h->parent) {
      h->parent->firstChild = h->next;
    } else {
      g_rootHead = h->next;
    }
  }
  h->next = nullptr;
  freeList(h->firstChild);
  h->firstChild = nullptr;
  releaseBlock(h);
}

void mem_FreeTree(MEM_HEADER* header) { freeList(header); }

void mem_FreeAll() {
  const std::lock_guard<std::mutex> hold(g_rootLock);
  freeList(g_rootHead);
  g_rootHead = nullptr;
}

void mem_Set(void* dest, int value, uint32_t count) {
  if (count) std::memset(dest, value & 0xFF, count);
}

void mem_FillDwords(void* dest, uint32_t value, int32_t count) {
  unsigned char* out = static_cast<unsigned char*>(dest);
  for (int32_t i = 0; i < count; ++i) std::memcpy(out + size_t(i) * 4, &value, 4);
}

void mem_Copy(void* dest, const void* src, uint32_t count) {
  if (count) std::memmove(dest, src, count);
}

void* mem_Search(const void* pattern, int32_t patternLength, const void* buffer,
                 int32_t bufferLength) {
  if (bufferLength < patternLength) {
    LOG_ERROR("Search field is to small", nullptr, nullptr);
    return nullptr;
  }
  if (patternLength <= 0 || !pattern || !buffer) return nullptr;
  const unsigned char* p = static_cast<const unsigned char*>(pattern);
  const unsigned char* b = static_cast<const unsigned char*>(buffer);
  for (int32_t start = 0; start <= bufferLength - patternLength; ++start) {
    if (b[start] == p[0] && std::memcmp(b + start, p, size_t(patternLength)) == 0)
      return const_cast<unsigned char*>(b + start);
  }
  return nullptr;
}
