/*
 * Drives a package file through creating, writing, deleting, renaming, rebuilding and listing, and
 * checks both the handler's memory and the bytes on disk. The fixture gives a test its own
 * temporary directory and one package path in it. Its read() and files() open that path with a
 * second, read-only handler, so they show what is committed while the handler under test may hold
 * changes of its own. Comparing such snapshots taken before and after a call tells an untouched
 * package from a changed one. Other tests patch bytes, limit how much may be written, or kill a
 * child process.
 */
#include "PC/Source/Basic/ZPK310_PakFileHandler.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "Source/g_Memory.h"
#include "tests/support/LogCapture.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;
using Content = std::map<std::string, Bytes>;

// Text that compresses but is not plain repetition: every index is shifted by 0 to 2 places within
// a 44-character phrase (sizeof words is 45 with the terminating zero). The same n and seed give
// the same bytes, so a test can call this again for the expected content instead of keeping it.
Bytes textBytes(size_t n, uint32_t seed) {
  Bytes b(n);
  std::mt19937 rng(seed);
  const char words[] = "the quick brown fox jumps over the lazy dog ";
  for (size_t i = 0; i < n; ++i) b[i] = uint8_t(words[(i + rng() % 3) % (sizeof words - 1)]);
  return b;
}
// Bytes without a pattern, so compression gains next to nothing and a write stays about n bytes
// long. Seeded like textBytes, so the content can be repeated.
Bytes randomBytes(size_t n, uint32_t seed) {
  Bytes b(n);
  std::mt19937 rng(seed);
  for (auto& x : b) x = uint8_t(rng());
  return b;
}

class PakTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The test's name is part of the path, so two tests do not share a directory. Removing it
    // first clears what a run that never reached TearDown left behind; such files would upset
    // filesInDir().
    dir = fs::temp_directory_path() /
          ("kt_pak_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
    pkx = (dir / "Test.PKX").string();
  }
  void TearDown() override {
    // The write limit is set through a free function and belongs to no handler, so it would carry
    // over into the next test. -1 switches it off.
    hostfiles_FailWritesAfter(-1);
    fs::remove_all(dir);
  }
  uint64_t fileSize() const { return fs::file_size(pkx); }
  // Counts the entries of dir, not only packages. A temporary file that a change leaves behind
  // therefore shows up as one more than expected.
  size_t filesInDir() const { return size_t(std::distance(fs::directory_iterator(dir), fs::directory_iterator())); }

  // Every file of a package, by full path, unwrapped.
  static void collect(ZPK310_PakFileHandler& p, const std::string& d, Content* out) {
    DIR_ENTRY e{};
    // The first argument is 1 to start a listing and 0 to go on with it. The position is kept in
    // e, so the same entry must be passed until the result is no longer ZPK_OK.
    for (uint32_t r = p.PkxDirMask(1, d.c_str(), "*", &e); r == ZPK_OK; r = p.PkxDirMask(0, d.c_str(), "*", &e)) {
      const std::string full = e.fullPath;
      if (e.type == PKX_TYPE_DIR) {
        // The recursion has a DIR_ENTRY of its own, so the listing of the outer directory goes on
        // where it was. Directories get no key in the result; they show only in the paths of their
        // files.
        collect(p, full, out);
        continue;
      }
      uint32_t size = 0;
      void* data = p.LoadFile(full.c_str(), &size);
      Bytes b;
      // A file that fails to load is recorded with empty bytes, just like a file of size zero. A
      // test where that difference matters has to call LoadFile itself.
      if (data) b.assign(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
      if (data) p.FreeFile(data);
      (*out)[full] = b;
    }
  }
  // Opens the package anew from disk, so changes that another handler has not committed are
  // missing here. Two keys that are not files may be added: "<broken>" alone when the open fails,
  // so a broken package cannot equal an intact one, and "<nodes>" otherwise.
  Content read() const {
    ZPK310_PakFileHandler p;
    Content c;
    if (p.Init(pkx.c_str(), 0, 1, 32) != ZPK_OK) {
      c["<broken>"] = {};
      return c;
    }
    collect(p, "", &c);
    // The node count is kept as decimal text, 32 becoming the bytes '3' and '2'. It makes a
    // Rebuild that changes nothing but the size of the directory visible as a difference.
    const std::string nodes = std::to_string(p.Directory().Header()->maxNodes);
    c["<nodes>"] = Bytes(nodes.begin(), nodes.end());
    return c;
  }

  // The files alone, without the node count.
  Content files() const {
    // Use this form when the node count is expected to change, as after Rebuild. A package that
    // does not open still yields "<broken>".
    Content c = read();
    c.erase("<nodes>");
    return c;
  }

  fs::path dir;
  std::string pkx;
};

TEST_F(PakTest, InitMissingAndCreate) {
  LogCapture log;
  ZPK310_PakFileHandler p;
  // Init takes the path, a create flag, a read-only flag and the node count. Without the create
  // flag a missing file is an error, and the object then answers calls with null or
  // ZPK_PKX_NOT_INIT instead of failing hard.
  EXPECT_EQ(p.Init(pkx.c_str(), 0, 0, 128), ZPK_CANT_OPEN);
  EXPECT_TRUE(log.contains("Fatal the requested pkx file dosn't exist : "));
  EXPECT_EQ(p.LoadFile("X", nullptr), nullptr);
  EXPECT_EQ(p.Exists("X"), ZPK_PKX_NOT_INIT);
  // 100 is no multiple of 32 and goes up to 128. A new package consists of its directory alone, so
  // the file is exactly pkx_DirectorySize(128) long.
  EXPECT_EQ(p.Init(pkx.c_str(), 1, 0, 100), ZPK_OK);
  EXPECT_TRUE(log.contains("Maxnodes must dividable by 32 adjusting"));
  EXPECT_EQ(uint32_t{p.Directory().Header()->maxNodes}, 128u);
  EXPECT_EQ(fileSize(), pkx_DirectorySize(128));
  EXPECT_EQ(p.GetType(), 2u);
  // Node numbers are 16 bits wide. 65505 looks small enough but rounds up to 65536, one more than
  // 16 bits can number. For 0xFFFFFFF1 adding 31 in 32 bits wraps to 16, so rounding before the
  // range check would turn a huge request into a tiny one. No file may be created in these cases.
  for (uint32_t tooMany : {65505u, 65536u, 0xFFFFFFF1u}) {
    ZPK310_PakFileHandler big;
    EXPECT_EQ(big.Init((dir / "big.pkx").string().c_str(), 1, 0, tooMany), ZPK_FAILED) << tooMany;
    EXPECT_FALSE(fs::exists(dir / "big.pkx"));
  }
}

