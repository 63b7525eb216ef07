// The engine's scene handles and frames as the rest of the game sees them.
#pragma once

#include <cstdint>

// Handle of a scene item: kind in the high 16 bits, pool slot in the low 16.
typedef uint32_t GE_HANDLE;
enum {
  GE_KIND_CAMERA = 1,
  GE_KIND_LIGHT = 2,
  GE_KIND_OBJECT = 3,
  GE_KIND_WORLD = 4
};

// Orientation and position of an object or camera: the rows right, up and
// forward (unit vectors), then the position. A point p of the object's frame
// lies at p.x * right + p.y * up + p.z * forward + position.
struct GE_MATRIX {
  float right[3];
  float up[3];
  float forward[3];
  float position[3];
};
static_assert(sizeof(GE_MATRIX) == 48, "GE_MATRIX is 12 floats");

// Identity rotation at the origin.
inline void ge_MatrixIdentity(GE_MATRIX* m) {
  *m = GE_MATRIX{{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 0.0f}};
}
