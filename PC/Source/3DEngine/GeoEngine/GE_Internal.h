// Helpers shared by the scene pools and the pipeline.
#pragma once

#include <cmath>
#include <cstdint>

#include "PC/Source/3DEngine/GeoEngine/GeoEngine.h"

// Lowest free slot 1..max of a pool table whose generations are not spent,
// 0 when there is none.
uint32_t ge_PoolFreeSlot(uint32_t kind, void* const* table, uint32_t max);
// Handle for a slot being taken, with the slot's next generation (the
// layout of GE_HANDLE).
GE_HANDLE ge_PoolHandle(uint32_t kind, uint32_t slot);

// Frees the levels of an object (its list of GE_OBJECT_DATA).
void ge_ObjectFreeLevels(GE_OBJECT* object);
// Frees a world's grid, its cells and their segment objects.
void ge_WorldFreeGrid(GE_WORLD* world);

inline float ge_Dot(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
inline float ge_Length(const float* v) { return std::sqrt(ge_Dot(v, v)); }
// Normalises v in place; not longer than 0.0001 becomes zero. Returns the length.
inline float ge_Normalise(float* v) {
  const float len = ge_Length(v);
  if (len > 0.0001f) {
    v[0] /= len;
    v[1] /= len;
    v[2] /= len;
  } else {
    v[0] = v[1] = v[2] = 0.0f;
  }
  return len;
}
inline void ge_Cross(float* out, const float* a, const float* b) {
  const float x = a[1] * b[2] - a[2] * b[1];
  const float y = a[2] * b[0] - a[0] * b[2];
  const float z = a[0] * b[1] - a[1] * b[0];
  out[0] = x;
  out[1] = y;
  out[2] = z;
}
// A vector expressed in a frame: (v · right, v · up, v · forward).
inline void gp_MatrixTMulVec(float* out, const float* v, const GE_MATRIX* m) {
  const float x = ge_Dot(v, m->right), y = ge_Dot(v, m->up), z = ge_Dot(v, m->forward);
  out[0] = x;
  out[1] = y;
  out[2] = z;
}
