// Object files, world files and light-variant deltas: what the loaders make
// of builder-written files, and hostile files refused without a trace.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <limits>
#include <random>

#include "PC/Source/3DEngine/GeoEngine/GE_GeoFile.h"
#include "tests/support/EngineScene.h"
#include "tests/support/LogCapture.h"
#include "tools/databuild/GeoFileWriter.h"

namespace {

using GeoFiles = EngineTest;

// Builds one file triangle. Plane, normal indices and texture coordinates start at zero, and the
// colour bytes are in red, green, blue, alpha order, which an untextured object triangle shows as
// 0x40102030 after loading.
GEO_TRIANGLE Tri(uint32_t a, uint32_t b, uint32_t c, uint32_t flags, uint32_t texture) {
  GEO_TRIANGLE t{};
  t.vertex[0] = a;
  t.vertex[1] = b;
  t.vertex[2] = c;
  t.flags = flags;
  t.texture = texture;
  for (int k = 0; k < 3; ++k) {
    const uint8_t rgba[4] = {0x10, 0x20, 0x30, 0x40};
    std::memcpy(t.colour[k], rgba, 4);
  }
  return t;
}

// A unit square at y = 0 whose three triangles each take another path through the loader:
// untextured, textured with an extra flag bit 0x80, and a window (flag 0x10000). Texture numbers
// count from 1, with 0 meaning none, so the single name "tarmac" is number 1.
GEO_LEVEL Quad() {
  GEO_LEVEL l;
  l.vertices = {0, 0, 0, 1, 0, 0, 1, 0, 1, 0, 0, 1};
  l.normals = {0, 1, 0};
  l.triangles = {Tri(0, 1, 2, 1, 0), Tri(0, 2, 3, 1 | 0x80, 1), Tri(0, 1, 3, 0x10000, 0)};
  // Gives the middle record a different length from its neighbours, so a loader stepping by a
  // fixed record size would misread the third triangle.
  l.triangles[1].layers = 3;
  geo_LevelBounds(&l);
  return l;
}

// The engine's pool owns the object; the pointer is only borrowed from its slot.
GE_OBJECT* NewObject() {
  GE_HANDLE h = 0;
  EXPECT_EQ(ge_ObjectCreate(&h), 1u);
  return ge_ObjectValid(h);
}

// Overwrites the bytes at an offset in place. The copy avoids any alignment demand on the offset,
// but nothing checks the range: at + sizeof(T) must lie within the file. Callers name T explicitly
// so that the width written is the field's width.
template <typename T>
void Poke(std::vector<uint8_t>* f, size_t at, T value) {
  std::memcpy(f->data() + at, &value, sizeof value);
}

const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

TEST_F(GeoFiles, ObjectColoursFlagsAndLayout) {
  const std::vector<uint8_t> file = geo_WriteObjectFile(Quad(), {"tarmac"});
  // The three-layer record is followed by the next one 56 + 156 bytes on.
  GE_OBJECT_FILE_HEADER h;
  std::memcpy(&h, file.data(), sizeof h);
  // A record is 56 bytes plus 52 for each layer: one layer gives 108, three give 212. The names
  // start straight after the last record, so the difference of the two offsets is the length of
  // the whole triangle list.
  EXPECT_EQ(h.textureNameOffset - h.triangleOffset, 108u + 212u + 108u);
  GE_OBJECT* o = NewObject();
  ASSERT_EQ(ge_ObjectLoad(o, file.data(), uint32_t(file.size())), 1u);
  const GE_OBJECT_DATA* d = o->lods;
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->vertexCount, 4u);
  EXPECT_EQ(d->triangleCount, 3u);
  EXPECT_EQ(d->triangles[0].colour[0], 0x40102030u);  // untextured: file colour
  EXPECT_EQ(d->triangles[1].colour[2], 0xFFFFFFFFu);  // textured
  EXPECT_EQ(d->triangles[1].flags, 1u);               // bit 0x80 dropped
  EXPECT_EQ(d->triangles[1].textureNumber, 1u);
  EXPECT_EQ(d->triangles[2].colour[1], 0xA0A0A0A0u);  // window
  // The edges (1,0,0) and (1,0,1) have the cross product (0,-1,0). A plane takes four floats, so
  // index 1 is the y part of the first normal.
  EXPECT_FLOAT_EQ(d->planes[4 * 0 + 1], -1.0f);       // plane of (0,1,2) faces down
  EXPECT_EQ(d->textureNameCount, 1u);
  EXPECT_STREQ(reinterpret_cast<const char*>(d->textureNames), "tarmac");
  EXPECT_EQ(o->kind, uint32_t(GE_KIND_CREATED));
  EXPECT_FLOAT_EQ(o->scale, 1.0f);
  EXPECT_FLOAT_EQ(o->scrollU, 0.5f);
  // Half the diagonal of the unit square, the distance from its middle to a corner.
  EXPECT_NEAR(o->radius, std::sqrt(0.5f), 1e-6f);
  // No triangles: only the zeroed spare entries.
  GEO_LEVEL empty;
  // One vertex and no triangles is still a valid level, so an empty list must not be mistaken for
  // a damaged file.
  empty.vertices = {0, 0, 0};
  const std::vector<uint8_t> none = geo_WriteObjectFile(empty, {});
  GE_OBJECT* e = NewObject();
  ASSERT_EQ(ge_ObjectLoad(e, none.data(), uint32_t(none.size())), 1u);
  EXPECT_EQ(e->lods->triangleCount, 0u);
  EXPECT_EQ(e->lods->triangles[0].flags, 0u);
}

