/*
 * Checks the configuration module against a registry store kept in files under a temporary
 * XDG_CONFIG_HOME. Tests plant values with seed and inspect them with stored, which reach the
 * store without the config calls. Closing the configuration and forgetting the loaded store, as
 * restart does, makes the next access read from disk, and host_RegistrySetWrite swaps the write
 * function to count saves or make them fail. LogCapture collects the warnings and errors. The last
 * test covers file_CreatePath, which needs no open configuration.
 */
#include "PC/Source/Main/Config.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "Host/Registry/HostRegistry.h"
#include "tests/support/LogCapture.h"

namespace fs = std::filesystem;

namespace {

// Names end in a NUL and an empty name ends the list: the literal's own terminator follows the
// last written NUL. The position is the enum value, so timeGetTime is 0 and
// QueryPerformanceCounter is 1.
const char kTimerList[] = "timeGetTime\0QueryPerformanceCounter\0";
const std::string kSetKey = CONFIG_ROOT_KEY "\\Configurations\\Default";

void quiet(const char*, const char*) {}

// Each test runs on an empty store in its own $XDG_CONFIG_HOME, with the
// configuration closed at the start and the end.
class Config : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X's in place, so it needs a writable array and not a literal.
    char tmpl[] = "/tmp/kt-config-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    setenv("XDG_CONFIG_HOME", dir_.c_str(), 1);
    host_RegistryForget();
  }
  void TearDown() override {
    // The normal write function comes back first, in case a test stopped early with a failing or
    // counting one still set.
    host_RegistrySetWrite(nullptr);
    closeQuietly();
    host_RegistryForget();
    host_RegistrySetReport(quiet);
    unsetenv("XDG_CONFIG_HOME");
    fs::remove_all(dir_);
  }
  void closeQuietly() { config_Close(); }
  // A new process: the configuration closed and the store read again.
  void restart() {
    closeQuietly();
    host_RegistryForget();
  }

  // Direct access to the store, beside the module under test.
  HKEY key(const std::string& path) {
    HKEY k = nullptr;
    EXPECT_EQ(RegCreateKeyA(HKEY_CURRENT_USER, path.c_str(), &k), ERROR_SUCCESS);
    return k;
  }
  bool keyExists(const std::string& path) {
    HKEY k = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS)
      return false;
    RegCloseKey(k);
    return true;
  }
  void seed(const std::string& path, const char* name, uint32_t type, const std::string& bytes) {
    HKEY k = key(path);
    ASSERT_EQ(RegSetValueExA(k, name, 0, type, reinterpret_cast<const uint8_t*>(bytes.data()),
                             static_cast<uint32_t>(bytes.size())),
              ERROR_SUCCESS);
    RegCloseKey(k);
  }
  void seedSz(const std::string& path, const char* name, const std::string& text) {
    // The stored size must include the NUL, which the size of a std::string leaves out.
    seed(path, name, REG_SZ, text + '\0');
  }
  void seedDword(const std::string& path, const char* name, uint32_t v) {
    seed(path, name, REG_DWORD, std::string(reinterpret_cast<const char*>(&v), 4));
  }
  // The stored value as "type:bytes", or "missing".
  std::string stored(const std::string& path, const char* name) {
    HKEY k = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS)
      return "missing key";
    // Holds the longest value seeded here, 5000 characters and a NUL.
    static uint8_t buf[8192];
    uint32_t size = sizeof buf, type = 0;
    int32_t rc = RegQueryValueExA(k, name, nullptr, &type, buf, &size);
    RegCloseKey(k);
    if (rc != ERROR_SUCCESS) return "missing";
    if (type == REG_SZ) return "sz:" + std::string(reinterpret_cast<char*>(buf));
    if (type == REG_DWORD) {
      // Read as signed, so a stored -5 prints as -5 rather than 4294967291.
      int32_t v;
      std::memcpy(&v, buf, 4);
      return "dword:" + std::to_string(v);
    }
    return "type " + std::to_string(type);
  }

  std::string dir_;
};

