// Rain and snow: a field of points in a box in front of the camera, carried
// with the camera, drifting with the wind and falling; each visible point
// becomes one screen triangle, a streak for a rain drop and a textured
// flake for snow.
//
// Every point moves every frame whatever the amount (the amount only limits
// how many are drawn), so the field never lags behind the camera when the
// rain starts.
#include <cmath>
#include <cstring>

#include "PC/Source/3DEngine/DRender/DRenderTexture.h"
#include "PC/Source/Draw/fx_Internal.h"
#include "Source/g_Log.h"
#include "Source/g_Memory.h"

namespace {

struct FIELD {
  uint32_t initialised;
  float amount;
  uint32_t count, capacity, written;
  uint32_t texture;
  TL_VERTEX* vertices;
  float* points;             // 3 per point, view space
  float* previous;           // last frame's position of each point
  uint8_t* wrapped;          // 1: wrapped this frame, not drawn
  uint32_t drawn;            // points to draw this frame
  uint32_t failures;         // re-creation attempts that failed
};
FIELD g_rain{}, g_snow{};

struct KIND {
  const char* init;
  const char* buffer;
  const char* vertices;
  const char* platform;
  float fall, jump;
  bool snow;
};
const KIND kRain{"fx_InitRain", "fx_InitRain: Couldn't allocate memory for 'Rain Buffer'",
                 "fx_InitRain: Couldn't allocate memory for 'Rain-Vertices'", "fx_RainPlatform: Init failed",
                 15.0f, 150.0f, false};
const KIND kSnow{"fx_InitSnow", "fx_InitSnow: Couldn't allocate memory for 'Snow Buffer'",
                 "fx_InitSnow: Couldn't allocate memory for 'Snow-Vertices'", "fx_SnowPlatform: Init failed",
                 2.0f, 70.0f, true};

// Rain streaks are drawn additively: a light head fading to nothing at the tail.
constexpr uint32_t kRainHead = 0xFF40454Cu, kRainTail = 0xFF000000u;

void freeField(FIELD& f) {
  if (f.points) mem_Free(f.points);
  if (f.previous) mem_Free(f.previous);
  if (f.vertices) mem_Free(f.vertices);
  if (f.wrapped) mem_Free(f.wrapped);
  const uint32_t failures = f.failures;
  f = FIELD{};
  f.failures = failures;
}

void seed(float* p) {
  p[0] = (fx_Unit() - 0.5f) * 16.0f;
  p[1] = (fx_Unit() - 0.5f) * 16.0f;
  p[2] = 12.0f * fx_Unit();
}

uint32_t create(FIELD& f, const KIND& k, uint32_t n) {
  freeField(f);
  if (n == 0) return 0;
  f.points = static_cast<float*>(mem_Alloc(nullptr, n * 12u, 4));
  f.previous = static_cast<float*>(mem_Alloc(nullptr, n * 12u, 4));
  f.wrapped = static_cast<uint8_t*>(mem_Alloc(nullptr, n, 4));
  if (!f.points || !f.previous || !f.wrapped) {
    LOG_ERROR(k.buffer, nullptr, nullptr);
    freeField(f);
    return 0;
  }
  f.vertices = static_cast<TL_VERTEX*>(mem_Alloc(nullptr, n * 3u * sizeof(TL_VERTEX), 16));
  if (!f.vertices) {
    LOG_ERROR(k.vertices, nullptr, nullptr);
    freeField(f);
    return 0;
  }
  if (k.snow) {
    f.texture = fx_CreateTexture("data\\fx\\Snow.tga", 1.0f);
    if (!f.texture) {
      LOG_ERROR("fx_InitSnow: Couldn't create Texture", nullptr, nullptr);
      freeField(f);
      return 0;
    }
  }
  for (uint32_t i = 0; i < n; ++i) {
    seed(&f.points[3 * i]);
    std::memcpy(&f.previous[3 * i], &f.points[3 * i], 12);
    f.wrapped[i] = 1;
  }
  f.count = n;
  f.capacity = 3 * n;
  f.initialised = 1;
  f.failures = 0;
  return 1;
}

// The transform from last frame's view space into this frame's.
void carry(const PFX_VIEW_SNAPSHOT& now, const PFX_VIEW_SNAPSHOT& before, const float drift[3],
           float R[9], float t[3], float* jump) {
  const float* C = now.M;
  const float* P = before.M;
  // The previous camera position in the world (the view matrix takes a
  // world point p to p.x row 0 + p.y row 1 + p.z row 2 + translation).
  float cam[3];
  for (int k = 0; k < 3; ++k) cam[k] = -(P[9] * P[3 * k] + P[10] * P[3 * k + 1] + P[11] * P[3 * k + 2]);
  // R maps a previous view-space vector to the current one: C (as applied
  // to world vectors) after the inverse of P.
  // R[3c + r]: row r, column c, as the points are transformed below.
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c)
      R[3 * c + r] = C[r] * P[c] + C[3 + r] * P[3 + c] + C[6 + r] * P[6 + c];
  float w[3] = {cam[0] + drift[0], cam[1] + drift[1], cam[2] + drift[2]};
  float now0[3];
  pfx_ViewTransform(now, cam, now0);
  *jump = std::sqrt(now0[0] * now0[0] + now0[1] * now0[1] + now0[2] * now0[2]);
  pfx_ViewTransform(now, w, t);
}

