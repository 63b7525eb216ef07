// Object drawing: an object of the current world and its children, each
// culled, lit, given its level of detail, fade and fog, and sent down one
// of five routes.
#include <cmath>
#include <cstring>
#include <initializer_list>

#include "PC/Source/3DEngine/GeoEngine/GE_Internal.h"
#include "PC/Source/3DEngine/GeoPipeline/GeoPipeline.h"

namespace {

// a then b: the frame a (relative to b) in b's space.
void Compose(GE_MATRIX* out, const GE_MATRIX& a, const GE_MATRIX& b) {
  // The product is built in a local and copied out last, so out may be the same matrix as a or b;
  // gp_DrawObject passes frame as both out and a.
  GE_MATRIX r;
  const float* in[4] = {a.right, a.up, a.forward, a.position};
  float* o[4] = {r.right, r.up, r.forward, r.position};
  // Rows 0 to 2 are directions and are just turned by b; row 3 is a point, so it also takes b's
  // position.
  for (int row = 0; row < 4; ++row)
    for (int k = 0; k < 3; ++k)
      o[row][k] = in[row][0] * b.right[k] + in[row][1] * b.up[k] + in[row][2] * b.forward[k] +
                  (row == 3 ? b.position[k] : 0.0f);
  *out = r;
}

// Turns a scaled depth past the fade start into an alpha in the top byte: 100.7 gives 155, zero or
// below gives 255, and above 255 gives 0, which keeps the unsigned subtraction from wrapping.
uint32_t FadeAlpha(float x) {
  if (x > 255.0f) return 0;
  if (x > 0.0f) return (255u - static_cast<uint32_t>(x)) << 24;
  return 0xFF000000u;
}

// The list must run from near to far, each level's distance being where it takes over. With levels
// at 0, 20 and 50 and dist 30 the walk stops at the second; steps then moves on to later levels,
// stopping at the last. With lodEnable off the first level is returned and steps has no effect.
const GE_OBJECT_DATA* ChooseLevel(const GE_OBJECT* o, float dist, uint32_t steps) {
  const GE_OBJECT_DATA* l = o->lods;
  if (!l || !ge_Settings.lodEnable) return l;
  while (l->next && dist > l->next->distance) l = l->next;
  for (uint32_t i = 0; i < steps && l->next; ++i) l = l->next;
  return l;
}

struct Parent {
  const GE_OBJECT* object;   // the parent of a child, or null
  uint32_t envTexture;
  bool envRoute;
};

// Visibility, lights, level, fade and tint are settled in that order, much of it in gp_Frame,
// which the emitters read. So one object must be finished before the next starts.
void DrawOne(GE_OBJECT* o, const GE_MATRIX& frame, uint32_t steps, const Parent& parent) {
  GP_FRAME& f = gp_Frame;
  gp_ObjectVisible(o, &frame);
  if (o->visibility & GE_VIS_OUTSIDE) return;
  gp_MatrixTMulVec(f.objectSun, f.sunDirection, &frame);
  gp_LightsAccepted.count = 0;
  // Reserved lights go first, so when the array fills up it is the collected ones that are left
  // out.
  for (const GP_LIGHT_ARRAY* a : {&gp_LightsReserved, &gp_LightsCollected})
    for (uint32_t i = 0; i < a->count; ++i)
      if (gp_LightsAccepted.count < GP_MAX_LIGHTS &&
          gp_LightPrepareForObject(a->lights[i], o, &frame))
        gp_LightsAccepted.lights[gp_LightsAccepted.count++] = a->lights[i];
  // A reference into gp_Frame, so the result is also there for code that is not handed m.
  GE_MATRIX& m = f.objectToCamera;
  Compose(&m, frame, f.view);
  const float* t = m.position;
  const float dist = ge_Length(t);
  const GE_OBJECT_DATA* l = ChooseLevel(o, dist, steps);
  // Levels beyond the vertex and normal buffers are not drawn; the loaders
  // refuse them.
  if (!l || l->vertexCount > GE_MAX_LOD_VERTICES || l->normalCount > GE_MAX_LOD_NORMALS) return;
  gp_ResetLitCache(l);
  f.fadeAlpha = f.fogAlpha = 0xFF000000u;
  f.fadeFlag = f.fogFlag = 0;
  if (ge_Settings.fadeEnable || ge_Settings.fogMode) {
    const float depth = t[2] * ge_Proj.invFar;
    // v is the depth of the sphere's far side as a fraction of the far distance, while the alpha
    // comes from the depth of the origin. With invFar 0.01, radius 10, depth 0.75 and a start of
    // 0.8, v is 0.85: the flag is set but the alpha is still 255.
    const float v = o->radius * ge_Proj.invFar + depth;
    if (ge_Settings.fadeEnable && v > ge_Settings.fadeStart) {
      f.fadeFlag = 1;
      f.fadeAlpha = FadeAlpha((depth - ge_Settings.fadeStart) * ge_Settings.fadeScale);
    }
    if (ge_Settings.fogMode && v > ge_Settings.fogStart) {
      f.fogFlag = 1;
      f.fogAlpha = FadeAlpha((depth - ge_Settings.fogStart) * ge_Settings.fogScale);
    }
  }
  f.childTint[0] = f.childTint[1] = f.childTint[2] = 255.0f;
  if (parent.object && f.viewBound) {
    const float pa = parent.object->alpha;
    // A parent alpha of 255 gives 0.7 of the parent's colour; an alpha of 0 gives 255, the neutral
    // tint.
    const float k = pa * (1.0f / 255.0f) * 0.7f;
    for (int i = 0; i < 3; ++i) f.childTint[i] = parent.object->colour[i] * k + (255.0f - pa);
  }
  const bool top = parent.object == nullptr;
  const bool crossesNear = (o->visibility & 1u) != 0;
  GP_VSLOT* slots = gp_Slots();
  // Children follow the parent's flag and texture, so an object and its children share this route.
  const bool envRoute = top ? (o->flags & GE_OBJECT_ENVROUTE) != 0 : parent.envRoute;
  if (envRoute && !(o->kind & GE_KIND_FRONT)) {
    if (crossesNear) return;
    gp_TransformProject(slots, 1, 0, l->vertices, &m, l->vertexCount);
    gp_EmitEnvironment(o, l, &m, top ? o->envMapTexture : parent.envTexture, dist - 3.0f);
    return;
  }
  if (o->kind & GE_KIND_FRONT) {
    // Flags are set with full alpha whatever the distance: in gp_EmitProjected this sends textured
    // triangles of created objects to the faded table, still opaque.
    f.fadeFlag = f.fogFlag = 1;
    f.fadeAlpha = f.fogAlpha = 0xFF000000u;
    if (crossesNear) {
      gp_TransformCameraNoFog(slots, l->vertices, &m, l->vertexCount);
      gp_EmitNear(o, l, &m);
    } else {
      gp_TransformProjectFront(slots, l->vertices, &m, l->vertexCount);
      gp_EmitProjected(o, l, &m);
    }
    return;
  }
  // Bit 0 belongs to the near plane. Such vertices stay in camera space, since gp_EmitNear clips
  // first and projects afterwards.
  if (crossesNear) {
    gp_TransformCamera(slots, 0, l->vertices, &m, l->vertexCount);
    gp_EmitNear(o, l, &m);
    if (top) gp_EmitLayersNear(o, l, &m);
    return;
  }
  // Zero visibility means the sphere crosses none of the six planes, so the transform for wholly
  // inside objects can be used.
  if (o->visibility) gp_TransformProject(slots, 1, 0, l->vertices, &m, l->vertexCount);
  else gp_TransformProjectInside(slots, l->vertices, &m, l->vertexCount);
  gp_EmitProjected(o, l, &m);
  if (top) gp_EmitLayersProjected(o, l, &m);
}

}  // namespace

