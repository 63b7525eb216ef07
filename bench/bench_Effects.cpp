// The race effects' CPU work per displayed frame: eight cars sliding over
// Indonesian gravel in the rain (light variant 1), each throwing its dust,
// gravel, mud and spray, laying skid marks and smoking, with the rain field
// carried along with the camera.
//
// Prints the CPU time per frame (median of the repetitions) against the
// target of 0.5 ms, and the heap allocations per frame (target: 0).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "PC/Source/3DEngine/DRender/DRender.h"
#include "PC/Source/3DEngine/GeoEngine/GeoEngine.h"
#include "PC/Source/Basic/ZPK310_PakFileHandler.h"
#include "PC/Source/Draw/fx.h"
#include "PC/Source/Main/main_Files.h"
#include "Source/g_Memory.h"
#include "bench/support/AllocationCount.h"
#include "bench/support/RatioReporter.h"
#include "tools/databuild/DataBuild.h"

namespace fs = std::filesystem;

namespace {

constexpr uint32_t kCars = 8;
constexpr uint32_t kFrameClock = 167;  // 1/60 s in 0.1 ms

// Each repetition appends its mean time per frame to g_ns, so main can take a median, while the
// frame and allocation counts are summed over all repetitions.
std::vector<double> g_ns;
uint64_t g_frames = 0, g_allocations_total = 0;

void BM_EffectsFrame(benchmark::State& state) {
  // The process id in the name keeps two benchmark processes running at once out of each other's
  // data. Repetitions in one process reuse the name, which works because the directory is removed
  // at the end of each.
  const fs::path root = fs::temp_directory_path() / ("kt_bench_fx_" + std::to_string(::getpid()));
  const char* const steps[] = {"effects", nullptr};
  if (!databuild_Run(root.c_str(), steps)) {
    state.SkipWithError("the effects data was not built");
    return;
  }
  std::snprintf(main_DataRoot, sizeof main_DataRoot, "%s/", root.c_str());
  ZPK310_PakFileHandler pack;
  pack_OpenWithRoot(&pack, MAIN_PACKAGE_NAME);
  main_Files.mainPack = &pack;
  // The last argument 0 leaves a video driver already chosen in the environment in force.
  setenv("SDL_VIDEODRIVER", "dummy", 0);
  // The counting hooks go in before the engine starts and come out only after it has shut down, so
  // a block is released through the same hooks that allocated it.
  mem_SetSystem(&kCounted);
  GE_HANDLE cam = 0;
  if (!drender_Init(nullptr, 0) || !drender_InitDisplayMode(640, 480, 0x15) || !ge_Init()) {
    state.SkipWithError("start-up failed");
    return;
  }
  ge_SetScreenSize(640, 480, 1.0f, 16);
  ge_CameraCreate(&cam);
  ge_CameraSetFOV(cam, 70.0f);
  ge_CameraSetNearPlane(cam, 0.5f);
  ge_CameraSetFarPlane(cam, 500.0f);
  ge_CameraSelect(cam);
  if (!fx_EffectsInitPlatform(FX_INDONESIA, 1, 0, kCars, 5)) {
    state.SkipWithError("the effects did not start");
    return;
  }
  GE_MATRIX bodies[kCars];
  FX_CAR_INPUT cars[kCars] = {};
  for (uint32_t i = 0; i < kCars; ++i) {
    // Two rows of four: i % 4 sets the column and the integer division i / 4 the row. Car 5 stands
    // at x = 1 * 3 - 4.5 = -1.5 and z = 12 + 6 = 18.
    bodies[i] = GE_MATRIX{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {float(i % 4) * 3.0f - 4.5f, 0.4f, 12.0f + 6.0f * (i / 4)}};
    FX_CAR_INPUT& c = cars[i];
    c.body = &bodies[i];
    c.heading[2] = 1.0f;
    c.speed = 22.0f;
    c.lightColour[0] = c.lightColour[1] = c.lightColour[2] = 1.0f;
    c.weather = 1.0f;
    c.windStrength = 5.0f;
    c.wind[0] = c.wind[2] = 1.0f;
    c.backfireBits = i & 1 ? 2u : 0u;
    for (uint32_t w = 0; w < 4; ++w)
      c.wheels[w] = FX_WHEEL{w < 2 ? 2 : 16, w < 2 ? 0.2f : 1.1f, w < 2 ? 0.0f : 0.4f, {0, 0, 0}};
  }
  // The input points at cars and each car points at its entry in bodies, so the lambda below only
  // has to change those arrays in place for the next call to see the movement.
  FX_FRAME_INPUT f{0, 0, 3, kCars, cars};
  GE_MATRIX* m = ge_CameraGetMatrix(cam);
  auto frame = [&]() {
    f.clock += kFrameClock;
    for (uint32_t i = 0; i < kCars; ++i) {
      // 22 units a second at 60 frames a second, about 0.37 a frame, in step with the speed given
      // to the effects.
      bodies[i].position[2] += 22.0f / 60.0f;
      for (uint32_t w = 0; w < 4; ++w) {
        const float* p = bodies[i].position;
        // Odd wheels lie on the +x side and the first two ahead of the body's centre. With the
        // body at height 0.4 the contacts come out at height 0.
        cars[i].wheels[w].contact[0] = p[0] + (w & 1 ? 0.75f : -0.75f);
        cars[i].wheels[w].contact[1] = p[1] - 0.4f;
        cars[i].wheels[w].contact[2] = p[2] + (w < 2 ? 1.3f : -1.3f);
      }
    }
    // The camera keeps 9 units behind car 0, so the rain field has to follow it.
    m->position[2] = bodies[0].position[2] - 9.0f;
    m->position[1] = 2.5f;
    fx_EffectsPlatform(&f);
  };
  for (int i = 0; i < 180; ++i) frame();  // the particles at their steady state
  uint64_t allocations = 0, frames = 0;
  double ns = 0;
  for (auto _ : state) {
    // The counter is read outside the two clock readings, so reading it is not part of the frame's
    // time.
    const uint64_t before = g_allocations.load();
    const auto start = std::chrono::steady_clock::now();
    frame();
    const auto stop = std::chrono::steady_clock::now();
    ns += double(std::chrono::duration_cast<std::chrono::nanoseconds>(stop - start).count());
    allocations += g_allocations.load() - before;
    ++frames;
  }
  g_ns.push_back(ns / double(frames ? frames : 1));
  g_frames += frames;
  g_allocations_total += allocations;
  fx_EffectsExitPlatform();
  fx_EnvMapFreePlatform();
  ge_Shutdown();
  drender_Exit();
  mem_SetSystem(nullptr);
  // The pack is local to this function, so the global pointer to it must be cleared before
  // returning.
  main_Files.mainPack = nullptr;
  main_DataRoot[0] = '\0';
  fs::remove_all(root);
}
// The fixed 600 iterations are ten seconds of driving.
BENCHMARK(BM_EffectsFrame)->Iterations(600)->Repetitions(3)->ReportAggregatesOnly(false);

// Takes a copy, so sorting leaves the caller's order alone. An even count gives the upper of the
// two middle values: 1, 2, 3, 4 gives 3.
double Median(std::vector<double> v) {
  if (v.empty()) return 0.0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  RatioReporter reporter;
  if (!reporter.RunAll(&argc, argv)) return 1;
  const double ms = Median(g_ns) * 1e-6;
  const double allocs = double(g_allocations_total) / double(g_frames ? g_frames : 1);
  std::printf("\nRace effects, 8 cars on gravel in the rain, one frame (median of the repetitions):\n");
  std::printf("  effects CPU          %8.4f ms  (target 0.5 ms: ratio %.2f)\n", ms, ms / 0.5);
  std::printf("  heap allocations     %8.2f per frame (target 0)\n", allocs);
  // One allocation in any timed frame makes the exit code 1; a missed time target is only printed.
  return g_allocations_total ? 1 : 0;
}
