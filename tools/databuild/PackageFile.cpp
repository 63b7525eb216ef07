// Packages of their own beside the main package.
#include "tools/databuild/PackageFile.h"

#include <cstdio>
#include <filesystem>

#include "PC/Source/Basic/ZPK310_PakFileHandler.h"
#include "Source/g_Log.h"
#include "tools/pack/PackTool.h"

int databuild_WritePackage(const std::string& path, const std::vector<DATABUILD_PACKAGE_ENTRY>& entries,
                           uint32_t fileTime) {
  const std::string temp = path + ".tmp";
  std::error_code ec;
  std::filesystem::remove(temp, ec);
  bool ok = pack_Create(temp.c_str(), uint32_t((entries.size() + 16 + 31) / 32 * 32), stderr) == PACK_OK;
  if (ok) {
    ZPK310_PakFileHandler pack;
    ok = pack_Open(&pack, temp.c_str(), false, stderr) == PACK_OK && pack.BeginBatch() == ZPK_OK;
    for (size_t i = 0; ok && i < entries.size(); ++i) {
      const DATABUILD_PACKAGE_ENTRY& e = entries[i];
      ok = pack.WriteFileEx(e.name.c_str(), e.data.data(), uint32_t(e.data.size()),
                            uint16_t(e.flags | ZPK_WRITE_OVERWRITE), fileTime) == ZPK_OK;
    }
    ok = pack.EndBatch() == ZPK_OK && ok;
  }
  if (ok) std::filesystem::rename(temp, path, ec);
  if (!ok || ec) {
    std::filesystem::remove(temp, ec);
    LOG_ERROR("databuild: couldn't write the package ", path.c_str(), nullptr);
    return 0;
  }
  return 1;
}
