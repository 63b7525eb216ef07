// Vertex transforms into the slot buffer: rotation only, camera space,
// projection with outcodes, the front layer, and the inside projection.
#include <cmath>

#include "PC/Source/3DEngine/GeoPipeline/GeoPipeline.h"

namespace {

// Turns a level's vertex positions into vertex slots, slot i from position i, which the emitters
// later look up by vertex index. Positions are rotated into camera axes, usually moved by the
// matrix position, and then either kept in camera space with a near flag or divided by depth into
// screen coordinates. The projection values and fog settings must already be those of the current
// view. Each pass over the vertices also adds its count to the work statistics.
struct Point {
  float x, y, z;
};

inline Point Rotate(const float* p, const GE_MATRIX* m) {
  return {p[0] * m->right[0] + p[1] * m->up[0] + p[2] * m->forward[0],
          p[0] * m->right[1] + p[1] * m->up[1] + p[2] * m->forward[1],
          p[0] * m->right[2] + p[1] * m->up[2] + p[2] * m->forward[2]};
}

inline Point Transform(const float* p, const GE_MATRIX* m) {
  Point c = Rotate(p, m);
  c.x += m->position[0];
  c.y += m->position[1];
  c.z += m->position[2];
  return c;
}

// A point exactly on an edge counts as inside. One left of and below the view gets 4 | 0x20 =
// 0x24.
inline uint32_t ScreenOutcode(float sx, float sy) {
  uint32_t out = 0;
  if (sx < ge_Proj.left) out |= GP_OUT_LEFT;
  else if (sx > ge_Proj.right) out |= GP_OUT_RIGHT;
  if (sy < ge_Proj.top) out |= GP_OUT_TOP;
  else if (sy > ge_Proj.bottom) out |= GP_OUT_BOTTOM;
  return out;
}

// The divisor z is passed apart from c, so a clamped vertex still records its true depth. The
// stored z is 0 at the near distance, 0.5 at twice that, and nears 1 far away; a divisor of 0 is
// not handled.
inline void Project(GP_VSLOT* s, Point c, float z) {
  s->rhw = 1.0f / z;
  s->depth = c.z * ge_Proj.invFar;
  s->x = c.x * s->rhw * ge_Proj.xScale + ge_Proj.centreX;
  s->y = c.y * s->rhw * ge_Proj.yScale + ge_Proj.centreY;
  s->z = 1.0f - ge_Proj.nearDist * s->rhw;
}

}  // namespace

uint8_t gp_FogFactor(float depth) {
  if (!(depth > ge_Settings.fogStart)) return 255;
  // With start 0.5 and scale 400, a depth of 0.75 gives 100 and so a factor of 155.
  const float v = (depth - ge_Settings.fogStart) * ge_Settings.fogScale;
  if (!(v <= 255.0f)) return 0;
  return static_cast<uint8_t>(255 - std::lrintf(v));
}

// Leaves out the matrix position, so the geometry stays centred on the camera. rhw, depth and fog
// keep their old values and must not be read afterwards.
void gp_TransformRotate(GP_VSLOT* slots, const float* positions, const GE_MATRIX* m, uint32_t n) {
  gp_Work.vertices += n;
  for (uint32_t i = 0; i < n; ++i) {
    const Point c = Rotate(positions + 3 * i, m);
    GP_VSLOT* s = slots + i;
    s->outcode = c.z < ge_Proj.nearDist ? GP_OUT_NEAR : 0;
    s->x = c.x;
    s->y = c.y;
    s->z = c.z;
  }
}

void gp_TransformCamera(GP_VSLOT* slots, uint32_t fog, const float* positions, const GE_MATRIX* m,
                        uint32_t n) {
  gp_Work.vertices += n;
  for (uint32_t i = 0; i < n; ++i) {
    const Point c = Transform(positions + 3 * i, m);
    GP_VSLOT* s = slots + i;
    s->outcode = c.z < ge_Proj.nearDist ? GP_OUT_NEAR : 0;
    s->x = c.x;
    s->y = c.y;
    s->z = c.z;
    // Must come before the fog, which is worked out from this fraction. rhw is not written, as
    // nothing is projected yet.
    s->depth = c.z * ge_Proj.invFar;
    s->fog = fog ? gp_FogFactor(s->depth) : 255;
  }
}

void gp_TransformCameraNoFog(GP_VSLOT* slots, const float* positions, const GE_MATRIX* m,
                             uint32_t n) {
  gp_TransformCamera(slots, 0, positions, m, n);  // counted there
}

void gp_TransformProject(GP_VSLOT* slots, uint32_t outcodes, uint32_t fog, const float* positions,
                         const GE_MATRIX* m, uint32_t n) {
  gp_Work.vertices += n;
  const float nearDist = ge_Proj.nearDist;
  for (uint32_t i = 0; i < n; ++i) {
    const Point c = Transform(positions + 3 * i, m);
    GP_VSLOT* s = slots + i;
    // A vertex nearer than the near plane can reach this loop only through
    // a bounding sphere that does not hold its vertices: it is projected
    // from the near plane (finite values) and marked unusable.
    const bool tooNear = c.z < nearDist;
    Project(s, c, tooNear ? nearDist : c.z);
    s->fog = fog ? gp_FogFactor(s->depth) : 255;
    // Without outcodes even a too-near vertex gets 0, so pass 0 only for geometry known to be in
    // view.
    if (!outcodes) {
      s->outcode = 0;
    } else if (tooNear || s->z > 0.9999f) {
      // Stands in place of the side codes. The z limit is reached at about 10000 times the near
      // distance. The code is part of GP_OUT_SCREEN, so three such corners reject a triangle.
      s->outcode = GP_OUT_DEPTH;
    } else {
      s->outcode = ScreenOutcode(s->x, s->y);
    }
  }
}

void gp_TransformProjectFront(GP_VSLOT* slots, const float* positions, const GE_MATRIX* m,
                              uint32_t n) {
  gp_Work.vertices += n;
  for (uint32_t i = 0; i < n; ++i) {
    const Point c = Transform(positions + 3 * i, m);
    GP_VSLOT* s = slots + i;
    Project(s, c, c.z);
    // Squeezes depth into the nearest hundredth, ahead of almost everything projected normally:
    // twice the near distance gives 0.005 instead of 0.5. The sign is kept, so the test below
    // still catches vertices between the eye and the near plane.
    s->z *= 0.01f;
    s->fog = 255;
    s->outcode = s->z < 0.0f ? GP_OUT_NEAR : ScreenOutcode(s->x, s->y);
  }
}

void gp_TransformProjectInside(GP_VSLOT* slots, const float* positions, const GE_MATRIX* m,
                               uint32_t n) {
  gp_Work.vertices += n;
  for (uint32_t i = 0; i < n; ++i) {
    const Point c = Transform(positions + 3 * i, m);
    GP_VSLOT* s = slots + i;
    s->outcode = 0;
    // Divides by c.z without a near check; the caller must have shown that the whole level lies in
    // view.
    s->x = c.x * ge_Proj.xScale / c.z + ge_Proj.centreX;
    s->y = c.y * ge_Proj.yScale / c.z + ge_Proj.centreY;
    s->rhw = 1.0f / c.z;
    s->z = 1.0f - ge_Proj.nearDist / c.z;
    s->depth = c.z * ge_Proj.invFar;
    s->fog = 255;
  }
}