TEST_F(GeoFiles, HostileObjectFilesAreRefused) {
  const std::vector<uint8_t> good = geo_WriteObjectFile(Quad(), {"tarmac"});
  GE_OBJECT_FILE_HEADER h;
  std::memcpy(&h, good.data(), sizeof h);
  // Base for the patches below. From the start of a record, the plane is patched at +12, the
  // vertex indices at +24 and the layer count at +48; the first layer begins at +56, with its
  // texture number at +24 and its texture coordinates from +28 within it.
  const size_t tri0 = h.triangleOffset;
  GEO_LEVEL big;
  // The vertices are finite zeroes and there are no triangles, so this row turns on the count and
  // not on any value.
  big.vertices.assign(2001 * 3, 0.0f);
  // Each row makes its own copy of the good file and changes one thing, so a refusal can be laid
  // to that change. Several sit just past the limit: vertex index 4 where the square has 0 to 3,
  // texture number 2 where there is one name. The upper-bits row still reads as 70 in its low half
  // and has to be refused for that value.
  const struct {
    const char* what;
    std::function<std::vector<uint8_t>()> make;
  } rows[] = {
      {"truncated", [&] { return std::vector<uint8_t>(good.begin(), good.begin() + 60); }},
      {"cut in a record", [&] { return std::vector<uint8_t>(good.begin(), good.begin() + long(tri0) + 100); }},
      {"offset past end", [&] { auto f = good; Poke<uint32_t>(&f, 44, 0xFFFFFFF0u); return f; }},
      {"vertex index", [&] { auto f = good; Poke<uint32_t>(&f, tri0 + 24, 4); return f; }},
      {"layer count 0", [&] { auto f = good; Poke<uint32_t>(&f, tri0 + 48, 0); return f; }},
      {"huge layer count", [&] { auto f = good; Poke<uint32_t>(&f, tri0 + 48, 0xFFFFFFFFu); return f; }},
      {"texture number", [&] { auto f = good; Poke<uint32_t>(&f, tri0 + 56 + 24, 2); return f; }},
      // The list is "tarmac", then the closing empty name: a count of three
      // reaches past it.
      {"name count", [&] { auto f = good; Poke<uint32_t>(&f, 64, 3); return f; }},
      {"count in the upper bits", [&] { auto f = good; Poke<uint32_t>(&f, 28, 0x10000u | 70); return f; }},
      {"NaN radius", [&] { auto f = good; Poke<float>(&f, 12, kNaN); return f; }},
      {"NaN vertex", [&] { auto f = good; Poke<float>(&f, h.vertexOffset + 4, kNaN); return f; }},
      {"infinite normal", [&] { auto f = good; Poke<float>(&f, h.normalOffset, kInf); return f; }},
      {"NaN plane", [&] { auto f = good; Poke<float>(&f, tri0 + 12, kNaN); return f; }},
      {"infinite uv", [&] { auto f = good; Poke<float>(&f, tri0 + 56 + 28, -kInf); return f; }},
      {"2001 vertices", [&] { return geo_WriteObjectFile(big, {}); }},
  };
  for (const auto& row : rows) {
    // A fresh capture per row, so a message from an earlier refusal cannot satisfy this one.
    LogCapture log;
    const std::vector<uint8_t> f = row.make();
    GE_OBJECT* o = NewObject();
    EXPECT_EQ(ge_ObjectLoad(o, f.data(), uint32_t(f.size())), 0u) << row.what;
    // A refused load must leave no partly filled level on the object.
    EXPECT_EQ(o->lods, nullptr) << row.what;
    EXPECT_TRUE(log.contains("ge_ObjectLoad")) << row.what;
  }
  // Only the low 16 bits of a count are read: bytes set above them are
  // no fault.
  std::vector<uint8_t> upper = good;
  // The counts are little-endian 32-bit fields, so bytes 2 and 3 are the half that is ignored. The
  // load must give the same counts as the unpatched file.
  for (size_t at : {28u, 40u, 52u, 64u}) upper[at + 2] = 0x5A, upper[at + 3] = 0xA5;
  GE_OBJECT* o = NewObject();
  ASSERT_EQ(ge_ObjectLoad(o, upper.data(), uint32_t(upper.size())), 1u);
  EXPECT_EQ(o->lods->triangleCount, h.triangleCount);
  EXPECT_EQ(o->lods->vertexCount, h.vertexCount);
  EXPECT_EQ(o->lods->textureNameCount, 1u);
}

