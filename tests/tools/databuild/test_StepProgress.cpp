#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>

#include "PC/Source/Basic/ZPK310_FileHandler.h"
#include "Source/g_main.h"
#include "Source/g_prefs.h"
#include "tools/databuild/DataBuild.h"

int databuild_StepProgress(DATABUILD_CONTEXT* ctx);

namespace fs = std::filesystem;

TEST(StepProgress, WritesTheDefaultImageTheGameReads) {
  // A folder of its own, so that runs in other build folders never share it.
  const fs::path root =
      fs::temp_directory_path() / ("kt-step-progress-" + std::to_string(std::random_device{}()));
  fs::remove_all(root);
  DATABUILD_CONTEXT ctx{};
  ctx.dataRoot = root.string();
  ASSERT_EQ(databuild_StepProgress(&ctx), 1);
  const fs::path file = root / "Progress" / "Default_Progress.DTA";
  ASSERT_TRUE(fs::exists(file));
  EXPECT_EQ(fs::file_size(file), 55u);

  game_GlobalsReset();
  ZPK310_FileHandler disk;
  ASSERT_EQ(disk.Init("", 0, 0, 0), ZPK_OK);
  EXPECT_EQ(progress_Load(&disk, file.string().c_str()), 1);
  EXPECT_EQ(progress_Get(1), 0x7u);
  EXPECT_EQ(game_Globals.prefs.progress.levelLocks, 0xFB6u);
  game_GlobalsReset();
  fs::remove_all(root);
}
