// Worlds (ambient light, sun, sky, dynamic objects, the cell grid) and the
// point and spot lights.
#include <cstring>

#include "PC/Source/3DEngine/GeoEngine/GE_Internal.h"
#include "Source/g_Log.h"
#include "Source/g_Memory.h"

namespace {

// Keeps worlds and lights in the pools of ge_State and resolves a handle to its record before
// changing it. World setters without a world handle, and ge_LightPutCurrentWorld, act on the
// current world and return 0 until ge_WorldSelect has named one. A world only links pooled lights
// and objects, which outlive it, but it owns its grid and the segment objects in the cells.
// Changes to a light's place, direction or range, a new grid and a switch of world set
// GE_LIGHT_DIRTY, since footprints are counted in grid cells. A new light is in no world's list
// until ge_LightPutCurrentWorld links it.
void SetDirection(float* out, float x, float y, float z) {
  out[0] = x;
  out[1] = y;
  out[2] = z;
  ge_Normalise(out);
}

// Empties one slot but leaves worldCount to the callers: ge_WorldDelete lowers it by one,
// ge_WorldDeleteAll sets it to 0. An empty slot is passed over, which lets ge_WorldDeleteAll walk
// the whole pool.
void FreeWorld(uint32_t slot) {
  GE_STATE& s = ge_State;
  GE_WORLD* w = s.worlds[slot];
  if (!w) return;
  // With no current world the handle-free setters return 0; a pointer left here would have them
  // write to freed memory.
  if (s.world == w) s.world = nullptr;
  // The objects and lights of its lists live on in their pools, unlinked.
  for (GE_OBJECT* o = w->objects; o;) {
    // The successor is read first because the next line clears the link the walk depends on.
    GE_OBJECT* next = o->next;
    o->next = o->prev = nullptr;
    o = next;
  }
  for (GE_LIGHT* l = w->lights; l;) {
    GE_LIGHT* next = l->next;
    l->next = nullptr;
    l = next;
  }
  ge_WorldFreeGrid(w);
  std::memset(w, 0, sizeof *w);
  mem_Free(w);
  s.worlds[slot] = nullptr;
  s.worldIds[slot] = 0;
}

bool InList(const GE_LIGHT* head, const GE_LIGHT* l) {
  for (; head; head = head->next)
    if (head == l) return true;
  return false;
}

// Walks the links instead of the records, so the head needs no case of its own: in A, B, C,
// removing A rewrites *head and removing B rewrites A's next. A light that is not in the list
// leaves it as it was.
void UnlinkLight(GE_LIGHT** head, GE_LIGHT* l) {
  for (GE_LIGHT** link = head; *link; link = &(*link)->next)
    if (*link == l) {
      *link = l->next;
      l->next = nullptr;
      return;
    }
}

GE_LIGHT* Light(GE_HANDLE h) { return ge_LightFromHandle(h); }

}  // namespace

// Frees from the inside out: the names, then each cell's segment objects with their levels, then
// the cells and the grid. Segment objects are not pooled, so this walk is what releases them. A
// world without a grid is left alone, and w->grid ends null, so a second call does nothing.
void ge_WorldFreeGrid(GE_WORLD* w) {
  GE_GRID* g = w->grid;
  if (!g) return;
  mem_Free(g->textureNames);
  if (g->cells) {
    const uint64_t n = uint64_t(g->cellsX) * g->cellsZ;
    for (uint64_t i = 0; i < n; ++i)
      for (GE_OBJECT* o = g->cells[i].geometry; o;) {
        GE_OBJECT* next = o->next;
        ge_ObjectFreeLevels(o);
        std::memset(o, 0, sizeof *o);
        mem_Free(o);
        o = next;
      }
    mem_Free(g->cells);
  }
  std::memset(g, 0, sizeof *g);
  mem_Free(g);
  w->grid = nullptr;
}