TEST_F(PakTest, AlternateIsAskedFirstAndRootBuffersOutliveTheObject) {
  const std::string alt = (dir / "Alt.PKX").string();
  {
    // Both writers live in this inner block, so they are closed before the same two files are
    // opened again for reading.
    ZPK310_PakFileHandler a, m;
    ASSERT_EQ(a.Init(alt.c_str(), 1, 0, 32), ZPK_OK);
    ASSERT_EQ(m.Init(pkx.c_str(), 1, 0, 32), ZPK_OK);
    a.WriteFileEx("Shared", "from alternate", 14, 0, 0);
    m.WriteFileEx("Shared", "from main", 9, 0, 0);
    m.WriteFileEx("Own", "main only", 9, 0, 0);
  }
  void* kept = nullptr;
  uint32_t size = 0;
  {
    ZPK310_PakFileHandler p;
    // "Shared" exists in both packages with different text, which shows which one answered; "Own"
    // exists only in the main one and shows that the search goes on there after the alternate has
    // missed.
    ASSERT_EQ(p.InitWithAlternate(pkx.c_str(), alt.c_str(), 0, 1, 32), ZPK_OK);
    void* shared = p.LoadFile("shared", &size);
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(std::string(static_cast<char*>(shared), size), "from alternate");
    // This buffer is read after p is gone and given back with mem_Free, so it belongs to the
    // caller and must not depend on the handler's lifetime.
    kept = p.LoadFileEx("own", &size, nullptr);
    ASSERT_NE(kept, nullptr);
  }
  EXPECT_EQ(std::string(static_cast<char*>(kept), size), "main only");
  mem_Free(kept);
  LogCapture log;
  ZPK310_PakFileHandler p;
  // An alternate that cannot be opened is logged but does not fail the call. The main package then
  // answers for "shared" as well.
  EXPECT_EQ(p.InitWithAlternate(pkx.c_str(), (dir / "none.pkx").string().c_str(), 0, 1, 32), ZPK_OK);
  EXPECT_TRUE(log.contains("Cannot initialize alternate PKX FILE"));
  void* shared = p.LoadFile("shared", &size);
  ASSERT_NE(shared, nullptr);
  EXPECT_EQ(std::string(static_cast<char*>(shared), size), "from main");
}

