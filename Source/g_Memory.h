// Hierarchical memory: every block is allocated at the root or under a parent
// block, and freeing a block frees everything allocated under it. A zero-size
// block serves as a pool. Also the byte fill, copy, word fill and byte search
// that the game code uses.
#pragma once

#include <cstddef>
#include <cstdint>

// Stands just before every block that mem_Alloc returns. On this 64-bit
// build it is padded to a multiple of 16 so that every block, whatever its
// requested alignment, is at least as aligned as malloc's own.
struct alignas(16) MEM_HEADER {
  MEM_HEADER* prev;        // previous sibling; null for the head of a list
  MEM_HEADER* next;        // next sibling; null for the last
  MEM_HEADER* parent;      // null for a block of the root list
  MEM_HEADER* firstChild;  // head of this block's own child list
  uint32_t size;           // bytes the caller asked for
  uint32_t offset;         // from the start of the system allocation to this header
};
static_assert(sizeof(MEM_HEADER) == 48);

// Allocates size bytes under parent (null: the root list), aligned to both
// align and 16; align < 1 counts as 1. Reports and returns null on failure
// (an alignment that is not a power of two and needs more than 2^31 counts
// as one).
void* mem_Alloc(void* parent, uint32_t size, int32_t align);
// Frees a block and everything under it; null does nothing.
void mem_Free(void* block);
// Frees the block of header, its descendants and all its following siblings.
void mem_FreeTree(MEM_HEADER* header);
// Frees every block of the root list with everything under it.
void mem_FreeAll();

void mem_Set(void* dest, int value, uint32_t count);
void mem_FillDwords(void* dest, uint32_t value, int32_t count);
// Copies count bytes; overlapping ranges are safe.
void mem_Copy(void* dest, const void* src, uint32_t count);
// First occurrence of pattern in buffer, or null. Every start position that
// leaves room for the whole pattern is tried, the last one included.
void* mem_Search(const void* pattern, int32_t patternLength, const void* buffer,
                 int32_t bufferLength);

// The system allocator beneath the tree; tests swap it to count blocks or to
// make allocations fail. Null restores malloc and free.
struct MEM_SYSTEM {
  void* (*allocate)(size_t bytes);
  void (*release)(void* block);
};
void mem_SetSystem(const MEM_SYSTEM* system);
