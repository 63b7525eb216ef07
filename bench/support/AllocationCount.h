// Heap allocations counted for a benchmark: a memory system for the
// engine's allocator and a replaced global operator new, both counting into
// g_allocations. Include in one source file of a benchmark program only.
//
// By default every allocation of every thread counts. A benchmark that
// wants only some of them (one thread's, or those of its timed loop) calls
// CountOnlyInWindows() once and opens t_allocationWindow around that work.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

#include "Source/g_Memory.h"

namespace {
std::atomic<uint64_t> g_allocations{0};
std::atomic<bool> g_allocationsWindowed{false};
thread_local bool t_allocationWindow = false;
void CountAllocation() {
  if (!g_allocationsWindowed.load(std::memory_order_relaxed) || t_allocationWindow)
    g_allocations.fetch_add(1, std::memory_order_relaxed);
}
// From now on only allocations inside an open window count; what was
// counted before (static initialisation, set-up) is dropped.
[[maybe_unused]] void CountOnlyInWindows() {
  g_allocationsWindowed = true;
  g_allocations = 0;
}
void* CountedAllocate(size_t bytes) {
  CountAllocation();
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
  CountAllocation();
  if (void* p = std::malloc(bytes ? bytes : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop
