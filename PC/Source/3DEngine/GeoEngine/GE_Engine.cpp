// Engine start-up and shut-down, the handle pools, the render settings and
// the projection values.
#include "PC/Source/3DEngine/GeoEngine/GeoEngine.h"

#include <cstring>

#include "PC/Source/3DEngine/GeoPipeline/GP_Buckets.h"
#include "Source/g_Log.h"
#include "Source/g_Memory.h"

namespace {

// Smallest divisor of the fog and fade scales: a start of 1.0 gives a large
// but finite scale instead of a division by zero.
constexpr float kMinSpan = 1e-6f;

float Span(float start) {
  const float s = 1.0f - start;
  return s < kMinSpan ? kMinSpan : s;
}

void UpdateFogScale() { ge_Settings.fogScale = ge_Settings.fogEnd * 255.0f / Span(ge_Settings.fogStart); }
void UpdateFadeScale() { ge_Settings.fadeScale = 255.0f / Span(ge_Settings.fadeStart); }

// Allocates a pool's item pointers and handles as a pair of equal length. The caller gets both,
// zeroed so that each slot counts as free, or neither.
template <typename T>
bool NewTable(T*** table, uint32_t** ids, uint32_t entries) {
  *table = static_cast<T**>(mem_Alloc(nullptr, entries * sizeof(T*), 1));
  *ids = static_cast<uint32_t*>(mem_Alloc(nullptr, entries * sizeof(uint32_t), 1));
  if (!*table || !*ids) {
    // One of the two may have succeeded alone, so both are released.
    mem_Free(*table);
    mem_Free(*ids);
    *table = nullptr;
    *ids = nullptr;
    return false;
  }
  std::memset(*table, 0, entries * sizeof(T*));
  std::memset(*ids, 0, entries * sizeof(uint32_t));
  return true;
}

// Frees the tables only. The items must be deleted first, as their pointers are lost with the
// table.
template <typename T>
void FreeTable(T*** table, uint32_t** ids) {
  mem_Free(*table);
  mem_Free(*ids);
  *table = nullptr;
  *ids = nullptr;
}

// The old contents are not carried over, and the old block is gone even when the new allocation
// fails, so the caller must store the result either way.
void* Renew(void* block, uint32_t size) {
  mem_Free(block);
  return mem_Alloc(nullptr, size, 32);
}

// A block from an earlier start-up is reused and cleared, which relies on the capacity being the
// same at each call. The count starts at 1, past entry 0.
bool NewTextureTable(GE_TEXTURE_TABLE* t, uint32_t capacity) {
  if (!t->handles) t->handles = static_cast<uint32_t*>(mem_Alloc(nullptr, capacity * 4, 1));
  if (!t->handles) return false;
  std::memset(t->handles, 0, capacity * 4);
  t->capacity = capacity;
  t->count = 1;
  return true;
}

void FreeTextureTable(GE_TEXTURE_TABLE* t) {
  mem_Free(t->handles);
  *t = GE_TEXTURE_TABLE{};
}

// Handle check shared by the pools: the kind, a slot in range, occupied and
// carrying this very handle (a stale handle of a reused slot fails).
template <typename T>
T* FromHandle(GE_HANDLE h, uint32_t kind, uint32_t max, T** table, const uint32_t* ids,
              bool* emptySlot) {
  *emptySlot = false;
  if (!h || ge_HandleKind(h) != kind || !table) return nullptr;
  const uint32_t slot = ge_HandleSlot(h);
  if (slot < 1 || slot > max) return nullptr;
  // Comparing the whole handle also checks its generation. emptySlot is therefore set for an
  // occupied slot whose item carries a different handle, not just for a vacant one.
  if (!table[slot] || ids[slot] != h) {
    *emptySlot = true;
    return nullptr;
  }
  return table[slot];
}

// Generation of every slot of every pool for the whole run (engine
// restarts included): bumped at each creation, so the handle of a deleted
// item never names a later item of its slot.
uint32_t g_generation[5][512];

}  // namespace

// Finds the lowest vacant slot, or 0 for none. A slot that has used up its generations is passed
// over for the rest of the run, since its handles would start to repeat. The limits on kind and
// max are the bounds of g_generation.
uint32_t ge_PoolFreeSlot(uint32_t kind, void* const* table, uint32_t max) {
  if (!table || kind > 4 || max > 511) return 0;
  for (uint32_t slot = 1; slot <= max; ++slot)
    if (!table[slot] && g_generation[kind][slot] < GE_HANDLE_GENERATIONS) return slot;
  return 0;
}

