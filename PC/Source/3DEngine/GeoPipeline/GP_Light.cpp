// Lights prepared per object, and vertex lighting of object triangles,
// world triangles, sprites and the environment layer.
#include <cmath>

#include "PC/Source/3DEngine/GeoEngine/GE_Internal.h"
#include "PC/Source/3DEngine/GeoPipeline/GeoPipeline.h"

namespace {

constexpr uint32_t kUnlit = 0x00FF00FFu;
constexpr float kSpotInner = 484.0f;  // 22², spots light nothing nearer

// 0 .. 255 with NaN as 0, rounded to the nearest integer.
uint32_t Byte(float v) {
  if (!(v > 0.0f)) return 0;
  if (v > 255.0f) return 255;
  return static_cast<uint32_t>(std::lrintf(v));
}

void PrepareCommon(GE_LIGHT* l, const float* d, const GE_MATRIX* m) {
  float* p = l->objPosition;
  p[0] = ge_Dot(d, m->right);
  p[1] = ge_Dot(d, m->up);
  p[2] = ge_Dot(d, m->forward);
  const float len = ge_Length(p);
  l->objDistance = len;
  for (int k = 0; k < 3; ++k) l->objDirection[k] = len > 0.0001f ? p[k] / len : 0.0f;
}

void Attenuate(GE_LIGHT* l) {
  float k = l->range != 0.0f ? (l->range - l->objDistance) / l->range : 0.0f;
  if (!(k > 0.0f)) k = 0.0f;
  for (int i = 0; i < 3; ++i) l->objColour[i] = l->colour[i] * k * k;
}

// Whether v (squared length q) may lie inside a spot's cone of cosine c
// about the axis: a quick test without the square root, so that the many
// vertices outside a narrow cone skip the exact test.
inline bool InCone(const float* v, float q, const float* axis, float c) {
  const float d = ge_Dot(v, axis);
  return d > 0.0f && d * d > c * c * q * 0.9999f;
}

// The spot lights' world-path pool: peaks at range / √2, dark at the light
// and at its range, inside a cone of cosine 0.96.
float SpotWorld(const GE_LIGHT* l, const float* p, const float* n) {
  const float* lp = l->matrix.position;
  const float v[3] = {p[0] - lp[0], p[1] - lp[1], p[2] - lp[2]};
  const float q = ge_Dot(v, v);
  const float r2 = l->range * l->range;
  if (!(q < r2) || !InCone(v, q, l->direction, 0.96f)) return 0.0f;
  const float len = std::sqrt(q);
  float u[3] = {0.0f, 0.0f, 0.0f};
  if (len > 0.0001f)
    for (int k = 0; k < 3; ++k) u[k] = v[k] / len;
  if (n && !(ge_Dot(u, n) < 0.25f)) return 0.0f;
  const float a = ge_Dot(u, l->direction);
  if (!(a > 0.96f)) return 0.0f;
  const float t = (q - 0.5f * r2) / r2;
  return (1.0f - 4.0f * t * t) * (a - 0.96f) * 25.0f;
}

// What a world-path cache entry was lit from besides its vertex: the
// normal index and the corner's own colour. The world path keys its
// entries by vertex, and triangles that share a vertex may differ in both.
uint64_t worldLitTag[GE_MAX_LOD_VERTICES];

}  // namespace

void gp_ResetLitCache(const GE_OBJECT_DATA* level) {
  // The object path keys entries by normal, the world path by vertex.
  const uint32_t used = level->normalCount > level->vertexCount ? level->normalCount : level->vertexCount;
  const uint32_t n = used < uint32_t(GE_MAX_LOD_NORMALS) ? used : uint32_t(GE_MAX_LOD_NORMALS);
  uint32_t* cache = ge_State.litCache;
  for (uint32_t i = 0; i < n; ++i) cache[i] = kUnlit;
}

uint32_t gp_LightPrepareForObject(GE_LIGHT* l, const GE_OBJECT* o, const GE_MATRIX* m) {
  if (!l || !o || !m || l == o->light || (o->parent && l == o->parent->light)) return 0;
  const float* lp = l->matrix.position;
  const float d[3] = {lp[0] - m->position[0], lp[1] - m->position[1], lp[2] - m->position[2]};
  if (l->type & GE_LIGHT_POINT) {
    const float reach = o->radius + l->range;
    if (reach * reach <= ge_Dot(d, d)) return 0;
    PrepareCommon(l, d, m);
    Attenuate(l);
    return 1;
  }
  if (l->type & GE_LIGHT_SPOT) {
    PrepareCommon(l, d, m);
    // A spot lights vertices between 22 units and its range from it: one
    // whose shell misses the bounding sphere lights none of its vertices.
    const float* p = l->objPosition;
    const float c[3] = {p[0] - o->centre[0], p[1] - o->centre[1], p[2] - o->centre[2]};
    const float toCentre = ge_Length(c);
    if (toCentre - o->radius >= l->range || toCentre + o->radius <= 22.0f) return 0;
    gp_MatrixTMulVec(l->objAxis, l->direction, m);
    const float r2 = l->range * l->range;
    // Ranges up to 22 light nothing; their factor is never used.
    l->spotFactor = r2 > kSpotInner ? 1.0f / (r2 - kSpotInner) : 0.0f;
    return 1;
  }
  return 0;
}

