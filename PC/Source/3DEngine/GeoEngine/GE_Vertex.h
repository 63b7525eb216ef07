// The pre-transformed, pre-lit vertex that the 2D layer and the effects
// write and the frame drawing sends to the device as it stands.
#pragma once

#include <cstdint>

struct TL_VERTEX {
  float x, y, z;  // screen pixels; z 0 (near) to 1 (far)
  float rhw;      // reciprocal w
  uint32_t diffuse;   // ARGB
  uint32_t specular;  // ARGB
  float u, v;
};
static_assert(sizeof(TL_VERTEX) == 32, "eight 32-bit fields");
