// State of the skid-mark module: the quad buffer, the snapshots and the two
// pools.
#pragma once

#include <cstdint>

#include "PC/Source/3DEngine/pfx/pfx_Snapshot.h"
#include "PC/Source/3DEngine/pfx/pfx_Texture.h"
#include "PC/Source/3DEngine/skid/skidmark.h"

#define SKID_SOURCE_PATH "PC\\Source\\3DEngine\\skid"
#define SKID_REPORT(severity, message, text2) \
  log_Report((severity), (message), (text2), nullptr, __LINE__, SKID_SOURCE_PATH)

struct SKIDMARK_STATE {
  uint32_t initialised;
  PFX_TEXTURE_CAPS caps;     // texture-size limits at start-up
  PRIM_QUAD* PrimBuffer;
  uint32_t count;
  PRIM_QUAD* write;
  PFX_VIEW_SNAPSHOT view;
  PFX_FOG_SNAPSHOT fog;
  SKIDMARK_GENERATOR* generators[SKIDMARK_MAX_GENERATORS];
  SKIDMARK_TYPE* types[SKIDMARK_MAX_TYPES];
};
extern SKIDMARK_STATE skidmark_State;

SKIDMARK_TYPE* skidmark_TypeFromHandle(uint32_t handle);
SKIDMARK_GENERATOR* skidmark_GeneratorFromHandle(uint32_t handle);
