// kt_race --view.
#include "tools/race/RaceViewRun.h"

#include <chrono>
#include <cstdio>
#include <filesystem>

#include "PC/Source/3DEngine/GeoEngine/GeoEngine.h"
#include "PC/Source/Main/main_Files.h"
#include "Source/g_camera.h"
#include "tools/race/RaceRun.h"
#include "tools/race/RaceViewDisplay.h"

namespace {

// Runs one viewed race from set-up to tear-down. raceview_Run points the data root at the package,
// starts the engine, opens the display, begins the race session and then its view, and hands that
// view to Frames. Frames pumps the display, advances and draws the race until the display ends the
// loop or the headless frame count is reached. Once the engine has started, failures fall through
// to the same shutdown at the end.
constexpr double kHeadlessFrame = 1.0 / 60.0;

// The folder that holds the package's "Data" folder: the worlds and skies
// lie beside the package.
void SetDataRoot(const std::string& package) {
  namespace fs = std::filesystem;
  std::error_code e;
  const fs::path p = fs::weakly_canonical(fs::path(package), e);
  // Two steps up drop the file name and its folder: /kt/Data/race.DTA gives /kt, stored as "/kt/".
  // A path that cannot be resolved leaves p empty, and the root becomes "./".
  const std::string root = p.parent_path().parent_path().string();
  std::snprintf(main_DataRoot, MAIN_DATA_ROOT_SIZE, "%s/", root.empty() ? "." : root.c_str());
}

int Frames(RACEVIEW* view, const RACEVIEW_RUN& run, std::string* error) {
  const bool headless = run.frames > 0;
  auto last = std::chrono::steady_clock::now();
  for (uint32_t frame = 1; !headless || frame <= run.frames; ++frame) {
    uint32_t cycles = 0;
    // Leaving here counts as success, even before a headless run has drawn all its frames.
    if (!raceview_DisplayPump(&cycles)) break;
    while (cycles--) raceview_CycleCamera(view);
    double seconds = kHeadlessFrame;
    if (!headless) {
      const auto now = std::chrono::steady_clock::now();
      seconds = std::chrono::duration<double>(now - last).count();
      // Moved on before the cap, so the excess is dropped: a 2 s stall advances 0.25 s and the
      // rest is never caught up.
      last = now;
      // A stall (a dragged window, a debugger) is not run as race time at once.
      if (seconds > 0.25) seconds = 0.25;
    }
    if (!raceview_Frame(view, seconds)) {
      *error = "frame " + std::to_string(frame) + " could not be drawn";
      return 0;
    }
    // With 10 frames and a stride of 4, frames 4 and 8 are written.
    if (headless && !run.out.empty() && frame % run.stride == 0) {
      char name[32];
      std::snprintf(name, sizeof name, "frame_%04u.tga", frame);
      const std::string path = (std::filesystem::path(run.out) / name).string();
      if (!raceview_WriteFrontBuffer(path)) {
        *error = "cannot write " + path;
        return 0;
      }
    }
  }
  return 1;
}

}  // namespace

int raceview_Run(const RACERUN_SETUP& setup, const RACEVIEW_RUN& run, std::string* error) {
  // Frames divides by the stride.
  if (run.stride == 0) {
    *error = "the stride must be 1 or more";
    return 0;
  }
  if (!run.out.empty()) {
    std::error_code e;
    std::filesystem::create_directories(run.out, e);
    // The folder may exist already, so its presence decides, not the creation's result.
    if (!std::filesystem::is_directory(run.out, e)) {
      *error = "cannot make the folder " + run.out;
      return 0;
    }
  }
  SetDataRoot(setup.package.empty() ? racerun_DefaultPackage() : setup.package);
  if (!ge_Init()) {
    *error = "the engine did not start";
    return 0;
  }
  int ok = 0;
  // The display comes first: loading the world makes its textures on it.
  if (raceview_DisplayOpen(run.view.width, run.view.height, run.window || run.frames > 0, error)) {
    if (RACERUN_SESSION* race = racerun_Begin(setup, error)) {
      RACEVIEW* view = raceview_Begin(race, setup.track, run.view, error);
      ok = view && Frames(view, run, error);
      if (view)
        std::printf("kt_race: %u frames, %u race ticks, %u cars (%u with their own model), camera %s\n",
                    run.frames, raceview_Ticks(view), raceview_Cars(view), raceview_CarModels(view),
                    camera_ModeName(raceview_CameraMode(view)));
      RACERUN_RESULT result;
      // The race ends before its view, whose track is unloaded only after the race.
      racerun_End(race, &result);
      raceview_End(view);
    }
  }
  raceview_DisplayClose();
  ge_Shutdown();
  return ok;
}
