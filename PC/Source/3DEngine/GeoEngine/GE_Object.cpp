// Objects: life, structure (levels of detail, one level of children, world
// lists), frames and geometry access.
#include <cstring>

#include "PC/Source/3DEngine/GeoEngine/GE_Internal.h"
#include "Source/g_Log.h"
#include "Source/g_Memory.h"

namespace {

// Keeps the object pool: creates and deletes objects, links them into worlds or under a parent,
// and stores their levels, frames and drawing settings. Callers hold handles, which are resolved
// to a record on each call, and a handle that does not resolve makes the call return 0 or null. An
// object sits either in one world's dynamic list or in one parent's child list, because both use
// the same next and prev fields; attaching and putting into a world therefore unlink first or
// refuse. Deleting an object takes its levels and children with it.
uint32_t SlotOf(const GE_OBJECT* o) {
  for (uint32_t slot = 1; slot <= GE_MAX_OBJECTS; ++slot)
    if (ge_State.objects[slot] == o) return slot;
  return 0;
}

// Frees the slot, not the record. Call it once per occupied slot, since it lowers objectCount
// without looking whether the slot was in use.
void EmptySlot(uint32_t slot) {
  ge_State.objects[slot] = nullptr;
  ge_State.objectIds[slot] = 0;
  --ge_State.objectCount;
}

// Removes the object from every world's dynamic list and clears every sky
// pointer that names it.
void UnlinkFromWorlds(GE_OBJECT* o, bool clearSky) {
  for (uint32_t w = 1; w <= GE_MAX_WORLDS; ++w) {
    GE_WORLD* world = ge_State.worlds ? ge_State.worlds[w] : nullptr;
    if (!world) continue;
    // Tried on every world, because an object does not record which world lists it.
    ge_WorldUnlinkObject(world, o);
    if (clearSky && world->sky == o) world->sky = nullptr;
  }
}

bool InWorldList(const GE_WORLD* world, const GE_OBJECT* o) {
  for (const GE_OBJECT* p = world->objects; p; p = p->next)
    if (p == o) return true;
  return false;
}

void RemoveChild(GE_OBJECT* child) {
  GE_OBJECT* parent = child->parent;
  // An object without a parent is left untouched: its next and prev may belong to a world list,
  // which is unlinked separately.
  if (!parent) return;
  // Walking the address of each link lets the first child be removed like any other.
  GE_OBJECT** link = &parent->firstChild;
  while (*link && *link != child) link = &(*link)->next;
  if (*link) *link = child->next;
  if (child->next) child->next->prev = child->prev;
  // Cleared so that the object can join a world list or another parent without stale links.
  child->next = child->prev = child->parent = nullptr;
}

// The two arguments of the world operations in either order.
bool ObjectAndWorld(GE_HANDLE a, GE_HANDLE b, GE_OBJECT** o, GE_WORLD** w) {
  *o = ge_HandleKind(a) == GE_KIND_OBJECT ? ge_ObjectValid(a) : ge_ObjectValid(b);
  *w = ge_HandleKind(a) == GE_KIND_WORLD ? ge_WorldFromHandle(a) : ge_WorldFromHandle(b);
  // Both must resolve, so two objects, two worlds or one dead handle are refused.
  return *o && *w;
}

float ClampColour(float v) {
  // Negative numbers, minus zero and NaN all become 0; NaN needs its own test because it fails
  // every comparison.
  if (std::signbit(v) || !(v == v)) return 0.0f;
  return v > 255.0f ? 255.0f : v;
}

float Scroll(float v, float delta) {
  v += delta;
  if (v < -1.0f) v += 1.0f;
  else if (v > 1.0f) v -= 1.0f;
  return v;
}

}  // namespace

void ge_ObjectFreeLevels(GE_OBJECT* o) {
  GE_OBJECT_DATA* d = o->lods;
  while (d) {
    // Read before the level is freed, as the link lives inside it.
    GE_OBJECT_DATA* next = d->next;
    ge_ObjectDataFree(d);
    d = next;
  }
  o->lods = nullptr;
}

