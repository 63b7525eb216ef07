// Console reporter that also keeps each benchmark's time per iteration, so a
// benchmark program can print its ratio against a yardstick after the run.
//
// The machine is shared and noisy: every benchmark runs several times
// (kDefaultRepetitions unless the command line sets --benchmark_repetitions)
// and ns() gives the median of those runs, not one mean.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  static constexpr int kDefaultRepetitions = 5;

  // Median time per iteration of each benchmark that ran.
  std::map<std::string, double> nsPerIteration;

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      if (r.error_occurred) continue;
      if (r.run_type == Run::RT_Iteration && r.iterations > 0) {
        const std::string name = r.benchmark_name();
        std::vector<double>& all = samples_[name];
        all.push_back(r.real_accumulated_time * 1e9 / double(r.iterations));
        nsPerIteration[name] = median(all);
      } else if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median" &&
                 r.aggregate_unit == benchmark::kTime) {
        // With --benchmark_report_aggregates_only the single runs never
        // reach the reporter: the library's own median of them stands in.
        const std::string name = r.run_name.str();
        if (samples_.count(name)) continue;
        nsPerIteration[name] = r.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(r.time_unit) * 1e9;
        aggregateRuns_[name] = int(r.repetitions);
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }

  // Median time per iteration of a benchmark, or 0 when it did not run.
  double ns(const std::string& name) const {
    const auto it = nsPerIteration.find(name);
    return it == nsPerIteration.end() ? 0.0 : it->second;
  }

  // How many runs the median of a benchmark was taken over.
  int repetitions(const std::string& name) const {
    const auto it = samples_.find(name);
    if (it != samples_.end()) return int(it->second.size());
    const auto aggregate = aggregateRuns_.find(name);
    return aggregate == aggregateRuns_.end() ? 0 : aggregate->second;
  }

  // Runs the benchmarks chosen on the command line through this reporter.
  // False when the command line has arguments the library does not know.
  bool RunAll(int* argc, char** argv) {
    // The default goes first, so that one given on the command line wins.
    std::vector<char*> args(argv, argv + *argc);
    std::string repeat = "--benchmark_repetitions=" + std::to_string(kDefaultRepetitions);
    args.insert(args.begin() + (args.empty() ? 0 : 1), repeat.data());
    int count = int(args.size());
    benchmark::Initialize(&count, args.data());
    // What the library left (the arguments it does not know) goes back.
    *argc = std::min(count, *argc);
    std::copy(args.begin(), args.begin() + *argc, argv);
    if (benchmark::ReportUnrecognizedArguments(count, args.data())) return false;
    benchmark::RunSpecifiedBenchmarks(this);
    benchmark::Shutdown();
    return true;
  }

 private:
  static double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
  }

  std::map<std::string, std::vector<double>> samples_;
  std::map<std::string, int> aggregateRuns_;  // runs behind a median the library reported
};
