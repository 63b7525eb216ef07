/*
 * Runs the registry calls against a store that keeps each root key in a text file under
 * $XDG_CONFIG_HOME. The fixture gives every test an empty folder, and host_RegistryForget drops
 * what is in memory, so the next call reads the file as a new run would. Tests write through the
 * Win32 calls, then look at the file, at the values read back, or at both. Replaceable write and
 * report functions let them cause failed saves and collect messages, while forked children play a
 * second run working on the same file.
 */
#include "Host/Registry/HostRegistry.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Collects what the store reports. SetUp empties it, so a count covers the current test alone.
std::vector<std::string> g_reports;
// Joins the message and its detail into one entry, so the size of g_reports is the number of
// reports.
void keepReport(const char* message, const char* detail) {
  g_reports.push_back(std::string(message) + detail);
}

// Every test gets its own empty $XDG_CONFIG_HOME and a store that has
// forgotten everything, as a fresh process would.
class HostRegistry : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X characters, so this has to be a writable array.
    char tmpl[] = "/tmp/kt-reg-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    setenv("XDG_CONFIG_HOME", dir_.c_str(), 1);
    host_RegistryForget();
    host_RegistrySetReport(keepReport);
    g_reports.clear();
  }
  // The write and report functions are global and a failed ASSERT leaves a test early, so they are
  // put back here for the next test.
  void TearDown() override {
    host_RegistrySetWrite(nullptr);
    host_RegistrySetReport(nullptr);
    host_RegistryForget();
    unsetenv("XDG_CONFIG_HOME");
    fs::remove_all(dir_);
  }

  // The path is copied into the returned string before buf goes out of scope.
  std::string file(HKEY root = HKEY_CURRENT_USER) {
    char buf[4096];
    return host_RegistryFilePath(root, buf, sizeof buf);
  }
  std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  // Puts a file in place behind the store's back. The folder may not exist before the first save,
  // and forgetting afterwards makes the next call load the new text.
  void writeFile(const std::string& text) {
    fs::create_directories(fs::path(file()).parent_path());
    std::ofstream(file(), std::ios::binary) << text;
    host_RegistryForget();
  }

  // Opens the key or makes it if it is missing. The caller closes the handle.
  HKEY create(const char* path) {
    HKEY k = nullptr;
    EXPECT_EQ(RegCreateKeyA(HKEY_CURRENT_USER, path, &k), ERROR_SUCCESS) << path;
    return k;
  }
  // The size counts the closing zero, as Win32 callers are expected to pass it.
  int32_t setSz(HKEY k, const char* name, const std::string& text) {
    return RegSetValueExA(k, name, 0, REG_SZ, reinterpret_cast<const uint8_t*>(text.c_str()),
                          static_cast<uint32_t>(text.size() + 1));
  }
  int32_t setDword(HKEY k, const char* name, uint32_t v) {
    return RegSetValueExA(k, name, 0, REG_DWORD, reinterpret_cast<const uint8_t*>(&v), 4);
  }
  // The value as (type, bytes), or type REG_NONE with the error code in bytes.
  std::pair<uint32_t, std::string> query(HKEY k, const char* name) {
    uint8_t buf[8192];
    uint32_t size = sizeof buf, type = 0;
    int32_t rc = RegQueryValueExA(k, name, nullptr, &type, buf, &size);
    // Errors come back as decimal text, which is why tests compare second with std::to_string of
    // an error code.
    if (rc != ERROR_SUCCESS) return {REG_NONE, std::to_string(rc)};
    return {type, std::string(reinterpret_cast<char*>(buf), size)};
  }
  // Returns the text without its closing zero. Any other type, a failed query or a missing zero
  // gives a marked string instead, so a mismatch shows what was really there.
  std::string sz(HKEY k, const char* name) {
    auto [type, bytes] = query(k, name);
    if (type != REG_SZ || bytes.empty() || bytes.back() != '\0') return "<not sz: " + bytes + ">";
    return bytes.substr(0, bytes.size() - 1);
  }

  std::string dir_;
};

