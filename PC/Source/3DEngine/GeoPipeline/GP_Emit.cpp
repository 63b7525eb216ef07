// Triangle emitters: back-face culling, copying the transformed vertices,
// lighting, rejecting or clipping, and filing by drawing class and texture
// slot; and the sprites of world segment objects.
#include <cmath>

#include "PC/Source/3DEngine/GeoEngine/GE_Internal.h"
#include "PC/Source/3DEngine/GeoPipeline/GeoPipeline.h"

namespace {

bool ObjectPath(const GE_OBJECT* o) { return (o->kind & GE_KIND_CREATED) != 0; }

// The plane is a normal and an offset in the mesh's own space, so eye must be in that space too. A
// triangle seen exactly edge-on gives 0 and is kept.
bool FrontFacing(const float* eye, const GE_OBJECT_DATA* d, const GE_TRIANGLE& t) {
  const float* p = d->planes + 4 * t.plane;
  return ge_Dot(eye, p) + p[3] >= 0.0f;
}

// Copies the three vertex slots into the work triangle at the cursor;
// returns the AND and the OR of their outcodes.
void CopySlots(GP_TRIANGLE* w, const GE_TRIANGLE& t, uint32_t* andCodes, uint32_t* nearMask) {
  const GP_VSLOT* slots = gp_Slots();
  // The AND starts with all bits set so that a bit survives if all three vertices have it. Bit k
  // of the near mask stands for vertex k: vertices 0 and 2 behind the plane give 5.
  uint32_t a = ~0u, m = 0;
  for (int k = 0; k < 3; ++k) {
    const GP_VSLOT& s = slots[t.vertex[k]];
    TL_VERTEX& v = w->v[k];
    v.x = s.x;
    v.y = s.y;
    v.z = s.z;
    v.rhw = s.rhw;
    v.specular = uint32_t(s.fog) << 24;
    w->depth[k] = s.depth;
    a &= s.outcode;
    if (s.outcode & GP_OUT_NEAR) m |= 1u << k;
  }
  *andCodes = a;
  *nearMask = m;
}

// Works on the triangle at the cursor and hands its depths to the world lighting, so CopySlots
// must have run on it first.
void Colours(const GE_OBJECT* o, const GE_OBJECT_DATA* d, const GE_TRIANGLE& t, uint32_t fade) {
  const GP_FRAME& f = gp_Frame;
  GP_TRIANGLE* w = gp_Work.cursor;
  if (!ObjectPath(o)) {
    // Without accepted lights or normals a world triangle keeps the colours stored in the mesh.
    if (!gp_LightsAccepted.count || !d->normalCount) {
      for (int k = 0; k < 3; ++k) w->v[k].diffuse = t.colour[k];
      return;
    }
    gp_LightWorldTriangle(&t, d->vertices, d->normals, w->depth, f.fogFlag, fade);
    return;
  }
  if (t.texture) {
    gp_LightObjectTriangle(GP_LIGHT_CACHE, &t, d->vertices, d->normals, f.childTint, &f.fadeAlpha,
                           f.fogAlpha);
    return;
  }
  // A flat triangle takes its colour from vertex 0 and multiplies it by the tint: a channel of 128
  // under a tint of 127.5 gives 64. The scale thus differs from triangle to triangle, unlike the
  // single tint that goes with GP_LIGHT_CACHE above.
  const uint32_t c = t.colour[0];
  const float scale[3] = {float((c >> 16) & 0xFFu) * f.childTint[0] / 255.0f,
                          float((c >> 8) & 0xFFu) * f.childTint[1] / 255.0f,
                          float(c & 0xFFu) * f.childTint[2] / 255.0f};
  gp_LightObjectTriangle(GP_LIGHT_FORCE, &t, d->vertices, d->normals, scale, &f.fadeAlpha,
                         f.fogAlpha);
}

void Texture(GP_TRIANGLE* w, const GE_TRIANGLE& t) {
  // Zero is stored as well: a work triangle that was skipped is filled again for the next one and
  // could still hold the earlier texture.
  w->texture = t.texture;
  if (!t.texture) return;
  for (int k = 0; k < 3; ++k) {
    w->v[k].u = t.uv[2 * k];
    w->v[k].v = t.uv[2 * k + 1];
  }
}

GP_SLOT_TABLE* Table(bool object, GP_SLOT_TABLE* world, GP_SLOT_TABLE* obj) {
  return object ? obj : world;
}

// Chain of an unfaded triangle by its flags: opaque slot, alpha-test slot
// or depth bin, flat; null when it is not drawn.
GP_TRIANGLE** NormalChain(bool object, const GE_TRIANGLE& t, GP_TRIANGLE* w) {
  GP_BUCKET_HALF& h = gp_Buckets.clipped;
  if (t.texture) {
    // Tested before the alpha flag, so a triangle with both flags is filed as opaque.
    if (t.flags & GE_TRI_OPAQUE)
      return gp_SlotChain(Table(object, &h.worldOpaque, &h.objectOpaque), t.textureSlot);
    if (t.flags & GE_TRI_ALPHA) {
      if (ge_Settings.renderFlag2)
        return gp_SlotChain(Table(object, &h.worldAlphaTest, &h.objectAlphaTest), t.textureSlot);
      // The bin is worked out from the three depths, so these must be in the work triangle before
      // the chain is chosen.
      return gp_SlotChain(&h.depthBins, gp_DepthBin(w->depth, h.depthBins.capacity));
    }
    return nullptr;
  }
  return (t.flags & GE_TRI_OPAQUE) ? &h.flat : nullptr;
}

// Chain of a near-clipped triangle.
GP_TRIANGLE** ClippedChain(bool object, const GE_TRIANGLE& t, GP_TRIANGLE* w, uint32_t mask) {
  GP_BUCKET_HALF& h = gp_Buckets.clipped;
  // Textured alpha triangles without the opaque flag are handled here; the others are filed as if
  // they had not been clipped.
  if (t.texture && (t.flags & GE_TRI_ALPHA) && !(t.flags & GE_TRI_OPAQUE)) {
    if (!object) {
      // Faded out towards the near plane.
      for (int k = 0; k < 3; ++k)
        if (mask & (1u << k)) w->v[k].diffuse &= 0x00FFFFFFu;
      return &gp_Buckets.nearAlpha;
    }
    if (ge_Settings.renderFlag2) return gp_SlotChain(&h.objectAlphaTest, t.textureSlot);
    // Objects go straight to the last bin instead of having one computed from their depths, some
    // of which lie behind the near plane.
    return gp_SlotChain(&h.depthBins, h.depthBins.capacity - 1);
  }
  return NormalChain(object, t, w);
}

}  // namespace

