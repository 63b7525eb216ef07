// Packages of their own beside the main package.
#include "tools/databuild/PackageFile.h"

#include <cstdio>

#include "PC/Source/Basic/ZPK310_PakFileHandler.h"
#include "Source/g_Log.h"
#include "tools/databuild/BuildFile.h"
#include "tools/pack/PackTool.h"

// Fills a new package at the temporary path databuild_ReplaceFile hands to the callback, whose
// result is true only if every step succeeded.
int databuild_WritePackage(const std::string& path, const std::vector<DATABUILD_PACKAGE_ENTRY>& entries,
                           uint32_t fileTime) {
  const bool ok = databuild_ReplaceFile(path, [&](const char* temp) {
    // The entry count plus 16 is rounded up to a multiple of 32: 20 entries give 36, so 64.
    if (pack_Create(temp, uint32_t((entries.size() + 16 + 31) / 32 * 32), stderr) != PACK_OK) return false;
    ZPK310_PakFileHandler pack;
    bool written = pack_Open(&pack, temp, false, stderr) == PACK_OK && pack.BeginBatch() == ZPK_OK;
    for (size_t i = 0; written && i < entries.size(); ++i) {
      const DATABUILD_PACKAGE_ENTRY& e = entries[i];
      written = pack.WriteFileEx(e.name.c_str(), e.data.data(), uint32_t(e.data.size()),
                                 uint16_t(e.flags | ZPK_WRITE_OVERWRITE), fileTime) == ZPK_OK;
    }
    // EndBatch comes first so that it runs even after a failed write; with the operands swapped,
    // && would skip it.
    return pack.EndBatch() == ZPK_OK && written;
  });
  if (!ok) {
    LOG_ERROR("databuild: couldn't write the package ", path.c_str(), nullptr);
    return 0;
  }
  return 1;
}