TEST_F(HostRegistry, SettingsPersistAcrossRunsWithCaseInsensitiveNames) {
  HKEY k = create("Software\\Maker\\App\\Configurations\\Default");
  ASSERT_EQ(setSz(k, "PathRecordings", "C:\\Records\\"), ERROR_SUCCESS);
  ASSERT_EQ(setDword(k, "GfxDisplayWidth", 640), ERROR_SUCCESS);
  EXPECT_EQ(RegCloseKey(k), ERROR_SUCCESS);
  // Closing a handle ends it, so the second close is refused.
  EXPECT_EQ(RegCloseKey(k), ERROR_INVALID_HANDLE);

  struct stat st;
  ASSERT_EQ(stat(file().c_str(), &st), 0);
  // The settings file is readable and writable by its owner alone.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(file(), dir_ + "/KvollTrenbok/registry-HKEY_CURRENT_USER.txt");
  std::string text = readFile(file());
  EXPECT_NE(text.find("[Software\\Maker\\App\\Configurations\\Default]"), std::string::npos);
  EXPECT_NE(text.find("\"PathRecordings\"=sz:\"C:\\\\Records\\\\\""), std::string::npos);
  // A dword is written as eight hex digits, and 640 is 0x280.
  EXPECT_NE(text.find("\"GfxDisplayWidth\"=dword:00000280"), std::string::npos);

  host_RegistryForget();  // a second run
  HKEY again = nullptr;
  // Case is ignored in every part of the path, not just the last.
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "SOFTWARE\\maker\\APP\\configurations\\DEFAULT", 0,
                          KEY_ALL_ACCESS, &again),
            ERROR_SUCCESS);
  EXPECT_EQ(sz(again, "pathrecordings"), "C:\\Records\\");
  auto [type, bytes] = query(again, "GFXDISPLAYWIDTH");
  EXPECT_EQ(type, uint32_t{REG_DWORD});
  // The bytes come back in little-endian order, so 0x00000280 reads 80 02 00 00.
  EXPECT_EQ(bytes, std::string("\x80\x02\x00\x00", 4));
  // A changed value keeps the name's first spelling; other roots have their own file.
  ASSERT_EQ(setSz(again, "PATHRECORDINGS", "D:\\"), ERROR_SUCCESS);
  EXPECT_NE(readFile(file()).find("\"PathRecordings\"=sz:\"D:\\\\\""), std::string::npos);
  HKEY machine = nullptr;
  // The same path under another root is not found, because nothing was stored there.
  EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Maker", 0, KEY_READ, &machine),
            ERROR_FILE_NOT_FOUND);
  RegCloseKey(again);
}

TEST_F(HostRegistry, CallsFollowWin32Results) {
  HKEY k = create("A\\B");
  HKEY h = nullptr;
  ASSERT_EQ(setSz(k, "Name", "12345"), ERROR_SUCCESS);

  // Size query, and a too-small buffer: needed size reported, data untouched.
  uint32_t size = 0, type = 0;
  // Null data with a size pointer asks for the length alone: five characters and the closing zero
  // make 6.
  EXPECT_EQ(RegQueryValueExA(k, "Name", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(size, 6u);
  EXPECT_EQ(type, uint32_t{REG_SZ});
  uint8_t small[5];
  std::memset(small, 'x', sizeof small);
  size = sizeof small;
  EXPECT_EQ(RegQueryValueExA(k, "Name", nullptr, &type, small, &size), ERROR_MORE_DATA);
  EXPECT_EQ(size, 6u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(small), 5), "xxxxx");
  EXPECT_EQ(RegQueryValueExA(k, "Name", nullptr, &type, small, nullptr), ERROR_INVALID_PARAMETER);

  // The calls run in list order while the array is being filled, and the results are compared
  // afterwards. A failure therefore names its case and does not keep the others from running.
  struct Case {
    const char* what;
    int32_t got, want;
  } cases[] = {
      {"missing value", RegQueryValueExA(k, "Other", nullptr, nullptr, nullptr, &size),
       ERROR_FILE_NOT_FOUND},
      {"missing key", RegOpenKeyExA(HKEY_CURRENT_USER, "A\\C", 0, KEY_READ, &h),
       ERROR_FILE_NOT_FOUND},
      {"leading separator", RegOpenKeyExA(HKEY_CURRENT_USER, "\\A", 0, KEY_READ, &h),
       ERROR_BAD_PATHNAME},
      {"double separator", RegCreateKeyA(HKEY_CURRENT_USER, "A\\\\B", &h), ERROR_BAD_PATHNAME},
      {"trailing separator", RegOpenKeyExA(HKEY_CURRENT_USER, "a\\b\\", 0, KEY_READ, &h),
       ERROR_SUCCESS},
      {"unknown handle", setSz(reinterpret_cast<HKEY>(uintptr_t{12345}), "x", "y"),
       ERROR_INVALID_HANDLE},
      {"dword of 3 bytes",
       RegSetValueExA(k, "D", 0, REG_DWORD, reinterpret_cast<const uint8_t*>("abc"), 3),
       ERROR_INVALID_PARAMETER},
      {"null data with a size", RegSetValueExA(k, "D", 0, REG_BINARY, nullptr, 4),
       ERROR_INVALID_PARAMETER},
      {"key name of 256 bytes",
       RegCreateKeyA(HKEY_CURRENT_USER, std::string(256, 'k').c_str(), &h),
       ERROR_INVALID_PARAMETER},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
  RegCloseKey(h);

  // A read-only handle refuses writes; a write-only one refuses reads.
  HKEY ro = nullptr, wo = nullptr;
  // Rights belong to the handle, not the key: ro and wo are limited while k, open on the same key,
  // still reads and writes.
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "A\\B", 0, KEY_READ, &ro), ERROR_SUCCESS);
  EXPECT_EQ(setSz(ro, "Name", "changed"), ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegCreateKeyA(ro, "Sub", &h), ERROR_ACCESS_DENIED);
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "A\\B", 0, KEY_SET_VALUE, &wo), ERROR_SUCCESS);
  EXPECT_EQ(RegQueryValueExA(wo, "Name", nullptr, nullptr, nullptr, &size), ERROR_ACCESS_DENIED);
  EXPECT_EQ(sz(k, "Name"), "12345");

  // A text without its zero is stored terminated; one with an inner zero ends there.
  ASSERT_EQ(RegSetValueExA(k, "Raw", 0, REG_SZ, reinterpret_cast<const uint8_t*>("abcdef"), 3),
            ERROR_SUCCESS);
  EXPECT_EQ(sz(k, "Raw"), "abc");
  ASSERT_EQ(RegSetValueExA(k, "Inner", 0, REG_SZ, reinterpret_cast<const uint8_t*>("ab\0cd"), 5),
            ERROR_SUCCESS);
  EXPECT_EQ(sz(k, "Inner"), "ab");
  RegCloseKey(ro);
  RegCloseKey(wo);
  RegCloseKey(k);
}