void gp_EyePosition(float eye[3], const GE_MATRIX* m) {
  // No matrix means the mesh is already in world space, so the camera's own position serves;
  // without a camera it is the origin.
  if (!m) {
    const GE_CAMERA* c = ge_State.camera;
    for (int k = 0; k < 3; ++k) eye[k] = c ? c->matrix.position[k] : 0.0f;
    return;
  }
  const float* t = m->position;
  // Undoes the object-to-camera transform for the point 0, which holds as long as the rows are
  // unit length and at right angles. With unturned axes and t = (0, 0, 10) the eye is at (0, 0,
  // -10).
  eye[0] = -ge_Dot(t, m->right);
  eye[1] = -ge_Dot(t, m->up);
  eye[2] = -ge_Dot(t, m->forward);
}

// Expects the slots to hold camera-space vertices from one of the gp_TransformCamera calls.
// Triangles are lit and given texture coordinates before clipping, so the cut ones have complete
// vertices to work from.
void gp_EmitNear(GE_OBJECT* o, const GE_OBJECT_DATA* d, const GE_MATRIX* m) {
  if (!ge_State.camera || !o || !d) return;
  const bool object = ObjectPath(o);
  float eye[3];
  gp_EyePosition(eye, m);
  for (uint32_t i = 0; i < d->triangleCount; ++i) {
    const GE_TRIANGLE& t = d->triangles[i];
    if (!FrontFacing(eye, d, t)) continue;
    // Room for the source and two clipped outputs.
    if (!gp_Room(3)) continue;
    GP_TRIANGLE* w = gp_Work.cursor;
    uint32_t andCodes, mask;
    CopySlots(w, t, &andCodes, &mask);
    // All three vertices are behind the near plane, so nothing would be left after clipping.
    if (mask == 7) continue;
    Colours(o, d, t, 0);
    Texture(w, t);
    w->flags = t.texture ? GP_TRI_UV : 0;
    if (!mask) {
      GP_TRIANGLE** chain = NormalChain(object, t, w);
      if (!chain) continue;
      // Done last, because the slots were left unprojected for this route and the chain is chosen
      // from the depths, not from screen positions.
      for (TL_VERTEX& v : w->v) gp_ProjectVertex(&v);
      gp_File(chain);
      continue;
    }
    GP_TRIANGLE** chain = ClippedChain(object, t, w, mask);
    if (!chain) continue;
    // Steps past the source triangle so that the clipped outputs are written after it and not over
    // it while it is still being read.
    ++gp_Work.cursor;
    gp_ClipTriangleNear(chain, w, mask);
  }
}

