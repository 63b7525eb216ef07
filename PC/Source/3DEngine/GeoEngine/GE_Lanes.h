// Four lanes of single floats, for the same sum on four points or planes at
// once. Each lane's arithmetic is the scalar operation on that lane
// (division and square root are rounded correctly in both), so a lane has
// the bits the scalar code gives when the operations are written in the same
// order.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

typedef float ge_F4 __attribute__((vector_size(16)));
typedef int32_t ge_I4 __attribute__((vector_size(16)));

inline ge_F4 ge_Load4(const float *p) {
  ge_F4 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

inline ge_F4 ge_Splat4(float f) { return ge_F4{f, f, f, f}; }

inline ge_F4 ge_Sqrt4(ge_F4 v) {
#if defined(__SSE__)
  return __builtin_ia32_sqrtps(v);
#else
  return ge_F4{std::sqrt(v[0]), std::sqrt(v[1]), std::sqrt(v[2]),
               std::sqrt(v[3])};
#endif
}

// One bit per lane whose sign bit is set (a set mask), lane 0 in bit 0.
inline uint32_t ge_LaneBits(ge_I4 mask) {
#if defined(__SSE__)
  return static_cast<uint32_t>(
      __builtin_ia32_movmskps(reinterpret_cast<ge_F4>(mask)));
#else
  return (uint32_t(mask[0]) >> 31) | (uint32_t(mask[1]) >> 31) << 1 |
         (uint32_t(mask[2]) >> 31) << 2 | (uint32_t(mask[3]) >> 31) << 3;
#endif
}