// A deleted value is gone from the file too; deleting it again, or with a
// handle without the right to set values, is refused.
TEST_F(HostRegistry, DeletedValueStaysDeleted) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyA(HKEY_LOCAL_MACHINE, "Software\\A", &key), ERROR_SUCCESS);
  const uint32_t one = 1;
  ASSERT_EQ(RegSetValueExA(key, "Kept", 0, REG_DWORD, reinterpret_cast<const uint8_t*>(&one), 4), ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExA(key, "Gone", 0, REG_DWORD, reinterpret_cast<const uint8_t*>(&one), 4), ERROR_SUCCESS);
  // Deleting finds the name whatever its case, as reading does.
  EXPECT_EQ(RegDeleteValueA(key, "GONE"), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteValueA(key, "Gone"), ERROR_FILE_NOT_FOUND);
  RegCloseKey(key);
  HKEY readOnly = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\A", 0, KEY_READ, &readOnly), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteValueA(readOnly, "Kept"), ERROR_ACCESS_DENIED);
  RegCloseKey(readOnly);
  host_RegistryForget();  // as the next run sees the file
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\A", 0, KEY_READ, &key), ERROR_SUCCESS);
  uint32_t size = 4, value = 0;
  EXPECT_EQ(RegQueryValueExA(key, "Gone", nullptr, nullptr, reinterpret_cast<uint8_t*>(&value), &size),
            ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegQueryValueExA(key, "Kept", nullptr, nullptr, reinterpret_cast<uint8_t*>(&value), &size), ERROR_SUCCESS);
  RegCloseKey(key);
}

TEST_F(HostRegistry, AwkwardNamesAndDataSurviveTheFile) {
  // Covers the characters that mean something in the file, along with a control byte, a byte above
  // ASCII and a trailing blank that a trimming reader would lose.
  const std::string keyName = "100% \"odd\" [key]\x01\xE5 ";
  const std::string valueName = "quote\" back\\ line\n tab\t \xE5";
  const std::string text = "\\\\server\\share \"x\" \x7F\xFF";
  const std::string blob("\x00\x01\xFF\x00", 4);
  HKEY k = create(("Top\\" + keyName).c_str());
  ASSERT_EQ(setSz(k, valueName.c_str(), text), ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExA(k, "blob", 0, REG_BINARY, reinterpret_cast<const uint8_t*>(blob.data()),
                           4),
            ERROR_SUCCESS);
  // Null data is accepted when the size is 0; with a size of 4 it is refused in
  // CallsFollowWin32Results.
  ASSERT_EQ(RegSetValueExA(k, "empty", 0, REG_BINARY, nullptr, 0), ERROR_SUCCESS);
  ASSERT_EQ(setSz(k, "", "default value"), ERROR_SUCCESS);
  ASSERT_EQ(setSz(HKEY_CURRENT_USER, "AtRoot", "r"), ERROR_SUCCESS);
  // A key without values has to be saved too, or it would be missing after the reload below.
  create("Top\\Empty\\Leaf");
  RegCloseKey(k);

  std::string saved = readFile(file());
  // Whatever the names and data hold, the file has only printable ASCII and line feeds, so all
  // other bytes must be escaped.
  for (char c : saved) EXPECT_TRUE(c == '\n' || (c >= 0x20 && c < 0x7F)) << int(c);

  host_RegistryForget();
  HKEY again = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, ("TOP\\" + keyName).c_str(), 0, KEY_READ, &again),
            ERROR_SUCCESS);
  EXPECT_EQ(sz(again, valueName.c_str()), text);
  EXPECT_EQ(query(again, "blob"), std::make_pair(uint32_t{REG_BINARY}, blob));
  EXPECT_EQ(query(again, "empty"), std::make_pair(uint32_t{REG_BINARY}, std::string()));
  EXPECT_EQ(sz(again, nullptr), "default value");
  EXPECT_EQ(sz(HKEY_CURRENT_USER, "atroot"), "r");
  HKEY leaf = nullptr;
  EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "top\\empty\\leaf", 0, KEY_READ, &leaf),
            ERROR_SUCCESS);
  // The store must be able to read its own output without calling any line bad.
  EXPECT_TRUE(g_reports.empty());
  // Writing the same tree again gives the same bytes.
  ASSERT_EQ(setSz(HKEY_CURRENT_USER, "AtRoot", "changed"), ERROR_SUCCESS);
  ASSERT_EQ(setSz(HKEY_CURRENT_USER, "AtRoot", "r"), ERROR_SUCCESS);
  // The bytes depend on the contents and not on the changes that led to them, so the order of keys
  // and values in the file must be stable.
  EXPECT_EQ(readFile(file()), saved);
  RegCloseKey(again);
  RegCloseKey(leaf);
}