uint32_t gp_LightPrepareForCell(GE_LIGHT* l, const GE_OBJECT* o, const GE_MATRIX* m) {
  if (!l || !o) return 0;
  if (l->type & GE_LIGHT_SPOT) return 1;
  if (!(l->type & GE_LIGHT_POINT)) return 0;
  const float* lp = l->matrix.position;
  const float d[3] = {lp[0] - o->centre[0], lp[1] - o->centre[1], lp[2] - o->centre[2]};
  const float reach = o->radius + l->range + 5.0f;
  if (reach * reach <= ge_Dot(d, d)) return 0;
  if (!m) return 1;
  const float fromOrigin[3] = {lp[0] - m->position[0], lp[1] - m->position[1],
                               lp[2] - m->position[2]};
  PrepareCommon(l, fromOrigin, m);
  Attenuate(l);
  return 1;
}

void gp_LightObjectTriangle(uint32_t mode, const GE_TRIANGLE* t, const float* positions,
                            const float* normals, const float scale[3], const uint32_t* alpha,
                            uint32_t specular) {
  GP_TRIANGLE* w = gp_Work.cursor;
  const GP_FRAME& f = gp_Frame;
  uint32_t scratch = 0;
  for (int k = 0; k < 3; ++k) {
    uint32_t* slot = (mode & GP_LIGHT_CACHE) ? &ge_State.litCache[t->normal[k]] : &scratch;
    if (*slot == kUnlit || (mode & GP_LIGHT_FORCE) || !(mode & GP_LIGHT_CACHE)) {
      const float* n = normals + 3 * t->normal[k];
      const float* p = positions + 3 * t->vertex[k];
      float c[3] = {f.ambient[0], f.ambient[1], f.ambient[2]};
      const float s = ge_Dot(f.objectSun, n);
      if (s > 0.0f)
        for (int i = 0; i < 3; ++i) c[i] += s * f.sunColour[i];
      if (f.viewBound)
        for (int i = 0; i < 3; ++i) {
          c[i] = !(c[i] > 0.0f) ? 0.0f : (c[i] > 1.0f ? 1.0f : c[i]);
          c[i] *= f.viewBoundColour[i];
        }
      for (uint32_t li = 0; li < gp_LightsAccepted.count; ++li) {
        const GE_LIGHT* l = gp_LightsAccepted.lights[li];
        if (l->type & GE_LIGHT_POINT) {
          const float d = ge_Dot(n, l->objDirection);
          if (d > 0.0f)
            for (int i = 0; i < 3; ++i) c[i] += d * l->objColour[i];
        } else if (l->type & GE_LIGHT_SPOT) {
          const float v[3] = {p[0] - l->objPosition[0], p[1] - l->objPosition[1],
                              p[2] - l->objPosition[2]};
          const float q = ge_Dot(v, v);
          if (!(q < l->range * l->range && q > kSpotInner)) continue;
          if (!InCone(v, q, l->objAxis, 0.98f)) continue;
          const float len = std::sqrt(q);
          float u[3] = {0.0f, 0.0f, 0.0f};
          if (len > 0.0001f)
            for (int i = 0; i < 3; ++i) u[i] = v[i] / len;
          if (!(ge_Dot(u, n) < 0.25f)) continue;
          const float a = ge_Dot(u, l->objAxis);
          const float fall =
              a > 0.98f ? (1.0f - (q - kSpotInner) * l->spotFactor) * (a - 0.98f) * 25.0f : 0.0f;
          for (int i = 0; i < 3; ++i) c[i] += fall * l->colour[i];
        }
      }
      *slot = Byte(c[0] * scale[0]) << 16 | Byte(c[1] * scale[1]) << 8 | Byte(c[2] * scale[2]);
    }
    uint32_t colour = *slot;
    if (alpha) colour = (colour & 0x00FFFFFFu) | (*alpha & 0xFF000000u);
    w->v[k].diffuse = colour;
    w->v[k].specular = specular;
  }
}

