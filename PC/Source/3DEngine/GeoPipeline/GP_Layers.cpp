// Object layers (window, crashed window, environment map, dirt) laid over
// car bodies, and the environment-map route.
#include <cmath>

#include "PC/Source/3DEngine/GeoEngine/GE_Internal.h"
#include "PC/Source/3DEngine/GeoPipeline/GeoPipeline.h"

namespace {

// Lays up to four extra triangles (window, crashed window, environment map, dirt) over a triangle
// that has an environment-map record, and can also coat a level's front faces with one environment
// texture. Positions come from the vertex slots, so the level must be transformed first. A
// triangle is then built, lit and given texture coordinates at the work cursor before it is filed
// in a bucket chain. Within a record the window goes first, because its lighting fills the
// lit-colour cache from which the environment map takes its alpha.
struct LayerState {
  bool envOn;
  float strength;            // environment-map factor
  bool dirtOn;
  float dirtScale[3];
  uint32_t dirtAlpha;        // in the alpha byte
  uint32_t mode;             // lighting mode of the window and dirt layers
};

LayerState Prepare(const GE_OBJECT* o, const GE_OBJECT_DATA* d) {
  const GP_FRAME& f = gp_Frame;
  LayerState s{};
  const float fade = static_cast<float>(f.fadeAlpha >> 24);
  s.envOn = ge_Settings.scaleLayer && o->scale > 0.01f;
  s.strength = fade * o->scale / 255.0f;
  s.dirtOn = ge_Settings.colourLayer && o->alpha > 1.0f;
  for (int i = 0; i < 3; ++i) {
    const float c = o->colour[i] * 1.25f;
    // The negated test turns NaN into 0 as well. A colour of 100 gives 125, and 204 or more gives
    // the full 255.
    s.dirtScale[i] = !(c > 0.0f) ? 0.0f : (c > 255.0f ? 255.0f : c);
  }
  s.dirtAlpha = uint32_t(fade * o->alpha / 255.0f) << 24;
  // Window and dirt light the same normals with different scales but share one cache slot per
  // normal. With dirt on, each call has to relight, or one layer would pick up the other's
  // colours.
  s.mode = s.dirtOn ? (GP_LIGHT_CACHE | GP_LIGHT_FORCE) : GP_LIGHT_CACHE;
  // With dirt off, cached colours are reused, so entries left by an earlier object must be cleared
  // first.
  if (!s.dirtOn) gp_ResetLitCache(d);
  return s;
}

// Whether a damaged side faces the triangle's plane normal (a, b, c).
bool Crashed(uint32_t mask, const float* n) {
  // Each bit stands for a 90 degree sector around the vertical axis: 1 for +z, 2 for +x, 4 for -z,
  // 8 for -x. A normal with x 0.6 and z 0.8 matches bit 1 only; one exactly on a diagonal, or
  // straight up, matches none.
  const float a = n[0], c = n[2];
  return ((mask & 1) && std::fabs(a) < c) || ((mask & 2) && std::fabs(c) < a) ||
         ((mask & 4) && std::fabs(a) < -c) || ((mask & 8) && std::fabs(c) < -a);
}

void SphereMap(GP_TRIANGLE* w, const GE_OBJECT_DATA* d, const GE_TRIANGLE& t, const GE_MATRIX* m) {
  for (int k = 0; k < 3; ++k) {
    const float* n = d->normals + 3 * t.normal[k];
    const float nx = n[0] * m->right[0] + n[1] * m->up[0] + n[2] * m->forward[0];
    const float ny = n[0] * m->right[1] + n[1] * m->up[1] + n[2] * m->forward[1];
    // Maps -1 .. 1 to 0 .. 1 with v running downwards: a normal turned straight up on screen gives
    // u 0.5, v 0. The result stays in that range only for unit normals and a matrix without
    // scaling.
    w->v[k].u = (nx + 1.0f) * 0.5f;
    w->v[k].v = 0.5f - ny * 0.5f;
  }
}

void RecordUV(GP_TRIANGLE* w, const GE_ENVMAP_RECORD& r) {
  for (int k = 0; k < 3; ++k) {
    w->v[k].u = r.uv[2 * k];
    w->v[k].v = r.uv[2 * k + 1];
  }
}

// Copies the triangle's vertex slots into the work triangle at the cursor;
// the AND and the OR of their outcodes, and the near mask.
void CopyPositions(const GE_TRIANGLE& t, uint32_t* andCodes, uint32_t* orCodes, uint32_t* mask) {
  GP_TRIANGLE* w = gp_Work.cursor;
  const GP_VSLOT* slots = gp_Slots();
  *andCodes = ~0u, *orCodes = 0, *mask = 0;
  for (int k = 0; k < 3; ++k) {
    const GP_VSLOT& s = slots[t.vertex[k]];
    w->v[k].x = s.x;
    w->v[k].y = s.y;
    w->v[k].z = s.z;
    w->v[k].rhw = s.rhw;
    *andCodes &= s.outcode;
    *orCodes |= s.outcode;
    if (s.outcode & GP_OUT_NEAR) *mask |= 1u << k;
  }
}

// One layer triangle at the cursor from the vertex slots; false when it is
// rejected (behind the near plane, or off one side of the screen).
bool Build(const GE_TRIANGLE& t, bool nearPath, uint32_t* mask) {
  // With no room the mask is left unwritten, so callers may read it only after true.
  if (!gp_Room(3)) return false;
  uint32_t andCodes, orCodes;
  CopyPositions(t, &andCodes, &orCodes, mask);
  // Near path: 7 means all three corners are too near. Otherwise one shared code is needed:
  // corners 0x14, 4 and 4 are all off the left and rejected, while 4, 8 and 0 share nothing and
  // stay.
  return nearPath ? *mask != 7 : !(andCodes & GP_OUT_SCREEN);
}

void File(GP_TRIANGLE** chain, bool nearPath, uint32_t mask) {
  if (nearPath) gp_FileLayerTriangle(chain, mask);
  else gp_File(chain);
}

void EmitLayers(GE_OBJECT* o, const GE_OBJECT_DATA* d, const GE_MATRIX* m, bool nearPath) {
  if (!ge_State.camera || !o || !d || !m || !d->triangleCount || !d->envMapCount || !d->envMaps ||
      d->triangleCount < d->envMapCount)
    return;
  const GP_FRAME& f = gp_Frame;
  // Layers go to the clipped half even when wholly on screen, since Build does not pass on the OR
  // of the outcodes.
  GP_BUCKET_HALF& h = gp_Buckets.clipped;
  const LayerState s = Prepare(o, d);
  const float white[3] = {255.0f, 255.0f, 255.0f};
  const uint32_t windowAlpha = 0x40000000u, opaque = 0xFF000000u;
  float eye[3];
  gp_EyePosition(eye, m);
  for (uint32_t i = 0; i < d->envMapCount; ++i) {
    const GE_ENVMAP_RECORD& r = d->envMaps[i];
    if (r.triangle >= d->triangleCount) continue;
    const GE_TRIANGLE& t = d->triangles[r.triangle];
    const float* plane = d->planes + 4 * t.plane;
    // An eye exactly on the plane counts as in front; NaN does not. A back face loses all its
    // layers.
    if (!(ge_Dot(eye, plane) + plane[3] >= 0.0f)) continue;
    uint32_t mask;
    if (r.layers & GE_LAYER_WINDOW) {
      // The other layers use the same corners and the same test, so the whole record is skipped.
      if (!Build(t, nearPath, &mask)) continue;
      GP_TRIANGLE* w = gp_Work.cursor;
      w->flags = r.layers;
      gp_LightObjectTriangle(s.mode, &t, d->vertices, d->normals, white, &windowAlpha, f.fogAlpha);
      for (int k = 0; k < 3; ++k) {
        const float* p = d->vertices + 3 * t.vertex[k];
        // Treats the vertex as a direction seen from (0, -0.5, -0.5), which spreads the reflection
        // over flat glass. With an identity matrix, vertex (0, 0.5, -0.5) becomes (0, 1, 0) and
        // gets u = scrollU + 0.5, v = scrollV.
        float q[3] = {p[0], p[1] + 0.5f, p[2] + 0.5f};
        ge_Normalise(q);
        const float wx = q[0] * m->right[0] + q[1] * m->up[0] + q[2] * m->forward[0];
        const float wy = q[0] * m->right[1] + q[1] * m->up[1] + q[2] * m->forward[1];
        w->v[k].u = wx * 0.5f + o->scrollU + 0.5f;
        w->v[k].v = o->scrollV + 0.5f - wy * 0.5f;
      }
      w->texture = o->windowTexture;
      File(&h.windowLayer, nearPath, mask);
      if (o->damageMask && Crashed(o->damageMask, plane) && Build(t, nearPath, &mask)) {
        // The window has been filed by now, so Build copied the corners again and the cursor must
        // be read afresh.
        w = gp_Work.cursor;
        w->flags = 0;
        gp_LightObjectTriangle(s.mode, &t, d->vertices, d->normals, white, &opaque, f.fogAlpha);
        RecordUV(w, r);
        w->texture = o->crashedWindowTexture;
        File(&h.crashedWindowLayer, nearPath, mask);
      }
    }
    if ((r.layers & GE_LAYER_ENVMAP) && s.envOn && Build(t, nearPath, &mask)) {
      GP_TRIANGLE* w = gp_Work.cursor;
      w->flags = 0;
      // Half the sum of the cached red, green and blue, times the strength, becomes the alpha:
      // grey 200 at strength 0.5 gives 300 * 0.5 = 150.
      gp_LightEnvAlpha(&t, s.strength, f.fogAlpha);
      SphereMap(w, d, t, m);
      w->texture = o->envMapTexture;
      File(&h.envLayer, nearPath, mask);
    }
    if ((r.layers & GE_LAYER_DIRT) && s.dirtOn && Build(t, nearPath, &mask)) {
      GP_TRIANGLE* w = gp_Work.cursor;
      w->flags = 0;
      // Overwrites the cache slots with dirt-tinted colours, so it must follow the environment
      // layer of the same record.
      gp_LightObjectTriangle(s.mode, &t, d->vertices, d->normals, s.dirtScale, &s.dirtAlpha,
                             f.fogAlpha);
      RecordUV(w, r);
      w->texture = o->dirtTexture;
      File(&h.dirtLayer, nearPath, mask);
    }
  }
}

}  // namespace

