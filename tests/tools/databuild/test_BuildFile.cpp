// The builder's files: whole or not at all, nothing left beside them.
#include "tools/databuild/BuildFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/support/TempFolder.h"

namespace {

namespace fs = std::filesystem;

// A file that cannot be opened reads as an empty string, so comparing with non-empty text also
// proves that the file exists.
std::string Read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The stream is a temporary, destroyed at the end of the statement, so the file is flushed and
// closed before the caller looks at it.
void Put(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// Counts subfolders as well as files, but does not descend into them.
size_t FilesIn(const fs::path& dir) {
  return size_t(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

// An existing folder is not emptied, so each test passes its own name to keep its FilesIn count
// exact.
fs::path Fresh(const char* name) {
  const fs::path dir = test_ProcessTempFolder() / name;
  fs::create_directories(dir);
  return dir;
}

TEST(BuildFile, ReplacesTheOldFileWithWhatTheBuildWrote) {
  const fs::path dir = Fresh("replace");
  const fs::path path = dir / "pack.bin";
  Put(path, "old");
  std::string seen;
  ASSERT_TRUE(databuild_ReplaceFile(path.string(), [&](const char* temporary) {
    seen = temporary;
    EXPECT_FALSE(fs::exists(temporary));  // the writer makes it
    Put(temporary, "new contents");
    return true;
  }));
  // The temporary lies beside the target, so the count of this folder would reveal one left
  // behind.
  EXPECT_EQ(fs::path(seen).parent_path(), dir);
  EXPECT_EQ(Read(path), "new contents");
  EXPECT_EQ(FilesIn(dir), 1u);
}

TEST(BuildFile, AFailedBuildLeavesTheOldFileAndNoTemporary) {
  const fs::path dir = Fresh("failed");
  const fs::path path = dir / "pack.bin";
  Put(path, "old");
  // The build fails after writing half, or claims success without a file.
  EXPECT_FALSE(databuild_ReplaceFile(path.string(), [](const char* temporary) {
    Put(temporary, "half");
    return false;
  }));
  EXPECT_FALSE(databuild_ReplaceFile(path.string(), [](const char*) { return true; }));
  EXPECT_EQ(Read(path), "old");
  EXPECT_EQ(FilesIn(dir), 1u);
}

TEST(BuildFile, WritesBytesWholeAndRefusesAMissingFolder) {
  const fs::path dir = Fresh("bytes");
  // The explicit length keeps the zero byte: the four bytes are a, 0, b and 0xff, where a plain
  // literal would stop after the a.
  const std::string bytes("a\0b\xff", 4);
  ASSERT_TRUE(databuild_WriteFile((dir / "out.wav").string(), bytes.data(), bytes.size()));
  EXPECT_EQ(Read(dir / "out.wav"), bytes);
  EXPECT_FALSE(databuild_WriteFile((dir / "missing" / "out.wav").string(), bytes.data(), bytes.size()));
  bool ran = false;
  // The writer would return true, so the false result comes from the missing folder and not from
  // the callback.
  EXPECT_FALSE(databuild_ReplaceFile((dir / "missing" / "p.bin").string(), [&](const char*) { return ran = true; }));
  EXPECT_FALSE(ran);
  // Only out.wav is counted, so the refused calls did not create the missing folder either.
  EXPECT_EQ(FilesIn(dir), 1u);
}

}  // namespace
