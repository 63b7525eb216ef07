// Levels of detail: allocation with the spare zeroed entries, freeing, and
// the check of counts and indexes against the pipeline's limits.
#include <cstdio>
#include <cstring>

#include "PC/Source/3DEngine/GeoEngine/GE_Internal.h"
#include "Source/g_Log.h"
#include "Source/g_Memory.h"

namespace {

// An array of count + 1 zeroed entries under the level's block.
void* Array(GE_OBJECT_DATA* owner, uint32_t count, uint32_t entry) {
  // 64-bit arithmetic, as a count of 0xFFFFFFFF plus one would wrap to 0. For 100 vertices of 12
  // bytes this asks for 1212, and a count of 0 still yields one entry.
  const uint64_t bytes = (uint64_t(count) + 1) * entry;
  if (bytes > 0x7FFFFFFFu) return nullptr;
  void* p = mem_Alloc(owner, static_cast<uint32_t>(bytes), 32);
  if (p) std::memset(p, 0, static_cast<size_t>(bytes));
  return p;
}

// Logs the reason with the offending count or index and returns 0, so a check can return its
// result directly.
int Refuse(const char* caller, const char* what, uint32_t value) {
  char number[16];
  std::snprintf(number, sizeof number, "%u", value);
  char message[160];
  std::snprintf(message, sizeof message, "%s: %s", caller ? caller : "ge_ObjectDataCheck", what);
  LOG_ERROR(message, number, nullptr);
  return 0;
}

}  // namespace

// Allocates a level whose arrays are all owned by its block. The counts leave out the spare entry,
// and there is one plane per triangle.
GE_OBJECT_DATA* ge_ObjectDataAlloc(uint32_t vertices, uint32_t normals, uint32_t triangles,
                                   uint32_t sprites) {
  auto* d = static_cast<GE_OBJECT_DATA*>(mem_Alloc(nullptr, sizeof(GE_OBJECT_DATA), 1));
  if (!d) return nullptr;
  std::memset(d, 0, sizeof *d);
  d->vertices = static_cast<float*>(Array(d, vertices, 12));
  d->normals = static_cast<float*>(Array(d, normals, 12));
  d->planes = static_cast<float*>(Array(d, triangles, 16));
  d->triangles = static_cast<GE_TRIANGLE*>(Array(d, triangles, sizeof(GE_TRIANGLE)));
  if (sprites) d->sprites = static_cast<GE_SPRITE*>(Array(d, sprites, sizeof(GE_SPRITE)));
  if (!d->vertices || !d->normals || !d->planes || !d->triangles || (sprites && !d->sprites)) {
    // Freeing the owner also releases whichever arrays did succeed.
    mem_Free(d);
    return nullptr;
  }
  d->vertexCount = vertices;
  d->normalCount = normals;
  d->planeCount = triangles;
  d->triangleCount = triangles;
  d->spriteCount = sprites;
  // Chains the sprites in array order: with three, 0 leads to 1 and 1 to 2, while the last keeps
  // the null from zeroing. Writing i + 1 < sprites avoids the wrap of sprites - 1 at 0.
  for (uint32_t i = 0; i + 1 < sprites; ++i) d->sprites[i].next = &d->sprites[i + 1];
  return d;
}

void ge_ObjectDataFree(GE_OBJECT_DATA* data) { mem_Free(data); }

// Returns 1 when counts and indexes are usable, otherwise logs the first problem and returns 0.
// Counts and array pointers are tested before the loop that reads through them.
int ge_ObjectDataCheck(const GE_OBJECT_DATA* d, const char* caller) {
  if (!d) return Refuse(caller, "no level data", 0);
  if (d->vertexCount > GE_MAX_LOD_VERTICES) return Refuse(caller, "too many vertices", d->vertexCount);
  if (d->normalCount > GE_MAX_LOD_NORMALS) return Refuse(caller, "too many normals", d->normalCount);
  if (d->triangleCount && (!d->triangles || !d->planes || !d->vertices))
    return Refuse(caller, "triangles without arrays", d->triangleCount);
  if (d->normalCount && !d->normals) return Refuse(caller, "normals missing", d->normalCount);
  for (uint32_t t = 0; t < d->triangleCount; ++t) {
    const GE_TRIANGLE& tri = d->triangles[t];
    // From here the logged number is the triangle's index, not the bad value.
    if (tri.plane >= d->planeCount) return Refuse(caller, "plane index out of range", t);
    for (int k = 0; k < 3; ++k) {
      if (tri.vertex[k] >= d->vertexCount) return Refuse(caller, "vertex index out of range", t);
      // Without normals only index 0 (the zeroed spare entry) may be named.
      if (tri.normal[k] >= (d->normalCount ? d->normalCount : 1))
        return Refuse(caller, "normal index out of range", t);
    }
  }
  if (d->envMapCount && !d->envMaps) return Refuse(caller, "environment-map records missing", 0);
  // The same rule for environment maps: each record must name an existing triangle, and e is
  // logged.
  for (uint32_t e = 0; e < d->envMapCount; ++e)
    if (d->envMaps[e].triangle >= d->triangleCount)
      return Refuse(caller, "environment-map triangle out of range", e);
  return 1;
}
