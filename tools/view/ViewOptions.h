// kt_view's command line.
#pragma once

#include <cstdint>
#include <string>

struct VIEW_OPTIONS {
  long track = 0;          // index into the track catalogue, as kt_race numbers it
  uint32_t light = 0;      // 0 Day, 1 Weather, 2 Special, 3 Night (as kt_race --light)
  long views = 1;          // 1, 2 or 4
  long frames = -1;        // headless: the frame to write (from 1); -1: until Escape
  std::string out;         // TGA of the last frame
  std::string data;        // folder holding "Data"; empty: found
  std::string record;      // frame recording of the last frame drawn; empty: none
  long width = 640, height = 480;
  long depth = 16;
  bool window = false;     // a window instead of full screen
  bool list = false;       // only list what the world holds
  long car = -1;           // with list: a demo car to list too
  long colour = 0;         // its colour (0 = "A")
  bool particles = false;  // a fountain and a car's dust trail
  bool skid = false;       // skid marks behind a scripted car
  bool verbose = false;
};

// 0 when the options are good; otherwise the exit code (2 usage, 1 help
// printed as asked) after a message.
// The name of light variant 0..3.
const char* view_LightName(uint32_t light);

int view_ParseOptions(int argc, char** argv, VIEW_OPTIONS* out);