TEST_F(Config, FirstRunStoresDefaultsAndASecondRunReadsThem) {
  LogCapture log;
  ASSERT_EQ(config_Open(), 1);
  EXPECT_TRUE(keyExists(CONFIG_ROOT_KEY));
  EXPECT_EQ(stored(CONFIG_ROOT_KEY, "DefaultConfig"), "sz:Default");
  EXPECT_TRUE(keyExists(kSetKey));

  EXPECT_STREQ(config_GetString("FileLog", "Kvoll.LOG"), "Kvoll.LOG");
  EXPECT_EQ(config_GetInt("SoundVolumeCars", 69), 69);
  EXPECT_EQ(config_GetInt("Negative", -5), -5);
  EXPECT_EQ(config_GetEnum("Timer", kTimerList, 1), 1);
  EXPECT_EQ(stored(kSetKey, "FileLog"), "sz:Kvoll.LOG");
  EXPECT_EQ(stored(kSetKey, "SoundVolumeCars"), "dword:69");
  EXPECT_EQ(stored(kSetKey, "Timer"), "missing") << "an enum read writes nothing";
  // Index 0 differs from the default 1 given in the second run, so the later read proves the
  // stored name was used.
  EXPECT_EQ(config_SetEnum("Timer", kTimerList, 0), 1);

  EXPECT_EQ(config_Open(), 1);
  EXPECT_TRUE(log.contains("Warning!  Config already opened"));
  EXPECT_EQ(config_Close(), 1);
  EXPECT_EQ(config_Close(), 1);
  EXPECT_TRUE(log.contains("Warning!  Config not opened"));

  restart();
  ASSERT_EQ(config_Open(), 1);
  // The defaults differ from those of the first run, so a matching result can come only from the
  // store.
  EXPECT_STREQ(config_GetString("FileLog", "other.log"), "Kvoll.LOG");
  EXPECT_EQ(config_GetInt("SoundVolumeCars", 1), 69);
  EXPECT_EQ(config_GetInt("Negative", 0), -5);
  EXPECT_EQ(config_GetEnum("Timer", kTimerList, 1), 0);
  EXPECT_EQ(config_SetString("FileLog", "new.log"), 1);
  EXPECT_EQ(config_SetInt("SoundVolumeCars", 70), 1);
  restart();
  ASSERT_EQ(config_Open(), 1);
  EXPECT_STREQ(config_GetString("FileLog", "x"), "new.log");
  EXPECT_EQ(config_GetInt("SoundVolumeCars", 1), 70);
  for (const auto& line : log.all()) EXPECT_EQ(line.find("Error!!"), std::string::npos) << line;
}

int g_saves;  // store files written
int64_t countingWrite(int fd, const void* bytes, size_t count) {
  ++g_saves;
  return write(fd, bytes, count);
}
// Fails like a full disk, without writing a byte.
int64_t failingWrite(int, const void*, size_t) {
  errno = ENOSPC;
  return -1;
}

// The defaults of a first start and the settings of a shut-down each reach
// the store in one write.
TEST_F(Config, BatchStoresAnOperationsValuesInOneWrite) {
  ASSERT_EQ(config_Open(), 1);
  // Reset after config_Open, which stores values of its own on an empty store.
  g_saves = 0;
  host_RegistrySetWrite(countingWrite);
  ASSERT_EQ(config_BeginBatch(), 1);
  for (int i = 0; i < 200; ++i) {
    const std::string name = "Setting" + std::to_string(i);
    EXPECT_EQ(config_GetInt(name.c_str(), i), i);
  }
  EXPECT_STREQ(config_GetString("FileLog", "Kvoll.LOG"), "Kvoll.LOG");
  EXPECT_EQ(config_GetInt("Setting7", 0), 7) << "a default stored in the batch reads back";
  EXPECT_EQ(g_saves, 0);
  EXPECT_EQ(config_EndBatch(), 1);
  EXPECT_EQ(g_saves, 1);
  ASSERT_EQ(config_BeginBatch(), 1);
  for (int i = 0; i < 200; ++i)
    EXPECT_EQ(config_SetInt(("Setting" + std::to_string(i)).c_str(), 1000 + i), 1);
  EXPECT_EQ(config_SetString("FileLog", "shut.log"), 1);
  EXPECT_EQ(config_EndBatch(), 1);
  // The counter runs on from the first batch, so 2 means one more write for 201 values.
  EXPECT_EQ(g_saves, 2);
  host_RegistrySetWrite(nullptr);
  restart();
  EXPECT_EQ(stored(kSetKey, "Setting199"), "dword:1199");
  EXPECT_EQ(stored(kSetKey, "FileLog"), "sz:shut.log");

  // A batch that cannot be written leaves every stored value as it was.
  ASSERT_EQ(config_Open(), 1);
  LogCapture log;
  ASSERT_EQ(config_BeginBatch(), 1);
  // Calls inside a batch succeed although nothing is on disk yet. A failed write shows up in the
  // result of config_EndBatch, so that result is the one to check.
  EXPECT_EQ(config_SetInt("Setting0", -1), 1);
  EXPECT_EQ(config_GetInt("Brand new", 5), 5);
  host_RegistrySetWrite(failingWrite);
  EXPECT_EQ(config_EndBatch(), 0);
  host_RegistrySetWrite(nullptr);
  EXPECT_TRUE(log.contains("Couldn't save value to registry"));
  restart();
  // The second batch stored 1000 + 0 here; the -1 of the failed batch must not survive the reload.
  EXPECT_EQ(stored(kSetKey, "Setting0"), "dword:1000");
  EXPECT_EQ(stored(kSetKey, "Brand new"), "missing");
}

