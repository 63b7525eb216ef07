// kt_race --view: the race shown in a window or on the whole screen until
// Escape (C cycles the camera mode), or headless for a number of frames
// at 1/60 s each, written as TGA files.
#pragma once

#include <cstdint>
#include <string>

#include "tools/race/RaceView.h"

struct RACERUN_SETUP;

struct RACEVIEW_RUN {
  RACEVIEW_OPTIONS view;
  bool window = false;   // a window, else the whole screen
  uint32_t frames = 0;   // > 0: headless, that many frames
  std::string out;       // headless: the folder of frame_0001.tga ...
  uint32_t stride = 1;   // headless: every stride-th frame is written
};

// 0 with a message when the race or its display cannot be set up or a
// frame not drawn or written.
int raceview_Run(const RACERUN_SETUP& setup, const RACEVIEW_RUN& run, std::string* error);
