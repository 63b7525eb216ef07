// Demo data: the best-times file with the default rows of every track, so
// that a first start finds one beside the data. Written by the game's own
// writer, and only where no best-times file stands yet: a rebuild of the
// demo data never replaces the times a player has set.
#include <cstdio>
#include <string>

#include "PC/Source/Basic/ZPK310_FileHandler.h"
#include "Source/g_hiscore.h"
#include "Source/g_prefs.h"
#include "tools/databuild/DataBuild.h"

int databuild_StepHighscores(DATABUILD_CONTEXT* ctx) {
  ZPK310_FileHandler disk;
  if (disk.Init("", 0, 0, 0) != ZPK_OK) return 0;
  const std::string name = ctx->dataRoot + "/" PREFS_DEFAULT_HIGHSCORES_FILE;
  if (disk.GetFileSize(name.c_str(), nullptr, 0) == ZPK_OK) {
    std::printf("  best-times file kept: %s\n", name.c_str());
    return 1;
  }
  hiscore_Reset();
  hiscore_Defaults();
  const int ok = hiscore_Save(&disk, name.c_str());
  hiscore_Reset();
  return ok;
}