uint32_t ge_WorldCreate(GE_HANDLE* out) {
  GE_STATE& s = ge_State;
  if (!out || !s.worlds) return 0;
  if (s.worldCount >= GE_MAX_WORLDS) {
    LOG_WARNING("ge_WorldCreate: Maximum number of worlds already reached.", nullptr, nullptr);
    return 0;
  }
  // Slots run from 1 to GE_MAX_WORLDS; 0 means that none can be given.
  const uint32_t slot =
      ge_PoolFreeSlot(GE_KIND_WORLD, reinterpret_cast<void* const*>(s.worlds), GE_MAX_WORLDS);
  if (!slot) return 0;
  auto* w = static_cast<GE_WORLD*>(mem_Alloc(nullptr, sizeof(GE_WORLD), 1));
  if (!w) {
    LOG_ERROR("ge_WorldCreate: Couldn't allocate mem for GE_WORLD.", nullptr, nullptr);
    return 0;
  }
  std::memset(w, 0, sizeof *w);
  // Defaults until a world file or a setter replaces them: half-bright ambient light and a full
  // white sun.
  for (int i = 0; i < 3; ++i) {
    w->ambient[i] = 0.5f;
    w->sunColour[i] = 1.0f;
  }
  // (0.4, 0.4, 0.7) has length 0.9, as 0.16 + 0.16 + 0.49 = 0.81, so it has to pass through the
  // normalising helper.
  SetDirection(w->sunDirection, 0.4f, 0.4f, 0.7f);
  s.worlds[slot] = w;
  s.worldIds[slot] = ge_PoolHandle(GE_KIND_WORLD, slot);
  ++s.worldCount;
  *out = s.worldIds[slot];
  return 1;
}

uint32_t ge_WorldDelete(GE_HANDLE* handle) {
  if (!handle || !ge_WorldFromHandle(*handle)) return 0;
  // The low 9 bits are the slot, as in ge_HandleSlot; the handle was checked just above, so its
  // slot is known to hold this world.
  FreeWorld(*handle & 0x1FFu);
  --ge_State.worldCount;
  *handle = 0;
  return 1;
}

// Also returns 1 when the pools do not exist, so it may be called before start-up or after they
// are gone.
uint32_t ge_WorldDeleteAll() {
  if (!ge_State.worlds) return 1;
  for (uint32_t slot = 1; slot <= GE_MAX_WORLDS; ++slot) FreeWorld(slot);
  ge_State.worldCount = 0;
  return 1;
}

uint32_t ge_WorldSelect(GE_HANDLE h) {
  GE_WORLD* w = ge_WorldFromHandle(h);
  if (!w) return 0;
  // Footprints are counted in the grid of the world they were made for.
  if (ge_State.world != w) ge_LightsMarkDirty();
  ge_State.world = w;
  return 1;
}

// The pointer is good only until the world is deleted; unlike a handle it cannot be checked
// afterwards.
uint32_t ge_WorldGetPointer(GE_WORLD** out, GE_HANDLE h) {
  GE_WORLD* w = ge_WorldFromHandle(h);
  if (!w || !out) return 0;
  *out = w;
  return 1;
}

namespace {
uint32_t Store3(float* dst, float r, float g, float b) {
  dst[0] = r;
  dst[1] = g;
  dst[2] = b;
  return 1;
}
}  // namespace