TEST_F(PakTest, StoreLoadDeleteRenameRebuild) {
  const Bytes a = textBytes(3000, 1), b = textBytes(5000, 2), c = textBytes(7001, 3);
  {
    ZPK310_PakFileHandler p;
    ASSERT_EQ(p.Init(pkx.c_str(), 1, 0, 4096), ZPK_OK);
    // The names mix case and both kinds of slash on purpose. They all have to end up in the one
    // directory DATA, which the look-ups below reach in other spellings.
    ASSERT_EQ(p.WriteFileEx("Data\\a.bin", a.data(), uint32_t(a.size()), 0, 1000), ZPK_OK);
    ASSERT_EQ(p.WriteFileEx("data/B.bin", b.data(), uint32_t(b.size()), ZPK_WRITE_COMPRESS, 0), ZPK_OK);
    ASSERT_EQ(p.WriteFileEx("DATA\\Sub\\c.bin", c.data(), uint32_t(c.size()),
                            ZPK_WRITE_COMPRESS | ZPK_WRITE_ENCRYPT, 0), ZPK_OK);
    // Stored with no flags, yet it begins like a wrapped file. The handler may not decide from the
    // first bytes alone: the size must come back as 39 and the bytes unchanged.
    const std::string magic = "CKX1 plain bytes that only look wrapped";
    ASSERT_EQ(p.WriteFileEx("Magic", magic.data(), uint32_t(magic.size()), 0, 0), ZPK_OK);
    // The 96 small files are committed together by EndBatch.
    ASSERT_EQ(p.BeginBatch(), ZPK_OK);
    for (int i = 0; i < 96; ++i) {
      const std::string n = "Many\\F" + std::to_string(i);
      ASSERT_EQ(p.WriteFileEx(n.c_str(), n.data(), uint32_t(n.size()), 0, 0), ZPK_OK);
    }
    ASSERT_EQ(p.EndBatch(), ZPK_OK);
  }
  ZPK310_PakFileHandler ro;
  ASSERT_EQ(ro.Init(pkx.c_str(), 0, 1, 4096), ZPK_OK);
  uint32_t size = 0;
  void* data = ro.LoadFile("data\\sub\\C.BIN", &size);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(Bytes(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size), c);
  uint32_t stored = 0, decoded = 0, seconds = 0;
  // The last argument selects the size: 0 gives the bytes occupied in the package, 1 the bytes a
  // load would return. For compressed text the first must be smaller.
  ASSERT_EQ(ro.GetFileSize("DATA\\B.BIN", &stored, 0), ZPK_OK);
  ASSERT_EQ(ro.GetFileSize("data\\b.bin", &decoded, 1), ZPK_OK);
  EXPECT_EQ(decoded, b.size());
  EXPECT_LT(stored, b.size());
  // Both sizes agree with what a load gives, whatever the storage.
  ASSERT_EQ(ro.GetFileSize("magic", &decoded, 1), ZPK_OK);
  EXPECT_EQ(decoded, 39u);
  data = ro.LoadFile("magic", &size);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(std::string(static_cast<char*>(data), size), "CKX1 plain bytes that only look wrapped");
  ASSERT_EQ(ro.GetFileSize("data\\sub\\c.bin", &decoded, 1), ZPK_OK);
  EXPECT_EQ(decoded, c.size());
  ASSERT_EQ(ro.GetFileTime("data\\a.bin", &seconds), ZPK_OK);
  EXPECT_EQ(seconds, 1000u);
  LogCapture log;
  EXPECT_EQ(ro.WriteFileEx("X", "x", 1, 0, 0), ZPK_READ_ONLY);
  EXPECT_EQ(ro.DeleteFile("data\\a.bin"), ZPK_READ_ONLY);
  EXPECT_EQ(ro.Rebuild(0), ZPK_READ_ONLY);
  EXPECT_EQ(ro.Rename("data\\a.bin", "q"), ZPK_READ_ONLY);
  EXPECT_TRUE(log.contains("PKX in read only mode"));

  ZPK310_PakFileHandler p;
  ASSERT_EQ(p.Init(pkx.c_str(), 0, 0, 4096), ZPK_OK);
  const ZPK310_PakDirectory& d = p.Directory();
  // Looks a path up with a separate directory object laid over p's image. SplitPath keeps the
  // parts in the object for FindPath to use, so the two calls belong together and p's own object
  // is not disturbed. Use is repeated in every call because a change to the package may leave p
  // with another image.
  auto nodeOf = [&](const char* name) {
    ZPK310_PakDirectory probe;
    probe.Use(d.Image());
    uint32_t count;
    uint16_t n = PKX_NONE;
    probe.SplitPath(name, &count);
    probe.FindPath(&n);
    return n == PKX_NONE ? nullptr : d.Node(n);
  };
  // The numbers are copied out before the delete, since the node pointers lead into an image that
  // the delete changes.
  const uint32_t bStored = nodeOf("DATA\\B.BIN")->size;
  const uint32_t cBefore = nodeOf("DATA\\SUB\\C.BIN")->dataPosition;
  const uint64_t before = fileSize();
  // A lies at 0..3000, B from 3000 and C behind B. Taking B out closes the hole, so C moves down
  // by B's stored size to 3000, which is A's size as A is stored plain. The file shrinks by the
  // same amount, so the directory keeps its length.
  ASSERT_EQ(p.DeleteFile("Data\\B.bin"), ZPK_OK);
  EXPECT_EQ(uint32_t{nodeOf("DATA\\SUB\\C.BIN")->dataPosition}, cBefore - bStored);
  EXPECT_EQ(uint32_t{nodeOf("DATA\\SUB\\C.BIN")->dataPosition}, uint32_t{nodeOf("DATA\\A.BIN")->size});
  EXPECT_EQ(fileSize(), before - bStored);
  EXPECT_EQ(p.Exists("data\\b.bin"), ZPK_NOT_FOUND);
  // The last file of a directory takes the directory with it.
  ASSERT_EQ(p.DeleteFile("Data\\Sub\\c.bin"), ZPK_OK);
  // SUB held nothing but C.BIN and goes with it, while DATA stays because A.BIN is still in it.
  EXPECT_EQ(p.Exists("data\\sub"), ZPK_NOT_FOUND);
  EXPECT_EQ(p.Exists("data"), ZPK_OK);
  // Rename keeps the bytes and the container flags.
  ASSERT_EQ(p.WriteFileEx("packed", b.data(), uint32_t(b.size()), ZPK_WRITE_COMPRESS, 0), ZPK_OK);
  // The target directory does not exist yet and is made by the rename. The decoded size is still
  // right afterwards, so the entry is still known to be compressed.
  ASSERT_EQ(p.Rename("packed", "Other\\Moved"), ZPK_OK);
  EXPECT_EQ(p.Exists("packed"), ZPK_NOT_FOUND);
  ASSERT_EQ(p.GetFileSize("other\\moved", &decoded, 1), ZPK_OK);
  EXPECT_EQ(decoded, b.size());
  EXPECT_EQ(p.Rename("other\\moved", "data\\a.bin"), ZPK_NAME_EXISTS);
  EXPECT_EQ(p.Rename("nothing", "new"), ZPK_NOT_FOUND);
  EXPECT_EQ(p.Rename("data", "new"), ZPK_NOT_FOUND);  // a directory is not renamed
  const Content kept = files();
  // The argument influences only the node count: 0 gives 128 and 32 gives 192, both far below the
  // 4096 of creation. files() leaves that count out, so the content can be compared for equality.
  ASSERT_EQ(p.Rebuild(0), ZPK_OK);
  EXPECT_EQ(uint32_t{p.Directory().Header()->maxNodes}, 128u);  // 100 used
  EXPECT_EQ(files(), kept);
  ASSERT_EQ(p.Rebuild(32), ZPK_OK);
  EXPECT_EQ(uint32_t{p.Directory().Header()->maxNodes}, 192u);
  EXPECT_EQ(files(), kept);
  EXPECT_EQ(kept.at("DATA\\A.BIN"), a);
  EXPECT_EQ(kept.at("OTHER\\MOVED"), b);
  EXPECT_EQ(filesInDir(), 1u);  // no temporary file left
}

TEST_F(PakTest, OverwriteAndNameClashes) {
  ZPK310_PakFileHandler p;
  ASSERT_EQ(p.Init(pkx.c_str(), 1, 0, 64), ZPK_OK);
  const Bytes big = randomBytes(4000, 5), small = {1, 2, 3};
  ASSERT_EQ(p.WriteFileEx("A\\F", big.data(), 4000, 0, 0), ZPK_OK);
  ASSERT_EQ(p.WriteFileEx("Z", small.data(), 3, 0, 0), ZPK_OK);
  LogCapture log;
  EXPECT_EQ(p.WriteFileEx("a\\f", small.data(), 3, 0, 0), ZPK_EXISTS);
  EXPECT_TRUE(log.contains("File exist and not allowed to overwrite"));
  ASSERT_EQ(p.WriteFileEx("a\\f", small.data(), 3, ZPK_WRITE_OVERWRITE, 0), ZPK_OK);
  // The data area holds F's 3 new bytes and Z's 3. Had the overwrite only appended, the 4000 old
  // bytes would still be counted.
  EXPECT_EQ(fileSize(), pkx_DirectorySize(64) + 6);  // the old bytes are gone
  // A directory part that names a file, and a file over a directory.
  const Content before = read();
  // Z is a file and cannot have children, A is a directory and cannot be replaced by a file even
  // with the overwrite flag, and F is a file in the middle of the rename's target path.
  EXPECT_NE(p.WriteFileEx("Z\\X", small.data(), 3, 0, 0), ZPK_OK);
  EXPECT_NE(p.WriteFileEx("A", small.data(), 3, ZPK_WRITE_OVERWRITE, 0), ZPK_OK);
  EXPECT_EQ(p.Rename("z", "A\\F\\G"), ZPK_PKX_CORRUPT);
  // read() shows that nothing reached the disk; the checks on p below show that memory holds no
  // half-made entry either. The three used nodes are A, F and Z, so a directory counts as a node
  // too.
  EXPECT_EQ(read(), before);
  EXPECT_EQ(before.at("A\\F"), small);
  EXPECT_EQ(p.Exists("z\\x"), ZPK_NOT_FOUND);
  EXPECT_EQ(uint32_t{p.Directory().Header()->usedNodes}, 3u);
}

