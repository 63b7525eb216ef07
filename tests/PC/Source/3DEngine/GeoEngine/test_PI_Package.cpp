// Object packages and world packages: the table checks, the composite
// walk, light variants through their deltas, and failed loads that leave
// no object or world behind.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <map>

#include "PC/Source/3DEngine/GeoEngine/PI_Package.h"
#include "PC/Source/Basic/ZPK310_PakFileHandler.h"
#include "tests/support/GeoTestLevels.h"
#include "tests/support/EngineScene.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempFolder.h"
#include "tools/databuild/GeoFileWriter.h"
#include "tools/pack/PackTool.h"

namespace {

// Entry name to contents. The map is sorted, so entries are written in name order, not in the
// order a test lists them.
typedef std::map<std::string, std::vector<uint8_t>> Files;

class Packages : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    folder_ = test_MakeTempFolder("kt_geopack_");
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
    EngineTest::TearDown();
  }
  // Writes the files into a new package and returns its path. The writer is a local, so it is gone
  // before the caller loads the package. Results of the pack calls are not checked here; a failure
  // would show up in the load.
  std::string Make(const char* name, const Files& files) {
    const std::string path = (folder_ / name).string();
    pack_Create(path.c_str(), 64, stderr);
    ZPK310_PakFileHandler writer;
    pack_Open(&writer, path.c_str(), false, stderr);
    for (const auto& f : files)
      writer.WriteFileEx(f.first.c_str(), f.second.data(), uint32_t(f.second.size()), 0x21, 0);
    return path;
  }
  std::filesystem::path folder_;
};

uint32_t LodCount(const GE_OBJECT* o) {
  uint32_t n = 0;
  for (const GE_OBJECT_DATA* d = o->lods; d; d = d->next) ++n;
  return n;
}

TEST(PackageTable, ChecksTable) {
  const std::vector<uint8_t> good = geo_WriteTable({geo_TableNamed(PTOC_SINGLE, "car.xo")});
  uint32_t count = 0;
  EXPECT_EQ(pi_CheckTable(good.data(), uint32_t(good.size()), &count), PTOC_SOUND);
  EXPECT_EQ(count, 1u);
  // Copies the sound table and overwrites four bytes, so a row differs from it in one field:
  // offset 0 is the tag, offset 4 the entry count.
  auto with = [&](size_t at, uint32_t value) {
    auto t = good;
    std::memcpy(t.data() + at, &value, 4);
    return t;
  };
  auto flipped = good;
  // One changed bit past the tag and count leaves both of them right, so the checksum is what has
  // to catch it.
  flipped[20] ^= 1;
  // In the wrapping row, 54 x 1272582903 is 16 x 2^32 + 26. A product kept in 32 bits would be 26,
  // which looks as if it fits the one-entry table, so the size check must not wrap.
  const struct {
    std::vector<uint8_t> table;
    PTOC_FAULT fault;
  } rows[] = {
      {with(0, 0x434F5451u), PTOC_HEADER_ERROR},
      {std::vector<uint8_t>(good.begin(), good.begin() + 10), PTOC_SIZE_ERROR},
      {with(4, 0), PTOC_SIZE_ERROR},
      {with(4, 0x4BDA12F7u), PTOC_SIZE_ERROR},  // 54 x count wraps in 32 bits
      {with(4, 2), PTOC_SIZE_ERROR},
      {flipped, PTOC_CRC_ERROR},
  };
  for (const auto& row : rows) EXPECT_EQ(pi_CheckTable(row.table.data(), uint32_t(row.table.size()), &count), row.fault);
}

// The order of the table entries carries the structure. Objects after the head become levels of
// the parent, the frame entry opens a child at the given position, and the objects after it become
// levels of that child. The first level has no distance here; the second ones switch at 40 and 25.
TEST_F(Packages, CompositeWithLevelsAndAChild) {
  const float pos[3] = {0, 1, 2}, fwd[3] = {0, 0, 1}, up[3] = {0, 1, 0};
  const std::string path = Make("car.pko", {
      {"index.toc", geo_WriteTable({geo_TableNamed(PTOC_COMPOSITE, "car"), geo_TableNamed(PTOC_OBJECT, "body.xo"),
                                    geo_TableNamed(PTOC_OBJECT, "body2.xo", 40.0f), geo_TableFrame(pos, fwd, up),
                                    geo_TableNamed(PTOC_OBJECT, "wing.xo"),
                                    geo_TableNamed(PTOC_OBJECT, "wing2.xo", 25.0f)})},
      {"body.xo", geo_WriteObjectFile(geotest_Triangle(2), {})},
      {"body2.xo", geo_WriteObjectFile(geotest_Triangle(2), {})},
      {"wing.xo", geo_WriteObjectFile(geotest_Triangle(1), {})},
      {"wing2.xo", geo_WriteObjectFile(geotest_Triangle(1), {})},
  });
  GE_HANDLE h = 0;
  LogCapture log;
  ASSERT_EQ(pi_LoadObject(path.c_str(), nullptr, &h), 1u) << ::testing::PrintToString(log.all());
  const GE_OBJECT* o = ge_ObjectValid(h);
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(LodCount(o), 2u);
  EXPECT_FLOAT_EQ(o->lods->next->distance, 40.0f);
  ASSERT_NE(o->firstChild, nullptr);
  EXPECT_EQ(LodCount(o->firstChild), 2u);
  EXPECT_FLOAT_EQ(o->firstChild->lods->next->distance, 25.0f);
  EXPECT_FLOAT_EQ(o->firstChild->matrix.position[2], 2.0f);
  // Four object files were read, but just the parent and the child may remain as objects; the
  // further levels are merged into them.
  EXPECT_EQ(ge_State.objectCount, 2u);
}

