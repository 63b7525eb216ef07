#include "PC/Source/Main/main_Files.h"

#include <cstdio>

#include "Host/Files/HostFiles.h"
#include "PC/Source/Basic/ZPK310_PakFileHandler.h"
#include "Source/g_Log.h"

char main_DataRoot[MAIN_DATA_ROOT_SIZE];
MAIN_FILE_OBJECTS main_Files;
uint32_t main_UseSecondPack;
uint32_t main_SoundOff;

namespace {

// The package that serves name: the second one when it is asked first and
// holds the file, else the main package.
ZPK310_PakFileHandler* packFor(const char* name) {
  if (main_UseSecondPack && main_Files.secondPack) {
    uint32_t size = 0;
    if (main_Files.secondPack->GetFileSize(name, &size, 1) == ZPK_OK) return main_Files.secondPack;
  }
  return main_Files.mainPack;
}

}  // namespace

void* file_Load(const char* name, uint32_t* size) {
  if (size) *size = 0;
  if (!name || !size) {
    LOG_ERROR("file_Load: NULL pointer passed to function", nullptr, nullptr);
    return nullptr;
  }
  ZPK310_PakFileHandler* pack = packFor(name);
  if (!pack) {
    LOG_ERROR("file_Load: no package open for '", name, "'");
    return nullptr;
  }
  return pack->LoadFile(name, size);
}

void file_Free(void* buffer) {
  if (!buffer) return;
  // The buffer is a block of the loading package's pool; freeing it unlinks
  // it there, so the package never frees it a second time.
  if (main_Files.mainPack)
    main_Files.mainPack->FreeFile(buffer);
  else if (main_Files.secondPack)
    main_Files.secondPack->FreeFile(buffer);
}

int file_Exists(const char* name, uint32_t* size, int32_t flag) {
  uint32_t ignored = 0;
  if (!size) size = &ignored;
  *size = 0;
  if (!name) return 0;
  ZPK310_PakFileHandler* pack = packFor(name);
  if (!pack) return 0;
  return pack->GetFileSize(name, size, flag ? 1 : 0) == ZPK_OK ? 1 : 0;
}

int pack_OpenWithRoot(ZPK310_PakFileHandler* pack, const char* name) {
  if (!pack || !name) {
    LOG_ERROR("pack_OpenWithRoot: NULL pointer passed to function", nullptr, nullptr);
    return 0;
  }
  // The working folder first, when it holds the package (so that a game
  // started elsewhere does not log the failed open of a file that is not there).
  WIN32_FIND_DATAA found;
  const HANDLE here = FindFirstFileA(name, &found);
  if (here != INVALID_HANDLE_VALUE) {
    FindClose(here);
    if (pack->InitWithAlternate(name, nullptr, 0, 1, MAIN_PACK_NODES) == ZPK_OK) return 1;
  }
  char path[MAIN_DATA_ROOT_SIZE * 2];
  int n = std::snprintf(path, sizeof path, "%s%s", main_DataRoot, name);
  if (n < 0 || n >= static_cast<int>(sizeof path)) {
    LOG_INFO("Couldn't init pak file '", name, "' (path too long)");
    return 0;
  }
  if (pack->Init(path, 0, 1, MAIN_PACK_NODES) == ZPK_OK) return 1;
  LOG_INFO("Couldn't init pak file '", path, "'");
  return 0;
}

TRACK_GFX_SWITCHES main_TrackGfxSwitches(uint32_t gfxFlags, uint32_t trackFlags, uint32_t atmosphere) {
  TRACK_GFX_SWITCHES s{};
  s.renderFlag2 = (gfxFlags >> 7) & 1;
  if (atmosphere > 3) return s;  // no such light variant: neither fade nor fog
  s.fadeEnable = (gfxFlags & 1) && ((trackFlags >> (24 + atmosphere)) & 1) ? 1 : 0;
  s.fogMode = (gfxFlags & 2) && ((trackFlags >> (28 + atmosphere)) & 1) ? 1 : 0;
  return s;
}