// Values are stored as given, without clamping, and 0 is returned for a handle that names no
// world.
uint32_t ge_WorldSetAmbient(GE_HANDLE h, float r, float g, float b) {
  GE_WORLD* w = ge_WorldFromHandle(h);
  return w ? Store3(w->ambient, r, g, b) : 0;
}
uint32_t ge_SetAmbient(float r, float g, float b) {
  return ge_State.world ? Store3(ge_State.world->ambient, r, g, b) : 0;
}
uint32_t ge_WorldSetSunColour(GE_HANDLE h, float r, float g, float b) {
  GE_WORLD* w = ge_WorldFromHandle(h);
  return w ? Store3(w->sunColour, r, g, b) : 0;
}
uint32_t ge_SetSunColour(float r, float g, float b) {
  return ge_State.world ? Store3(ge_State.world->sunColour, r, g, b) : 0;
}
uint32_t ge_WorldSetSunDirection(GE_HANDLE h, float x, float y, float z) {
  GE_WORLD* w = ge_WorldFromHandle(h);
  if (!w) return 0;
  SetDirection(w->sunDirection, x, y, z);
  return 1;
}
uint32_t ge_SetSunDirection(const float d[3]) {
  if (!ge_State.world || !d) return 0;
  SetDirection(ge_State.world->sunDirection, d[0], d[1], d[2]);
  return 1;
}
uint32_t ge_WorldSetSkyObject(GE_HANDLE world, GE_HANDLE object) {
  GE_WORLD* w = ge_WorldFromHandle(world);
  GE_OBJECT* o = w ? ge_ObjectValid(object) : nullptr;
  if (!o) return 0;
  w->sky = o;
  return 1;
}
uint32_t ge_SetSkyObject(GE_HANDLE object) {
  GE_OBJECT* o = ge_State.world ? ge_ObjectValid(object) : nullptr;
  if (!o) return 0;
  ge_State.world->sky = o;
  return 1;
}

// Returns 1 also when the object is not in the list, in which case its links stay untouched; 0 is
// kept for null arguments. Neighbours are joined in both directions: taking B out of A, B, C sets
// A's next to C and C's prev to A.
uint32_t ge_WorldUnlinkObject(GE_WORLD* w, GE_OBJECT* o) {
  if (!w || !o) return 0;
  if (!w->objects) return 1;
  if (w->objects == o) {
    w->objects = o->next;
    if (w->objects) w->objects->prev = nullptr;
  } else {
    GE_OBJECT* p = w->objects;
    while (p->next && p->next != o) p = p->next;
    // The walk ended on the last record without meeting the object.
    if (!p->next) return 1;
    p->next = o->next;
    if (o->next) o->next->prev = p;
  }
  o->next = o->prev = nullptr;
  return 1;
}

GE_GRID* ge_WorldCreateGrid(GE_WORLD* w, uint32_t cellsX, uint32_t cellsZ, float sizeX,
                            float sizeZ, const float origin[3]) {
  // The product is taken in 64 bits so that a huge pair cannot wrap to a small count. 1024 x 1024
  // is exactly the limit of 0x100000 cells and passes. A refused size leaves the old grid in
  // place.
  if (!w || !cellsX || !cellsZ || uint64_t(cellsX) * cellsZ > 0x100000u) {
    LOG_ERROR("ge_WorldCreateGrid: Grid size invalid", nullptr, nullptr);
    return nullptr;
  }
  // The old grid goes before the new one is allocated, so when memory runs out the world is left
  // with no grid.
  ge_WorldFreeGrid(w);
  auto* g = static_cast<GE_GRID*>(mem_Alloc(nullptr, sizeof(GE_GRID), 1));
  const uint32_t bytes = cellsX * cellsZ * uint32_t(sizeof(GE_SEGMENT));
  auto* cells = static_cast<GE_SEGMENT*>(mem_Alloc(nullptr, bytes, 1));
  if (!g || !cells) {
    mem_Free(g);
    mem_Free(cells);
    return nullptr;
  }
  std::memset(g, 0, sizeof *g);
  std::memset(cells, 0, bytes);
  g->cellsX = cellsX;
  g->cellsZ = cellsZ;
  g->sizeX = sizeX;
  g->sizeZ = sizeZ;
  if (origin) std::memcpy(g->origin, origin, sizeof g->origin);
  g->cells = cells;
  w->grid = g;
  // Footprints counted in the old grid's cells mean nothing in the new one.
  ge_LightsMarkDirty();
  return g;
}

