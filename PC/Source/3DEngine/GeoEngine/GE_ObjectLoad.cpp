// The object file: one level of detail of an object from a file image,
// checked against the image and the pipeline's limits before anything is
// built, so a refused file leaves the object as it was.
#include <cmath>
#include <cstring>

#include "PC/Source/3DEngine/GeoEngine/GE_GeoFileRead.h"
#include "PC/Source/3DEngine/GeoEngine/GE_Internal.h"
#include "Source/g_Log.h"
#include "Source/g_Memory.h"

namespace {

// Returns 0 so that a check can log its fault and leave ge_ObjectLoad in one statement.
uint32_t Corrupt(GE_FILE_FAULT why) {
  LOG_ERROR("ge_ObjectLoad: Object file is corrupt:", why, nullptr);
  return 0;
}

// A null result means that no fault was found. The order matters: counts are limited first, then
// each block is shown to lie inside the image, and only then are its floats read. The triangle
// check comes last because it takes the counts as its index limits.
GE_FILE_FAULT CheckHeader(const GE_FILE_IMAGE& file, const GE_OBJECT_FILE_HEADER& h) {
  if (!std::isfinite(h.radius) || !ge_FileFinite(h.centre, 3)) return "non-finite bounding sphere";
  if (h.vertexCount > GE_MAX_LOD_VERTICES) return "more than 2000 vertices";
  if (h.normalCount > GE_MAX_LOD_NORMALS) return "more than 2000 normals";
  // Each vertex is three 4-byte floats, so 2000 vertices need 24000 bytes from vertexOffset.
  if (!file.Holds(h.vertexOffset, uint64_t(h.vertexCount) * 12)) return "vertex block outside the file";
  if (!file.Holds(h.normalOffset, uint64_t(h.normalCount) * 12)) return "normal block outside the file";
  if (!ge_FileFiniteBlock(file, h.vertexOffset, h.vertexCount)) return "non-finite vertex";
  if (!ge_FileFiniteBlock(file, h.normalOffset, h.normalCount)) return "non-finite normal";
  if (GE_FILE_FAULT f = ge_FileCheckNames(file, h.textureNameOffset, h.textureNameSize, h.textureNameCount))
    return f;
  return ge_FileCheckTriangles(file, h.triangleOffset, h.triangleCount,
                               GE_FILE_LIMITS{h.vertexCount, h.normalCount, h.textureNameCount});
}

}  // namespace

// Builds the new level apart from the object and attaches it only when every check and allocation
// has succeeded. Each failing return lies before the first write to o.
uint32_t ge_ObjectLoad(GE_OBJECT* o, const void* image, uint32_t size) {
  if (!o || !image) {
    LOG_ERROR("NULL pointer passed to function", nullptr, nullptr);
    return 0;
  }
  const GE_FILE_IMAGE file{static_cast<const uint8_t*>(image), size};
  // The header may be read only after this test.
  if (!file.Holds(0, sizeof(GE_OBJECT_FILE_HEADER))) return Corrupt("shorter than its header");
  auto h = file.Read<GE_OBJECT_FILE_HEADER>(0);
  // The counts are 16-bit numbers in 32-bit fields: the upper bytes are
  // not read.
  h.triangleCount &= 0xFFFFu;
  h.vertexCount &= 0xFFFFu;
  h.normalCount &= 0xFFFFu;
  h.textureNameCount &= 0xFFFFu;
  // Runs after the masking, so the checks and the allocation below see the same counts.
  if (GE_FILE_FAULT f = CheckHeader(file, h)) return Corrupt(f);

  GE_OBJECT_DATA* d = ge_ObjectDataAlloc(h.vertexCount, h.normalCount, h.triangleCount, 0);
  if (!d) {
    LOG_ERROR("ge_ObjectLoad: Couldn't Allocate mem for struct GE_OBJECT_DATA.", nullptr, nullptr);
    return 0;
  }
  ge_FileReadFloats(d->vertices, file, h.vertexOffset, h.vertexCount);
  ge_FileReadFloats(d->normals, file, h.normalOffset, h.normalCount);
  ge_FileReadTriangles(d, file, h.triangleOffset, false);
  if (h.textureNameSize) {
    // One byte more than the stored block, for a closing NUL: 10 stored bytes take 11, and entry
    // 10 is set to 0.
    d->textureNames = static_cast<uint8_t*>(mem_Alloc(d, h.textureNameSize + 1, 1));
    if (!d->textureNames) {
      ge_ObjectDataFree(d);
      LOG_ERROR("ge_ObjectLoad: Couldn't Allocate mem for TextureNames.", nullptr, nullptr);
      return 0;
    }
    std::memcpy(d->textureNames, file.bytes + h.textureNameOffset, h.textureNameSize);
    d->textureNames[h.textureNameSize] = 0;
  }
  d->textureNameCount = h.textureNameCount;
  d->textureNameBytes = h.textureNameSize;
  // This second check looks at the built arrays, where CheckHeader looked at the file's blocks.
  if (!ge_ObjectDataCheck(d, "ge_ObjectLoad")) {
    ge_ObjectDataFree(d);
    return 0;
  }

  // The point of no return: the old levels are freed before lods is overwritten, as the pointer to
  // them is lost after that.
  ge_ObjectFreeLevels(o);
  o->lods = d;
  o->lightSlotBound = o->lightSlot = 0;
  o->scale = 1.0f;
  o->alpha = 0.0f;
  o->colour[0] = o->colour[1] = o->colour[2] = 0.0f;
  o->windowTexture = 0;
  o->envMapTexture = 0;
  o->dirtTexture = 0;
  o->scrollU = o->scrollV = 0.5f;
  o->kind = GE_KIND_CREATED;
  o->visibility = 0;
  o->priority = 0;
  o->radius = h.radius;
  std::memcpy(o->centre, h.centre, sizeof o->centre);
  o->cell = nullptr;
  // The object comes out with no list, cell or parent, so link it after loading and not before.
  o->next = o->prev = o->parent = o->firstChild = nullptr;
  ge_MatrixIdentity(&o->matrix);
  return 1;
}
