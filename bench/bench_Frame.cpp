// Whole race frames on the software device: a demo track's world with its
// textures, sky and fog, and the eight cars of a race on the grid, loaded
// through kt_view's scene (tools/view), seen by a camera that flies along
// the road from behind the grid. 640 x 480 and 1920 x 1080, 16 bits per
// pixel, fog and trilinear filtering, as the game runs by default.
//
// Prints frames per second (targets 500 and 120) from the time of the
// whole run of frames, the last one's drawing included; the time split
// between the pipeline (frame set-up alone, timed apart), the 3D and 2D
// passes (which queue the draws for the rasteriser's threads) and the flip
// (which hands the frame's last draws to those threads and returns; they
// finish the frame while the next frame's pipeline runs); and the heap
// allocations per frame of the pipeline and passes (target 0) and of the
// flip.
//
//   bench_Frame [--data DIR] [benchmark options]   DIR holds "Data"
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "Host/Display/HostDisplayTest.h"
#include "Host/Display/Raster/HostRaster.h"
#include "PC/Source/3DEngine/DRender/DRender.h"
#include "PC/Source/3DEngine/GeoDraw/GeoDraw.h"
#include "PC/Source/3DEngine/GeoDraw/GeoDraw2D.h"
#include "PC/Source/3DEngine/GeoEngine/GeoEngine.h"
#include "PC/Source/3DEngine/GeoPipeline/GeoPipeline.h"
#include "PC/Source/Basic/ZPK310_PakFileHandler.h"
#include "PC/Source/Main/main_Files.h"
#include "bench/support/AllocationCount.h"
#include "bench/support/RatioReporter.h"
#include "bench/support/ShortRun.h"
#include "tools/view/ViewCamera.h"
#include "tools/view/ViewTrack.h"
#include "tools/common/DataRoot.h"

namespace {

// The demo track and light variant timed (kt_view --track 0 --light 0).
constexpr uint32_t kTrack = 1, kLight = 1;

struct Split {
  double pipeline = 0, passes = 0, flip = 0;  // ns per frame
  double frame = 0;                           // ns per frame, from frame to frame
  double allocations = 0;                     // per frame, pipeline and passes
  double flipAllocations = 0;                 // per frame, rasteriser finish and presentation
};
std::vector<Split> g_runs[2];  // per resolution, one entry per repetition

double Ns(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
  return double(std::chrono::duration_cast<std::chrono::nanoseconds>(b - a).count());
}

void DrawFrame() {
  gd_BeginDraw();
  gd_Draw3D();
  gd_Draw2D();
  gd_EndDraw();
}

void BM_RaceFrame(benchmark::State& state) {
  const int big = int(state.range(0));
  const uint32_t w = big ? 1920 : 640, h = big ? 1080 : 480;
  setenv("SDL_VIDEODRIVER", "dummy", 0);
  hostdd_TestReset();
  hostdd_TestSetModes({{w, h, 16}});
  mem_SetSystem(&kCounted);
  std::string error;
  VIEW_TRACK track;
  GE_HANDLE camera = 0;
  const uint32_t flags = DRENDER_FLAG_ZBUFFER | DRENDER_FLAG_ONE_BACKBUFFER | DRENDER_FLAG_16BIT;
  // The display first: loading the world makes its textures on it.
  if (!ge_Init() || !drender_Init(nullptr, 0) || !drender_InitDisplayMode(w, h, flags)) {
    state.SkipWithError("engine or display set-up failed");
    return;
  }
  if (!view_TrackLoad(kTrack, kLight, &track, &error) || !view_TrackPlaceGrid(&track, &error) ||
      !view_CameraCreate(70.0f, track.farPlane, &camera)) {
    state.SkipWithError(("the track did not load: " + error).c_str());
    view_TrackFree(&track);
    drender_Exit();
    ge_Shutdown();
    return;
  }
  ge_CameraSelect(camera);
  ge_SetScreenSize(w, h, 1.0f, 16);
  gd_SetFilterMode(5);
  const double start = view_TrackStartDistance(track);
  auto place = [&](uint32_t frame) {
    const double s = start + VIEW_CAMERA_SPEED * VIEW_FRAME_SECONDS * frame;
    const GE_MATRIX m = view_CameraAt(track.road, s, VIEW_CAMERA_HEIGHT);
    ge_CameraSetMatrix(camera, &m.right[0]);
  };
  // The frames of the timed path once first: the queues the device grows
  // to the largest of those frames are not a frame's cost.
  for (uint32_t k = 0; k <= 60; ++k) {
    place(k);
    DrawFrame();
    gd_Flip();
  }
  Split t;
  uint64_t frames = 0;
  uint32_t f = 1;
  // A frame's time is the whole loop's over its frames, the last frame's
  // drawing included: the flip hands the frame to the rasteriser's threads
  // and returns while they finish it, and the next frame's pipeline runs
  // meanwhile.
  double drawing = 0;
  const auto loopStart = std::chrono::steady_clock::now();
  for (auto _ : state) {
    place(f);
    f = f % 60 + 1;  // the first second of flying: the grid stays in view
    const uint64_t before = g_allocations.load();
    const auto t1 = std::chrono::steady_clock::now();
    DrawFrame();
    const auto t2 = std::chrono::steady_clock::now();
    const uint64_t mid = g_allocations.load();
    gd_Flip();
    const auto t3 = std::chrono::steady_clock::now();
    t.allocations += double(mid - before);
    t.flipAllocations += double(g_allocations.load() - mid);
    drawing += Ns(t1, t2);
    t.flip += Ns(t2, t3);
    ++frames;
  }
  raster_Flush();
  const double wall = Ns(loopStart, std::chrono::steady_clock::now());
  // The pipeline alone (frame set-up and visibility), timed apart on the
  // same frames once their drawing is finished.
  double pipeline = 0;
  for (uint32_t k = 1; k <= 60; ++k) {
    place(k);
    const auto t0 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(ge_FrameSetup());
    pipeline += Ns(t0, std::chrono::steady_clock::now());
  }
  view_TrackFree(&track);
  drender_Exit();
  ge_Shutdown();
  mem_SetSystem(nullptr);
  hostdd_TestReset();
  const double n = double(frames ? frames : 1);
  t.pipeline = pipeline / 60.0;
  t.passes = drawing / n - t.pipeline;  // the passes run the set-up first
  t.flip /= n, t.allocations /= n, t.flipAllocations /= n;
  t.frame = wall / n;
  g_runs[big].push_back(t);
  state.counters["fps"] = 1e9 / t.frame;
  state.counters["allocs_per_frame"] = t.allocations;
}

}  // namespace