// A 2 x 2 grid of 50-unit cells with one segment in cell (0,0) and two sharing cell (1,1). This
// covers a plain cell, a chain of segments and two empty cells. Lighting is the same in all three
// channels, so a test may read any one of them.
GEO_WORLD SmallWorld() {
  GEO_WORLD w{};
  for (int i = 0; i < 3; ++i) {
    w.ambient[i] = 0.25f;
    w.sunColour[i] = 1.0f;
  }
  w.sunDirection[1] = 1.0f;  // towards the sun
  w.grid = GE_GRID_RECORD{2, 2, 50.0f, 50.0f, {0, 0, 0}, {0, 0, 0}};
  GEO_LEVEL a = Quad();
  // Coordinates well away from zero, to show the whole-number shift the world loader applies. Even
  // indices are u and odd ones v; u is set on one triangle and v on another, so each axis is seen
  // separately.
  a.triangles[0].uv[0] = 5.2f;
  a.triangles[0].uv[2] = 6.8f;
  a.triangles[0].uv[4] = 6.0f;
  a.triangles[1].uv[1] = -3.5f;
  a.triangles[1].uv[3] = -2.1f;
  a.triangles[1].uv[5] = -2.9f;
  GEO_LEVEL b = Quad();
  b.cellX = 1;
  b.cellZ = 1;
  // Two equal sprites are enough to show the link from one to the next. Red 200 makes the lighting
  // factor easy to read, and the odd alpha 77 would show up if it were scaled too.
  GE_SPRITE_RECORD sp{};
  sp.colour[0] = 200;
  sp.colour[3] = 77;
  sp.textureNumber = 1;
  b.sprites = {sp, sp};
  GEO_LEVEL c = Quad();
  c.cellX = 1;
  c.cellZ = 1;
  // Marks this segment, since it otherwise has the same geometry as the one before it in the same
  // cell.
  c.radius = 9.0f;
  w.segments = {a, b, c};
  w.textureNames = {"tarmac"};
  return w;
}