TEST_F(Packages, FailedLoadsLeaveNothing) {
  const Files objects = {{"body.xo", geo_WriteObjectFile(geotest_Triangle(2), {})}};
  // Adds a table to a copy of the shared files. Since body.xo is the one object packed, any other
  // name in a table is a missing file.
  auto table = [&](std::vector<PTOC_ENTRY> entries) {
    Files f = objects;
    f["index.toc"] = geo_WriteTable(entries);
    return f;
  };
  const float z[3] = {0, 0, 0}, fwd[3] = {0, 0, 1}, up[3] = {0, 1, 0};
  // Failure and an empty result are different things: a table with no parts to load, or with
  // another head kind, returns 1 and still gives handle 0.
  const struct {
    const char* what;
    Files files;
    uint32_t result;
    const char* message;
  } rows[] = {
      {"missing second level",
       table({geo_TableNamed(PTOC_COMPOSITE, "car"), geo_TableNamed(PTOC_OBJECT, "body.xo"),
              geo_TableNamed(PTOC_OBJECT, "gone.xo", 9.0f)}),
       0, "Error loading object : "},
      {"part before any object",
       table({geo_TableNamed(PTOC_COMPOSITE, "car"), geo_TableFrame(z, fwd, up), geo_TableNamed(PTOC_OBJECT, "body.xo")}),
       0, "Error loading object : "},
      {"head only", table({geo_TableNamed(PTOC_COMPOSITE, "car")}), 1, nullptr},
      {"other head kind", table({geo_TableNamed(5, "car")}), 1, nullptr},
      {"corrupt table", {{"index.toc", {'P', 'T', 'O', 'X', 0, 0, 0, 0, 0, 0, 0, 0}}}, 0,
       "index.toc is corrupt in package (header error): "},
      {"single object file missing", table({geo_TableNamed(PTOC_SINGLE, "nothing.xo")}), 0, "Error loading object : "},
  };
  int n = 0;
  for (const auto& row : rows) {
    LogCapture log;
    const std::string path = Make((std::to_string(n++) + ".pko").c_str(), row.files);
    // Starts from a value that is not zero, so the check for 0 proves that the load wrote the
    // handle, in the rows that succeed as well.
    GE_HANDLE h = 77;
    EXPECT_EQ(pi_LoadObject(path.c_str(), nullptr, &h), row.result) << row.what;
    EXPECT_EQ(h, 0u) << row.what;
    // Matters most for the missing second level: body.xo comes first in that table, so the load
    // has to undo work already done.
    EXPECT_EQ(ge_State.objectCount, 0u) << row.what;
    if (row.message) {
      EXPECT_TRUE(log.contains(row.message)) << row.what;
    }
  }
}

TEST_F(Packages, WorldLightVariants) {
  GEO_WORLD world{};
  for (int i = 0; i < 3; ++i) {
    world.ambient[i] = 0.25f;
    world.sunColour[i] = 1.0f;
  }
  world.grid = GE_GRID_RECORD{1, 1, 100.0f, 100.0f, {0, 0, 0}, {0, 0, 0}};
  world.segments = {geotest_Triangle(5)};
  const std::vector<uint8_t> day = geo_WriteWorldFile(world);
  for (int i = 0; i < 3; ++i) world.ambient[i] = 0.04f;
  const std::vector<uint8_t> night = geo_WriteWorldFile(world);
  std::vector<uint8_t> shortDelta = geo_RLE8Encode(day, night);
  shortDelta.push_back(0x00);  // one literal byte past the end of the base
  // The light number picks the entry. 01.XW is a complete world file and serves as the base; 03.XW
  // and 04.XW hold deltas against it, so they cannot be read without it. 02.XW is present but
  // empty.
  const std::string path = Make("world.pkt", {{"01.XW", day}, {"04.XW", geo_RLE8Encode(day, night)}, {"03.XW", shortDelta}, {"02.XW", {}}});
  GE_HANDLE h = 0;
  ASSERT_EQ(pi_LoadWorld(path.c_str(), 1, &h), 1u);
  // The loaded value is not the stored one. Both checks fit 0.8 times the square root: 0.25 gives
  // 0.8 x 0.5 = 0.4, and 0.04 gives 0.8 x 0.2 = 0.16.
  EXPECT_NEAR(ge_WorldFromHandle(h)->ambient[0], 0.4f, 1e-6f);
  ASSERT_EQ(pi_LoadWorld(path.c_str(), 4, &h), 1u);
  EXPECT_NEAR(ge_WorldFromHandle(h)->ambient[0], 0.16f, 1e-6f);
  EXPECT_EQ(ge_State.worldCount, 2u);
  const struct {
    uint32_t light;
    const char* message;
  } rows[] = {{5, "pi_LoadWorld, ulLight must be [1,4]"},
              {0, "pi_LoadWorld, ulLight must be [1,4]"},
              {3, "RLE8 decompression failed, size mismatch"},
              {2, "Called by module ->"}};
  for (const auto& row : rows) {
    LogCapture log;
    GE_HANDLE f = 9;
    EXPECT_EQ(pi_LoadWorld(path.c_str(), row.light, &f), 0u) << row.light;
    EXPECT_EQ(f, 0u);
    EXPECT_TRUE(log.contains(row.message)) << row.light;
    // The two worlds loaded above must stay, and a failed variant must not add a third.
    EXPECT_EQ(ge_State.worldCount, 2u);
  }
}

}  // namespace