// Expects slots that are already projected, and does no clipping. Objects fade as a whole by the
// frame's flag, world triangles one by one by the depths of their vertices.
void gp_EmitProjected(GE_OBJECT* o, const GE_OBJECT_DATA* d, const GE_MATRIX* m) {
  if (!ge_State.camera || !o || !d) return;
  const bool object = ObjectPath(o);
  const GP_FRAME& f = gp_Frame;
  GP_BUCKET_HALF& h = gp_Buckets.clipped;
  float eye[3];
  gp_EyePosition(eye, m);
  for (uint32_t i = 0; i < d->triangleCount; ++i) {
    const GE_TRIANGLE& t = d->triangles[i];
    if (!FrontFacing(eye, d, t)) continue;
    if (!gp_Room(1)) continue;
    GP_TRIANGLE* w = gp_Work.cursor;
    uint32_t andCodes, mask;
    CopySlots(w, t, &andCodes, &mask);
    // Drops a triangle when all its vertices are off the same side of the screen. One with a
    // vertex off the left and another off the right shares no bit and is kept.
    if (andCodes & GP_OUT_SCREEN) continue;
    w->flags = t.flags;
    GP_TRIANGLE** chain = nullptr;
    if (object) {
      Colours(o, d, t, 0);
      Texture(w, t);
      // Untextured triangles of a faded object still go through NormalChain.
      if (f.fadeFlag && t.texture) chain = gp_SlotChain(&h.objectFaded, t.textureSlot);
      else chain = NormalChain(true, t, w);
    } else {
      bool faded = false;
      if (!f.fadeFlag) {
        Colours(o, d, t, 0);
      } else if (gp_LightsAccepted.count && d->normalCount) {
        // A non-zero result marks the triangle as faded, as the loop below does for unlit ones.
        faded = gp_LightWorldTriangle(&t, d->vertices, d->normals, w->depth, f.fogFlag, 1) != 0;
      } else {
        for (int k = 0; k < 3; ++k) {
          uint32_t c = t.colour[k];
          if (w->depth[k] > ge_Settings.fadeStart) {
            // With a start of 0.8 and a scale of 1275, a depth of 0.88 gives 102 and so an alpha
            // of 153. One vertex past the start is enough to file the whole triangle as faded.
            const float tt = (w->depth[k] - ge_Settings.fadeStart) * ge_Settings.fadeScale;
            const uint32_t a = tt <= 255.0f ? uint32_t(255 - std::lrintf(tt)) : 0u;
            c = (c & 0x00FFFFFFu) | a << 24;
            faded = true;
          }
          w->v[k].diffuse = c;
        }
      }
      Texture(w, t);
      if (faded) chain = t.texture ? gp_SlotChain(&h.worldFaded, t.textureSlot) : &h.fadedFlat;
      else chain = NormalChain(false, t, w);
    }
    if (chain) gp_File(chain);
  }
}

