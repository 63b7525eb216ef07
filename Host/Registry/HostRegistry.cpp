#include "Host/Registry/HostRegistry.h"

#include "Host/Common/HostTempFiles.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <pwd.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <vector>

// Store file format (one root key per file, lines end in LF, a CR before it
// is ignored):
//   ; comment            (also '#'; blank lines are ignored)
//   [Software\Maker\App] a key; names joined by '\'; '%', control bytes and
//                        bytes from 0x7F up written as %HH; [] is the root
//   "Name"=sz:"text"     a REG_SZ value (expand_sz: for REG_EXPAND_SZ)
//   "Name"=dword:0000002a
//   "Name"=hex(3):01,ff  any other type, as bytes
// Quoted texts escape '\' and '"' with '\', and control bytes and bytes
// from 0x7F up as \xHH.

namespace {

constexpr const char* kAppFolder = "KvollTrenbok";
constexpr off_t kMaxFileSize = 4 << 20;     // a settings file is a few KB
constexpr size_t kMaxEntries = 100000;      // keys and values of one file
constexpr int kMaxLineReports = 10;         // bad lines reported one by one

struct Value {
  std::string name;  // as first created
  uint32_t type = REG_NONE;
  std::string data;  // REG_SZ / REG_EXPAND_SZ: the text without its zero
};

struct Key {
  std::string name;  // as first created
  std::map<std::string, Value> values;                 // by folded name
  std::map<std::string, std::unique_ptr<Key>> children;  // by folded name
};

struct Stamp {
  bool present = false;
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  long mtimeSec = 0, mtimeNsec = 0, ctimeSec = 0, ctimeNsec = 0;
  bool operator==(const Stamp&) const = default;
};

struct Store {
  std::string path;       // the file the tree was read from
  std::string swept;      // the file whose stale temporaries were removed
  bool loaded = false;
  bool readable = true;   // false: the file exists but could not be read; writes refused
  Stamp stamp;
  Key root;
  size_t entries = 0;
};

struct RootInfo {
  HKEY key;
  const char* name;
};
const RootInfo kRoots[] = {
    {HKEY_CLASSES_ROOT, "HKEY_CLASSES_ROOT"},   {HKEY_CURRENT_USER, "HKEY_CURRENT_USER"},
    {HKEY_LOCAL_MACHINE, "HKEY_LOCAL_MACHINE"}, {HKEY_USERS, "HKEY_USERS"},
    {HKEY_CURRENT_CONFIG, "HKEY_CURRENT_CONFIG"},
};
constexpr int kRootCount = sizeof(kRoots) / sizeof(kRoots[0]);

struct Handle {
  int root;
  std::vector<std::string> path;  // folded key names below the root
  uint32_t access;
};

struct Report {
  std::string message, detail;
};

std::mutex g_lock;
Store g_stores[kRootCount];
std::unordered_map<uintptr_t, Handle> g_handles;
uintptr_t g_nextHandle = 0x10000;  // never reused, far from the root values
std::vector<Report> g_pending;     // emitted once the lock is released
HOST_REG_REPORT g_report = nullptr;
HOST_REG_WRITE g_write = nullptr;

// A batch: changes made in memory and written once at its end. Each change
// is kept so that it can be made again on a newer tree, when another run
// replaced the file meanwhile.
typedef std::function<int32_t(Store&, bool*)> Change;
struct BatchChange {
  int root;
  Change change;
};
int g_batchDepth = 0;
std::vector<BatchChange> g_batch;

void defaultReport(const char* message, const char* detail) {
  std::fprintf(stderr, "%s%s\n", message ? message : "", detail ? detail : "");
}

void queueReport(std::string message, std::string detail) {
  g_pending.push_back({std::move(message), std::move(detail)});
}

// Holds the store lock; hands queued reports to the hook after unlocking,
// so a hook may call back into the store.
class Locked {
 public:
  Locked() : guard_(g_lock) {}
  ~Locked() {
    std::vector<Report> out;
    out.swap(g_pending);
    HOST_REG_REPORT report = g_report ? g_report : defaultReport;
    guard_.unlock();
    for (const Report& r : out) report(r.message.c_str(), r.detail.c_str());
  }