TEST_F(PakTest, FullPackageKeepsItsContent) {
  ZPK310_PakFileHandler p;
  ASSERT_EQ(p.Init(pkx.c_str(), 1, 0, 32), ZPK_OK);
  // The directory D takes one node and the files 31, which fills all 32.
  for (int i = 0; i < 31; ++i)
    ASSERT_EQ(p.WriteFileEx(("D\\" + std::to_string(i)).c_str(), "x", 1, 0, 0), ZPK_OK);
  const Content before = read();
  LogCapture log;
  EXPECT_EQ(p.WriteFileEx("D\\more", "y", 1, 0, 0), ZPK_WRITE_FAILED);
  EXPECT_TRUE(log.contains("PKX storage map exhausted"));
  // Rewriting an existing file needs no node.
  EXPECT_EQ(p.WriteFileEx("D\\0", "z", 1, ZPK_WRITE_OVERWRITE, 0), ZPK_OK);
  Content after = read();
  EXPECT_EQ(after.at("D\\0"), Bytes{'z'});
  // Putting the old byte back lets the whole snapshot be compared at once: the other files, the
  // names and the node count must all be as before.
  after["D\\0"] = Bytes{'x'};
  EXPECT_EQ(after, before);
}

TEST_F(PakTest, ListingOrderMaskAndDirectoryForms) {
  ZPK310_PakFileHandler p;
  ASSERT_EQ(p.Init(pkx.c_str(), 1, 0, 64), ZPK_OK);
  LogCapture log;
  DIR_ENTRY e{};
  // An empty package: its top level is an empty listing, any folder missing.
  EXPECT_EQ(p.PkxDir(1, "", &e), ZPK_NO_MORE_ENTRIES);
  EXPECT_TRUE(log.all().empty());
  EXPECT_EQ(p.PkxDir(1, "dir", &e), ZPK_NO_SUCH_DIR);
  EXPECT_TRUE(log.contains("PKX is empty"));
  const Bytes text = textBytes(2000, 9);
  p.WriteFileEx("Dir\\B.TXT", "b", 1, 0, 0);
  p.WriteFileEx("Dir\\A.TXT", text.data(), uint32_t(text.size()), ZPK_WRITE_COMPRESS, 77);
  p.WriteFileEx("Dir\\C.BIN", "c", 1, 0, 0);
  p.WriteFileEx("Dir\\Sub\\X", "x", 1, 0, 0);
  // Runs a listing to its end and returns the full paths. It also checks that the end clears
  // entryList, so a finished listing leaves nothing for the caller to free.
  auto names = [&](const char* d, const char* mask) {
    std::vector<std::string> out;
    DIR_ENTRY entry{};
    uint32_t r = p.PkxDirMask(1, d, mask, &entry);
    for (; r == ZPK_OK; r = p.PkxDirMask(0, d, mask, &entry)) out.push_back(entry.fullPath);
    EXPECT_EQ(r, ZPK_NO_MORE_ENTRIES);
    EXPECT_EQ(entry.entryList, nullptr);
    return out;
  };
  using V = std::vector<std::string>;
  // The result is in name order although B was written before A. The mask filters files only:
  // C.BIN is dropped, but SUB stays although it does not match, so a caller can still descend into
  // it.
  EXPECT_EQ(names("dir", "*.txt"), (V{"DIR\\A.TXT", "DIR\\B.TXT", "DIR\\SUB"}));
  // A trailing backslash, a forward slash and any letter case name the same directory, and the
  // empty string is the top level.
  EXPECT_EQ(names("dir\\", "*"), (V{"DIR\\A.TXT", "DIR\\B.TXT", "DIR\\C.BIN", "DIR\\SUB"}));
  EXPECT_EQ(names("Dir", "*"), names("DIR\\", "*.*"));
  EXPECT_EQ(names("", "*"), (V{"DIR"}));
  EXPECT_EQ(names("dir/sub", "*"), (V{"DIR\\SUB\\X"}));
  // Entry fields: container sizes and times.
  ASSERT_EQ(p.PkxDirMask(1, "DIR", "A*", &e), ZPK_OK);
  EXPECT_STREQ(e.name, "A.TXT");
  // originalSize is what a load returns, 2000 bytes here, and size is what the package stores. For
  // this compressed file, type is expected to have bit 0x01 set beside PKX_TYPE_FILE.
  EXPECT_EQ(e.originalSize, text.size());
  EXPECT_LT(e.size, text.size());
  EXPECT_EQ(e.time, 77u);
  EXPECT_EQ(e.type, PKX_TYPE_FILE | 0x01);
  // A listing given up early is dropped by the next first call.
  EXPECT_EQ(p.PkxDir(1, "DIR", &e), ZPK_OK);
  log.clear();
  EXPECT_EQ(p.PkxDir(1, "nowhere", &e), ZPK_NO_SUCH_DIR);
  EXPECT_TRUE(log.contains("No such dir"));
  EXPECT_EQ(p.PkxDir(1, "dir\\b.txt", &e), ZPK_NO_SUCH_DIR);  // a file is no directory
  EXPECT_EQ(e.entryList, nullptr);
  // An entry that was never cleared holds no listing to follow or free.
  DIR_ENTRY junk;
  // Filling the entry with 0x5A makes entryList a non-null pointer to nowhere. The handler has to
  // recognise that it is not a listing of its own; a plain null test would follow it or free it.
  std::memset(&junk, 0x5A, sizeof junk);
  EXPECT_EQ(p.PkxDir(0, "DIR", &junk), ZPK_NO_MORE_ENTRIES);
  EXPECT_EQ(junk.entryList, nullptr);
  std::memset(&junk, 0x5A, sizeof junk);
  EXPECT_EQ(p.PkxDir(1, "DIR", &junk), ZPK_OK);
  EXPECT_STREQ(junk.name, "A.TXT");
}

