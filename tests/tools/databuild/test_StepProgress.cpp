/*
 * Runs the progress build step against an empty folder and against folders that already hold a
 * progress file. The first test reads the written file back through the game's loader and checks
 * the values that land in the global preferences; the second checks that an existing file keeps
 * its bytes and gains no neighbour. Both go through a fixture that gives each test its own folder
 * and resets the shared game globals around it.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

#include "PC/Source/Basic/ZPK310_FileHandler.h"
#include "Source/g_main.h"
#include "Source/g_prefs.h"
#include "tools/databuild/DataBuild.h"

int databuild_StepProgress(DATABUILD_CONTEXT* ctx);

namespace fs = std::filesystem;

namespace {

// A data root of its own, so that runs in other build folders never share it.
class StepProgress : public ::testing::Test {
 protected:
  void SetUp() override {
    root = fs::temp_directory_path() /
           ("kt-step-progress-" + std::to_string(std::random_device{}()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root);
    ctx.dataRoot = root.string();
    game_GlobalsReset();
  }
  void TearDown() override {
    game_GlobalsReset();
    fs::remove_all(root);
  }
  // Binary mode keeps the bytes as they are on disk, so the comparison is exact; a file that
  // cannot be opened reads as an empty string.
  static std::string Content(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  fs::path root;
  DATABUILD_CONTEXT ctx{};
};

TEST_F(StepProgress, WritesTheDefaultImageTheGameReads) {
  ASSERT_EQ(databuild_StepProgress(&ctx), 1);
  const fs::path file = root / "Progress" / "Default_Progress.DTA";
  ASSERT_TRUE(fs::exists(file));
  EXPECT_EQ(fs::file_size(file), 55u);

  // Resetting here means the values checked below come from the file, not from whatever the step
  // left in memory.
  game_GlobalsReset();
  ZPK310_FileHandler disk;
  ASSERT_EQ(disk.Init("", 0, 0, 0), ZPK_OK);
  EXPECT_EQ(progress_Load(&disk, file.string().c_str()), 1);
  EXPECT_EQ(progress_Get(1), 0x7u);
  // 0xFB6 is the low twelve bits with bits 0, 3 and 6 clear.
  EXPECT_EQ(game_Globals.prefs.progress.levelLocks, 0xFB6u);
}

TEST_F(StepProgress, NeverReplacesAPlayersProgressFile) {
  // The player's files, one of them named in other case (names are found
  // without regard to case) and one damaged.
  struct Case {
    const char* folder;
    const char* file;
    std::string content;
  };
  // As long as the default image, so size alone cannot tell the two apart.
  const std::string played(55, '\x05');
  const Case cases[] = {
      {"Progress", "Default_Progress.DTA", played},
      {"progress", "DEFAULT_PROGRESS.dta", played},
      {"Progress", "Default_Progress.DTA", std::string(3, 'x')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.folder) + "/" + c.file);
    fs::remove_all(root);
    fs::create_directories(root / c.folder);
    const fs::path file = root / c.folder / c.file;
    { std::ofstream(file, std::ios::binary) << c.content; }
    ASSERT_EQ(databuild_StepProgress(&ctx), 1);
    EXPECT_EQ(Content(file), c.content);
    // Where file names are case-sensitive, a second file under the default spelling would leave
    // the player's bytes untouched, so the files are counted too.
    size_t files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(root)) files += entry.is_regular_file();
    EXPECT_EQ(files, 1u);  // nothing written beside it
  }
}

}  // namespace