uint32_t advance(FIELD& f, const KIND& k, float dt) {
  if (!(dt > 0.0f) || dt > 1.0f) return 0;
  if (!f.initialised) {
    if (!(f.amount > 0.0f)) return 0;
    // A field that cannot be made is tried again, reported only now and then.
    if (!create(f, k, FX_PRECIP_DROPS)) {
      if (f.failures++ % 256 == 0) LOG_ERROR(k.platform, nullptr, nullptr);
      return 0;
    }
  }
  f.drawn = fx_PrecipDrawCount(f.count, f.amount, 0.0f);
  float drift[3];
  for (int i = 0; i < 3; ++i)
    drift[i] = fx_State.wind[i] * fx_State.windStrength * dt * 0.5f;
  drift[1] -= k.fall * dt;
  float R[9], t[3], jump = 0.0f;
  // The first frame has no previous camera: the box stays where it is.
  bool none = true;
  for (int i = 0; i < 9; ++i) none = none && fx_State.previousView.M[i] == 0.0f;
  carry(fx_State.view, none ? fx_State.view : fx_State.previousView, drift, R, t, &jump);
  const bool reseed = jump > k.jump * dt;
  for (uint32_t i = 0; i < f.count; ++i) {
    float* p = &f.points[3 * i];
    std::memcpy(&f.previous[3 * i], p, 12);
    f.wrapped[i] = 0;
    if (reseed) {
      seed(p);
      std::memcpy(&f.previous[3 * i], p, 12);
      f.wrapped[i] = 1;
      continue;
    }
    float n[3];
    for (int r = 0; r < 3; ++r) n[r] = R[r] * p[0] + R[3 + r] * p[1] + R[6 + r] * p[2] + t[r];
    uint8_t w = 0;
    for (int a = 0; a < 2; ++a) {
      if (n[a] < -8.0f) n[a] += 16.0f, w = 1;
      else if (k.snow ? n[a] >= 8.0f : n[a] > 8.0f) n[a] -= 16.0f, w = 1;
    }
    if (n[2] < 0.0f) n[2] += 12.0f, w = 1;
    else if (n[2] > 12.0f) n[2] -= 12.0f, w = 1;
    std::memcpy(p, n, 12);
    f.wrapped[i] = w;
  }
  return 1;
}

uint32_t code(float x, float y, float w, float h) {
  return (x < 0 ? 1u : 0u) | (x > w ? 2u : 0u) | (y < 0 ? 4u : 0u) | (y > h ? 8u : 0u);
}