TEST_F(PakTest, StreamsEndAtTheEntry) {
  ZPK310_PakFileHandler p;
  ASSERT_EQ(p.Init(pkx.c_str(), 1, 0, 32), ZPK_OK);
  p.WriteFileEx("one", "first", 5, 0, 0);
  p.WriteFileEx("two", "second", 6, 0, 0);
  // Mode 1 hands out a file handle and mode 2 a C stream, and the other member stays null because
  // s is cleared for each round.
  for (uint32_t mode : {1u, 2u}) {
    FILE_STREAM s{};
    // The package holds "firstsecond" as its data, and TWO starts at byte 5 of it. Reading
    // "second" shows that the stream is already positioned at the entry, not at the start of the
    // package.
    ASSERT_EQ(p.OpenStream("TWO", &s, mode), ZPK_OK);
    char buf[6];
    if (mode == 1) {
      DWORD done = 0;
      ASSERT_TRUE(ReadFile(s.handle, buf, 6, &done, nullptr));
    } else {
      ASSERT_EQ(std::fread(buf, 1, 6, s.stream), 6u);
    }
    EXPECT_EQ(std::string(buf, 6), "second");
    EXPECT_EQ(p.StreamEof(&s), ZPK_END_OF_STREAM);
    // OpenStream leaves closing to the caller, with the function that fits the member in use.
    if (s.handle) CloseHandle(s.handle);
    if (s.stream) std::fclose(s.stream);
  }
  FILE_STREAM s{};
  LogCapture log;
  EXPECT_EQ(p.OpenStream("three", &s, 1), ZPK_NOT_FOUND);
}

TEST_F(PakTest, BatchWritesOnceAndReadsItsOwnFiles) {
  ZPK310_PakFileHandler p;
  ASSERT_EQ(p.Init(pkx.c_str(), 1, 0, 256), ZPK_OK);
  p.WriteFileEx("keep", "k", 1, 0, 0);
  const Content before = read();
  ASSERT_EQ(p.BeginBatch(), ZPK_OK);
  for (int i = 0; i < 100; ++i) {
    const Bytes b = textBytes(100 + i, i);
    // File i has 100 + i bytes made from seed i, and odd ones are compressed. The expected content
    // of any of them can be rebuilt from its number, as is done for 7 and 99.
    ASSERT_EQ(p.WriteFileEx(("B\\" + std::to_string(i)).c_str(), b.data(), uint32_t(b.size()),
                            i % 2 ? ZPK_WRITE_COMPRESS : 0, 0), ZPK_OK);
  }
  ASSERT_EQ(p.WriteFileEx("B\\5", "new", 3, ZPK_WRITE_OVERWRITE, 0), ZPK_OK);
  ASSERT_EQ(p.DeleteFile("B\\6"), ZPK_OK);
  uint32_t size;
  // Inside a batch the handler must already find its own uncommitted files, while read() still
  // sees the old package.
  void* data = p.LoadFile("b\\7", &size);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(Bytes(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size), textBytes(107, 7));
  EXPECT_EQ(read(), before);  // nothing reaches the package before the end
  ASSERT_EQ(p.EndBatch(), ZPK_OK);
  Content after = files();
  // "keep" and the 100 files of B make 101, less the deleted B\6. Overwriting B\5 adds no entry.
  EXPECT_EQ(after.size(), 100u);
  EXPECT_EQ(after.at("B\\5"), (Bytes{'n', 'e', 'w'}));
  EXPECT_EQ(after.at("B\\99"), textBytes(199, 99));
  EXPECT_EQ(after.count("B\\6"), 0u);
  // Rebuild drops the bytes of the replaced and deleted files.
  const uint64_t withDead = fileSize();
  ASSERT_EQ(p.Rebuild(0), ZPK_OK);
  // B\6 was stored plain, so its 106 dead bytes alone exceed the margin of 100; the replaced B\5
  // adds to that. The directory may shrink as well, as only 101 of the 256 nodes are in use.
  EXPECT_LT(fileSize(), withDead - 100);
  EXPECT_EQ(files(), after);
  EXPECT_EQ(filesInDir(), 1u);
}

