#include "Host/Common/HostTempFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <mutex>
#include <random>

namespace {

// Longest part of the target's name kept in a temporary's name, so that the
// whole name stays within the 255 bytes of a file name.
constexpr size_t kStemMax = 200;
constexpr size_t kHexDigits = 12;
constexpr char kSuffix[] = ".tmp";

std::string folderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string nameOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string prefixOf(const std::string& base, const char* tag) {
  return "." + base.substr(0, kStemMax) + "." + (tag ? tag : "");
}

std::string inFolder(const std::string& folder, const std::string& name) {
  return folder == "/" ? "/" + name : folder + "/" + name;
}

uint64_t randomNumber() {
  static std::mutex lock;
  static std::mt19937_64 engine{std::random_device{}()};
  std::lock_guard<std::mutex> guard(lock);
  return engine();
}

bool samePath(int fd, const std::string& path) {
  struct stat open, named;
  return ::fstat(fd, &open) == 0 && ::lstat(path.c_str(), &named) == 0 &&
         open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

// Only the superuser may give a file away; others keep their own owner (and
// the old group when they belong to it), which is all that can be kept.
void keepOwner(int fd, const struct stat& old) {
  if (::fchown(fd, old.st_uid, old.st_gid) == 0) return;
  if (::fchown(fd, static_cast<uid_t>(-1), old.st_gid) == 0) return;
}

bool lockWait(int fd) {
  while (::flock(fd, LOCK_EX) != 0)
    if (errno != EINTR) return false;
  return true;
}

}  // namespace

bool hosttemp_IsTempName(const std::string& entry, const std::string& base, const char* tag) {
  const std::string prefix = prefixOf(base, tag);
  const size_t suffix = sizeof kSuffix - 1;
  if (entry.size() != prefix.size() + kHexDigits + suffix) return false;
  if (entry.compare(0, prefix.size(), prefix) != 0) return false;
  for (size_t i = prefix.size(); i < prefix.size() + kHexDigits; ++i) {
    const char c = entry[i];
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return entry.compare(entry.size() - suffix, suffix, kSuffix) == 0;
}

int hosttemp_Create(const std::string& target, const char* tag, unsigned newMode,
                    std::string* tempPath) {
  const std::string folder = folderOf(target);
  const std::string prefix = prefixOf(nameOf(target), tag);
  struct stat old;
  const bool existed = ::stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode);
  for (int attempt = 0; attempt < 100; ++attempt) {
    char digits[kHexDigits + 1];
    std::snprintf(digits, sizeof digits, "%012llx",
                  static_cast<unsigned long long>(randomNumber() & 0xFFFFFFFFFFFFull));
    const std::string path = inFolder(folder, prefix + digits + kSuffix);
    // A replacement starts private and takes the old file's mode and owner
    // before any byte is written; a new file gets newMode.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                          existed ? 0600 : (newMode & 0777));
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return -1;
    }
    bool ok = true;
    if (existed) {
      keepOwner(fd, old);
      ok = ::fchmod(fd, old.st_mode & 07777) == 0;
    }
    ok = ok && lockWait(fd);
    if (ok && !samePath(fd, path)) {
      // A cleaner took the file for a stale one before the lock was held:
      // it is gone, so try another name.
      ::close(fd);
      continue;
    }
    if (!ok) {
      const int error = errno;
      ::unlink(path.c_str());
      ::close(fd);
      errno = error;
      return -1;
    }
    *tempPath = path;
    return fd;
  }
  errno = EEXIST;
  return -1;
}

int hosttemp_RemoveStale(const std::string& target, const char* tag) {
  const std::string folder = folderOf(target);
  const std::string base = nameOf(target);
  DIR* d = ::opendir(folder.c_str());
  if (!d) return 0;
  int removed = 0;
  while (dirent* e = ::readdir(d)) {
    if (!hosttemp_IsTempName(e->d_name, base, tag)) continue;
    const std::string path = inFolder(folder, e->d_name);
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) continue;
    struct stat st;
    // Unlocked means its writer is gone; the name is checked again under the
    // lock, so a file that replaced it meanwhile stays.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        samePath(fd, path) && ::unlink(path.c_str()) == 0)
      ++removed;
    ::close(fd);
  }
  ::closedir(d);
  return removed;
}
