// Console reporter that also keeps each benchmark's time per iteration, so a
// benchmark program can print its ratio against a yardstick after the run.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> nsPerIteration;

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs)
      if (r.run_type == Run::RT_Iteration && r.iterations > 0 && !r.error_occurred)
        nsPerIteration[r.benchmark_name()] = r.real_accumulated_time * 1e9 / double(r.iterations);
    ConsoleReporter::ReportRuns(runs);
  }

  // Time per iteration of a benchmark, or 0 when it did not run.
  double ns(const std::string& name) const {
    const auto it = nsPerIteration.find(name);
    return it == nsPerIteration.end() ? 0.0 : it->second;
  }

  // Runs the benchmarks chosen on the command line through this reporter.
  // False when the command line has arguments the library does not know.
  bool RunAll(int* argc, char** argv) {
    benchmark::Initialize(argc, argv);
    if (benchmark::ReportUnrecognizedArguments(*argc, argv)) return false;
    benchmark::RunSpecifiedBenchmarks(this);
    benchmark::Shutdown();
    return true;
  }
};
