// The disk file object in a temporary folder: loads and writes with and
// without containers, refused and failed overwrites, listings, paths,
// streams and a failed constructor.
#include "PC/Source/Basic/ZPK310_FileHandler.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "Source/g_Memory.h"
#include "tests/support/LogCapture.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

// Gives each test its own empty folder and removes it afterwards. The helpers put(), get() and
// names() reach the disk through the standard library and not through ZPK310_FileHandler, so what
// the handler wrote or left behind is checked independently of its own reads.
class FileHandlerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("kt_filehandler_" + std::to_string(std::random_device{}()));
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override {
    // Lifts the write limit first, so a test that ended with it still set can't make writes fail
    // in the next one.
    hostfiles_FailWritesAfter(-1);
    fs::remove_all(dir);
  }
  // Builds the backslash path that the handler is given, while put(), get() and names() take the
  // same place with forward slashes. With no argument the result ends in a backslash, the form in
  // which the listing calls take a folder.
  std::string win(const std::string& rest = "") const {
    std::string p = dir.string() + "/" + rest;
    for (char& c : p)
      if (c == '/') c = '\\';
    return p;
  }
  void put(const std::string& rel, const std::string& content) {
    fs::create_directories((dir / rel).parent_path());
    // The stream is a temporary, so it is flushed and closed at the end of this statement and the
    // content is on disk before the handler opens the file. Binary mode keeps line ends as given.
    std::ofstream(dir / rel, std::ios::binary) << content;
  }
  // A missing file also reads as empty here, so use names() where absent and empty must be told
  // apart.
  Bytes get(const std::string& rel) {
    std::ifstream in(dir / rel, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
  }
  std::vector<std::string> names(const std::string& rel = "") {
    std::vector<std::string> n;
    for (auto& e : fs::directory_iterator(dir / rel)) n.push_back(e.path().filename().string());
    // directory_iterator promises no order, so the names are sorted before they are compared with
    // a fixed list.
    std::sort(n.begin(), n.end());
    return n;
  }
  fs::path dir;
};

Bytes corpus(int kind) {
  // The seed depends on kind alone and mt19937 has a fixed output sequence, so each corpus is the
  // same on every run.
  std::mt19937 rng(uint32_t(kind) + 11);
  switch (kind) {
    case 0: return {};
    case 1: return {0x42};
    case 2: return Bytes(12, 'q');
    case 3: return Bytes(5000, ' ');
    case 4: return Bytes(777, 'A');
    case 5: {
      Bytes b(65536);
      for (auto& c : b) c = uint8_t(rng());
      return b;
    }
    default: {
      static const char* words[] = {"Kvoll ", "rally ", "gravel ", "tarmac\r\n", "snow ", "4078 "};
      Bytes b;
      while (b.size() < (1u << 18)) {
        const char* w = words[rng() % 6];
        b.insert(b.end(), w, w + std::strlen(w));
      }
      // The loop stops between 262144 and 262151 bytes, as the longest word has 8. This cuts the
      // last word or pads with up to 5 zero bytes, so the length is 262149 either way.
      b.resize((1u << 18) + 5);  // many trips round the ring
      return b;
    }
  }
}