uint32_t ge_ObjectCreate(GE_HANDLE* out) {
  GE_STATE& s = ge_State;
  if (!out || !s.objects) return 0;
  if (s.objectCount >= GE_MAX_OBJECTS) {
    LOG_ERROR("ge_ObjectCreate: Maximum number of objects already reached.", nullptr, nullptr);
    return 0;
  }
  const uint32_t slot =
      ge_PoolFreeSlot(GE_KIND_OBJECT, reinterpret_cast<void* const*>(s.objects), GE_MAX_OBJECTS);
  // Can fail below the maximum count, because slots whose generations are spent are not handed out
  // again.
  if (!slot) {
    LOG_ERROR("ge_ObjectCreate: Something is fishy.", nullptr, nullptr);
    return 0;
  }
  auto* o = static_cast<GE_OBJECT*>(mem_Alloc(nullptr, sizeof(GE_OBJECT), 1));
  if (!o) {
    LOG_ERROR("ge_ObjectCreate: Couldn't allocate mem for GE_OBJECT.", nullptr, nullptr);
    return 0;
  }
  // A new object starts hidden, without levels, parent or world, and with alpha and scale 0 until
  // they are set.
  std::memset(o, 0, sizeof *o);
  o->kind = GE_KIND_CREATED;
  ge_MatrixIdentity(&o->matrix);
  s.objects[slot] = o;
  s.objectIds[slot] = ge_PoolHandle(GE_KIND_OBJECT, slot);
  ++s.objectCount;
  *out = s.objectIds[slot];
  return 1;
}

// Unlinks the object from everything that may point at it before releasing the record, and zeroes
// the caller's handle on success. Children are deleted too, not released to stand alone.
uint32_t ge_ObjectDelete(GE_HANDLE* handle) {
  if (!handle) return 0;
  GE_OBJECT* o = ge_ObjectValid(*handle);
  if (!o) return 0;
  ge_ObjectFreeLevels(o);
  // Must come before the world unlinking: it takes the object out of its parent's list while next
  // still names the following sibling.
  RemoveChild(o);
  for (GE_OBJECT* c = o->firstChild; c;) {
    // Saved first, since the child record is wiped and freed below.
    GE_OBJECT* next = c->next;
    const uint32_t slot = SlotOf(c);
    if (slot) EmptySlot(slot);
    // A child can still be some world's sky, because attaching it left the sky pointers alone.
    UnlinkFromWorlds(c, true);
    ge_ObjectFreeLevels(c);
    std::memset(c, 0, sizeof *c);
    mem_Free(c);
    c = next;
  }
  o->firstChild = nullptr;
  if (o->cell) {
    // The segment bit in kind tells which of the cell's two lists holds the object.
    GE_OBJECT** head = (o->kind & GE_KIND_SEGMENT) ? &o->cell->geometry : &o->cell->objects;
    GE_OBJECT** link = head;
    while (*link && *link != o) link = &(*link)->next;
    if (*link) *link = o->next;
  }
  // Every world: the dynamic list and the sky, so nothing keeps a pointer
  // to the freed record.
  UnlinkFromWorlds(o, true);
  // Looked up while the pointer is still in the table; the slot is emptied once the record is
  // gone.
  const uint32_t slot = SlotOf(o);
  std::memset(o, 0, sizeof *o);
  mem_Free(o);
  if (slot) EmptySlot(slot);
  *handle = 0;
  return 1;
}

uint32_t ge_ObjectDeleteAll() {
  if (!ge_State.objects) return 1;
  for (uint32_t slot = 1; slot <= GE_MAX_OBJECTS; ++slot) {
    // A copy, because ge_ObjectDelete zeroes the handle it is given. Deleting a parent also
    // empties its children's slots, so each slot is tested again when the loop reaches it.
    GE_HANDLE h = ge_State.objectIds[slot];
    if (ge_State.objects[slot]) ge_ObjectDelete(&h);
  }
  return 1;
}

