// Near-plane clipping of camera-space work triangles, and the race's queued
// car-shadow polygons.
#include <cmath>
#include <cstring>

#include "PC/Source/3DEngine/GeoPipeline/GeoPipeline.h"

namespace {

uint32_t Lerp(uint32_t a, uint32_t b, float t) {
  if (a == b) return a;
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const int x = int((a >> shift) & 0xFFu), y = int((b >> shift) & 0xFFu);
    int v = x;
    if (x != y) {
      v = static_cast<int>(static_cast<float>(x) + t * static_cast<float>(y - x));
      // The clamp keeps a t slightly outside 0..1 from spilling into the neighbouring byte.
      v = v < 0 ? 0 : (v > 255 ? 255 : v);
    }
    out |= uint32_t(v) << shift;
  }
  return out;
}

// Finishes rhw and depth of a vertex in front of the plane but leaves x and y in camera space;
// gp_ClipTriangleNear projects those later.
void Keep(TL_VERTEX* out, const TL_VERTEX& in) {
  *out = in;
  out->rhw = 1.0f / in.z;
  out->z = 1.0f - ge_Proj.nearDist * out->rhw;
}

// Shadow triangles that cross the near plane are clipped; their vertices
// beyond near + 0.05 are drawn 1.0 closer, but never nearer than that.
constexpr float kShadowLift = 0.05f;

}  // namespace

// Works in place and replaces the camera z that it divides by, so it must run just once per
// vertex. Depth is 0 on the near plane and approaches 1 with distance.
void gp_ProjectVertex(TL_VERTEX* v) {
  v->rhw = 1.0f / v->z;
  v->x = v->x * v->rhw * ge_Proj.xScale + ge_Proj.centreX;
  v->y = v->y * v->rhw * ge_Proj.yScale + ge_Proj.centreY;
  v->z = 1.0f - ge_Proj.nearDist * v->rhw;
}

// The two ends must lie on opposite sides of the near plane, which also keeps the divisor from
// being 0. With nearDist 1, z of 0.5 and 2.5 give t = 0.25.
void gp_ClipEdgeNear(TL_VERTEX* out, const TL_VERTEX* a, const TL_VERTEX* b, uint32_t flags) {
  const float t = (ge_Proj.nearDist - a->z) / (b->z - a->z);
  out->x = a->x + t * (b->x - a->x);
  out->y = a->y + t * (b->y - a->y);
  // The new point lies on the near plane, so depth and rhw are known exactly and need no division.
  out->z = 0.0f;
  out->rhw = ge_Proj.invNear;
  out->diffuse = Lerp(a->diffuse, b->diffuse, t);
  out->specular = Lerp(a->specular, b->specular, t);
  if (flags & GP_TRI_UV) {
    out->u = a->u + t * (b->u - a->u);
    out->v = a->v + t * (b->v - a->v);
  }
}

