// Races against real time: an 8-car race's simulated seconds per
// wall-clock second ("x_realtime"; 1.0 would be just fast enough) on a
// circuit and on the longest stage (raced to the end, so the ticks after
// the first finishes, with cars stopping in the run-off, count too), with
// step workers beside the race's thread and on that thread alone, and the
// physics step's cost per car against the 6.25 ms that a tick may take.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <thread>

#include "bench/support/RatioReporter.h"
#include "tools/databuild/DemoDatabases.h"
#include "tools/race/RaceRun.h"

namespace {

constexpr double kTick = 0.00625;
constexpr int kCars = 8;
constexpr uint32_t kTicksPerFrame = 4;  // a 25 ms frame of the race run
// Step workers of the headless race, when the machine has the cores for
// them beside the race's own thread (none: the race's thread alone).
const uint32_t kStepWorkers = std::min(2u, std::max(1u, std::thread::hardware_concurrency()) - 1u);

enum class Track { Circuit, LongestStage };

// The first circuit (three laps) or the longest stage of the demo catalogue.
RACERUN_SETUP Setup(Track kind = Track::Circuit, uint32_t workers = 0) {
  RACERUN_SETUP s;
  s.stepWorkers = workers;
  const auto tracks = databuild_DemoTracks();
  uint32_t longest = 0;
  bool found = false;
  for (uint32_t i = 0; i < tracks.size(); ++i) {
    const bool circuit = (tracks[i].circuitFlags & 1) != 0;
    if (kind == Track::Circuit && circuit) {
      s.track = i;
      break;
    }
    if (kind == Track::LongestStage && !circuit && (!found || tracks[i].length > longest)) {
      s.track = i;
      longest = tracks[i].length;
      found = true;
    }
  }
  s.laps = 3;
  s.cars = kCars;
  return s;
}

// Race frames of four ticks through the race run: the physics of every car
// with the computer drivers, the positions and the checkpoint flags per
// tick, the visuals and progress spans per frame.
void BM_RaceTick(benchmark::State& state, Track kind, uint32_t workers) {
  std::string error;
  RACERUN_SESSION* race = nullptr;
  int64_t ticks = 0;
  for (auto _ : state) {
    if (!race) {
      state.PauseTiming();
      race = racerun_Begin(Setup(kind, workers), &error);
      state.ResumeTiming();
      if (!race) {
        state.SkipWithError(error.c_str());
        break;
      }
    }
    // One frame of the race run: four ticks and the frame's services.
    const uint32_t run = racerun_Ticks(race, kTicksPerFrame);
    if (run == 0) {
      state.PauseTiming();
      racerun_End(race, nullptr);
      race = nullptr;
      state.ResumeTiming();
      continue;
    }
    ticks += run;
  }
  if (race) racerun_End(race, nullptr);
  state.counters["x_realtime"] =
      benchmark::Counter(static_cast<double>(ticks) * kTick, benchmark::Counter::kIsRate);
}
BENCHMARK_CAPTURE(BM_RaceTick, circuit, Track::Circuit, kStepWorkers);
BENCHMARK_CAPTURE(BM_RaceTick, stage, Track::LongestStage, kStepWorkers);
BENCHMARK_CAPTURE(BM_RaceTick, circuit_one_thread, Track::Circuit, 0u);
BENCHMARK_CAPTURE(BM_RaceTick, stage_one_thread, Track::LongestStage, 0u);

// The physics step alone, on the field racing from 20 s to 60 s into the
// race: a fresh race is set up (untimed) each time the field reaches 60 s,
// so that a long run never times cars that have finished.
void BM_PhysicsTick(benchmark::State& state) {
  constexpr uint32_t kFrom = 160 * 20, kTo = 160 * 60;
  std::string error;
  RACERUN_SESSION* race = nullptr;
  uint32_t tick = kTo;
  for (auto _ : state) {
    if (tick == kTo) {
      state.PauseTiming();
      if (race) racerun_End(race, nullptr);
      race = racerun_Begin(Setup(), &error);
      if (race) racerun_Ticks(race, kFrom);
      tick = kFrom;
      state.ResumeTiming();
      if (!race) {
        state.SkipWithError(error.c_str());
        break;
      }
    }
    racerun_PhysicsTick(race);
    ++tick;
  }
  if (race) racerun_End(race, nullptr);
}
BENCHMARK(BM_PhysicsTick);

}  // namespace

int main(int argc, char** argv) {
  RatioReporter reporter;
  if (!reporter.RunAll(&argc, argv)) return 1;
  const double physics = reporter.ns("BM_PhysicsTick");
  std::printf("\n");
  for (const char* kind : {"circuit", "stage"}) {
    // One iteration is one frame of kTicksPerFrame ticks.
    const double frame = reporter.ns(std::string("BM_RaceTick/") + kind);
    const double alone = reporter.ns(std::string("BM_RaceTick/") + kind + "_one_thread");
    if (frame > 0)
      std::printf("%d-car race, %s: %.0f simulated s per wall-clock s (ratio to real time, target 800), "
                  "%u step workers; %.0f on the race's thread alone\n",
                  kCars, kind, kTick * kTicksPerFrame * 1e9 / frame, kStepWorkers,
                  alone > 0 ? kTick * kTicksPerFrame * 1e9 / alone : 0.0);
  }
  if (physics > 0)
    std::printf("physics tick: %.2f us per car, %.4f of the %.2f ms tick budget\n",
                physics / 1e3 / kCars, physics / kCars / (kTick * 1e9), kTick * 1e3);
  return 0;
}