void project(FIELD& f, bool snow, float dt) {
  f.written = 0;
  if (!f.initialised || !f.vertices) return;
  const PFX_VIEW_SNAPSHOT& v = fx_State.view;
  const float W = 2 * v.centreX, H = 2 * v.centreY;
  TL_VERTEX* out = f.vertices;
  uint32_t drawn = 0;
  const float tail = dt > 0.0f ? 0.1f / dt : 0.0f;
  for (uint32_t i = 0; i < f.count && drawn < f.drawn && f.written + 3 <= f.capacity; ++i) {
    if (f.wrapped[i]) continue;
    const float* n = &f.points[3 * i];
    const float* o = &f.previous[3 * i];
    if (!(n[2] > 0.4f)) continue;
    const float rhw = 1.0f / n[2];
    const float sx = n[0] * rhw * v.scaleX + v.centreX, sy = n[1] * rhw * v.scaleY + v.centreY;
    const float sz = 1.0f - v.nearDist * rhw;
    if (snow) {
      const float s = (v.centreX - 60.0f) * 30.0f * 0.00384615f / n[2];
      const uint32_t b = pfx_Byte(static_cast<float>(static_cast<int32_t>(12.0f - (n[2] - 0.4f))) * 10.0f);
      const uint32_t c = 0xFF000000u | b << 16 | b << 8 | b;
      out[0] = TL_VERTEX{sx, sy, sz, rhw, c, 0xFF000000u, 0.5f, -0.3f};
      out[1] = TL_VERTEX{sx + s, sy + 2.2f * s, sz, rhw, c, 0xFF000000u, 1.3f, 1.3f};
      out[2] = TL_VERTEX{sx - s, sy + 2.2f * s, sz, rhw, c, 0xFF000000u, -0.3f, 1.3f};
    } else {
      if (!(o[2] > 0.4f)) continue;
      float e[3];
      for (int k = 0; k < 3; ++k) e[k] = n[k] + (o[k] - n[k]) * tail;
      if (!(e[2] > 0.4f)) continue;
      const float erhw = 1.0f / e[2];
      const float ex = e[0] * erhw * v.scaleX + v.centreX, ey = e[1] * erhw * v.scaleY + v.centreY;
      if (code(sx, sy, W, H) & code(ex, ey, W, H)) continue;
      const float w = (v.centreX - 120.0f) * 3.0f * 0.005f;
      const float half = ex - sx < 0.0f ? -w * 0.5f : w * 0.5f;
      out[0] = TL_VERTEX{sx, sy, sz, rhw, kRainHead, 0xFF000000u, 0, 0};
      out[1] = TL_VERTEX{sx + w, sy + half, sz, rhw, kRainHead, 0xFF000000u, 0, 0};
      out[2] = TL_VERTEX{ex, ey, 1.0f - v.nearDist * erhw, erhw, kRainTail, 0xFF000000u, 0, 0};
    }
    out += 3;
    f.written += 3;
    ++drawn;
  }
}

float g_lastDt = 0.0f;

}  // namespace

uint32_t fx_PrecipDrawCount(uint32_t count, float amount, float step) {
  if (step > 0.59f || !(amount > 0.0f)) return 0;
  if (amount > 1.0f) amount = 1.0f;
  const uint32_t m = static_cast<uint32_t>(static_cast<float>(count) * amount);
  return m < count ? m : count;
}

uint32_t fx_InitRain(uint32_t drops) { return create(g_rain, kRain, drops); }
uint32_t fx_InitSnow(uint32_t drops) { return create(g_snow, kSnow, drops); }
void fx_RainResetPlatform() { g_rain.written = 0; }
void fx_SnowResetPlatform() { g_snow.written = 0; }
void fx_RainSetPlatform(float amount) { g_rain.amount = amount < 0.0f ? 0.0f : amount > 1.0f ? 1.0f : amount; }
void fx_SnowSetPlatform(float amount) { g_snow.amount = amount < 0.0f ? 0.0f : amount > 1.0f ? 1.0f : amount; }

uint32_t fx_RainPlatform(float dt) {
  if (!advance(g_rain, kRain, dt)) return 0;
  g_lastDt = dt;
  project(g_rain, false, dt);
  return 1;
}

uint32_t fx_SnowPlatform(float dt) {
  if (!advance(g_snow, kSnow, dt)) return 0;
  g_lastDt = dt;
  project(g_snow, true, dt);
  return 1;
}

void fx_PrecipProject() {
  project(g_rain, false, g_lastDt);
  project(g_snow, true, g_lastDt);
}

void fx_PrecipExit() {
  if (g_snow.texture) drender_ReleaseTexture(g_snow.texture);
  freeField(g_rain);
  freeField(g_snow);
  g_rain.failures = g_snow.failures = 0;
  g_lastDt = 0.0f;
}

uint32_t fx_RainGetPlatform(uint32_t* count, TL_VERTEX** vertices) {
  if (!g_rain.initialised) return 0;
  *count = g_rain.written;
  *vertices = g_rain.vertices;
  return 1;
}

uint32_t fx_SnowGetPlatform(uint32_t* count, TL_VERTEX** vertices, uint32_t* texture) {
  if (!g_snow.initialised) return 0;
  *count = g_snow.written;
  *vertices = g_snow.vertices;
  *texture = g_snow.texture;
  return 1;
}

uint32_t fx_PrecipGetPlatform(uint32_t*, TL_VERTEX**, uint32_t*) { return 0; }
