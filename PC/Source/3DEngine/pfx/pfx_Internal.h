// State of the particle module: the quad buffer, the snapshots and the
// three pools.
#pragma once

#include <cstdint>

#include "PC/Source/3DEngine/pfx/pfx.h"
#include "PC/Source/3DEngine/pfx/pfx_Snapshot.h"
#include "PC/Source/3DEngine/pfx/pfx_Texture.h"

#define PFX_SOURCE_PATH "PC\\Source\\3DEngine\\pfx"
#define PFX_REPORT(severity, message, text2) \
  log_Report((severity), (message), (text2), nullptr, __LINE__, PFX_SOURCE_PATH)

struct PFX_STATE {
  uint32_t initialised;
  PFX_TEXTURE_CAPS caps;     // texture-size limits at start-up
  PRIM_QUAD* PrimBuffer;
  uint32_t count;
  PRIM_QUAD* write;          // next free quad
  PFX_VIEW_SNAPSHOT view;
  PFX_FOG_SNAPSHOT fog;
  PFX_PARTICLE* particles[PFX_MAX_PARTICLES];
  PFX_SYSTEM* systems[PFX_MAX_SYSTEMS];
  PFX_EMITTER* emitters[PFX_MAX_EMITTERS];
};
extern PFX_STATE pfx_State;

// Record of a handle of a pool, or null for 0, out of range or empty.
PFX_PARTICLE* pfx_ParticleFromHandle(uint32_t handle);
PFX_SYSTEM* pfx_SystemFromHandle(uint32_t handle);
PFX_EMITTER* pfx_EmitterFromHandle(uint32_t handle);

// Deletes every particle type.
void pfx_ParticleDeleteAll();

// Takes the next quad of the buffer: null when the module is not running or
// the buffer is full.
inline PRIM_QUAD* pfx_QuadTake() {
  if (!pfx_State.initialised || !pfx_State.write || pfx_State.count >= PRIM_QUAD_BUFFER_SIZE)
    return nullptr;
  return pfx_State.write;
}
inline void pfx_QuadCommit() {
  ++pfx_State.write;
  ++pfx_State.count;
}