// Packs the slot in bits 0 to 8, the low seven generation bits in 9 to 15, the kind from 16 and
// the remaining generation bits from 19. Kind 1, slot 3, generation 130 gives 0x80000 + 0x10000 +
// 0x400 + 3 = 0x90403. Each call uses up a generation, so it belongs once to each created item; a
// slot of at least 1 keeps the handle from being 0.
GE_HANDLE ge_PoolHandle(uint32_t kind, uint32_t slot) {
  const uint32_t gen = g_generation[kind][slot]++ & (GE_HANDLE_GENERATIONS - 1u);
  return (gen >> 7) << 19 | kind << 16 | (gen & 0x7Fu) << 9 | slot;
}

// The last two values are the fog and fade scales written out for the starts 0.1 and 0.86; they
// must change along with those defaults, as no update runs until a setter is called.
GE_SETTINGS ge_Settings = {1, 1, 1, 1, 1, 1, 1, 1.0f, 1.0f, 0xFF000000u, 0.1f, 1.0f, 0.86f,
                           0, 0, 1.0f * 255.0f / (1.0f - 0.1f), 255.0f / (1.0f - 0.86f)};
GE_PROJECTION ge_Proj = {320.0f, 320.0f, -320.0f, 320.0f, 240.0f, 0.0f, 0.0f, 640.0f, 480.0f,
                         0.1f,   10.0f,  160.0f,  1.0f / 160.0f, 1.0f, 640, 480, 0};
GE_STATE ge_State;

void ge_SetLODEnable(uint32_t on) { ge_Settings.lodEnable = on; }
void ge_SetFadeEnable(uint32_t on) { ge_Settings.fadeEnable = on; }
void ge_SetRenderFlag2(uint32_t on) { ge_Settings.renderFlag2 = on; }
void ge_SetFogMode(uint32_t mode) { ge_Settings.fogMode = mode; }
void ge_SetSkyFlash(uint32_t on) { ge_Settings.skyFlash = on; }
uint32_t ge_SetPalettedTextures(uint32_t on) {
  ge_Settings.paletted = on;
  return 1;
}
uint32_t ge_SetHighDetailTextures(uint32_t on) {
  ge_Settings.highDetail = on;
  return 1;
}
uint32_t ge_SetObjectTextureScale(float scale) {
  // Written as a negated comparison so that a NaN is refused too.
  if (!(scale <= 1.0f)) return 0;
  ge_Settings.objectTextureScale = scale;
  return 1;
}
uint32_t ge_SetWorldTextureScale(float scale) {
  if (!(scale <= 1.0f)) return 0;
  ge_Settings.worldTextureScale = scale;
  return 1;
}
void ge_SetFogColour(uint32_t r, uint32_t g, uint32_t b) {
  // Each channel keeps its low 8 bits, so 256 becomes 0 rather than 255; alpha is forced to full.
  ge_Settings.fogColour = 0xFF000000u | (r & 0xFFu) << 16 | (g & 0xFFu) << 8 | (b & 0xFFu);
}
void ge_SetFogStart(float start) {
  // Held from above only: a negative start is allowed and widens the span, -1.0 giving half the
  // scale of 0.0.
  ge_Settings.fogStart = start > 1.0f ? 1.0f : start;
  UpdateFogScale();
}
void ge_SetFogEnd(float end) {
  ge_Settings.fogEnd = end > 1.0f ? 1.0f : (end < 0.0f ? 0.0f : end);
  UpdateFogScale();
}
void ge_SetFadeStart(float start) {
  ge_Settings.fadeStart = start < 0.0f ? 0.0f : (start > 1.0f ? 1.0f : start);
  UpdateFadeScale();
}
uint32_t ge_GetRenderFlag2() { return ge_Settings.renderFlag2; }
uint32_t ge_GetFogColour() { return ge_Settings.fogColour; }
uint32_t ge_GetFogParams(uint32_t* mode, float* start, float* end, float* scale, uint32_t* colour) {
  if (mode) *mode = ge_Settings.fogMode;
  if (start) *start = ge_Settings.fogStart;
  if (end) *end = ge_Settings.fogEnd;
  if (scale) *scale = ge_Settings.fogScale;
  if (colour) *colour = ge_Settings.fogColour;
  return 1;
}

