/*
 * Runs the pack tool's command line in process and checks its exit status, its messages and the
 * packages it leaves on disk. A test passes arguments to run(), which hands pack_Main two
 * temporary streams and returns what was written to them. Commands of one test work on the same
 * package path, so an earlier "create" or "add" sets up what a later "list" or "print" sees. The
 * last test also calls pack_Open and pack_AddItems directly, to inspect the name tree that a batch
 * builds.
 */
#include "tools/pack/PackTool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "PC/Source/Basic/ZPK310_PakFileHandler.h"
#include "tests/support/TempFolder.h"

namespace fs = std::filesystem;

namespace {

struct Outcome {
  int status;
  std::string out, err;
};

// Closes the stream as well, and a tmpfile vanishes on close, so each stream can be drained once
// only. The rewind is also what allows reading after writing on the same stream.
std::string drain(FILE* f) {
  std::rewind(f);
  std::string s;
  char buf[4096];
  // Appending by count keeps zero bytes, which the random binary entry can contain.
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) s.append(buf, n);
  std::fclose(f);
  return s;
}

class PackToolTest : public ::testing::Test {
 protected:
  // Only the package's path is set here; a test has to run "create" before other commands can use
  // it.
  void SetUp() override {
    dir = test_MakeTempFolder("kt_packtool_");
    pkx = (dir / "t.pkx").string();
  }
  void TearDown() override { fs::remove_all(dir); }