// Bit k of mask says vertex k is behind the plane. Masks 0 and 7 file nothing, so a triangle
// wholly in front must be filed by the caller. Room for two records is required even when one
// results.
void gp_ClipTriangleNear(GP_TRIANGLE** chain, const GP_TRIANGLE* src, uint32_t mask) {
  mask &= 7;
  if (mask == 0 || mask == 7 || !gp_Room(2)) return;
  // Output is written straight at the cursor, so src must not be the record there; callers step
  // the cursor past it first.
  GP_TRIANGLE* t1 = gp_Work.cursor;
  GP_TRIANGLE* t2 = t1 + 1;
  const TL_VERTEX* p = src->v;
  const uint32_t f = src->flags;
  t1->flags = t2->flags = src->flags;
  t1->texture = t2->texture = src->texture;
  // New vertices are built in place: an untextured source leaves their u, v
  // as the record held them.
  int count = 2;
  TL_VERTEX* o1 = t1->v;
  TL_VERTEX* o2 = t2->v;
  switch (mask) {
    case 1:  // P0 behind: (A, P1, P2), (A, P2, B)
      gp_ClipEdgeNear(&o1[0], &p[0], &p[1], f);
      Keep(&o1[1], p[1]), Keep(&o1[2], p[2]);
      // The quad's two halves share copies of the same vertices, so they meet without a gap.
      o2[0] = o1[0], o2[1] = o1[2];
      gp_ClipEdgeNear(&o2[2], &p[2], &p[0], f);
      break;
    case 2:  // P1 behind: (A, P2, P0), (A, P0, B)
      gp_ClipEdgeNear(&o1[0], &p[1], &p[2], f);
      Keep(&o1[1], p[2]), Keep(&o1[2], p[0]);
      o2[0] = o1[0], o2[1] = o1[2];
      gp_ClipEdgeNear(&o2[2], &p[0], &p[1], f);
      break;
    case 4:  // P2 behind: (A, P0, P1), (A, P1, B)
      gp_ClipEdgeNear(&o1[0], &p[2], &p[0], f);
      Keep(&o1[1], p[0]), Keep(&o1[2], p[1]);
      o2[0] = o1[0], o2[1] = o1[2];
      gp_ClipEdgeNear(&o2[2], &p[1], &p[2], f);
      break;
    case 3:  // P0, P1 behind: (A, P2, B)
      gp_ClipEdgeNear(&o1[0], &p[1], &p[2], f);
      Keep(&o1[1], p[2]);
      gp_ClipEdgeNear(&o1[2], &p[2], &p[0], f);
      count = 1;
      break;
    case 5:  // P0, P2 behind: (A, P1, B)
      gp_ClipEdgeNear(&o1[0], &p[0], &p[1], f);
      Keep(&o1[1], p[1]);
      gp_ClipEdgeNear(&o1[2], &p[1], &p[2], f);
      count = 1;
      break;
    default:  // 6: P1, P2 behind: (A, P0, B)
      gp_ClipEdgeNear(&o1[0], &p[2], &p[0], f);
      Keep(&o1[1], p[0]);
      gp_ClipEdgeNear(&o1[2], &p[0], &p[1], f);
      count = 1;
      break;
  }
  for (int i = 0; i < count; ++i)
    for (TL_VERTEX& v : (i ? t2 : t1)->v) {
      // Every vertex already has its rhw and final depth here, so only x and y remain to be
      // projected.
      v.x = v.x * v.rhw * ge_Proj.xScale + ge_Proj.centreX;
      v.y = v.y * v.rhw * ge_Proj.yScale + ge_Proj.centreY;
    }
  if (count == 2) {
    t1->next = *chain;
    t2->next = t1;
    *chain = t2;
    gp_Work.cursor += 2;
  } else {
    t1->next = *chain;
    *chain = t1;
    gp_Work.cursor += 1;
  }
}

// Expects an unfiled camera-space triangle at the cursor.
void gp_FileLayerTriangle(GP_TRIANGLE** chain, uint32_t mask) {
  GP_TRIANGLE* t = gp_Work.cursor;
  if (!(mask & 7)) {
    for (TL_VERTEX& v : t->v) gp_ProjectVertex(&v);
    gp_File(chain);
    return;
  }
  t->flags = GP_TRI_UV;
  // Reserves the source record so that the clipped output cannot overwrite it. The record joins no
  // chain and stays used until the buffer is emptied.
  ++gp_Work.cursor;
  gp_ClipTriangleNear(chain, t, mask);
}

