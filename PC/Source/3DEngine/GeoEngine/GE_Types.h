// The engine's scene handles and frames as the rest of the game sees them.
#pragma once

#include <cstdint>

// Handle of a scene item: the pool slot in bits 0-8, the kind in bits
// 16-18, and the slot's generation in bits 9-15 (its low 7 bits) and 19-31
// (the rest). The first item of a slot has generation 0 (0x10000 | slot
// for a camera); each further item of the slot has the next one, and a slot
// whose 2^20 generations are spent is never taken again, so a handle names
// one item only for the whole run of the program.
typedef uint32_t GE_HANDLE;
enum {
  GE_KIND_CAMERA = 1,
  GE_KIND_LIGHT = 2,
  GE_KIND_OBJECT = 3,
  GE_KIND_WORLD = 4
};
enum : uint32_t { GE_HANDLE_GENERATIONS = 1u << 20 };
inline uint32_t ge_HandleKind(GE_HANDLE h) { return (h >> 16) & 7u; }
inline uint32_t ge_HandleSlot(GE_HANDLE h) { return h & 0x1FFu; }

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
