// Skid-mark generators: the pool, the rings and the settings.
#include <cstring>

#include "PC/Source/3DEngine/skid/skid_Internal.h"
#include "Source/g_Log.h"
#include "Source/g_Memory.h"

// The other functions here reach a generator through this lookup, so its test of initialised is
// what makes the setters fail while the module is stopped.
SKIDMARK_GENERATOR* skidmark_GeneratorFromHandle(uint32_t handle) {
  if (!skidmark_State.initialised || handle == 0 || handle > SKIDMARK_MAX_GENERATORS)
    return nullptr;
  return skidmark_State.generators[handle - 1];
}

uint32_t skidmark_GeneratorGetPointer(uint32_t handle, SKIDMARK_GENERATOR** out) {
  if (!skidmark_State.initialised) return 0;
  if (!out) {
    SKID_REPORT(LOG_SEVERITY_ERROR, "skidmark_GeneratorGetPointer: ppSkidmark==NULL", nullptr);
    return 0;
  }
  *out = skidmark_GeneratorFromHandle(handle);
  return *out ? 1 : 0;
}

// A failed allocation sets *out to 0, but a full pool leaves it as it was;
// skidmark_GeneratorCreate clears it itself for that reason.
uint32_t skidmark_GeneratorAllocate(uint32_t* out) {
  if (!skidmark_State.initialised || !out) return 0;
  for (uint32_t slot = 0; slot < SKIDMARK_MAX_GENERATORS; ++slot) {
    if (skidmark_State.generators[slot]) continue;
    auto* g =
        static_cast<SKIDMARK_GENERATOR*>(mem_Alloc(nullptr, sizeof(SKIDMARK_GENERATOR), 16));
    if (!g) {
      SKID_REPORT(LOG_SEVERITY_ERROR, "skidmark_GeneratorAllocate: Couldn't allocate memory",
                  nullptr);
      *out = 0;
      return 0;
    }
    std::memset(g, 0, sizeof *g);
    // Index 0 is a valid ring element, so the zero fill alone would claim a committed segment.
    g->cursor = -1;
    skidmark_State.generators[slot] = g;
    *out = slot + 1;
    return 1;
  }
  SKID_REPORT(LOG_SEVERITY_ERROR,
              "skidmark_GeneratorAllocate: Maximum Number of Generators reached", nullptr);
  return 0;
}

// Replaces any earlier ring. The old one is freed and the strip state reset before n is checked,
// so a failed call leaves the generator alive but without a ring, and its updates fail until a new
// one is allocated.
uint32_t skidmark_GeneratorAllocateElementBuffer(uint32_t* handle, uint32_t n) {
  if (!handle) return 0;
  SKIDMARK_GENERATOR* g = skidmark_GeneratorFromHandle(*handle);
  if (!g) return 0;
  mem_Free(g->ElementBuffer);
  g->ElementBuffer = nullptr;
  g->elementCount = 0;
  g->cursor = -1;
  // These flags describe a strip whose elements have just gone. SKIDMARK_SKIDDING is kept, so a
  // wheel still skidding starts a new strip.
  g->flags &= ~(SKIDMARK_STRIP_OPEN | SKIDMARK_STRIP_STARTED | SKIDMARK_PENDING);
  // A commit needs at least one element; the size must fit the allocator.
  if (n == 0 || n > 0xFFFFFFFFu / sizeof(SKIDMARK_ELEMENT)) return 0;
  const uint32_t bytes = n * static_cast<uint32_t>(sizeof(SKIDMARK_ELEMENT));
  auto* ring = static_cast<SKIDMARK_ELEMENT*>(mem_Alloc(nullptr, bytes, 16));
  if (!ring) {
    SKID_REPORT(LOG_SEVERITY_ERROR,
                "skidmark_GeneratorAllocateElementBuffer: Couldn't allocate memory", nullptr);
    return 0;
  }
  // Zeroed elements are not alive, so none is drawn before it is committed.
  std::memset(ring, 0, bytes);
  g->ElementBuffer = ring;
  g->elementCount = n;
  return 1;
}

uint32_t skidmark_GeneratorCreate(uint32_t* out, uint32_t n) {
  if (!skidmark_State.initialised || !out) return 0;
  if (!skidmark_GeneratorAllocate(out)) {
    *out = 0;
    LOG_CALLED_BY();
    return 0;
  }
  if (!skidmark_GeneratorAllocateElementBuffer(out, n)) {
    LOG_CALLED_BY();
    // Gives back the slot taken above and zeroes *out, so the caller receives either a complete
    // generator or no handle.
    skidmark_GeneratorDelete(out);
    return 0;
  }
  return 1;
}