// Writes the world-to-camera transform and projection values of the selected camera. Each output
// may be null; without a camera nothing is written.
uint32_t ge_GetViewParams(float view[12], float* xScale, float* yScale, float* centreX,
                          float* centreY, float* nearDist, float* farDist) {
  const GE_CAMERA* c = ge_State.camera;
  if (!c) return 0;
  const GE_MATRIX& m = c->matrix;
  if (view) {
    // The camera's rows become columns, which inverts the rotation only while they are
    // orthonormal.
    for (int i = 0; i < 3; ++i) {
      view[3 * i + 0] = m.right[i];
      view[3 * i + 1] = m.up[i];
      view[3 * i + 2] = m.forward[i];
    }
    const float* p = m.position;
    // The position measured along each axis, negated, brings the camera to the origin: with
    // identity axes and position (0, 0, 5), view[11] is -5 and a point at z = 5 gets depth 0.
    view[9] = -(m.right[0] * p[0] + m.right[1] * p[1] + m.right[2] * p[2]);
    view[10] = -(m.up[0] * p[0] + m.up[1] * p[1] + m.up[2] * p[2]);
    view[11] = -(m.forward[0] * p[0] + m.forward[1] * p[1] + m.forward[2] * p[2]);
  }
  // The same scales as the frame set-up, so quads projected by the effects
  // line up with the geometry.
  const float s = ge_Proj.halfWidth * c->cotHalfFov;
  // At 640 pixels wide and 90 degrees the scale is 320 * 1, so a point with x equal to its depth
  // lands on the right edge.
  if (xScale) *xScale = s;
  // Negative because screen y grows downwards, and of the same size as x, so the field of view is
  // the horizontal one.
  if (yScale) *yScale = -s;
  if (centreX) *centreX = ge_Proj.centreX;
  if (centreY) *centreY = ge_Proj.centreY;
  if (nearDist) *nearDist = c->nearDist;
  if (farDist) *farDist = c->farDist;
  return 1;
}

uint32_t ge_GetSunDirection(float direction[3]) {
  if (!ge_State.world || !direction) return 0;
  std::memcpy(direction, ge_State.world->sunDirection, sizeof(float) * 3);
  return 1;
}

uint32_t ge_SetScreenSize(uint32_t width, uint32_t height, float aspect, uint8_t depth) {
  ge_Proj.screenWidth = width;
  ge_Proj.screenHeight = height;
  ge_Proj.aspect = aspect;
  ge_Proj.depth = depth;
  // Puts the projection back on the whole screen, so a split-screen rectangle has to be set after
  // this call.
  ge_SetViewRect(0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height));
  return 1;
}

// The lower half of a 640 by 480 screen (0, 240, 640, 240) gets centre (320, 360) and bottom edge
// 480. The scale follows the width alone, so a view half as wide keeps its horizontal field of
// view at half the size.
uint32_t ge_SetViewRect(float x, float y, float width, float height) {
  ge_Proj.halfWidth = width * 0.5f;
  ge_Proj.centreX = x + width * 0.5f;
  ge_Proj.centreY = y + height * 0.5f;
  ge_Proj.left = x;
  ge_Proj.top = y;
  ge_Proj.right = x + width;
  ge_Proj.bottom = y + height;
  return 1;
}

// Compares cell ranges when both areas have them, else rectangles when both have those; areas with
// no form in common do not overlap. Limits are inclusive: cells 0 to 3 and 3 to 5 overlap.
uint32_t gp_AreaOverlap(const GE_AREA* a, const GE_AREA* b) {
  if ((a->flags & GE_AREA_CELLS) && (b->flags & GE_AREA_CELLS))
    return a->x0 <= b->x1 && a->z0 <= b->z1 && b->z0 <= a->z1 && b->x0 <= a->x1;
  if ((a->flags & GE_AREA_RECT) && (b->flags & GE_AREA_RECT))
    return a->minX <= b->maxX && a->minZ <= b->maxZ && b->minX <= a->maxX && b->minZ <= a->maxZ;
  return 0;
}

