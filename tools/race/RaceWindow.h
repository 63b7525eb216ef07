// A race in a window: one to four human drivers on the grid of a demo
// track with computer cars, driven through the control layouts (the first
// human on the built-in keyboard layout, the others on the attached pads'
// and wheels' layouts, else the keyboard too), with the game audio on the
// sound device, each human's view drawn as the game draws its race (the
// game's race loader loads the track's world, the cars' models, the
// resources and the views' cameras; the game's frame routine draws the
// views' scenes with the race display over them and presents the frame;
// the camera buttons cycle the modes), until every car has finished. The race runs on the
// game's frame clock (a scripted run at a fixed frame rate), and the game's
// in-race menu (Escape: continue, restart, the settings pages, quit) and
// playback pause take over the window's frame; closing the window leaves.
// The humans' input is recorded into a replay, which --replay plays back
// in the window, checked tick by tick, with the game's playback keys.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/race/RaceRun.h"

// Where one frame's wall-clock time went, in seconds.
struct RACEWINDOW_FRAME_TIME {
  uint32_t tick = 0;         // the race's tick count after the frame's ticks
  bool intro = false;        // a frame of the introduction (no race display)
  double simulation = 0.0;   // the frame step, input, ticks and per-frame services (cues, sound)
  // The game's frame routine: the views' scenes and the race display
  // queued, the present, and the 3D and 2D passes drawn.
  double frame = 0.0;
};

struct RACEWINDOW_SETUP {
  RACERUN_SETUP race;   // track, direction, laps, cars, humans
  uint32_t views = 0;   // 1, 2 or 4; 0: as the humans need
  // 640x480, 800x600, 1024x768 and the desktop size
  uint32_t width = 1024, height = 768;
  bool playback = false;  // plays the replay back (its header chooses the race)
  bool demo = false;      // the built-in demo: computer cars for 30 s of racing, nothing recorded
  std::string replayPath = "kt_race.KC";
  std::string dataRoot;   // holds Data/KvollTrenbok.DTA; empty: found from the program
  // For runs without a desktop: the humans drive a fixed script instead of
  // the devices (through the same layouts' input path), frames step a fixed
  // 1/60 s, and the race is left after scriptSeconds of racing.
  bool script = false;
  uint32_t scriptSeconds = 20;
  double scriptStep = 0.0;   // > 0: a scripted run's frames step this many seconds
  uint32_t frames = 0;       // > 0: the run quits after this many frames
  std::string outPrefix;     // writes frames as <prefix>NNNNN.tga
  uint32_t outEvery = 60;    // every that many frames (and the last)
  bool sound = true;
  // Loads the track's world and the cars' models for the views; without
  // them the views are empty behind the race display (the race itself is
  // the same). A track whose world does not load is refused, as the game
  // refuses it.
  bool world = true;
  bool timeFrames = false;   // keeps each frame's time split in the result
  // The race display: the "HudFlags" elements shown, the meter (0 analog,
  // 1 digital, 2 none), the driving aid (0 arrows, 1 map, 2 none), and in
  // a playback the overlay shown first (0 results, 1 control bar, 2
  // none, 3 the race display).
  uint32_t hudFlags = 0xFFFFFFFFu;
  uint16_t carMeter = 0, drivingAid = 0;
  uint32_t replayDisplay = 0;
  // A scripted run's in-race menu: the keys pressed one after another
  // while it is open, each a letter: u d l r (up, down, left, right),
  // s select, b back, m the menu key. Spent across restarts; once spent
  // (or empty) the menu goes back to its main page and quits the race.
  std::string menuScript;
  uint32_t cameraAt = 0;  // > 0: a scripted human presses the camera key this many seconds into the race
  // A scripted playback holds the fast-forward key for its first this many
  // seconds (from the countdown's start).
  uint32_t fastForwardSeconds = 0;
};

struct RACEWINDOW_RESULT {
  RACERUN_RESULT race;
  uint32_t frames = 0;
  uint32_t menuFrames = 0;    // frames drawn with the in-race menu open
  uint32_t restarts = 0;      // races run again from the in-race menu
  uint32_t replayOverlayFrames = 0;  // playback frames that drew an overlay
  double seconds = 0.0;         // wall clock of the frames
  std::string lastFrame;        // the last TGA written
  bool scene = false;           // the views showed the race's 3D scene
  std::vector<RACEWINDOW_FRAME_TIME> frameTimes;  // with setup.timeFrames, one per frame
};

// 1 when the race ran (left, finished or played back to its end), 0 with
// a message in *error.
int racewindow_Run(const RACEWINDOW_SETUP& setup, const char* argv0, RACEWINDOW_RESULT* result,
                   std::string* error);
