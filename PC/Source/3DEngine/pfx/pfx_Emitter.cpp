// Emitters: the pool, the element buffers and the settings.
#include <cstring>

#include "PC/Source/3DEngine/pfx/pfx_Internal.h"
#include "Source/g_Log.h"
#include "Source/g_Memory.h"

// Keeps emitters in a fixed table of slots and stores the settings that pfx_EmitterUpdate later
// reads. Calls resolve the handle first and write straight into the record, so a setting takes
// effect at the next update. Before an emitter can spawn it needs an element buffer, a particle
// type, the emitting flag and a rate. It also needs a frame, because a new record is all zero and
// a zero frame puts every spawn at the world origin.
PFX_EMITTER* pfx_EmitterFromHandle(uint32_t handle) {
  if (handle == 0 || handle > PFX_MAX_EMITTERS) return nullptr;
  return pfx_State.emitters[handle - 1];
}

uint32_t pfx_EmitterGetPointer(uint32_t handle, PFX_EMITTER** out) {
  if (!out) {
    PFX_REPORT(LOG_SEVERITY_ERROR, "pfx_EmitterGetPointer: ppEmitter==NULL", nullptr);
    return 0;
  }
  *out = pfx_EmitterFromHandle(handle);
  return *out ? 1 : 0;
}

uint32_t pfx_EmitterCreate(uint32_t* out) {
  if (!out) return 0;
  // The lowest free slot wins, so a deleted emitter's handle is soon given out again and a stale
  // copy of it would name the new emitter.
  for (uint32_t slot = 0; slot < PFX_MAX_EMITTERS; ++slot) {
    if (pfx_State.emitters[slot]) continue;
    auto* e = static_cast<PFX_EMITTER*>(mem_Alloc(nullptr, sizeof(PFX_EMITTER), 16));
    if (!e) return 0;
    std::memset(e, 0, sizeof *e);
    // With -1 the first spawn writes element 0; the zero left by memset would make it start at
    // element 1.
    e->cursor = -1;
    pfx_State.emitters[slot] = e;
    *out = slot + 1;
    return 1;
  }
  return 0;
}

uint32_t pfx_EmitterAllocateElementBuffer(uint32_t handle, uint32_t n) {
  PFX_EMITTER* e = pfx_EmitterFromHandle(handle);
  if (!e) return 0;
  // The old buffer goes before the new size is checked, so a failed call leaves the emitter with
  // none and pfx_EmitterUpdate refuses it until an allocation succeeds.
  mem_Free(e->ElementBuffer);
  e->ElementBuffer = nullptr;
  e->elementCount = 0;
  e->liveCount = 0;
  e->cursor = -1;
  e->flags &= ~PFX_EMITTER_LIVE;
  // Spawning needs at least one element; the size must fit the allocator.
  if (n == 0 || n > 0xFFFFFFFFu / sizeof(PFX_ELEMENT)) return 0;
  const uint32_t bytes = n * static_cast<uint32_t>(sizeof(PFX_ELEMENT));
  auto* elements = static_cast<PFX_ELEMENT*>(mem_Alloc(nullptr, bytes, 16));
  if (!elements) return 0;
  std::memset(elements, 0, bytes);
  e->ElementBuffer = elements;
  e->elementCount = n;
  return 1;
}

// The element buffer is freed before the record that holds its pointer. The caller's handle
// becomes 0 even if it named nothing, so deleting twice through the same variable does no harm.
uint32_t pfx_EmitterDelete(uint32_t* handle) {
  if (!handle) return 1;
  if (PFX_EMITTER* e = pfx_EmitterFromHandle(*handle)) {
    mem_Free(e->ElementBuffer);
    mem_Free(e);
    pfx_State.emitters[*handle - 1] = nullptr;
  }
  *handle = 0;
  return 1;
}

uint32_t pfx_EmitterDeleteAll() {
  for (uint32_t slot = 0; slot < PFX_MAX_EMITTERS; ++slot) {
    // Deletion zeroes the handle it is given, so it gets a copy and the loop counter stays intact.
    uint32_t h = slot + 1;
    pfx_EmitterDelete(&h);
  }
  return 1;
}

namespace {

template <typename Set>
uint32_t withEmitter(uint32_t handle, Set set) {
  PFX_EMITTER* e = pfx_EmitterFromHandle(handle);
  if (!e) return 0;
  set(*e);
  return 1;
}

// The negated test sends NaN to 0 along with negative values. With a limit of 300, -2 gives 0 and
// 450 gives 300.
float limit(float value, float hi) {
  if (!(value > 0.0f)) return 0.0f;
  return value > hi ? hi : value;
}

void set3(float* out, float x, float y, float z) {
  out[0] = x;
  out[1] = y;
  out[2] = z;
}

}  // namespace