// The load is never told which flags the write used: it must recognise the stored form from the
// file's own bytes. All rounds share one file name, so each write after the first also replaces a
// file of another form or length.
TEST_F(FileHandlerTest, EveryCorpusRoundTripsWithEveryFlagCombination) {
  ZPK310_FileHandler fh;
  LogCapture log;
  const uint16_t flagSets[] = {0, ZPK_WRITE_COMPRESS, ZPK_WRITE_ENCRYPT,
                               ZPK_WRITE_COMPRESS | ZPK_WRITE_ENCRYPT};
  for (int kind = 0; kind <= 6; ++kind) {
    const Bytes data = corpus(kind);
    for (uint16_t flags : flagSets) {
      SCOPED_TRACE("corpus " + std::to_string(kind) + " flags " + std::to_string(flags));
      const std::string name = win("rt.bin");
      ASSERT_EQ(ZPK_OK, fh.WriteFileEx(name.c_str(), data.data(), uint32_t(data.size()),
                                       flags | ZPK_WRITE_OVERWRITE, 0));
      // A value no corpus has as its length, so a load that leaves size unset is caught.
      uint32_t size = 12345;
      uint8_t* back = static_cast<uint8_t*>(fh.LoadFile(name.c_str(), &size));
      // For an empty file a null result is the right answer, and there is no buffer to compare or
      // free.
      if (data.empty()) {
        EXPECT_EQ(nullptr, back);  // stored plain and empty
        EXPECT_TRUE(log.contains("File is empty !"));
        EXPECT_TRUE(get("rt.bin").empty());
        continue;
      }
      ASSERT_NE(nullptr, back);
      ASSERT_EQ(data.size(), size);
      EXPECT_EQ(0, std::memcmp(data.data(), back, size));
      fh.FreeFile(back);
      const Bytes stored = get("rt.bin");
      // Random bytes give hardly any matches, and a literal costs 9 bits with its flag: 65536
      // bytes would grow to nearly 73728, so the compressed form is dropped.
      if (kind == 5 && flags == ZPK_WRITE_COMPRESS) {
        EXPECT_EQ(data, stored) << "plain, no header";
      }
      if (kind == 5 && flags == (ZPK_WRITE_COMPRESS | ZPK_WRITE_ENCRYPT)) {
        // Encryption keeps the length, so only the 12-byte header is added: 65548 bytes. Byte 10
        // is the low half of the header's flags, and it names the cipher alone because compression
        // was dropped.
        EXPECT_EQ(data.size() + 12, stored.size());
        EXPECT_EQ(CKX1_FLAG_TEA, stored[10]);
      }
      if (kind == 6 && (flags & ZPK_WRITE_COMPRESS)) {
        EXPECT_LT(stored.size(), data.size() / 2);
      }
    }
  }
  EXPECT_FALSE(log.contains("no inputdata")) << "an empty write reports nothing";
  // Any helper file left beside the target by the 28 writes would show up here.
  EXPECT_EQ((std::vector<std::string>{"rt.bin"}), names());
}

TEST_F(FileHandlerTest, WritesRefuseOrReplaceAndFailWithoutLoss) {
  ZPK310_FileHandler fh;
  const std::string name = win("Layout.KCL");
  ASSERT_EQ(ZPK_OK, fh.WriteFileEx(name.c_str(), "first version", 13, 0, 0));
  {
    LogCapture log;
    EXPECT_EQ(ZPK_EXISTS, fh.WriteFileEx(name.c_str(), "second", 6, 0, 0));
    EXPECT_TRUE(log.contains("Info:     Not allowed to overwrite"));
    const Bytes kept = get("Layout.KCL");
    EXPECT_EQ("first version", std::string(kept.begin(), kept.end()));
  }
  // The lower-case name must find the existing Layout.KCL and keep its spelling on disk. Writing 5
  // bytes over 13 also shows that the old tail goes.
  ASSERT_EQ(ZPK_OK, fh.WriteFileEx(win("layout.kcl").c_str(), "short", 5, ZPK_WRITE_OVERWRITE, 0));
  EXPECT_EQ(Bytes({'s', 'h', 'o', 'r', 't'}), get("Layout.KCL")) << "no old bytes left behind";

  // WriteFile uses the object's default flags.
  fh.SetWriteFlags(ZPK_WRITE_OVERWRITE | ZPK_WRITE_COMPRESS);
  const Bytes blanks(4000, ' ');
  ASSERT_EQ(ZPK_OK, fh.WriteFile(name.c_str(), blanks.data(), uint32_t(blanks.size()), 0));
  // 4000 blanks take 222 references of 18 and one of 4. That is 446 bytes, plus 28 flag bytes and
  // the 12-byte header: 486 in all.
  EXPECT_LT(get("Layout.KCL").size(), 500u);  // 18 blanks to a 2-byte reference

  // A write that fails part-way leaves the old file whole, and the work
  // buffer is released on that path as on every other.
  const Bytes before = get("Layout.KCL");
  const Bytes big = corpus(6);
  // The encrypted file would be 262161 bytes, so all three limits stop it early: before the first
  // byte, just past the header and at 65536.
  for (int64_t limit : {0, 100, 1 << 16}) {
    LogCapture log;
    hostfiles_FailWritesAfter(limit);
    EXPECT_EQ(ZPK_WRITE_FAILED, fh.WriteFileEx(name.c_str(), big.data(), uint32_t(big.size()),
                                               ZPK_WRITE_OVERWRITE | ZPK_WRITE_ENCRYPT, 0));
    hostfiles_FailWritesAfter(-1);
    EXPECT_TRUE(log.contains("Can't write file :"));
    EXPECT_EQ(before, get("Layout.KCL"));
  }
  // Neither a partial file nor a temporary one may stay behind after the failed writes.
  EXPECT_EQ((std::vector<std::string>{"Layout.KCL"}), names());
  LogCapture log;
  // Missing parent folders are not created by a write.
  EXPECT_EQ(ZPK_CANT_CREATE, fh.WriteFileEx(win("no\\such\\folder.bin").c_str(), "x", 1, 0, 0));
  EXPECT_TRUE(log.contains("Can't open file : "));
  // A read-only file is not replaced, even when overwriting is allowed.
  fs::permissions(dir / "Layout.KCL", fs::perms::owner_read);
  EXPECT_EQ(ZPK_CANT_CREATE, fh.WriteFileEx(name.c_str(), "x", 1, ZPK_WRITE_OVERWRITE, 0));
  EXPECT_EQ(before, get("Layout.KCL"));
  // Gives the write permission back, since a read-only file can stop remove_all on Windows.
  fs::permissions(dir / "Layout.KCL", fs::perms::owner_all);
}

