// Win32 file calls over POSIX: path mapping with case-insensitive lookup,
// handles over file descriptors, folder search with Win32 wildcards, and
// atomic replacement of files.
#include "Host/Files/HostFiles.h"

#include "Host/Common/HostTempFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <random>
#include <string>
#include <unordered_set>
#include <vector>

#ifndef ERROR_GEN_FAILURE
#define ERROR_GEN_FAILURE 31
#endif

namespace {

// Each thread has its own value, so a failure here cannot be overwritten by a call on another
// thread. Some calls leave it alone on success, so read it only after a failure, or after
// CreateFileA when asking whether the file was already there.
thread_local DWORD t_lastError = ERROR_SUCCESS;

// Guards g_drives and g_drivesReady. It is not recursive, so code holding it must not call
// driveFolder().
std::mutex g_driveLock;
std::string g_drives[26];  // empty: unmapped; C: is set up in driveFolder()
bool g_drivesReady = false;

// Bytes that writeAll() may still write before it reports a full disk, shared by all threads; -1
// means no limit.
std::atomic<int64_t> g_writeBudget{-1};

// Tells the two kinds of handle apart, so that a file handle given to FindNextFileA, or a search
// handle given to ReadFile, is refused.
enum : uint32_t { HANDLE_MAGIC_FILE = 0x46494C45u, HANDLE_MAGIC_FIND = 0x46494E44u };

struct FindItem {
  std::string name;
  WIN32_FIND_DATAA data;
};

// One type serves both kinds of handle: a file uses fd, a search uses items and next. There is no
// destructor that closes fd, so whoever deletes a file handle has to close the descriptor first.
struct HostHandle {
  explicit HostHandle(uint32_t m) : magic(m) {}
  uint32_t magic;
  int fd = -1;
  std::vector<FindItem> items;
  // Index of the entry that FindNextFileA hands out next.
  size_t next = 0;
};

// Returns false so that a caller can record the error and leave in one statement.
bool fail(DWORD error) {
  t_lastError = error;
  return false;
}

// Folds only A to Z and ignores the locale. Bytes of other characters, such as accented letters in
// UTF-8, pass unchanged and must match exactly.
char foldAscii(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

bool equalNoCase(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b)
    if (foldAscii(*a) != foldAscii(*b)) return false;
  // The loop stops at the end of the shorter string, so this holds only when both have ended:
  // "car" against "cars" compares 0 with 's' and fails.
  return *a == *b;
}

int compareNoCase(const std::string& a, const std::string& b) {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    // Compared as unsigned, so bytes from 0x80 up sort after ASCII whether or not char is signed.
    unsigned char x = (unsigned char)foldAscii(a[i]), y = (unsigned char)foldAscii(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  return 0;
}

// index must be 0 to 25. The folder is returned as a copy because another thread may change the
// table once the lock is released.
std::string driveFolder(int index, bool* mapped) {
  std::lock_guard<std::mutex> lock(g_driveLock);
  if (!g_drivesReady) {
    for (auto& d : g_drives) d.clear();
    g_drives['C' - 'A'] = "/";
    g_drivesReady = true;
  }
  *mapped = !g_drives[index].empty();
  return g_drives[index];
}

// An empty dir stands for the current folder, so name stays relative; a dir that already ends in
// '/', such as the root, gets no second one.
std::string join(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  if (dir.back() == '/') return dir + name;
  return dir + "/" + name;
}

// Finds name in folder dir without regard to case; exact spelling first.
bool findComponent(const std::string& dir, const std::string& name, std::string* found) {
  std::string probe = join(dir, name);
  struct stat st;
  // lstat does not follow links, so a symbolic link whose target is gone still counts as an
  // existing name.
  if (lstat(probe.c_str(), &st) == 0) {
    *found = name;
    return true;
  }
  // A folder that cannot be listed counts as not holding the name. mapPath() then keeps the
  // spelling given, and the file call that follows reports the actual error.
  DIR* d = opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return false;
  bool any = false;
  while (dirent* e = readdir(d)) {
    // With Cars.bin and cars.BIN present and CARS.BIN asked for, both match here; 'C' (0x43) is
    // below 'c' (0x63), so Cars.bin is taken.
    if (equalNoCase(e->d_name, name.c_str())) {
      // Several spellings of one name: take the first in byte order, so the
      // choice does not depend on the folder's order.
      if (!any || std::strcmp(e->d_name, found->c_str()) < 0) *found = e->d_name;
      any = true;
    }
  }
  closedir(d);
  return any;
}

// Game path to POSIX path.
bool mapPath(const char* name, std::string* out) {
  if (!name) return fail(ERROR_INVALID_PARAMETER);
  std::string p(name);
  std::replace(p.begin(), p.end(), '\\', '/');
  std::string base;
  size_t start = 0;
  if (p.size() >= 2 && p[1] == ':' &&
      ((p[0] >= 'A' && p[0] <= 'Z') || (p[0] >= 'a' && p[0] <= 'z'))) {
    bool mapped = false;
    // Clearing bit 0x20 turns a lower-case letter into upper case: 'c' is 0x63, becomes 0x43, and
    // gives index 2.
    base = driveFolder((p[0] & 0xDF) - 'A', &mapped);
    if (!mapped) return fail(ERROR_PATH_NOT_FOUND);
    // Whatever follows the colon is taken from the drive's folder, so "C:Data" and "C:\Data" give
    // the same path; there is no current folder per drive.
    start = 2;
  } else if (!p.empty() && p[0] == '/') {
    base = "/";
  }
  // The loop below drops empty components and with them a final separator. It is remembered here
  // because callers such as hostfiles_WriteAtomic use it to recognise a folder path.
  bool trailing = !p.empty() && p.back() == '/' && p.size() > start;
  std::string cur = base;
  bool missing = false;
  size_t i = start;
  while (i < p.size()) {
    size_t j = p.find('/', i);
    if (j == std::string::npos) j = p.size();
    std::string part = p.substr(i, j - i);
    i = j + 1;
    if (part.empty()) continue;
    std::string found = part;
    // After the first component that does not exist nothing below it can exist either, so the rest
    // keeps its spelling without further lookups. With "data" on disk but no "New" in it,
    // "Data\New\A.txt" becomes "data/New/A.txt". "." and ".." are passed on for the system to
    // resolve.
    if (!missing && part != "." && part != "..") {
      if (!findComponent(cur, part, &found)) {
        found = part;
        missing = true;
      }
    }
    cur = join(cur, found);
    // PATH_MAX counts the terminating zero, so a path of exactly that length is already too long.
    if (cur.size() >= PATH_MAX) return fail(ERROR_FILENAME_EXCED_RANGE);
  }
  if (trailing && !cur.empty() && cur.back() != '/') cur += '/';
  // Checked again because the final '/' may have added one byte.
  if (cur.size() >= PATH_MAX) return fail(ERROR_FILENAME_EXCED_RANGE);
  *out = cur;
  return true;
}

// Works on the text alone: "a/b/" gives "a", "/a" gives "/", and a bare "a" gives ".", the current
// folder.
std::string parentOf(const std::string& path) {
  std::string p = path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  size_t slash = p.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return p.substr(0, slash);
}

std::string baseOf(const std::string& path) {
  std::string p = path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  size_t slash = p.rfind('/');
  return slash == std::string::npos ? p : p.substr(slash + 1);
}

// path matters only for ENOENT; calls that work on a descriptor pass an empty string.
DWORD errorFromErrno(int e, const std::string& path) {
  switch (e) {
    case ENOENT: {
      // POSIX reports ENOENT both for a missing file and for a missing folder on the way, while
      // Win32 callers expect two codes. Looking at the parent decides: for "data/x.bin" the answer
      // is ERROR_FILE_NOT_FOUND if "data" is a folder, else ERROR_PATH_NOT_FOUND.
      struct stat st;
      std::string parent = parentOf(path);
      if (stat(parent.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return ERROR_PATH_NOT_FOUND;
      return ERROR_FILE_NOT_FOUND;
    }
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS:
    case ETXTBSY: return ERROR_ACCESS_DENIED;
    // Calls that promise ERROR_ALREADY_EXISTS instead test for EEXIST themselves before they come
    // here.
    case EEXIST: return ERROR_FILE_EXISTS;
    case ENOSPC:
#ifdef EDQUOT
    case EDQUOT:
#endif
      return ERROR_DISK_FULL;
    case EMFILE:
    case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
    case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
    case EXDEV: return ERROR_NOT_SAME_DEVICE;
    case ENOTEMPTY: return ERROR_DIR_NOT_EMPTY;
    case EBADF: return ERROR_INVALID_HANDLE;
    case EINVAL: return ERROR_INVALID_PARAMETER;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    default: return ERROR_GEN_FAILURE;
  }
}

// A file without the owner's write permission counts as read-only, as the
// Windows attribute does: it is neither written, replaced nor deleted
// (whoever runs the program, the superuser included).
bool readOnlyFile(const struct stat& st) { return S_ISREG(st.st_mode) && !(st.st_mode & S_IWUSR); }

// Call this directly after the system call that failed, before anything else can change errno.
bool failErrno(const std::string& path) { return fail(errorFromErrno(errno, path)); }

// Every live handle, so that a stale or made-up handle is refused with
// ERROR_INVALID_HANDLE instead of being followed.
std::mutex g_handleLock;
std::unordered_set<const void*> g_handles;

// Register a handle last, once its fields are filled in, because other threads can look it up from
// then on.
HANDLE registerHandle(HostHandle* h) {
  std::lock_guard<std::mutex> lock(g_handleLock);
  g_handles.insert(h);
  return h;
}

// The set is searched before the pointer is followed, so an unknown value is never dereferenced.
// The lock covers only the lookup, so a handle must not be closed on one thread while another is
// still using it.
HostHandle* lookupHandle(HANDLE h, uint32_t magic) {
  std::lock_guard<std::mutex> lock(g_handleLock);
  if (!g_handles.count(h)) return nullptr;
  auto* hh = static_cast<HostHandle*>(h);
  return hh->magic == magic ? hh : nullptr;
}

// Unregisters and returns the handle, for closing.
HostHandle* takeHandle(HANDLE h, uint32_t magic) {
  std::lock_guard<std::mutex> lock(g_handleLock);
  // Check and removal happen under one lock, so when two threads close the same handle only one
  // gets the pointer and the other gets null.
  auto it = g_handles.find(h);
  if (it == g_handles.end() || static_cast<HostHandle*>(h)->magic != magic) return nullptr;
  g_handles.erase(it);
  return static_cast<HostHandle*>(h);
}

HostHandle* fileHandle(HANDLE h) { return lookupHandle(h, HANDLE_MAGIC_FILE); }

// write(2) through the test fault injector; all bytes or false.
bool writeAll(int fd, const void* buffer, size_t count, size_t* done) {
  const char* p = static_cast<const char*>(buffer);
  size_t allowed = count;
  bool faulted = false;
  int64_t budget = g_writeBudget.load();
  // Claims bytes from the budget before writing. With 100 left, a write of 60 takes 60 and leaves
  // 40; the next write of 60 gets 40, leaves 0 and is marked as faulted. A negative budget skips
  // the loop, and the whole count is allowed.
  while (budget >= 0) {
    size_t take = uint64_t(budget) < count ? size_t(budget) : count;
    // When another thread changed the budget in between, the exchange fails and loads the new
    // value into budget, so the share is worked out again, or the loop ends if the limit was
    // switched off.
    if (g_writeBudget.compare_exchange_weak(budget, budget - int64_t(take))) {
      allowed = take;
      faulted = take < count;
      break;
    }
  }
  size_t written = 0;
  while (written < allowed) {
    // write may accept fewer bytes than asked, so the loop goes on from where it stopped.
    ssize_t n = ::write(fd, p + written, allowed - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (done) *done = written;
      return fail(errorFromErrno(errno, ""));
    }
    written += size_t(n);
  }
  if (done) *done = written;
  // The bytes within the budget have been written by now and are reported in done, as on a disk
  // that fills up halfway.
  if (faulted) return fail(ERROR_DISK_FULL);
  return true;
}

FILETIME toFileTime(const struct timespec& ts) {
  FILETIME ft{0, 0};
  // 128 bits keep the multiplication from overflowing for extreme times. One second and 500 ns
  // after 1970 gives 10000000 + 5 + 116444736000000000 = 116444736010000005. Times before 1601 are
  // raised to 0 below.
  __int128 v = (__int128)ts.tv_sec * 10000000 + ts.tv_nsec / 100 + (__int128)HOSTFILES_EPOCH_1970;
  if (v < 0) v = 0;
  if (v > (__int128)UINT64_MAX) v = (__int128)UINT64_MAX;
  uint64_t u = (uint64_t)v;
  ft.dwLowDateTime = DWORD(u);
  ft.dwHighDateTime = DWORD(u >> 32);
  return ft;
}

// Win32 wildcard match without regard to case: '*' any run, '?' one character.
bool globMatch(const char* mask, const char* name) {
  // Only the latest '*' is remembered. On a mismatch it takes in one more character and matching
  // restarts after it: "*ab" against "aab" first fails at the second 'a', then matches from there.
  // Earlier stars need no second try, since their parts were matched as far left as possible.
  const char* starMask = nullptr;
  const char* starName = nullptr;
  while (*name) {
    if (*mask == '*') {
      starMask = ++mask;
      starName = name;
      continue;
    }
    // Matching goes byte by byte, so a character of several bytes in UTF-8 needs as many '?'.
    if (*mask && (*mask == '?' || foldAscii(*mask) == foldAscii(*name))) {
      ++mask;
      ++name;
      continue;
    }
    if (!starMask) return false;
    mask = starMask;
    name = ++starName;
  }
  while (*mask == '*') ++mask;
  // The name is used up, so the rest of the mask may hold only stars; a '?' left over still needs
  // a character and fails.
  return *mask == 0;
}

bool maskMatch(const std::string& mask, const char* name) {
  if (globMatch(mask.c_str(), name)) return true;
  // "x.*" also matches "x": a name without a dot has an empty extension.
  if (mask.size() >= 2 && mask.compare(mask.size() - 2, 2, ".*") == 0 && !std::strchr(name, '.'))
    return globMatch(mask.substr(0, mask.size() - 2).c_str(), name);
  return false;
}

// Seeded once, on first use. The engine has no lock of its own, so draw numbers through
// randomNumber().
std::mt19937_64& randomEngine() {
  static std::mt19937_64 engine{std::random_device{}()};
  return engine;
}
std::mutex g_randomLock;
uint64_t randomNumber() {
  std::lock_guard<std::mutex> lock(g_randomLock);
  return randomEngine()();
}

// A rename changes the folder, not the file, so the folder itself has to be synced for the new
// name to survive a power failure. Errors are not reported, because the rename has already taken
// effect.
void syncFolder(const std::string& folder) {
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
}

// Creates the locked temporary file that will replace target (the stale
// ones of earlier writers that died are removed first); returns its fd and
// path, or -1 with the last error set.
int createBeside(const std::string& target, std::string* tempPath) {
  hosttemp_RemoveStale(target, "");
  const int fd = hosttemp_Create(target, "", 0666, tempPath);
  // The error is worked out from target, which lies in the same folder as the temporary file, so a
  // missing folder gives ERROR_PATH_NOT_FOUND.
  if (fd < 0) failErrno(target);
  return fd;
}

// rename that never replaces.
bool renameNoReplace(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno == EEXIST) return fail(ERROR_ALREADY_EXISTS);
  // EINVAL means that the filesystem does not support the flag and ENOSYS that the kernel lacks
  // the call; any other error is final.
  if (errno != EINVAL && errno != ENOSYS) return failErrno(to);
  // The filesystem cannot do it in one step: a hard link fails on an
  // existing name, so link + unlink never replaces either.
  struct stat st;
  if (lstat(from.c_str(), &st) != 0) return failErrno(from);
  // Folders cannot be hard-linked, so they go straight to the check and rename below.
  if (!S_ISDIR(st.st_mode)) {
    if (::link(from.c_str(), to.c_str()) == 0) {
      ::unlink(from.c_str());
      return true;
    }
    if (errno == EEXIST) return fail(ERROR_ALREADY_EXISTS);
    // EPERM and ENOTSUP come from filesystems without hard links and lead on to the last method.
    if (errno != EPERM && errno != ENOTSUP) return failErrno(to);
  }
  if (lstat(to.c_str(), &st) == 0) return fail(ERROR_ALREADY_EXISTS);
  if (::rename(from.c_str(), to.c_str()) != 0) return failErrno(to);
  return true;
}

// Moves the finished temporary file into place and syncs the folder.
bool commitTemp(const std::string& temp, const std::string& target, bool failIfExists) {
  // The caller must have synced temp already. Otherwise the new name could reach the disk before
  // the data, and a crash would leave target empty or cut short.
  bool ok = failIfExists ? renameNoReplace(temp, target)
                         : (::rename(temp.c_str(), target.c_str()) == 0 || failErrno(target));
  if (!ok) return false;
  syncFolder(parentOf(target));
  return true;
}

// Removes a temporary file after a failure, keeping the failure's error.
void discardTemp(const std::string& temp) {
  DWORD keep = t_lastError;
  ::unlink(temp.c_str());
  t_lastError = keep;
}

}  // namespace

DWORD GetLastError() { return t_lastError; }
void SetLastError(DWORD error) { t_lastError = error; }

BOOL hostfiles_SetDrive(char letter, const char* folder) {
  char up = char(letter & 0xDF);
  if (up < 'A' || up > 'Z') return fail(ERROR_INVALID_PARAMETER);
  bool dummy;
  // Must run before the lock is taken, because driveFolder() takes the same lock. Without it the
  // first later lookup would set up the defaults and wipe the mapping stored here.
  driveFolder(0, &dummy);  // make sure the defaults are in place first
  std::lock_guard<std::mutex> lock(g_driveLock);
  g_drives[up - 'A'] = folder ? std::string(folder) : std::string();
  // An empty string in the table means unmapped, so an empty folder name is stored as "." for the
  // current folder.
  if (folder && !*folder) g_drives[up - 'A'] = ".";
  return TRUE;
}

BOOL hostfiles_MapPath(const char* name, char* out, size_t size) {
  std::string mapped;
  if (!mapPath(name, &mapped)) return FALSE;
  // The size needed includes the terminating zero. Nothing is written to out when it does not fit.
  if (!out || mapped.size() + 1 > size) return fail(ERROR_FILENAME_EXCED_RANGE);
  std::memcpy(out, mapped.c_str(), mapped.size() + 1);
  return TRUE;
}

FILE* hostfiles_fopen(const char* name, const char* mode) {
  std::string mapped;
  if (!mapPath(name, &mapped)) return nullptr;
  struct stat st;
  // fopen can open a folder for reading and would fail only at the first read, so folders are
  // refused beforehand.
  if (::stat(mapped.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {  // as CreateFileA
    fail(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  FILE* f = std::fopen(mapped.c_str(), mode);
  if (!f) failErrno(mapped);
  return f;
}

BOOL hostfiles_Stat(const char* name, HOSTFILES_STAT* out) {
  std::string mapped;
  if (!mapPath(name, &mapped)) return FALSE;
  struct stat st;
  if (::stat(mapped.c_str(), &st) != 0) return failErrno(mapped);
  // out may be null, which makes the call a plain test for existence.
  if (out) {
    out->size = uint64_t(st.st_size);
    out->writeTime = int64_t(st.st_mtim.tv_sec);
    out->isDirectory = S_ISDIR(st.st_mode) ? TRUE : FALSE;
    out->readOnly = (st.st_mode & S_IWUSR) ? FALSE : TRUE;
  }
  return TRUE;
}

int64_t hostfiles_FailWritesAfter(int64_t bytes) {
  // Returns what is left of the old limit, not the number once set: after a limit of 100 and 60
  // bytes written it gives 40.
  return g_writeBudget.exchange(bytes < 0 ? -1 : bytes);
}

HANDLE CreateFileA(const char* name, DWORD access, DWORD /*share*/, void* /*security*/,
                   DWORD creation, DWORD /*attributes*/, HANDLE /*templateFile*/) {
  std::string mapped;
  if (!mapPath(name, &mapped)) return INVALID_HANDLE_VALUE;
  bool rd = (access & GENERIC_READ) != 0, wr = (access & GENERIC_WRITE) != 0;
  // With neither access flag given, the file is opened for reading.
  int flags = O_CLOEXEC | (wr ? (rd ? O_RDWR : O_WRONLY) : O_RDONLY);
  switch (creation) {
    case CREATE_NEW: flags |= O_CREAT | O_EXCL; break;
    case CREATE_ALWAYS: flags |= O_CREAT | O_TRUNC; break;
    case OPEN_EXISTING: break;
    case OPEN_ALWAYS: flags |= O_CREAT; break;
    case TRUNCATE_EXISTING:
      if (!wr) {
        fail(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
      }
      flags |= O_TRUNC;
      break;
    default: fail(ERROR_INVALID_PARAMETER); return INVALID_HANDLE_VALUE;
  }
  struct stat st;
  // Looked up before the open for two reasons: O_TRUNC would empty a read-only file if the system
  // lets this user write it, and the last error set at the end depends on whether the file was
  // there.
  bool existed = ::stat(mapped.c_str(), &st) == 0;
  if (existed && (S_ISDIR(st.st_mode) || (wr && readOnlyFile(st)))) {
    fail(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  }
  int fd = ::open(mapped.c_str(), flags, 0666);
  if (fd < 0) {
    failErrno(mapped);
    return INVALID_HANDLE_VALUE;
  }
  // Checked again on the open descriptor, because the name may have come to mean a folder since
  // the first look.
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    fail(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  }
  auto* h = new HostHandle(HANDLE_MAGIC_FILE);
  h->fd = fd;
  // Win32 reports ERROR_ALREADY_EXISTS on success here, which is how a caller tells an opened or
  // emptied file from a newly created one.
  t_lastError = (existed && (creation == CREATE_ALWAYS || creation == OPEN_ALWAYS))
                    ? ERROR_ALREADY_EXISTS
                    : ERROR_SUCCESS;
  return registerHandle(h);
}

BOOL ReadFile(HANDLE file, void* buffer, DWORD count, DWORD* done, void* overlapped) {
  // Cleared first, so that the early failures below also report 0 bytes.
  if (done) *done = 0;
  HostHandle* h = fileHandle(file);
  if (!h) return fail(ERROR_INVALID_HANDLE);
  if (overlapped || (!buffer && count)) return fail(ERROR_INVALID_PARAMETER);
  char* p = static_cast<char*>(buffer);
  DWORD got = 0;
  // read may return less than asked, so it is repeated until count is reached or the file ends.
  // Reaching the end is a success with a smaller *done.
  while (got < count) {
    ssize_t n = ::read(h->fd, p + got, count - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (done) *done = got;
      // The handle was found in the register, so EBADF means here that the file is not open for
      // reading.
      return fail(errno == EBADF ? ERROR_ACCESS_DENIED : ERROR_READ_FAULT);
    }
    if (n == 0) break;
    got += DWORD(n);
  }
  if (done) *done = got;
  t_lastError = ERROR_SUCCESS;
  return TRUE;
}

BOOL WriteFile(HANDLE file, const void* buffer, DWORD count, DWORD* done, void* overlapped) {
  if (done) *done = 0;
  HostHandle* h = fileHandle(file);
  if (!h) return fail(ERROR_INVALID_HANDLE);
  if (overlapped || (!buffer && count)) return fail(ERROR_INVALID_PARAMETER);
  size_t written = 0;
  bool ok = writeAll(h->fd, buffer, count, &written);
  if (done) *done = DWORD(written);
  if (!ok) {
    // writeAll() turns EBADF into ERROR_INVALID_HANDLE, but the handle has already been checked,
    // so lack of write access is the cause.
    if (t_lastError == ERROR_INVALID_HANDLE) t_lastError = ERROR_ACCESS_DENIED;  // not open for writing
    return FALSE;
  }
  t_lastError = ERROR_SUCCESS;
  return TRUE;
}

DWORD SetFilePointer(HANDLE file, LONG distance, LONG* distanceHigh, DWORD method) {
  HostHandle* h = fileHandle(file);
  if (!h) {
    fail(ERROR_INVALID_HANDLE);
    return INVALID_SET_FILE_POINTER;
  }
  // With a high part, distance is the unsigned low half: high 0 and distance -1 mean 4294967295.
  // Without one, the same distance means one byte back. The cast to uint32_t keeps the sign from
  // spilling into the high half.
  int64_t d = distanceHigh ? int64_t((uint64_t(uint32_t(*distanceHigh)) << 32) | uint32_t(distance))
                           : int64_t(distance);
  int whence = method == FILE_BEGIN ? SEEK_SET : method == FILE_CURRENT ? SEEK_CUR
             : method == FILE_END   ? SEEK_END : -1;
  if (whence < 0) {
    fail(ERROR_INVALID_PARAMETER);
    return INVALID_SET_FILE_POINTER;
  }
  if (whence != SEEK_SET || d < 0) {
    off_t origin = whence == SEEK_SET ? 0 : ::lseek(h->fd, 0, whence);
    // A target before the start of the file gets the Win32 error for it: in a file of 10 bytes,
    // FILE_END with -12 gives 10 - 12 = -2 and fails.
    if (origin < 0 || origin + d < 0) {
      fail(ERROR_NEGATIVE_SEEK);
      return INVALID_SET_FILE_POINTER;
    }
  }
  off_t pos = ::lseek(h->fd, off_t(d), whence);
  if (pos < 0) {
    fail(errno == EINVAL ? ERROR_NEGATIVE_SEEK : ERROR_INVALID_PARAMETER);
    return INVALID_SET_FILE_POINTER;
  }
  if (distanceHigh) *distanceHigh = LONG(uint64_t(pos) >> 32);
  // A valid position can have the low part 0xFFFFFFFF, the same as the failure value. The cleared
  // last error lets the caller tell them apart.
  t_lastError = ERROR_SUCCESS;
  return DWORD(uint64_t(pos));
}

BOOL SetEndOfFile(HANDLE file) {
  HostHandle* h = fileHandle(file);
  if (!h) return fail(ERROR_INVALID_HANDLE);
  off_t pos = ::lseek(h->fd, 0, SEEK_CUR);
  // Growth is filled with zero bytes and the position stays where it is. A descriptor not open for
  // writing fails with EINVAL or EBADF, hence ERROR_ACCESS_DENIED.
  if (pos < 0 || ::ftruncate(h->fd, pos) != 0)
    return fail(errno == EINVAL || errno == EBADF ? ERROR_ACCESS_DENIED : errorFromErrno(errno, ""));
  return TRUE;
}

BOOL FlushFileBuffers(HANDLE file) {
  HostHandle* h = fileHandle(file);
  if (!h) return fail(ERROR_INVALID_HANDLE);
  if (::fsync(h->fd) != 0) return fail(errorFromErrno(errno, ""));
  return TRUE;
}

BOOL CloseHandle(HANDLE file) {
  // Search handles are accepted too and passed on to FindClose, which frees their list.
  if (lookupHandle(file, HANDLE_MAGIC_FIND)) return FindClose(file);
  // Unregistered before the descriptor is closed, so later calls with this handle are refused. The
  // handle is gone even if close reports an error.
  HostHandle* h = takeHandle(file, HANDLE_MAGIC_FILE);
  if (!h) return fail(ERROR_INVALID_HANDLE);
  h->magic = 0;
  int rc = ::close(h->fd);
  delete h;
  if (rc != 0) return fail(errorFromErrno(errno, ""));
  return TRUE;
}

DWORD GetFileSize(HANDLE file, DWORD* sizeHigh) {
  HostHandle* h = fileHandle(file);
  struct stat st;
  if (!h || ::fstat(h->fd, &st) != 0) {
    fail(h ? errorFromErrno(errno, "") : ERROR_INVALID_HANDLE);
    return INVALID_FILE_SIZE;
  }
  uint64_t size = uint64_t(st.st_size);
  if (sizeHigh) *sizeHigh = DWORD(size >> 32);
  // Cleared for the same reason as in SetFilePointer: the low part of a real size can equal
  // INVALID_FILE_SIZE. A size of 5 GiB, 0x140000000, gives high 1 and low 0x40000000.
  t_lastError = ERROR_SUCCESS;
  return DWORD(size);
}

BOOL GetFileTime(HANDLE file, FILETIME* creation, FILETIME* access, FILETIME* write) {
  HostHandle* h = fileHandle(file);
  struct stat st;
  if (!h) return fail(ERROR_INVALID_HANDLE);
  if (::fstat(h->fd, &st) != 0) return fail(errorFromErrno(errno, ""));
  // struct stat as used here has no creation time, so the modification time stands in for it;
  // access gets the file's own access time.
  if (creation) *creation = toFileTime(st.st_mtim);
  if (access) *access = toFileTime(st.st_atim);
  if (write) *write = toFileTime(st.st_mtim);
  return TRUE;
}

BOOL CopyFileA(const char* source, const char* destination, BOOL failIfExists) {
  std::string from, to;
  if (!mapPath(source, &from) || !mapPath(destination, &to)) return FALSE;
  int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return failErrno(from);
  struct stat st;
  if (::fstat(in, &st) != 0 || S_ISDIR(st.st_mode)) {
    ::close(in);
    return fail(ERROR_ACCESS_DENIED);
  }
  struct stat dst;
  if (::stat(to.c_str(), &dst) == 0) {
    // An early answer before any data is copied. A destination that appears during the copy is
    // caught by commitTemp().
    if (failIfExists) {
      ::close(in);
      return fail(ERROR_FILE_EXISTS);
    }
    // rename needs write permission only on the folder and would replace a read-only file, so the
    // rule has to be enforced here.
    if (S_ISDIR(dst.st_mode) || readOnlyFile(dst)) {
      ::close(in);
      return fail(ERROR_ACCESS_DENIED);
    }
  }
  std::string temp;
  // The temporary file is made in the destination's folder, so the final rename stays within one
  // filesystem.
  int out = createBeside(to, &temp);
  if (out < 0) {
    ::close(in);
    return FALSE;
  }
  std::vector<char> buffer(65536);
  bool ok = true;
  for (;;) {
    ssize_t n = ::read(in, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ok = fail(ERROR_READ_FAULT);
      break;
    }
    if (n == 0) break;
    if (!writeAll(out, buffer.data(), size_t(n), nullptr)) {
      ok = false;
      break;
    }
  }
  ::close(in);
  if (ok) {
    ::fchmod(out, st.st_mode & 07777);
    // The copy keeps the source's permission bits and times. The times are set after the last
    // write, since writing would change them again.
    struct timespec times[2] = {st.st_atim, st.st_mtim};
    ::futimens(out, times);
    if (::fsync(out) != 0) ok = failErrno(temp);
  }
  // The temporary file stays open (and locked) until it has its final name.
  if (ok && !commitTemp(temp, to, failIfExists != 0)) {
    ok = false;
    // renameNoReplace() reports ERROR_ALREADY_EXISTS, but this call promises ERROR_FILE_EXISTS.
    if (t_lastError == ERROR_ALREADY_EXISTS) t_lastError = ERROR_FILE_EXISTS;
  }
  if (!ok) discardTemp(temp);
  ::close(out);
  if (!ok) return FALSE;
  t_lastError = ERROR_SUCCESS;
  return TRUE;
}

BOOL MoveFileA(const char* source, const char* destination) {
  return MoveFileExA(source, destination, 0);
}

BOOL MoveFileExA(const char* source, const char* destination, DWORD flags) {
  std::string from, to;
  if (!mapPath(source, &from) || !mapPath(destination, &to)) return FALSE;
  struct stat st;
  // lstat, so that a symbolic link is moved itself and not judged by its target.
  if (lstat(from.c_str(), &st) != 0) return failErrno(from);
  struct stat same;
  // Device and inode alone would also match two hard links to one file, so the folder and the name
  // without case must agree as well.
  if (lstat(to.c_str(), &same) == 0 && same.st_dev == st.st_dev && same.st_ino == st.st_ino &&
      parentOf(to) == parentOf(from) && equalNoCase(baseOf(to).c_str(), baseOf(from).c_str())) {
    // The destination resolved to the source itself: a change of letter
    // case only, which Windows allows. Use the spelling given.
    std::string given(destination);
    size_t cut = given.find_last_of("\\/");
    // mapPath() resolved the destination to the name on disk: moving "cars.bin" to "Cars.Bin"
    // gives to = "cars.bin". The new spelling is therefore taken from the caller's text and joined
    // to the resolved folder.
    std::string spelled = join(parentOf(to), cut == std::string::npos ? given : given.substr(cut + 1));
    if (spelled == to || baseOf(spelled) == baseOf(from)) return TRUE;
    if (!renameNoReplace(from, spelled)) return FALSE;
    t_lastError = ERROR_SUCCESS;
    return TRUE;
  }
  bool ok;
  if (flags & MOVEFILE_REPLACE_EXISTING) {
    struct stat dst;
    // rename would replace a read-only file without complaint, so it is refused beforehand.
    if (::stat(to.c_str(), &dst) == 0 && (S_ISDIR(dst.st_mode) || readOnlyFile(dst)))
      return fail(ERROR_ACCESS_DENIED);
    ok = ::rename(from.c_str(), to.c_str()) == 0 || failErrno(to);
  } else {
    ok = renameNoReplace(from, to);
  }
  if (!ok) return FALSE;
  if (flags & MOVEFILE_WRITE_THROUGH) {
    // Both folders changed: one gained the name, the other lost it. The new name is synced first.
    syncFolder(parentOf(to));
    syncFolder(parentOf(from));
  }
  t_lastError = ERROR_SUCCESS;
  return TRUE;
}

BOOL DeleteFileA(const char* name) {
  std::string mapped;
  if (!mapPath(name, &mapped)) return FALSE;
  struct stat st;
  // lstat makes the call act on a symbolic link itself. A link is not a regular file, so
  // readOnlyFile() does not hold it back.
  if (lstat(mapped.c_str(), &st) != 0) return failErrno(mapped);
  if (S_ISDIR(st.st_mode) || readOnlyFile(st)) return fail(ERROR_ACCESS_DENIED);
  if (::unlink(mapped.c_str()) != 0) return failErrno(mapped);
  return TRUE;
}

BOOL CreateDirectoryA(const char* name, void* /*security*/) {
  std::string mapped;
  if (!mapPath(name, &mapped)) return FALSE;
  if (::mkdir(mapped.c_str(), 0777) != 0) {
    // Tested here because errorFromErrno() would turn EEXIST into ERROR_FILE_EXISTS. It also
    // applies when the existing name is a file.
    if (errno == EEXIST) return fail(ERROR_ALREADY_EXISTS);
    return failErrno(mapped);
  }
  return TRUE;
}

BOOL RemoveDirectoryA(const char* name) {
  std::string mapped;
  if (!mapPath(name, &mapped)) return FALSE;
  if (::rmdir(mapped.c_str()) != 0) return failErrno(mapped);
  return TRUE;
}

HANDLE FindFirstFileA(const char* pattern, WIN32_FIND_DATAA* data) {
  if (!pattern || !data) {
    fail(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  std::string p(pattern);
  size_t cut = p.find_last_of("\\/");
  // The separator stays with the folder, so that "\*.*" lists the root instead of the current
  // folder. "Data\Car\*.bin" splits into "Data\Car\" and "*.bin".
  std::string folder = cut == std::string::npos ? std::string() : p.substr(0, cut + 1);
  std::string mask = cut == std::string::npos ? p : p.substr(cut + 1);
  // A bare drive ("C:*.*") lists the drive's folder.
  if (cut == std::string::npos && p.size() >= 2 && p[1] == ':') {
    folder = p.substr(0, 2) + "\\";
    mask = p.substr(2);
  }
  std::string mapped;
  if (folder.empty()) {
    mapped = ".";
  } else if (!mapPath(folder.c_str(), &mapped)) {
    return INVALID_HANDLE_VALUE;
  }
  if (mapped.empty()) mapped = ".";
  DIR* d = opendir(mapped.c_str());
  if (!d) {
    // Here the missing thing is the folder itself, so ENOENT must not become ERROR_FILE_NOT_FOUND,
    // which means that nothing matched.
    fail(errno == ENOENT || errno == ENOTDIR ? ERROR_PATH_NOT_FOUND
                                             : errorFromErrno(errno, mapped));
    return INVALID_HANDLE_VALUE;
  }
  auto* h = new HostHandle(HANDLE_MAGIC_FIND);
  int dfd = dirfd(d);
  // The whole folder is read now, so files created or deleted later do not change a search already
  // under way.
  while (dirent* e = readdir(d)) {
    size_t len = std::strlen(e->d_name);
    // cFileName holds MAX_PATH bytes with the terminating zero, so longer names are left out. An
    // empty mask, as in "Data\", matches nothing.
    if (len >= MAX_PATH || mask.empty() || !maskMatch(mask, e->d_name)) continue;
    struct stat st;
    // Follows links first, so a link to a folder is listed as a folder. A link with a missing
    // target is described by itself, and an entry that has vanished meanwhile is skipped.
    if (::fstatat(dfd, e->d_name, &st, 0) != 0 &&
        ::fstatat(dfd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
      continue;
    FindItem item;
    item.name = e->d_name;
    std::memset(&item.data, 0, sizeof item.data);
    item.data.dwFileAttributes = S_ISDIR(st.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : 0;
    if (!(st.st_mode & S_IWUSR)) item.data.dwFileAttributes |= FILE_ATTRIBUTE_READONLY;
    // FILE_ATTRIBUTE_NORMAL is valid only on its own, so it is set only when no other attribute
    // is.
    if (item.data.dwFileAttributes == 0) item.data.dwFileAttributes = FILE_ATTRIBUTE_NORMAL;
    item.data.ftCreationTime = toFileTime(st.st_mtim);
    item.data.ftLastAccessTime = toFileTime(st.st_atim);
    item.data.ftLastWriteTime = toFileTime(st.st_mtim);
    uint64_t size = S_ISDIR(st.st_mode) ? 0 : uint64_t(st.st_size);
    item.data.nFileSizeHigh = DWORD(size >> 32);
    item.data.nFileSizeLow = DWORD(size);
    std::memcpy(item.data.cFileName, e->d_name, len + 1);
    h->items.push_back(std::move(item));
  }
  closedir(d);
  if (h->items.empty()) {
    delete h;
    fail(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  std::sort(h->items.begin(), h->items.end(), [](const FindItem& a, const FindItem& b) {
    int c = compareNoCase(a.name, b.name);
    // Names that differ only in case are ordered by their bytes, so the result does not depend on
    // the order in which the system lists them.
    return c != 0 ? c < 0 : a.name < b.name;
  });
  *data = h->items[0].data;
  // Entry 0 is handed out by this call, so FindNextFileA starts with entry 1.
  h->next = 1;
  t_lastError = ERROR_SUCCESS;
  return registerHandle(h);
}

BOOL FindNextFileA(HANDLE find, WIN32_FIND_DATAA* data) {
  HostHandle* h = lookupHandle(find, HANDLE_MAGIC_FIND);
  if (!h) return fail(ERROR_INVALID_HANDLE);
  if (!data) return fail(ERROR_INVALID_PARAMETER);
  // The handle stays open at the end of the list; the caller still has to close it.
  if (h->next >= h->items.size()) return fail(ERROR_NO_MORE_FILES);
  *data = h->items[h->next++].data;
  return TRUE;
}

BOOL FindClose(HANDLE find) {
  HostHandle* h = takeHandle(find, HANDLE_MAGIC_FIND);
  if (!h) return fail(ERROR_INVALID_HANDLE);
  h->magic = 0;
  delete h;
  return TRUE;
}

UINT GetTempFileNameA(const char* path, const char* prefix, UINT unique, char* out) {
  if (!path || !out || unique != 0) {
    fail(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::string folder;
  if (!mapPath(*path ? path : ".", &folder)) return 0;
  struct stat st;
  if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    fail(ERROR_PATH_NOT_FOUND);
    return 0;
  }
  std::string pre = prefix ? std::string(prefix).substr(0, 3) : std::string();
  // The caller gets the path in its own spelling, while the file is created through the mapped
  // folder.
  std::string given(path);
  if (!given.empty() && given.back() != '\\' && given.back() != '/') given += '\\';
  for (int attempt = 0; attempt < 1000; ++attempt) {
    // The remainder is 0 to 65534, so number is 1 to 65535: never 0, which means failure, and at
    // most four hex digits.
    UINT number = UINT(randomNumber() % 0xFFFF) + 1;
    char name[32];
    std::snprintf(name, sizeof name, "%s%X.TMP", pre.c_str(), number);
    std::string full = given + name;
    if (full.size() >= MAX_PATH) {
      fail(ERROR_FILENAME_EXCED_RANGE);
      return 0;
    }
    std::string real = join(folder, name);
    // O_EXCL checks and creates in one step, so two programs that draw the same number cannot both
    // get the file.
    int fd = ::open(real.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      ::close(fd);
      std::memcpy(out, full.c_str(), full.size() + 1);
      t_lastError = ERROR_SUCCESS;
      return number;
    }
    // Only a name already taken is worth another number; any other error would come back.
    if (errno != EEXIST) {
      failErrno(real);
      return 0;
    }
  }
  fail(ERROR_FILE_EXISTS);
  return 0;
}

DWORD GetTempPathA(DWORD size, char* out) {
  const char* dir = std::getenv("TMPDIR");
  std::string t = (dir && *dir) ? dir : "/tmp";
  if (t.back() != '/') t += '/';
  // The size needed counts the terminating zero, the length returned on success does not: "/tmp/"
  // needs 6 and returns 5.
  if (!out || t.size() + 1 > size) return DWORD(t.size() + 1);
  std::memcpy(out, t.c_str(), t.size() + 1);
  return DWORD(t.size());
}

HOSTFILES_WRITE_RESULT hostfiles_WriteAtomic(const char* name, const void* data, uint64_t size,
                                             BOOL failIfExists) {
  std::string target;
  if (!mapPath(name, &target)) return HOSTFILES_WRITE_CANT_CREATE;
  if (target.empty() || target.back() == '/') {
    fail(ERROR_ACCESS_DENIED);
    return HOSTFILES_WRITE_CANT_CREATE;
  }
  // A null data with size 0 is valid and writes an empty file.
  if (!data && size) {
    fail(ERROR_INVALID_PARAMETER);
    return HOSTFILES_WRITE_FAILED;
  }
  struct stat old;
  bool existed = ::stat(target.c_str(), &old) == 0;
  if (existed && (S_ISDIR(old.st_mode) || readOnlyFile(old))) {
    fail(ERROR_ACCESS_DENIED);
    return HOSTFILES_WRITE_CANT_CREATE;
  }
  // Saves writing the data in vain. commitTemp() decides again at the rename, in case the file
  // appears meanwhile.
  if (existed && failIfExists) {
    fail(ERROR_ALREADY_EXISTS);
    return HOSTFILES_WRITE_FAILED;
  }
  std::string temp;
  int fd = createBeside(target, &temp);  // with the old file's mode and owner
  if (fd < 0) return HOSTFILES_WRITE_CANT_CREATE;
  bool ok = writeAll(fd, data, size_t(size), nullptr);
  // The data must be on disk before the rename, or a crash could leave the name on an incomplete
  // file.
  if (ok && ::fsync(fd) != 0) ok = failErrno(temp);
  // The temporary file stays open (and locked) until it has its final name.
  if (ok) ok = commitTemp(temp, target, failIfExists != 0);
  if (!ok) discardTemp(temp);
  ::close(fd);
  if (!ok) return HOSTFILES_WRITE_FAILED;
  t_lastError = ERROR_SUCCESS;
  return HOSTFILES_WRITE_OK;
}

HANDLE hostfiles_CreateReplacement(const char* name, const char* tag, char* out, size_t outSize) {
  std::string target;
  if (!mapPath(name, &target)) return INVALID_HANDLE_VALUE;
  if (!out || outSize == 0 || (tag && std::strlen(tag) > 3)) {
    fail(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  if (target.empty() || target.back() == '/') {
    fail(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  }
  struct stat old;
  if (::stat(target.c_str(), &old) == 0 && (S_ISDIR(old.st_mode) || readOnlyFile(old))) {
    fail(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  }
  hosttemp_RemoveStale(target, tag);
  std::string temp;
  const int fd = hosttemp_Create(target, tag, 0666, &temp);
  if (fd < 0) {
    failErrno(target);
    return INVALID_HANDLE_VALUE;
  }
  // The caller could neither rename nor delete a file whose path it does not get, so it is removed
  // again here.
  if (temp.size() >= outSize) {
    ::unlink(temp.c_str());
    ::close(fd);
    fail(ERROR_FILENAME_EXCED_RANGE);
    return INVALID_HANDLE_VALUE;
  }
  std::memcpy(out, temp.c_str(), temp.size() + 1);
  // This is an ordinary file handle, so WriteFile, FlushFileBuffers and CloseHandle work on it.
  auto* h = new HostHandle(HANDLE_MAGIC_FILE);
  h->fd = fd;
  t_lastError = ERROR_SUCCESS;
  return registerHandle(h);
}

DWORD hostfiles_RemoveStaleTemps(const char* name, const char* tag) {
  std::string target;
  // A path that cannot be mapped also returns 0, the same as finding nothing; only the last error
  // is set.
  if (!mapPath(name, &target)) return 0;
  return DWORD(hosttemp_RemoveStale(target, tag));
}
