// Object files, world files and light-variant deltas for the engine.
#include "tools/databuild/GeoFileWriter.h"

#include <cmath>
#include <cstring>

namespace {

// Returns the offset at which the value starts, which callers keep as a file offset. The value's
// bytes go out exactly as they lie in memory, so T must be a plain record without pointers, and
// its layout is the file layout. Nothing is padded for alignment.
template <typename T>
uint32_t Append(std::vector<uint8_t>* out, const T& value) {
  const uint32_t at = static_cast<uint32_t>(out->size());
  const auto* p = reinterpret_cast<const uint8_t*>(&value);
  out->insert(out->end(), p, p + sizeof value);
  return at;
}

// A size of 0 adds nothing and still returns the current end, so an empty block gets a valid
// offset next to its count of 0.
uint32_t AppendBytes(std::vector<uint8_t>* out, const void* data, size_t size) {
  const uint32_t at = static_cast<uint32_t>(out->size());
  const auto* p = static_cast<const uint8_t*>(data);
  out->insert(out->end(), p, p + size);
  return at;
}

// Overwrites bytes that already exist: at + sizeof value must not pass the end of out. Places are
// remembered as offsets because any append may move the vector's storage.
template <typename T>
void Patch(std::vector<uint8_t>* out, uint32_t at, const T& value) {
  std::memcpy(out->data() + at, &value, sizeof value);
}

// Writes each triangle as a head followed by its layers. With differing layer counts the records
// differ in length, so a triangle is reached by walking from the first, not by multiplying its
// index.
uint32_t AppendTriangles(std::vector<uint8_t>* out, const GEO_LEVEL& level) {
  const uint32_t at = static_cast<uint32_t>(out->size());
  for (const GEO_TRIANGLE& t : level.triangles) {
    GE_TRIANGLE_RECORD head{};
    GEO_TRIANGLE solved = t;
    // Four zeros mean that no plane was given. It is worked out in a copy, as the level is const;
    // a plane with any non-zero part is written as it stands.
    if (!t.plane[0] && !t.plane[1] && !t.plane[2] && !t.plane[3]) geo_TrianglePlane(level.vertices, &solved);
    std::memcpy(head.plane, solved.plane, sizeof head.plane);
    std::memcpy(head.vertex, t.vertex, sizeof head.vertex);
    std::memcpy(head.normal, t.normal, sizeof head.normal);
    // A layer count of 0 is written as 1. With more, the same layer is repeated, since a triangle
    // holds one set of flags, colours, texture and uv.
    head.layerCount = t.layers ? t.layers : 1;
    Append(out, head);
    GE_TRIANGLE_LAYER_RECORD layer{};
    layer.flags = t.flags;
    std::memcpy(layer.colour, t.colour, sizeof layer.colour);
    layer.textureNumber = t.texture;
    std::memcpy(layer.uv, t.uv, sizeof layer.uv);
    for (uint32_t k = 0; k < head.layerCount; ++k) Append(out, layer);
  }
  return at;
}

// The size counts every terminating zero and the closing one: "ab" and "c" take 3 + 2 + 1 = 6
// bytes. No names give size 0. An empty name inside the list would look like its end.
uint32_t AppendNames(std::vector<uint8_t>* out, const std::vector<std::string>& names, uint32_t* size) {
  const uint32_t at = static_cast<uint32_t>(out->size());
  for (const std::string& n : names) AppendBytes(out, n.c_str(), n.size() + 1);
  // The list ends with an empty name: readers find its end there.
  if (!names.empty()) out->push_back(0);
  *size = static_cast<uint32_t>(out->size()) - at;
  return at;
}

}  // namespace