TEST_F(GeoFiles, WorldStructureAndLighting) {
  const std::vector<uint8_t> file = geo_WriteWorldFile(SmallWorld());
  GE_HANDLE wh = MakeWorld();
  GE_WORLD* w = ge_WorldFromHandle(wh);
  ASSERT_EQ(ge_WorldLoad(w, file.data(), uint32_t(file.size())), 1u);
  EXPECT_NEAR(w->ambient[0], 0.4f, 1e-6f);
  ASSERT_NE(w->grid, nullptr);
  EXPECT_EQ(w->grid->cellsX, 2u);
  EXPECT_EQ(w->grid->textureNameCount, 1u);
  const GE_OBJECT* first = w->grid->cells[0].geometry;
  ASSERT_NE(first, nullptr);
  const GE_TRIANGLE& t0 = first->lods->triangles[0];
  // All three u values drop by 5, the whole part of 5.2, so 5.2, 6.8 and 6.0 become 0.2, 1.8 and
  // 1.0. One shift for the whole triangle keeps the differences between corners, and so the
  // mapping.
  EXPECT_NEAR(t0.uv[0], 0.2f, 1e-5f);
  EXPECT_NEAR(t0.uv[2], 1.8f, 1e-5f);
  EXPECT_NEAR(t0.uv[4], 1.0f, 1e-5f);
  const GE_TRIANGLE& t1 = first->lods->triangles[1];
  // The shift truncates towards zero: -3.5 gives -3, so v becomes -0.5, 0.9 and 0.1. Rounding down
  // would take off -4 and give 0.5, 1.9 and 1.1 instead.
  EXPECT_NEAR(t1.uv[1], -0.5f, 1e-5f);
  EXPECT_NEAR(t1.uv[3], 0.9f, 1e-5f);
  EXPECT_NEAR(t1.uv[5], 0.1f, 1e-5f);
  // World triangles: flags 1 and the file's colours even for a window.
  EXPECT_EQ(first->lods->triangles[2].flags, 1u);
  EXPECT_EQ(first->lods->triangles[2].colour[0], 0x40102030u);
  // Two segments in one cell: the later one first.
  const GE_OBJECT* cell = w->grid->cells[3].geometry;
  ASSERT_NE(cell, nullptr);
  EXPECT_FLOAT_EQ(cell->radius, 9.0f);
  ASSERT_NE(cell->next, nullptr);
  EXPECT_EQ(cell->next->kind, uint32_t(GE_KIND_SEGMENT));
  // Sprite colour: factor 0.4 + 0.1 = 0.5 on red 200; alpha kept.
  const GE_SPRITE* s = cell->next->lods->sprites;
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->colour[0], 100);
  EXPECT_EQ(s->colour[3], 77);
  // The sprites lie in one array and are also linked in file order.
  EXPECT_EQ(s->next, &cell->next->lods->sprites[1]);
}

TEST_F(GeoFiles, WorldLightingTable) {
  const struct {
    float ambient, sun, expect;
  } rows[] = {{0.25f, 1.0f, 0.4f}, {0.64f, 0.3f, 0.94f}, {0.49f, 0.49f, 0.56f}, {-1.0f, 0.5f, 0.0f}};
  for (const auto& row : rows) {
    GEO_WORLD src = SmallWorld();
    for (int i = 0; i < 3; ++i) {
      src.ambient[i] = row.ambient;
      src.sunColour[i] = row.sun;
    }
    const std::vector<uint8_t> file = geo_WriteWorldFile(src);
    GE_WORLD* w = ge_WorldFromHandle(MakeWorld());
    ASSERT_EQ(ge_WorldLoad(w, file.data(), uint32_t(file.size())), 1u);
    EXPECT_NEAR(w->ambient[1], row.expect, 1e-5f) << row.ambient;
  }
}

TEST_F(GeoFiles, HostileWorldFilesAreRefused) {
  const std::vector<uint8_t> good = geo_WriteWorldFile(SmallWorld());
  GE_WORLD_FILE_HEADER h;
  std::memcpy(&h, good.data(), sizeof h);
  const size_t seg0 = h.segmentOffset;
  // The first segment's record supplies the offsets of its vertices and triangles, which count
  // from the start of the file and not from the record.
  GE_SEGMENT_RECORD s0;
  std::memcpy(&s0, good.data() + seg0, sizeof s0);
  GEO_WORLD big = SmallWorld();
  // Only the first segment is oversized; the other two stay valid, so one bad segment must refuse
  // the whole world.
  big.segments[0].vertices.assign(2001 * 3, 0.0f);
  // The grid row sets 0x10000 by 0x10000 cells, whose product wraps to 0 in 32 bits, so a check on
  // the product alone would pass it. Cell x 2 is one past a grid two cells wide, and normal index
  // 1 one past a single normal. The sprite size is patched 76 bytes on, in the second segment's
  // record, because that segment is the one with sprites.
  const struct {
    const char* what;
    std::function<std::vector<uint8_t>()> make;
  } rows[] = {
      {"truncated", [&] { return std::vector<uint8_t>(good.begin(), good.begin() + long(good.size()) - 3); }},
      {"no grid", [&] { auto f = good; Poke<uint32_t>(&f, 52, 0); return f; }},
      {"grid overflow", [&] { auto f = good; Poke<uint32_t>(&f, h.gridOffset, 0x10000u); Poke<uint32_t>(&f, h.gridOffset + 4, 0x10000u); return f; }},
      {"segment count", [&] { auto f = good; Poke<uint32_t>(&f, 64, 0x20000000u); return f; }},
      {"cell x", [&] { auto f = good; Poke<uint32_t>(&f, seg0 + 4, 2); return f; }},
      {"vertex size", [&] { auto f = good; Poke<uint32_t>(&f, seg0 + 48, 0); return f; }},
      {"sprite size", [&] { auto f = good; Poke<uint32_t>(&f, seg0 + 76 + 72, 36); return f; }},
      {"offset past end", [&] { auto f = good; Poke<uint32_t>(&f, seg0 + 44, uint32_t(good.size()) - 8); return f; }},
      {"layer count 0", [&] { auto f = good; Poke<uint32_t>(&f, s0.triangleOffset + 48, 0); return f; }},
      {"normal index", [&] { auto f = good; Poke<uint32_t>(&f, s0.triangleOffset + 36, 1); return f; }},
      {"NaN sun", [&] { auto f = good; Poke<float>(&f, 32, kNaN); return f; }},
      {"infinite grid origin", [&] { auto f = good; Poke<float>(&f, h.gridOffset + 16, kInf); return f; }},
      {"NaN segment radius", [&] { auto f = good; Poke<float>(&f, seg0 + 12, kNaN); return f; }},
      {"NaN vertex", [&] { auto f = good; Poke<float>(&f, s0.vertexOffset + 8, kNaN); return f; }},
      {"NaN uv", [&] { auto f = good; Poke<float>(&f, s0.triangleOffset + 56 + 32, kNaN); return f; }},
      {"2001 vertices", [&] { return geo_WriteWorldFile(big); }},
  };
  for (const auto& row : rows) {
    LogCapture log;
    const std::vector<uint8_t> f = row.make();
    GE_WORLD* w = ge_WorldFromHandle(MakeWorld());
    EXPECT_EQ(ge_WorldLoad(w, f.data(), uint32_t(f.size())), 0u) << row.what;
    // The grid holds the loaded segments, so a null grid shows that nothing of the refused file
    // stayed attached.
    EXPECT_EQ(w->grid, nullptr) << row.what;
    EXPECT_TRUE(log.contains("ge_WorldLoad")) << row.what;
    // Deleting needs a handle, but only the pointer was kept, so the handle is looked up by slot;
    // slots count from 1. Giving the world back per row keeps the table from filling the fixed
    // pool.
    GE_HANDLE wh = 0;
    for (uint32_t slot = 1; slot <= GE_MAX_WORLDS; ++slot)
      if (ge_State.worlds[slot] == w) wh = ge_State.worldIds[slot];
    ge_WorldDelete(&wh);
  }
}

