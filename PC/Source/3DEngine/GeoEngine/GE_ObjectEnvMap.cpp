// Environment-map records of an object's levels: which triangles get the
// window, environment-map and dirt layers, and the texture coordinates of
// the crashed-window and dirt layers.
#include <cstring>

#include "PC/Source/3DEngine/GeoEngine/GE_Internal.h"
#include "Source/g_Memory.h"

namespace {

constexpr float kTwoPi = 6.28318530717959f;

// A textured dirt triangle gets 6 (environment map and dirt), an untextured one 2. Window wins
// over dirt: 6 becomes (6 & ~4) | 3 = 3, so no record carries both the window and the dirt layer.
// It also writes the triangle's colours, white for a window, and a second call on the same
// triangle changes nothing more.
uint16_t LayerBits(GE_TRIANGLE* t) {
  uint16_t bits = 0;
  if (t->flags & GE_TRI_DIRT) bits = t->textureNumber || t->texture ? 6 : 2;
  if (t->flags & GE_TRI_WINDOW) {
    bits = static_cast<uint16_t>((bits & ~4) | 3);
    t->colour[0] = t->colour[1] = t->colour[2] = 0xFFFFFFFFu;
  }
  return bits;
}

// Wraps a vertex position onto the car's cylinder: u round the body.
float WrapU(const float* p) {
  float d[3] = {2.1f * p[0], 0.5f * p[1], p[2] + 0.5f};
  ge_Normalise(d);
  // Rounding can push a unit vector's z just past 1, where acos gives NaN.
  const float z = d[2] < -1.0f ? -1.0f : (d[2] > 1.0f ? 1.0f : d[2]);
  const float a = std::acos(z) / kTwoPi;
  // acos covers half a turn, 0 to 0.5; the sign of x picks the half, so the seam between 0 and 1
  // lies at +z.
  return d[0] < 0.0f ? a : 1.0f - a;
}

void Coordinates(GE_ENVMAP_RECORD* r, const GE_OBJECT_DATA* d, const GE_TRIANGLE& t) {
  float u[3];
  for (int k = 0; k < 3; ++k) u[k] = WrapU(d->vertices + 3 * t.vertex[k]);
  // A triangle across the seam would stretch over the whole texture. With u = 0.95, 0.02, 0.97 the
  // largest is 0.97, so 0.02 is raised to 1.02 and the three lie close together again.
  if (std::fabs(u[2] - u[0]) > 0.5f || std::fabs(u[1] - u[0]) > 0.5f) {
    const float m = std::fmax(u[0], std::fmax(u[1], u[2]));
    for (float& x : u)
      if (x < m - 0.5f) x += 1.0f;
  }
  for (int k = 0; k < 3; ++k) {
    const float y = d->vertices[3 * t.vertex[k] + 1];
    if (r->layers & GE_LAYER_WINDOW) {
      r->uv[2 * k] = 3.0f * u[k];
      r->uv[2 * k + 1] = (y - 0.4f) * 1.8f;
    } else {
      r->uv[2 * k] = u[k];
      r->uv[2 * k + 1] = -0.67f * y + 0.77f;
    }
  }
}

}  // namespace

uint32_t ge_ObjectCalcEnvMap(GE_HANDLE h) {
  GE_OBJECT* o = ge_ObjectValid(h);
  if (!o) return 0;
  for (GE_OBJECT_DATA* d = o->lods; d; d = d->next) {
    uint32_t count = 0;
    // Records of an earlier run are replaced, not leaked.
    mem_Free(d->envMaps);
    d->envMaps = nullptr;
    d->envMapCount = 0;
    // Records keep the triangle index in 16 bits.
    if (d->triangleCount > 0xFFFFu) return 0;
    // This test must match the one in the filling loop below, or r would run past the block.
    for (uint32_t t = 0; t < d->triangleCount; ++t)
      if (LayerBits(&d->triangles[t]) & (GE_LAYER_ENVMAP | GE_LAYER_DIRT)) ++count;
    if (!count) continue;
    d->envMaps = static_cast<GE_ENVMAP_RECORD*>(mem_Alloc(d, count * sizeof(GE_ENVMAP_RECORD), 1));
    if (!d->envMaps) return 0;
    std::memset(d->envMaps, 0, count * sizeof(GE_ENVMAP_RECORD));
    d->envMapCount = count;
    GE_ENVMAP_RECORD* r = d->envMaps;
    for (uint32_t t = 0; t < d->triangleCount; ++t) {
      GE_TRIANGLE& tri = d->triangles[t];
      const uint16_t layers = LayerBits(&tri);
      if (!(layers & (GE_LAYER_ENVMAP | GE_LAYER_DIRT))) continue;
      r->triangle = static_cast<uint16_t>(t);
      r->layers = layers;
      // A record with the environment layer alone keeps the zero coordinates set by memset.
      if (layers & (GE_LAYER_WINDOW | GE_LAYER_DIRT)) Coordinates(r, d, tri);
      ++r;
    }
  }
  return 1;
}

uint32_t ge_ObjectPrepareEnvMap(GE_HANDLE h) { return ge_ObjectCalcEnvMap(h); }
