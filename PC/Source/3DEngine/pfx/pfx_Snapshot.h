// Per-frame snapshots of the current view and fog, shared by the particle
// and skid-mark modules, and the colour and fog bytes of their quads.
#pragma once

#include <cmath>
#include <cstdint>

struct PFX_VIEW_SNAPSHOT {
  float M[12];               // view matrix: three rows, then the translation
  float scaleX, scaleY;
  float centreX, centreY;
  float nearDist, farDist;
  float invFar;
};

struct PFX_FOG_SNAPSHOT {
  uint32_t mode;             // 0: no fog
  float start, end, scale;   // fractions of the far distance
  uint32_t colour;
};

// Fills the view from the current camera; 0 (view unchanged) without one.
uint32_t pfx_ViewSnapshotTake(PFX_VIEW_SNAPSHOT* view);
uint32_t pfx_FogSnapshotTake(PFX_FOG_SNAPSHOT* fog);

// A point taken into view space.
inline void pfx_ViewTransform(const PFX_VIEW_SNAPSHOT& view, const float* p, float* out) {
  const float* M = view.M;
  out[0] = p[0] * M[0] + p[1] * M[3] + p[2] * M[6] + M[9];
  out[1] = p[0] * M[1] + p[1] * M[4] + p[2] * M[7] + M[10];
  out[2] = p[0] * M[2] + p[1] * M[5] + p[2] * M[8] + M[11];
}

// value truncated toward zero and limited to 0..255; NaN gives 0.
inline uint32_t pfx_Byte(float value) {
  if (!(value > 0.0f)) return 0;
  if (value >= 255.0f) return 255;
  return static_cast<uint32_t>(value);
}

inline uint32_t pfx_PackColour(uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
  return a << 24 | r << 16 | g << 8 | b;
}

// Specular colour carrying the fog byte of a depth fraction.
inline uint32_t pfx_FogSpecular(const PFX_FOG_SNAPSHOT& fog, float depthFraction) {
  if (!(depthFraction > fog.start)) return 0xFF000000u;
  const uint32_t f = 255u - pfx_Byte((depthFraction - fog.start) * fog.scale);
  return f << 24;
}