// Adds a deep copy of src to the object's list, which is kept in ascending distance; src stays the
// caller's.
uint32_t ge_ObjectAddLOD(GE_OBJECT* o, const GE_OBJECT_DATA* src, float distance) {
  if (!o || !src) return 0;
  // Written as a negation so that NaN is refused along with zero and negative distances.
  if (!(distance > 0.0f)) {
    LOG_ERROR("ge_ObjectAddLOD: Distance invalid", nullptr, nullptr);
    return 0;
  }
  // Empty levels are turned away first, then ge_ObjectDataCheck tests the arrays and indexes
  // before they are copied.
  if (!src->vertexCount || !src->normalCount || !src->planeCount || !src->triangleCount ||
      src->planeCount < src->triangleCount || !ge_ObjectDataCheck(src, "ge_ObjectAddLOD")) {
    LOG_ERROR("ge_ObjectAddLOD: LOD-Data invalid", nullptr, nullptr);
    return 0;
  }
  // Asks for no sprites, so those of src are not carried over.
  GE_OBJECT_DATA* d = ge_ObjectDataAlloc(src->vertexCount, src->normalCount, src->triangleCount, 0);
  if (!d) {
    LOG_ERROR("ge_ObjectAddLOD: Allocate memory failed", nullptr, nullptr);
    return 0;
  }
  std::memcpy(d->vertices, src->vertices, size_t(src->vertexCount) * 12);
  std::memcpy(d->normals, src->normals, size_t(src->normalCount) * 12);
  std::memcpy(d->planes, src->planes, size_t(src->triangleCount) * 16);
  std::memcpy(d->triangles, src->triangles, size_t(src->triangleCount) * sizeof(GE_TRIANGLE));
  // The name list by its stored length, never by scanning for its end.
  if (src->textureNames && src->textureNameBytes) {
    // Allocated under d, so freeing the level releases the names as well.
    d->textureNames = static_cast<uint8_t*>(mem_Alloc(d, src->textureNameBytes, 1));
    if (!d->textureNames) {
      ge_ObjectDataFree(d);
      LOG_ERROR("ge_ObjectAddLOD: Allocate memory failed", nullptr, nullptr);
      return 0;
    }
    std::memcpy(d->textureNames, src->textureNames, src->textureNameBytes);
    d->textureNameBytes = src->textureNameBytes;
    d->textureNameCount = src->textureNameCount;
  }
  d->distance = distance;
  // A distance nearer than the first level's makes a new head; this also covers an empty list.
  if (!o->lods || distance < o->lods->distance) {
    d->next = o->lods;
    o->lods = d;
    return 1;
  }
  // Stops at the last level not farther than the new one. Adding 100 to 50, 200 gives 50, 100,
  // 200, and an equal distance goes behind the existing one.
  GE_OBJECT_DATA* after = o->lods;
  while (after->next && after->next->distance <= distance) after = after->next;
  d->next = after->next;
  after->next = d;
  return 1;
}

// Copies only the first level of the second object, then deletes that object with its remaining
// levels and its children. If the copy fails, the second object is kept.
uint32_t ge_ObjectAddLODObject(GE_HANDLE h, GE_HANDLE* second, float distance) {
  // The same handle twice would delete the object that just received the level.
  if (!second || *second == h) return 0;
  GE_OBJECT* o = ge_ObjectValid(h);
  GE_OBJECT* b = o ? ge_ObjectValid(*second) : nullptr;
  if (!o || !b || !b->lods) return 0;
  if (!ge_ObjectAddLOD(o, b->lods, distance)) return 0;
  return ge_ObjectDelete(second);
}

uint32_t ge_ObjectAttach(GE_HANDLE parentHandle, GE_HANDLE childHandle) {
  GE_OBJECT* parent = ge_ObjectValid(parentHandle);
  GE_OBJECT* child = ge_ObjectValid(childHandle);
  if (!parent || !child) return 0;
  // Keeps the tree one level deep, which ge_ObjectDelete relies on: it does not look for children
  // of children.
  if (parent->parent) {
    LOG_WARNING(
        "ge_ObjectAttach: No support for multiple layers of childs. (ParentObject is a child to "
        "another object)",
        nullptr, nullptr);
    return 0;
  }
  // One next field serves the world list and the child list: an object that
  // is its own parent, already a child, or a parent itself cannot become one.
  if (child == parent || child->parent || child->firstChild) {
    LOG_WARNING("ge_ObjectAttach: Child can't be attached.", nullptr, nullptr);
    return 0;
  }
  // The world list must let go before next is reused for the sibling chain. Sky pointers are kept.
  UnlinkFromWorlds(child, false);
  child->parent = parent;
  child->next = nullptr;
  if (!parent->firstChild) {
    parent->firstChild = child;
    child->prev = nullptr;
    return 1;
  }
  // Appends at the end, so siblings are visited in the order they were attached.
  GE_OBJECT* last = parent->firstChild;
  while (last->next) last = last->next;
  last->next = child;
  child->prev = last;
  return 1;
}

