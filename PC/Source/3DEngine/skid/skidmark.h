// Skid marks: the module with its quad buffer and view and fog snapshots,
// the skid types (colour and texture) and the generators that lay a strip
// of segments behind a wheel and fade its oldest part.
//
// Generators and types live in pools of 128 behind handles of slot + 1
// (0: none). Operations return 1 on success and 0 on failure; everything but
// skidmark_GeneratorUpdate returns 0 while the module is not running.
#pragma once

#include <cstdint>

#include "PC/Source/3DEngine/pfx/pfx_PrimQuad.h"

enum { SKIDMARK_MAX_GENERATORS = 128, SKIDMARK_MAX_TYPES = 128 };

struct SKIDMARK_TYPE {
  float alpha, red, green, blue;  // 0..255
  TEXTURE_HANDLE texture;
};

struct SKIDMARK_ELEMENT {
  uint32_t alive;
  float corner[4][3];        // 0, 1: newer edge (P - W S, P + W S); 2, 3: older edge (+W, -W)
  float newer[4];            // alpha, red, green, blue, 0..255
  float older[4];
  float u[4], v[4];
  TEXTURE_HANDLE texture;
};

enum : uint32_t {
  SKIDMARK_SKIDDING = 1u,
  SKIDMARK_STRIP_OPEN = 2u,
  SKIDMARK_STRIP_STARTED = 4u,
  SKIDMARK_PENDING = 8u
};

struct SKIDMARK_GENERATOR {
  uint32_t flags;            // SKIDMARK_*
  float P[3];                // contact point
  float S[3];                // unit side vector
  float W;                   // half width
  float minLength, maxLength;
  uint32_t type;             // skid-type handle, 0: none
  uint32_t elementCount;
  SKIDMARK_ELEMENT* ElementBuffer;
  int32_t cursor;            // newest committed element, -1: none
  float A[3];                // where the last segment was committed
  float B[3];                // where the strip started
  SKIDMARK_ELEMENT pending;
};

// --- Module and types -------------------------------------------------------------

uint32_t skidmark_Init();
uint32_t skidmark_Shutdown();
uint32_t skidmark_TypeCreate(uint32_t* out);
// The type's record (its texture is released by whoever loaded it).
uint32_t skidmark_TypeGetPointer(uint32_t handle, SKIDMARK_TYPE** out);
uint32_t skidmark_TypeSetColour(uint32_t handle, float alpha, float red, float green, float blue);
// Loads and sizes the texture as particle types do (scale 0..1).
uint32_t skidmark_TypeSetTexture(uint32_t handle, const char* fileName, float scale);
uint32_t skidmark_GetPrimBuffer(uint32_t* count, PRIM_QUAD** quads);
uint32_t skidmark_FrameBegin();
uint32_t skidmark_FrameSetCamera();
uint32_t skidmark_FrameSetFog();

// --- Generators -------------------------------------------------------------------

uint32_t skidmark_GeneratorAllocate(uint32_t* out);
// n must be at least 1.
uint32_t skidmark_GeneratorAllocateElementBuffer(uint32_t* handle, uint32_t n);
uint32_t skidmark_GeneratorCreate(uint32_t* out, uint32_t n);
uint32_t skidmark_GeneratorDelete(uint32_t* handle);
uint32_t skidmark_GeneratorDeleteAll();
uint32_t skidmark_GeneratorGetPointer(uint32_t handle, SKIDMARK_GENERATOR** out);
// Every segment of every generator dead; open strips are closed, so a wheel
// that goes on skidding starts a new strip where it is.
uint32_t skidmark_ClearAll();
uint32_t skidmark_GeneratorSetPosition(uint32_t handle, float x, float y, float z);
uint32_t skidmark_GeneratorSetSide(uint32_t handle, float x, float y, float z);
uint32_t skidmark_GeneratorSetWidth(uint32_t handle, float halfWidth);
uint32_t skidmark_GeneratorSetMinLength(uint32_t handle, float length);
uint32_t skidmark_GeneratorSetMaxLength(uint32_t handle, float length);
uint32_t skidmark_GeneratorSetType(uint32_t handle, uint32_t type);
uint32_t skidmark_GeneratorStart(uint32_t handle);
uint32_t skidmark_GeneratorStop(uint32_t handle);
uint32_t skidmark_GeneratorUpdate(SKIDMARK_GENERATOR* generator);
uint32_t skidmark_GeneratorUpdateHandle(uint32_t handle);
// The generator's strip drawn again for the current view without stepping
// it (the further views of split screen).
uint32_t skidmark_GeneratorDrawHandle(uint32_t handle);
