// ktdata [--steps NAME,NAME...] [OUTDIR]: builds the demo data package
// OUTDIR/Data/KvollTrenbok.DTA and the files beside it (default OUTDIR:
// build), from every build step or only from the named ones.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Source/g_Log.h"
#include "Source/g_Memory.h"
#include "tools/databuild/DataBuild.h"

namespace {
int printLine(const char* line) {
  if (*line) std::fprintf(stderr, "%s\n", line);
  return 1;
}
}  // namespace

int main(int argc, char** argv) {
  const char* root = "build";
  std::vector<std::string> names;
  bool bad = false;
  int i = 1;
  for (; i < argc && argv[i][0] == '-'; ++i) {
    if (std::strcmp(argv[i], "--steps") == 0 && i + 1 < argc) {
      std::string list = argv[++i];
      for (size_t start = 0; start <= list.size();) {
        size_t comma = list.find(',', start);
        if (comma == std::string::npos) comma = list.size();
        if (comma > start) names.push_back(list.substr(start, comma - start));
        start = comma + 1;
      }
    } else {
      bad = true;
    }
  }
  if (i < argc) root = argv[i++];
  if (bad || i < argc) {
    std::fprintf(stderr, "usage: %s [--steps NAME,NAME...] [OUTDIR]   (default build)\n", argv[0]);
    return 2;
  }
  std::vector<const char*> steps;
  for (const std::string& n : names) steps.push_back(n.c_str());
  steps.push_back(nullptr);
  log_SetHook(printLine);
  std::printf("Building demo data under %s\n", root);
  int ok = databuild_Run(root, names.empty() ? nullptr : steps.data());
  mem_FreeAll();
  if (!ok) {
    std::fprintf(stderr, "ktdata: failed\n");
    return 1;
  }
  std::printf("Wrote %s/Data/KvollTrenbok.DTA\n", root);
  return 0;
}