// A write that fails at any byte leaves the old package or the new one.
TEST_F(PakTest, FailedWritesLeaveOldOrNewPackage) {
  {
    ZPK310_PakFileHandler p;
    ASSERT_EQ(p.Init(pkx.c_str(), 1, 0, 32), ZPK_OK);
    const Bytes a = textBytes(3000, 1);
    p.WriteFileEx("Dir\\A", a.data(), 3000, ZPK_WRITE_COMPRESS, 0);
    p.WriteFileEx("Dir\\B", "bbbb", 4, 0, 0);
    p.WriteFileEx("C", "cc", 2, 0, 0);
  }
  const Content original = read();
  const Bytes payload = randomBytes(5000, 4);
  // One kind of change with its name for failure messages. The lambdas capture nothing, which is
  // what lets them convert to a plain function pointer; they get everything through the two
  // parameters.
  struct Op {
    const char* what;
    uint32_t (*run)(ZPK310_PakFileHandler&, const Bytes&);
  };
  const Op ops[] = {
      {"store", [](ZPK310_PakFileHandler& p, const Bytes& b) {
         return p.WriteFileEx("Dir\\New", b.data(), uint32_t(b.size()), ZPK_WRITE_ENCRYPT, 0);
       }},
      {"overwrite", [](ZPK310_PakFileHandler& p, const Bytes& b) {
         return p.WriteFileEx("Dir\\A", b.data(), uint32_t(b.size()), ZPK_WRITE_OVERWRITE, 0);
       }},
      {"delete", [](ZPK310_PakFileHandler& p, const Bytes&) { return p.DeleteFile("Dir\\A"); }},
      {"rename", [](ZPK310_PakFileHandler& p, const Bytes&) { return p.Rename("C", "E\\F"); }},
      {"rebuild", [](ZPK310_PakFileHandler& p, const Bytes&) { return p.Rebuild(64); }},
      {"batch", [](ZPK310_PakFileHandler& p, const Bytes& b) {
         // Changes held in memory until the batch ends: its commit is the
         // write that fails, and the package is read back from disk.
         if (p.BeginBatch() != ZPK_OK) return uint32_t{ZPK_FAILED};
         // The results of this call and the delete are dropped. If one failed and EndBatch still
         // succeeded, the content would match neither snapshot and the comparison would show it.
         p.WriteFileEx("Dir\\New", b.data(), uint32_t(b.size()), ZPK_WRITE_COMPRESS, 0);
         p.DeleteFile("C");
         return p.EndBatch();
       }},
  };
  for (const Op& op : ops) {
    SCOPED_TRACE(op.what);
    // The content after a successful run.
    const fs::path backup = dir / "backup";
    // Every operation starts from the same package. copy_file without options fails when the
    // target exists, so the backup has to be removed at the end of each round.
    fs::copy_file(pkx, backup);
    Content expected;
    {
      ZPK310_PakFileHandler p;
      ASSERT_EQ(p.Init(pkx.c_str(), 0, 0, 32), ZPK_OK);
      ASSERT_EQ(op.run(p, payload), ZPK_OK);
      expected = read();
    }
    // Guards the test itself: an operation that changed nothing would pass whether its write
    // failed or not. The rebuild differs from the original only in the node count.
    ASSERT_NE(expected, original);
    // Budgets start at 0, where the first byte already fails, and go on past the size of the
    // finished package, so the later rounds see the change succeed. The step of 331 puts the
    // failures at uneven places in the directory and the data.
    const uint64_t total = fileSize() + 4096;
    for (uint64_t budget = 0; budget < total; budget += 331) {
      fs::copy_file(backup, pkx, fs::copy_options::overwrite_existing);
      LogCapture log;
      ZPK310_PakFileHandler p;
      ASSERT_EQ(p.Init(pkx.c_str(), 0, 0, 32), ZPK_OK);
      // The limit is set after Init and lifted right after the operation, so it hits neither the
      // open nor the check by read().
      hostfiles_FailWritesAfter(int64_t(budget));
      const uint32_t r = op.run(p, payload);
      hostfiles_FailWritesAfter(-1);
      const Content now = read();
      // The result code and the disk must agree: success means the new content, any failure
      // exactly the old one. A failure reported after the package was replaced would be caught
      // here too.
      EXPECT_EQ(now, r == ZPK_OK ? expected : original) << "failing after " << budget;
      if (r != ZPK_OK) {
        Content mem;  // the object still serves the old content
        collect(p, "", &mem);
        // collect() does not add the node count, so it is filled in from the original. The header
        // in memory is checked separately, which matters for the rebuild with its larger
        // directory.
        mem["<nodes>"] = original.at("<nodes>");
        EXPECT_EQ(mem, original);
        EXPECT_EQ(uint32_t{p.Directory().Header()->maxNodes}, 32u);
      }
      // The two files are the package and the backup.
      EXPECT_EQ(filesInDir(), 2u) << "temporary file left after " << budget;
    }
    fs::copy_file(backup, pkx, fs::copy_options::overwrite_existing);
    fs::remove(backup);
  }
}