// Counts live system blocks, so a leak on a failure path shows.
int g_live = 0;
// How many allocations still succeed before one fails; -1 means none fails. With 2, two calls
// succeed, the third returns null and the value falls back to -1, so only one allocation fails per
// setting.
int g_failAt = -1;
void* countingAlloc(size_t n) {
  if (g_failAt == 0) {
    g_failAt = -1;
    return nullptr;
  }
  if (g_failAt > 0) --g_failAt;
  ++g_live;
  return std::malloc(n);
}
void countingFree(void* p) {
  --g_live;
  std::free(p);
}
// Routes the memory system through the counting functions for one scope. Declare it before any
// handler, so that the handler is destroyed first and its blocks are released through the same
// pair that allocated them.
struct CountingSystem {
  CountingSystem() {
    // Static, so the pointer handed over stays valid after the constructor returns.
    static const MEM_SYSTEM s = {countingAlloc, countingFree};
    g_live = 0;
    mem_SetSystem(&s);
  }
  ~CountingSystem() {
    // Disarms a failure that was set but never reached.
    g_failAt = -1;
    mem_SetSystem(nullptr);
  }
};

TEST_F(FileHandlerTest, FailedWritesAndLoadsKeepNoBlocks) {
  // The length 12 is explicit because the header contains zero bytes, which would end a C string
  // early. The header claims 0xFFFFFFFF original bytes for a payload of 30.
  put("bad.ckx", std::string("CKX1\xff\xff\xff\xff\0\0\x01\0", 12) + std::string(30, 'z'));
  CountingSystem counting;
  {
    ZPK310_FileHandler fh;
    LogCapture log;
    // Taken after construction, because the handler's own blocks are live until it is destroyed.
    // Failures must return to this count, and only the end of the inner scope brings it to 0.
    const int base = g_live;
    const Bytes text = corpus(6);
    EXPECT_EQ(ZPK_CANT_CREATE, fh.WriteFileEx(win("none\\x.bin").c_str(), text.data(), 50000,
                                              ZPK_WRITE_COMPRESS, 0));
    EXPECT_EQ(base, g_live);
    uint32_t size = 0;
    EXPECT_EQ(nullptr, fh.LoadFile(win("bad.ckx").c_str(), &size));
    EXPECT_TRUE(log.contains("Corrupt container"));
    EXPECT_EQ(base, g_live);
  }
  EXPECT_EQ(0, g_live);
}