TEST_F(HostRegistry, TwoRunsSeeEachOthersChanges) {
  HKEY k = create("Shared");
  ASSERT_EQ(setSz(k, "Mine", "first"), ERROR_SUCCESS);
  EXPECT_EQ(sz(k, "Mine"), "first");

  // Another process writes while this one keeps its handle open.
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The child starts with a copy of the parent's memory, so it drops that first and works from
    // the file as a separate run does.
    host_RegistryForget();
    HKEY c = nullptr;
    int ok = RegCreateKeyA(HKEY_CURRENT_USER, "shared", &c) == ERROR_SUCCESS &&
             setSz(c, "Theirs", "from the other run") == ERROR_SUCCESS &&
             setSz(c, "Mine", "overwritten") == ERROR_SUCCESS;
    // _exit ends the child on the spot. Returning from the test would run TearDown there and
    // delete the folder the parent still uses.
    _exit(ok ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  // k was opened before the child wrote, so the store has to notice the changed file on an
  // ordinary read and keep the handle working.
  EXPECT_EQ(sz(k, "Theirs"), "from the other run");
  EXPECT_EQ(sz(k, "Mine"), "overwritten");
  // A change made here keeps the other run's values.
  ASSERT_EQ(setSz(k, "Later", "x"), ERROR_SUCCESS);
  host_RegistryForget();
  HKEY again = create("Shared");
  EXPECT_EQ(sz(again, "Theirs"), "from the other run");
  EXPECT_EQ(sz(again, "Later"), "x");

  // The file edited by hand while the key is open: the key is gone.
  std::ofstream(file(), std::ios::binary) << "[Other]\n";
  // A handle whose key has vanished answers ERROR_KEY_DELETED, which differs from the answer for a
  // missing value. Writing through it does not bring the key back.
  EXPECT_EQ(query(again, "Later").second, std::to_string(ERROR_KEY_DELETED));
  EXPECT_EQ(setSz(again, "Later", "y"), ERROR_KEY_DELETED);
  RegCloseKey(again);
  RegCloseKey(k);
}

// The bytes failingWrite will still accept. Each write uses it up, so it is set again before every
// attempt.
int64_t g_writeBudget;
// Acts like a disk filling up: it writes what the budget allows and then fails with ENOSPC. With
// 20 left, a request for 100 bytes writes 20 and returns 20, and the next one returns -1.
int64_t failingWrite(int fd, const void* bytes, size_t count) {
  if (g_writeBudget <= 0) {
    errno = ENOSPC;
    return -1;
  }
  size_t n = count < static_cast<size_t>(g_writeBudget) ? count : static_cast<size_t>(g_writeBudget);
  g_writeBudget -= static_cast<int64_t>(n);
  return write(fd, bytes, n);
}

TEST_F(HostRegistry, FailedWriteKeepsTheOldFileAndValue) {
  HKEY k = create("Keep");
  ASSERT_EQ(setSz(k, "Value", "old"), ERROR_SUCCESS);
  const std::string before = readFile(file());

  // The budgets make the save fail at the first byte, part of the way in, and near the end. The
  // last works because both changes make the text longer than before.
  for (int64_t budget : {int64_t{0}, int64_t{20}, int64_t(before.size())}) {
    g_writeBudget = budget;
    host_RegistrySetWrite(failingWrite);
    EXPECT_EQ(setSz(k, "Value", std::string(300, 'n')), ERROR_WRITE_FAULT) << budget;
    HKEY sub = nullptr;
    g_writeBudget = budget;
    EXPECT_EQ(RegCreateKeyA(k, "NewKey", &sub), ERROR_WRITE_FAULT) << budget;
    host_RegistrySetWrite(nullptr);

    // A failed save must leave both the file and the tree in memory as they were, so the old value
    // is still read and the new key does not exist.
    EXPECT_EQ(readFile(file()), before) << budget;
    EXPECT_EQ(sz(k, "Value"), "old") << budget;
    EXPECT_EQ(RegOpenKeyExA(k, "NewKey", 0, KEY_READ, &sub), ERROR_FILE_NOT_FOUND) << budget;
    // Any file besides the registry itself would be a leftover of the failed save.
    int files = 0;
    for (const auto& e : fs::directory_iterator(fs::path(file()).parent_path())) {
      (void)e;
      ++files;
    }
    EXPECT_EQ(files, 1) << "temporary file left behind";
  }
  EXPECT_FALSE(g_reports.empty());
  // Nothing to write, nothing to fail: an unchanged value and an existing key.
  g_writeBudget = 0;
  host_RegistrySetWrite(failingWrite);
  // The budget is 0, so success here shows that setting an equal value or opening an existing key
  // does not write.
  EXPECT_EQ(setSz(k, "Value", "old"), ERROR_SUCCESS);
  HKEY same = nullptr;
  EXPECT_EQ(RegCreateKeyA(HKEY_CURRENT_USER, "KEEP", &same), ERROR_SUCCESS);
  RegCloseKey(same);
  host_RegistrySetWrite(nullptr);
  EXPECT_EQ(setSz(k, "Value", "new"), ERROR_SUCCESS);
  EXPECT_EQ(sz(k, "Value"), "new");
}

int g_saves;  // files written: each save ends with one write call here
// Counts calls and not files, so g_saves is the number of saves as long as the store hands over a
// whole file in one call.
int64_t countingWrite(int fd, const void* bytes, size_t count) {
  ++g_saves;
  return write(fd, bytes, count);
}

TEST_F(HostRegistry, BatchWritesOnceAndKeepsOtherRunsValues) {
  HKEY k = create("Batch");
  ASSERT_EQ(setSz(k, "Before", "b"), ERROR_SUCCESS);
  g_saves = 0;
  host_RegistrySetWrite(countingWrite);
  ASSERT_EQ(host_RegistryBeginBatch(), ERROR_SUCCESS);
  ASSERT_EQ(host_RegistryBeginBatch(), ERROR_SUCCESS);  // nested: one write at the outer end
  // Outside a batch each of these would save the file; here they change the tree in memory only.
  for (int i = 0; i < 200; ++i)
    ASSERT_EQ(setDword(k, ("Default" + std::to_string(i)).c_str(), uint32_t(i)), ERROR_SUCCESS);
  HKEY sub = create("Batch\\Sub");
  ASSERT_EQ(setSz(sub, "Inner", "i"), ERROR_SUCCESS);
  EXPECT_EQ(sz(sub, "Inner"), "i");  // seen at once
  EXPECT_EQ(host_RegistryEndBatch(), ERROR_SUCCESS);
  // The inner end closes one level and must not save yet.
  EXPECT_EQ(g_saves, 0);
  EXPECT_EQ(readFile(file()).find("Default1"), std::string::npos);  // nothing on disk yet

  // Another run writes meanwhile: its values stay, ours are added.
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The child also inherits the open batch. Forgetting has to end it as well, since the child
    // never calls host_RegistryEndBatch and its values must still reach the file.
    host_RegistryForget();
    host_RegistrySetWrite(nullptr);
    HKEY c = nullptr;
    _exit(RegCreateKeyA(HKEY_CURRENT_USER, "Batch", &c) == ERROR_SUCCESS &&
                  setSz(c, "Theirs", "t") == ERROR_SUCCESS && setSz(c, "Default7", "theirs") == ERROR_SUCCESS
              ? 0
              : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // Reading inside the batch picks up the other run's file and lays the pending changes over it,
  // so both sides' values can be seen.
  EXPECT_EQ(sz(k, "Theirs"), "t");
  EXPECT_EQ(query(k, "Default7").first, uint32_t{REG_DWORD});  // ours, made again on their file
  EXPECT_EQ(host_RegistryEndBatch(), ERROR_SUCCESS);
  EXPECT_EQ(g_saves, 1);
  host_RegistrySetWrite(nullptr);
  // An end without a matching begin is refused.
  EXPECT_EQ(host_RegistryEndBatch(), ERROR_INVALID_PARAMETER);

  host_RegistryForget();
  HKEY again = create("Batch");
  EXPECT_EQ(sz(again, "Before"), "b");
  EXPECT_EQ(sz(again, "Theirs"), "t");
  // 199 is 0xC7, stored low byte first.
  EXPECT_EQ(query(again, "Default199").second, std::string("\xC7\0\0\0", 4));
  EXPECT_EQ(query(again, "Default7").second, std::string("\x07\0\0\0", 4));
  HKEY inner = create("Batch\\Sub");
  EXPECT_EQ(sz(inner, "Inner"), "i");
  RegCloseKey(inner);
  RegCloseKey(again);
  RegCloseKey(sub);
  RegCloseKey(k);
}

TEST_F(HostRegistry, FailedBatchKeepsTheOldFile) {
  HKEY k = create("Keep");
  ASSERT_EQ(setSz(k, "Value", "old"), ERROR_SUCCESS);
  const std::string before = readFile(file());
  ASSERT_EQ(host_RegistryBeginBatch(), ERROR_SUCCESS);
  ASSERT_EQ(setSz(k, "Value", "new"), ERROR_SUCCESS);
  ASSERT_EQ(setSz(k, "Added", "a"), ERROR_SUCCESS);
  // Ten bytes are less than the file needs. The changes above reported success because nothing was
  // written then, so the failure first shows at the end of the batch.
  g_writeBudget = 10;
  host_RegistrySetWrite(failingWrite);
  EXPECT_EQ(host_RegistryEndBatch(), ERROR_WRITE_FAULT);
  host_RegistrySetWrite(nullptr);
  EXPECT_EQ(readFile(file()), before);
  // The whole batch is undone in memory too: the changed value goes back and the added one
  // disappears.
  EXPECT_EQ(sz(k, "Value"), "old");
  EXPECT_EQ(query(k, "Added").second, std::to_string(ERROR_FILE_NOT_FOUND));
  // The store goes on working after the batch.
  EXPECT_EQ(setSz(k, "Value", "later"), ERROR_SUCCESS);
  host_RegistryForget();
  HKEY again = create("Keep");
  EXPECT_EQ(sz(again, "Value"), "later");
  RegCloseKey(again);
  RegCloseKey(k);
}

TEST_F(HostRegistry, ReplacedFileKeepsItsModeAndStaleTemporariesGo) {
  HKEY k = create("Mode");
  ASSERT_EQ(setSz(k, "V", "1"), ERROR_SUCCESS);
  ASSERT_EQ(chmod(file().c_str(), 0640), 0);
  // Giving a file to another owner needs root, so that part is checked only when the test runs as
  // root.
  const bool root = geteuid() == 0;
  if (root) {
    ASSERT_EQ(chown(file().c_str(), 1234, 4321), 0);
  }
  ASSERT_EQ(setSz(k, "V", "2"), ERROR_SUCCESS);
  struct stat st;
  ASSERT_EQ(stat(file().c_str(), &st), 0);
  // A save puts a new file in the old one's place, so the mode, and for root the owner, have to be
  // carried over.
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  if (root) {
    EXPECT_EQ(st.st_uid, 1234u);
    EXPECT_EQ(st.st_gid, 4321u);
  }
  RegCloseKey(k);

  // A run killed in the middle of a save leaves its temporary file; the
  // next start removes it (and nothing else).
  const fs::path folder = fs::path(file()).parent_path();
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Writes half of the text and kills the process, so no cleanup code can run and the temporary
    // file stays behind.
    host_RegistrySetWrite([](int fd, const void* bytes, size_t count) -> int64_t {
      if (write(fd, bytes, count / 2) > 0) raise(SIGKILL);
      return -1;
    });
    HKEY c = nullptr;
    RegCreateKeyA(HKEY_CURRENT_USER, "Mode", &c);
    setSz(c, "V", "killed");
    _exit(1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // A child that came through the save would reach _exit(1) instead, so this confirms that it died
  // in the middle.
  ASSERT_TRUE(WIFSIGNALED(status));
  std::ofstream(folder / "notes.txt") << "mine";
  auto count = [&] {
    int n = 0;
    for (const auto& e : fs::directory_iterator(folder)) n += e.is_regular_file() ? 1 : 0;
    return n;
  };
  // The registry file, the abandoned temporary and notes.txt.
  EXPECT_EQ(count(), 3);
  host_RegistryForget();  // the next start
  HKEY again = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Mode", 0, KEY_READ, &again), ERROR_SUCCESS);
  // The killed save never reached the real file, so the last complete value is still there.
  EXPECT_EQ(sz(again, "V"), "2");
  EXPECT_EQ(count(), 2);
  EXPECT_TRUE(fs::exists(folder / "notes.txt"));
  RegCloseKey(again);
}

TEST_F(HostRegistry, BadLinesAreSkippedAndTheRestKept) {
  writeFile(
      "; comment\n"
      "\"orphan\"=sz:\"no key yet\"\n"       // 2: value outside a key
      "  [Good]  \r\n"
      "\"a\"=sz:\"1\"\r\n"
      "garbage\n"                              // 5
      "\"b\"=dword:zz\n"                       // 6
      "\"c\"=sz:\"unterminated\n"              // 7
      "\"d\"=hex(4):01,02\n"                   // 8: a dword of 2 bytes
      "\"e\"=sz:\"x\\q\"\n"                    // 9: unknown escape
      "\"f\"=dword:123456789\n"                // 10: nine digits
      "\"g\"=sz:\"ok\"trailing\n"              // 11
      "[Bad%G1]\n"                             // 12
      "\"lost\"=sz:\"after a bad key\"\n"      // 13
      "[\\x]\n"                                // 14: empty key name
      "[Good\\Sub]\n"
      "\"h\"=dword:2A\n"
      "\"i\"=hex(3):0\n"                       // 17: half a byte
      "[Good]\n"
      "\"a\"=sz:\"2\"\n"                       // a repeated value: the later wins
      "\"z\"=expand_sz:\"%PATH%\"");           // last line without LF
  HKEY good = nullptr, sub = nullptr;
  // The header has blanks around it and a CR at its end, and both must be ignored for this to
  // open.
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Good", 0, KEY_READ, &good), ERROR_SUCCESS);
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Good\\Sub", 0, KEY_READ, &sub), ERROR_SUCCESS);
  EXPECT_EQ(sz(good, "a"), "2");
  // The closing zero is not in the file and is added on loading, so six characters give 7 bytes.
  EXPECT_EQ(query(good, "z"), std::make_pair(uint32_t{REG_EXPAND_SZ}, std::string("%PATH%\0", 7)));
  // Fewer than eight digits are accepted, so 2A loads as 0x0000002A.
  EXPECT_EQ(query(sub, "h"), std::make_pair(uint32_t{REG_DWORD}, std::string("\x2A\0\0\0", 4)));
  // "lost" follows a bad header and must not fall into the key before it. It is refused like
  // "orphan", which has no key at all.
  for (const char* name : {"b", "c", "d", "e", "f", "g", "lost", "orphan"})
    EXPECT_EQ(query(good, name).second, std::to_string(ERROR_FILE_NOT_FOUND)) << name;
  // 12 bad lines: one report each up to the cap, then a count of the rest.
  ASSERT_EQ(g_reports.size(), 11u);
  EXPECT_NE(g_reports[0].find(" line 2: value outside a key"), std::string::npos) << g_reports[0];
  EXPECT_NE(g_reports[10].find("2 more"), std::string::npos) << g_reports[10];

  // More bad lines than the cap: one summary line for the rest.
  g_reports.clear();
  std::string many = "[K]\n";
  for (int i = 0; i < 15; ++i) many += "junk\n";
  writeFile(many);
  HKEY k = nullptr;
  EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "K", 0, KEY_READ, &k), ERROR_SUCCESS);
  // Ten of the 15 bad lines are reported one by one, and the other five share the last entry.
  EXPECT_EQ(g_reports.size(), 11u);
  RegCloseKey(good);
  RegCloseKey(sub);
  RegCloseKey(k);
}

TEST_F(HostRegistry, OversizedOrUnreadableFileIsNeverOverwritten) {
  // One key and 5 MB of comment: nothing in it is malformed, and it is refused for its size alone.
  writeFile("[K]\n" + std::string(5 << 20, ';'));
  const auto before = fs::file_size(file());
  HKEY k = nullptr;
  // Reads act as if the store were empty, while changes fail with ERROR_REGISTRY_CORRUPT, since
  // saving would replace contents that were never loaded.
  EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "K", 0, KEY_READ, &k), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegCreateKeyA(HKEY_CURRENT_USER, "K", &k), ERROR_REGISTRY_CORRUPT);
  EXPECT_EQ(setSz(HKEY_CURRENT_USER, "v", "x"), ERROR_REGISTRY_CORRUPT);
  EXPECT_EQ(fs::file_size(file()), before);
  EXPECT_EQ(g_reports.size(), 1u) << "reported once, not on every call";

  // A directory or a FIFO where the file should be: refused, reported once,
  // and the FIFO does not block the load.
  fs::remove(file());
  fs::create_directory(file());
  host_RegistryForget();
  g_reports.clear();
  EXPECT_EQ(setSz(HKEY_CURRENT_USER, "v", "x"), ERROR_REGISTRY_CORRUPT);
  EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "K", 0, KEY_READ, &k), ERROR_FILE_NOT_FOUND);
  EXPECT_TRUE(fs::is_directory(file()));
  EXPECT_EQ(g_reports.size(), 1u);
  fs::remove(file());
  // Opening a FIFO for reading normally waits for a writer, and none ever comes here.
  ASSERT_EQ(mkfifo(file().c_str(), 0600), 0);
  host_RegistryForget();
  EXPECT_EQ(setSz(HKEY_CURRENT_USER, "v", "x"), ERROR_REGISTRY_CORRUPT);
  EXPECT_TRUE(fs::is_fifo(file()));
}