// Needs slots in camera space with GP_OUT_NEAR set, as gp_TransformCamera leaves them.
void gp_EmitLayersNear(GE_OBJECT* o, const GE_OBJECT_DATA* d, const GE_MATRIX* m) {
  EmitLayers(o, d, m, true);
}

// Needs slots already projected to the screen, with their outcodes.
void gp_EmitLayersProjected(GE_OBJECT* o, const GE_OBJECT_DATA* d, const GE_MATRIX* m) {
  EmitLayers(o, d, m, false);
}

void gp_EmitEnvironment(GE_OBJECT* o, const GE_OBJECT_DATA* d, const GE_MATRIX* m,
                        uint32_t texture, float opacity) {
  if (!ge_State.camera || !o || !d || !m) return;
  const float op = !(opacity > 0.0f) ? 0.0f : (opacity > 1.0f ? 1.0f : opacity);
  const uint32_t alpha = static_cast<uint32_t>(std::lrintf(op * 255.0f));
  float eye[3];
  gp_EyePosition(eye, m);
  for (uint32_t i = 0; i < d->triangleCount; ++i) {
    const GE_TRIANGLE& t = d->triangles[i];
    const float* plane = d->planes + 4 * t.plane;
    if (!(ge_Dot(eye, plane) + plane[3] >= 0.0f)) continue;
    if (!gp_Room(1)) continue;
    GP_TRIANGLE* w = gp_Work.cursor;
    uint32_t andCodes, orCodes, mask;
    CopyPositions(t, &andCodes, &orCodes, &mask);
    if (andCodes & GP_OUT_SCREEN) continue;
    for (TL_VERTEX& v : w->v) {
      // No lighting here: white, with the opacity as alpha, so 0.2 gives 51.
      v.diffuse = alpha << 24 | 0x00FFFFFFu;
      v.specular = 0xFF000000u;
    }
    w->flags = 0;
    w->texture = texture;
    SphereMap(w, d, t, m);
    // Only a triangle with no outcode on any corner may skip clipping.
    gp_File(orCodes ? &gp_Buckets.clipped.envLayer : &gp_Buckets.unclipped.envLayer);
  }
}
