// Physics of one car against real time: simulated seconds per wall-clock
// second (the "x_realtime" counter; 1.0 would be just fast enough).
#include <benchmark/benchmark.h>

#include <memory>

#include "Source/g_car_step.h"
#include "tools/databuild/DemoDatabases.h"
#include "tools/drive/DriveRun.h"

namespace {

void BM_OneCarDriving(benchmark::State& state) {
  std::vector<uint8_t> image = drive_ProvingGround({1, 2, 7}, 300.0f, 0.0f);
  WCOL_MAP* map = wcol_Init(image.data(), static_cast<uint32_t>(image.size()));
  const CAR_DATA data = databuild_DemoCars().front();
  auto car = std::make_unique<DRIVE_CAR>();
  drive_CarSetup(car.get(), &data, map, 0, 0);
  int64_t steps = 0, sinceReset = 0;
  for (auto _ : state) {
    if (sinceReset == 0) {
      state.PauseTiming();
      drive_CarSetup(car.get(), &data, map, 0, 0);
      drive_CarPlace(car.get(), 0.0f, 0.7f, 0.0f, 0.0f);
      drive_Run(car.get(), DRIVE_SCRIPT{}, nullptr);
      state.ResumeTiming();
    }
    CAR_PHYSICS& p = car->physics;
    p.controls.throttle = 1.0f;
    p.controls.steer = (sinceReset / 320) % 2 ? 0.05f : -0.05f;
    drive_Step(car.get(), CAR_MODE_RACE);
    ++steps;
    sinceReset = (sinceReset + 1) % (160 * 25);  // 25 s per run, about 800 m
  }
  state.counters["x_realtime"] =
      benchmark::Counter(static_cast<double>(steps) * DRIVE_STEP, benchmark::Counter::kIsRate);
  wcol_Free(map);
}
BENCHMARK(BM_OneCarDriving);

}  // namespace

BENCHMARK_MAIN();
