// The skid-mark module: start-up and shut-down, the skid types, the quad
// buffer and the per-frame view and fog snapshots.
#include <cstring>

#include "PC/Source/3DEngine/DRender/DRender.h"
#include "PC/Source/3DEngine/skid/skid_Internal.h"
#include "Source/g_Log.h"
#include "Source/g_Memory.h"

// Zero at program start, so handle lookups give nullptr until skidmark_Init has succeeded.
SKIDMARK_STATE skidmark_State{};

SKIDMARK_TYPE* skidmark_TypeFromHandle(uint32_t handle) {
  if (!skidmark_State.initialised || handle == 0 || handle > SKIDMARK_MAX_TYPES) return nullptr;
  return skidmark_State.types[handle - 1];
}

uint32_t skidmark_Init() {
  if (!drender_Initiated()) {
    SKID_REPORT(LOG_SEVERITY_ERROR, "skidmark_Init: DRender not initiated", nullptr);
    return 0;
  }
  // A second start keeps the running buffer.
  if (skidmark_State.initialised) return 1;
  // 500 quads of 136 bytes, 68000 in all. The memory is obtained before any state is written, so a
  // failure leaves the module stopped.
  auto* buffer = static_cast<PRIM_QUAD*>(
      mem_Alloc(nullptr, PRIM_QUAD_BUFFER_SIZE * sizeof(PRIM_QUAD), 16));
  if (!buffer) {
    SKID_REPORT(LOG_SEVERITY_ERROR, "skidmark_Init: Couldn't allocate PrimBuffer", nullptr);
    return 0;
  }
  pfx_TextureCapsTake(&skidmark_State.caps);
  skidmark_State.PrimBuffer = buffer;
  skidmark_State.write = buffer;
  skidmark_State.count = 0;
  skidmark_State.initialised = 1;
  return 1;
}

uint32_t skidmark_Shutdown() {
  if (!skidmark_State.initialised) return 1;
  // Must run while initialised is still set, as it does nothing otherwise; the flag is therefore
  // cleared last.
  skidmark_GeneratorDeleteAll();
  // Iterates by reference so that the nullptr reaches the table. Only the records are freed, not
  // their textures.
  for (SKIDMARK_TYPE*& t : skidmark_State.types) {
    if (!t) continue;
    std::memset(t, 0, sizeof *t);
    mem_Free(t);
    t = nullptr;
  }
  mem_Free(skidmark_State.PrimBuffer);
  skidmark_State.PrimBuffer = nullptr;
  skidmark_State.write = nullptr;
  skidmark_State.count = 0;
  skidmark_State.initialised = 0;
  return 1;
}

uint32_t skidmark_TypeCreate(uint32_t* out) {
  if (!skidmark_State.initialised || !out) return 0;
  for (uint32_t slot = 0; slot < SKIDMARK_MAX_TYPES; ++slot) {
    if (skidmark_State.types[slot]) continue;
    auto* t = static_cast<SKIDMARK_TYPE*>(mem_Alloc(nullptr, sizeof(SKIDMARK_TYPE), 16));
    if (!t) return 0;
    // A new type is black, fully transparent and untextured, so it needs a colour before its marks
    // can show.
    std::memset(t, 0, sizeof *t);
    skidmark_State.types[slot] = t;
    *out = slot + 1;
    return 1;
  }
  return 0;
}

uint32_t skidmark_TypeGetPointer(uint32_t handle, SKIDMARK_TYPE** out) {
  if (!out) return 0;
  *out = skidmark_TypeFromHandle(handle);
  return *out ? 1 : 0;
}

// Values are stored unchecked and limited to a byte when drawn: 300 becomes 255 and -5 becomes 0.
// Segments already committed hold their own copy of the colour and keep it.
uint32_t skidmark_TypeSetColour(uint32_t handle, float alpha, float red, float green, float blue) {
  SKIDMARK_TYPE* t = skidmark_TypeFromHandle(handle);
  if (!t) return 0;
  t->alpha = alpha;
  t->red = red;
  t->green = green;
  t->blue = blue;
  return 1;
}

uint32_t skidmark_TypeSetTexture(uint32_t handle, const char* fileName, float scale) {
  if (!skidmark_State.initialised) return 0;
  if (!fileName) {
    SKID_REPORT(LOG_SEVERITY_ERROR, "skidmark_TypeSetTexture: No FileName", nullptr);
    return 0;
  }
  SKIDMARK_TYPE* t = skidmark_TypeFromHandle(handle);
  if (!t) {
    SKID_REPORT(LOG_SEVERITY_WARNING, "skidmark_TypeSetTexture: Invalid Handle", nullptr);
    return 0;
  }
  // Loading into a local keeps the type's present texture when the load fails.
  TEXTURE_HANDLE texture = 0;
  if (!pfx_TextureLoad(skidmark_State.caps, "skidmark_TypeSetTexture", fileName, scale, &texture))
    return 0;
  t->texture = texture;
  return 1;
}

// Hands out the module's own buffer, not a copy: the next skidmark_FrameBegin restarts it and
// skidmark_Shutdown frees it.
uint32_t skidmark_GetPrimBuffer(uint32_t* count, PRIM_QUAD** quads) {
  if (!skidmark_State.initialised) return 0;
  if (!count || !quads) {
    SKID_REPORT(LOG_SEVERITY_ERROR, "skidmark_GetPrimBuffer: ", nullptr);
    return 0;
  }
  *count = skidmark_State.count;
  *quads = skidmark_State.PrimBuffer;
  return 1;
}

// Belongs before the frame's generator updates, since quads written earlier are discarded. The old
// contents stay in memory but lie beyond count.
uint32_t skidmark_FrameBegin() {
  if (!skidmark_State.initialised) return 0;
  skidmark_State.count = 0;
  skidmark_State.write = skidmark_State.PrimBuffer;
  return 1;
}

// Belongs before the updates too, because quads are projected with this snapshot as they are
// written.
uint32_t skidmark_FrameSetCamera() {
  if (!skidmark_State.initialised) return 0;
  return pfx_ViewSnapshotTake(&skidmark_State.view);
}

// Fog is also worked into the quads as they are written, so a later change does not reach those
// already in the buffer.
uint32_t skidmark_FrameSetFog() {
  if (!skidmark_State.initialised) return 0;
  return pfx_FogSnapshotTake(&skidmark_State.fog);
}