TEST_F(FileHandlerTest, LoadsReportMissingAndEmptyFilesAndOwnTheirBuffers) {
  put("Data/Car/Cars.Bin", "cars");
  put("empty.bin", "");
  ZPK310_FileHandler fh;
  LogCapture log;
  uint32_t size = 0;
  // A null size pointer turns the call into a pure existence test. The log check must come before
  // the later calls, which do report.
  EXPECT_EQ(ZPK_OK, fh.GetFileSize(win("DATA\\car\\cars.bin").c_str(), nullptr, 0));
  EXPECT_EQ(ZPK_NOT_FOUND, fh.GetFileSize(win("Data\\Car\\none.bin").c_str(), nullptr, 0));
  EXPECT_TRUE(log.all().empty()) << "the existence test is silent";
  EXPECT_EQ(ZPK_OK, fh.GetFileSize(win("data\\car\\CARS.BIN").c_str(), &size, 0));
  EXPECT_EQ(4u, size);

  EXPECT_EQ(nullptr, fh.LoadFile(win("none.bin").c_str(), &size));
  EXPECT_TRUE(log.contains("File dosn't exist "));
  EXPECT_EQ(nullptr, fh.LoadFile(win("empty.bin").c_str(), &size));
  EXPECT_TRUE(log.contains("File is empty !"));
  EXPECT_EQ(nullptr, fh.LoadFile(win("empty.bin").c_str(), nullptr));
  EXPECT_TRUE(log.contains("NULL pointer passed to function"));

  char raw[3];
  EXPECT_EQ(ZPK_BAD_ARGUMENT, fh.ReadWhole(win("empty.bin").c_str(), raw, 0));
  EXPECT_EQ(ZPK_CANT_OPEN, fh.ReadWhole(win("none.bin").c_str(), raw, 3));
  // The file opens but holds 0 of the 3 bytes asked for, which is a different result from a file
  // that can't be opened.
  EXPECT_EQ(ZPK_SHORT_READ, fh.ReadWhole(win("empty.bin").c_str(), raw, 3));
  EXPECT_TRUE(log.contains("Couldn't read whole file into memory"));

  void* kept = nullptr;
  {
    ZPK310_FileHandler shortLived;
    // The null last argument puts the buffer on the root list instead of the object's own, so it
    // is released with mem_Free below.
    kept = shortLived.LoadFileEx(win("data\\car\\cars.bin").c_str(), &size, nullptr);
  }
  ASSERT_NE(nullptr, kept);
  EXPECT_EQ(0, std::memcmp(kept, "cars", 4)) << "a root-list buffer outlives its object";
  mem_Free(kept);
  EXPECT_EQ(ZPK_BAD_ARGUMENT, fh.FreeFile(nullptr));
}