// The level changes hands only on success; after a null return the caller still has to free it.
GE_OBJECT* ge_WorldAddSegment(GE_WORLD* w, uint32_t x, uint32_t z, GE_OBJECT_DATA* level,
                              float radius, const float centre[3]) {
  if (!w || !w->grid || x >= w->grid->cellsX || z >= w->grid->cellsZ || !level ||
      !ge_ObjectDataCheck(level, "ge_WorldAddSegment"))
    return nullptr;
  auto* o = static_cast<GE_OBJECT*>(mem_Alloc(nullptr, sizeof(GE_OBJECT), 1));
  if (!o) return nullptr;
  std::memset(o, 0, sizeof *o);
  o->kind = GE_KIND_SEGMENT;
  ge_MatrixIdentity(&o->matrix);
  o->radius = radius;
  if (centre) std::memcpy(o->centre, centre, sizeof o->centre);
  o->lods = level;
  // Cells are stored row by row along x: with 10 cells in x, cell (3, 2) is entry 2 * 10 + 3 = 23.
  GE_SEGMENT* cell = &w->grid->cells[z * w->grid->cellsX + x];
  o->cell = cell;
  // Pushed at the front, so a cell lists its segments in the reverse of the order they were added;
  // prev stays null in these lists.
  o->next = cell->geometry;
  cell->geometry = o;
  return o;
}

uint32_t ge_LightCreate(GE_HANDLE* out, uint32_t type) {
  GE_STATE& s = ge_State;
  if (!out || !s.lights) return 0;
  if (type != GE_LIGHT_POINT && type != GE_LIGHT_INERT && type != GE_LIGHT_SPOT) {
    LOG_ERROR("ge_LightCreate: Invalid type of Light.", nullptr, nullptr);
    return 0;
  }
  // A full count and a failed search both give slot 0 and share the one report below.
  const uint32_t slot = s.lightCount >= GE_MAX_LIGHTS
                            ? 0
                            : ge_PoolFreeSlot(GE_KIND_LIGHT, reinterpret_cast<void* const*>(s.lights),
                                              GE_MAX_LIGHTS);
  if (!slot) {
    LOG_ERROR("ge_LightCreate: Maximum number of lights already reached.", nullptr, nullptr);
    return 0;
  }
  auto* l = static_cast<GE_LIGHT*>(mem_Alloc(nullptr, sizeof(GE_LIGHT), 1));
  if (!l) {
    LOG_ERROR("ge_LightCreate: Couldn't allocate mem for GE_LIGHT.", nullptr, nullptr);
    return 0;
  }
  // Colour, range and position start at 0, so the light has to be given them before it can have an
  // effect.
  std::memset(l, 0, sizeof *l);
  l->type = type;
  l->flags = GE_LIGHT_ON;
  s.lights[slot] = l;
  s.lightIds[slot] = ge_PoolHandle(GE_KIND_LIGHT, slot);
  ++s.lightCount;
  *out = s.lightIds[slot];
  return 1;
}

uint32_t ge_LightCreateSpot(GE_HANDLE* out) { return ge_LightCreate(out, GE_LIGHT_SPOT); }

uint32_t ge_LightDelete(GE_HANDLE* handle) {
  GE_LIGHT* l = handle ? Light(*handle) : nullptr;
  if (!l) {
    LOG_CALLED_BY();
    return 0;
  }
  GE_STATE& s = ge_State;
  // The light can be in a world's list or its reserved list, and a link left in either would lead
  // to freed memory.
  for (uint32_t w = 1; w <= GE_MAX_WORLDS; ++w) {
    if (!s.worlds[w]) continue;
    UnlinkLight(&s.worlds[w]->lights, l);
    UnlinkLight(&s.worlds[w]->reservedLights, l);
  }
  // No object keeps naming the freed light as its own.
  for (uint32_t o = 1; o <= GE_MAX_OBJECTS; ++o)
    if (s.objects && s.objects[o] && s.objects[o]->light == l) s.objects[o]->light = nullptr;
  const uint32_t slot = *handle & 0x1FFu;
  std::memset(l, 0, sizeof *l);
  mem_Free(l);
  s.lights[slot] = nullptr;
  s.lightIds[slot] = 0;
  --s.lightCount;
  *handle = 0;
  return 1;
}