uint32_t ge_ObjectGetFirstChild(GE_HANDLE* out, GE_HANDLE h) {
  GE_OBJECT* o = ge_ObjectValid(h);
  if (!o || !out || !o->firstChild) return 0;
  const GE_HANDLE c = ge_ObjectHandleOf(o->firstChild);
  if (!c) return 0;
  *out = c;
  return 1;
}

uint32_t ge_ObjectGetNextSibling(GE_HANDLE* out, GE_HANDLE h) {
  GE_OBJECT* o = ge_ObjectValid(h);
  // next may lead to a neighbour in a world list instead of a sibling. Only children have a
  // parent, so the parent test tells the two apart.
  if (!o || !out || !o->next || !o->next->parent) return 0;
  const GE_HANDLE c = ge_ObjectHandleOf(o->next);
  if (!c) return 0;
  *out = c;
  return 1;
}

namespace {
uint32_t PutWorld(GE_OBJECT* o, GE_WORLD* w) {
  // Set before the tests, so a child also becomes visible although the call then returns 0.
  o->flags |= GE_OBJECT_VISIBLE;
  if (o->parent) {
    LOG_WARNING("ge_ObjectPutWorld: Object is a Child.", nullptr, nullptr);
    return 0;
  }
  // An object already listed keeps its place in the list.
  if (InWorldList(w, o)) return 1;
  // Out of any other world first: the object has one next link.
  UnlinkFromWorlds(o, false);
  o->prev = nullptr;
  // Pushed at the front, so the newest object comes first.
  o->next = w->objects;
  if (w->objects) w->objects->prev = o;
  w->objects = o;
  return 1;
}
}  // namespace

uint32_t ge_ObjectPutWorld(GE_HANDLE a, GE_HANDLE b) {
  GE_OBJECT* o;
  GE_WORLD* w;
  if (!ObjectAndWorld(a, b, &o, &w)) return 0;
  return PutWorld(o, w);
}

uint32_t ge_ObjectPutCurrentWorld(GE_HANDLE h) {
  GE_OBJECT* o = ge_ObjectValid(h);
  if (!o || !ge_State.world) return 0;
  return PutWorld(o, ge_State.world);
}

uint32_t ge_ObjectRemoveWorld(GE_HANDLE a, GE_HANDLE b) {
  GE_OBJECT* o;
  GE_WORLD* w;
  if (!ObjectAndWorld(a, b, &o, &w)) return 0;
  // Only the list changes; the visible flag stays as it was.
  return ge_WorldUnlinkObject(w, o);
}

GE_MATRIX* ge_ObjectGetMatrix(GE_HANDLE h) {
  GE_OBJECT* o = ge_ObjectValid(h);
  // Points into the record itself: writes take effect directly, and the pointer dies with the
  // object.
  return o ? &o->matrix : nullptr;
}

uint32_t ge_ObjectSetMatrix(GE_HANDLE h, const float m[12]) {
  GE_OBJECT* o = ge_ObjectValid(h);
  if (!o || !m) return 0;
  std::memcpy(&o->matrix, m, sizeof(GE_MATRIX));
  return 1;
}