TEST_F(Config, TypedReadsKeepUnreadableValuesAndReturnTheDefault) {
  // With its NUL, the 511-character string fills 512 bytes and is still read; one more character
  // is too long.
  const std::string s511(511, 'p'), s512(512, 'q');
  seedSz(kSetKey, "Exact", s511);
  seedSz(kSetKey, "PathRecordings", s512);
  seedDword(kSetKey, "Width", 800);
  seedSz(kSetKey, "Name", "Kim");
  seed(kSetKey, "Blob", REG_BINARY, std::string(600, 'b'));
  seedSz(kSetKey, "TimerUpper", "QUERYPERFORMANCECOUNTER");
  seedSz(kSetKey, "TimerLower", "timegettime");
  seedSz(kSetKey, "TimerUnknown", "Sundial");
  ASSERT_EQ(config_Open(), 1);

  LogCapture log;
  EXPECT_EQ(config_GetString("Exact", "d"), s511);
  EXPECT_STREQ(config_GetString("PathRecordings", "def"), "def");
  EXPECT_TRUE(log.contains("Warning!  Registry value too long, default used: 'PathRecordings'"));
  EXPECT_EQ(stored(kSetKey, "PathRecordings"), "sz:" + s512) << "the user's value is kept";

  // A value of another type: reported, the default returned, the value kept.
  EXPECT_STREQ(config_GetString("Width", "dflt"), "dflt");
  EXPECT_EQ(config_GetInt("Name", 42), 42);
  EXPECT_STREQ(config_GetString("Blob", "b"), "b");
  EXPECT_EQ(config_GetEnum("Width", kTimerList, 1), 1);
  int errors = 0;
  for (const auto& line : log.all()) errors += line.find("Error!!   Illegal key type") != std::string::npos;
  // One error for each mismatch: Width read as a string and as an enum, Name as an integer, Blob
  // as a string.
  EXPECT_EQ(errors, 4);
  EXPECT_EQ(stored(kSetKey, "Width"), "dword:800");
  EXPECT_EQ(stored(kSetKey, "Name"), "sz:Kim");

  // Names match without regard to case, and the result is the position in the list.
  EXPECT_EQ(config_GetEnum("TimerUpper", kTimerList, 0), 1);
  EXPECT_EQ(config_GetEnum("TimerLower", kTimerList, 1), 0);
  EXPECT_EQ(config_GetEnum("TimerUnknown", kTimerList, 1), 1);
  EXPECT_EQ(config_GetEnum("TimerUpper", "\0", 7), 7) << "empty list";
  EXPECT_EQ(config_GetEnum("TimerUpper", nullptr, 3), 3);
  EXPECT_EQ(stored(kSetKey, "TimerUnknown"), "sz:Sundial");

  struct SetCase {
    int32_t index;
    // An index outside 0 to 1 writes the first name instead of failing.
    const char* written;
  } sets[] = {{1, "QueryPerformanceCounter"}, {0, "timeGetTime"}, {2, "timeGetTime"},
              {-1, "timeGetTime"}, {1000, "timeGetTime"}};
  for (const SetCase& c : sets) {
    config_SetEnum("TimerUpper", kTimerList, 1);
    EXPECT_EQ(config_SetEnum("Timer", kTimerList, c.index), 1);
    EXPECT_EQ(stored(kSetKey, "Timer"), std::string("sz:") + c.written) << c.index;
  }
  EXPECT_EQ(config_SetEnum("Timer", nullptr, 0), 0);

  // One shared buffer: a string result holds until the next read.
  const char* first = config_GetString("Name", "");
  EXPECT_STREQ(first, "Kim");
  config_GetString("Exact", "");
  EXPECT_STRNE(first, "Kim");
}

