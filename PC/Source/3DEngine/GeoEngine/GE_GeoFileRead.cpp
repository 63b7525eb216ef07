// Checked reading of the triangle records and name lists of the object and
// world files.
#include "PC/Source/3DEngine/GeoEngine/GE_GeoFileRead.h"

#include <cmath>

namespace {

// Validates raw triangle records and name lists in a file image, then unpacks the records into a
// level's planes and triangles. The two passes walk the same run in step: ge_FileCheckTriangles
// proves each record's range, indexes and numbers, and ge_FileReadTriangles repeats the walk
// without tests. A run must therefore pass the check, with the same offset and a count covering
// the level's triangleCount, before it is read. A check returns null on success or a fixed message
// for the caller to report.
const uint32_t kFlagMask = GE_TRI_OPAQUE | GE_TRI_ALPHA | GE_TRI_WINDOW | GE_TRI_DIRT | GE_TRI_FLAG_40000;

// Packs c[3], c[0], c[1], c[2] from the top byte down: {10, 20, 30, 255} gives 0xFF0A141E.
uint32_t ColourWord(const uint8_t c[4]) {
  return uint32_t(c[3]) << 24 | uint32_t(c[0]) << 16 | uint32_t(c[1]) << 8 | c[2];
}

// Moves three coordinates by the whole part of (largest - 1), toward 0..1.
void ShiftTowardUnit(float* a, float* b, float* c) {
  float top = *a > *b ? *a : *b;
  top = top > *c ? top : *c;
  // Subtracting one whole number from all three keeps their differences: 3.5, 2.25, 2.75 give n =
  // 2 and become 1.5, 0.25, 0.75.
  const float n = std::trunc(top - 1.0f);
  *a -= n;
  *b -= n;
  *c -= n;
}

}  // namespace

bool ge_FileFinite(const float* p, uint64_t count) {
  for (uint64_t i = 0; i < count; ++i)
    if (!std::isfinite(p[i])) return false;
  return true;
}

bool ge_FileFiniteBlock(const GE_FILE_IMAGE& file, uint32_t offset, uint32_t count) {
  for (uint64_t i = 0; i < uint64_t(count) * 3; ++i) {
    float x;
    // Copied bytewise because offset need not be a multiple of four.
    std::memcpy(&x, file.bytes + offset + 4 * i, 4);
    if (!std::isfinite(x)) return false;
  }
  return true;
}

GE_FILE_FAULT ge_FileCheckNames(const GE_FILE_IMAGE& file, uint32_t offset, uint32_t size,
                                uint32_t count) {
  if (!file.Holds(offset, size)) return "texture-name list outside the file";
  uint32_t names = 0;
  // Stops at the count-th terminator, so bytes after the last wanted name are ignored; a count of
  // 0 passes.
  for (uint32_t i = 0; i < size && names < count; ++i)
    if (file.bytes[offset + i] == 0) ++names;
  return names < count ? "texture-name list holds fewer names than its count" : nullptr;
}

GE_FILE_FAULT ge_FileCheckTriangles(const GE_FILE_IMAGE& file, uint32_t offset, uint32_t count,
                                    const GE_FILE_LIMITS& limits) {
  const uint32_t normals = limits.normals ? limits.normals : 1;
  // 64 bits, so adding record sizes cannot wrap past the range test.
  uint64_t at = offset;
  for (uint32_t i = 0; i < count; ++i) {
    // The fixed part must be inside the image before layerCount can be read to size the rest.
    if (!file.Holds(at, sizeof(GE_TRIANGLE_RECORD))) return "triangle record outside the file";
    const auto head = file.Read<GE_TRIANGLE_RECORD>(at);
    if (head.layerCount == 0) return "triangle record without a layer";
    const uint64_t bytes = ge_TriangleRecordSize(head.layerCount);
    if (!file.Holds(at, bytes)) return "triangle layers outside the file";
    const auto layer = file.Read<GE_TRIANGLE_LAYER_RECORD>(at + sizeof head);
    for (int k = 0; k < 3; ++k) {
      // Only the low 16 bits are tested, the same bits ge_FileReadTriangles keeps.
      if ((head.vertex[k] & 0xFFFFu) >= limits.vertices) return "vertex index out of range";
      if ((head.normal[k] & 0xFFFFu) >= normals) return "normal index out of range";
    }
    // Equality is allowed: 0 means no texture, so with 5 names the numbers 0 to 5 pass.
    if ((layer.textureNumber & 0xFFFFu) > limits.textureNames) return "texture number out of range";
    if (!ge_FileFinite(head.plane, 4) || !ge_FileFinite(layer.uv, 6)) return "non-finite number in a triangle";
    at += bytes;
  }
  return nullptr;
}

void ge_FileReadTriangles(GE_OBJECT_DATA* d, const GE_FILE_IMAGE& file, uint32_t offset, bool world) {
  uint64_t at = offset;
  for (uint32_t i = 0; i < d->triangleCount; ++i) {
    const auto head = file.Read<GE_TRIANGLE_RECORD>(at);
    const auto layer = file.Read<GE_TRIANGLE_LAYER_RECORD>(at + sizeof head);
    std::memcpy(d->planes + 4 * size_t(i), head.plane, sizeof head.plane);
    GE_TRIANGLE& t = d->triangles[i];
    // One plane per record, so triangle and plane share an index.
    t.plane = i;
    for (int k = 0; k < 3; ++k) {
      t.vertex[k] = static_cast<uint16_t>(head.vertex[k]);
      t.normal[k] = static_cast<uint16_t>(head.normal[k]);
    }
    t.textureNumber = static_cast<uint16_t>(layer.textureNumber);
    std::memcpy(t.uv, layer.uv, sizeof t.uv);
    if (world) {
      t.flags = GE_TRI_OPAQUE;
      for (int k = 0; k < 3; ++k) t.colour[k] = ColourWord(layer.colour[k]);
      // U and V are shifted separately, since each may lie a different number of whole repeats
      // away.
      ShiftTowardUnit(&t.uv[0], &t.uv[2], &t.uv[4]);
      ShiftTowardUnit(&t.uv[1], &t.uv[3], &t.uv[5]);
    } else {
      t.flags = layer.flags & kFlagMask;
      // Window triangles get fixed grey even without a texture; otherwise the file's colour counts
      // only when there is no texture, and textured triangles are white.
      const bool window = (layer.flags & GE_TRI_WINDOW) != 0;
      for (int k = 0; k < 3; ++k)
        t.colour[k] = (t.textureNumber == 0 && !window) ? ColourWord(layer.colour[k])
                      : window                         ? 0xA0A0A0A0u
                                                       : 0xFFFFFFFFu;
    }
    // Skips further layers too; only the first one is used.
    at += ge_TriangleRecordSize(head.layerCount);
  }
}

void ge_FileReadFloats(float* dest, const GE_FILE_IMAGE& file, uint32_t offset, uint32_t count) {
  std::memcpy(dest, file.bytes + offset, size_t(count) * 12);
}
