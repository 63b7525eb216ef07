// The length of run asked for on the command line. A benchmark whose work
// is a fixed number of frames (iterations and repetitions it sets itself,
// or a race of its own) cannot leave the length to the library; it asks
// here whether a short run was wanted (--benchmark_min_time below half a
// second, as the test command's "must run" pass gives) and then runs fewer
// frames of the same work.
#pragma once

#include <cstdlib>
#include <cstring>

// The seconds given with --benchmark_min_time ("0.01" or "0.01s"), or a
// negative value when none was given.
inline double bench_MinTime(int argc, char** argv) {
  static const char kOption[] = "--benchmark_min_time=";
  double seconds = -1.0;
  for (int i = 1; i < argc; ++i)
    if (std::strncmp(argv[i], kOption, sizeof kOption - 1) == 0) {
      const char* text = argv[i] + sizeof kOption - 1;
      char* end = nullptr;
      const double value = std::strtod(text, &end);
      if (end != text && (*end == 0 || std::strcmp(end, "s") == 0) && value >= 0) seconds = value;
    }
  return seconds;
}

inline bool bench_ShortRun(int argc, char** argv) {
  const double seconds = bench_MinTime(argc, argv);
  return seconds >= 0 && seconds < 0.5;
}