TEST_F(HostRegistry, StoreNeverWritesAFileItWouldRefuseToRead) {
  // Each 1 MB value takes about 3 MB as text; two would pass the file limit.
  const std::string big(HOST_REG_MAX_VALUE_SIZE, '\xAB');
  auto setBig = [&](const char* name) {
    return RegSetValueExA(HKEY_CURRENT_USER, name, 0, REG_BINARY,
                          reinterpret_cast<const uint8_t*>(big.data()),
                          static_cast<uint32_t>(big.size()));
  };
  ASSERT_EQ(setBig("first"), ERROR_SUCCESS);
  // The second value is refused at the time it is set, because a file past the limit could not be
  // loaded by the next run.
  EXPECT_EQ(setBig("second"), ERROR_WRITE_FAULT);
  EXPECT_FALSE(g_reports.empty());
  host_RegistryForget();
  EXPECT_EQ(query(HKEY_CURRENT_USER, "second").second, std::to_string(ERROR_FILE_NOT_FOUND));
  // The refused value must not stay in the tree, or this small change would fail for size as well.
  ASSERT_EQ(setSz(HKEY_CURRENT_USER, "small", "still writable"), ERROR_SUCCESS);
  uint32_t size = 0;
  EXPECT_EQ(RegQueryValueExA(HKEY_CURRENT_USER, "first", nullptr, nullptr, nullptr, &size),
            ERROR_SUCCESS);
  EXPECT_EQ(size, HOST_REG_MAX_VALUE_SIZE);
}

