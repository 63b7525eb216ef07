// Demo data: the progress file with the default image, so that a first
// start finds one beside the data. Written by the game's own writer, and
// only where no progress file stands yet: a rebuild of the demo data never
// replaces the progress a player has made.
#include <cstdio>
#include <string>

#include "PC/Source/Basic/ZPK310_FileHandler.h"
#include "Source/g_prefs.h"
#include "tools/databuild/DataBuild.h"

int databuild_StepProgress(DATABUILD_CONTEXT* ctx) {
  ZPK310_FileHandler disk;
  if (disk.Init("", 0, 0, 0) != ZPK_OK) return 0;
  progress_Defaults();
  const std::string name = ctx->dataRoot + "/" PREFS_DEFAULT_PROGRESS_FILE;
  switch (progress_SaveNew(&disk, name.c_str())) {
    case PROGRESS_SAVE_WRITTEN:
      return 1;
    case PROGRESS_SAVE_KEPT:
      std::printf("  progress file kept: %s\n", name.c_str());
      return 1;
    default:
      return 0;
  }
}
