// Packages of their own beside the main package (world, sky, car and prop
// packages under "Data\Objects"), written whole under a temporary name and
// renamed over the old one.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct DATABUILD_PACKAGE_ENTRY {
  std::string name;           // inside the package, backslashes
  std::vector<uint8_t> data;
  uint16_t flags;             // as the package's WriteFileEx takes them
};

// 1, or 0 after a report (the old package stays).
int databuild_WritePackage(const std::string& path, const std::vector<DATABUILD_PACKAGE_ENTRY>& entries,
                           uint32_t fileTime);