// Builds an orthonormal frame that keeps the direction of forward and corrects up. The caller's
// forward and up arrays are overwritten with the results.
uint32_t ge_ObjectSetFrame(GE_HANDLE h, float forward[3], float up[3], const float position[3]) {
  GE_OBJECT* o = ge_ObjectValid(h);
  if (!o || !forward || !up || !position) return 0;
  ge_Normalise(forward);
  ge_Normalise(up);
  float right[3];
  // With forward (0,0,1) and up (0,1,1), right becomes (1,0,0) and the recomputed up (0,1,0). An
  // up parallel to forward leaves both right and up zero.
  ge_Cross(right, up, forward);
  ge_Normalise(right);
  ge_Cross(up, forward, right);
  std::memcpy(o->matrix.right, right, sizeof right);
  std::memcpy(o->matrix.up, up, sizeof right);
  std::memcpy(o->matrix.forward, forward, sizeof right);
  std::memcpy(o->matrix.position, position, sizeof right);
  return 1;
}

uint32_t ge_ObjectGetLODVertices(float** vertices, uint32_t* count, GE_HANDLE h, uint32_t index) {
  if (!vertices || !count) return 0;
  GE_OBJECT* o = ge_ObjectValid(h);
  if (!o) return 0;
  GE_OBJECT_DATA* d = o->lods;
  // Index 0 is the nearest level; an index past the end returns 0 and leaves the outputs alone.
  for (uint32_t i = 0; d && i < index; ++i) d = d->next;
  if (!d) return 0;
  *vertices = d->vertices;
  *count = d->vertexCount;
  return 1;
}

// Recomputes planes from the current vertices, which is needed after vertices were changed through
// the pointer from ge_ObjectGetLODVertices.
uint32_t ge_ObjectCalcPlanes(GE_HANDLE h) {
  GE_OBJECT* o = ge_ObjectValid(h);
  if (!o) return 0;
  for (GE_OBJECT_DATA* d = o->lods; d; d = d->next) {
    for (uint32_t t = 0; t < d->triangleCount; ++t) {
      const GE_TRIANGLE& tri = d->triangles[t];
      if (tri.plane >= d->planeCount) continue;
      const float* v0 = d->vertices + 3 * tri.vertex[0];
      const float* v1 = d->vertices + 3 * tri.vertex[1];
      const float* v2 = d->vertices + 3 * tri.vertex[2];
      const float e1[3] = {v1[0] - v0[0], v1[1] - v0[1], v1[2] - v0[2]};
      const float e2[3] = {v2[0] - v0[0], v2[1] - v0[1], v2[2] - v0[2]};
      float n[3];
      ge_Cross(n, e1, e2);
      float* plane = d->planes + 4 * tri.plane;
      const float len = ge_Length(n);
      if (len != 0.0f) {
        for (int k = 0; k < 3; ++k) plane[k] = n[k] / len;
        // Makes normal · p + plane[3] zero on the plane: (0,0,2), (1,0,2), (0,1,2) give normal
        // (0,0,1) and plane[3] = -2.
        plane[3] = -ge_Dot(plane, v0);
      } else {
        // A triangle without area has no direction; a zero normal avoids the division by zero, and
        // plane[3] keeps its old value.
        plane[0] = plane[1] = plane[2] = 0.0f;
      }
    }
  }
  return 1;
}

namespace {
// Sets or clears bits of one of the object's words.
uint32_t Bits(GE_HANDLE h, uint32_t GE_OBJECT::*word, uint32_t bits, bool on) {
  GE_OBJECT* o = ge_ObjectValid(h);
  if (!o) return 0;
  if (on) o->*word |= bits;
  else o->*word &= ~bits;
  return 1;
}
}  // namespace