uint32_t pfx_EmitterStart(uint32_t handle) {
  return withEmitter(handle, [](PFX_EMITTER& e) { e.flags |= PFX_EMITTER_EMITTING; });
}

uint32_t pfx_EmitterSetPosition(uint32_t handle, float x, float y, float z) {
  return withEmitter(handle, [&](PFX_EMITTER& e) { set3(e.position, x, y, z); });
}

uint32_t pfx_EmitterSetVelocity(uint32_t handle, float x, float y, float z) {
  return withEmitter(handle, [&](PFX_EMITTER& e) { set3(e.velocity, x, y, z); });
}

uint32_t pfx_EmitterSetOffset(uint32_t handle, float d) {
  return withEmitter(handle, [&](PFX_EMITTER& e) { e.offset = limit(d, 10.0f); });
}

uint32_t pfx_EmitterSetRate(uint32_t handle, float r) {
  return withEmitter(handle, [&](PFX_EMITTER& e) { e.rate = limit(r, 300.0f); });
}

uint32_t pfx_EmitterSetSpeed(uint32_t handle, float s) {
  return withEmitter(handle, [&](PFX_EMITTER& e) { e.speed = limit(s, 100.0f); });
}

uint32_t pfx_EmitterSetAngle1(uint32_t handle, float base, float variance) {
  return withEmitter(handle, [&](PFX_EMITTER& e) {
    e.angle1 = base;
    e.angle1Variance = variance;
    // Angles and a fixed direction exclude each other, and the setter called last wins. The stored
    // direction stays but spawning no longer reads it.
    e.flags &= ~PFX_EMITTER_FIXED_DIRECTION;
  });
}

uint32_t pfx_EmitterSetAngle2(uint32_t handle, float base, float variance) {
  return withEmitter(handle, [&](PFX_EMITTER& e) {
    e.angle2 = base;
    e.angle2Variance = variance;
    e.flags &= ~PFX_EMITTER_FIXED_DIRECTION;
  });
}

uint32_t pfx_EmitterSetDirection(uint32_t handle, float x, float y, float z) {
  return withEmitter(handle, [&](PFX_EMITTER& e) {
    set3(e.direction, x, y, z);
    e.flags |= PFX_EMITTER_FIXED_DIRECTION;
  });
}

uint32_t pfx_EmitterSetMatrix(uint32_t handle, const GE_MATRIX* m) {
  if (!m) return 0;
  return withEmitter(handle, [&](PFX_EMITTER& e) { e.frame = *m; });
}

// Only the three axes return to identity; frame.position keeps its value.
uint32_t pfx_EmitterResetMatrix(uint32_t handle) {
  return withEmitter(handle, [](PFX_EMITTER& e) {
    set3(e.frame.right, 1.0f, 0.0f, 0.0f);
    set3(e.frame.up, 0.0f, 1.0f, 0.0f);
    set3(e.frame.forward, 0.0f, 0.0f, 1.0f);
  });
}

uint32_t pfx_EmitterSetParticle(uint32_t handle, uint32_t particle) {
  PFX_EMITTER* e = pfx_EmitterFromHandle(handle);
  // The type must exist now, but the handle is looked up again at each update, so deleting the
  // type later makes the updates fail. Passing 0 is refused and cannot detach a type.
  if (!e || !pfx_ParticleFromHandle(particle)) return 0;
  e->particle = particle;
  return 1;
}

uint32_t pfx_EmitterSetSystem(uint32_t handle, uint32_t system) {
  PFX_EMITTER* e = pfx_EmitterFromHandle(handle);
  // Unlike a missing particle type, a system deleted later does not stop the updates; the elements
  // just move without its forces.
  if (!e || !pfx_SystemFromHandle(system)) return 0;
  e->system = system;
  return 1;
}

// The emitting flag survives, and spawning stops because the rate is 0, so a new rate is enough to
// resume it. The settings, frame and cursor also stay.
uint32_t pfx_EmitterReset(uint32_t handle) {
  return withEmitter(handle, [](PFX_EMITTER& e) {
    if (e.ElementBuffer)
      std::memset(e.ElementBuffer, 0, e.elementCount * sizeof(PFX_ELEMENT));
    e.liveCount = 0;
    e.flags &= ~PFX_EMITTER_LIVE;
    e.accumulator = 0.0f;
    e.carry = 0.0f;
    e.rate = 0.0f;
  });
}

uint32_t pfx_EmitterResetAll() {
  for (uint32_t slot = 0; slot < PFX_MAX_EMITTERS; ++slot) pfx_EmitterReset(slot + 1);
  return 1;
}