TEST_F(Config, HostileDefaultConfigFallsBackToDefault) {
  struct Case {
    std::string storedName;
    // The set that config_Open must pick; null stands for the stored name.
    const char* setUsed;
  } cases[] = {
      {std::string(5000, 'A'), "Default"},
      {std::string(65, 'L'), "Default"},
      {std::string(64, 'L'), nullptr},  // the longest name accepted: itself
      {"..\\x", "Default"},
      {"..", "Default"},
      {"a/b", "Default"},
      {"Sub\\Set", "Default"},
      {"", "Default"},
      {"tab\there", "Default"},
      {"Tuned", "Tuned"},
  };
  for (const Case& c : cases) {
    // The configuration from the previous pass must be closed, or config_Open would find it
    // already open and just warn.
    restart();
    seedSz(CONFIG_ROOT_KEY, "DefaultConfig", c.storedName);
    LogCapture log;
    ASSERT_EQ(config_Open(), 1) << c.storedName;
    std::string used = c.setUsed ? c.setUsed : c.storedName;
    ASSERT_EQ(config_SetInt("Probe", 1), 1);
    EXPECT_EQ(stored(CONFIG_ROOT_KEY "\\Configurations\\" + used, "Probe"), "dword:1")
        << c.storedName.substr(0, 80);
    EXPECT_EQ(stored(CONFIG_ROOT_KEY, "DefaultConfig"), "sz:" + c.storedName)
        << "the stored name is left alone";
    // A warning is expected exactly when the stored name was passed over, and that includes the
    // empty name.
    EXPECT_EQ(log.contains("Warning!  "), used != c.storedName) << c.storedName.substr(0, 80);
    // Probe goes back to 0 because several cases share the Default set: a 1 left there would let
    // the next one pass without writing. The length 4 is given since the text would otherwise end
    // at its first NUL.
    seed(CONFIG_ROOT_KEY "\\Configurations\\" + used, "Probe", REG_DWORD,
         std::string("\0\0\0\0", 4));
  }

  // A name of the wrong type: reported, "Default" used.
  restart();
  seedDword(CONFIG_ROOT_KEY, "DefaultConfig", 3);
  LogCapture log;
  // A stored name of the wrong type gives null here, while config_Open below falls back to
  // Default.
  EXPECT_EQ(config_GetConfigName(), nullptr);
  EXPECT_TRUE(log.contains("Error!!   Illegal default config type"));
  ASSERT_EQ(config_Open(), 1);
  ASSERT_EQ(config_SetInt("Probe", 2), 1);
  EXPECT_EQ(stored(kSetKey, "Probe"), "dword:2");
  EXPECT_EQ(stored(CONFIG_ROOT_KEY, "DefaultConfig"), "dword:3");
}

int64_t failWrite(int, const void*, size_t) {
  errno = ENOSPC;
  return -1;
}

TEST_F(Config, FailuresAreReported) {
  LogCapture log;
  // Nothing open: reads give the default, writes fail.
  EXPECT_STREQ(config_GetString("A", "dflt"), "dflt");
  EXPECT_EQ(config_GetInt("B", 9), 9);
  EXPECT_EQ(config_SetString("A", "x"), 0);
  EXPECT_EQ(config_SetInt("B", 1), 0);
  EXPECT_EQ(config_SetEnum("C", kTimerList, 0), 0);
  int notOpened = 0;
  for (const auto& line : log.all()) notOpened += line.find("Error!!   Config not opened") != std::string::npos;
  // The three setters report it; the two reads return their defaults without this error.
  EXPECT_EQ(notOpened, 3);
  EXPECT_FALSE(fs::exists(dir_ + "/KvollTrenbok")) << "nothing was written";

  // The store's file cannot be written.
  ASSERT_EQ(config_Open(), 1);
  log.clear();
  host_RegistrySetWrite(failWrite);
  EXPECT_EQ(config_SetString("A", "x"), 0);
  EXPECT_EQ(config_SetInt("B", 1), 0);
  EXPECT_TRUE(log.contains("Error!!   Couldn't save value to registry"));
  log.clear();
  // A read whose default cannot be stored still returns the default, and the failure is logged as
  // a warning instead of an error.
  EXPECT_STREQ(config_GetString("A", "dflt"), "dflt");
  EXPECT_EQ(config_GetInt("B", 9), 9);
  EXPECT_TRUE(log.contains("Warning!  Couldn't save default value to registry"));
  EXPECT_TRUE(log.contains("Couldn't write registry file")) << "the store's own report";
  host_RegistrySetWrite(nullptr);
  // There is no restart before this check: the failed value must not stay in the loaded store
  // either.
  EXPECT_EQ(stored(kSetKey, "A"), "missing");

  // The root key exists but "DefaultConfig" cannot be stored: the name is
  // still "Default".
  restart();
  // The files are removed after restart has dropped the loaded store, so the next access starts
  // from nothing. The root key is then made while writing still works, so that storing
  // DefaultConfig is the step that fails.
  fs::remove_all(dir_ + "/KvollTrenbok");
  RegCloseKey(key(CONFIG_ROOT_KEY));
  host_RegistrySetWrite(failWrite);
  log.clear();
  EXPECT_STREQ(config_GetConfigName(), "Default");
  EXPECT_TRUE(log.contains("Warning!  Couldn't save default config value to registry"));
  host_RegistrySetWrite(nullptr);
  EXPECT_EQ(stored(CONFIG_ROOT_KEY, "DefaultConfig"), "missing");

  // The set key cannot be created.
  restart();
  fs::remove_all(dir_ + "/KvollTrenbok");
  // This time the root key is not made first, so creating the set's key has to fail.
  host_RegistrySetWrite(failWrite);
  log.clear();
  EXPECT_EQ(config_Open(), 0);
  EXPECT_TRUE(log.contains(
      "Error!!   Couldn't open registry key '" CONFIG_ROOT_KEY "\\Configurations\\Default'"));
  EXPECT_EQ(config_SetInt("B", 1), 0) << "still closed";
}

