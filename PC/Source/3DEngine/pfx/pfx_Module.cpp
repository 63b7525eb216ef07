// The particle module: start-up and shut-down, the quad buffer and the
// per-frame view and fog snapshots.
#include "PC/Source/3DEngine/DRender/DRender.h"
#include "PC/Source/3DEngine/GeoEngine/GeoEngine.h"
#include "PC/Source/3DEngine/pfx/pfx_Internal.h"
#include "Source/g_Log.h"
#include "Source/g_Memory.h"

// Owns the single pfx_State that the particle code shares, and controls its life. pfx_Init needs a
// running DRender and sets up the quad buffer. Each frame then calls pfx_FrameBegin and takes the
// view and fog snapshots, emitter updates append quads, and pfx_GetPrimBuffer hands them to the
// caller.
PFX_STATE pfx_State{};

uint32_t pfx_ViewSnapshotTake(PFX_VIEW_SNAPSHOT* view) {
  // Filling a local first means a failed query leaves the previous view in place.
  PFX_VIEW_SNAPSHOT v{};
  if (!ge_GetViewParams(v.M, &v.scaleX, &v.scaleY, &v.centreX, &v.centreY, &v.nearDist,
                        &v.farDist))
    return 0;
  v.invFar = v.farDist > 0.0f ? 1.0f / v.farDist : 0.0f;
  *view = v;
  return 1;
}

uint32_t pfx_FogSnapshotTake(PFX_FOG_SNAPSHOT* fog) {
  return ge_GetFogParams(&fog->mode, &fog->start, &fog->end, &fog->scale, &fog->colour);
}

uint32_t pfx_Init() {
  if (pfx_State.initialised) return 1;
  if (!drender_Initiated()) {
    PFX_REPORT(LOG_SEVERITY_WARNING, "pfx_Init: DRender not initiated", nullptr);
    return 0;
  }
  auto* buffer = static_cast<PRIM_QUAD*>(
      mem_Alloc(nullptr, PRIM_QUAD_BUFFER_SIZE * sizeof(PRIM_QUAD), 16));
  if (!buffer) {
    PFX_REPORT(LOG_SEVERITY_ERROR, "pfx_Init: Couldn't allocate PrimBuffer", nullptr);
    return 0;
  }
  pfx_TextureCapsTake(&pfx_State.caps);
  pfx_State.PrimBuffer = buffer;
  pfx_State.count = 0;
  pfx_State.write = buffer;
  pfx_State.initialised = 1;
  return 1;
}

uint32_t pfx_Shutdown() {
  if (pfx_State.initialised) {
    // Emitters refer to types and systems by handle, not by pointer, so the pools can go in this
    // order without leaving dangling pointers.
    pfx_ParticleDeleteAll();
    pfx_EmitterDeleteAll();
    pfx_SystemDeleteAll();
    mem_Free(pfx_State.PrimBuffer);
    pfx_State.PrimBuffer = nullptr;
    pfx_State.count = 0;
    pfx_State.write = nullptr;
  }
  pfx_State.initialised = 0;
  return 1;
}

uint32_t pfx_GetPrimBuffer(uint32_t* count, PRIM_QUAD** quads) {
  if (!pfx_State.initialised || !count || !quads) return 0;
  *count = pfx_State.count;
  *quads = pfx_State.PrimBuffer;
  return 1;
}

uint32_t pfx_FrameBegin() {
  pfx_State.count = 0;
  // Only the write position moves back; old quads stay in memory until overwritten, and a pointer
  // from pfx_GetPrimBuffer stays valid.
  pfx_State.write = pfx_State.PrimBuffer;
  return 1;
}

uint32_t pfx_FrameSetCamera() { return pfx_ViewSnapshotTake(&pfx_State.view); }

uint32_t pfx_FrameSetFog() { return pfx_FogSnapshotTake(&pfx_State.fog); }

// --- Random source ------------------------------------------------------------------

namespace {
uint32_t g_random = 1;
}

void pfx_RandomSeed(uint32_t seed) { g_random = seed; }

int32_t pfx_Random() {
  // Unsigned arithmetic wraps modulo 2^32, which the generator relies on. From seed 1 the state
  // becomes 1103527590 and the result 16838.
  g_random = g_random * 1103515245u + 12345u;
  return static_cast<int32_t>((g_random >> 16) & 0x7FFFu);
}
