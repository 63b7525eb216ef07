// Render buckets, work triangles and the light arrays.
#include "PC/Source/3DEngine/GeoPipeline/GP_Buckets.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

#include "Source/g_Log.h"
#include "Source/g_Memory.h"

// Owns the storage that a frame's triangles are sorted into: chain heads in two bucket halves, the
// cursor over the work buffer, and the light pointer arrays. gp_AllocBuckets sets up the slot
// tables once, and gp_EmptyBuckets then starts a frame by clearing the heads and rewinding the
// cursor. After that, code asks gp_Room for space, builds a record at the cursor and links it into
// a chain, such as one from gp_SlotChain. Chains only point into the work buffer, so emptying them
// frees nothing.
GP_BUCKETS gp_Buckets;
GP_WORK gp_Work;
GP_LIGHT_ARRAY gp_LightsReserved, gp_LightsCollected, gp_LightsAccepted;

namespace {

// The order here must match kCapacity, and it differs from the field order of the struct:
// depthBins is index 6 and so gets 200 chains.
GP_SLOT_TABLE* Tables(GP_BUCKET_HALF* h, int i) {
  GP_SLOT_TABLE* t[7] = {&h->worldOpaque,    &h->objectOpaque,    &h->worldAlphaTest,
                         &h->objectAlphaTest, &h->worldFaded,      &h->objectFaded,
                         &h->depthBins};
  return t[i];
}
const uint32_t kCapacity[7] = {GP_WORLD_SLOTS, GP_OBJECT_SLOTS, GP_WORLD_SLOTS, GP_OBJECT_SLOTS,
                               GP_WORLD_SLOTS, GP_OBJECT_SLOTS, GP_DEPTH_BINS};

void EmptyHalf(GP_BUCKET_HALF* h) {
  h->fadedFlat = h->windowLayer = h->crashedWindowLayer = h->envLayer = h->dirtLayer = h->shadow =
      h->flat = nullptr;
  for (int i = 0; i < 7; ++i) {
    GP_SLOT_TABLE* t = Tables(h, i);
    if (t->chains) std::memset(t->chains, 0, t->capacity * sizeof(GP_TRIANGLE*));
  }
}

GP_LIGHT_ARRAY* LightArrays(int i) {
  GP_LIGHT_ARRAY* a[3] = {&gp_LightsReserved, &gp_LightsCollected, &gp_LightsAccepted};
  return a[i];
}

}  // namespace

uint32_t gp_AllocBuckets() {
  for (GP_BUCKET_HALF* h : {&gp_Buckets.clipped, &gp_Buckets.unclipped})
    for (int i = 0; i < 7; ++i) {
      GP_SLOT_TABLE* t = Tables(h, i);
      t->chains = static_cast<GP_TRIANGLE**>(
          mem_Alloc(nullptr, kCapacity[i] * uint32_t(sizeof(GP_TRIANGLE*)), 1));
      if (!t->chains) return 0;
      // Set only once the chains exist, because EmptyHalf and gp_SlotChain take it as the true
      // length.
      t->capacity = kCapacity[i];
    }
  gp_Buckets.sky = gp_Buckets.nearAlpha = nullptr;
  EmptyHalf(&gp_Buckets.clipped);
  EmptyHalf(&gp_Buckets.unclipped);
  return 1;
}

uint32_t gp_FreeBuckets() {
  for (GP_BUCKET_HALF* h : {&gp_Buckets.clipped, &gp_Buckets.unclipped})
    for (int i = 0; i < 7; ++i) {
      GP_SLOT_TABLE* t = Tables(h, i);
      mem_Free(t->chains);
      t->chains = nullptr;
      t->capacity = 0;
    }
  return 1;
}

uint32_t gp_AllocLightArrays() {
  // Releasing first lets this be called again without leaking the earlier arrays.
  gp_FreeLightArrays();
  uint32_t ok = 1;
  for (int i = 0; i < 3; ++i) {
    GP_LIGHT_ARRAY* a = LightArrays(i);
    a->lights = static_cast<GE_LIGHT**>(mem_Alloc(nullptr, GP_MAX_LIGHTS * sizeof(GE_LIGHT*), 1));
    a->count = 0;
    // The loop goes on after a failure, so all three arrays end with a count of 0 and a pointer
    // that is either valid or null.
    if (!a->lights) ok = 0;
  }
  return ok;
}

void gp_FreeLightArrays() {
  for (int i = 0; i < 3; ++i) {
    GP_LIGHT_ARRAY* a = LightArrays(i);
    mem_Free(a->lights);
    a->lights = nullptr;
    a->count = 0;
  }
}

void gp_EmptyBuckets() {
  gp_Buckets.sky = gp_Buckets.nearAlpha = nullptr;
  EmptyHalf(&gp_Buckets.clipped);
  EmptyHalf(&gp_Buckets.unclipped);
  gp_Work.cursor = gp_Work.base;
  gp_Work.dropped = 0;
  gp_Work.vertices = 0;
}

bool gp_Room(uint32_t n) {
  // A null cursor, as before a buffer is set, counts as full.
  if (gp_Work.cursor && gp_Work.end - gp_Work.cursor >= static_cast<ptrdiff_t>(n)) return true;
  // One warning for the first drop of a frame.
  if (!gp_Work.dropped)
    LOG_WARNING("gp_Room: Work-triangle buffer full, triangles dropped this frame", nullptr,
                nullptr);
  // Counts one refused request, whatever n was.
  ++gp_Work.dropped;
  return false;
}

GP_TRIANGLE** gp_SlotChain(GP_SLOT_TABLE* table, uint32_t slot) {
  if (!table->chains || slot >= table->capacity) return nullptr;
  return &table->chains[slot];
}

uint32_t gp_DepthBin(const float depth[3], uint32_t capacity) {
  // The product is kept in double: 0.33333334 is a little above a third, so
  // an average of exactly 0.5 lies just beyond it and rounds to bin 99.
  double d = static_cast<double>(depth[0] + depth[1] + depth[2]) * 0.33333334f;
  if (d > 1.0) d = 1.0;
  // A NaN depth (a blown-up vertex) lands in the farthest bin.
  if (!(d == d)) d = 1.0;
  if (d < 0.0) d = 0.0;
  // With 200 bins, three depths of 0.75 give 0.25 x 199 = 49.75 and so bin 50.
  const long index = std::lrint((1.0 - d) * static_cast<double>(capacity - 1));
  return static_cast<uint32_t>(index < 0 ? 0 : (index >= long(capacity) ? capacity - 1 : index));
}