TEST_F(HostRegistry, DeepPathsAndRandomBytesLoadSafely) {
  std::string deep = "[";
  // Builds a header of 512 nested keys, left without its closing bracket so that the next line can
  // add one level more.
  for (int i = 0; i < 512; ++i) deep += i ? "\\k" : "k";
  writeFile(deep + "]\n\"v\"=dword:1\n" + deep + "\\tooDeep]\n");
  std::string path = deep.substr(1);
  HKEY k = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &k), ERROR_SUCCESS);
  EXPECT_EQ(query(k, "v").first, uint32_t{REG_DWORD});
  // The path of 512 keys loads, and the one with 513 is the single bad line.
  EXPECT_EQ(g_reports.size(), 1u);
  HKEY deeper = nullptr;
  // The limit counts the whole path and not just the part passed in, so one more level below k is
  // refused.
  EXPECT_EQ(RegCreateKeyA(k, "more", &deeper), ERROR_INVALID_PARAMETER);
  RegCloseKey(k);

  // Random files and mutations of a valid one: loading and a rewrite never fail hard.
  const std::string valid =
      "[Software\\A]\n\"s\"=sz:\"t\\x41\"\n\"d\"=dword:0000002a\n\"b\"=hex(3):01,02\n[B]\n";
  // A fixed seed gives the same files on every run, so a failing round can be repeated.
  std::mt19937 rng(7);
  for (int round = 0; round < 300; ++round) {
    std::string text = valid;
    // Every third round uses up to 199 random bytes. The others replace one to five characters of
    // the valid text with ones the format mostly treats specially.
    if (round % 3 == 0) {
      text.assign(rng() % 200, '\0');
      for (char& c : text) c = static_cast<char>(rng());
    } else {
      for (int m = 0; m < 1 + round % 5; ++m)
        text[rng() % text.size()] = "[]\\\"=:%x,\n\0zA9"[rng() % 14];
    }
    writeFile(text);
    HKEY a = nullptr;
    // The damage may have taken the key or its values, so these results are not checked; loading
    // and reading just have to come through.
    if (RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\A", 0, KEY_READ, &a) == ERROR_SUCCESS) {
      query(a, "s");
      query(a, "d");
      RegCloseKey(a);
    }
    // However damaged the text was, the store must still take a change and write a file that loads
    // again.
    ASSERT_EQ(setSz(HKEY_CURRENT_USER, "written", "yes"), ERROR_SUCCESS) << round;
    host_RegistryForget();
    EXPECT_EQ(sz(HKEY_CURRENT_USER, "written"), "yes") << round;
  }
}

}  // namespace