// Can be called again without a shut-down: it drops the items and tables of the run before. After
// a failure, what was already allocated stays in ge_State for the next ge_Init or ge_Shutdown to
// release.
uint32_t ge_Init() {
  GE_STATE& s = ge_State;
  // Items go before their table, through which they are found.
  if (s.cameras) ge_CameraDeleteAll();
  FreeTable(&s.cameras, &s.cameraIds);
  if (s.lights) ge_LightDeleteAll();
  FreeTable(&s.lights, &s.lightIds);
  if (s.objects) ge_ObjectDeleteAll();
  FreeTable(&s.objects, &s.objectIds);
  if (s.worlds) ge_WorldDeleteAll();
  FreeTable(&s.worlds, &s.worldIds);
  s.cameraCount = s.lightCount = s.objectCount = s.worldCount = 0;
  s.camera = nullptr;
  s.world = nullptr;
  // One entry more than the maximum, as slots count from 1.
  if (!NewTable(&s.cameras, &s.cameraIds, GE_MAX_CAMERAS + 1) ||
      !NewTable(&s.lights, &s.lightIds, GE_MAX_LIGHTS + 1) ||
      !NewTable(&s.objects, &s.objectIds, GE_MAX_OBJECTS + 1) ||
      !NewTable(&s.worlds, &s.worldIds, GE_MAX_WORLDS + 1)) {
    LOG_CALLED_BY();
    return 0;
  }
  // A second start-up frees the buckets of the first before it allocates.
  gp_FreeBuckets();
  if (!gp_AllocBuckets()) {
    LOG_CALLED_BY();
    return 0;
  }
  s.workTriangles = Renew(s.workTriangles, GP_WORK_TRIANGLES * sizeof(GP_TRIANGLE));
  s.vertexSlots = Renew(s.vertexSlots, GE_MAX_LOD_VERTICES * 32);
  s.litCache = static_cast<uint32_t*>(Renew(s.litCache, GE_MAX_LOD_NORMALS * 4));
  if (!s.workTriangles || !s.vertexSlots || !s.litCache || !gp_AllocLightArrays()) {
    LOG_CALLED_BY();
    return 0;
  }
  // The work buffer has just been replaced, so the cursor and limits must be set anew or they
  // would point into the freed block.
  gp_Work.base = gp_Work.cursor = static_cast<GP_TRIANGLE*>(s.workTriangles);
  gp_Work.end = gp_Work.base + GP_WORK_TRIANGLES;
  gp_Work.dropped = 0;
  for (uint32_t i = 0; i < GE_MAX_LOD_NORMALS; ++i) s.litCache[i] = 0x00FF00FFu;
  if (!NewTextureTable(&s.worldTextures, GE_WORLD_TEXTURES) ||
      !NewTextureTable(&s.objectTextures, GE_OBJECT_TEXTURES)) {
    LOG_CALLED_BY();
    return 0;
  }
  s.viewArea = GE_AREA{};
  // Set last, once all the allocations have succeeded.
  s.initialised = 1;
  return 1;
}

uint32_t ge_Shutdown() {
  GE_STATE& s = ge_State;
  if (s.cameras) ge_CameraDeleteAll();
  if (s.lights) ge_LightDeleteAll();
  if (s.objects) ge_ObjectDeleteAll();
  if (s.worlds) ge_WorldDeleteAll();
  FreeTable(&s.cameras, &s.cameraIds);
  FreeTable(&s.lights, &s.lightIds);
  FreeTable(&s.objects, &s.objectIds);
  FreeTable(&s.worlds, &s.worldIds);
  s.cameraCount = s.lightCount = s.objectCount = s.worldCount = 0;
  s.camera = nullptr;
  s.world = nullptr;
  gp_FreeBuckets();
  gp_FreeLightArrays();
  mem_Free(s.workTriangles);
  mem_Free(s.vertexSlots);
  mem_Free(s.litCache);
  s.workTriangles = s.vertexSlots = nullptr;
  s.litCache = nullptr;
  // Its pointers lead into the work triangles freed above.
  gp_Work = GP_WORK{};
  FreeTextureTable(&s.worldTextures);
  FreeTextureTable(&s.objectTextures);
  s.initialised = 0;
  return 1;
}

GE_CAMERA* ge_CameraFromHandle(GE_HANDLE h) {
  bool empty;
  return FromHandle(h, GE_KIND_CAMERA, GE_MAX_CAMERAS, ge_State.cameras, ge_State.cameraIds, &empty);
}
GE_LIGHT* ge_LightFromHandle(GE_HANDLE h) {
  bool empty;
  return FromHandle(h, GE_KIND_LIGHT, GE_MAX_LIGHTS, ge_State.lights, ge_State.lightIds, &empty);
}
GE_WORLD* ge_WorldFromHandle(GE_HANDLE h) {
  bool empty;
  return FromHandle(h, GE_KIND_WORLD, GE_MAX_WORLDS, ge_State.worlds, ge_State.worldIds, &empty);
}
GE_OBJECT* ge_ObjectValid(GE_HANDLE h) {
  bool empty = false;
  GE_OBJECT* o =
      FromHandle(h, GE_KIND_OBJECT, GE_MAX_OBJECTS, ge_State.objects, ge_State.objectIds, &empty);
  // A well-formed handle of an empty slot (slot 0 included) warns.
  if (!o && h && ge_HandleKind(h) == GE_KIND_OBJECT && ge_HandleSlot(h) <= GE_MAX_OBJECTS &&
      (empty || ge_HandleSlot(h) == 0))
    LOG_WARNING("ge_ObjectValid: Object doesn't exist.", nullptr, nullptr);
  return o;
}

// Searches the table by address and never reads the object, so a pointer that is no longer in the
// pool simply gives 0.
GE_HANDLE ge_ObjectHandleOf(const GE_OBJECT* object) {
  if (!object || !ge_State.objects) return 0;
  for (uint32_t slot = 1; slot <= GE_MAX_OBJECTS; ++slot)
    if (ge_State.objects[slot] == object) return ge_State.objectIds[slot];
  return 0;
}
