// kt_databuild [DATAROOT]: builds the demo data package
// DATAROOT/Data/KvollTrenbok.DTA (default DATAROOT: build/data).
#include <cstdio>
#include <cstring>

#include "Source/g_Log.h"
#include "Source/g_Memory.h"
#include "tools/databuild/DataBuild.h"

namespace {
// Takes at most one argument, the data root, runs the package build under it with log lines going
// to stderr, and turns the outcome into the exit code: 0 built, 1 failed, 2 for wrong usage or a
// request for help.
int printLine(const char* line) {
  if (*line) std::fprintf(stderr, "%s\n", line);
  return 1;
}
}  // namespace

int main(int argc, char** argv) {
  const char* root = "build/data";
  if (argc > 2 || (argc == 2 && (std::strcmp(argv[1], "-h") == 0 || std::strcmp(argv[1], "--help") == 0))) {
    std::fprintf(stderr, "usage: %s [DATAROOT]   (default build/data)\n", argv[0]);
    return 2;
  }
  if (argc == 2) root = argv[1];
  log_SetHook(printLine);
  std::printf("Building demo data under %s\n", root);
  int ok = databuild_Run(root);
  // Called before the result is looked at, so a failed build passes through it too.
  mem_FreeAll();
  if (!ok) {
    std::fprintf(stderr, "kt_databuild: failed\n");
    return 1;
  }
  std::printf("Wrote %s/Data/KvollTrenbok.DTA\n", root);
  return 0;
}
