// The windowed race's frame: kt_race --human's race (the race run with
// the race's 3D scene, the race display and the game audio) on the first
// demo track, 8 cars of which one is a scripted human, one view, SDL's
// dummy video and audio drivers, presentation without waiting for the
// vertical blank, every frame stepping 1/120 s (so the race ticks at its
// 160 a second, four ticks every three frames). 1920 x 1080 (target 120
// frames per second) and 640 x 480 for comparison.
//
// One race per size: its racing frames after the start signal are timed in
// blocks (the repetitions), and the median block's frames per second is
// printed with the time split of its frames: the simulation (frame step,
// input, ticks, per-frame services with the sound) and the game's frame
// routine (the views' scenes and the race display queued, the present,
// the 3D and 2D passes drawn).
// The countdown's frames (the grid, the start lights) are printed apart.
//
//   bench_RaceWindow [--data DIR] [--blocks N] [--block-frames N]   DIR holds "Data"
// Google Benchmark's options (test.sh's short pass gives one) are ignored.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "Host/Window/HostWindowPresent.h"
#include "Source/g_gamelogic_run.h"
#include "bench/support/ShortRun.h"
#include "bench/support/WindowRace.h"
#include "tools/race/RaceWindow.h"
#include "tools/common/DataRoot.h"

namespace {

struct Split {
  double simulation = 0, frame = 0;  // seconds per frame
  double total() const { return simulation + frame; }
};

Split Mean(const std::vector<RACEWINDOW_FRAME_TIME>& frames, size_t from, size_t count) {
  Split s;
  for (size_t i = from; i < from + count; ++i) {
    s.simulation += frames[i].simulation;
    s.frame += frames[i].frame;
  }
  const double n = double(count ? count : 1);
  s.simulation /= n, s.frame /= n;
  return s;
}

void Print(const char* what, const Split& s, double target) {
  const double fps = 1.0 / s.total();
  std::printf("  %-22s %7.1f frames/s", what, fps);
  if (target > 0) std::printf(" (target %.0f: ratio %.2f)", target, fps / target);
  std::printf("\n  %-22s simulation %.2f ms, frame routine (scenes, display, passes, present) %.2f ms\n", "",
              s.simulation * 1e3, s.frame * 1e3);
}

// One race at the size; false with the reason printed.
bool Time(const std::string& data, uint32_t width, uint32_t height, uint32_t blocks, uint32_t blockFrames,
          double target) {
  // The racing frames wanted and a few over: the script leaves after them.
  RACEWINDOW_SETUP setup = bench_WindowRaceSetup(data, "bench_RaceWindow", width, height, 1, 1, 1.0 / 120.0,
                                                 (blocks * blockFrames + 119) / 120 + 1);
  // A bound on the whole run (introduction and countdown included), which
  // also keeps the frames' timings from growing their list mid-race.
  setup.frames = 2000 + 120 * setup.scriptSeconds;
  setup.timeFrames = true;
  RACEWINDOW_RESULT result;
  if (!bench_WindowRaceRun(setup, "bench_RaceWindow", &result)) return false;
  std::vector<RACEWINDOW_FRAME_TIME> racing, countdown;
  for (const RACEWINDOW_FRAME_TIME& f : result.frameTimes) {
    if (f.intro) continue;
    (f.tick > RACE_COUNTDOWN_TICKS ? racing : countdown).push_back(f);
  }
  if (racing.size() < size_t(blocks) * blockFrames) {
    std::fprintf(stderr, "bench_RaceWindow: %zu racing frames, %u wanted\n", racing.size(), blocks * blockFrames);
    return false;
  }
  std::vector<Split> runs;
  for (uint32_t b = 0; b < blocks; ++b) runs.push_back(Mean(racing, size_t(b) * blockFrames, blockFrames));
  std::vector<Split> sorted = runs;
  std::sort(sorted.begin(), sorted.end(), [](const Split& a, const Split& b) { return a.total() < b.total(); });
  char label[64];
  std::printf("%u x %u, %u blocks of %u racing frames:", width, height, blocks, blockFrames);
  for (const Split& s : runs) std::printf(" %.1f", 1.0 / s.total());
  std::printf(" frames/s\n");
  std::snprintf(label, sizeof label, "%u x %u racing", width, height);
  Print(label, sorted[sorted.size() / 2], target);
  std::snprintf(label, sizeof label, "%u x %u countdown", width, height);
  Print(label, Mean(countdown, 0, countdown.size()), 0);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::string data = tool_FindDataRoot("", argv[0]);
  // Five blocks of 240 racing frames; a short run times three of 30.
  const bool brief = bench_ShortRun(argc, argv);
  uint32_t blocks = brief ? 3 : 5, blockFrames = brief ? 30 : 240;
  for (int i = 1; i < argc; ++i) {
    const char* a = argv[i];
    const char* v = i + 1 < argc ? argv[i + 1] : nullptr;
    if (!std::strncmp(a, "--benchmark_", 12)) continue;
    if (!std::strcmp(a, "--data") && v) {
      data = v;
      ++i;
    } else if (!std::strcmp(a, "--blocks") && v && std::atoi(v) > 0) {
      blocks = uint32_t(std::atoi(v));
      ++i;
    } else if (!std::strcmp(a, "--block-frames") && v && std::atoi(v) > 0) {
      blockFrames = uint32_t(std::atoi(v));
      ++i;
    } else {
      std::fprintf(stderr, "usage: bench_RaceWindow [--data DIR] [--blocks N] [--block-frames N]\n");
      return 2;
    }
  }
  if (!std::filesystem::exists(std::filesystem::path(data) / "Data" / "KvollTrenbok.DTA")) {
    std::fprintf(stderr, "bench_RaceWindow: no Data/KvollTrenbok.DTA under %s (build the demo data first)\n",
                 data.c_str());
    return 1;
  }
  setenv("SDL_VIDEODRIVER", "dummy", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  hostwin_SetVsync(false);
  std::printf("The windowed race's frame (demo track 0, 8 cars, 1 scripted human, 1 view, the race display, "
              "sound on the dummy device, frame step 1/120 s), median of the blocks:\n");
  const bool big = Time(data, 1920, 1080, blocks, blockFrames, 120);
  const bool small = Time(data, 640, 480, blocks, blockFrames, 0);
  return big && small ? 0 : 1;
}