void gp_EmitSprites(GE_OBJECT* o, const GE_OBJECT_DATA* d, const GE_MATRIX* m) {
  if (!ge_State.camera || !o || !d || !d->sprites) return;
  // Without a matrix the sprite positions are in world space and the view alone takes them to the
  // camera.
  const GE_MATRIX* mm = m ? m : &gp_Frame.view;
  GP_BUCKET_HALF& h = gp_Buckets.clipped;
  // Bounds the walk by the stored count, so a list linked back on itself still ends.
  uint32_t guard = d->spriteCount;
  for (const GE_SPRITE* s = d->sprites; s && guard; s = s->next, --guard) {
    const float* p = s->position;
    float c[3];
    for (int k = 0; k < 3; ++k)
      c[k] = p[0] * mm->right[k] + p[1] * mm->up[k] + p[2] * mm->forward[k] + mm->position[k];
    // The whole sprite is judged by its anchor point, without clipping. Written as a negation, the
    // test also drops a depth that is not a number, and it keeps the division below away from
    // zero.
    if (!(c[2] > ge_Proj.nearDist)) continue;
    // Room for both triangles is asked for at once, so a sprite is not left half drawn.
    if (!gp_Room(2)) continue;
    const float depth = c[2] * ge_Proj.invFar;
    const float rhw = 1.0f / c[2];
    // Gives 0 at the near plane and approaches 1 with distance: near 0.1 and depth 10 give 0.99.
    const float sz = 1.0f - ge_Proj.nearDist * rhw;
    const float sx = c[0] * rhw * ge_Proj.xScale + ge_Proj.centreX;
    const float sy = c[1] * rhw * ge_Proj.yScale + ge_Proj.centreY;
    const float w = ge_Proj.xScale * s->size[0] * rhw;
    // yScale is negative, so for a positive size sy + hh lies above sy on the screen: the anchor
    // is the middle of the bottom edge, with w to either side and the full height above.
    const float hh = ge_Proj.yScale * s->size[1] * rhw;
    uint32_t colour = gp_LightSprite(s->colour, p);
    bool faded = false;
    if (depth > ge_Settings.fadeStart) {
      const float t = (depth - ge_Settings.fadeStart) * ge_Settings.fadeScale;
      const uint32_t a = t <= 255.0f ? uint32_t(255 - std::lrintf(t)) : 0u;
      // Replaces the alpha after lighting and keeps the lit colour.
      colour = (colour & 0x00FFFFFFu) | a << 24;
      faded = true;
    }
    uint32_t fog = 255;
    if (ge_Settings.fogMode) fog = gp_FogFactor(depth);
    const uint32_t flags = (faded && (s->flags & 2)) ? GP_TRI_ALPHAREF20 : 0;
    const bool binned = !faded && (s->flags & 2) && !ge_Settings.renderFlag2;
    GP_TRIANGLE** chain = nullptr;
    // Fading takes precedence over the sprite's own flag. A binned sprite leaves chain null here,
    // because its bin needs the depths filled in below.
    if (faded) chain = gp_SlotChain(&h.worldFaded, s->textureSlot);
    else if (!(s->flags & 2)) chain = gp_SlotChain(&h.worldOpaque, s->textureSlot);
    else if (!binned) chain = gp_SlotChain(&h.worldAlphaTest, s->textureSlot);
    const float corner[2][3][4] = {
        {{sx - w, sy + hh, 0.01f, 0.01f}, {sx + w, sy + hh, 0.99f, 0.01f}, {sx + w, sy, 0.99f, 0.99f}},
        {{sx - w, sy + hh, 0.01f, 0.01f}, {sx + w, sy, 0.99f, 0.99f}, {sx - w, sy, 0.01f, 0.99f}}};
    for (int tri = 0; tri < 2; ++tri) {
      // Read again for each half, as filing the first triangle uses up its place.
      GP_TRIANGLE* t = gp_Work.cursor;
      t->flags = flags;
      t->texture = s->texture;
      for (int k = 0; k < 3; ++k) {
        TL_VERTEX& v = t->v[k];
        v.x = corner[tri][k][0];
        v.y = corner[tri][k][1];
        v.z = sz;
        v.rhw = rhw;
        v.diffuse = colour;
        v.specular = fog << 24;
        v.u = corner[tri][k][2];
        v.v = corner[tri][k][3];
        t->depth[k] = depth;
      }
      if (binned) chain = gp_SlotChain(&h.depthBins, gp_DepthBin(t->depth, h.depthBins.capacity));
      if (chain) gp_File(chain);
    }
  }
}
