// Small vector helpers of the car physics. Vectors are float[3]; a body
// frame vector b and a world vector w are related through the rows of a
// GE_MATRIX: b = rows . w, w = rows^T . b.
#pragma once

#include "PC/Source/3DEngine/GeoEngine/GE_Lanes.h"
#include "PC/Source/3DEngine/GeoEngine/GE_Types.h"

inline float car_Clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

inline float car_Dot3(const float* a, const float* b) {
  return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// a x b; out may be a or b.
inline void car_Cross3(const float* a, const float* b, float* out) {
  const float x = a[1] * b[2] - a[2] * b[1];
  const float y = a[2] * b[0] - a[0] * b[2];
  const float z = a[0] * b[1] - a[1] * b[0];
  out[0] = x;
  out[1] = y;
  out[2] = z;
}

// rows^T . b for three given rows; out must not be b. The three results
// are stored together at the end: written one by one, each store could
// change b for the compiler, which then keeps the result in memory, and
// callers that read it back as a pair stall on the stores.
inline void car_RowsToWorld(const float* right, const float* up, const float* fwd, const float* b,
                            float* out) {
  const float x = b[0] * right[0] + b[1] * up[0] + b[2] * fwd[0];
  const float y = b[0] * right[1] + b[1] * up[1] + b[2] * fwd[1];
  const float z = b[0] * right[2] + b[1] * up[2] + b[2] * fwd[2];
  out[0] = x;
  out[1] = y;
  out[2] = z;
}

// Body vector to world (rotation only); out must not be b.
inline void car_ToWorld(const GE_MATRIX* m, const float* b, float* out) {
  car_RowsToWorld(m->right, m->up, m->forward, b, out);
}

// World vector to body (rotation only); out may be w.
inline void car_ToBody(const GE_MATRIX* m, const float* w, float* out) {
  const float x = car_Dot3(m->right, w), y = car_Dot3(m->up, w), z = car_Dot3(m->forward, w);
  out[0] = x;
  out[1] = y;
  out[2] = z;
}

// Coordinate k of four consecutive points of an array of points.
inline ge_F4 car_Gather4(const float (*points)[3], int k) {
  return ge_F4{points[0][k], points[1][k], points[2][k], points[3][k]};
}
