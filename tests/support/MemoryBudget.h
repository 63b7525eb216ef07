// Puts a counting system allocator under the memory tree for the lifetime of
// the object: it counts the live system blocks, so a test can see that an
// operation leaves nothing behind, and can fail every allocation after a
// budget, so a test can see that a failed allocation is survived.
#pragma once

#include <cstddef>
#include <cstdlib>

#include "Source/g_Memory.h"

class MemoryBudget {
 public:
  MemoryBudget() {
    live() = 0;
    allowed() = -1;
    mem_SetSystem(&system_);
  }
  ~MemoryBudget() { mem_SetSystem(nullptr); }
  MemoryBudget(const MemoryBudget&) = delete;
  MemoryBudget& operator=(const MemoryBudget&) = delete;

  // System blocks allocated and not yet released since construction.
  int Live() const { return live(); }
  // Lets n more allocations succeed and fails the rest; -1: no limit.
  void Allow(int n) { allowed() = n; }

 private:
  static int& live() {
    static int count = 0;
    return count;
  }
  static int& allowed() {
    static int count = -1;
    return count;
  }
  static void* allocate(size_t bytes) {
    if (allowed() == 0) return nullptr;
    if (allowed() > 0) --allowed();
    ++live();
    return std::malloc(bytes);
  }
  static void release(void* block) {
    --live();
    std::free(block);
  }
  const MEM_SYSTEM system_{allocate, release};
};
