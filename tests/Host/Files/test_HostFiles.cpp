// The Win32 file calls over POSIX: path mapping, error codes, search,
// moves that never replace, and atomic writes under injected faults.
#include "Host/Files/HostFiles.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>


#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Gives each test its own scratch folder. Tests set files up and check them through
// std::filesystem and streams, so the calls under test are judged by what is really on disk, not
// by their own reading of it.
class HostFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The random number and the test name keep test processes that run side by side out of each
    // other's folders.
    dir = fs::temp_directory_path() /
          ("kt_hostfiles_" + std::to_string(std::random_device{}()) +
           "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override {
    // The write fault and the drive table outlive a single test, so both are reset here; otherwise
    // a test that stopped early would leave its fault armed for the next one.
    hostfiles_FailWritesAfter(-1);
    hostfiles_SetDrive('D', nullptr);
    // Removing entries needs write and search rights on the folder, so the owner's rights are put
    // back before remove_all.
    fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add);
    fs::remove_all(dir);
  }
  // dir as a Windows path: "\tmp\kt_...\" + rest with backslashes.
  std::string win(const std::string& rest = "") const {
    // The separator is added even when rest is empty, so win() ends in a backslash. The
    // temporary-name test relies on this when it appends "PKX" directly.
    std::string p = dir.string() + "/" + rest;
    for (char& c : p)
      if (c == '/') c = '\\';
    return p;
  }
  // Creates missing parent folders first. The stream is a temporary, so the file is flushed and
  // closed by the end of the statement and the next call sees the full content. Binary mode keeps
  // "\r\n" as two bytes.
  void put(const std::string& rel, const std::string& content) {
    fs::create_directories((dir / rel).parent_path());
    std::ofstream(dir / rel, std::ios::binary) << content;
  }
  // Takes the exact spelling on disk, unlike the calls under test. A file that can't be opened
  // also reads as an empty string, so absence is checked with fs::exists or names().
  std::string get(const std::string& rel) {
    std::ifstream in(dir / rel, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Lists files, folders and dot-files directly in dir. Directory iteration has no fixed order, so
  // the names are sorted by byte value, which puts capitals before small letters.
  std::vector<std::string> names() {
    std::vector<std::string> n;
    for (auto& e : fs::directory_iterator(dir)) n.push_back(e.path().filename().string());
    std::sort(n.begin(), n.end());
    return n;
  }
  // Turns a failure into text such as "<fail 3>", so one string comparison covers both the mapped
  // path and the error code.
  std::string map(const std::string& name) {
    char out[4096];
    if (!hostfiles_MapPath(name.c_str(), out, sizeof out)) return "<fail " + std::to_string(GetLastError()) + ">";
    return out;
  }
  fs::path dir;
};

TEST_F(HostFilesTest, PathsResolveWithoutRegardToCase) {
  put("data/car/Cars.Bin", "x");
  const std::string d = dir.string();
  struct Case {
    std::string given, expected;
  } cases[] = {
      {win("Data\\Car\\cars.bin"), d + "/data/car/Cars.Bin"},
      {win("DATA/CAR/CARS.BIN"), d + "/data/car/Cars.Bin"},
      // Existing parts found, the new ones spelled as given.
      {win("Data\\New\\Cars.Bin"), d + "/data/New/Cars.Bin"},
      {win("data\\car\\"), d + "/data/car/"},
      {"C:" + win("Data\\Car\\cars.bin"), d + "/data/car/Cars.Bin"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.expected, map(c.given)) << c.given;

  // The drive is set with a small letter and used with a capital one, so the letter's case must
  // not matter. Q: has no folder assigned and gives error 3, path not found.
  ASSERT_TRUE(hostfiles_SetDrive('d', d.c_str()));
  EXPECT_EQ(d + "/data/car/Cars.Bin", map("D:\\DATA\\car\\cars.BIN"));
  EXPECT_EQ("<fail 3>", map("Q:\\Data\\x"));
  EXPECT_FALSE(hostfiles_SetDrive('1', "/"));

  // Eight bytes can't hold even the scratch folder's own name, so mapping has to fail with an
  // error rather than return a shortened path.
  char tiny[8];
  EXPECT_FALSE(hostfiles_MapPath(win("data").c_str(), tiny, sizeof tiny));
  EXPECT_EQ(DWORD(ERROR_FILENAME_EXCED_RANGE), GetLastError());
}

TEST_F(HostFilesTest, OpenReportsWin32ErrorCodes) {
  put("old.txt", "old");
  fs::create_directories(dir / "folder");
  struct Case {
    std::string name;
    DWORD access, creation, error;
  } cases[] = {
      {win("missing.txt"), GENERIC_READ, OPEN_EXISTING, ERROR_FILE_NOT_FOUND},
      {win("nofolder\\x.txt"), GENERIC_READ, OPEN_EXISTING, ERROR_PATH_NOT_FOUND},
      {win("nofolder\\x.txt"), GENERIC_WRITE, OPEN_ALWAYS, ERROR_PATH_NOT_FOUND},
      {win("folder"), GENERIC_READ, OPEN_EXISTING, ERROR_ACCESS_DENIED},
      {win("OLD.TXT"), GENERIC_WRITE, CREATE_NEW, ERROR_FILE_EXISTS},
      {win("OLD.TXT"), GENERIC_READ, 99, ERROR_INVALID_PARAMETER},
  };
  for (const auto& c : cases) {
    // Clears the code left by the previous case, so a call that fails without setting an error
    // can't pass on an old value.
    SetLastError(0);
    EXPECT_EQ(INVALID_HANDLE_VALUE, CreateFileA(c.name.c_str(), c.access, 0, nullptr, c.creation, 0, nullptr))
        << c.name;
    EXPECT_EQ(c.error, GetLastError()) << c.name;
  }
  // A read-only open cannot write.
  HANDLE h = CreateFileA(win("old.txt").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, h);
  // Starts at a non-zero value to show that the failed WriteFile itself sets the count to 0.
  DWORD done = 7;
  EXPECT_FALSE(WriteFile(h, "x", 1, &done, nullptr));
  EXPECT_EQ(0u, done);
  EXPECT_TRUE(CloseHandle(h));
  // Closed, made-up and invalid handles are refused, not followed.
  int notAHandle = 0;
  // Covers a handle already closed, the address of an ordinary int, and the two special values.
  // The last error is read after FindClose, so the code checked is the one that call set.
  for (HANDLE bad : {h, HANDLE(&notAHandle), INVALID_HANDLE_VALUE, HANDLE(nullptr)}) {
    EXPECT_FALSE(CloseHandle(bad));
    EXPECT_FALSE(ReadFile(bad, &notAHandle, 1, &done, nullptr));
    EXPECT_FALSE(FindClose(bad));
    EXPECT_EQ(DWORD(ERROR_INVALID_HANDLE), GetLastError());
  }
}

TEST_F(HostFilesTest, ReadWriteSeekAndCutAtThePosition) {
  HANDLE h = CreateFileA(win("f.bin").c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, 0, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, h);
  DWORD done = 0;
  ASSERT_TRUE(WriteFile(h, "0123456789", 10, &done, nullptr));
  EXPECT_EQ(10u, done);
  // Seeking to 4 and cutting there leaves "0123" of the ten bytes. Two back from the new end is
  // position 2, so a read of 8 bytes returns just "23".
  EXPECT_EQ(4u, SetFilePointer(h, 4, nullptr, FILE_BEGIN));
  ASSERT_TRUE(SetEndOfFile(h));
  DWORD high = 9;
  EXPECT_EQ(4u, GetFileSize(h, &high));
  EXPECT_EQ(0u, high);
  EXPECT_EQ(2u, SetFilePointer(h, -2, nullptr, FILE_END));
  char buf[8] = {};
  ASSERT_TRUE(ReadFile(h, buf, 8, &done, nullptr));
  EXPECT_EQ(2u, done);
  EXPECT_EQ("23", std::string(buf, 2));
  ASSERT_TRUE(ReadFile(h, buf, 8, &done, nullptr));
  EXPECT_EQ(0u, done);  // end of file is not an error
  EXPECT_EQ(INVALID_SET_FILE_POINTER, SetFilePointer(h, -1, nullptr, FILE_BEGIN));
  EXPECT_EQ(DWORD(ERROR_NEGATIVE_SEEK), GetLastError());
  // A position beyond 4 GB through the high part.
  LONG hi = 1;
  // The high part 1 and low part 5 together mean 4294967296 + 5 = 4294967301. The call returns the
  // low half and hands the high half back in hi. Seeking alone doesn't lengthen the file, which is
  // why it still holds "0123" after closing.
  EXPECT_EQ(5u, SetFilePointer(h, 5, &hi, FILE_BEGIN));
  EXPECT_EQ(1, hi);
  FILETIME ft{};
  EXPECT_TRUE(GetFileTime(h, nullptr, nullptr, &ft));
  EXPECT_TRUE(CloseHandle(h));
  EXPECT_EQ("0123", get("f.bin"));

  // CREATE_ALWAYS truncates an existing file.
  h = CreateFileA(win("f.bin").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, h);
  // CREATE_ALWAYS sets this code even though it succeeds, to tell that a file was there before. It
  // has to be read before CloseHandle, which could change the last error.
  EXPECT_EQ(DWORD(ERROR_ALREADY_EXISTS), GetLastError());
  CloseHandle(h);
  EXPECT_EQ("", get("f.bin"));
}

TEST_F(HostFilesTest, FindMatchesWin32WildcardsInNameOrder) {
  put("x.kcd", "1");
  put("y.KCDX", "22");
  put("z", "333");
  put("B.txt", "");
  fs::create_directories(dir / "Sub");
  // Collects the names for a mask, or a single "<code>" entry if the search can't start, so both
  // outcomes compare as lists. FindFirstFileA already delivers the first match, hence the do-while
  // loop; a normal end is FindNextFileA failing with ERROR_NO_MORE_FILES.
  auto list = [&](const std::string& mask) {
    std::vector<std::string> found;
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA(win(mask).c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) return std::vector<std::string>{"<" + std::to_string(GetLastError()) + ">"};
    do found.push_back(fd.cFileName);
    while (FindNextFileA(h, &fd));
    EXPECT_EQ(DWORD(ERROR_NO_MORE_FILES), GetLastError());
    EXPECT_TRUE(FindClose(h));
    return found;
  };
  using V = std::vector<std::string>;
  EXPECT_EQ((V{".", "..", "B.txt", "Sub", "x.kcd", "y.KCDX", "z"}), list("*.*"));
  EXPECT_EQ((V{".", "..", "B.txt", "Sub", "x.kcd", "y.KCDX", "z"}), list("*"));
  // The extension must match in full, so y.KCDX is left out here. With "?.kcd*" the final star
  // takes the extra X and both files are found.
  EXPECT_EQ((V{"x.kcd"}), list("*.KCD"));
  EXPECT_EQ((V{"x.kcd", "y.KCDX"}), list("?.kcd*"));
  // As in Win32, a closing ".*" also matches a name without a dot, so "Z.*" finds the file z.
  EXPECT_EQ((V{"z"}), list("Z.*"));
  EXPECT_EQ((V{"<2>"}), list("*.KCL"));                 // folder there, nothing matches
  EXPECT_EQ((V{"<3>"}), list("nothere\\*.*"));          // no such folder

  WIN32_FIND_DATAA fd;
  HANDLE h = FindFirstFileA(win("sub*").c_str(), &fd);
  ASSERT_NE(INVALID_HANDLE_VALUE, h);
  EXPECT_TRUE(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
  FindClose(h);
  h = FindFirstFileA(win("z").c_str(), &fd);
  ASSERT_NE(INVALID_HANDLE_VALUE, h);
  EXPECT_EQ(3u, fd.nFileSizeLow);
  EXPECT_FALSE(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
  FindClose(h);
}

TEST_F(HostFilesTest, MoveNeverReplacesAndCopyHonoursFailIfExists) {
  put("a.txt", "AAA");
  put("b.txt", "BB");
  // POSIX rename silently replaces its target, while MoveFileA must refuse. Both files are read
  // afterwards to show that neither was touched.
  EXPECT_FALSE(MoveFileA(win("A.TXT").c_str(), win("b.txt").c_str()));
  EXPECT_EQ(DWORD(ERROR_ALREADY_EXISTS), GetLastError());
  EXPECT_EQ("AAA", get("a.txt"));
  EXPECT_EQ("BB", get("b.txt"));
  ASSERT_TRUE(MoveFileA(win("a.txt").c_str(), win("New.txt").c_str()));
  EXPECT_EQ("AAA", get("New.txt"));
  EXPECT_FALSE(fs::exists(dir / "a.txt"));
  ASSERT_TRUE(MoveFileExA(win("new.txt").c_str(), win("b.txt").c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH));
  EXPECT_EQ("AAA", get("b.txt"));
  // A change of letter case only is a rename, not a collision.
  ASSERT_TRUE(MoveFileA(win("b.txt").c_str(), win("B.TXT").c_str()));
  // The single entry shows that the rename changed the stored spelling and left no second file.
  // The name is then changed back, because get("b.txt") below needs the exact case.
  EXPECT_EQ((std::vector<std::string>{"B.TXT"}), names());
  ASSERT_TRUE(MoveFileA(win("B.TXT").c_str(), win("b.txt").c_str()));

  put("c.txt", "C");
  // TRUE means fail if the target exists. A copy reports ERROR_FILE_EXISTS here, whereas a refused
  // move reports ERROR_ALREADY_EXISTS, and callers may tell the two apart.
  EXPECT_FALSE(CopyFileA(win("c.txt").c_str(), win("B.txt").c_str(), TRUE));
  EXPECT_EQ(DWORD(ERROR_FILE_EXISTS), GetLastError());
  EXPECT_EQ("AAA", get("b.txt"));
  ASSERT_TRUE(CopyFileA(win("c.txt").c_str(), win("b.txt").c_str(), FALSE));
  EXPECT_EQ("C", get("b.txt"));
  EXPECT_FALSE(CopyFileA(win("none.txt").c_str(), win("d.txt").c_str(), FALSE));
  EXPECT_EQ(DWORD(ERROR_FILE_NOT_FOUND), GetLastError());

  EXPECT_TRUE(DeleteFileA(win("C.TXT").c_str()));
  EXPECT_FALSE(DeleteFileA(win("c.txt").c_str()));
  EXPECT_EQ(DWORD(ERROR_FILE_NOT_FOUND), GetLastError());

  EXPECT_TRUE(CreateDirectoryA(win("Made").c_str(), nullptr));
  EXPECT_FALSE(CreateDirectoryA(win("made").c_str(), nullptr));
  EXPECT_EQ(DWORD(ERROR_ALREADY_EXISTS), GetLastError());
  EXPECT_FALSE(CreateDirectoryA(win("no\\made").c_str(), nullptr));
  EXPECT_EQ(DWORD(ERROR_PATH_NOT_FOUND), GetLastError());
  // DeleteFileA must not remove a folder, not even an empty one; that is left to RemoveDirectoryA.
  EXPECT_FALSE(DeleteFileA(win("made").c_str()));
  EXPECT_EQ(DWORD(ERROR_ACCESS_DENIED), GetLastError());
  EXPECT_TRUE(RemoveDirectoryA(win("MADE").c_str()));
  EXPECT_EQ((std::vector<std::string>{"b.txt"}), names()) << "no temporary file left behind";
}

TEST_F(HostFilesTest, AtomicWriteKeepsTheOldFileOnFailure) {
  put("keep.bin", "old contents");
  const std::string data(100000, 'n');
  // The limits stop the 100000-byte write before the first byte, after one byte, at 65536 and one
  // byte short of the end. Each time the old contents must survive under the old spelling, with no
  // temporary file beside them.
  for (int64_t limit : {0, 1, 65536, 99999}) {
    hostfiles_FailWritesAfter(limit);
    EXPECT_EQ(HOSTFILES_WRITE_FAILED, hostfiles_WriteAtomic(win("KEEP.bin").c_str(), data.data(), data.size(), FALSE));
    EXPECT_EQ(DWORD(ERROR_DISK_FULL), GetLastError());
    hostfiles_FailWritesAfter(-1);
    EXPECT_EQ("old contents", get("keep.bin")) << limit;
    EXPECT_EQ((std::vector<std::string>{"keep.bin"}), names());
  }
  // The last argument TRUE refuses an existing target and counts as WRITE_FAILED. A missing
  // folder, tested below, gives WRITE_CANT_CREATE instead, so the result separates the two cases.
  EXPECT_EQ(HOSTFILES_WRITE_FAILED, hostfiles_WriteAtomic(win("keep.bin").c_str(), "x", 1, TRUE));
  EXPECT_EQ(DWORD(ERROR_ALREADY_EXISTS), GetLastError());
  EXPECT_EQ(HOSTFILES_WRITE_OK, hostfiles_WriteAtomic(win("keep.bin").c_str(), "new", 3, FALSE));
  EXPECT_EQ("new", get("keep.bin"));
  EXPECT_EQ(HOSTFILES_WRITE_CANT_CREATE, hostfiles_WriteAtomic(win("none\\x.bin").c_str(), "x", 1, FALSE));
  EXPECT_EQ(DWORD(ERROR_PATH_NOT_FOUND), GetLastError());

  // The injected fault also stops plain WriteFile part-way.
  HANDLE h = CreateFileA(win("w.bin").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  hostfiles_FailWritesAfter(3);
  DWORD done = 0;
  EXPECT_FALSE(WriteFile(h, "abcdef", 6, &done, nullptr));
  EXPECT_EQ(3u, done);
  // Disarming returns what was left of the budget: 3 bytes were allowed and "abc" used them all,
  // so it is 0.
  EXPECT_EQ(0, hostfiles_FailWritesAfter(-1));  // the budget is used up
  CloseHandle(h);
  EXPECT_EQ("abc", get("w.bin"));
}

// Every replacement keeps the replaced file's mode and owner, and the next
// replacement of a file removes the temporaries that killed writers left.
TEST_F(HostFilesTest, ReplacementsKeepModeAndOwnerAndSweepStaleTemporaries) {
  // Changing a file's owner takes root, so the owner and group are set and compared only then; the
  // mode is checked for any user.
  const bool root = geteuid() == 0;
  auto prepare = [&](const std::string& rel) {
    put(rel, "old");
    fs::permissions(dir / rel, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read,
                    fs::perm_options::replace);
    if (root) {
      // A failed ASSERT inside a lambda leaves just the lambda, and the test carries on after the
      // call.
      ASSERT_EQ(chown((dir / rel).c_str(), 1234, 4321), 0);
    }
  };
  auto expectKept = [&](const std::string& rel) {
    struct stat st;
    ASSERT_EQ(stat((dir / rel).c_str(), &st), 0) << rel;
    // The mask drops the file-type bits from st_mode. Owner read and write plus group read, as set
    // in prepare, is 0640.
    EXPECT_EQ(st.st_mode & 07777, 0640u) << rel;
    if (root) {
      EXPECT_EQ(st.st_uid, 1234u) << rel;
      EXPECT_EQ(st.st_gid, 4321u) << rel;
    }
  };
  prepare("atomic.cfg");
  ASSERT_EQ(HOSTFILES_WRITE_OK, hostfiles_WriteAtomic(win("ATOMIC.cfg").c_str(), "new", 3, FALSE));
  EXPECT_EQ("new", get("atomic.cfg"));
  expectKept("atomic.cfg");
  prepare("replaced.pkx");
  char temp[MAX_PATH];
  // The replacement is a hidden file whose name is built from the target's stored spelling and the
  // prefix, hence ".replaced.pkx.PKX" although the path was given as replaced.PKX. Its full path
  // comes back in temp, for the caller to move over the target once the data is written.
  HANDLE h = hostfiles_CreateReplacement(win("replaced.PKX").c_str(), "PKX", temp, sizeof temp);
  ASSERT_NE(INVALID_HANDLE_VALUE, h);
  EXPECT_EQ(0u, fs::path(temp).filename().string().rfind(".replaced.pkx.PKX", 0)) << temp;
  DWORD done = 0;
  ASSERT_TRUE(WriteFile(h, "package", 7, &done, nullptr));
  // The move happens while h is still open. POSIX allows this, since an open file stays valid when
  // its name changes.
  ASSERT_TRUE(MoveFileExA(temp, win("replaced.pkx").c_str(), MOVEFILE_REPLACE_EXISTING));
  CloseHandle(h);
  EXPECT_EQ("package", get("replaced.pkx"));
  expectKept("replaced.pkx");

  // A writer killed half-way through a replacement.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    char t[MAX_PATH];
    HANDLE r = hostfiles_CreateReplacement(win("replaced.pkx").c_str(), "PKX", t, sizeof t);
    DWORD n = 0;
    if (r != INVALID_HANDLE_VALUE && WriteFile(r, "half", 4, &n, nullptr)) raise(SIGKILL);
    _exit(1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));
  put(".atomic.cfg.0123456789ab.tmp", "stale, as an older run left it");
  put("PKX1A2B.TMP", "not recognisably ours");
  // The five are the two real files, the killed child's temporary and the two files just planted.
  EXPECT_EQ(5u, names().size());
  // Writing atomic.cfg sweeps only that file's own temporary. The one for replaced.pkx must still
  // be there, so that the next call can count exactly 1. PKX1A2B.TMP names no target and has to
  // survive both sweeps.
  ASSERT_EQ(HOSTFILES_WRITE_OK, hostfiles_WriteAtomic(win("atomic.cfg").c_str(), "again", 5, FALSE));
  EXPECT_EQ(1u, hostfiles_RemoveStaleTemps(win("replaced.pkx").c_str(), "PKX"));
  EXPECT_EQ((std::vector<std::string>{"PKX1A2B.TMP", "atomic.cfg", "replaced.pkx"}), names());
  EXPECT_EQ("package", get("replaced.pkx"));
  EXPECT_EQ("again", get("atomic.cfg"));
}

TEST_F(HostFilesTest, ReadOnlyFilesAreNeitherWrittenReplacedNorDeleted) {
  put("locked.kcd", "keep");
  put("other.kcd", "other");
  // POSIX rename and unlink depend on rights to the folder, not the file, and root passes over
  // mode bits altogether. Refusing to replace or delete a read-only file therefore takes a check
  // of its own in each call.
  fs::permissions(dir / "locked.kcd", fs::perms::owner_read | fs::perms::group_read);
  const std::string locked = win("LOCKED.KCD");
  EXPECT_EQ(INVALID_HANDLE_VALUE, CreateFileA(locked.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
  EXPECT_EQ(DWORD(ERROR_ACCESS_DENIED), GetLastError());
  EXPECT_EQ(HOSTFILES_WRITE_CANT_CREATE, hostfiles_WriteAtomic(locked.c_str(), "x", 1, FALSE));
  EXPECT_EQ(DWORD(ERROR_ACCESS_DENIED), GetLastError());
  EXPECT_FALSE(CopyFileA(win("other.kcd").c_str(), locked.c_str(), FALSE));
  EXPECT_EQ(DWORD(ERROR_ACCESS_DENIED), GetLastError());
  EXPECT_FALSE(MoveFileExA(win("other.kcd").c_str(), locked.c_str(), MOVEFILE_REPLACE_EXISTING));
  EXPECT_EQ(DWORD(ERROR_ACCESS_DENIED), GetLastError());
  EXPECT_FALSE(DeleteFileA(locked.c_str()));
  EXPECT_EQ(DWORD(ERROR_ACCESS_DENIED), GetLastError());
  EXPECT_EQ("keep", get("locked.kcd"));
  HANDLE h = CreateFileA(locked.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_NE(INVALID_HANDLE_VALUE, h);
  CloseHandle(h);
  WIN32_FIND_DATAA fd;
  h = FindFirstFileA(locked.c_str(), &fd);
  ASSERT_NE(INVALID_HANDLE_VALUE, h);
  EXPECT_TRUE(fd.dwFileAttributes & FILE_ATTRIBUTE_READONLY);
  FindClose(h);
}

TEST_F(HostFilesTest, TempFileNamesAreNewFilesInTheGivenFolder) {
  char name1[MAX_PATH], name2[MAX_PATH];
  // A unique number of 0 asks the call to pick an unused name and create the file, so two calls
  // leave two files in dir. Win32 takes at most three characters of the prefix.
  UINT n1 = GetTempFileNameA(win().c_str(), "PKXLONG", 0, name1);
  UINT n2 = GetTempFileNameA(win().c_str(), "PKX", 0, name2);
  ASSERT_NE(0u, n1);
  ASSERT_NE(0u, n2);
  EXPECT_NE(std::string(name1), std::string(name2));
  EXPECT_EQ(0u, std::string(name1).rfind(win() + "PKX", 0)) << name1;
  EXPECT_EQ(".TMP", std::string(name1).substr(std::string(name1).size() - 4));
  EXPECT_EQ(2u, names().size());
  EXPECT_EQ(0u, GetTempFileNameA(win("missing").c_str(), "PKX", 0, name1));
  char tmp[MAX_PATH];
  // On success the result is the length without the closing zero, so tmp[len - 1] is the last
  // character: a forward slash, as this is a host path. With too small a buffer, the result is the
  // size needed instead.
  DWORD len = GetTempPathA(sizeof tmp, tmp);
  ASSERT_GT(len, 0u);
  EXPECT_EQ('/', tmp[len - 1]);
  EXPECT_GT(GetTempPathA(1, tmp), 1u);  // the room it needs
}

TEST_F(HostFilesTest, StatAndFopenUseTheMappedPath) {
  put("Menu/Title.TXT", "line\r\n");
  HOSTFILES_STAT st{};
  ASSERT_TRUE(hostfiles_Stat(win("MENU\\title.txt").c_str(), &st));
  EXPECT_EQ(6u, st.size);
  EXPECT_FALSE(st.isDirectory);
  // Sets the file's time to the start of the Unix epoch. The expected writeTime of 0 shows that
  // the field counts from there, not from 1601 as a FILETIME does.
  fs::last_write_time(dir / "Menu/Title.TXT", fs::file_time_type::clock::from_sys(std::chrono::sys_seconds{}));
  ASSERT_TRUE(hostfiles_Stat(win("menu\\title.txt").c_str(), &st));
  EXPECT_EQ(0, st.writeTime);
  FILE* f = hostfiles_fopen(win("menu\\TITLE.txt").c_str(), "rb");
  ASSERT_NE(nullptr, f);
  char buf[8] = {};
  EXPECT_EQ(6u, std::fread(buf, 1, 8, f));
  std::fclose(f);
  EXPECT_EQ(nullptr, hostfiles_fopen(win("menu\\none.txt").c_str(), "rb"));
  EXPECT_EQ(DWORD(ERROR_FILE_NOT_FOUND), GetLastError());
  // On Linux, plain fopen can open a folder for reading and fail only at the first read. The
  // wrapper must refuse it at once with the same code as CreateFileA.
  EXPECT_EQ(nullptr, hostfiles_fopen(win("menu").c_str(), "rb"));
  EXPECT_EQ(DWORD(ERROR_ACCESS_DENIED), GetLastError());
}

}  // namespace