// Draws a fan around point 0 with points 1 to n as its rim, reading n + 1 points in all; n = 5
// gives four triangles.
uint32_t gp_DrawQueuedPolygon(const float* points, uint32_t n) {
  if (!points || n < 3) return 1;
  // Point n repeats point 1 and the race holds 64 points.
  if (n > 63) n = 63;
  const GP_FRAME& f = gp_Frame;
  float a = 0.5f * (f.sunColour[0] + f.sunColour[1] + f.sunColour[2]);
  // Written as a negated test so that a NaN also becomes 0.
  a = !(a > 0.0f) ? 0.0f : (a > 1.0f ? 1.0f : a);
  float c[3];
  for (int i = 0; i < 3; ++i) c[i] = f.ambient[i] > 0.0f ? f.ambient[i] : 0.0f;
  const float m = std::fmax(c[0], std::fmax(c[1], c[2]));
  if (m > 0.0f)
    for (float& x : c) {
      // Scales the brightest channel to 0.35 before squaring: 0.35 x 0.35 x 255 is about 31, so
      // the colour stays dark and keeps only a tint of the ambient light. The test on m avoids
      // dividing by 0.
      x = 0.35f * x / m;
      x = x * x;
    }
  const uint32_t colour = uint32_t(a * 255.0f) << 24 | uint32_t(c[0] * 255.0f) << 16 |
                          uint32_t(c[1] * 255.0f) << 8 | uint32_t(c[2] * 255.0f);
  const GE_MATRIX* view = &f.view;
  auto toCamera = [view](const float* p, float* out) {
    for (int k = 0; k < 3; ++k)
      out[k] = p[0] * view->right[k] + p[1] * view->up[k] + p[2] * view->forward[k] +
               view->position[k];
    out[1] += 0.05f;
  };
  float centre[3], prev[3];
  toCamera(points, centre);
  toCamera(points + 3, prev);
  const float nearDist = ge_Proj.nearDist;
  // The whole polygon is judged by its centre alone, with a margin of 5 units for the rim.
  if (centre[2] > ge_Proj.farDist + 5.0f || centre[2] < nearDist - 5.0f) return 1;
  static const float kUV[3][2] = {{0.2f, 0.98f}, {0.02f, 0.02f}, {0.98f, 0.02f}};
  for (uint32_t i = 2; i <= n; ++i) {
    float cur[3];
    toCamera(points + 3 * i, cur);
    const float* p[3] = {centre, prev, cur};
    // Three records cover the worst case: the source plus the two triangles that clipping can
    // make.
    if (!gp_Room(3)) {
      // The rim must still advance, or the next triangle would start from the wrong point.
      std::memcpy(prev, cur, sizeof prev);
      continue;
    }
    GP_TRIANGLE* t = gp_Work.cursor;
    t->flags = GP_TRI_UV;
    t->texture = f.shadowTexture;
    uint32_t mask = 0;
    for (int k = 0; k < 3; ++k) {
      TL_VERTEX& v = t->v[k];
      v.x = p[k][0];
      v.y = p[k][1];
      v.z = p[k][2];
      v.diffuse = colour;
      v.specular = 0xFF000000u;
      v.u = kUV[k][0];
      v.v = kUV[k][1];
      if (v.z < nearDist) mask |= 1u << k;
      if (ge_Settings.fogMode) {
        const float d = v.z * ge_Proj.invFar;
        if (d > ge_Settings.fogStart) {
          float fog = (d - ge_Settings.fogStart) * ge_Settings.fogScale;
          fog = !(fog > 0.0f) ? 0.0f : (fog > 255.0f ? 255.0f : fog);
          // The top byte falls from 255 without fog to 0 in full fog.
          v.specular = uint32_t(255 - int(fog)) << 24;
        }
      }
    }
    std::memcpy(prev, cur, sizeof prev);
    // The cursor has not moved, so the next triangle reuses this record.
    if (mask == 7) continue;
    GP_TRIANGLE** chain = &gp_Buckets.clipped.shadow;
    if (mask) {
      // Only vertices already beyond the limit move, and they stop at it, so none changes sides
      // and mask stays valid.
      for (TL_VERTEX& v : t->v)
        if (v.z > nearDist + kShadowLift) v.z = std::fmax(v.z - 1.0f, nearDist + kShadowLift);
      ++gp_Work.cursor;
      gp_ClipTriangleNear(chain, t, mask);
      continue;
    }
    for (TL_VERTEX& v : t->v) {
      const float z = v.z;
      // Taken from the true z, so the screen position does not shift and only the depth is pulled
      // closer. With nearDist 1 and z = 3, depth becomes 1 - 1/2 = 0.5 instead of about 0.67.
      v.rhw = 1.0f / z;
      // Drawn 1.0 closer, but a shadow within a unit of the camera stays
      // in the depth range instead of being pushed past its far end.
      const float closer = std::fmax(z - 1.0f, nearDist);
      const float sz = 1.0f - nearDist / closer;
      v.z = sz < 0.0f ? 0.0f : sz;
      v.x = v.x * v.rhw * ge_Proj.xScale + ge_Proj.centreX;
      v.y = v.y * v.rhw * ge_Proj.yScale + ge_Proj.centreY;
    }
    gp_File(chain);
  }
  return 1;
}