// Takes the handle by address to clear the caller's copy. A handle with no generator behind it is
// cleared too and counts as success.
uint32_t skidmark_GeneratorDelete(uint32_t* handle) {
  if (!skidmark_State.initialised || !handle) return 0;
  if (SKIDMARK_GENERATOR* g = skidmark_GeneratorFromHandle(*handle)) {
    mem_Free(g->ElementBuffer);
    mem_Free(g);
    skidmark_State.generators[*handle - 1] = nullptr;
  }
  *handle = 0;
  return 1;
}

uint32_t skidmark_GeneratorDeleteAll() {
  if (!skidmark_State.initialised) return 0;
  for (uint32_t slot = 0; slot < SKIDMARK_MAX_GENERATORS; ++slot) {
    uint32_t h = slot + 1;
    skidmark_GeneratorDelete(&h);
  }
  return 1;
}

// The rings stay allocated and the cursors stay put, so the next commit goes into the element
// after the last one used.
uint32_t skidmark_ClearAll() {
  if (!skidmark_State.initialised) return 0;
  for (SKIDMARK_GENERATOR* g : skidmark_State.generators) {
    if (!g) continue;
    if (g->ElementBuffer)
      std::memset(g->ElementBuffer, 0, g->elementCount * sizeof(SKIDMARK_ELEMENT));
    g->flags &= ~(SKIDMARK_STRIP_OPEN | SKIDMARK_STRIP_STARTED | SKIDMARK_PENDING);
  }
  return 1;
}

namespace {

// The shared guard of the setters: set runs only on an existing generator. The setters just store
// values, which take effect at the next update.
template <typename Set>
uint32_t withGenerator(uint32_t handle, Set set) {
  SKIDMARK_GENERATOR* g = skidmark_GeneratorFromHandle(handle);
  if (!g) return 0;
  set(*g);
  return 1;
}

void set3(float* out, float x, float y, float z) {
  out[0] = x;
  out[1] = y;
  out[2] = z;
}

}  // namespace

uint32_t skidmark_GeneratorSetPosition(uint32_t handle, float x, float y, float z) {
  return withGenerator(handle, [&](SKIDMARK_GENERATOR& g) { set3(g.P, x, y, z); });
}

// The vector is stored as given, not normalised. Its length multiplies the half width, so a side
// vector of length 2 doubles the width of the mark.
uint32_t skidmark_GeneratorSetSide(uint32_t handle, float x, float y, float z) {
  return withGenerator(handle, [&](SKIDMARK_GENERATOR& g) { set3(g.S, x, y, z); });
}

uint32_t skidmark_GeneratorSetWidth(uint32_t handle, float halfWidth) {
  return withGenerator(handle, [&](SKIDMARK_GENERATOR& g) { g.W = halfWidth; });
}

// With a minimum of 0.5 and a maximum of 2, a move of 0.3 only stretches the pending segment, a
// move of 1 commits it and a move of 3 closes the strip.
uint32_t skidmark_GeneratorSetMinLength(uint32_t handle, float length) {
  return withGenerator(handle, [&](SKIDMARK_GENERATOR& g) { g.minLength = length; });
}

// A new generator has both lengths at 0, where any movement exceeds the maximum and closes the
// strip. No segment is committed until the maximum is above the minimum.
uint32_t skidmark_GeneratorSetMaxLength(uint32_t handle, float length) {
  return withGenerator(handle, [&](SKIDMARK_GENERATOR& g) { g.maxLength = length; });
}

// The type must exist now, so 0 cannot be used to unassign one. The handle is stored rather than
// the pointer, and the update looks it up again.
uint32_t skidmark_GeneratorSetType(uint32_t handle, uint32_t type) {
  SKIDMARK_GENERATOR* g = skidmark_GeneratorFromHandle(handle);
  if (!g || !skidmark_TypeFromHandle(type)) return 0;
  g->type = type;
  return 1;
}

uint32_t skidmark_GeneratorStart(uint32_t handle) {
  return withGenerator(handle, [](SKIDMARK_GENERATOR& g) { g.flags |= SKIDMARK_SKIDDING; });
}

// The strip itself ends in the next update, which must therefore still run after a stop. A stop
// and a start between two updates leave the strip unbroken.
uint32_t skidmark_GeneratorStop(uint32_t handle) {
  return withGenerator(handle, [](SKIDMARK_GENERATOR& g) { g.flags &= ~SKIDMARK_SKIDDING; });
}