TEST_F(PakTest, CorruptPackagesFailCleanly) {
  {
    ZPK310_PakFileHandler p;
    ASSERT_EQ(p.Init(pkx.c_str(), 1, 0, 32), ZPK_OK);
    const Bytes t = textBytes(3000, 3);
    p.WriteFileEx("A", t.data(), 3000, ZPK_WRITE_COMPRESS, 0);
    p.WriteFileEx("B", "bb", 2, 0, 0);
  }
  std::ifstream in(pkx, std::ios::binary);
  const Bytes good((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  in.close();
  ZPK310_PakDirectory probe;
  // Use wants writable memory, so it gets a copy, and good stays as it was read for all cases.
  Bytes copy = good;
  probe.Use(copy.data());
  uint32_t count;
  uint16_t a;
  probe.SplitPath("A", &count);
  ASSERT_TRUE(probe.FindPath(&a));
  // The file holds the header, then a map with one bit per node (4 bytes for 32 nodes), then the
  // node table. The data area follows at pkx_DirectorySize(32).
  const size_t nodeA = PKX_HEADER_SIZE + 4 + a * sizeof(PKX_NODE);
  struct Case {
    const char* what;
    size_t offset;
    std::vector<uint8_t> bytes;  // written at offset; empty: cut the file there
    uint32_t init;               // Init's result
  };
  // The first five cases break what the directory says about the file, so the open must refuse
  // them. The last two damage the stored bytes of A, which was written first and so starts the
  // data area. That goes unnoticed until A is loaded, and B has to stay readable.
  const Case cases[] = {
      {"short file", 100, {}, ZPK_PKX_CORRUPT},
      {"empty file", 0, {}, ZPK_PKX_CORRUPT},
      {"data cut short", good.size() - 1, {}, ZPK_PKX_CORRUPT},
      {"node size past the data", nodeA + offsetof(PKX_NODE, size), {0xFF, 0xFF, 0, 0}, ZPK_PKX_CORRUPT},
      {"max nodes 100", 4, {100, 0, 0, 0}, ZPK_PKX_CORRUPT},
      {"container payload", pkx_DirectorySize(32) + 20, {0x55, 0x55, 0x55}, ZPK_OK},
      {"container original size", pkx_DirectorySize(32) + 4, {0xFF, 0xFF, 0xFF, 0xFF}, ZPK_OK},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes bad = good;
    if (c.bytes.empty())
      bad.resize(c.offset);
    else
      std::memcpy(bad.data() + c.offset, c.bytes.data(), c.bytes.size());
    // The stream is a temporary and is closed at the end of this statement, so the bytes are in
    // the file before Init reads it.
    std::ofstream(pkx, std::ios::binary | std::ios::trunc).write(reinterpret_cast<char*>(bad.data()), std::streamsize(bad.size()));
    LogCapture log;
    ZPK310_PakFileHandler p;
    EXPECT_EQ(p.Init(pkx.c_str(), 0, 1, 32), c.init);
    if (c.init == ZPK_OK) {
      uint32_t size = 0;
      // A changed payload may also decode to other bytes of the same size.
      uint8_t* data = static_cast<uint8_t*>(p.LoadFile("A", &size));
      if (data) {
        EXPECT_NE(Bytes(data, data + size), textBytes(3000, 3));
      }
      EXPECT_NE(p.LoadFile("B", &size), nullptr);
    }
    if (c.init != ZPK_OK) {
      EXPECT_FALSE(log.all().empty());
    }
  }
}

// Packages whose files' bytes overlap are refused at open: deleting or
// replacing one of them would move the other's bytes under it.
TEST_F(PakTest, OverlappingEntriesAreRefusedAtOpen) {
  {
    ZPK310_PakFileHandler p;
    ASSERT_EQ(p.Init(pkx.c_str(), 1, 0, 32), ZPK_OK);
    ASSERT_EQ(p.WriteFileEx("Empty0", "", 0, 0, 0), ZPK_OK);  // position 0, before A
    const Bytes a = textBytes(100, 1);
    ASSERT_EQ(p.WriteFileEx("A", a.data(), 100, 0, 0), ZPK_OK);      // 0..100
    ASSERT_EQ(p.WriteFileEx("B", "bbbbbbbbbb", 10, 0, 0), ZPK_OK);    // 100..110
    ASSERT_EQ(p.WriteFileEx("Empty110", "", 0, 0, 0), ZPK_OK);       // at the end
  }
  std::ifstream in(pkx, std::ios::binary);
  const Bytes good((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  in.close();
  // Gives the position in the file of one field of a named node, counted from the start of the
  // file. The lambda returns a value, so it can use EXPECT but not ASSERT, which returns nothing.
  auto nodeField = [&](const char* name, size_t field) {
    Bytes copy = good;
    ZPK310_PakDirectory probe;
    probe.Use(copy.data());
    uint32_t count;
    uint16_t n = PKX_NONE;
    probe.SplitPath(name, &count);
    EXPECT_TRUE(probe.FindPath(&n)) << name;
    return PKX_HEADER_SIZE + 32 / 8 + n * sizeof(PKX_NODE) + field;
  };
  const size_t position = offsetof(PKX_NODE, dataPosition), size = offsetof(PKX_NODE, size);
  struct Case {
    const char* what;
    const char* node;
    size_t field;
    uint32_t value;
    bool opens;
  };
  // A covers 0..100 and B 100..110. Touching is allowed, overlapping by one byte is not: with size
  // 101 A reaches byte 100, where B begins. An empty file at 99 lies inside A, because removing A
  // would leave it no clear place; at 100 or 0 it sits on an edge and is fine. Gaps are fine too.
  const Case cases[] = {
      {"B inside A", "B", position, 50, false},
      {"B at A's start", "B", position, 0, false},
      {"A reaching into B", "A", size, 101, false},
      {"an empty file inside A", "Empty110", position, 99, false},
      {"an empty file at A's end", "Empty110", position, 100, true},
      {"two empty files at A's start", "Empty110", position, 0, true},
      {"A shorter, leaving a gap", "A", size, 90, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes bad = good;
    std::memcpy(bad.data() + nodeField(c.node, c.field), &c.value, 4);
    std::ofstream(pkx, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bad.data()), std::streamsize(bad.size()));
    LogCapture log;
    ZPK310_PakFileHandler p;
    if (!c.opens) {
      EXPECT_EQ(p.Init(pkx.c_str(), 0, 0, 32), ZPK_PKX_CORRUPT);
      EXPECT_TRUE(log.contains("data overlapping another file in node"));
      continue;
    }
    ASSERT_EQ(p.Init(pkx.c_str(), 0, 0, 32), ZPK_OK);
    // Every change on what opens gives a package that opens again.
    EXPECT_EQ(p.DeleteFile("A"), ZPK_OK);
    EXPECT_EQ(p.WriteFileEx("B", "new", 3, ZPK_WRITE_OVERWRITE, 0), ZPK_OK);
    const Content after = files();
    EXPECT_EQ(after.count("<broken>"), 0u);
    EXPECT_EQ(after.at("B"), (Bytes{'n', 'e', 'w'}));
    EXPECT_EQ(after.at("EMPTY110"), Bytes{});
  }
}

// Empty files share their position with the file behind them: deleting that
// file, or the one before, keeps them in place.
TEST_F(PakTest, EmptyFilesAtADeletedFilesPositionStayPut) {
  ZPK310_PakFileHandler p;
  ASSERT_EQ(p.Init(pkx.c_str(), 1, 0, 32), ZPK_OK);
  ASSERT_EQ(p.WriteFileEx("E1", "", 0, 0, 0), ZPK_OK);           // 0
  ASSERT_EQ(p.WriteFileEx("X", "xxxxxxxxxx", 10, 0, 0), ZPK_OK); // 0..10
  ASSERT_EQ(p.WriteFileEx("E2", "", 0, 0, 0), ZPK_OK);           // 10
  ASSERT_EQ(p.WriteFileEx("Y", "yyyyy", 5, 0, 0), ZPK_OK);       // 10..15
  ASSERT_EQ(p.WriteFileEx("E3", "", 0, 0, 0), ZPK_OK);           // 15
  ASSERT_EQ(p.WriteFileEx("Z", "zz", 2, 0, 0), ZPK_OK);          // 15..17
  // Maps names to data positions straight from the node table, skipping unused nodes, whose fields
  // mean nothing. Names are without a path, so this works only while all files are at the top
  // level.
  auto positions = [&] {
    std::map<std::string, uint32_t> out;
    const ZPK310_PakDirectory& d = p.Directory();
    for (uint32_t n = 0; n < d.Header()->maxNodes; ++n)
      if (d.IsUsed(uint16_t(n))) out[d.Node(uint16_t(n))->name] = d.Node(uint16_t(n))->dataPosition;
    return out;
  };
  using P = std::map<std::string, uint32_t>;
  ASSERT_EQ(p.DeleteFile("X"), ZPK_OK);
  // X covered 0..10. What began at 10 or later moves down by 10: E2 and Y go to 0, E3 and Z from
  // 15 to 5. E1 shares X's position 0 but has to stay, since subtracting 10 would wrap around
  // below zero.
  EXPECT_EQ(positions(), (P{{"E1", 0}, {"E2", 0}, {"Y", 0}, {"E3", 5}, {"Z", 5}}));
  ASSERT_EQ(p.DeleteFile("Z"), ZPK_OK);
  // E3 shares position 5 with the deleted Z and must not move.
  EXPECT_EQ(positions(), (P{{"E1", 0}, {"E2", 0}, {"Y", 0}, {"E3", 5}}));
  ASSERT_EQ(p.DeleteFile("Y"), ZPK_OK);
  // Y covered 0..5. E1 and E2 at its start stay, and E3 at its end moves from 5 to 0, so all three
  // empty files now share one position.
  EXPECT_EQ(positions(), (P{{"E1", 0}, {"E2", 0}, {"E3", 0}}));
  EXPECT_EQ(uint32_t{p.Directory().Header()->dataSize}, 0u);
  const Content left = files();
  EXPECT_EQ(left, (Content{{"E1", {}}, {"E2", {}}, {"E3", {}}}));
  ASSERT_EQ(p.DeleteFile("E2"), ZPK_OK);
  EXPECT_EQ(files(), (Content{{"E1", {}}, {"E3", {}}}));
}

// A directory that went wrong in memory is never written: the change fails
// and the package keeps what it held.
TEST_F(PakTest, ADirectoryThatWouldNotOpenIsNeverCommitted) {
  ZPK310_PakFileHandler p;
  ASSERT_EQ(p.Init(pkx.c_str(), 1, 0, 32), ZPK_OK);
  ASSERT_EQ(p.WriteFileEx("A", "aaaa", 4, 0, 0), ZPK_OK);
  ASSERT_EQ(p.WriteFileEx("B", "bb", 2, 0, 0), ZPK_OK);
  const Content before = read();
  ZPK310_PakDirectory probe;
  // The probe works on p's own image and not on a copy, so the assignment below damages the
  // directory that p will try to write next.
  probe.Use(p.Directory().Image());
  uint32_t count;
  uint16_t a = PKX_NONE;
  probe.SplitPath("A", &count);
  ASSERT_TRUE(probe.FindPath(&a));
  probe.Node(a)->size = 0xFFFFFF00u;  // far past the data area
  LogCapture log;
  // The new file is harmless; the write must fail because the whole directory is checked before it
  // replaces the package. read() then confirms the disk was never touched.
  EXPECT_NE(p.WriteFileEx("C", "c", 1, 0, 0), ZPK_OK);
  EXPECT_TRUE(log.contains("PKX directory would not open again, package not changed : "));
  EXPECT_EQ(read(), before);
  EXPECT_EQ(filesInDir(), 1u);
}

// A change keeps the package file's mode and owner; a run killed in the
// middle of one leaves a temporary package that the next open removes.
TEST_F(PakTest, ChangesKeepModeAndOwnerAndStaleTemporariesGo) {
  {
    ZPK310_PakFileHandler p;
    ASSERT_EQ(p.Init(pkx.c_str(), 1, 0, 32), ZPK_OK);
  }
  // 0640 differs from the 0644 that a new file gets under the common umask 022, so a package
  // replaced by a freshly made file would give itself away.
  fs::permissions(pkx, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read,
                  fs::perm_options::replace);
  // Giving a file to another user needs root, so the owner is checked only then. User and group
  // get different numbers, so mixing them up would be noticed.
  const bool root = geteuid() == 0;
  if (root) {
    ASSERT_EQ(chown(pkx.c_str(), 1234, 4321), 0);
  }
  // Looks the package up by path again each time, because a change may have put a new file there.
  // The ASSERT leaves only this lambda, not the test.
  auto expectKept = [&](const char* after) {
    struct stat st;
    ASSERT_EQ(stat(pkx.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u) << after;
    if (root) {
      EXPECT_EQ(st.st_uid, 1234u) << after;
      EXPECT_EQ(st.st_gid, 4321u) << after;
    }
  };
  {
    ZPK310_PakFileHandler p;
    ASSERT_EQ(p.Init(pkx.c_str(), 0, 0, 32), ZPK_OK);
    ASSERT_EQ(p.WriteFileEx("A", "aaaa", 4, 0, 0), ZPK_OK);
    expectKept("store");
    ASSERT_EQ(p.WriteFileEx("A", "aa", 2, ZPK_WRITE_OVERWRITE, 0), ZPK_OK);
    expectKept("overwrite");
    ASSERT_EQ(p.Rename("A", "B"), ZPK_OK);
    expectKept("rename");
    ASSERT_EQ(p.Rebuild(32), ZPK_OK);
    expectKept("rebuild");
    ASSERT_EQ(p.DeleteFile("B"), ZPK_OK);
    expectKept("delete");
    ASSERT_EQ(p.WriteFileEx("Kept", "k", 1, 0, 0), ZPK_OK);
  }
  const Content before = read();
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ZPK310_PakFileHandler p;
    const Bytes big = randomBytes(100000, 3);
    if (p.Init(pkx.c_str(), 0, 0, 32) == ZPK_OK && p.BeginBatch() == ZPK_OK &&
        p.WriteFileEx("Big", big.data(), uint32_t(big.size()), 0, 0) == ZPK_OK)
      raise(SIGKILL);
    // Reached only when a step before the kill failed. _exit ends the child without running the
    // test program's own clean-up; the parent then sees a normal exit and fails on WIFSIGNALED.
    _exit(1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));
  // The package and the temporary file of the killed batch.
  EXPECT_EQ(filesInDir(), 2u);
  LogCapture log;
  ZPK310_PakFileHandler p;
  // Even a read-only open clears the leftover. The log capture has to exist before Init to see the
  // message.
  ASSERT_EQ(p.Init(pkx.c_str(), 0, 1, 32), ZPK_OK);
  EXPECT_TRUE(log.contains("Removed stale temporary files of "));
  EXPECT_EQ(filesInDir(), 1u);
  EXPECT_EQ(read(), before);  // the package is as it was
  expectKept("the next open");
}

}  // namespace
