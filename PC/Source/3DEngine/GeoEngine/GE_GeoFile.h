// Byte layouts of the geometry files: the object file, the world file with
// its grid, segment and sprite records, and the triangle record both share.
// The loaders read these records and the data builder writes them; all
// numbers are little-endian, every offset counts from the start of the file.
#pragma once

#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)

// One layer of a triangle record; only a record's first layer is read.
struct GE_TRIANGLE_LAYER_RECORD {
  uint32_t flags;              // GE_TRI_OPAQUE, _ALPHA, _WINDOW, _DIRT, 0x40000
  uint32_t unused[2];
  uint8_t colour[3][4];        // per vertex: red, green, blue, alpha
  uint32_t textureNumber;      // low 16 bits; 1-based into the name list, 0 = none
  float uv[6];                 // u, v of the three vertices
};
static_assert(sizeof(GE_TRIANGLE_LAYER_RECORD) == 52);
static_assert(offsetof(GE_TRIANGLE_LAYER_RECORD, colour) == 12);
static_assert(offsetof(GE_TRIANGLE_LAYER_RECORD, textureNumber) == 24);

// A triangle record: this head, then layerCount layers.
struct GE_TRIANGLE_RECORD {
  uint32_t unused0;
  float plane[4];              // a, b, c, d
  uint32_t unused1;
  uint32_t vertex[3];          // low 16 bits
  uint32_t normal[3];          // low 16 bits
  uint32_t layerCount;         // at least 1
  uint32_t unused2;
};
static_assert(sizeof(GE_TRIANGLE_RECORD) == 56);
static_assert(offsetof(GE_TRIANGLE_RECORD, vertex) == 24);
static_assert(offsetof(GE_TRIANGLE_RECORD, layerCount) == 48);

// Head of an object file (one level of detail).
struct GE_OBJECT_FILE_HEADER {
  uint32_t unused0[3];
  float radius;
  float centre[3];
  uint32_t triangleCount;      // also the plane count; counts fit in 16 bits
  uint32_t triangleOffset;
  uint32_t unused1;
  uint32_t vertexCount;
  uint32_t vertexOffset;       // vertexCount x 3 floats
  uint32_t unused2;
  uint32_t normalCount;
  uint32_t normalOffset;
  uint32_t unused3;
  uint32_t textureNameCount;
  uint32_t textureNameOffset;  // NUL-terminated names back to back
  uint32_t textureNameSize;
};
static_assert(sizeof(GE_OBJECT_FILE_HEADER) == 76);
static_assert(offsetof(GE_OBJECT_FILE_HEADER, triangleCount) == 28);
static_assert(offsetof(GE_OBJECT_FILE_HEADER, textureNameSize) == 72);

// Head of a world file.
struct GE_WORLD_FILE_HEADER {
  uint32_t unused0;
  float ambient[3];
  float sunColour[3];
  float sunDirection[3];  // from the ground towards the sun (any length); y > 0 is above the horizon
  uint32_t unused1[3];
  uint32_t gridPresent;
  uint32_t gridOffset;
  uint32_t unused2;
  uint32_t segmentCount;
  uint32_t segmentOffset;
  uint32_t unused3;
  uint32_t textureNameCount;
  uint32_t textureNameOffset;
  uint32_t textureNameSize;
};
static_assert(sizeof(GE_WORLD_FILE_HEADER) == 88);
static_assert(offsetof(GE_WORLD_FILE_HEADER, gridPresent) == 52);
static_assert(offsetof(GE_WORLD_FILE_HEADER, segmentCount) == 64);
static_assert(offsetof(GE_WORLD_FILE_HEADER, textureNameCount) == 76);

struct GE_GRID_RECORD {
  uint32_t cellsX;
  uint32_t cellsZ;
  float sizeX;
  float sizeZ;
  float origin[3];
  uint32_t reserved[3];
};
static_assert(sizeof(GE_GRID_RECORD) == 40);

// One segment object of the world: its cell and one level of detail.
struct GE_SEGMENT_RECORD {
  uint32_t unused0;
  uint32_t cellX;
  uint32_t cellZ;
  float radius;
  float centre[3];
  uint32_t triangleCount;
  uint32_t triangleOffset;
  uint32_t unused1;
  uint32_t vertexCount;
  uint32_t vertexOffset;
  uint32_t vertexSize;         // 12 x count; 0 = no vertices
  uint32_t normalCount;
  uint32_t normalOffset;
  uint32_t normalSize;
  uint32_t spriteCount;
  uint32_t spriteOffset;
  uint32_t spriteSize;         // 36 x count; 0 = no sprites
};
static_assert(sizeof(GE_SEGMENT_RECORD) == 76);
static_assert(offsetof(GE_SEGMENT_RECORD, triangleCount) == 28);
static_assert(offsetof(GE_SEGMENT_RECORD, spriteSize) == 72);

struct GE_SPRITE_RECORD {
  uint32_t flags;
  float position[3];
  float size[2];
  uint8_t colour[4];           // red, green, blue, alpha
  uint32_t textureNumber;
  uint32_t unused;
};
static_assert(sizeof(GE_SPRITE_RECORD) == 36);

#pragma pack(pop)

// Size of a triangle record with n layers.
inline uint64_t ge_TriangleRecordSize(uint32_t layers) {
  return sizeof(GE_TRIANGLE_RECORD) + uint64_t(layers) * sizeof(GE_TRIANGLE_LAYER_RECORD);
}

// Light-variant deltas: an RLE8 stream of bytes XORed into the base image
// from its first byte on. Packets: control c 0x00-0x7F, then c + 1 bytes
// XORed one by one; c 0x80-0xFF, then one byte XORed into (c & 0x7F) + 3
// bytes. Returns the number of bytes the stream covers, which must equal
// baseSize; a packet cut short by the end of the stream or reaching past
// the end of the base gives GE_RLE8_BROKEN and is not applied.
constexpr uint64_t GE_RLE8_BROKEN = ~uint64_t(0);
uint64_t ge_RLE8Decode(uint8_t* base, uint32_t baseSize, const uint8_t* delta, uint32_t deltaSize);