uint32_t gp_LightWorldTriangle(const GE_TRIANGLE* t, const float* positions, const float* normals,
                               const float depth[3], uint32_t fog, uint32_t fade) {
  GP_TRIANGLE* w = gp_Work.cursor;
  uint32_t translucent = 0;
  for (int k = 0; k < 3; ++k) {
    // Levels without normals take no dynamic light; their cache entries are
    // never touched. An entry serves another corner on the same vertex only
    // when that corner has the same normal and colour.
    uint32_t local = kUnlit;
    uint32_t* slot = normals ? &ge_State.litCache[t->vertex[k]] : &local;
    const uint64_t tag = uint64_t(t->normal[k]) << 32 | t->colour[k];
    if (normals && *slot != kUnlit && worldLitTag[t->vertex[k]] != tag) *slot = kUnlit;
    if (*slot == kUnlit) {
      if (normals) worldLitTag[t->vertex[k]] = tag;
      const uint32_t base = t->colour[k];
      const float* p = positions + 3 * t->vertex[k];
      const float* n = normals ? normals + 3 * t->normal[k] : nullptr;
      float sum[3] = {0.0f, 0.0f, 0.0f};
      bool lit = false;
      for (uint32_t li = 0; n && li < gp_LightsAccepted.count; ++li) {
        const GE_LIGHT* l = gp_LightsAccepted.lights[li];
        if (l->type & GE_LIGHT_POINT) {
          const float* lp = l->matrix.position;
          const float v[3] = {lp[0] - p[0], lp[1] - p[1], lp[2] - p[2]};
          const float q = ge_Dot(v, v);
          if (!(q < l->range * l->range)) continue;
          const float len = std::sqrt(q);
          // A light exactly at the vertex has no direction to face.
          if (!(len > 0.0001f) || !(ge_Dot(v, n) / len > 0.0f)) continue;
          const float kk = (l->range - len) / l->range;
          if (!(kk > 0.0f)) continue;
          for (int i = 0; i < 3; ++i) sum[i] += kk * kk * l->colour[i];
          lit = true;
        } else if (l->type & GE_LIGHT_SPOT) {
          const float s = SpotWorld(l, p, n);
          if (s == 0.0f) continue;
          for (int i = 0; i < 3; ++i) sum[i] += s * l->colour[i];
          lit = true;
        }
      }
      uint32_t rgb = base & 0x00FFFFFFu;
      if (lit) {
        const float b[3] = {float((base >> 16) & 0xFFu), float((base >> 8) & 0xFFu),
                            float(base & 0xFFu)};
        rgb = Byte(b[0] + sum[0] * 255.0f) << 16 | Byte(b[1] + sum[1] * 255.0f) << 8 |
              Byte(b[2] + sum[2] * 255.0f);
      }
      uint32_t a = 255;
      if (fade && depth[k] > ge_Settings.fadeStart) {
        const float tt = (depth[k] - ge_Settings.fadeStart) * ge_Settings.fadeScale;
        a = tt < 255.0f ? 255u - Byte(tt) : 0u;
      }
      *slot = a << 24 | rgb;
    }
    w->v[k].diffuse = *slot;
    if ((*slot >> 24) < 255) translucent = 1;
    uint32_t spec = 0xFF000000u;
    if (fog && depth[k] > ge_Settings.fogStart) {
      float fv = (depth[k] - ge_Settings.fogStart) * ge_Settings.fogScale;
      fv = !(fv > 0.0f) ? 0.0f : (fv > 255.0f ? 255.0f : fv);
      spec = uint32_t(255 - int(fv)) << 24;
    }
    w->v[k].specular = spec;
  }
  return translucent;
}

uint32_t gp_LightSprite(const uint8_t colour[4], const float* p) {
  float sum[3] = {0.0f, 0.0f, 0.0f};
  for (uint32_t li = 0; li < gp_LightsAccepted.count; ++li) {
    const GE_LIGHT* l = gp_LightsAccepted.lights[li];
    float s = 0.0f;
    if (l->type & GE_LIGHT_POINT) {
      const float* lp = l->matrix.position;
      const float v[3] = {lp[0] - p[0], lp[1] - p[1], lp[2] - p[2]};
      const float q = ge_Dot(v, v);
      if (!(q < l->range * l->range)) continue;
      const float k = (l->range - std::sqrt(q)) / l->range;
      if (!(k > 0.0f)) continue;
      s = k * k;
    } else if (l->type & GE_LIGHT_SPOT) {
      s = SpotWorld(l, p, nullptr);
    }
    for (int i = 0; i < 3; ++i) sum[i] += s * l->colour[i];
  }
  const uint32_t a = colour[3];
  if (sum[0] == 0.0f && sum[1] == 0.0f && sum[2] == 0.0f)
    return a << 24 | uint32_t(colour[0]) << 16 | uint32_t(colour[1]) << 8 | colour[2];
  return a << 24 | Byte(colour[0] + sum[0] * 180.0f) << 16 | Byte(colour[1] + sum[1] * 180.0f) << 8 |
         Byte(colour[2] + sum[2] * 180.0f);
}

void gp_LightEnvAlpha(const GE_TRIANGLE* t, float factor, uint32_t specular) {
  GP_TRIANGLE* w = gp_Work.cursor;
  for (int k = 0; k < 3; ++k) {
    const uint32_t c = ge_State.litCache[t->normal[k]];
    // An entry not lit yet counts as full brightness.
    const uint32_t s = c == kUnlit ? 255u : (((c >> 16) & 255u) + ((c >> 8) & 255u) + (c & 255u)) >> 1;
    const float v = static_cast<float>(s) * factor;
    const uint32_t a = !(v > 0.0f) ? 0u : (v > 255.0f ? 255u : static_cast<uint32_t>(v));
    w->v[k].diffuse = a << 24 | 0x00FFFFFFu;
    w->v[k].specular = specular;
  }
}
