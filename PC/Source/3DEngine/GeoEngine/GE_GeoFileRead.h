// Checked reading of the geometry files shared by the object and the world
// loader: byte ranges of the file image, texture-name lists and the runs of
// triangle records.
#pragma once

#include <cstdint>
#include <cstring>

#include "PC/Source/3DEngine/GeoEngine/GE_GeoFile.h"
#include "PC/Source/3DEngine/GeoEngine/GE_Records.h"

struct GE_FILE_IMAGE {
  const uint8_t* bytes;
  uint32_t size;
  // 1 when [offset, offset + length) lies inside the image.
  bool Holds(uint64_t offset, uint64_t length) const {
    return offset <= size && length <= size - offset;
  }
  // A record copied out of the image; the caller checked the range.
  template <typename T>
  T Read(uint64_t offset) const {
    T value;
    std::memcpy(&value, bytes + offset, sizeof value);
    return value;
  }
};

// Why a file was refused, for the loader's message; null when it is sound.
typedef const char* GE_FILE_FAULT;

// A name list of count NUL-terminated names in size bytes at offset.
GE_FILE_FAULT ge_FileCheckNames(const GE_FILE_IMAGE& file, uint32_t offset, uint32_t size,
                                uint32_t count);
// Whether count floats are all finite (no NaN, no infinity): at p, or in
// the checked block of count x 3 floats at offset.
bool ge_FileFinite(const float* p, uint64_t count);
bool ge_FileFiniteBlock(const GE_FILE_IMAGE& file, uint32_t offset, uint32_t count);
// Limits a run of triangle records is checked against.
struct GE_FILE_LIMITS {
  uint32_t vertices;
  uint32_t normals;          // with none, index 0 (the zeroed spare) only
  uint32_t textureNames;
};
// A run of count triangle records from offset: every record inside the
// image with at least one layer, indexes and texture numbers in range,
// finite planes and texture coordinates.
GE_FILE_FAULT ge_FileCheckTriangles(const GE_FILE_IMAGE& file, uint32_t offset, uint32_t count,
                                    const GE_FILE_LIMITS& limits);
// Fills the level's planes and triangles from a checked run. world: the
// world rules (file colours, flags 1, texture coordinates shifted toward
// 0..1) instead of the object rules.
void ge_FileReadTriangles(GE_OBJECT_DATA* level, const GE_FILE_IMAGE& file, uint32_t offset,
                          bool world);
// Copies count x 3 floats from a checked block into dest.
void ge_FileReadFloats(float* dest, const GE_FILE_IMAGE& file, uint32_t offset, uint32_t count);