// A first argument of 1 starts a listing and 0 continues it. The search state lives in the
// DIR_ENTRY, so the same entry must be passed to each call until the end is reported.
TEST_F(FileHandlerTest, ListingsDeliverEntriesThenEnd) {
  put("Replays/a.KCD", "1");
  put("Replays/B.kcd", "22");
  put("Replays/c.txt", "333");
  fs::create_directories(dir / "Replays/Sub");
  fs::create_directories(dir / "Empty");
  // Sets the time to the Unix epoch, so that this entry alone reports time 0.
  fs::last_write_time(dir / "Replays/a.KCD", fs::file_time_type::clock::from_sys(std::chrono::sys_seconds{}));
  ZPK310_FileHandler fh;
  LogCapture log;
  // Turns each entry into "name:size:flag", with a slash after folder names and a flag of 1 for
  // time 0: a.KCD becomes "a.KCD:1:1". The code that ended the listing goes to last, which tells a
  // normal end from a failure.
  auto list = [&](const std::string& folder, const char* mask, uint32_t* last) {
    std::vector<std::string> got;
    DIR_ENTRY e{};
    uint32_t r = mask ? fh.DirMask(1, folder.c_str(), mask, &e) : fh.Dir(1, folder.c_str(), &e);
    while (r == ZPK_OK) {
      got.push_back(std::string(e.name) + (e.type == ZPK_TYPE_DIR ? "/" : "") + ":" +
                    std::to_string(e.size) + ":" + std::to_string(e.time == 0));
      EXPECT_EQ(folder + e.name, std::string(e.fullPath));
      r = fh.DirMask(0, folder.c_str(), mask ? mask : "*.*", &e);
    }
    *last = r;
    return got;
  };
  using V = std::vector<std::string>;
  uint32_t last = 0;
  V all = list(win("replays\\"), nullptr, &last);
  EXPECT_EQ(ZPK_NO_MORE_ENTRIES, last);
  ASSERT_EQ(6u, all.size());
  EXPECT_EQ("./:0:0", all[0]);
  EXPECT_EQ("../:0:0", all[1]);
  // The order ignores case: comparing plain bytes would put "B.kcd" before "a.KCD".
  EXPECT_EQ((V{"a.KCD:1:1", "B.kcd:2:0", "c.txt:3:0", "Sub/:0:0"}), V(all.begin() + 2, all.end()));
  DIR_ENTRY ended{};
  EXPECT_EQ(ZPK_OK, fh.Dir(1, win("Replays\\").c_str(), &ended));
  while (fh.Dir(0, win("Replays\\").c_str(), &ended) == ZPK_OK) {
  }
  EXPECT_EQ(ZPK_FAILED, fh.Dir(0, win("Replays\\").c_str(), &ended));  // a call after the end
  EXPECT_TRUE(log.contains("You must init Dir befor you run it"));
  // An entry that was never cleared holds no listing to follow or close.
  DIR_ENTRY junk;
  std::memset(&junk, 0x5A, sizeof junk);
  EXPECT_EQ(ZPK_FAILED, fh.Dir(0, win("Replays\\").c_str(), &junk));
  EXPECT_EQ(ZPK_OK, fh.Dir(1, win("Replays\\").c_str(), &junk));
  EXPECT_EQ(".", std::string(junk.name));

  log.clear();
  EXPECT_EQ((V{"a.KCD:1:1", "B.kcd:2:0"}), list(win("Replays\\"), "*.KCD", &last));
  // A folder without matches ends normally, while a missing folder is a failure, although both
  // give no entries.
  EXPECT_TRUE(list(win("Empty\\"), "*.KCD", &last).empty());
  EXPECT_EQ(ZPK_NO_MORE_ENTRIES, last);
  EXPECT_FALSE(log.contains("Error!!")) << "an empty listing is no error";
  EXPECT_TRUE(list(win("Missing\\"), "*.KCD", &last).empty());
  EXPECT_EQ(ZPK_FAILED, last);
  EXPECT_TRUE(log.contains("Can't find first file that matches filemask "));

  DIR_ENTRY e{};
  // 300 letters in one name exceed the classic 260-character limit of a Windows path.
  const std::string longDir = win(std::string(300, 'd') + "\\");
  EXPECT_EQ(ZPK_FAILED, fh.DirMask(1, longDir.c_str(), "*.*", &e));
}

TEST_F(FileHandlerTest, CopyRenameDeleteAndTimes) {
  put("Data/a.txt", "AAA");
  put("Data/b.txt", "BB");
  ZPK310_FileHandler fh;
  LogCapture log;
  // Rename never replaces an existing target, and both files must keep their content.
  EXPECT_EQ(ZPK_FAILED, fh.Rename(win("data\\A.TXT").c_str(), win("data\\b.txt").c_str()));
  EXPECT_TRUE(log.contains("Can't rename file :"));
  EXPECT_EQ(Bytes({'A', 'A', 'A'}), get("Data/a.txt"));
  EXPECT_EQ(Bytes({'B', 'B'}), get("Data/b.txt"));
  EXPECT_EQ(ZPK_OK, fh.Rename(win("data\\a.txt").c_str(), win("data\\c.txt").c_str()));
  // The last argument decides about an existing target: 0 refuses, 1 replaces.
  EXPECT_EQ(ZPK_COPY_FAILED, fh.CopyFile(win("data\\c.txt").c_str(), win("data\\B.TXT").c_str(), 0));
  EXPECT_EQ(ZPK_OK, fh.CopyFile(win("data\\c.txt").c_str(), win("data\\B.TXT").c_str(), 1));
  EXPECT_EQ(Bytes({'A', 'A', 'A'}), get("Data/b.txt"));
  EXPECT_EQ(ZPK_OK, fh.DeleteFile(win("DATA\\C.txt").c_str()));
  EXPECT_EQ(ZPK_DELETE_FAILED, fh.DeleteFile(win("data\\c.txt").c_str()));
  EXPECT_EQ((std::vector<std::string>{"b.txt"}), names("Data"));

  fs::last_write_time(dir / "Data/b.txt", fs::file_time_type::clock::from_sys(std::chrono::sys_seconds{}));
  uint32_t seconds = 1;
  EXPECT_EQ(ZPK_OK, fh.GetFileTime(win("data\\b.txt").c_str(), &seconds));
  EXPECT_EQ(0u, seconds);
  EXPECT_EQ(ZPK_NOT_FOUND, fh.GetFileTime(win("data\\none.txt").c_str(), &seconds));
  // Zero is a valid time, as the lines above show, so a missing file is marked with all bits set.
  EXPECT_EQ(0xFFFFFFFFu, seconds);
  EXPECT_TRUE(log.contains("Can't file "));
}

