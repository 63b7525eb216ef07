// The geometry pipeline on a scene that stands for a race frame: a world of
// 32 x 32 cells (about 20,000 triangles with a sprite per cell), a sky dome,
// 8 cars of about 1,500 triangles with their window, environment and dirt
// layers and 4 wheels each, 16 headlights, and the cars' shadows, seen
// through a scripted 600-frame camera path behind the field.
//
// Prints the CPU time per frame of the whole pipeline (frame set-up, sky,
// cells, objects, queued polygons), ns per emitted triangle and per
// transformed vertex, and the heap allocations per frame counted by hooks
// under both the engine's allocator and the C++ heap (target: 0).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "PC/Source/3DEngine/GeoEngine/GeoEngine.h"
#include "PC/Source/3DEngine/GeoPipeline/GeoPipeline.h"
#include "Source/g_Memory.h"
#include "bench/support/AllocationCount.h"
#include "bench/support/RaceScene.h"
#include "bench/support/RatioReporter.h"
#include "bench/support/ShortRun.h"

namespace {

struct Totals {
  uint64_t frames = 0, triangles = 0, vertices = 0, allocations = 0;
  double ns = 0;             // time in the pipeline, outside the timer pauses
};
Totals g_totals;
std::vector<double> g_nsPerFrame;  // one entry per repetition

void BM_EngineFrame(benchmark::State& state) {
  mem_SetSystem(&kCounted);
  Scene s;
  if (!Build(&s)) {
    state.SkipWithError("scene set-up failed");
    return;
  }
  Totals t;
  int f = 0;
  for (auto _ : state) {
    state.PauseTiming();
    Step(&s, f);
    f = (f + 1) % kFrames;
    const uint64_t before = g_allocations.load();
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    GP_BUCKETS* b = ge_FrameSetup();
    for (int i = kCars - 1; i >= 0; --i) gp_DrawQueuedPolygon(s.shadow[i], 12);
    benchmark::DoNotOptimize(b);
    const auto stop = std::chrono::steady_clock::now();
    state.PauseTiming();
    t.ns += double(std::chrono::duration_cast<std::chrono::nanoseconds>(stop - start).count());
    t.allocations += g_allocations.load() - before;
    t.triangles += uint64_t(gp_Work.cursor - gp_Work.base);
    t.vertices += gp_Work.vertices;
    ++t.frames;
    state.ResumeTiming();
  }
  ge_Shutdown();
  mem_SetSystem(nullptr);
  g_totals = t;
  const double frames = double(t.frames ? t.frames : 1);
  g_nsPerFrame.push_back(t.ns / frames);
  state.counters["ms_per_frame"] = t.ns / frames * 1e-6;
  state.counters["triangles"] = double(t.triangles) / frames;
  state.counters["vertices"] = double(t.vertices) / frames;
  state.counters["allocs_per_frame"] = double(t.allocations) / frames;
}

}  // namespace

int main(int argc, char** argv) {
  // The whole camera path a repetition; a short run flies a tenth of it.
  const bool brief = bench_ShortRun(argc, argv);
  benchmark::RegisterBenchmark("BM_EngineFrame", BM_EngineFrame)
      ->Iterations(brief ? kFrames / 10 : kFrames)
      ->Repetitions(brief ? 3 : 5)
      ->ReportAggregatesOnly(false);
  RatioReporter reporter;
  const bool ok = reporter.RunAll(&argc, argv);
  if (!ok) return 1;
  // The median of the repetitions, timed round the pipeline calls alone.
  std::sort(g_nsPerFrame.begin(), g_nsPerFrame.end());
  const double ns = g_nsPerFrame.empty() ? 0.0 : g_nsPerFrame[g_nsPerFrame.size() / 2];
  const double frames = double(g_totals.frames ? g_totals.frames : 1);
  const double tris = double(g_totals.triangles) / frames, verts = double(g_totals.vertices) / frames;
  std::printf("\nGeometry pipeline, one race frame (median of the repetitions):\n");
  std::printf("  CPU time per frame   %8.3f ms  (target 2.5 ms: ratio %.2f)\n", ns * 1e-6, ns * 1e-6 / 2.5);
  std::printf("  emitted triangles    %8.0f per frame, %6.1f ns each\n", tris, tris > 0 ? ns / tris : 0.0);
  std::printf("  transformed vertices %8.0f per frame, %6.1f ns each\n", verts, verts > 0 ? ns / verts : 0.0);
  std::printf("  heap allocations     %8.2f per frame (target 0)\n", double(g_totals.allocations) / frames);
  return g_totals.allocations ? 1 : 0;
}
