// ktdata [--steps NAME,NAME...] [OUTDIR]: builds the demo data package
// OUTDIR/Data/KvollTrenbok.DTA and the files beside it (default OUTDIR:
// build), from every build step or only from the named ones.
// ktdata --plots DIR: writes a picture of every demo road into DIR (top
// view and height profile, "<location>_<track>.png") and prints its
// measures; builds no package.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "Source/g_Log.h"
#include "Source/g_Memory.h"
#include "PC/Source/Geo/WorldCollision.h"
#include "tools/databuild/DataBuild.h"
#include "tools/databuild/DemoDatabases.h"
#include "tools/databuild/TrackGenMeasure.h"
#include "tools/databuild/TrackPlot.h"

namespace {
// Reads the command line into one of two jobs: the package build, or pictures and a table of
// measures for the demo roads. Plotting returns before the build is reached. Both install the same
// log hook first, which sends non-empty log lines to stderr, while the table and the progress
// lines go to stdout.
int printLine(const char* line) {
  if (*line) std::fprintf(stderr, "%s\n", line);
  return 1;
}

// Stops at the first road that is refused or cannot be drawn, so the pictures and rows of earlier
// tracks remain.
int writePlots(const char* dir) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) {
    std::fprintf(stderr, "ktdata: cannot make %s: %s\n", dir, ec.message().c_str());
    return 1;
  }
  std::printf("%-22s %7s %6s %6s %4s %7s %6s %6s %6s %6s %5s %5s %5s %6s\n", "track", "length", "radius",
              "bends", "hair", "straigt", "climb", "height", "grade", "clear", "minw", "maxw", "time", "nodes");
  for (const TRACK_INFO& track : databuild_DemoTracks()) {
    const char* location = databuild_LocationFolder(track_Location(&track));
    const char* folder = databuild_TrackFolder(track_Number(&track));
    // A track without a folder name for its location or number gets neither a picture nor a row.
    if (!location || !folder) continue;
    const std::string name = std::string(location) + "_" + folder;
    const TRACKGEN_ROAD road = trackgen_Road(track);
    if (!road.error.empty()) {
      std::fprintf(stderr, "ktdata: road refused, %s\n", road.error.c_str());
      return 1;
    }
    std::string error;
    if (!trackplot_Write(road, std::string(dir) + "/" + name + ".png", name, &error)) {
      std::fprintf(stderr, "ktdata: %s\n", error.c_str());
      return 1;
    }
    const TRACKGEN_MEASURE m = trackgen_Measure(road);
    // The collision map's nodes: the format names at most 65535.
    std::vector<uint8_t> image = trackgen_CollisionMap(road, &error);
    WCOL_MAP* map = image.empty() ? nullptr : wcol_Init(image.data(), uint32_t(image.size()));
    // Zero stands for a map that could not be built or opened; the row is still printed.
    const uint32_t nodes = map ? map->nodeCount : 0;
    if (map) wcol_Free(map);
    std::printf("%-22s %7.0f %6.1f %6.1f %4d %7.0f %6.1f %6.0f %6.3f %6.1f %5.2f %5.2f %5.0f %6u\n", name.c_str(),
                m.length, m.tightestRadius, m.bendsPerKm, m.hairpins, m.longestStraight, m.climbPerKm,
                m.heightRange, m.maxGrade, m.clearance, m.minHalfWidth, m.maxHalfWidth,
                track.referenceTime[0][0] / 100.0, nodes);
  }
  return 0;
}
}  // namespace

int main(int argc, char** argv) {
  const char* root = "build";
  std::vector<std::string> names;
  bool bad = false;
  int i = 1;
  const char* plots = nullptr;
  // Options have to come before OUTDIR, as the loop ends at the first argument without a leading
  // dash. An option left without its value falls through to bad.
  for (; i < argc && argv[i][0] == '-'; ++i) {
    if (std::strcmp(argv[i], "--plots") == 0 && i + 1 < argc) {
      plots = argv[++i];
    } else if (std::strcmp(argv[i], "--steps") == 0 && i + 1 < argc) {
      std::string list = argv[++i];
      // Empty names are dropped. For "a,,b" start goes 0, 2, 3 and pushes a, nothing, b; the last
      // round sets comma to size 4, so start becomes 5 and the loop ends.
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
  const bool rootGiven = i < argc;
  if (rootGiven) root = argv[i++];
  if (bad || i < argc || (plots && (!names.empty() || rootGiven))) {
    std::fprintf(stderr,
                 "usage: %s [--steps NAME,NAME...] [OUTDIR]   (default build)\n"
                 "       %s --plots DIR\n",
                 argv[0], argv[0]);
    return 2;
  }
  if (plots) {
    log_SetHook(printLine);
    return writePlots(plots);
  }
  std::vector<const char*> steps;
  // These pointers refer to the strings in names, which must not change until the build is done.
  for (const std::string& n : names) steps.push_back(n.c_str());
  steps.push_back(nullptr);
  log_SetHook(printLine);
  std::printf("Building demo data under %s\n", root);
  // Without names a null pointer is passed, not a list holding just its terminator.
  int ok = databuild_Run(root, names.empty() ? nullptr : steps.data());
  mem_FreeAll();
  if (!ok) {
    std::fprintf(stderr, "ktdata: failed\n");
    return 1;
  }
  std::printf("Wrote %s/Data/KvollTrenbok.DTA\n", root);
  return 0;
}
