// Heap allocations counted for a benchmark: a memory system for the
// engine's allocator and a replaced global operator new, both counting into
// g_allocations. Include in one source file of a benchmark program only.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

#include "Source/g_Memory.h"

namespace {
std::atomic<uint64_t> g_allocations{0};
void* CountedAllocate(size_t bytes) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  return std::malloc(bytes);
}
void CountedRelease(void* p) { std::free(p); }
const MEM_SYSTEM kCounted{CountedAllocate, CountedRelease};
}  // namespace

// The replaced global heap: every allocation counted, malloc and free
// beneath.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(size_t bytes) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(bytes ? bytes : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop
