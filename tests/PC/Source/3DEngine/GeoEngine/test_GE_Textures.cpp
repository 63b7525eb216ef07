// Textures of loaded geometry: the slot tables at their limits, the memory
// factor on the display's texture budget, alpha marks of triangles and
// sprites, the per-variant texture folders of worlds, the shadow texture,
// resets and per-owner release, through the package loaders.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "PC/Source/3DEngine/GeoEngine/GE_PixelFormat.h"
#include "PC/Source/3DEngine/GeoEngine/GE_Textures.h"
#include "PC/Source/3DEngine/GeoEngine/PI_Package.h"
#include "PC/Source/Basic/ZPK310_PakFileHandler.h"
#include "PC/Source/Draw/_tga.h"
#include "PC/Source/Main/main_Files.h"
#include "Source/g_Memory.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TextureScene.h"
#include "tools/databuild/GeoFileWriter.h"
#include "tools/pack/PackTool.h"

namespace {

typedef std::map<std::string, std::vector<uint8_t>> Files;

// A level of one triangle per texture number in numbers.
GEO_LEVEL Triangles(const std::vector<uint32_t>& numbers, uint32_t flags = 1) {
  // One triangle's worth of vertices serves them all. Texture numbers count from 1 in the list of
  // names, and 0 stands for no texture.
  GEO_LEVEL l;
  l.vertices = {0, 0, 0, 1, 0, 0, 0, 0, 1};
  l.normals = {0, 1, 0};
  for (uint32_t n : numbers) {
    GEO_TRIANGLE t{};
    t.vertex[1] = 1;
    t.vertex[2] = 2;
    t.texture = n;
    t.flags = flags;
    l.triangles.push_back(t);
  }
  // The bounds are worked out last because they depend on the finished geometry.
  geo_LevelBounds(&l);
  return l;
}

std::vector<uint8_t> Tga(uint32_t mode, uint32_t w, uint32_t h, bool magentaFirst = false) {
  Image im{};
  // Four bytes a pixel are enough for every format used here. All bytes are 1, so the pixels of an
  // indexed image point at entry 1 and not at the key colour in entry 0.
  std::vector<uint8_t> pixels(size_t(w) * h * 4, 1), palette(256 * 3, 60);
  im.format = mode;
  im.ulWidth = w;
  im.ulHeight = h;
  im.pitch = w * image_BytesPerPixel(mode);
  im.pixels = pixels.data();
  if (mode == IMAGE_INDEXED8) {
    if (magentaFirst) palette[0] = 255, palette[1] = 0, palette[2] = 255;
    im.palette = palette.data();
    im.entries = 16;
  }
  // The encoder hands back a block that the caller must release with mem_Free, so the bytes are
  // copied out first. The image itself points into the local vectors and must not be freed.
  void* data = nullptr;
  uint32_t size = 0;
  EXPECT_EQ(tga_Encode(&im, nullptr, &data, &size), 1);
  std::vector<uint8_t> out(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
  mem_Free(data);
  return out;
}

class GeoTextures : public TextureTest {
 protected:
  void SetUp() override {
    TextureTest::SetUp();
    folder_ = test_MakeTempFolder("kt_geotex_");
  }
  void TearDown() override {
    // The textures are reset while the base fixture is still up, and the base is torn down last.
    ge_TexturesReset();
    // With an error code remove_all does not throw, so a file that is still open cannot end the
    // test run from here.
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
    TextureTest::TearDown();
  }
  // Creates the package, opens it for writing and adds the files under their map keys. The writer
  // is gone when the function returns, before a loader opens the path.
  std::string Make(const std::string& name, const Files& files) {
    const std::string path = (folder_ / name).string();
    pack_Create(path.c_str(), 64, stderr);
    ZPK310_PakFileHandler writer;
    pack_Open(&writer, path.c_str(), false, stderr);
    for (const auto& f : files)
      writer.WriteFileEx(f.first.c_str(), f.second.data(), uint32_t(f.second.size()), 0x21, 0);
    return path;
  }
  // A single-object package of level with its texture files.
  std::string ObjectPackage(const std::string& name, const GEO_LEVEL& level, const std::vector<std::string>& names,
                            Files textures) {
    // The map came by value, so these two entries do not reach the caller's set. The name in the
    // table must equal the key of the object file, or the loader would look for a file that is not
    // there.
    textures["index.toc"] = geo_WriteTable({geo_TableNamed(PTOC_SINGLE, "o.xo")});
    textures["o.xo"] = geo_WriteObjectFile(level, names);
    return Make(name, textures);
  }
  // A world package of one cell with the light variants 1..4 all alike.
  std::string WorldPackage(const std::string& name, const GEO_LEVEL& segment, const std::vector<std::string>& names,
                           Files textures) {
    GEO_WORLD world{};
    for (int i = 0; i < 3; ++i) world.ambient[i] = world.sunColour[i] = 0.5f;
    // The grid has a single cell, which is why the world carries exactly one segment.
    world.grid = GE_GRID_RECORD{1, 1, 100.0f, 100.0f, {0, 0, 0}, {0, 0, 0}};
    world.segments = {segment};
    world.textureNames = names;
    // Variant 1 is stored whole and the others as differences from it. Encoding day against itself
    // gives variants with equal content, so any difference a test sees comes from the texture
    // folders.
    const std::vector<uint8_t> day = geo_WriteWorldFile(world);
    textures["01.XW"] = day;
    for (const char* delta : {"02.XW", "03.XW", "04.XW"}) textures[delta] = geo_RLE8Encode(day, day);
    return Make(name, textures);
  }
  std::filesystem::path folder_;
};

// An object of the pool with one level whose triangles carry the handles.
GE_OBJECT* ObjectWithHandles(uint32_t first, uint32_t count, uint32_t sprites = 0) {
  // The handles are plain numbers counting up from first and need not belong to real textures:
  // ge_InitObject gives out slots by value. The level is hung on the object, which owns it from
  // then on.
  GE_HANDLE h = 0;
  EXPECT_EQ(ge_ObjectCreate(&h), 1u);
  GE_OBJECT* o = ge_ObjectValid(h);
  GE_OBJECT_DATA* d = ge_ObjectDataAlloc(3, 1, count, sprites);
  for (uint32_t i = 0; i < count; ++i) d->triangles[i].texture = first + i;
  for (uint32_t i = 0; i < sprites; ++i) d->sprites[i].texture = first + i;
  d->spriteCount = sprites;
  o->lods = d;
  return o;
}

TEST_F(GeoTextures, ObjectSlotTableBoundary) {
  // Entry 0 is "no texture": 149 distinct textures fill the 150 entries,
  // the 149th gets its slot and the call reports the full table.
  GE_OBJECT* full = ObjectWithHandles(1000, 149);
  {
    LogCapture log;
    EXPECT_EQ(ge_InitObject(full), 0u);
    EXPECT_TRUE(log.contains("ge_InitObject: Too Many Textures."));
  }
  // The result was 0 although everything was stored: handle 1000 + 148 = 1148 is in slot 149, the
  // last one. A result of 0 therefore does not mean that nothing changed.
  EXPECT_EQ(full->lods->triangles[148].textureSlot, 149u);
  EXPECT_EQ(ge_State.objectTextures.handles[149], 1148u);
  EXPECT_EQ(ge_State.objectTextures.count, 150u);
  // One more new texture: refused before anything is stored.
  GE_OBJECT* more = ObjectWithHandles(5000, 1);
  EXPECT_EQ(ge_InitObject(more), 0u);
  EXPECT_EQ(ge_State.objectTextures.count, 150u);
  // A refused triangle keeps slot 0, the entry for no texture.
  EXPECT_EQ(more->lods->triangles[0].textureSlot, 0u);

  // The world table: 249 distinct sprite textures, silently.
  GE_OBJECT* sprites = ObjectWithHandles(7000, 0, 249);
  // Emptying the tables leaves a count of 1, since entry 0 stays in place.
  ge_TexturesFree();
  EXPECT_EQ(ge_State.objectTextures.count, 1u);
  LogCapture log;
  EXPECT_EQ(ge_InitObject(sprites), 0u);
  // Sprites of an object use the world table, not the object table: 249 textures and entry 0 make
  // 250, and the call again returns 0 on filling it.
  EXPECT_EQ(ge_State.worldTextures.count, 250u);
  EXPECT_EQ(sprites->lods->sprites[248].textureSlot, 249u);
  GE_OBJECT* another = ObjectWithHandles(9000, 0, 1);
  EXPECT_EQ(ge_InitObject(another), 0u);
  EXPECT_EQ(ge_State.worldTextures.count, 250u);
  EXPECT_FALSE(log.contains("Too Many"));
  // Untextured triangles share slot 0; a known texture keeps its slot.
  ge_TexturesFree();
  GE_OBJECT* mixed = ObjectWithHandles(0, 3);
  // The handles were 0, 1, 2 and are now 0, 1, 1, so the last two triangles must end up in the
  // same slot.
  mixed->lods->triangles[2].texture = 1;
  EXPECT_EQ(ge_InitObject(mixed), 1u);
  EXPECT_EQ(mixed->lods->triangles[0].textureSlot, 0u);
  EXPECT_EQ(mixed->lods->triangles[1].textureSlot, 1u);
  EXPECT_EQ(mixed->lods->triangles[2].textureSlot, 1u);
}

TEST_F(GeoTextures, InitObjectRefusals) {
  LogCapture log;
  EXPECT_EQ(ge_InitObject(nullptr), 0u);
  GE_HANDLE h = 0;
  ASSERT_EQ(ge_ObjectCreate(&h), 1u);
  // A newly created object has no level yet, so there is nothing to give slots to.
  EXPECT_EQ(ge_InitObject(ge_ObjectValid(h)), 0u);
  EXPECT_TRUE(log.contains("ge_InitObject: pObject->pObjectData==NULL"));
  EXPECT_EQ(ge_ObjectLoadTextures(nullptr, h, "textures"), 0u);
  EXPECT_TRUE(log.contains("NULL pointer passed to function"));
}

TEST_F(GeoTextures, MemoryFactorOnTheTextureBudget) {
  // What the display mode itself takes of the budget.
  hostdd_TestSetVideoBudget(64u << 20, 64u << 20);
  OpenDisplay();
  uint32_t memory = 0;
  ASSERT_EQ(drender_GetTextureMemory(&memory), 1u);
  // The mode's own use is what is missing from the 64 MB. Adding it to each row's figure below
  // makes the memory left for textures exactly that figure, whatever the mode takes.
  const uint64_t display = (64u << 20) - memory;
  drender_Exit();

  struct Row {
    uint32_t memory;
    uint32_t highDetail;
    float setting;
    uint32_t side;  // of a 256 x 256 image
    bool warning;
  };
  // High detail needs more memory for the same factor: 1500000 bytes give side 32 without it but
  // side 1 with it. A warning does not always mean the smallest size, as 1400000 still gives 32.
  // With plenty of memory the setting alone counts: 0.25 x 256 = 64.
  const Row rows[] = {{1500000, 0, 1.0f, 32, false},  {900000, 0, 1.0f, 1, true},     {1400000, 0, 1.0f, 32, true},
                      {3000000, 1, 1.0f, 32, false},  {1500000, 1, 1.0f, 1, true},    {60000000, 0, 1.0f, 256, false},
                      {60000000, 0, 0.25f, 64, false}};
  for (const Row& r : rows) {
    hostdd_TestSetVideoBudget(display + r.memory, display + r.memory);
    OpenDisplay();
    ASSERT_EQ(drender_GetTextureMemory(&memory), 1u);
    ASSERT_EQ(memory, r.memory);
    ge_Settings.highDetail = r.highDetail;
    LogCapture log;
    // The second argument is the name put in front of the warning. The factor is tested through
    // the size it leads to: rounding down, side 32 stands for any factor from 0.125 to just under
    // 0.25.
    const float scale = ge_TextureMemoryScale(r.setting, "ge_ObjectCreateTextures");
    uint32_t w = 0, h = 0;
    ASSERT_EQ(ge_TextureSize(256, 256, scale, GE_ROUND_DOWN, &w, &h), 1u);
    EXPECT_EQ(w, r.side) << r.memory << " high " << r.highDetail;
    EXPECT_EQ(log.contains("ge_ObjectCreateTextures: Not enough videomemory."), r.warning) << r.memory;
    // The display is closed so that the next row's budget counts from a fresh start; after the
    // last row it stays closed for the check below.
    drender_Exit();
  }
  // Without a display mode the setting is used as it stands.
  EXPECT_FLOAT_EQ(ge_TextureMemoryScale(0.7f, "ge_ObjectCreateTextures"), 0.7f);
}

TEST_F(GeoTextures, ObjectTexturesAndAlphaMarks) {
  // Turned on before the display opens so that the indexed image can be loaded as a palette
  // texture.
  hostdd_TestEnablePaletteTextures(true);
  OpenDisplay();
  const Files textures = {{"textures\\plain.tga", Tga(IMAGE_BGR24, 32, 32)},
                          {"textures\\keyed.tga", Tga(IMAGE_INDEXED8, 16, 16, true)},
                          {"textures\\alpha.tga", Tga(IMAGE_ABGR32, 16, 16)}};
  const std::string path = ObjectPackage("o.pko", Triangles({1, 2, 3, 0}), {"plain.tga", "keyed.tga", "alpha.tga"},
                                         textures);
  GE_HANDLE h = 0;
  LogCapture log;
  ASSERT_EQ(pi_LoadObject(path.c_str(), nullptr, &h), 1u) << ::testing::PrintToString(log.all());
  const GE_TRIANGLE* t = ge_ObjectValid(h)->lods->triangles;
  // The flags in the file were 1 and are replaced according to the texture: the 24-bit image is
  // opaque, while the magenta-keyed palette and the 32-bit image count as alpha.
  EXPECT_EQ(t[0].flags, uint32_t(GE_TRI_OPAQUE));
  EXPECT_EQ(t[1].flags, uint32_t(GE_TRI_ALPHA));
  EXPECT_EQ(t[2].flags, uint32_t(GE_TRI_ALPHA));
  EXPECT_EQ(t[3].texture, 0u);
  EXPECT_EQ(t[0].texture, drender_FindTexture("textures\\plain.tga"));
  EXPECT_NE(t[0].texture, 0u);
  EXPECT_EQ(t[0].textureSlot, 1u);
  EXPECT_EQ(t[1].textureSlot, 2u);
  EXPECT_EQ(t[2].textureSlot, 3u);
  EXPECT_EQ(t[3].textureSlot, 0u);
  // A second load shares the textures by path: no new texture, same slots.
  const uint32_t textureCount = drender_TextureCount();
  GE_HANDLE h2 = 0;
  ASSERT_EQ(pi_LoadObject(path.c_str(), nullptr, &h2), 1u);
  const GE_TRIANGLE* t2 = ge_ObjectValid(h2)->lods->triangles;
  EXPECT_EQ(drender_TextureCount(), textureCount);
  EXPECT_EQ(t2[1].texture, t[1].texture);
  // This time the texture was already there and was not read from its file, so the alpha mark has
  // to come from the existing texture.
  EXPECT_EQ(t2[1].flags, uint32_t(GE_TRI_ALPHA));
  EXPECT_EQ(t2[2].textureSlot, 3u);
  // Entry 0 and three textures; the second object added none.
  EXPECT_EQ(ge_State.objectTextures.count, 4u);
  // A directory ending in a backslash gets no second one.
  GE_OBJECT* o = ge_ObjectValid(h2);
  ZPK310_PakFileHandler pack;
  ASSERT_EQ(pack_OpenWithRoot(&pack, path.c_str()), 1u);
  // A doubled backslash would make a different path, which would miss both the registered textures
  // and the files in the package.
  EXPECT_EQ(ge_ObjectCreateTextures(&pack, o, "textures\\"), 1u);
  EXPECT_EQ(drender_TextureCount(), textureCount);
  // A texture number beyond the level's names is refused, not read.
  o->lods->triangles[0].textureNumber = 9;
  // The level has three names, so 9 is out of range. A separate log keeps earlier messages out of
  // the check.
  LogCapture refused;
  EXPECT_EQ(ge_ObjectCreateTextures(&pack, o, "textures"), 0u);
  EXPECT_TRUE(refused.contains("ge_ObjectCreateTextures: texture number out of range"));
}

TEST_F(GeoTextures, MissingObjectTextureLeavesNoObject) {
  OpenDisplay();
  const std::string path =
      ObjectPackage("o.pko", Triangles({1, 2}), {"plain.tga", "gone.tga"}, {{"textures\\plain.tga", Tga(2, 8, 8)}});
  // The first texture exists and the second does not, so the load fails half way. The handle
  // starts at 77 to show that it is cleared, and the object made by then must be gone from the
  // count.
  GE_HANDLE h = 77;
  LogCapture log;
  EXPECT_EQ(pi_LoadObject(path.c_str(), nullptr, &h), 0u);
  EXPECT_EQ(h, 0u);
  EXPECT_EQ(ge_State.objectCount, 0u);
  EXPECT_TRUE(log.contains("Error loading textures for object : "));
}

TEST_F(GeoTextures, WorldVariantFoldersSpritesAndShadow) {
  hostdd_TestEnablePaletteTextures(true);
  OpenDisplay();
  GEO_LEVEL segment = Triangles({1, 2});
  // The sprites name the textures in the opposite order to the triangles, so sprite 0 shares a
  // texture with triangle 1. Equal slots below therefore come from the texture and not from the
  // position.
  for (uint32_t n : {2u, 1u}) {
    GE_SPRITE_RECORD s{};
    s.size[0] = s.size[1] = 1.0f;
    s.colour[3] = 255;
    s.textureNumber = n;
    segment.sprites.push_back(s);
  }
  // x.tga exists twice with different sizes, so the width tells which folder it came from.
  const Files textures = {{"Textures\\02\\x.tga", Tga(IMAGE_BGR24, 16, 16)},
                          {"Textures\\x.tga", Tga(IMAGE_BGR24, 32, 32)},
                          {"Textures\\tree.tga", Tga(IMAGE_INDEXED8, 16, 16, true)}};
  const std::string path = WorldPackage("w.pkt", segment, {"x.tga", "tree.tga"}, textures);
  struct Row {
    uint32_t light, side;
  };
  // Variant 2 has its own folder and gets the 16-pixel image. Variants 3 and 1 have none here and
  // fall back to the common one with 32.
  for (const Row& r : {Row{2, 16}, Row{3, 32}, Row{1, 32}}) {
    // World textures are registered by bare name, without the variant's folder. Without a reset
    // the next variant would find x.tga already loaded and keep the previous size.
    ge_TexturesReset();
    EXPECT_EQ(ge_GetShadowTexture(), 0u);
    GE_HANDLE w = 0;
    LogCapture log;
    ASSERT_EQ(pi_LoadWorld(path.c_str(), r.light, &w), 1u) << ::testing::PrintToString(log.all());
    const GE_OBJECT* o = ge_WorldFromHandle(w)->grid->cells[0].geometry;
    ASSERT_NE(o, nullptr);
    uint32_t width = 0;
    drender_GetTextureInfo(o->lods->triangles[0].texture, &width, nullptr, nullptr);
    EXPECT_EQ(width, r.side) << "light " << r.light;
    EXPECT_EQ(o->lods->triangles[0].texture, drender_FindTexture("x.tga"));
    EXPECT_EQ(o->lods->triangles[0].flags, uint32_t(GE_TRI_OPAQUE));
    EXPECT_EQ(o->lods->triangles[1].flags, uint32_t(GE_TRI_ALPHA));
    EXPECT_EQ(o->lods->sprites[0].flags, uint32_t(GE_TRI_ALPHA));
    // An opaque sprite is left with no flags at all, whereas an opaque triangle carries
    // GE_TRI_OPAQUE.
    EXPECT_EQ(o->lods->sprites[1].flags, 0u);
    EXPECT_EQ(o->lods->sprites[0].texture, o->lods->triangles[1].texture);
    EXPECT_EQ(o->lods->sprites[0].textureSlot, o->lods->triangles[1].textureSlot);
    // The shadow texture comes into being with the loading of a world. Deleting the world does not
    // remove it, so the checks after the loop can still read it.
    EXPECT_NE(ge_GetShadowTexture(), 0u);
    ge_WorldDelete(&w);
  }
  // The shadow: 64 x 64, black, alpha rising over the first 16 rows.
  const uint32_t shadow = ge_GetShadowTexture();
  uint32_t w = 0, h = 0;
  ASSERT_EQ(drender_GetTextureInfo(shadow, &w, &h, nullptr), 1u);
  EXPECT_EQ(w, 64u);
  EXPECT_EQ(h, 64u);
  const std::vector<uint32_t> pixels = TopPixels(shadow, 2);
  ASSERT_EQ(pixels.size(), 64u * 64u);
  // One alpha value for each of rows 0 to 15 and a last one for all rows from 16 on. Times 4096 it
  // lands in the top four bits with the colour bits zero: row 3 reads 0x1000 and row 16 onwards
  // 0xF000.
  const uint32_t alphas[17] = {0, 0, 0, 1, 3, 5, 6, 7, 9, 10, 11, 12, 12, 13, 14, 14, 15};
  for (uint32_t y = 0; y < 64; ++y) {
    EXPECT_EQ(pixels[y * 64], alphas[y < 16 ? y : 16] * 4096u) << "row " << y;
    EXPECT_EQ(pixels[y * 64 + 63], pixels[y * 64]) << "row " << y;
  }
  // A further world's textures replace the shadow; the old one is gone.
  GE_HANDLE again = 0;
  // Here there is no reset before the load, so the old shadow has to be released by the load
  // itself.
  ASSERT_EQ(pi_LoadWorld(path.c_str(), 1, &again), 1u);
  EXPECT_NE(ge_GetShadowTexture(), shadow);
  EXPECT_EQ(drender_GetTexture(shadow), nullptr);
  // Freeing the tables leaves the shadow; a reset forgets it.
  ge_TexturesFree();
  EXPECT_NE(drender_GetTexture(ge_GetShadowTexture()), nullptr);
  EXPECT_EQ(ge_State.worldTextures.count, 1u);
  ge_TexturesReset();
  EXPECT_EQ(ge_GetShadowTexture(), 0u);
  EXPECT_EQ(drender_TextureCount(), 0u);
}

TEST_F(GeoTextures, MissingWorldTextureLeavesNoWorld) {
  OpenDisplay();
  // No folder holds gone.tga, so the search fails for the variant as well as for the common
  // folder.
  const std::string path = WorldPackage("w.pkt", Triangles({1}), {"gone.tga"}, {});
  GE_HANDLE w = 77;
  LogCapture log;
  EXPECT_EQ(pi_LoadWorld(path.c_str(), 2, &w), 0u);
  // As with objects, a failed load clears the handle and leaves no half-built world in the count.
  EXPECT_EQ(w, 0u);
  EXPECT_EQ(ge_State.worldCount, 0u);
  EXPECT_TRUE(log.contains("Called by module ->"));
}

TEST_F(GeoTextures, FreeingOneCarKeepsTheOthers) {
  OpenDisplay();
  const Files car1 = {{"textures\\car1.tga", Tga(2, 8, 8)}, {"textures\\wheel.tga", Tga(2, 8, 8)}};
  const Files car2 = {{"textures\\car2.tga", Tga(2, 8, 8)}, {"textures\\wheel.tga", Tga(2, 8, 8)}};
  const std::string p1 = ObjectPackage("c1.pko", Triangles({1, 2}), {"car1.tga", "wheel.tga"}, car1);
  const std::string p2 = ObjectPackage("c2.pko", Triangles({1, 2}), {"car2.tga", "wheel.tga"}, car2);
  const std::string track = WorldPackage("w.pkt", Triangles({1}), {"road.tga"}, {{"Textures\\road.tga", Tga(2, 8, 8)}});
  GE_HANDLE world = 0, a = 0, b = 0;
  ASSERT_EQ(pi_LoadWorld(track.c_str(), 1, &world), 1u);
  // Textures are booked to the owner set at the time of loading, so the owner changes before each
  // car. The wheel is first loaded for owner 1 and then found again by path for owner 2.
  drender_SetTextureOwner(1);
  ASSERT_EQ(pi_LoadObject(p1.c_str(), nullptr, &a), 1u);
  drender_SetTextureOwner(2);
  ASSERT_EQ(pi_LoadObject(p2.c_str(), nullptr, &b), 1u);
  // Back to 0, so that later textures are not booked to the second car.
  drender_SetTextureOwner(0);
  const GE_TRIANGLE* tb = ge_ObjectValid(b)->lods->triangles;
  // The handle is looked up now because the name cannot be found any more once the texture is
  // freed.
  const uint32_t car1Texture = drender_FindTexture("textures\\car1.tga");
  // The object goes before its textures, so no triangle of it is left pointing at a freed one.
  ge_ObjectDelete(&a);
  EXPECT_EQ(ge_TexturesFreeOwner(1), 1u);
  EXPECT_EQ(drender_GetTexture(car1Texture), nullptr);
  EXPECT_NE(drender_GetTexture(tb[0].texture), nullptr);
  EXPECT_NE(drender_GetTexture(tb[1].texture), nullptr);  // the shared wheel
  EXPECT_NE(drender_FindTexture("road.tga"), 0u);
  // The entry is cleared in place and the table is not closed up, because the other car's
  // triangles hold slot numbers that would otherwise point at the wrong textures.
  EXPECT_EQ(ge_State.objectTextures.handles[1], 0u);  // car1's entry, free again
  // The next new texture takes the freed entry.
  GE_OBJECT* next = ObjectWithHandles(4242, 1);
  ASSERT_EQ(ge_InitObject(next), 1u);
  // Slot 1 is filled again before the table grows, so loading and freeing cars in turn does not
  // use up its entries.
  EXPECT_EQ(next->lods->triangles[0].textureSlot, 1u);
}

}  // namespace