TEST_F(Config, CreatePathMakesEveryFolder) {
  LogCapture log;
  const std::string base = dir_ + "/tree";
  fs::create_directories(base + "/Exists");
  std::ofstream(base + "/plain") << "x";

  // Both separators split the path, and the part after the last one is taken as a file name and
  // not created.
  EXPECT_EQ(file_CreatePath((base + "/a/b\\c/file.x").c_str()), 1);
  EXPECT_TRUE(fs::is_directory(base + "/a/b/c"));
  EXPECT_FALSE(fs::exists(base + "/a/b/c/file.x"));
  // EXISTS finds the folder Exists and new is made inside it, rather than in a second folder
  // beside it.
  EXPECT_EQ(file_CreatePath((base + "\\EXISTS\\new\\f").c_str()), 1) << "case-insensitive";
  EXPECT_TRUE(fs::is_directory(base + "/Exists/new"));
  // Without a separator there is no folder to make, which counts as success; empty and null paths
  // do too.
  EXPECT_EQ(file_CreatePath("bare-name.txt"), 1);
  EXPECT_EQ(file_CreatePath(""), 1);
  EXPECT_EQ(file_CreatePath(nullptr), 1);
  EXPECT_FALSE(fs::exists("bare-name.txt"));
  EXPECT_TRUE(log.all().empty());

  // A file in the way.
  EXPECT_EQ(file_CreatePath((base + "/plain/sub/f").c_str()), 0);
  EXPECT_TRUE(log.contains("Warning!  Couldn't create directory : "));
  log.clear();
  EXPECT_EQ(file_CreatePath((base + "/plain/f").c_str()), 0);
  EXPECT_TRUE(log.contains("Warning!  Couldn't create directory : "));

  // A doubled separator is an empty part, not a failure.
  EXPECT_EQ(file_CreatePath((base + "/d//e\\\\g/f").c_str()), 1);
  EXPECT_TRUE(fs::is_directory(base + "/d/e/g"));

  // Only separators at positions 0 to 511 count: one at 511 makes a folder
  // of 511 characters, the next one is ignored.
  std::string longPath = base + "/long";
  while (longPath.size() < 470) longPath += "/" + std::string(40, 'n');
  // Pads the path to 511 characters: a path of 480 gets a slash and 30 letters.
  longPath += "/" + std::string(510 - longPath.size(), 'm');
  ASSERT_EQ(longPath.size(), 511u);
  // This slash sits at index 511 and the one before f at 511 + 1 + 20 = 532, beyond the limit, so
  // the folder of x's is not made.
  longPath += "/" + std::string(20, 'x') + "/f";
  EXPECT_EQ(file_CreatePath(longPath.c_str()), 1);
  EXPECT_TRUE(fs::is_directory(longPath.substr(0, 511)));
  EXPECT_FALSE(fs::exists(longPath.substr(0, 532)));
}

}  // namespace