// Depending on the mode, a stream carries either a system handle or a C stream, so the test reads
// and closes whichever is set.
TEST_F(FileHandlerTest, StreamsEndAtTheFileSize) {
  put("s.txt", "abcdef");
  ZPK310_FileHandler fh;
  for (uint32_t mode : {1u, 2u, 0u}) {
    SCOPED_TRACE(mode);
    FILE_STREAM s{};
    ASSERT_EQ(ZPK_OK, fh.OpenStream(win("S.TXT").c_str(), &s, mode));
    EXPECT_EQ(6u, s.endPosition);
    EXPECT_EQ(ZPK_OK, fh.StreamEof(&s));
    char buf[6];
    if (s.handle) {
      DWORD done = 0;
      ASSERT_TRUE(ReadFile(s.handle, buf, 6, &done, nullptr));
    } else {
      ASSERT_EQ(6u, std::fread(buf, 1, 6, s.stream));
    }
    // The end is reported as soon as the position reaches 6, with no read past the end needed
    // first.
    EXPECT_EQ(ZPK_END_OF_STREAM, fh.StreamEof(&s));
    if (s.handle) CloseHandle(s.handle);
    if (s.stream) std::fclose(s.stream);
  }
  LogCapture log;
  FILE_STREAM s{};
  EXPECT_EQ(ZPK_FAILED, fh.OpenStream(win("none.txt").c_str(), &s, 1));
  EXPECT_TRUE(log.contains("Can't open file :"));
  EXPECT_EQ(ZPK_FAILED, fh.StreamEof(&s));
}

TEST_F(FileHandlerTest, AFailedConstructorFailsEveryOperation) {
  put("f.txt", "f");
  // The constructor's five blocks: the pool, the ring, the children, the
  // parents and the index.
  for (int failAt = 0; failAt < 5; ++failAt) {
    SCOPED_TRACE(failAt);
    CountingSystem counting;
    LogCapture log;
    // Set directly before the handler is constructed, so the count begins at the constructor's
    // first block. With 4, four blocks succeed and must all be freed when the fifth fails.
    g_failAt = failAt;
    {
      ZPK310_FileHandler fh;
      EXPECT_FALSE(fh.IsInitialised());
      EXPECT_EQ(0, g_live) << "what was allocated is freed again";
      const std::string f = win("f.txt"), g = win("g.txt");
      uint32_t size = 0;
      DIR_ENTRY e{};
      FILE_STREAM s{};
      // A stack array: FreeFile must refuse before it treats the pointer as a memory block.
      uint8_t buf[1];
      const uint32_t results[] = {
          fh.Init(f.c_str(), 0, 0, 0),
          fh.InitWithAlternate(f.c_str(), g.c_str(), 0, 0, 0),
          fh.GetFileSize(f.c_str(), &size, 0),
          fh.GetFileTime(f.c_str(), &size),
          fh.WriteFileEx(g.c_str(), "x", 1, 0, 0),
          fh.WriteFile(g.c_str(), "x", 1, 0),
          fh.CopyFile(f.c_str(), g.c_str(), 1),
          fh.DeleteFile(f.c_str()),
          fh.Dir(1, win().c_str(), &e),
          fh.DirMask(1, win().c_str(), "*", &e),
          fh.OpenStream(f.c_str(), &s, 1),
          fh.Rename(f.c_str(), g.c_str()),
          fh.StreamEof(&s),
          fh.FreeFile(buf),
      };
      for (uint32_t r : results) EXPECT_EQ(ZPK_FAILED, r);
      EXPECT_EQ(nullptr, fh.LoadFile(f.c_str(), &size));
      EXPECT_EQ(nullptr, fh.LoadFileEx(f.c_str(), &size, nullptr));
      EXPECT_TRUE(log.contains("Fileobject is not properly initialized !"));
    }
    // The file is still there and g.txt is not, so no delete, rename, copy or write got as far as
    // the disk.
    EXPECT_EQ((std::vector<std::string>{"f.txt"}), names());
  }
}

}  // namespace