 private:
  std::unique_lock<std::mutex> guard_;
};

std::string fold(const char* s, size_t n) {
  std::string out(s, n);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}
std::string fold(const std::string& s) { return fold(s.data(), s.size()); }

int rootIndex(HKEY key) {
  for (int i = 0; i < kRootCount; ++i)
    if (kRoots[i].key == key) return i;
  return -1;
}

// ---- locating the files -------------------------------------------------

std::string configHome() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  if (xdg && xdg[0] == '/') return xdg;  // a relative value is ignored
  const char* home = std::getenv("HOME");
  if (home && home[0] == '/') return std::string(home) + "/.config";
  struct passwd pw;
  struct passwd* found = nullptr;
  char buf[4096];
  if (getpwuid_r(getuid(), &pw, buf, sizeof buf, &found) == 0 && found && pw.pw_dir &&
      pw.pw_dir[0] == '/')
    return std::string(pw.pw_dir) + "/.config";
  return std::string();
}

std::string storeFolder() {
  std::string home = configHome();
  if (home.empty()) return home;
  while (home.size() > 1 && home.back() == '/') home.pop_back();
  return home + "/" + kAppFolder;
}

std::string storePath(int root) {
  std::string folder = storeFolder();
  if (folder.empty()) return folder;
  return folder + "/registry-" + kRoots[root].name + ".txt";
}