  // Takes args by value, so putting the program name in front as argv[0] leaves the caller's list
  // alone.
  Outcome run(std::vector<std::string> args) {
    args.insert(args.begin(), "kt_pack");
    std::vector<const char*> argv;
    // argv borrows the strings' storage, so args must not change from here until pack_Main
    // returns.
    for (const auto& a : args) argv.push_back(a.c_str());
    FILE* out = std::tmpfile();
    FILE* err = std::tmpfile();
    const int status = pack_Main(int(argv.size()), argv.data(), out, err);
    return {status, drain(out), drain(err)};
  }
  // The temporary stream closes at the end of its statement, so the bytes are written before the
  // path is returned. A repeated name overwrites the earlier file.
  std::string file(const std::string& name, const std::string& bytes) {
    const std::string p = (dir / name).string();
    std::ofstream(p, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
    return p;
  }

  fs::path dir;
  std::string pkx;
};

// Seeding with the length makes the content repeatable: the same n and kind give the same bytes in
// every run.
std::string randomText(size_t n, bool compressible) {
  std::mt19937 rng{uint32_t(n)};
  std::string s(n, ' ');
  // The index runs from 0 to 4, so the literal's terminating zero is never picked.
  for (auto& c : s) c = compressible ? "abc \n"[rng() % 5] : char(rng());
  return s;
}

TEST_F(PackToolTest, RoundTripsEveryStorageKind) {
  ASSERT_EQ(run({"create", pkx, "64"}).status, PACK_OK);
  const Outcome empty = run({"list", pkx});
  EXPECT_EQ(empty.status, PACK_OK) << empty.err;
  EXPECT_EQ(empty.out, "");
  struct Case {
    const char* name;
    std::vector<std::string> options;
    std::string bytes;
    const char* listed;  // the storage column
  };
  const Case cases[] = {
      {"Plain.txt", {}, randomText(3000, true), " - "},
      {"Sub\\Packed.txt", {"-c"}, randomText(9000, true), " c "},
      {"sub/Sealed.bin", {"-e"}, randomText(777, false), " e "},
      {"Sub\\Deep\\Both.txt", {"-c", "-e"}, randomText(20001, true), " ce "},
      {"Empty", {}, "", " - "},
      {"Magic", {}, "CKX1 but only plain bytes here", " - "},
  };
  // All entries go in before any is read back, so an add that damages an earlier entry shows up
  // below.
  for (const Case& c : cases) {
    std::vector<std::string> args = {"add", pkx, c.name, file("src", c.bytes)};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const Outcome r = run(args);
    ASSERT_EQ(r.status, PACK_OK) << c.name << r.err;
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome r = run({"print", pkx, c.name});
    EXPECT_EQ(r.status, PACK_OK);
    EXPECT_EQ(r.out, c.bytes);
  }
  const Outcome top = run({"list", pkx});
  EXPECT_EQ(top.status, PACK_OK);
  // Listings show names in upper case: "Empty" was added, "EMPTY" is expected.
  EXPECT_NE(top.out.find("EMPTY"), std::string::npos);
  EXPECT_NE(top.out.find("dir "), std::string::npos);
  const Outcome sub = run({"list", pkx, "sub", "*.TXT"});
  EXPECT_EQ(sub.status, PACK_OK);
  EXPECT_NE(sub.out.find(" c  SUB\\PACKED.TXT"), std::string::npos) << sub.out;
  EXPECT_EQ(sub.out.find("SEALED"), std::string::npos);
  // The size listed is that of the original bytes, 20001, even though the entry is stored
  // compressed.
  EXPECT_NE(run({"list", pkx, "sub\\deep"}).out.find("20001 ce SUB\\DEEP\\BOTH.TXT"), std::string::npos);

  EXPECT_EQ(run({"delete", pkx, "sub/deep/both.txt"}).status, PACK_OK);
  EXPECT_EQ(run({"list", pkx, "sub\\deep"}).status, PACK_FAILED);  // the folder went with it
  EXPECT_EQ(run({"rebuild", pkx}).status, PACK_OK);
  EXPECT_EQ(run({"print", pkx, "sub\\packed.txt"}).out, cases[1].bytes);
  ZPK310_PakFileHandler p;
  ASSERT_EQ(p.Init(pkx.c_str(), 0, 1, 32), ZPK_OK);
  // Created for 64 nodes, the package must show 32 after the rebuild.
  EXPECT_EQ(uint32_t{p.Directory().Header()->maxNodes}, 32u);
}

TEST_F(PackToolTest, ReplaceNeedsForce) {
  ASSERT_EQ(run({"create", pkx, "32"}).status, PACK_OK);
  ASSERT_EQ(run({"add", pkx, "a", file("one", "first")}).status, PACK_OK);
  // Names match regardless of case, so "A" clashes with the stored "a".
  const Outcome refused = run({"add", pkx, "A", file("two", "second")});
  EXPECT_EQ(refused.status, PACK_FAILED);
  EXPECT_NE(refused.err.find("exists already (use -f"), std::string::npos);
  // A refused add must leave the old content readable.
  EXPECT_EQ(run({"print", pkx, "a"}).out, "first");
  EXPECT_EQ(run({"add", pkx, "A", file("two", "second"), "-f"}).status, PACK_OK);
  EXPECT_EQ(run({"print", pkx, "a"}).out, "second");
}

TEST_F(PackToolTest, CommandLineErrors) {
  struct Case {
    std::vector<std::string> args;
    int status;
    const char* message;
  };
  const std::string missing = (dir / "none.pkx").string();
  const std::string notPackage = file("plain.txt", "just some text, long enough for a header check");
  // Several usage errors name a package that doesn't exist and still expect PACK_USAGE, so
  // arguments must be judged before the package is opened.
  const Case cases[] = {
      {{}, PACK_USAGE, "usage: kt_pack"},
      {{"list"}, PACK_USAGE, "'list' needs a package"},
      {{"frob", "x"}, PACK_USAGE, "unknown command 'frob'"},
      {{"list", "x", "-z"}, PACK_USAGE, "unknown option '-z'"},
      {{"create", missing}, PACK_USAGE, "wrong number of arguments"},
      {{"create", missing, "0"}, PACK_USAGE, "node count must be a number from 1 to 65504"},
      {{"create", missing, "70000"}, PACK_USAGE, "node count must be"},
      {{"create", missing, "12x"}, PACK_USAGE, "node count must be"},
      {{"print", missing, "a", "-c"}, PACK_USAGE, "belong to 'add'"},
      {{"rebuild", missing, "-5"}, PACK_USAGE, "unknown option"},
      {{"print", missing, "a"}, PACK_FAILED, "cannot open"},
      {{"list", notPackage}, PACK_FAILED, "not a valid package"},
      {{"create", notPackage, "32"}, PACK_FAILED, "exists already"},
  };
  for (const Case& c : cases) {
    std::string joined;
    for (const auto& a : c.args) joined += a + " ";
    SCOPED_TRACE(joined);
    const Outcome r = run(c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
  // None of the refused commands may leave a file behind, the failed "create" calls included.
  EXPECT_FALSE(fs::exists(missing));
  ASSERT_EQ(run({"create", pkx, "32"}).status, PACK_OK);
  const Outcome noSource = run({"add", pkx, "x", (dir / "nofile").string()});
  EXPECT_EQ(noSource.status, PACK_FAILED);
  EXPECT_NE(noSource.err.find("cannot read"), std::string::npos);
  // The source file exists, so only the entry name, which starts with a backslash, can cause the
  // failure. This also covers an option given ahead of the command.
  const Outcome badName = run({"-v", "add", pkx, "\\x", file("s", "s")});
  EXPECT_EQ(badName.status, PACK_FAILED);
  EXPECT_NE(badName.err.find("backslash placed first"), std::string::npos) << badName.err;
  EXPECT_EQ(run({"print", pkx, "nothing"}).status, PACK_FAILED);
  // Adding a file creates its folder on the way, which gives "print" a folder to refuse.
  ASSERT_EQ(run({"add", pkx, "Folder\\f", file("f", "f")}).status, PACK_OK);
  const Outcome folder = run({"print", pkx, "folder"});
  EXPECT_EQ(folder.status, PACK_FAILED);
  EXPECT_NE(folder.err.find("it is a folder"), std::string::npos) << folder.err;
  EXPECT_EQ(run({"delete", pkx, "nothing"}).status, PACK_FAILED);
  EXPECT_EQ(run({"-h"}).status, PACK_OK);
}

}  // namespace

namespace {

// Height of the name tree rooted at n.
int height(const ZPK310_PakDirectory& d, uint16_t n) {
  if (n == PKX_NONE) return 0;
  // An empty tree counts 0 and a single node 1, so the result is the number of levels.
  return 1 + std::max(height(d, d.Node(n)->less), height(d, d.Node(n)->greater));
}

TEST_F(PackToolTest, AddItemsBuildsBalancedTreesInOneRewrite) {
  ASSERT_EQ(run({"create", pkx, "4096"}).status, PACK_OK);
  // Sorted input, the worst order for plain insertion.
  std::vector<std::string> names, bodies;
  // Zero padding makes name order equal number order. Body lengths cycle through 0 to 49, so every
  // fiftieth file is empty.
  for (int i = 0; i < 1000; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "Tracks\\T%04d.bin", i);
    names.push_back(name);
    bodies.push_back(randomText(size_t(i % 50), true));
  }
  names.push_back("Tracks\\Sub\\Deep.txt");
  bodies.push_back("deep");
  names.push_back("Top.txt");
  bodies.push_back("top");
  // Items point into names and bodies, so both lists must be complete before this and stay
  // unchanged while items is in use.
  std::vector<PACK_ITEM> items;
  for (size_t i = 0; i < names.size(); ++i)
    items.push_back({names[i].c_str(), bodies[i].data(), uint32_t(bodies[i].size()),
                     uint16_t(i % 3 == 0 ? PACK_COMPRESS : 0)});
  {
    ZPK310_PakFileHandler p;
    ASSERT_EQ(pack_Open(&p, pkx.c_str(), false, stderr), PACK_OK);
    ASSERT_EQ(pack_AddItems(&p, items.data(), uint32_t(items.size()), stderr), PACK_OK);
    const ZPK310_PakDirectory& d = p.Directory();
    ZPK310_PakDirectory probe;
    probe.Use(d.Image());
    uint32_t count;
    uint16_t dirNode = PKX_NONE;
    // FindParentDir takes no path and works on the one split here, so the order matters. Only the
    // folder "Tracks" has to exist, not "x".
    probe.SplitPath("Tracks\\x", &count);
    ASSERT_TRUE(probe.FindParentDir(&dirNode));
    // 1001 entries need at least 10 levels, as 2^10 - 1 = 1023; the limit allows one more. Plain
    // insertion in sorted order would give a chain of about a thousand.
    EXPECT_LE(height(d, d.Node(dirNode)->firstChild), 11);  // 1001 entries
  }
  // Items 0 and 500 are empty (500 % 50 = 0), 999 is a compressed body of 49 bytes (999 % 3 = 0),
  // and the last two lie in a nested folder and at the top.
  for (size_t i : {size_t(0), size_t(500), size_t(999), size_t(1000), size_t(1001)})
    EXPECT_EQ(run({"print", pkx, names[i]}).out, bodies[i]) << names[i];

  // Clashes are refused before anything is stored.
  const uint64_t before = fs::file_size(pkx);
  // The first pair differs only by case; the second wants "Q" as both a folder and a file.
  const PACK_ITEM twice[] = {{"New\\A", "a", 1, 0}, {"new\\a", "b", 1, 0}};
  const PACK_ITEM both[] = {{"Q\\A", "a", 1, 0}, {"Q", "b", 1, 0}};
  ZPK310_PakFileHandler p;
  ASSERT_EQ(pack_Open(&p, pkx.c_str(), false, nullptr), PACK_OK);
  EXPECT_EQ(pack_AddItems(&p, twice, 2, nullptr), PACK_FAILED);
  EXPECT_EQ(pack_AddItems(&p, both, 2, nullptr), PACK_FAILED);
  EXPECT_EQ(fs::file_size(pkx), before);
  // The first item of the pair would be fine alone, so its absence shows that the batch is refused
  // as a whole.
  EXPECT_EQ(p.Exists("new\\a"), ZPK_NOT_FOUND);
}

}  // namespace
