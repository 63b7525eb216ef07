// The generator update: the strip's state step, committing and fading
// segments, and the screen quads of the pending and live segments.
#include <cmath>

#include "PC/Source/3DEngine/skid/skid_Internal.h"
#include "Source/g_Log.h"

namespace {

// Texture corners in the order of the element's corners: v is 0 along the newer edge and 1 along
// the older one.
constexpr float kU[4] = {0.0f, 1.0f, 1.0f, 0.0f};
constexpr float kV[4] = {0.0f, 0.0f, 1.0f, 1.0f};

float distance(const float* a, const float* b) {
  const float d[3] = {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
  return std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
}

void copy3(float* out, const float* in) {
  out[0] = in[0];
  out[1] = in[1];
  out[2] = in[2];
}

void copy4(float* out, const float* in) {
  for (int i = 0; i < 4; ++i) out[i] = in[i];
}

// The edge at the contact point: P - W S and P + W S.
void edgeAt(const SKIDMARK_GENERATOR& g, float* minus, float* plus) {
  for (int i = 0; i < 3; ++i) {
    minus[i] = g.P[i] - g.W * g.S[i];
    plus[i] = g.P[i] + g.W * g.S[i];
  }
}

void typeColour(const SKIDMARK_TYPE& t, float* out) {
  out[0] = t.alpha;
  out[1] = t.red;
  out[2] = t.green;
  out[3] = t.blue;
}

// Takes a range because the two edges of a starting strip are filled at different times: 2 and 3
// in stepIdle, 0 and 1 in stepStarted.
void setCoordinates(SKIDMARK_ELEMENT& el, int from, int to) {
  for (int i = from; i < to; ++i) {
    el.u[i] = kU[i];
    el.v[i] = kV[i];
  }
}

// SKIDMARK_SKIDDING is left alone, so a wheel still skidding goes through stepIdle on the next
// update and starts again where it is.
void closeStrip(SKIDMARK_GENERATOR& g) {
  g.flags &= ~(SKIDMARK_STRIP_OPEN | SKIDMARK_STRIP_STARTED | SKIDMARK_PENDING);
}

// Writes the next ring element: the newer edge at P in the type's colour and
// the older edge, colour and texture given.
void commit(SKIDMARK_GENERATOR& g, const SKIDMARK_TYPE& t, const float* older2,
            const float* older3, const float* olderColour, TEXTURE_HANDLE texture) {
  // The ring wraps onto its oldest element: with 4 elements, cursor 3 is followed by 0. A cursor
  // of -1 also leads to 0.
  const int32_t next = (g.cursor < 0 || static_cast<uint32_t>(g.cursor) + 1 >= g.elementCount)
                           ? 0
                           : g.cursor + 1;
  g.cursor = next;
  SKIDMARK_ELEMENT& el = g.ElementBuffer[next];
  // The older edge may be read from the element being overwritten.
  float c2[3], c3[3], colour[4];
  // In a ring of one element the newest element is also the next, and edgeAt below would overwrite
  // the very corners passed in.
  copy3(c2, older2);
  copy3(c3, older3);
  copy4(colour, olderColour);
  el.alive = 1;
  edgeAt(g, el.corner[0], el.corner[1]);
  copy3(el.corner[2], c2);
  copy3(el.corner[3], c3);
  typeColour(t, el.newer);
  copy4(el.older, colour);
  setCoordinates(el, 0, 4);
  el.texture = texture;
}

// Fades the band of k elements that starts m places before the newest.
void fade(SKIDMARK_GENERATOR& g) {
  const uint32_t n = g.elementCount;
  // For 10 elements k is 2 and m is 8; with the cursor at 9 the band starts at (9 + 10 - 8) % 10 =
  // 1 and covers elements 1 and 2. Below 5 elements k is 0 and nothing fades.
  const uint32_t k = static_cast<uint32_t>(static_cast<float>(n) * 0.2f);
  const uint32_t m = static_cast<uint32_t>(static_cast<float>(n) * 0.8f);
  // Adding n before subtracting keeps the unsigned value from wrapping. The cursor is not negative
  // here because a commit comes first.
  const uint32_t start = (static_cast<uint32_t>(g.cursor) + n - m % n) % n;
  for (uint32_t i = 0; i < k; ++i) {
    SKIDMARK_ELEMENT& el = g.ElementBuffer[(start + i) % n];
    // The newer edge of the first element is the older edge of the second, so both take 0.9 and
    // their alphas stay equal. The factors apply once per commit, so fading follows distance laid,
    // not time.
    if (i == 0) {
      el.newer[0] *= 0.9f;
      el.older[0] *= 0.8f;
    } else if (i == 1) {
      el.older[0] *= 0.9f;
    } else {
      el.newer[0] *= 0.75f;
      el.older[0] *= 0.75f;
    }
  }
}

void stepStarted(SKIDMARK_GENERATOR& g, const SKIDMARK_TYPE& t) {
  if (!(g.flags & SKIDMARK_SKIDDING)) {
    // Stopping before the minimum length drops the strip with nothing committed.
    g.flags &= ~(SKIDMARK_STRIP_STARTED | SKIDMARK_PENDING);
    return;
  }
  const float d = distance(g.P, g.B);
  SKIDMARK_ELEMENT& p = g.pending;
  // Until the minimum is passed, only the newer edge follows the wheel; the older edge remains
  // where stepIdle put it.
  if (!(d > g.minLength)) {
    edgeAt(g, p.corner[0], p.corner[1]);
    typeColour(t, p.newer);
    setCoordinates(p, 0, 2);
    g.flags |= SKIDMARK_PENDING;
  } else if (d > g.maxLength) {
    // A jump this long would draw a streak between two unrelated places, so no segment is laid.
    closeStrip(g);
  } else {
    commit(g, t, p.corner[2], p.corner[3], p.older, p.texture);
    // From here on stepOpen measures from A, the place of the latest commit.
    copy3(g.A, g.P);
    copy3(g.B, g.P);
    g.flags &= ~(SKIDMARK_STRIP_STARTED | SKIDMARK_PENDING);
    g.flags |= SKIDMARK_STRIP_OPEN;
    fade(g);
  }
}

void stepOpen(SKIDMARK_GENERATOR& g, const SKIDMARK_TYPE& t) {
  // Relies on the caller's check that the cursor is not negative.
  SKIDMARK_ELEMENT& newest = g.ElementBuffer[g.cursor];
  if (!(g.flags & SKIDMARK_SKIDDING)) {
    // The last edge becomes transparent, so the strip tapers off at its end as it does at its
    // start.
    newest.newer[0] = 0.0f;
    closeStrip(g);
    return;
  }
  const float d = distance(g.P, g.A);
  SKIDMARK_ELEMENT& p = g.pending;
  if (!(d > g.minLength)) {
    edgeAt(g, p.corner[0], p.corner[1]);
    // The corners swap places: the +W corner is 1 on a newer edge but 2 on an older one. Copying
    // them straight across would twist the quad.
    copy3(p.corner[2], newest.corner[1]);
    copy3(p.corner[3], newest.corner[0]);
    typeColour(t, p.newer);
    copy4(p.older, newest.newer);
    setCoordinates(p, 0, 4);
    p.texture = t.texture;
    g.flags |= SKIDMARK_PENDING;
  } else if (d > g.maxLength) {
    closeStrip(g);
  } else {
    g.flags &= ~(SKIDMARK_STRIP_STARTED | SKIDMARK_PENDING);
    commit(g, t, newest.corner[1], newest.corner[0], newest.newer, p.texture);
    copy3(g.A, g.P);
    fade(g);
  }
}

void stepIdle(SKIDMARK_GENERATOR& g, const SKIDMARK_TYPE& t) {
  if (!(g.flags & SKIDMARK_SKIDDING)) return;
  copy3(g.B, g.P);
  SKIDMARK_ELEMENT& p = g.pending;
  p.alive = 1;
  // The arguments are reversed for the same corner order: corner 3 takes P - W S and corner 2
  // takes P + W S.
  edgeAt(g, p.corner[3], p.corner[2]);
  // Alpha 0 with the type's own colour makes the first segment fade in from nothing.
  p.older[0] = 0.0f;
  p.older[1] = t.red;
  p.older[2] = t.green;
  p.older[3] = t.blue;
  setCoordinates(p, 2, 4);
  p.texture = t.texture;
  g.flags |= SKIDMARK_STRIP_STARTED;
  // There is no newer edge yet, so nothing pending may be drawn in this update.
  g.flags &= ~SKIDMARK_PENDING;
}

void drawElement(const SKIDMARK_ELEMENT& el) {
  SKIDMARK_STATE& st = skidmark_State;
  // Once the buffer is full, further segments are dropped for the frame without a report.
  if (!st.initialised || !st.write || st.count >= PRIM_QUAD_BUFFER_SIZE) return;
  const PFX_VIEW_SNAPSHOT& view = st.view;
  float v[4][3];
  for (int i = 0; i < 4; ++i) {
    pfx_ViewTransform(view, el.corner[i], v[i]);
    // One corner too near or behind the viewer drops the whole quad; there is no clipping. The
    // test also rejects NaN and keeps the division by depth below away from zero.
    if (!(v[i][2] >= 0.01f)) return;
  }
  PRIM_QUAD* q = st.write;
  const uint32_t newer =
      pfx_PackColour(pfx_Byte(el.newer[0]), pfx_Byte(el.newer[1]), pfx_Byte(el.newer[2]),
                     pfx_Byte(el.newer[3]));
  const uint32_t older =
      pfx_PackColour(pfx_Byte(el.older[0]), pfx_Byte(el.older[1]), pfx_Byte(el.older[2]),
                     pfx_Byte(el.older[3]));
  for (int i = 0; i < 4; ++i) {
    TL_VERTEX& t = q->v[i];
    const float rhw = 1.0f / v[i][2];
    // With scaleX 320, centreX 320, x = 1 and depth 4, the screen position is 320 * 1 * 0.25 + 320
    // = 400.
    t.x = view.scaleX * v[i][0] * rhw + view.centreX;
    t.y = view.scaleY * v[i][1] * rhw + view.centreY;
    // The factor 1.05 lowers z slightly: near distance 1 and depth 10 give 0.895 instead of 0.9.
    t.z = 1.0f - view.nearDist * rhw * 1.05f;
    t.rhw = rhw;
    t.diffuse = i < 2 ? newer : older;
    t.specular = st.fog.mode != 0 ? pfx_FogSpecular(st.fog, v[i][2] * view.invFar) : 0xFF000000u;
    t.u = el.u[i];
    t.v = el.v[i];
  }
  q->type = 0;
  q->texture = el.texture;
  // Pointer and count advance together and only after a complete quad, so a rejected element
  // leaves no gap.
  ++st.write;
  ++st.count;
}

}  // namespace

uint32_t skidmark_GeneratorUpdate(SKIDMARK_GENERATOR* generator) {
  if (!generator) {
    SKID_REPORT(LOG_SEVERITY_ERROR, "skidmark_GeneratorUpdate: No Generator", nullptr);
    return 0;
  }
  SKIDMARK_GENERATOR& g = *generator;
  if (!g.ElementBuffer || g.elementCount == 0) {
    SKID_REPORT(LOG_SEVERITY_ERROR, "skidmark_GeneratorUpdate: No ElementBuffer", nullptr);
    return 0;
  }
  if (g.type == 0) {
    SKID_REPORT(LOG_SEVERITY_ERROR, "skidmark_GeneratorUpdate: No Type assigned", nullptr);
    return 0;
  }
  const SKIDMARK_TYPE* t = skidmark_TypeFromHandle(g.type);
  if (!t) {
    SKID_REPORT(LOG_SEVERITY_ERROR, "skidmark_GeneratorUpdate: Assigned Type doesn't exist",
                nullptr);
    return 0;
  }
  // One state step per update. The started state is tested first, and an open strip also needs a
  // committed element to continue from.
  if (g.flags & SKIDMARK_STRIP_STARTED)
    stepStarted(g, *t);
  else if ((g.flags & SKIDMARK_STRIP_OPEN) && g.cursor >= 0)
    stepOpen(g, *t);
  else
    stepIdle(g, *t);

  // The pending segment is drawn ahead of the ring, so it gets its place in the buffer before the
  // older segments can fill it.
  if (g.flags & SKIDMARK_PENDING) drawElement(g.pending);
  for (uint32_t i = 0; i < g.elementCount; ++i)
    if (g.ElementBuffer[i].alive) drawElement(g.ElementBuffer[i]);
  return 1;
}

uint32_t skidmark_GeneratorUpdateHandle(uint32_t handle) {
  SKIDMARK_GENERATOR* g = skidmark_GeneratorFromHandle(handle);
  if (!g) return 0;
  return skidmark_GeneratorUpdate(g);
}

// Appends quads using the view and fog snapshots held at the time of the call, so the camera
// snapshot for the further view must be taken first.
uint32_t skidmark_GeneratorDrawHandle(uint32_t handle) {
  const SKIDMARK_GENERATOR* g = skidmark_GeneratorFromHandle(handle);
  if (!g || !g->ElementBuffer) return 0;
  if (g->flags & SKIDMARK_PENDING) drawElement(g->pending);
  for (uint32_t i = 0; i < g->elementCount; ++i)
    if (g->ElementBuffer[i].alive) drawElement(g->ElementBuffer[i]);
  return 1;
}