int main(int argc, char** argv) {
  std::string data = tool_FindDataRoot("", argv[0]);
  for (int i = 1; i + 1 < argc; ++i)
    if (!std::strcmp(argv[i], "--data")) {
      data = argv[i + 1];
      for (int k = i; k + 2 < argc; ++k) argv[k] = argv[k + 2];
      argc -= 2;
      break;
    }
  std::snprintf(main_DataRoot, MAIN_DATA_ROOT_SIZE, "%s/", data.c_str());
  ZPK310_PakFileHandler pack;
  if (!pack_OpenWithRoot(&pack, MAIN_PACKAGE_NAME)) {
    std::fprintf(stderr, "bench_Frame: cannot open %s under %s (build the demo data first)\n", MAIN_PACKAGE_NAME,
                 data.c_str());
    return 1;
  }
  main_Files.mainPack = &pack;
  // 200 frames a repetition; a short run times 20.
  const bool brief = bench_ShortRun(argc, argv);
  benchmark::RegisterBenchmark("BM_RaceFrame", BM_RaceFrame)
      ->Arg(0)
      ->Arg(1)
      ->Iterations(brief ? 20 : 200)
      ->Repetitions(brief ? 3 : 5)
      ->Unit(benchmark::kMillisecond);
  RatioReporter reporter;
  const bool ran = reporter.RunAll(&argc, argv);
  main_Files.mainPack = nullptr;
  if (!ran) return 1;
  double allocations = 0, flipAllocations = 0;
  std::printf("\nRace frame of demo track %u (light %u, 8 cars, fog, trilinear) on the software device, "
              "16 bits (median of the repetitions):\n",
              kTrack, kLight);
  const char* names[2] = {"640 x 480", "1920 x 1080"};
  const double targets[2] = {500, 120};
  for (int r = 0; r < 2; ++r) {
    std::vector<Split>& runs = g_runs[r];
    if (runs.empty()) continue;
    std::sort(runs.begin(), runs.end(), [](const Split& a, const Split& b) { return a.frame < b.frame; });
    const Split& m = runs[runs.size() / 2];
    const double fps = 1e9 / m.frame;
    std::printf("  %-11s %7.1f frames/s (target %.0f: ratio %.2f)  pipeline %.2f ms, 3D and 2D passes "
                "%.2f ms, flip %.2f ms; the rest of the frame's drawing overlaps the next frame's pipeline\n",
                names[r], fps, targets[r], fps / targets[r], m.pipeline * 1e-6, m.passes * 1e-6,
                m.flip * 1e-6);
    for (const Split& s : runs) {
      allocations = std::max(allocations, s.allocations);
      flipAllocations = std::max(flipAllocations, s.flipAllocations);
    }
  }
  std::printf("  heap allocations %.2f per frame in the pipeline and passes (target 0), "
              "%.2f in the rasteriser finish and flip\n",
              allocations, flipAllocations);
  return allocations > 0 ? 1 : 0;
}
