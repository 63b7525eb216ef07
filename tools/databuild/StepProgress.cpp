// Demo data: the progress file with the default image, so that a first
// start finds one beside the data. Written by the game's own writer.
#include <string>

#include "PC/Source/Basic/ZPK310_FileHandler.h"
#include "Source/g_prefs.h"
#include "tools/databuild/DataBuild.h"

int databuild_StepProgress(DATABUILD_CONTEXT* ctx) {
  ZPK310_FileHandler disk;
  if (disk.Init("", 0, 0, 0) != ZPK_OK) return 0;
  progress_Defaults();
  const std::string name = ctx->dataRoot + "/" PREFS_DEFAULT_PROGRESS_FILE;
  return progress_Save(&disk, name.c_str());
}