uint32_t gp_DrawObject(GE_OBJECT* o) {
  if (!o) return 0;
  GP_FRAME& f = gp_Frame;
  GE_MATRIX frame = o->matrix;
  const GE_OBJECT* top = o;
  // Each pass appends one more ancestor's matrix, ending in world space; top ends as the root,
  // whose priority shifts the level for the object and its children alike.
  for (const GE_OBJECT* p = o->parent; p; p = p->parent) {
    Compose(&frame, frame, p->matrix);
    top = p;
  }
  const uint32_t steps = top->priority;
  f.viewBound = 0;
  if (o->lightSlotBound) {
    f.viewBound = 1;
    if (ge_Neighbours.camera_LightSlotSet) ge_Neighbours.camera_LightSlotSet(o->lightSlot);
    const float* c = ge_Neighbours.camera_LightAtPoint ? ge_Neighbours.camera_LightAtPoint(0.0f, 0.0f)
                                                       : nullptr;
    const float level =
        ge_Neighbours.audio_EnvironmentLevel ? *ge_Neighbours.audio_EnvironmentLevel : 0.0f;
    for (int i = 0; i < 3; ++i) {
      // A negative light-map colour is taken as dark, never as the root of
      // a negative number.
      float v = c ? c[i] : 1.0f;
      v = v > 0.0f ? v : 0.0f;
      // For values between 0 and 1 the root brightens, 0.25 becoming 0.5. Without a light-map
      // colour each channel is 1 and stays so.
      f.viewBoundColour[i] = level < 0.59f ? std::sqrt(v) : v;
    }
  }
  const Parent none{nullptr, 0, false};
  DrawOne(o, frame, steps, none);
  const Parent self{o, o->envMapTexture, (o->flags & GE_OBJECT_ENVROUTE) != 0};
  // Direct children are drawn here, without going further down. Their frames build on the finished
  // world frame of o, so the ancestors are not walked again.
  for (GE_OBJECT* c = o->firstChild; c; c = c->next) {
    GE_MATRIX childFrame;
    Compose(&childFrame, c->matrix, frame);
    DrawOne(c, childFrame, steps, self);
  }
  return 1;
}
