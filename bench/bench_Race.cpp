// Races against real time: an 8-car race's simulated seconds per
// wall-clock second ("x_realtime"; 1.0 would be just fast enough), and the
// physics step's cost per car against the 6.25 ms that a tick may take.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "bench/support/RatioReporter.h"
#include "tools/databuild/DemoDatabases.h"
#include "tools/race/RaceRun.h"

namespace {

constexpr double kTick = 0.00625;
constexpr int kCars = 8;

RACERUN_SETUP Setup() {
  RACERUN_SETUP s;
  const auto tracks = databuild_DemoTracks();
  for (uint32_t i = 0; i < tracks.size(); ++i)
    if (tracks[i].circuitFlags & 1) {
      s.track = i;
      break;
    }
  s.laps = 3;
  s.cars = kCars;
  return s;
}

// One race tick: the physics of every car with the computer drivers, the
// positions and the checkpoint flags.
void BM_RaceTick(benchmark::State& state) {
  std::string error;
  RACERUN_SESSION* race = nullptr;
  int64_t ticks = 0;
  for (auto _ : state) {
    if (!race) {
      state.PauseTiming();
      race = racerun_Begin(Setup(), &error);
      state.ResumeTiming();
      if (!race) {
        state.SkipWithError(error.c_str());
        break;
      }
    }
    if (racerun_Ticks(race, 1) == 0) {
      state.PauseTiming();
      racerun_End(race, nullptr);
      race = nullptr;
      state.ResumeTiming();
      continue;
    }
    ++ticks;
  }
  if (race) racerun_End(race, nullptr);
  state.counters["x_realtime"] =
      benchmark::Counter(static_cast<double>(ticks) * kTick, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RaceTick);

// The physics step alone, on the field 20 s into the race.
void BM_PhysicsTick(benchmark::State& state) {
  std::string error;
  RACERUN_SESSION* race = racerun_Begin(Setup(), &error);
  if (!race) {
    state.SkipWithError(error.c_str());
    return;
  }
  racerun_Ticks(race, 160 * 20);
  for (auto _ : state) racerun_PhysicsTick(race);
  racerun_End(race, nullptr);
}
BENCHMARK(BM_PhysicsTick);

}  // namespace

int main(int argc, char** argv) {
  RatioReporter reporter;
  if (!reporter.RunAll(&argc, argv)) return 1;
  const double tick = reporter.ns("BM_RaceTick"), physics = reporter.ns("BM_PhysicsTick");
  if (tick > 0)
    std::printf("\n%d-car race: %.0f simulated s per wall-clock s (ratio to real time %.1f)\n",
                kCars, kTick * 1e9 / tick, kTick * 1e9 / tick);
  if (physics > 0)
    std::printf("physics tick: %.2f us per car, %.4f of the %.2f ms tick budget\n",
                physics / 1e3 / kCars, physics / kCars / (kTick * 1e9), kTick * 1e3);
  return 0;
}
