// A fresh, uniquely named folder under the system's temporary folder, so that
// tests of several builds or runs at once never share files.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <string>

inline std::filesystem::path test_MakeTempFolder(const std::string& prefix) {
  std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "XXXXXX")).string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot create a temporary folder");
  return pattern;
}

// A temporary folder of this test process, made at the first call and
// removed with everything in it when the process ends, so a test's files
// never outlive it (tests of other processes run beside it).
inline const std::filesystem::path& test_ProcessTempFolder() {
  struct Folder {
    std::filesystem::path path = test_MakeTempFolder("kt_test_");
    ~Folder() {
      std::error_code ignored;
      std::filesystem::remove_all(path, ignored);
    }
  };
  static const Folder folder;
  return folder.path;
}
