// The tools' search for the demo data.
#include "tools/common/DataRoot.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/support/TempFolder.h"

namespace {

namespace fs = std::filesystem;

// Runs the body with the working folder set to dir, then restores it.
template <typename Body>
void In(const fs::path& dir, Body body) {
  const fs::path before = fs::current_path();
  fs::current_path(dir);
  body();
  fs::current_path(before);
}

TEST(DataRoot, AGivenFolderIsTakenAsGiven) {
  EXPECT_EQ(tool_FindDataRoot("/no/such/folder"), "/no/such/folder");
  EXPECT_EQ(tool_DataPackage("/no/such/folder"), "/no/such/folder/Data/KvollTrenbok.DTA");
}

TEST(DataRoot, TheWorkingFolderComesBeforeTheProgramsData) {
  const fs::path dir = test_ProcessTempFolder() / "working";
  fs::create_directories(dir / "Data");
  std::ofstream(dir / "Data" / "KvollTrenbok.DTA") << "x";
  In(dir, [] { EXPECT_EQ(tool_FindDataRoot(""), "."); });
  // A folder named like the package is not one.
  fs::remove(dir / "Data" / "KvollTrenbok.DTA");
  fs::create_directory(dir / "Data" / "KvollTrenbok.DTA");
  In(dir, [] { EXPECT_NE(tool_FindDataRoot(""), "."); });
}

TEST(DataRoot, FromElsewhereTheProgramFindsThisBuildsData) {
  const fs::path dir = test_ProcessTempFolder() / "elsewhere";
  fs::create_directories(dir);
  In(dir, [] {
    // The program's place comes from the system, not from what argv0 says.
    const std::string package = tool_DataPackage("", "nowhere");
    EXPECT_TRUE(fs::is_regular_file(package)) << package;
    EXPECT_TRUE(fs::path(package).is_absolute()) << package;
  });
}

}  // namespace
