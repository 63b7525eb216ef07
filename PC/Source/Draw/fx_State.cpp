// The effects' frame camera, frame time, vector helpers and texture loader.
#include "PC/Source/3DEngine/pfx/pfx_Texture.h"
#include "PC/Source/Draw/fx_Internal.h"
#include "Source/g_Log.h"

// Scales the random integer by 1/32768, so 16384 gives 0.5.
float fx_Unit() { return static_cast<float>(pfx_Random()) * (1.0f / 32768.0f); }

uint32_t fx_FrameSetCamera() {
  // Copied before the snapshot is taken, so after a failure the previous and current views are
  // equal.
  fx_State.previousView = fx_State.view;
  PFX_VIEW_SNAPSHOT v{};
  if (!pfx_ViewSnapshotTake(&v)) return 0;
  bool zero = true;
  for (int i = 0; i < 9; ++i) zero = zero && v.M[i] == 0.0f;
  // An all-zero matrix would collapse every point to the origin, so the identity takes its place.
  if (zero) v.M[0] = v.M[4] = v.M[8] = 1.0f;
  fx_State.view = v;
  fx_State.haveView = 1;
  return 1;
}

float fx_FrameTime(uint32_t clock, uint32_t last) {
  // A clock that starts again (a restart, a replay) gives no time, a long
  // stall at most a second.
  const int32_t d = static_cast<int32_t>(clock - last);
  if (d <= 0) return 0.0f;
  // A clock tick is 0.0001 seconds: 166 ticks give 0.0166.
  const float t = static_cast<float>(d) * 0.0001f;
  return t < 1.0f ? t : 1.0f;
}

// Treats v as a row vector. out must not be the same array as v, as v is read again after out[0]
// is written.
void fx_MatrixMulVec(const float m[9], const float v[3], float out[3]) {
  for (int k = 0; k < 3; ++k) out[k] = v[0] * m[k] + v[1] * m[3 + k] + v[2] * m[6 + k];
}

// Multiplies by the transpose, which undoes fx_MatrixMulVec when m is a pure rotation.
void fx_MatrixTMulVec(const float m[9], const float v[3], float out[3]) {
  for (int k = 0; k < 3; ++k) out[k] = m[3 * k] * v[0] + m[3 * k + 1] * v[1] + m[3 * k + 2] * v[2];
}

void fx_VecAddScaled(float out[3], const float a[3], const float b[3], float s) {
  for (int k = 0; k < 3; ++k) out[k] = a[k] + b[k] * s;
}

uint32_t fx_CreateTexture(const char* fileName, float scale) {
  if (!fileName) {
    LOG_ERROR("fx_CreateTexture: No FileName", nullptr, nullptr);
    return 0;
  }
  PFX_TEXTURE_CAPS caps{};
  pfx_TextureCapsTake(&caps);
  TEXTURE_HANDLE t = 0;
  return pfx_TextureLoad(caps, "fx_CreateTexture", fileName, scale, &t) ? t : 0;
}