uint32_t ge_ObjectShow(GE_HANDLE h) { return Bits(h, &GE_OBJECT::flags, GE_OBJECT_VISIBLE, true); }
uint32_t ge_ObjectHide(GE_HANDLE h) { return Bits(h, &GE_OBJECT::flags, GE_OBJECT_VISIBLE, false); }
uint32_t ge_ObjectSetFlag2(GE_HANDLE h) { return Bits(h, &GE_OBJECT::flags, GE_OBJECT_ENVROUTE, true); }
uint32_t ge_ObjectClearFlag2(GE_HANDLE h) {
  return Bits(h, &GE_OBJECT::flags, GE_OBJECT_ENVROUTE, false);
}
uint32_t ge_ObjectGetFlag2(GE_HANDLE h) {
  GE_OBJECT* o = ge_ObjectValid(h);
  // Returns the bit itself, so test for nonzero instead of comparing with 1.
  return o ? (o->flags & GE_OBJECT_ENVROUTE) : 0;
}
// This bit lives in kind, not in flags; setting it by OR preserves the segment bit that
// ge_ObjectDelete reads.
uint32_t ge_ObjectSetFrontLayer(GE_HANDLE h) { return Bits(h, &GE_OBJECT::kind, GE_KIND_FRONT, true); }
uint32_t ge_ObjectSetPriority(GE_HANDLE h, uint32_t priority) {
  GE_OBJECT* o = ge_ObjectValid(h);
  // Values above 20 are refused, not clamped, and the old priority stays.
  if (!o || priority > 20) return 0;
  o->priority = priority;
  return 1;
}
uint32_t ge_ObjectSetViewport(GE_HANDLE h, uint32_t slot) {
  GE_OBJECT* o = ge_ObjectValid(h);
  if (!o) return 0;
  // A separate mark, so that slot 0 can be told from no slot chosen.
  o->lightSlotBound = 1;
  o->lightSlot = slot;
  return 1;
}
uint32_t ge_ObjectSetAlpha(GE_HANDLE h, float alpha) {
  GE_OBJECT* o = ge_ObjectValid(h);
  if (!o) return 0;
  // The negated test sends NaN to 0 as well; the result lies in 0..255.
  o->alpha = !(alpha > 0.0f) ? 0.0f : (alpha > 255.0f ? 255.0f : alpha);
  return 1;
}
uint32_t ge_ObjectSetColour(GE_HANDLE h, float r, float g, float b) {
  GE_OBJECT* o = ge_ObjectValid(h);
  if (!o) return 0;
  o->colour[0] = ClampColour(r);
  o->colour[1] = ClampColour(g);
  o->colour[2] = ClampColour(b);
  return 1;
}
uint32_t ge_ObjectSetScale(GE_HANDLE h, float scale) {
  GE_OBJECT* o = ge_ObjectValid(h);
  if (!o) return 0;
  o->scale = scale < 0.0f ? 0.0f : scale;
  return 1;
}

// Generates setters that differ only in the field; the value is stored without a range check.
#define GE_OBJECT_STORE(name, field)                 \
  uint32_t name(GE_HANDLE h, uint32_t value) {       \
    GE_OBJECT* o = ge_ObjectValid(h);                \
    if (!o) return 0;                                \
    o->field = value;                                \
    return 1;                                        \
  }
GE_OBJECT_STORE(ge_ObjectSetEnvMapTexture, envMapTexture)
GE_OBJECT_STORE(ge_ObjectSetWindowTexture, windowTexture)
GE_OBJECT_STORE(ge_ObjectSetCrashedWindowTexture, crashedWindowTexture)
GE_OBJECT_STORE(ge_ObjectSetDamageMask, damageMask)
GE_OBJECT_STORE(ge_ObjectSetDirtTexture, dirtTexture)
#undef GE_OBJECT_STORE

namespace {
uint32_t ScrollBy(GE_HANDLE h, float GE_OBJECT::*field, float delta) {
  GE_OBJECT* o = ge_ObjectValid(h);
  if (!o) return 0;
  // Adds to the stored offset, so repeated calls accumulate.
  o->*field = Scroll(o->*field, delta);
  return 1;
}
}  // namespace

uint32_t ge_ObjectScrollU(GE_HANDLE h, float delta) { return ScrollBy(h, &GE_OBJECT::scrollU, delta); }
uint32_t ge_ObjectScrollV(GE_HANDLE h, float delta) { return ScrollBy(h, &GE_OBJECT::scrollV, delta); }
uint32_t ge_ObjectAttachLight(GE_HANDLE h, GE_HANDLE light) {
  GE_OBJECT* o = ge_ObjectValid(h);
  GE_LIGHT* l = ge_LightFromHandle(light);
  // Both handles are resolved before the store, so a bad light handle leaves the present light
  // attached.
  if (!o || !l) return 0;
  o->light = l;
  return 1;
}
uint32_t ge_ObjectDetachLight(GE_HANDLE h) {
  GE_OBJECT* o = ge_ObjectValid(h);
  if (!o) return 0;
  o->light = nullptr;
  return 1;
}
