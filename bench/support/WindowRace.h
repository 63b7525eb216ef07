// The windowed race of the benchmarks: kt_race --human's race (the race run
// with the race's 3D scene, the race display and the game audio) on the
// first demo track with 8 cars, scripted humans, SDL's dummy drivers,
// frames of a fixed step. Include in one source file of a benchmark
// program only.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>

#include "tools/race/RaceWindow.h"

namespace {

// The race's set-up: humans of the 8 cars in views views at width x
// height, frames of step seconds, scriptSeconds of racing after the start.
RACEWINDOW_SETUP bench_WindowRaceSetup(const std::string& data, const char* program, uint32_t width,
                                       uint32_t height, uint32_t humans, uint32_t views, double step,
                                       uint32_t scriptSeconds) {
  RACEWINDOW_SETUP setup;
  setup.race.track = 0;
  setup.race.cars = 8;
  setup.race.humans = humans;
  setup.views = views;
  setup.width = width;
  setup.height = height;
  setup.script = true;
  setup.scriptStep = step;
  setup.scriptSeconds = scriptSeconds;
  setup.sound = true;
  setup.dataRoot = data;
  setup.replayPath = (std::filesystem::temp_directory_path() /
                      (std::string(program) + "_" + std::to_string(getpid()) + ".KC")).string();
  return setup;
}

// Runs the race and removes its replay. false, with the reason printed
// under the program's name, when it did not run or its 3D scene did not load.
bool bench_WindowRaceRun(const RACEWINDOW_SETUP& setup, const char* program, RACEWINDOW_RESULT* result) {
  std::string error;
  const int ran = racewindow_Run(setup, "", result, &error);
  std::error_code ignored;
  std::filesystem::remove(setup.replayPath, ignored);
  std::filesystem::remove(setup.replayPath + ".ticks", ignored);
  if (!ran) {
    std::fprintf(stderr, "%s: %s\n", program, error.c_str());
    return false;
  }
  if (!result->scene) {
    std::fprintf(stderr, "%s: the race's 3D scene did not load\n", program);
    return false;
  }
  return true;
}

}  // namespace
