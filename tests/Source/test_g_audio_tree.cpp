// The sound-node tree and its ".aut" files: parsing the writer's files,
// refusing broken ones, path lookup, categories, distances and variants.
#include "Source/g_audio_tree.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "PC/Source/Sound/sdr.h"
#include "Source/g_audio_tweak.h"
#include "tests/support/LogCapture.h"
#include "tests/support/SounderStub.h"
#include "tools/databuild/AutWrite.h"

namespace {

// Counts the loads the tree hands the driver.
class Loads final : public SOUNDER_STUB {
 public:
  // ids, minimum and maximum grow together, so the same index in each describes one load.
  std::vector<uint32_t> ids;
  std::vector<float> minimum, maximum;
  int SampleLoad(AUDIO_NODE* node, uint8_t, float lo, float hi) override {
    ids.push_back(audio_NodeSampleId(node));
    minimum.push_back(lo);
    maximum.push_back(hi);
    return 1;
  }
};

// A small materials file: INSIDE > RASPHALT (vector), OUTSIDE > RGRAVEL,
// RGRAVELSLIDE (variants), FRICTION (curves).
std::vector<uint8_t> materialsFile() {
  // BrokenFilesAreRefused patches this file by byte offset and counts on its six nodes and five
  // parameter records in this order. A node or record added here moves those offsets.
  AUT_WRITER w;
  const int inside = w.AddNode(-1, "INSIDE", 0x1, 0);
  const int asphalt = w.AddNode(inside, "RASPHALT", 0x10 | 0x800, 2, 0.8f);
  // The first three values are the position, the last two the minimum and maximum distance.
  const float vector[5] = {1.5f, -1.0f, 2.0f, 12.5f, 80.0f};
  w.AddValues(asphalt, 0x4, vector);
  const int outside = w.AddNode(-1, "OUTSIDE", 0x1, 0);
  w.AddNode(outside, "RGRAVEL", 0x10, 8);
  const int slide = w.AddNode(outside, "RGRAVELSLIDE", 0x10000000, 11);
  // Two variant records on one node; the index passed to audio_NodeParamsGet or
  // audio_NodeSamplesLoad picks between them.
  w.AddBytes(slide, 0x20, {3, 4});
  w.AddBytes(slide, 0x20, {5, 6, 7});
  const int friction = w.AddNode(-1, "FRICTION", 0x10000 | 0x80000, 19);
  // The two arrays pair up into curve points: (1000, 0.2), (3000, 0.6) and (5000, 1.0). The zeros
  // fill the record's five values.
  const float xs[5] = {1000, 3000, 5000, 0, 0}, ys[5] = {0.2f, 0.6f, 1.0f, 0, 0};
  w.AddValues(friction, 0x100, xs);
  w.AddValues(friction, 0x1000, ys);
  w.AddStep(3, 0.25f);
  w.AddStep(9, 0.75f);
  return w.Write();
}

struct Tree : ::testing::Test {
  LogCapture log;
  // The buffer's address is also what audio_TweakFileFree is called with, so the vector must not
  // be resized between the parse and TearDown.
  std::vector<uint8_t> image = materialsFile();
  AUDIO_NODE* first = nullptr;
  void SetUp() override {
    // The tree is global; the reset drops what an earlier test hung in it.
    audio_TreeReset();
    ASSERT_TRUE(audio_TweakFileParse(image.data(), uint32_t(image.size()), &first));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(audio_SetHang("CAR_MATERIAL", first), nullptr);
  }
  void TearDown() override { audio_TweakFileFree(image.data()); }
  // The search starts at the root's children, so paths do not name the root. Underscores separate
  // the levels: CAR_MATERIAL_INSIDE_RASPHALT goes down four of them.
  AUDIO_NODE* find(const char* path) { return audio_NodeFind(audio_Root->child, path); }
};

TEST_F(Tree, PathsCategoriesAndDistances) {
  AUDIO_NODE* asphalt = find("CAR_MATERIAL_INSIDE_RASPHALT");
  ASSERT_NE(asphalt, nullptr);
  EXPECT_EQ(asphalt->sample, 2);
  EXPECT_FLOAT_EQ(asphalt->volume, 0.8f);
  EXPECT_EQ(find("CAR_MATERIAL_INSIDE_RGRAVEL"), nullptr);
  EXPECT_EQ(find("CAR_MATERIAL_inside_RASPHALT"), nullptr);  // case counts
  EXPECT_EQ(find("CAR_MATERIAL_INSIDE_RASPHALT_MORE"), nullptr);
  // The last component has 24 characters, more than the 19 a node name can hold, and must simply
  // not be found.
  EXPECT_EQ(find("CAR_MATERIAL_AVERYLONGCOMPONENTNAMEXX"), nullptr);
  EXPECT_EQ(find("CAR_MATERIAL_OUTSIDE_RGRAVELSLIDE")->sample, 11);

  SOUND_INSTANCE i{};
  // The call fills the instance and also writes categoryOffset into the node. The driver's id is
  // offset plus sample, so this node would be 180 + 2 = 182.
  audio_NodeParamsGet(asphalt, &i, 0);
  EXPECT_EQ(asphalt->categoryOffset, 180);  // the nearest named ancestor
  EXPECT_EQ(i.position[0], 1.5f);
  EXPECT_EQ(i.position[1], -1.0f);
  EXPECT_EQ(audio_NodeDistanceGet(&i, AUDIO_DISTANCE_MIN), 12.5f);
  EXPECT_EQ(audio_NodeDistanceGet(&i, AUDIO_DISTANCE_MAX), 80.0f);
  // A selector that is neither minimum nor maximum gives 0.
  EXPECT_EQ(audio_NodeDistanceGet(&i, 3), 0.0f);

  SOUND_INSTANCE gravel{};
  audio_NodeParamsGet(find("CAR_MATERIAL_OUTSIDE_RGRAVEL"), &gravel, 0);
  // Without a vector record the distances fall back to the category's defaults, 25 and 120 for
  // materials.
  EXPECT_EQ(gravel.vector, nullptr);
  EXPECT_EQ(audio_NodeDistanceGet(&gravel, AUDIO_DISTANCE_MIN), 25.0f);
  EXPECT_EQ(audio_NodeDistanceGet(&gravel, AUDIO_DISTANCE_MAX), 120.0f);

  // A car node and a node straight under ROOT.
  AUDIO_NODE* car = audio_NodeFindOrCreate(audio_Root, "CAR_07");
  AUDIO_NODE engine{};
  // The category is found through the parent links alone, so a node on the stack that no child
  // list contains is enough.
  engine.parent = car;
  SOUND_INSTANCE e{};
  audio_NodeParamsGet(&engine, &e, 0);
  EXPECT_EQ(engine.categoryOffset, 0);
  EXPECT_EQ(audio_NodeDistanceGet(&e, AUDIO_DISTANCE_MIN), 20.0f);
  AUDIO_NODE* env = audio_NodeFindOrCreate(audio_Root, "TRACK_05_ST1");
  AUDIO_NODE envNode{}, under{};
  std::strcpy(envNode.name, "ENV");
  envNode.parent = env;
  // ENV is the nearest named ancestor here and gives offset 142 and its own minimum distance of
  // 15.
  under.parent = &envNode;
  SOUND_INSTANCE u{};
  audio_NodeParamsGet(&under, &u, 0);
  EXPECT_EQ(under.categoryOffset, 142);
  EXPECT_EQ(audio_NodeDistanceGet(&u, AUDIO_DISTANCE_MIN), 15.0f);
  AUDIO_NODE top{};
  // With no named ancestor below the root the offset is 0.
  top.parent = audio_Root;
  audio_NodeParamsGet(&top, &u, 0);
  EXPECT_EQ(top.categoryOffset, 0);
}

TEST_F(Tree, FindOrCreateBuildsPoolNodesOnce) {
  AUDIO_NODE* set = audio_NodeFindOrCreate(audio_Root, "TRACK_05_ST1");
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(set->flags, uint32_t(AUDIO_NODE_GROUP));
  EXPECT_STREQ(set->parent->name, "05");
  // A second call with the same path returns the existing node and takes nothing from the pool.
  EXPECT_EQ(audio_NodeFindOrCreate(audio_Root, "TRACK_05_ST1"), set);
  EXPECT_EQ(find("TRACK_05_ST1"), set);
  // 50 pool nodes: CAR_MATERIAL, 05 and ST1 hold three; the rest run out.
  char path[32];
  int made = 0;
  // Sixty tries are more than the pool can serve: 50 - 3 = 47 succeed and the last 13 return null.
  // Each path takes one node; if MENU took one as well, the count would be 46.
  for (int n = 0; n < 60; ++n) {
    std::snprintf(path, sizeof path, "MENU_M%d", n);
    if (audio_NodeFindOrCreate(audio_Root, path)) ++made;
  }
  EXPECT_EQ(made, AUDIO_NODE_POOL_SIZE - 3);
  EXPECT_TRUE(log.contains("No free audio node"));
  // Unlinking removes the set from the tree and gives its node back to the pool, which lets the
  // next create succeed.
  audio_SetUnlink(set);
  EXPECT_EQ(find("TRACK_05_ST1"), nullptr);
  EXPECT_NE(audio_NodeFindOrCreate(audio_Root, "MENU_AGAIN"), nullptr);  // the slot came back
}

TEST_F(Tree, VariantsCurvesAndLoading) {
  AUDIO_NODE* slide = find("CAR_MATERIAL_OUTSIDE_RGRAVELSLIDE");
  SOUND_INSTANCE i{};
  // Index 1 is the second record, with the samples 5, 6 and 7.
  audio_NodeParamsGet(slide, &i, 1);
  EXPECT_EQ(i.variantCount, 3);
  audio_NodeParamsGet(slide, &i, 3);  // past the two records: the first
  EXPECT_EQ(i.variantCount, 2);
  EXPECT_EQ(i.variants->payload[0], 3);

  AUDIO_NODE* friction = find("CAR_MATERIAL_FRICTION");
  SOUND_INSTANCE f{};
  audio_NodeParamsGet(friction, &f, 0);
  ASSERT_NE(f.modifier, nullptr);
  // Index [0][1] is the second point of the first curve, with x and then y.
  EXPECT_EQ(f.modifier->curve[0][1][0], 3000.0f);
  EXPECT_NEAR(f.modifier->curve[0][1][1], 0.6f, 1e-4);
  // The modifier comes from a fixed pool and has to be handed back by whoever asked for the
  // parameters.
  audio_ModifierFree(f.modifier);

  Loads* driver = new Loads();
  pSounder = driver;
  ASSERT_EQ(audio_NodeSamplesLoad(slide, 1, 2), 1);
  // The samples of record 1, each plus the material offset 180.
  EXPECT_EQ(driver->ids, (std::vector<uint32_t>{185, 186, 187}));
  // Loading writes each variant's number into the node in turn, so the 11 from the file is gone
  // afterwards.
  EXPECT_EQ(slide->sample, 7);  // the last variant's number
  EXPECT_EQ(driver->maximum[0], 150.0f);
  EXPECT_EQ(driver->minimum[0], 25.0f);
  EXPECT_TRUE(slide->flags & AUDIO_NODE_LOADED);
  audio_NodeSamplesUnload(slide, 1);
  EXPECT_FALSE(slide->flags & AUDIO_NODE_LOADED);
  // The fixture installs no driver, so this test removes the one it made.
  sdr_DeleteSounder();
}

TEST(TweakFile, TenVariantsAnEmptyListAndTheModifierPool) {
  LogCapture log;
  audio_TreeReset();
  AUT_WRITER w;
  const int ten = w.AddNode(-1, "TEN", 0x10000000, 1);
  // Twelve entries are offered, but a record yields at most ten.
  w.AddBytes(ten, 0x20, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
  const int none = w.AddNode(-1, "NONE", 0x10000000, 4);
  // A zero ends the list. Here it comes first, so the node has no variants and the 2 and 3 behind
  // it are not read.
  w.AddBytes(none, 0x20, {0, 2, 3});
  const std::vector<uint8_t> image = w.Write();
  AUDIO_NODE* first = nullptr;
  ASSERT_TRUE(audio_TweakFileParse(image.data(), uint32_t(image.size()), &first));
  SOUND_INSTANCE i{};
  audio_NodeParamsGet(first, &i, 0);
  EXPECT_EQ(i.variantCount, 10);
  audio_NodeParamsGet(first->next, &i, 0);
  EXPECT_EQ(i.variantCount, 0);
  EXPECT_EQ(i.variants, nullptr);
  Loads* driver = new Loads();
  pSounder = driver;
  EXPECT_EQ(audio_NodeSamplesLoad(first->next, 0, 1), 1);  // plays its own sample
  // The nodes were never hung in the tree, so the offset is 0 and the id is the plain sample
  // number 4.
  EXPECT_EQ(driver->ids, (std::vector<uint32_t>{4}));
  sdr_DeleteSounder();
  audio_TweakFileFree(image.data());

  std::vector<AUDIO_MODIFIER*> taken;
  while (AUDIO_MODIFIER* m = audio_ModifierAlloc()) taken.push_back(m);
  // The count matches only if nothing above still holds a modifier.
  EXPECT_EQ(taken.size(), size_t(AUDIO_MODIFIER_POOL_SIZE));
  EXPECT_TRUE(log.contains("All curve modifiers are in use."));
}

// Patches a u32 into an image.
void put(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  // Lowest byte first: 0x34545541 is stored as 41 55 54 34.
  for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}

TEST(TweakFile, BrokenFilesAreRefused) {
  LogCapture log;
  const std::vector<uint8_t> good = materialsFile();
  {
    std::vector<uint8_t> b = good;
    AUDIO_NODE* first = nullptr;
    ASSERT_TRUE(audio_TweakFileParse(b.data(), uint32_t(b.size()), &first));
    const AUDIO_STEP_ENTRY* steps;
    ASSERT_EQ(audio_TweakStepTable(b.data(), &steps), 2u);
    EXPECT_EQ(steps[1].key, 9);
    EXPECT_EQ(steps[1].value, 0.75f);
    audio_TweakFileFree(b.data());
  }
  // The node and record counts of materialsFile; they must follow any change there.
  const uint32_t n = 6, m = 5;
  // A 12-byte header, nodes of 64 bytes and parameter records of 28 put the nodes at 12, the
  // records at 12 + 384 = 396 and the trailer at 396 + 140 = 536.
  const size_t nodes = 12, params = nodes + 64 * n, trailer = params + 28 * m;
  struct Case {
    const char* what;
    size_t at;  // SIZE_MAX: cut the file there instead
    uint32_t value;
  };
  // Links are byte offsets from the start of their own array, so 64 · n and 28 · m are the first
  // values past the end, and 65 and 27 fall between records. A node keeps its parameter link at
  // 48, next at 52 and child at 60; a record keeps its next link at 24.
  const Case cases[] = {
      {"bad magic", 0, 0x34545541},
      {"node count past the end", 4, 1000},
      {"negative node count", 4, 0xFFFFFFFF},
      {"negative parameter count", 8, 0x80000000},
      {"child link past the end", nodes + 60, 64 * n},
      {"misaligned next link", nodes + 52, 65},
      {"params link past the end", nodes + 64 + 48, 28 * m},
      {"parameter next misaligned", params + 24, 27},
      {"child link back to the first node (a loop)", nodes + 64 + 60, 0},
      {"trailer count past the end", trailer + 12, 1000},
  };
  for (const Case& c : cases) {
    // Each case patches a fresh copy, so a refusal comes from that one change.
    std::vector<uint8_t> b = good;
    put(b, c.at, c.value);
    AUDIO_NODE* first = nullptr;
    EXPECT_FALSE(audio_TweakFileParse(b.data(), uint32_t(b.size()), &first)) << c.what;
  }
  EXPECT_TRUE(log.contains("Wrong version of audio tweekdata file. Not version 3."));
  AUDIO_NODE* first = nullptr;
  // A truncated header or record array.
  for (uint32_t size : {0u, 11u, uint32_t(params + 10)})
    EXPECT_FALSE(audio_TweakFileParse(good.data(), size, &first)) << size;
  // A parameter list that loops: the last record of FRICTION back to its first.
  {
    std::vector<uint8_t> b = good;
    // Records 3 and 4 are FRICTION's two curves. Record 4 now links back to 3, which is in range
    // and aligned, so only a check for loops can refuse it.
    put(b, params + 28 * 4 + 24, 28 * 3);
    EXPECT_FALSE(audio_TweakFileParse(b.data(), uint32_t(b.size()), &first));
  }
  // An unterminated name is cut to 19 characters; a trailer without its
  // terminator stops at the stored count.
  {
    std::vector<uint8_t> b = good;
    // Fills all 20 bytes of the name field and leaves no room for its terminating zero.
    std::memset(b.data() + nodes, 'X', 20);
    // Drops the last 8 bytes, the size of one step entry, so the stored count is all that bounds
    // the table.
    b.resize(b.size() - 8);
    put(b, trailer + 12, 2);
    ASSERT_TRUE(audio_TweakFileParse(b.data(), uint32_t(b.size()), &first));
    EXPECT_EQ(std::strlen(first->name), 19u);
    const AUDIO_STEP_ENTRY* steps;
    EXPECT_EQ(audio_TweakStepTable(b.data(), &steps), 2u);
    audio_TweakFileFree(b.data());
  }
}

}  // namespace