// A control byte below 0x80 is followed by that number plus one literal bytes; from 0x80 up, the
// low 7 bits plus 3 give how often the next byte repeats, so 0x85 0x0F covers 8 bytes. Each byte
// is XORed into the base: 0x30 with 0xFF gives 0xCF. The result is the number of base bytes
// covered, and a short delta is not an error here, so a caller has to compare it with the size.
TEST(GeoDelta, DecoderTable) {
  const struct {
    std::vector<uint8_t> base, delta, expect;
    uint64_t covered;
  } rows[] = {
      {{0x10, 0x20, 0x30}, {0x02, 0x01, 0x00, 0xFF}, {0x11, 0x20, 0xCF}, 3},
      {std::vector<uint8_t>(8, 0), {0x85, 0x0F}, std::vector<uint8_t>(8, 0x0F), 8},
      {{1, 2, 3, 4}, {0x02, 9, 9, 9}, {8, 11, 10, 4}, 3},                  // one short: size mismatch
      {{1, 2, 3}, {}, {1, 2, 3}, 0},                                       // empty delta
      {{1, 2, 3}, {0x03, 1, 1, 1, 1}, {1, 2, 3}, GE_RLE8_BROKEN},          // literal past the base
      {{1, 2, 3}, {0x81, 5}, {1, 2, 3}, GE_RLE8_BROKEN},                   // run past the base
      {{1, 2, 3}, {0x02, 1}, {1, 2, 3}, GE_RLE8_BROKEN},                   // literal cut short
      {{1, 2, 3}, {0x80}, {1, 2, 3}, GE_RLE8_BROKEN},                      // run without its byte
  };
  for (const auto& row : rows) {
    std::vector<uint8_t> base = row.base;
    EXPECT_EQ(ge_RLE8Decode(base.data(), uint32_t(base.size()), row.delta.data(), uint32_t(row.delta.size())),
              row.covered);
    // In the broken rows the base must come back unchanged, even where the delta still held a byte
    // that could have been applied.
    EXPECT_EQ(base, row.expect);
  }
}

// The run lengths sit around the limits of one repeat packet, which holds 3 to 130 bytes: 2 is too
// short for one, 131 and 400 need more than one.
TEST(GeoDelta, EncoderRoundTrip) {
  // A fixed seed makes every run test the same bytes.
  std::mt19937 rng(7);
  for (size_t run : {2u, 3u, 130u, 131u, 400u}) {
    std::vector<uint8_t> base(1000), variant(1000);
    for (auto& b : base) b = uint8_t(rng());
    variant = base;
    // XOR with one constant turns this stretch into a true run in the delta although the base is
    // random.
    for (size_t i = 100; i < 100 + run; ++i) variant[i] ^= 0x5A;
    // Sixty random bytes give a stretch with hardly any repeats, which has to travel as literals.
    for (size_t i = 700; i < 760; ++i) variant[i] = uint8_t(rng());
    const std::vector<uint8_t> delta = geo_RLE8Encode(base, variant);
    std::vector<uint8_t> out = base;
    // Covering all 1000 bytes means that unchanged stretches are encoded too, as runs of zero.
    ASSERT_EQ(ge_RLE8Decode(out.data(), uint32_t(out.size()), delta.data(), uint32_t(delta.size())), 1000u);
    EXPECT_EQ(out, variant) << run;
    // The literals cost about 60 bytes and the runs two bytes for up to 130, so a working encoder
    // stays well below this; one that missed the runs would come out near 1000.
    EXPECT_LT(delta.size(), 200u);
  }
}

}  // namespace
