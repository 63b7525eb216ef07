// The peak resident size of a four-view race: kt_race --human's race (the
// race run with its 3D scene in each of four views, the race display and
// the game audio) on the first demo track with 8 cars, four of them
// scripted humans, at 1920 x 1080 (16 bits per pixel, the game's default),
// SDL's dummy video and audio drivers, frames stepping 1/60 s. The process's
// peak resident size after the race (the kernel's high-water mark: start-up,
// the package, the track, the cars, the display and the rasteriser's queues
// included) is printed against the target of 256 MB.
//
//   bench_RaceMemory [--data DIR] [--seconds N] [--size WxH]   DIR holds "Data"
// Google Benchmark's options are ignored, but for a short run
// (--benchmark_min_time below half a second), which races 3 s instead of 10.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "Host/Window/HostWindowPresent.h"
#include "bench/support/ShortRun.h"
#include "bench/support/WindowRace.h"
#include "tools/race/RaceWindow.h"
#include "tools/common/DataRoot.h"

namespace {

constexpr double kTargetMegabytes = 256.0;

// The process's peak resident size in bytes from the kernel's status
// ("VmHWM: N kB"), or 0 when it cannot be read.
double PeakResidentBytes() {
  std::ifstream status("/proc/self/status");
  std::string key;
  while (status >> key) {
    if (key == "VmHWM:") {
      double kilobytes = 0;
      status >> kilobytes;
      return kilobytes * 1024.0;
    }
    status.ignore(1 << 16, '\n');
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string data = tool_FindDataRoot("", argv[0]);
  uint32_t seconds = bench_ShortRun(argc, argv) ? 3 : 10;
  uint32_t width = 1920, height = 1080;
  for (int i = 1; i < argc; ++i) {
    const char* a = argv[i];
    const char* v = i + 1 < argc ? argv[i + 1] : nullptr;
    if (!std::strncmp(a, "--benchmark_", 12)) continue;
    if (!std::strcmp(a, "--data") && v) {
      data = v;
      ++i;
    } else if (!std::strcmp(a, "--seconds") && v && std::atoi(v) > 0) {
      seconds = uint32_t(std::atoi(v));
      ++i;
    } else if (!std::strcmp(a, "--size") && v && std::sscanf(v, "%ux%u", &width, &height) == 2 && width && height) {
      ++i;
    } else {
      std::fprintf(stderr, "usage: bench_RaceMemory [--data DIR] [--seconds N] [--size WxH]\n");
      return 2;
    }
  }
  if (!std::filesystem::exists(std::filesystem::path(data) / "Data" / "KvollTrenbok.DTA")) {
    std::fprintf(stderr, "bench_RaceMemory: no Data/KvollTrenbok.DTA under %s (build the demo data first)\n",
                 data.c_str());
    return 1;
  }
  setenv("SDL_VIDEODRIVER", "dummy", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  hostwin_SetVsync(false);

  const RACEWINDOW_SETUP setup =
      bench_WindowRaceSetup(data, "bench_RaceMemory", width, height, 4, 4, 1.0 / 60.0, seconds);
  RACEWINDOW_RESULT result;
  if (!bench_WindowRaceRun(setup, "bench_RaceMemory", &result)) return 1;
  const double megabytes = PeakResidentBytes() / (1024.0 * 1024.0);
  std::printf("The four-view race's memory (demo track 0, 8 cars, 4 scripted humans, 4 views, %u x %u, the race "
              "display, sound on the dummy device, %u s of racing, %u frames):\n",
              width, height, seconds, result.frames);
  std::printf("  peak resident size %.1f MB (target under %.0f MB: ratio %.2f)\n", megabytes, kTargetMegabytes,
              megabytes / kTargetMegabytes);
  return megabytes > 0 ? 0 : 1;
}