// Goes through ge_LightDelete for each light, so that world lists and object references are
// cleared as well; the local copy of the handle is what that call sets to 0.
uint32_t ge_LightDeleteAll() {
  if (!ge_State.lights) return 1;
  for (uint32_t slot = 1; slot <= GE_MAX_LIGHTS; ++slot) {
    GE_HANDLE h = ge_State.lightIds[slot];
    if (ge_State.lights[slot]) ge_LightDelete(&h);
  }
  return 1;
}

// Switching a light, like changing its colour, leaves GE_LIGHT_DIRTY alone, because neither alters
// the area it covers.
uint32_t ge_LightOn(GE_HANDLE h) {
  GE_LIGHT* l = Light(h);
  if (!l) return 0;
  l->flags |= GE_LIGHT_ON;
  return 1;
}
uint32_t ge_LightOff(GE_HANDLE h) {
  GE_LIGHT* l = Light(h);
  if (!l) return 0;
  l->flags &= ~GE_LIGHT_ON;
  return 1;
}
uint32_t ge_LightSetColour(GE_HANDLE h, float r, float g, float b) {
  GE_LIGHT* l = Light(h);
  return l ? Store3(l->colour, r, g, b) : 0;
}
uint32_t ge_LightSetRange(GE_HANDLE h, float range) {
  GE_LIGHT* l = Light(h);
  if (!l) return 0;
  l->range = range;
  l->flags |= GE_LIGHT_DIRTY;
  return 1;
}
uint32_t ge_LightSetPosition(GE_HANDLE h, float x, float y, float z) {
  GE_LIGHT* l = Light(h);
  if (!l) return 0;
  Store3(l->matrix.position, x, y, z);
  l->flags |= GE_LIGHT_DIRTY;
  return 1;
}
// The offset is added along the world's axes, whatever the rows of the light's matrix are.
uint32_t ge_LightMove(GE_HANDLE h, float dx, float dy, float dz) {
  GE_LIGHT* l = Light(h);
  if (!l) return 0;
  float* p = l->matrix.position;
  Store3(p, p[0] + dx, p[1] + dy, p[2] + dz);
  l->flags |= GE_LIGHT_DIRTY;
  return 1;
}
uint32_t ge_LightSetDirection(GE_HANDLE h, float x, float y, float z) {
  GE_LIGHT* l = Light(h);
  if (!l) return 0;
  SetDirection(l->direction, x, y, z);
  l->flags |= GE_LIGHT_DIRTY;
  return 1;
}
// Also puts the light back at the origin, as the position is part of the matrix; the separate
// direction field keeps its value.
uint32_t ge_LightResetMatrix(GE_HANDLE h) {
  GE_LIGHT* l = Light(h);
  if (!l) return 0;
  ge_MatrixIdentity(&l->matrix);
  l->flags |= GE_LIGHT_DIRTY;
  return 1;
}

// Marks the footprint even when the light is already in the current world. In that case it keeps
// its place in the list and is not counted a second time.
uint32_t ge_LightPutCurrentWorld(GE_HANDLE h) {
  GE_LIGHT* l = Light(h);
  GE_WORLD* cur = ge_State.world;
  if (!l || !cur) return 0;
  l->flags |= GE_LIGHT_DIRTY;
  if (InList(cur->lights, l)) return 1;
  // Out of every other world first: the light has one next link.
  for (uint32_t w = 1; w <= GE_MAX_WORLDS; ++w)
    if (ge_State.worlds[w]) UnlinkLight(&ge_State.worlds[w]->lights, l);
  l->next = cur->lights;
  cur->lights = l;
  ++cur->lightCount;
  return 1;
}

// Covers every light in the pool, whichever world it is in, and does nothing before the pool
// exists.
void ge_LightsMarkDirty() {
  if (!ge_State.lights) return;
  for (uint32_t slot = 1; slot <= GE_MAX_LIGHTS; ++slot)
    if (ge_State.lights[slot]) ge_State.lights[slot]->flags |= GE_LIGHT_DIRTY;
}
