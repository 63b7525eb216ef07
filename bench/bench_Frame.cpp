// Whole race frames on the software device: the geometry pipeline, the
// race 3D pass and the presentation of the back buffer, on the race scene
// of the engine benchmark, at 640 x 480 and 1920 x 1080, 16 bits per pixel
// as the game runs by default.
//
// Prints frames per second (targets 500 and 120), the time split between
// the pipeline (frame set-up alone, timed apart), the 3D pass (which queues
// the draws) and the flip (the rasteriser finishing the queue, and the
// presentation), and the heap allocations per frame of the
// pipeline and passes (target 0) and of the presentation.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "Host/Display/HostDisplayTest.h"
#include "PC/Source/3DEngine/DRender/DRender.h"
#include "PC/Source/3DEngine/GeoDraw/GeoDraw.h"
#include "bench/support/AllocationCount.h"
#include "bench/support/RaceScene.h"
#include "bench/support/RatioReporter.h"

namespace {

struct Split {
  double pipeline = 0, draw = 0, flip = 0;  // ns per frame
  double allocations = 0;                   // per frame, pipeline and passes
  double flipAllocations = 0;               // per frame, presentation
};
std::vector<Split> g_runs[2];  // per resolution, one entry per repetition

double Ns(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
  return double(std::chrono::duration_cast<std::chrono::nanoseconds>(b - a).count());
}

void BM_RaceFrame(benchmark::State& state) {
  const int big = int(state.range(0));
  const uint32_t w = big ? 1920 : 640, h = big ? 1080 : 480;
  setenv("SDL_VIDEODRIVER", "dummy", 0);
  hostdd_TestReset();
  hostdd_TestSetModes({{w, h, 16}});
  mem_SetSystem(&kCounted);
  Scene s;
  if (!Build(&s) || !drender_Init(nullptr, 0) || !drender_InitDisplayMode(w, h, 0x16)) {
    state.SkipWithError("scene or display set-up failed");
    return;
  }
  ge_SetScreenSize(w, h, 1.0f, 16);
  gd_SetFilterMode(5);
  // One frame first: what the device sets up on its first frame is not a
  // frame's cost.
  Step(&s, 0);
  gd_BeginDraw();
  gd_Draw3D();
  gd_EndDraw();
  gd_Flip();
  Split t;
  uint64_t frames = 0;
  int f = 1;
  for (auto _ : state) {
    Step(&s, f);
    f = (f + 1) % kFrames;
    const uint64_t before = g_allocations.load();
    const auto t0 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(ge_FrameSetup());
    const auto t1 = std::chrono::steady_clock::now();
    gd_BeginDraw();
    gd_Draw3D();
    gd_EndDraw();
    const auto t2 = std::chrono::steady_clock::now();
    const uint64_t mid = g_allocations.load();
    gd_Flip();
    const auto t3 = std::chrono::steady_clock::now();
    t.allocations += double(mid - before);
    t.flipAllocations += double(g_allocations.load() - mid);
    t.pipeline += Ns(t0, t1);
    t.draw += Ns(t1, t2) - Ns(t0, t1);  // the pass runs the set-up again
    t.flip += Ns(t2, t3);
    ++frames;
  }
  drender_Exit();
  ge_Shutdown();
  mem_SetSystem(nullptr);
  hostdd_TestReset();
  const double n = double(frames ? frames : 1);
  t.pipeline /= n, t.draw /= n, t.flip /= n, t.allocations /= n, t.flipAllocations /= n;
  g_runs[big].push_back(t);
  state.counters["fps"] = 1e9 / (t.pipeline + t.draw + t.flip);
  state.counters["allocs_per_frame"] = t.allocations;
}
BENCHMARK(BM_RaceFrame)->Arg(0)->Arg(1)->Iterations(100)->Repetitions(3)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  RatioReporter reporter;
  if (!reporter.RunAll(&argc, argv)) return 1;
  double allocations = 0, flipAllocations = 0;
  std::printf("\nRace frame on the software device, 16 bits (median of the repetitions):\n");
  const char* names[2] = {"640 x 480", "1920 x 1080"};
  const double targets[2] = {500, 120};
  for (int r = 0; r < 2; ++r) {
    std::vector<Split>& runs = g_runs[r];
    if (runs.empty()) continue;
    std::sort(runs.begin(), runs.end(), [](const Split& a, const Split& b) {
      return a.pipeline + a.draw + a.flip < b.pipeline + b.draw + b.flip;
    });
    const Split& m = runs[runs.size() / 2];
    const double total = m.pipeline + m.draw + m.flip;
    const double fps = 1e9 / total;
    std::printf("  %-11s %7.1f frames/s (target %.0f: ratio %.2f)  pipeline %.2f ms, 3D pass "
                "%.2f ms, rasteriser finish and flip %.2f ms\n",
                names[r], fps, targets[r], fps / targets[r], m.pipeline * 1e-6, m.draw * 1e-6,
                m.flip * 1e-6);
    for (const Split& s : runs) {
      allocations = std::max(allocations, s.allocations);
      flipAllocations = std::max(flipAllocations, s.flipAllocations);
    }
  }
  std::printf("  heap allocations %.2f per frame in the pipeline and passes (target 0), "
              "%.2f in the presentation\n",
              allocations, flipAllocations);
  return allocations > 0 ? 1 : 0;
}
