/*
 * Builds the list of CD folders afresh on each call, from the environment or else the mount table,
 * and keeps no state. The membership test walks that same list and compares trimmed text, so
 * symbolic links are not resolved.
 */
#include "Host/Files/HostDrives.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

std::string WithSlash(std::string path) {
  if (path.empty() || path.back() != '/') path += '/';
  return path;
}

// Undoes the octal escapes (\040 for a blank) of the mount table's fields.
std::string Unescape(const char* field) {
  std::string out;
  for (const char* p = field; *p; ++p) {
    // A first digit of at most 3 keeps the value within one byte: \040 gives 0*64 + 4*8 + 0 = 32.
    if (p[0] == '\\' && p[1] >= '0' && p[1] <= '3' && p[2] >= '0' && p[2] <= '7' && p[3] >= '0' && p[3] <= '7') {
      out += static_cast<char>((p[1] - '0') * 64 + (p[2] - '0') * 8 + (p[3] - '0'));
      p += 3;
    } else {
      out += *p;
    }
  }
  return out;
}

// Stops at one character, so "/" stays "/".
std::string Trimmed(std::string path) {
  while (path.size() > 1 && (path.back() == '/' || path.back() == '\\')) path.pop_back();
  return path;
}

}  // namespace

std::vector<std::string> host_ListCdRoots() {
  std::vector<std::string> roots;
  if (const char* list = std::getenv("KT_CD_ROOTS")) {
    std::string all = list;
    size_t start = 0;
    // Empty entries are skipped: "/a::/b" gives "/a/" and "/b/".
    while (start <= all.size()) {
      size_t end = all.find(':', start);
      if (end == std::string::npos) end = all.size();
      if (end > start) roots.push_back(WithSlash(all.substr(start, end - start)));
      start = end + 1;
    }
    // Set but empty, the variable still wins and yields no roots.
    return roots;
  }
  FILE* table = std::fopen("/proc/self/mounts", "r");
  if (!table) return roots;
  char line[4096];
  while (std::fgets(line, sizeof line, table)) {
    // The scan widths below leave one byte for each terminator.
    char device[1024], mountPoint[1024], type[64];
    if (std::sscanf(line, "%1023s %1023s %63s", device, mountPoint, type) != 3) continue;
    if (std::strcmp(type, "iso9660") == 0 || std::strcmp(type, "udf") == 0)
      roots.push_back(WithSlash(Unescape(mountPoint)));
  }
  std::fclose(table);
  return roots;
}

bool host_IsCdRoot(const std::string& path) {
  const std::string wanted = Trimmed(path);
  for (const std::string& root : host_ListCdRoots())
    if (Trimmed(root) == wanted) return true;
  return false;
}
