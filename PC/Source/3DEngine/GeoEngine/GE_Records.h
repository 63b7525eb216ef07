// Geometry records: levels of detail with their vertex, normal, plane,
// triangle, sprite and environment-map arrays, and the cell grid of a world.
// They live only in memory; the object and world loaders fill them.
#pragma once

#include <cstdint>

struct GE_OBJECT;

// Triangle flag bits.
enum : uint32_t {
  GE_TRI_OPAQUE = 1u,          // drawn as an opaque triangle
  GE_TRI_ALPHA = 2u,           // its texture has alpha
  GE_TRI_WINDOW = 0x10000u,    // window: window, crashed-window and environment layers
  GE_TRI_DIRT = 0x20000u,      // environment layer, dirt layer when textured
  GE_TRI_FLAG_40000 = 0x40000u
};

// Layer bits of an environment-map record.
enum : uint16_t { GE_LAYER_WINDOW = 1, GE_LAYER_ENVMAP = 2, GE_LAYER_DIRT = 4 };

struct GE_TRIANGLE {
  uint32_t plane;            // index into the plane array
  uint16_t vertex[3];        // into the vertex array
  uint16_t normal[3];        // into the normal array
  uint32_t colour[3];        // ARGB per vertex
  uint32_t flags;            // GE_TRI_*
  uint32_t texture;          // texture handle, 0 = none
  uint16_t textureSlot;      // slot in the object or world texture table
  uint16_t textureNumber;    // 1-based into the texture-name list, 0 = untextured
  float uv[6];               // u, v of the three vertices
};
static_assert(sizeof(GE_TRIANGLE) == 64, "GE_TRIANGLE is 64 bytes");

struct GE_SPRITE {
  uint32_t flags;            // 2: alpha texture
  float position[3];
  float size[2];             // half width, height
  uint8_t colour[4];         // red, green, blue, alpha
  uint32_t textureNumber;
  uint32_t texture;
  uint32_t textureSlot;
  GE_SPRITE* next;
};

struct GE_ENVMAP_RECORD {
  uint16_t triangle;         // index into the level's triangle array
  uint16_t layers;           // GE_LAYER_*
  float uv[6];               // crashed-window or dirt layer coordinates
};
static_assert(sizeof(GE_ENVMAP_RECORD) == 28, "GE_ENVMAP_RECORD is 28 bytes");

// One level of detail. The arrays hold one zeroed spare entry after the
// last, so an index equal to the count reads zeros.
struct GE_OBJECT_DATA {
  float distance;            // camera distance from which the level is used
  GE_OBJECT_DATA* next;      // next (coarser) level
  uint32_t vertexCount;
  uint32_t normalCount;
  uint32_t planeCount;
  uint32_t triangleCount;
  uint32_t envMapCount;
  uint32_t spriteCount;
  uint32_t textureNameCount;
  float* vertices;           // 3 per vertex
  float* normals;            // 3 per normal
  float* planes;             // a, b, c, d per triangle
  GE_TRIANGLE* triangles;
  GE_ENVMAP_RECORD* envMaps;
  GE_SPRITE* sprites;
  uint8_t* textureNames;     // NUL-separated names and one more NUL
  uint32_t textureNameBytes; // length of the name block as stored
};

// One grid cell: segment objects of the static geometry, then a second list
// that the grid drawing walks after it.
struct GE_SEGMENT {
  GE_OBJECT* geometry;
  GE_OBJECT* objects;
};

struct GE_GRID {
  uint32_t cellsX;
  uint32_t cellsZ;
  float sizeX;
  float sizeZ;
  float origin[3];
  uint32_t reserved[3];      // copied from the file; not read by the drawing
  GE_SEGMENT* cells;         // cell (x, z) is entry z * cellsX + x
  uint32_t textureNameCount;
  uint8_t* textureNames;
  uint32_t textureNameBytes;
};

// Most vertices and normals a level drawn through the pipeline may have:
// the sizes of the transformed-vertex buffer and the lit-colour cache.
enum { GE_MAX_LOD_VERTICES = 2000, GE_MAX_LOD_NORMALS = 2000 };

// Checks a level against the pipeline's limits and its own arrays: counts,
// vertex, normal and plane indexes of every triangle, environment-map
// records. Returns 0 and logs the first fault with the caller's name.
int ge_ObjectDataCheck(const GE_OBJECT_DATA* data, const char* caller);