// The plane satisfies n . p + d = 0, with n the unit cross product of the edges from the first
// corner, so swapping two corners flips its side. Corners (0,2,0), (1,2,0), (0,2,1) give n =
// (0,-1,0) and d = 2. A triangle without area keeps a zero normal instead of dividing by zero.
void geo_TrianglePlane(const std::vector<float>& v, GEO_TRIANGLE* t) {
  const float* a = &v[3 * size_t(t->vertex[0])];
  const float* b = &v[3 * size_t(t->vertex[1])];
  const float* c = &v[3 * size_t(t->vertex[2])];
  const float e1[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
  const float e2[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
  float n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
  const float len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  if (len > 0.0f)
    for (float& x : n) x /= len;
  t->plane[0] = n[0];
  t->plane[1] = n[1];
  t->plane[2] = n[2];
  t->plane[3] = -(n[0] * a[0] + n[1] * a[1] + n[2] * a[2]);
}

// The centre is the middle of the bounding box and the radius reaches the farthest vertex, which
// needs a second pass. Vertices (0,0,0), (4,0,0), (0,3,0) give centre (2,1.5,0) and radius 2.5.
// The file writers copy both values unchecked, so call this before them; a level without vertices
// keeps its old ones.
void geo_LevelBounds(GEO_LEVEL* level) {
  const std::vector<float>& v = level->vertices;
  if (v.empty()) return;
  float lo[3] = {v[0], v[1], v[2]}, hi[3] = {v[0], v[1], v[2]};
  for (size_t i = 0; i < v.size(); i += 3)
    for (int k = 0; k < 3; ++k) {
      lo[k] = std::fmin(lo[k], v[i + k]);
      hi[k] = std::fmax(hi[k], v[i + k]);
    }
  for (int k = 0; k < 3; ++k) level->centre[k] = 0.5f * (lo[k] + hi[k]);
  float r2 = 0.0f;
  for (size_t i = 0; i < v.size(); i += 3) {
    const float dx = v[i] - level->centre[0], dy = v[i + 1] - level->centre[1], dz = v[i + 2] - level->centre[2];
    r2 = std::fmax(r2, dx * dx + dy * dy + dz * dz);
  }
  level->radius = std::sqrt(r2);
}

// The header's room is reserved first and filled last, once appending the blocks has yielded their
// offsets, all counted from the start of the file.
std::vector<uint8_t> geo_WriteObjectFile(const GEO_LEVEL& level, const std::vector<std::string>& names) {
  std::vector<uint8_t> out(sizeof(GE_OBJECT_FILE_HEADER));
  GE_OBJECT_FILE_HEADER h{};
  h.radius = level.radius;
  std::memcpy(h.centre, level.centre, sizeof h.centre);
  h.vertexCount = static_cast<uint32_t>(level.vertices.size() / 3);
  h.vertexOffset = AppendBytes(&out, level.vertices.data(), level.vertices.size() * sizeof(float));
  h.normalCount = static_cast<uint32_t>(level.normals.size() / 3);
  h.normalOffset = AppendBytes(&out, level.normals.data(), level.normals.size() * sizeof(float));
  h.triangleCount = static_cast<uint32_t>(level.triangles.size());
  h.triangleOffset = AppendTriangles(&out, level);
  h.textureNameCount = static_cast<uint32_t>(names.size());
  h.textureNameOffset = AppendNames(&out, names, &h.textureNameSize);
  Patch(&out, 0, h);
  return out;
}

std::vector<uint8_t> geo_WriteWorldFile(const GEO_WORLD& world) {
  std::vector<uint8_t> out(sizeof(GE_WORLD_FILE_HEADER));
  GE_WORLD_FILE_HEADER h{};
  std::memcpy(h.ambient, world.ambient, sizeof h.ambient);
  std::memcpy(h.sunColour, world.sunColour, sizeof h.sunColour);
  std::memcpy(h.sunDirection, world.sunDirection, sizeof h.sunDirection);
  h.gridPresent = 1;
  h.gridOffset = Append(&out, world.grid);
  h.segmentCount = static_cast<uint32_t>(world.segments.size());
  h.segmentOffset = static_cast<uint32_t>(out.size());
  // All segment records lie together ahead of the segments' data, so record i is found at
  // segmentOffset + i * sizeof r. Each is patched in after its own blocks are appended.
  out.resize(out.size() + world.segments.size() * sizeof(GE_SEGMENT_RECORD));
  for (size_t i = 0; i < world.segments.size(); ++i) {
    const GEO_LEVEL& s = world.segments[i];
    GE_SEGMENT_RECORD r{};
    r.cellX = s.cellX;
    r.cellZ = s.cellZ;
    r.radius = s.radius;
    std::memcpy(r.centre, s.centre, sizeof r.centre);
    r.vertexCount = static_cast<uint32_t>(s.vertices.size() / 3);
    // Three floats of 4 bytes each.
    r.vertexSize = r.vertexCount * 12;
    r.vertexOffset = AppendBytes(&out, s.vertices.data(), r.vertexSize);
    r.normalCount = static_cast<uint32_t>(s.normals.size() / 3);
    r.normalSize = r.normalCount * 12;
    r.normalOffset = AppendBytes(&out, s.normals.data(), r.normalSize);
    r.spriteCount = static_cast<uint32_t>(s.sprites.size());
    r.spriteSize = r.spriteCount * uint32_t(sizeof(GE_SPRITE_RECORD));
    r.spriteOffset = AppendBytes(&out, s.sprites.data(), r.spriteSize);
    r.triangleCount = static_cast<uint32_t>(s.triangles.size());
    r.triangleOffset = AppendTriangles(&out, s);
    Patch(&out, h.segmentOffset + uint32_t(i * sizeof r), r);
  }
  h.textureNameCount = static_cast<uint32_t>(world.textureNames.size());
  h.textureNameOffset = AppendNames(&out, world.textureNames, &h.textureNameSize);
  Patch(&out, 0, h);
  return out;
}

// Encodes base XOR variant, so unchanged stretches become runs of zero. A control byte with the
// high bit set repeats the next byte (low bits + 3) times; otherwise (value + 1) literal bytes
// follow. Differences 0,0,0,0,5,6 become 81 00 01 05 06 in hex. Inputs of unequal size give an
// empty result, as two empty ones do.
std::vector<uint8_t> geo_RLE8Encode(const std::vector<uint8_t>& base, const std::vector<uint8_t>& variant) {
  std::vector<uint8_t> out;
  if (base.size() != variant.size()) return out;
  const size_t n = base.size();
  auto x = [&](size_t i) { return uint8_t(base[i] ^ variant[i]); };
  // Stops at 130, the longest run that seven bits can hold: 127 + 3.
  auto runAt = [&](size_t i) {
    size_t r = 1;
    while (i + r < n && r < 130 && x(i + r) == x(i)) ++r;
    return r;
  };
  size_t i = 0;
  while (i < n) {
    const size_t run = runAt(i);
    if (run >= 3) {
      out.push_back(uint8_t(0x80 | (run - 3)));
      out.push_back(x(i));
      i += run;
      continue;
    }
    size_t len = 0;
    while (i + len < n && len < 128 && (len == 0 || runAt(i + len) < 3)) ++len;
    out.push_back(uint8_t(len - 1));
    for (size_t k = 0; k < len; ++k) out.push_back(x(i + k));
    i += len;
  }
  return out;
}

// Names too long for the field are cut; the last byte stays zero, so the stored name is always
// terminated.
PTOC_ENTRY geo_TableNamed(uint16_t kind, const char* name, float distance) {
  PTOC_ENTRY e{};
  e.kind = kind;
  e.distance = distance;
  std::strncpy(e.name, name, sizeof e.name - 1);
  return e;
}

PTOC_ENTRY geo_TableFrame(const float position[3], const float forward[3], const float up[3]) {
  PTOC_ENTRY e{};
  e.kind = PTOC_FRAME;
  std::memcpy(e.frame.position, position, sizeof e.frame.position);
  std::memcpy(e.frame.forward, forward, sizeof e.frame.forward);
  std::memcpy(e.frame.up, up, sizeof e.frame.up);
  return e;
}

// The check value is computed over the whole image while its own four bytes at the end are still
// zero, then written over them. Anything changed after that would need a new check value.
std::vector<uint8_t> geo_WriteTable(const std::vector<PTOC_ENTRY>& entries) {
  std::vector<uint8_t> out;
  Append(&out, uint32_t(PTOC_MAGIC));
  Append(&out, static_cast<uint32_t>(entries.size()));
  for (const PTOC_ENTRY& e : entries) Append(&out, e);
  Append(&out, uint32_t(0));
  const uint32_t check = pi_TableCheckValue(out.data(), static_cast<uint32_t>(out.size()));
  Patch(&out, static_cast<uint32_t>(out.size() - 4), check);
  return out;
}
