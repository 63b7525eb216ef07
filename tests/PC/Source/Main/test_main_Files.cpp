/*
 * Checks how the graphics settings and a track's flag bits combine into three switches, and how
 * file access behaves with no package open or with a package name that must be looked up under the
 * data root. The file tests replace the globals main_Files and main_DataRoot. The first is copied
 * back afterwards and the second is left empty, so later tests in the process start without a
 * package or root from here.
 */
#include "PC/Source/Main/main_Files.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>

#include "PC/Source/Basic/ZPK310_PakFileHandler.h"
#include "tests/support/LogCapture.h"

namespace {

TEST(TrackGfxSwitches, FlagsOfTheAtmosphere) {
  struct Case {
    uint32_t gfxFlags, trackFlags, atmosphere;
    int render, fade, fog;
  };
  // Each light variant has its own bit: fog for variant n is bit 28 + n, so variant 0 uses bit 28
  // and variant 2 uses bit 30.
  const uint32_t fade2 = 1u << 26, fog2 = 1u << 30, fog0 = 1u << 28;
  const Case cases[] = {
      {0x83, fade2 | fog2, 2, 1, 1, 1},
      {0x03, fade2 | fog2, 1, 0, 0, 0},  // the track allows them only in variant 2
      {0x01, fade2 | fog2, 2, 0, 1, 0},  // fog switched off in the settings
      {0x02, fade2 | fog2, 2, 0, 0, 1},
      {0x80, 0, 0, 1, 0, 0},
      {0x03, fog0, 0, 0, 0, 1},
      {0x83, 0xFFFFFFFFu, 4, 1, 0, 0},  // no such atmosphere
  };
  for (const Case& c : cases) {
    // In the last row every track bit is set, so only a range check on atmosphere 4 can turn fade
    // and fog off.
    TRACK_GFX_SWITCHES s = main_TrackGfxSwitches(c.gfxFlags, c.trackFlags, c.atmosphere);
    EXPECT_EQ(s.renderFlag2, c.render);
    EXPECT_EQ(s.fadeEnable, c.fade);
    EXPECT_EQ(s.fogMode, c.fog);
  }
}

TEST(FileAccess, NoPackageOpen) {
  LogCapture log;
  MAIN_FILE_OBJECTS saved = main_Files;
  main_Files = {};
  // A non-zero start value proves that the failed load writes 0 to the size.
  uint32_t size = 5;
  EXPECT_EQ(file_Load("Data\\Car\\Cars.Bin", &size), nullptr);
  EXPECT_EQ(size, 0u);
  EXPECT_TRUE(log.contains("file_Load: no package open for 'Data\\Car\\Cars.Bin'"));
  EXPECT_EQ(file_Exists("Data\\Car\\Cars.Bin", &size, 0), 0);
  EXPECT_EQ(file_Exists(nullptr, nullptr, 0), 0);
  file_Free(nullptr);
  EXPECT_EQ(pack_OpenWithRoot(nullptr, "x"), 0);
  main_Files = saved;
}

TEST(FileAccess, PackageOpensByNameElseUnderTheDataRoot) {
  namespace fs = std::filesystem;
  const fs::path root = fs::temp_directory_path() / ("kt_root_" + std::to_string(::getpid()));
  fs::remove_all(root);
  fs::create_directories(root / "Data");
  const std::string file = (root / "Data" / "Extra.DTA").string();
  {
    ZPK310_PakFileHandler made;
    ASSERT_EQ(made.Init(file.c_str(), 1, 0, 64), 0u);
  }
  // The root is put in front of the name as it stands, so it must end in a slash.
  std::snprintf(main_DataRoot, sizeof main_DataRoot, "%s/", root.c_str());
  LogCapture log;
  auto infoLines = [&log] {
    const auto& all = log.all();
    return std::count_if(all.begin(), all.end(),
                         [](const std::string& l) { return l.find("Info:") != std::string::npos; });
  };
  {
    ZPK310_PakFileHandler direct;
    EXPECT_EQ(pack_OpenWithRoot(&direct, file.c_str()), 1);
  }
  {
    ZPK310_PakFileHandler underRoot;
    EXPECT_EQ(pack_OpenWithRoot(&underRoot, "Data\\Extra.DTA"), 1);
  }
  // The second opening failed under its plain name first, yet a successful retry leaves no Info
  // line.
  EXPECT_EQ(infoLines(), 0);
  {
    ZPK310_PakFileHandler neither;
    EXPECT_EQ(pack_OpenWithRoot(&neither, "Data\\None.DTA"), 0);
  }
  EXPECT_EQ(infoLines(), 1);
  EXPECT_TRUE(log.contains("Couldn't init pak file '" + root.string() + "/Data\\None.DTA'"));
  main_DataRoot[0] = '\0';
  fs::remove_all(root);
}

}  // namespace
