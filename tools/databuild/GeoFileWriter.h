// Writers of the geometry files the engine loads: object files, world files
// and the RLE8 deltas of a world's light variants. The records are the
// engine's own (GE_GeoFile.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "PC/Source/3DEngine/GeoEngine/GE_GeoFile.h"
#include "PC/Source/3DEngine/GeoEngine/PI_PackageTable.h"

struct GEO_TRIANGLE {
  uint32_t vertex[3];
  uint32_t normal[3];
  float plane[4];            // filled from the vertices when all zero
  uint32_t flags;            // first layer's flags
  uint8_t colour[3][4];      // red, green, blue, alpha per vertex
  uint32_t texture;          // 1-based texture number, 0 = untextured
  float uv[6];
  uint32_t layers;           // layers written (the first is the one read); 0 counts as 1
};

struct GEO_LEVEL {
  std::vector<float> vertices;   // x, y, z per vertex
  std::vector<float> normals;
  std::vector<GEO_TRIANGLE> triangles;
  std::vector<GE_SPRITE_RECORD> sprites;  // world segments only
  float radius = 0.0f;
  float centre[3] = {0.0f, 0.0f, 0.0f};
  uint32_t cellX = 0, cellZ = 0;           // world segments only
};

struct GEO_WORLD {
  float ambient[3];
  float sunColour[3];
  float sunDirection[3];  // from the ground towards the sun, as the engine lights
  GE_GRID_RECORD grid;
  std::vector<GEO_LEVEL> segments;
  std::vector<std::string> textureNames;
};

// The plane a, b, c, d through a triangle's vertices (unit normal).
void geo_TrianglePlane(const std::vector<float>& vertices, GEO_TRIANGLE* t);
// Bounding sphere of a level's vertices (centre of the box, farthest vertex).
void geo_LevelBounds(GEO_LEVEL* level);

std::vector<uint8_t> geo_WriteObjectFile(const GEO_LEVEL& level, const std::vector<std::string>& textureNames);
std::vector<uint8_t> geo_WriteWorldFile(const GEO_WORLD& world);
// The delta that turns base into variant (of the same size): runs of three
// or more equal XOR bytes as run packets, the rest as literal packets.
std::vector<uint8_t> geo_RLE8Encode(const std::vector<uint8_t>& base, const std::vector<uint8_t>& variant);

// Entries of a package table.
PTOC_ENTRY geo_TableNamed(uint16_t kind, const char* name, float distance = 0.0f);
PTOC_ENTRY geo_TableFrame(const float position[3], const float forward[3], const float up[3]);
// "index.toc" of the entries (the head first) with its check value.
std::vector<uint8_t> geo_WriteTable(const std::vector<PTOC_ENTRY>& entries);