// Creates folder and every missing folder above it (mode 0700).
bool makeFolders(const std::string& folder) {
  for (size_t i = 1; i <= folder.size(); ++i) {
    if (i < folder.size() && folder[i] != '/') continue;
    std::string part = folder.substr(0, i);
    if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  struct stat st;
  return stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

Stamp stampOf(const struct stat& st) {
  Stamp s;
  s.present = true;
  s.dev = st.st_dev;
  s.ino = st.st_ino;
  s.size = st.st_size;
  s.mtimeSec = st.st_mtim.tv_sec;
  s.mtimeNsec = st.st_mtim.tv_nsec;
  s.ctimeSec = st.st_ctim.tv_sec;
  s.ctimeNsec = st.st_ctim.tv_nsec;
  return s;
}

Stamp stampOfPath(const std::string& path) {
  struct stat st;
  if (path.empty() || stat(path.c_str(), &st) != 0) return Stamp{};
  return stampOf(st);
}

// ---- text form ------------------------------------------------------------

const char kHex[] = "0123456789ABCDEF";

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool plainByte(unsigned char c) { return c >= 0x20 && c < 0x7F; }

void appendQuoted(std::string& out, const std::string& text) {
  out += '"';
  for (unsigned char c : text) {
    if (c == '\\' || c == '"') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (plainByte(c)) {
      out += static_cast<char>(c);
    } else {
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  out += '"';
}

void appendKeyName(std::string& out, const std::string& name) {
  for (unsigned char c : name) {
    if (c == '%' || !plainByte(c)) {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
}

// Makes the stored form of a value; false when the data does not fit its type.
bool normaliseData(uint32_t type, const uint8_t* data, uint32_t size, std::string& out) {
  const char* bytes = reinterpret_cast<const char*>(data);
  if (type == REG_SZ || type == REG_EXPAND_SZ) {
    size_t n = 0;
    while (n < size && bytes[n] != '\0') ++n;
    out.assign(bytes, n);
    return true;
  }
  if (type == REG_DWORD && size != 4) return false;
  out.assign(bytes, size);
  return true;
}

void writeKey(std::string& out, const Key& key, std::string& path, bool isRoot) {
  if (!isRoot || !key.values.empty()) {
    out += '[';
    out += path;
    out += "]\n";
  }
  for (const auto& [folded, value] : key.values) {
    appendQuoted(out, value.name);
    out += '=';
    if (value.type == REG_SZ || value.type == REG_EXPAND_SZ) {
      out += value.type == REG_SZ ? "sz:" : "expand_sz:";
      appendQuoted(out, value.data);
    } else if (value.type == REG_DWORD) {
      uint32_t v = 0;
      for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(value.data[i]);
      char buf[16];
      std::snprintf(buf, sizeof buf, "dword:%08x", v);
      out += buf;
    } else {
      out += "hex(" + std::to_string(value.type) + "):";
      for (size_t i = 0; i < value.data.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(value.data[i]);
        if (i) out += ',';
        out += kHex[c >> 4];
        out += kHex[c & 15];
      }
    }
    out += '\n';
  }
  for (const auto& [folded, child] : key.children) {
    size_t keep = path.size();
    if (!isRoot) path += '\\';
    appendKeyName(path, child->name);
    writeKey(out, *child, path, false);
    path.resize(keep);
  }
}

std::string serialise(int root, const Key& tree) {
  std::string out = "; KvollTrenbok settings: ";
  out += kRoots[root].name;
  out += "\n; Rewritten by the game whenever a setting changes.\n";
  std::string path;
  writeKey(out, tree, path, true);
  return out;
}

// Reads a quoted text starting at line[pos] == '"'; pos ends after the
// closing quote. Returns a reason on failure, null on success.
const char* parseQuoted(const std::string& line, size_t& pos, std::string& out) {
  out.clear();
  ++pos;
  while (pos < line.size()) {
    char c = line[pos++];
    if (c == '"') return nullptr;
    if (c != '\\') {
      out += c;
    } else {
      if (pos >= line.size()) break;
      char e = line[pos++];
      if (e == '\\' || e == '"') {
        out += e;
      } else if (e == 'x') {
        int hi = pos < line.size() ? hexDigit(line[pos]) : -1;
        int lo = pos + 1 < line.size() ? hexDigit(line[pos + 1]) : -1;
        if (hi < 0 || lo < 0) return "bad \\x escape";
        out += static_cast<char>(hi * 16 + lo);
        pos += 2;
      } else {
        return "unknown escape";
      }
    }
    if (out.size() > HOST_REG_MAX_VALUE_SIZE) return "text too long";
  }
  return "missing closing quote";
}

bool restIsBlank(const std::string& line, size_t pos) {
  for (; pos < line.size(); ++pos)
    if (line[pos] != ' ' && line[pos] != '\t') return false;
  return true;
}

// Splits "[a\b\c]" into its names. Returns a reason on failure.
const char* parseKeyLine(const std::string& line, size_t pos, std::vector<std::string>& names) {
  size_t close = line.rfind(']');
  if (close == std::string::npos || close < pos || !restIsBlank(line, close + 1))
    return "key line without closing ']'";
  names.clear();
  std::string inner = line.substr(pos + 1, close - pos - 1);
  if (inner.empty()) return nullptr;  // the root key itself
  std::string name;
  for (size_t i = 0; i <= inner.size(); ++i) {
    if (i == inner.size() || inner[i] == '\\') {
      if (name.empty()) return "empty key name";
      if (names.size() >= HOST_REG_MAX_DEPTH) return "key path too deep";
      names.push_back(name);
      name.clear();
      continue;
    }
    char c = inner[i];
    if (c == '%') {
      int hi = i + 1 < inner.size() ? hexDigit(inner[i + 1]) : -1;
      int lo = i + 2 < inner.size() ? hexDigit(inner[i + 2]) : -1;
      if (hi < 0 || lo < 0) return "bad %HH escape in key name";
      c = static_cast<char>(hi * 16 + lo);
      i += 2;
      if (c == '\0') return "zero byte in key name";
    }
    name += c;
    if (name.size() > HOST_REG_MAX_KEY_NAME) return "key name too long";
  }
  return nullptr;
}

const char* parseValueLine(const std::string& line, size_t pos, Value& value) {
  const char* why = parseQuoted(line, pos, value.name);
  if (why) return why;
  if (value.name.size() > HOST_REG_MAX_VALUE_NAME) return "value name too long";
  if (pos >= line.size() || line[pos] != '=') return "missing '=' after the value name";
  ++pos;
  std::string bytes;
  auto starts = [&](const char* prefix) {
    size_t n = std::strlen(prefix);
    if (line.compare(pos, n, prefix) != 0) return false;
    pos += n;
    return true;
  };
  uint32_t type = REG_NONE;
  bool isText = false;
  if (starts("sz:")) {
    type = REG_SZ;
    isText = true;
  } else if (starts("expand_sz:")) {
    type = REG_EXPAND_SZ;
    isText = true;
  }
  if (isText) {
    if (pos >= line.size() || line[pos] != '"') return "text value without quotes";
    why = parseQuoted(line, pos, bytes);
    if (why) return why;
  } else if (starts("dword:")) {
    type = REG_DWORD;
    uint32_t v = 0;
    int digits = 0;
    while (pos < line.size() && hexDigit(line[pos]) >= 0) {
      if (++digits > 8) return "dword with more than 8 digits";
      v = v * 16 + static_cast<uint32_t>(hexDigit(line[pos++]));
    }
    if (digits == 0) return "dword without digits";
    for (int i = 0; i < 4; ++i) bytes += static_cast<char>((v >> (8 * i)) & 0xFF);
  } else if (starts("hex(")) {
    uint64_t t = 0;
    int digits = 0;
    while (pos < line.size() && line[pos] >= '0' && line[pos] <= '9') {
      t = t * 10 + static_cast<uint64_t>(line[pos++] - '0');
      if (++digits > 10 || t > 0xFFFFFFFFu) return "bad type number";
    }
    if (digits == 0 || !starts("):")) return "bad hex( ) type";
    type = static_cast<uint32_t>(t);
    while (pos < line.size() && hexDigit(line[pos]) >= 0) {
      int hi = hexDigit(line[pos]);
      int lo = pos + 1 < line.size() ? hexDigit(line[pos + 1]) : -1;
      if (lo < 0) return "bad hex byte";
      bytes += static_cast<char>(hi * 16 + lo);
      if (bytes.size() > HOST_REG_MAX_VALUE_SIZE) return "value too long";
      pos += 2;
      if (pos < line.size() && line[pos] == ',') {
        ++pos;
        if (pos >= line.size() || hexDigit(line[pos]) < 0) return "bad hex byte";
      }
    }
  } else {
    return "unknown value type";
  }
  if (!restIsBlank(line, pos)) return "text after the value";
  value.type = type;
  if (!normaliseData(type, reinterpret_cast<const uint8_t*>(bytes.data()),
                     static_cast<uint32_t>(bytes.size()), value.data))
    return "data does not fit the value type";
  return nullptr;
}

void parseStore(Store& store, const std::string& text) {
  Key* current = nullptr;
  int bad = 0;
  size_t lineNo = 0;
  auto complain = [&](const char* why) {
    ++bad;
    if (bad <= kMaxLineReports)
      queueReport("Skipped bad line in registry file ",
                  store.path + " line " + std::to_string(lineNo) + ": " + why);
  };
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    ++lineNo;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    size_t pos = 0;
    while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t')) ++pos;
    if (pos == line.size() || line[pos] == ';' || line[pos] == '#') continue;
    if (line.find('\0') != std::string::npos) {
      complain("zero byte in line");
      if (line[pos] == '[') current = nullptr;  // the values below belong to a lost key
      continue;
    }
    if (line[pos] == '[') {
      std::vector<std::string> names;
      const char* why = parseKeyLine(line, pos, names);
      current = nullptr;
      if (why) {
        complain(why);
        continue;
      }
      Key* key = &store.root;
      bool full = false;
      for (const std::string& name : names) {
        auto& slot = key->children[fold(name)];
        if (!slot) {
          if (store.entries >= kMaxEntries) {
            key->children.erase(fold(name));
            full = true;
            break;
          }
          slot = std::make_unique<Key>();
          slot->name = name;
          ++store.entries;
        }
        key = slot.get();
      }
      if (full) {
        complain("too many entries");
        continue;
      }
      current = key;
    } else if (line[pos] == '"') {
      Value value;
      const char* why = parseValueLine(line, pos, value);
      if (!why && !current) why = "value outside a key";
      if (!why && store.entries >= kMaxEntries) why = "too many entries";
      if (why) {
        complain(why);
        continue;
      }
      std::string folded = fold(value.name);
      auto it = current->values.find(folded);
      if (it == current->values.end()) {
        current->values.emplace(folded, std::move(value));
        ++store.entries;
      } else {
        it->second.type = value.type;  // the later line wins
        it->second.data = std::move(value.data);
      }
    } else {
      complain("not a key, value or comment");
    }
  }
  if (bad > kMaxLineReports)
    queueReport("Skipped bad lines in registry file ",
                store.path + ": " + std::to_string(bad - kMaxLineReports) + " more");
}

// ---- loading and saving ---------------------------------------------------

void resetTree(Store& store) {
  store.root.values.clear();
  store.root.children.clear();
  store.entries = 0;
}

void load(Store& store, const std::string& path) {
  resetTree(store);
  store.path = path;
  store.loaded = true;
  store.readable = true;
  store.stamp = Stamp{};
  if (path.empty()) return;  // no home: an empty store that cannot be saved
  if (store.swept != path) {
    hosttemp_RemoveStale(path, "");  // left by runs that died while saving
    store.swept = path;
  }
  // O_NONBLOCK: a FIFO put where the file belongs must not block the open.
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    if (errno != ENOENT) {
      store.readable = false;
      queueReport("Couldn't read registry file ", path + ": " + std::strerror(errno));
      store.stamp = stampOfPath(path);  // reported once, not on every call
    }
    return;
  }
  struct stat st;
  std::string text;
  bool ok = false;
  if (fstat(fd, &st) != 0) {
    queueReport("Couldn't read registry file ", path + ": " + std::strerror(errno));
  } else if (!S_ISREG(st.st_mode)) {
    store.stamp = stampOf(st);  // reported once, not on every call
    queueReport("Couldn't read registry file ", path + ": not a regular file");
  } else {
    store.stamp = stampOf(st);
    if (st.st_size > kMaxFileSize) {
      queueReport("Registry file too large, not used: ", path);
    } else {
      text.resize(static_cast<size_t>(st.st_size));
      size_t got = 0;
      ok = true;
      while (got < text.size()) {
        ssize_t n = read(fd, &text[got], text.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
          queueReport("Couldn't read registry file ", path + ": " + std::strerror(errno));
          ok = false;
        }
        if (n <= 0) break;
        got += static_cast<size_t>(n);
      }
      text.resize(got);  // a file that shrank meanwhile is read as it is
    }
  }
  close(fd);
  if (!ok) {
    store.readable = false;
    return;
  }
  parseStore(store, text);
}

// Loads the file again when it is not the one the tree came from; the
// changes of a running batch are made again on the new tree.
void refresh(int root) {
  Store& store = g_stores[root];
  std::string path = storePath(root);
  if (store.loaded && store.path == path && store.stamp == stampOfPath(path)) return;
  load(store, path);
  if (!store.readable) return;
  for (const BatchChange& c : g_batch) {
    bool changed = false;
    if (c.root == root) c.change(store, &changed);
  }
}

bool writeAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    int64_t n = g_write ? g_write(fd, bytes.data() + done, bytes.size() - done)
                        : static_cast<int64_t>(write(fd, bytes.data() + done, bytes.size() - done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// Replaces the file by the tree: temporary file beside it, fsync, rename.
bool save(int root) {
  Store& store = g_stores[root];
  std::string text = serialise(root, store.root);
  if (text.size() > static_cast<size_t>(kMaxFileSize)) {
    // A file the loader would refuse would lock every later change out.
    queueReport("Registry file would grow too large, not written: ", store.path);
    return false;
  }
  // A new file is private; one that is replaced keeps its mode and owner.
  std::string temp;
  int fd = hosttemp_Create(store.path, "", 0600, &temp);
  if (fd < 0) {
    queueReport("Couldn't write registry file ", store.path + ": " + std::strerror(errno));
    return false;
  }
  bool ok = writeAll(fd, text) && fsync(fd) == 0;
  int err = errno;
  // Renamed while still open, so that no cleaner takes it for a stale one.
  if (ok && rename(temp.c_str(), store.path.c_str()) != 0) {
    ok = false;
    err = errno;
  }
  if (!ok) unlink(temp.c_str());
  close(fd);
  if (!ok) {
    queueReport("Couldn't write registry file ", store.path + ": " + std::strerror(err));
    return false;
  }
  // The folder is not synced: after a crash the rename may be lost, which
  // leaves the previous complete file; each change costs one sync, not two.
  store.stamp = stampOfPath(store.path);
  return true;
}

// Runs work(store) on the newest tree under the folder lock.
template <typename Work>
int32_t underFolderLock(int root, Work work) {
  Store& store = g_stores[root];
  std::string folder = storeFolder();
  if (folder.empty()) {
    queueReport("Couldn't write registry file: ", "no home folder");
    return ERROR_WRITE_FAULT;
  }
  if (!makeFolders(folder)) {
    queueReport("Couldn't create registry folder ", folder + ": " + std::strerror(errno));
    return ERROR_WRITE_FAULT;
  }
  int folderFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folderFd < 0) {
    queueReport("Couldn't lock registry folder ", folder + ": " + std::strerror(errno));
    return ERROR_WRITE_FAULT;
  }
  while (flock(folderFd, LOCK_EX) != 0 && errno == EINTR) {
  }
  refresh(root);
  // Never overwrite a file we could not read.
  int32_t result = store.readable ? work(store) : ERROR_REGISTRY_CORRUPT;
  close(folderFd);  // releases the lock
  return result;
}

// Writes the tree, or forgets it when that fails: the next call reads the
// file, which holds what it held before.
int32_t saveOrForget(int root) {
  if (save(root)) return ERROR_SUCCESS;
  g_stores[root].loaded = false;
  return ERROR_WRITE_FAULT;
}

// Runs change (which returns a result code and sets *changed) on the newest
// tree and saves when it changed something. In a batch the change stays in
// memory until the batch ends.
int32_t mutate(int root, const Change& change) {
  if (g_batchDepth > 0) {
    refresh(root);
    Store& store = g_stores[root];
    if (!store.readable) return ERROR_REGISTRY_CORRUPT;
    bool changed = false;
    const int32_t result = change(store, &changed);
    if (result == ERROR_SUCCESS && changed) g_batch.push_back({root, change});
    return result;
  }
  return underFolderLock(root, [&](Store& store) -> int32_t {
    bool changed = false;
    const int32_t result = change(store, &changed);
    return result == ERROR_SUCCESS && changed ? saveOrForget(root) : result;
  });
}

// ---- handles and paths ----------------------------------------------------

// The root and path a handle stands for; false for an unknown handle.
bool resolve(HKEY key, int& root, std::vector<std::string>& path, uint32_t& access) {
  int r = rootIndex(key);
  if (r >= 0) {
    root = r;
    path.clear();
    access = KEY_ALL_ACCESS;
    return true;
  }
  auto it = g_handles.find(reinterpret_cast<uintptr_t>(key));
  if (it == g_handles.end()) return false;
  root = it->second.root;
  path = it->second.path;
  access = it->second.access;
  return true;
}

// Splits a subkey path; names keep their case. A null or empty path gives
// no names; one trailing '\' is allowed.
int32_t splitSubKey(const char* subKey, std::vector<std::string>& names) {
  names.clear();
  if (!subKey || !*subKey) return ERROR_SUCCESS;
  if (subKey[0] == '\\') return ERROR_BAD_PATHNAME;
  const char* p = subKey;
  while (*p) {
    const char* end = std::strchr(p, '\\');
    size_t n = end ? static_cast<size_t>(end - p) : std::strlen(p);
    if (n == 0) return ERROR_BAD_PATHNAME;
    if (n > HOST_REG_MAX_KEY_NAME) return ERROR_INVALID_PARAMETER;
    names.emplace_back(p, n);
    if (names.size() > HOST_REG_MAX_DEPTH) return ERROR_INVALID_PARAMETER;
    if (!end) break;
    p = end + 1;
  }
  return ERROR_SUCCESS;
}

Key* find(Key& root, const std::vector<std::string>& folded) {
  Key* key = &root;
  for (const std::string& name : folded) {
    auto it = key->children.find(name);
    if (it == key->children.end()) return nullptr;
    key = it->second.get();
  }
  return key;
}

HKEY newHandle(int root, std::vector<std::string> path, uint32_t access) {
  uintptr_t id = g_nextHandle++;
  g_handles[id] = Handle{root, std::move(path), access};
  return reinterpret_cast<HKEY>(id);
}

}  // namespace

int32_t RegOpenKeyExA(HKEY key, const char* subKey, uint32_t options, uint32_t samDesired,
                      HKEY* result) {
  Locked lock;
  if (!result || options != 0) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  int root;
  std::vector<std::string> path;
  uint32_t access;
  if (!resolve(key, root, path, access)) return ERROR_INVALID_HANDLE;
  std::vector<std::string> names;
  if (int32_t rc = splitSubKey(subKey, names)) return rc;
  refresh(root);
  Store& store = g_stores[root];
  if (!find(store.root, path)) return ERROR_KEY_DELETED;
  for (const std::string& n : names) path.push_back(fold(n));
  if (path.size() > HOST_REG_MAX_DEPTH) return ERROR_INVALID_PARAMETER;
  if (!find(store.root, path)) return ERROR_FILE_NOT_FOUND;
  *result = newHandle(root, std::move(path), samDesired);
  return ERROR_SUCCESS;
}

int32_t RegCreateKeyA(HKEY key, const char* subKey, HKEY* result) {
  Locked lock;
  if (!result) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  int root;
  std::vector<std::string> base;
  uint32_t access;
  if (!resolve(key, root, base, access)) return ERROR_INVALID_HANDLE;
  std::vector<std::string> names;
  if (int32_t rc = splitSubKey(subKey, names)) return rc;
  if (base.size() + names.size() > HOST_REG_MAX_DEPTH) return ERROR_INVALID_PARAMETER;
  std::vector<std::string> path = base;
  for (const std::string& n : names) path.push_back(fold(n));

  refresh(root);
  Store& store = g_stores[root];
  if (!find(store.root, base)) return ERROR_KEY_DELETED;
  if (!find(store.root, path)) {
    if (!(access & KEY_CREATE_SUB_KEY)) return ERROR_ACCESS_DENIED;
    int32_t rc = mutate(root, [base, names](Store& s, bool* changed) -> int32_t {
      Key* k = find(s.root, base);
      if (!k) return ERROR_KEY_DELETED;
      for (const std::string& name : names) {
        auto& slot = k->children[fold(name)];
        if (!slot) {
          slot = std::make_unique<Key>();
          slot->name = name;
          ++s.entries;
          *changed = true;
        }
        k = slot.get();
      }
      return ERROR_SUCCESS;
    });
    if (rc != ERROR_SUCCESS) return rc;
  }
  *result = newHandle(root, std::move(path), KEY_ALL_ACCESS);
  return ERROR_SUCCESS;
}

int32_t RegQueryValueExA(HKEY key, const char* valueName, uint32_t* reserved, uint32_t* type,
                         uint8_t* data, uint32_t* size) {
  Locked lock;
  if (reserved || (data && !size)) return ERROR_INVALID_PARAMETER;
  int root;
  std::vector<std::string> path;
  uint32_t access;
  if (!resolve(key, root, path, access)) return ERROR_INVALID_HANDLE;
  if (!(access & KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;
  refresh(root);
  Key* k = find(g_stores[root].root, path);
  if (!k) return ERROR_KEY_DELETED;
  auto it = k->values.find(valueName ? fold(valueName, std::strlen(valueName)) : std::string());
  if (it == k->values.end()) return ERROR_FILE_NOT_FOUND;
  const Value& v = it->second;
  bool text = v.type == REG_SZ || v.type == REG_EXPAND_SZ;
  size_t need = v.data.size() + (text ? 1 : 0);
  if (type) *type = v.type;
  if (!data) {
    if (size) *size = static_cast<uint32_t>(need);
    return ERROR_SUCCESS;
  }
  if (*size < need) {
    *size = static_cast<uint32_t>(need);
    return ERROR_MORE_DATA;
  }
  std::memcpy(data, v.data.data(), v.data.size());
  if (text) data[v.data.size()] = 0;
  *size = static_cast<uint32_t>(need);
  return ERROR_SUCCESS;
}

int32_t RegSetValueExA(HKEY key, const char* valueName, uint32_t reserved, uint32_t type,
                       const uint8_t* data, uint32_t size) {
  Locked lock;
  if (reserved != 0 || (!data && size != 0) || size > HOST_REG_MAX_VALUE_SIZE)
    return ERROR_INVALID_PARAMETER;
  std::string name = valueName ? valueName : "";
  if (name.size() > HOST_REG_MAX_VALUE_NAME) return ERROR_INVALID_PARAMETER;
  std::string stored;
  if (!normaliseData(type, data, size, stored)) return ERROR_INVALID_PARAMETER;
  int root;
  std::vector<std::string> path;
  uint32_t access;
  if (!resolve(key, root, path, access)) return ERROR_INVALID_HANDLE;
  if (!(access & KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
  return mutate(root, [path, name, type, stored](Store& s, bool* changed) -> int32_t {
    Key* k = find(s.root, path);
    if (!k) return ERROR_KEY_DELETED;
    std::string folded = fold(name);
    auto it = k->values.find(folded);
    if (it != k->values.end()) {
      if (it->second.type == type && it->second.data == stored) return ERROR_SUCCESS;
      it->second.type = type;
      it->second.data = stored;
    } else {
      if (s.entries >= kMaxEntries) return ERROR_OUTOFMEMORY;
      k->values.emplace(folded, Value{name, type, stored});
      ++s.entries;
    }
    *changed = true;
    return ERROR_SUCCESS;
  });
}

int32_t RegDeleteValueA(HKEY key, const char* valueName) {
  Locked lock;
  std::string name = valueName ? valueName : "";
  int root;
  std::vector<std::string> path;
  uint32_t access;
  if (!resolve(key, root, path, access)) return ERROR_INVALID_HANDLE;
  if (!(access & KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
  return mutate(root, [path, name](Store& s, bool* changed) -> int32_t {
    Key* k = find(s.root, path);
    if (!k) return ERROR_KEY_DELETED;
    auto it = k->values.find(fold(name));
    if (it == k->values.end()) return ERROR_FILE_NOT_FOUND;
    k->values.erase(it);
    --s.entries;
    *changed = true;
    return ERROR_SUCCESS;
  });
}

int32_t RegCloseKey(HKEY key) {
  Locked lock;
  if (rootIndex(key) >= 0) return ERROR_SUCCESS;
  return g_handles.erase(reinterpret_cast<uintptr_t>(key)) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

void host_RegistrySetReport(HOST_REG_REPORT report) {
  Locked lock;
  g_report = report;
}

const char* host_RegistryFilePath(HKEY root, char* out, size_t outSize) {
  if (!out || outSize == 0) return out;
  out[0] = '\0';
  int r = rootIndex(root);
  if (r < 0) return out;
  std::string path = storePath(r);
  if (path.size() < outSize) std::memcpy(out, path.c_str(), path.size() + 1);
  return out;
}

int32_t host_RegistryBeginBatch() {
  Locked lock;
  ++g_batchDepth;
  return ERROR_SUCCESS;
}

int32_t host_RegistryEndBatch() {
  Locked lock;
  if (g_batchDepth == 0) return ERROR_INVALID_PARAMETER;
  if (--g_batchDepth > 0) return ERROR_SUCCESS;
  int32_t result = ERROR_SUCCESS;
  for (int root = 0; root < kRootCount; ++root) {
    bool pending = false;
    for (const BatchChange& c : g_batch) pending = pending || c.root == root;
    if (!pending) continue;
    // The newest tree with the batch's changes made again where another
    // run wrote meanwhile, then one write.
    const int32_t rc = underFolderLock(root, [root](Store&) { return saveOrForget(root); });
    if (rc != ERROR_SUCCESS) {
      g_stores[root].loaded = false;
      result = rc;
    }
  }
  g_batch.clear();
  return result;
}

void host_RegistryForget() {
  Locked lock;
  g_batch.clear();
  g_batchDepth = 0;
  for (Store& store : g_stores) {
    resetTree(store);
    store.loaded = false;
    store.readable = true;
    store.path.clear();
    store.swept.clear();
    store.stamp = Stamp{};
  }
  g_handles.clear();
}

void host_RegistrySetWrite(HOST_REG_WRITE write) {
  Locked lock;
  g_write = write;
}
