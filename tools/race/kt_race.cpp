// kt_race: runs a race of computer cars on a demo track headless, tick by
// tick through the settle steps, the countdown and the race, and prints
// the finishing order with the scheduled and the finish times, the
// retirements and a hash of the final state. More than 8 cars race in two
// heats (the player array holds 8).
//
//   kt_race [--track N] [--reverse] [--laps N] [--cars N] [--seed N] [--trace TICKS]
//           [--hash-only]
//   kt_race --list
//   kt_race --all [--location N] [--laps N] [--cars N] [--seeds S,S,...] [--part K/M]
//   kt_race ... --sound race.wav [--listener N] [--seconds S] [--driver NAME]
//   kt_race ... --data PACKAGE
//   kt_race --human [--humans 1..4] [--views 1|2|4] [--track N] [--reverse] [--laps N]
//           [--cars N] [--size WxH] [--replay-file FILE] [--no-sound] [--data-root DIR]
//   kt_race --replay [--replay-file FILE] [--views 1|2|4] [--size WxH] ...
//   kt_race --demo [--track N] [--reverse] [--cars N] [--size WxH] ...
//   (window runs) [--script SECONDS] [--frames N] [--out PREFIX] [--every N]
//           [--hud-flags N] [--meter 0..2] [--aid 0..2] [--overlay 0..3]
//           [--menu-keys KEYS] [--camera-at SECONDS]
// --human drives a race in a window: the first human on the keyboard
// (arrows steer, throttle and brake; left Ctrl handbrake; S and A shift
// up and down; Escape opens the in-race menu, which pauses the race:
// continue, restart, quit and the settings pages), further humans on the attached pads and
// wheels; the computer cars fill the grid. The humans' input is recorded
// into the replay file (kt_race.KC, with the state of every tick beside it
// in kt_race.KC.ticks); --replay plays it back in the window and stops at
// the first tick that differs. --demo runs the built-in demo: computer
// cars for 30 s of racing behind the demo caption. --script drives the humans by a fixed
// script and leaves after SECONDS of racing (for runs without a desktop,
// SDL_VIDEODRIVER=dummy); --frames quits after N frames; --out writes
// every N-th frame (--every, 60) as PREFIXnnnnn.tga. --hud-flags, --meter
// and --aid choose the race display's elements ("HudFlags" bits, the
// meter, the driving aid), --overlay the playback's first overlay;
// --menu-keys gives a scripted run's keys in the in-race menu (u d l r s b
// m; then it quits) and --camera-at the second of racing at which the
// script changes the camera. Each view shows the
// race in 3D behind its human's car as the game draws it (F2 / F1 the
// next / previous camera mode); a track whose world does not load is
// refused.
//   kt_race --view [--light 0..3] [--views 1|2|4] [--camera 0..12] [--window] [--size WxH]
//               [--frames N --out DIR [--stride K]]
// The races read the catalogues and the track files from the main package
// (--data, else the demo data of the build tree) through the game's
// loaders.
// --sound writes the race's sound heard from behind the leading car (or car
// N) as a WAV file, through the game audio and the null sound output: the
// countdown, then S seconds of race, with the co-driver from the English
// language pack beside the data, through the sound driver NAME (its list
// name or ds, ds3d, a12, a20, eax, none; "Direct Sound" by default).
// --all races a field (8 cars unless --cars) on every demo track (or every
// track of one location) in both directions and checks each race (every
// car finishes, distinct and credible times, no car stuck for long, no
// finished car off the map); it exits with 1 when one fails. The races
// take the seeds in turn (--seed N is one seed); --part K/M runs every
// M-th race from the K-th (1..M), so one matrix can be shared out.
// --view shows the race on the whole screen (or in a window) until Escape,
// C cycling the camera mode, each view following one of the first cars;
// with --frames it runs headless for N frames of 1/60 s and writes every
// K-th as DIR/frame_NNNN.tga.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Source/g_Log.h"
#include "tools/race/RaceRun.h"
#include "tools/race/RaceSound.h"
#include "tools/race/RaceViewRun.h"
#include "tools/race/RaceWindow.h"

namespace {

int usage() {
  std::fprintf(stderr,
               "usage: kt_race [--track N] [--reverse] [--laps N] [--cars 1..16] [--seed N]\n"
               "               [--trace TICKS] [--hash-only] [--step-workers 0..7]\n"
               "       kt_race --list\n"
               "       kt_race --all [--location 1..6] [--laps N] [--cars 1..16]\n"
               "               [--seed N | --seeds N,N,...] [--part K/M]\n"
               "       kt_race ... --sound FILE.wav [--listener N] [--seconds S] [--driver NAME]\n"
               "       kt_race ... --data PACKAGE\n"
               "       kt_race --human [--humans 1..4] [--views 1|2|4] [--size WxH] [--replay-file FILE]\n"
               "               [--no-sound] [--data-root DIR] [--script SECONDS] [--frames N]\n"
               "               [--out PREFIX] [--every N] [--hud-flags N] [--meter 0..2] [--aid 0..2]\n"
               "               [--overlay 0..3] [--menu-keys KEYS] [--camera-at SECONDS]\n"
               "       kt_race --replay [--replay-file FILE] [--views 1|2|4] [--size WxH] ...\n"
               "       kt_race --demo [--track N] [--reverse] [--cars N] [--size WxH] ...\n"

               "       kt_race --view [--light 0..3] [--views 1|2|4] [--camera 0..12] [--window] [--size WxH]\n"
               "               [--frames N --out DIR [--stride K]]\n");
  return 2;
}

int printLine(const char* line) {
  if (*line) std::fprintf(stderr, "%s\n", line);
  return 1;
}

bool parseUnsigned(const char* s, unsigned long max, uint32_t* out) {
  if (!s || !*s) return false;
  char* end = nullptr;
  const unsigned long v = std::strtoul(s, &end, 10);
  if (*end || v > max || s[0] == '-') return false;
  *out = static_cast<uint32_t>(v);
  return true;
}

// A list of seeds "a,b,c" (at least one).
bool parseSeeds(const char* s, std::vector<uint32_t>* out) {
  out->clear();
  std::string text = s ? s : "";
  size_t at = 0;
  while (at <= text.size()) {
    const size_t comma = std::min(text.find(',', at), text.size());
    uint32_t v = 0;
    if (!parseUnsigned(text.substr(at, comma - at).c_str(), 0xFFFFFFFFul, &v)) return false;
    out->push_back(v);
    at = comma + 1;
  }
  return !out->empty();
}

// "K/M" with 1 <= K <= M.
bool parsePart(const char* s, uint32_t* k, uint32_t* m) {
  const char* slash = s ? std::strchr(s, '/') : nullptr;
  if (!slash) return false;
  const std::string first(s, slash);
  return parseUnsigned(first.c_str(), 1000, k) && parseUnsigned(slash + 1, 1000, m) && *k >= 1 &&
         *k <= *m;
}

// location 0: every location. The races, in track order and forward
// before reverse, take the seeds in turn; part k of m runs races k, k + m,
// k + 2m ... (counted from 1).
int RunAll(RACERUN_SETUP setup, uint32_t location, const std::vector<uint32_t>& seeds,
           uint32_t part, uint32_t parts) {
  uint32_t failed = 0, races = 0, index = 0;
  const auto tracks = racerun_Tracks(setup.package);
  for (uint32_t t = 0; t < tracks.size(); ++t)
    for (const bool reverse : {false, true}) {
      if (location && (t >= tracks.size() || track_Location(&tracks[t]) != location)) continue;
      const uint32_t k = index++;
      if (k % parts != part - 1) continue;
      setup.track = t;
      setup.reverse = reverse;
      setup.seed = seeds[k % seeds.size()];
      RACERUN_RESULT result;
      std::string error;
      ++races;
      if (!racerun_Run(setup, &result, &error)) {
        std::printf("track %u %s: %s\n", t, reverse ? "reverse" : "forward", error.c_str());
        ++failed;
        continue;
      }
      const std::string faults = racerun_Check(result);
      uint32_t first = UINT32_MAX, last = 0;
      for (const RACERUN_CAR& c : result.cars)
        if (c.finished) {
          first = std::min(first, c.finishTime);
          last = std::max(last, c.finishTime);
        }
      std::printf("track %2u %-7s %-22s %-7s seed %-3u cars %-2u first %7.2f s last %7.2f s %s\n", t,
                  reverse ? "reverse" : "forward", result.trackName.c_str(),
                  result.circuit ? "circuit" : "stage", setup.seed, setup.cars,
                  first == UINT32_MAX ? 0.0 : first / 1e4, last / 1e4, faults.empty() ? "ok" : "FAILED");
      if (!faults.empty()) {
        ++failed;
        std::fputs(faults.c_str(), stdout);
      }
    }
  std::printf("%u of %u races passed\n", races - failed, races);
  return failed ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  log_SetHook(printLine);
  RACERUN_SETUP setup;
  RACESOUND_SETUP sound;
  bool hashOnly = false, all = false, carsGiven = false;
  uint32_t location = 0, part = 1, parts = 1;
  std::vector<uint32_t> seeds;
  bool list = false, view = false;
  RACEVIEW_RUN viewRun;
  RACEWINDOW_SETUP window;
  bool windowed = false;
  for (int i = 1; i < argc; ++i) {
    const char* a = argv[i];
    const char* v = i + 1 < argc ? argv[i + 1] : nullptr;
    if (!std::strcmp(a, "--reverse")) {
      setup.reverse = true;
    } else if (!std::strcmp(a, "--hash-only")) {
      hashOnly = true;
    } else if (!std::strcmp(a, "--all")) {
      all = true;
    } else if (!std::strcmp(a, "--list")) {
      list = true;
    } else if (!std::strcmp(a, "--location")) {
      if (!parseUnsigned(v, LOCATION_COUNT, &location) || location == 0) return usage();
      ++i;
    } else if (!std::strcmp(a, "--track")) {
      if (!parseUnsigned(v, 0xFFFF, &setup.track)) return usage();
      ++i;
    } else if (!std::strcmp(a, "--laps")) {
      if (!parseUnsigned(v, 255, &setup.laps) || setup.laps == 0) return usage();
      ++i;
    } else if (!std::strcmp(a, "--step-workers")) {
      if (!parseUnsigned(v, 7, &setup.stepWorkers)) return usage();
      ++i;
    } else if (!std::strcmp(a, "--cars")) {
      if (!parseUnsigned(v, 16, &setup.cars) || setup.cars == 0) return usage();
      carsGiven = true;
      ++i;
    } else if (!std::strcmp(a, "--seeds")) {
      if (!parseSeeds(v, &seeds)) return usage();
      ++i;
    } else if (!std::strcmp(a, "--part")) {
      if (!parsePart(v, &part, &parts)) return usage();
      ++i;
    } else if (!std::strcmp(a, "--trace")) {
      if (!parseUnsigned(v, 1000000, &setup.traceEvery)) return usage();
      ++i;
    } else if (!std::strcmp(a, "--sound") && v) {
      sound.wavPath = v;
      ++i;
    } else if (!std::strcmp(a, "--driver") && v) {
      sound.driver = v;
      ++i;
    } else if (!std::strcmp(a, "--data") && v) {
      setup.package = v;
      sound.package = v;
      ++i;
    } else if (!std::strcmp(a, "--listener")) {
      uint32_t n = 0;
      if (!parseUnsigned(v, 7, &n)) return usage();
      sound.listener = int32_t(n);
      ++i;
    } else if (!std::strcmp(a, "--seconds")) {
      uint32_t n = 0;
      if (!parseUnsigned(v, 3600, &n) || n == 0) return usage();
      sound.seconds = float(n);
      ++i;
    } else if (!std::strcmp(a, "--human")) {
      windowed = true;
      if (setup.humans == 0) setup.humans = 1;
    } else if (!std::strcmp(a, "--humans")) {
      if (!parseUnsigned(v, 4, &setup.humans) || setup.humans == 0) return usage();
      windowed = true;
      ++i;
    } else if (!std::strcmp(a, "--replay")) {
      windowed = true;
      window.playback = true;
    } else if (!std::strcmp(a, "--demo")) {
      windowed = true;
      window.demo = true;
    } else if (!std::strcmp(a, "--views")) {
      if (!parseUnsigned(v, 4, &window.views) || window.views == 0 || window.views == 3) return usage();
      viewRun.view.views = window.views;
      ++i;
    } else if (!std::strcmp(a, "--size") && v) {
      unsigned w = 0, h = 0;
      char tail = 0;
      if (std::sscanf(v, "%ux%u%c", &w, &h, &tail) != 2 || w < 320 || h < 240 || w > 7680 || h > 4320)
        return usage();
      window.width = w;
      window.height = h;
      viewRun.view.width = w;
      viewRun.view.height = h;
      ++i;
    } else if (!std::strcmp(a, "--replay-file") && v) {
      window.replayPath = v;
      ++i;
    } else if (!std::strcmp(a, "--data-root") && v) {
      window.dataRoot = v;
      ++i;
    } else if (!std::strcmp(a, "--no-sound")) {
      window.sound = false;
    } else if (!std::strcmp(a, "--script")) {
      if (!parseUnsigned(v, 3600, &window.scriptSeconds)) return usage();
      window.script = true;
      ++i;
    } else if (!std::strcmp(a, "--frames")) {
      if (!parseUnsigned(v, 100000000, &window.frames) || window.frames == 0) return usage();
      viewRun.frames = window.frames;
      ++i;
    } else if (!std::strcmp(a, "--out") && v) {
      window.outPrefix = v;
      viewRun.out = v;
      ++i;
    } else if (!std::strcmp(a, "--view")) {
      view = true;
    } else if (!std::strcmp(a, "--window")) {
      viewRun.window = true;
    } else if (!std::strcmp(a, "--light")) {
      if (!parseUnsigned(v, 3, &viewRun.view.light)) return usage();
      ++i;
    } else if (!std::strcmp(a, "--camera")) {
      if (!parseUnsigned(v, 12, &viewRun.view.cameraMode)) return usage();
      ++i;
    } else if (!std::strcmp(a, "--stride")) {
      if (!parseUnsigned(v, 1000000, &viewRun.stride) || viewRun.stride == 0) return usage();
      ++i;
    } else if (!std::strcmp(a, "--every")) {
      if (!parseUnsigned(v, 1000000, &window.outEvery) || window.outEvery == 0) return usage();
      ++i;
    } else if (!std::strcmp(a, "--hud-flags")) {
      if (!parseUnsigned(v, 0xFFFFFFFFul, &window.hudFlags)) return usage();
      ++i;
    } else if (!std::strcmp(a, "--meter")) {
      uint32_t m = 0;
      if (!parseUnsigned(v, 2, &m)) return usage();
      window.carMeter = uint16_t(m);
      ++i;
    } else if (!std::strcmp(a, "--aid")) {
      uint32_t m = 0;
      if (!parseUnsigned(v, 2, &m)) return usage();
      window.drivingAid = uint16_t(m);
      ++i;
    } else if (!std::strcmp(a, "--overlay")) {
      if (!parseUnsigned(v, 3, &window.replayDisplay)) return usage();
      ++i;
    } else if (!std::strcmp(a, "--menu-keys") && v) {
      window.menuScript = v;
      ++i;
    } else if (!std::strcmp(a, "--camera-at")) {
      if (!parseUnsigned(v, 3600, &window.cameraAt)) return usage();
      ++i;
    } else if (!std::strcmp(a, "--seed")) {
      if (!parseUnsigned(v, 0xFFFFFFFFul, &setup.seed)) return usage();
      ++i;
    } else {
      return usage();
    }
  }
  if (list) {
    const auto tracks = racerun_Tracks(setup.package);
    if (tracks.empty()) {
      std::fprintf(stderr, "kt_race: no track catalogue in the data package\n");
      return 1;
    }
    for (size_t k = 0; k < tracks.size(); ++k)
      std::printf("%zu location %u track %u %s\n", k, track_Location(&tracks[k]),
                  track_Number(&tracks[k]), (tracks[k].circuitFlags & 1) ? "circuit" : "stage");
    return 0;
  }
  if ((location || !seeds.empty() || parts > 1) && !all) return usage();
  if (view) {
    if (all || windowed || !sound.wavPath.empty() || (!viewRun.out.empty() && !viewRun.frames)) return usage();
    std::string error;
    if (!raceview_Run(setup, viewRun, &error)) {
      std::fprintf(stderr, "kt_race: %s\n", error.c_str());
      return 1;
    }
    return 0;
  }
  if (windowed) {
    if (all || !sound.wavPath.empty() || (window.demo && (setup.humans || window.playback))) return usage();
    if (!carsGiven) setup.cars = 8;
    if (setup.humans > setup.cars) setup.cars = setup.humans;
    window.race = setup;
    RACEWINDOW_RESULT result;
    std::string error;
    if (!racewindow_Run(window, argv[0], &result, &error)) {
      std::fprintf(stderr, "kt_race: %s\n", error.c_str());
      return 1;
    }
    std::fputs(racerun_Format(result.race.raced, result.race).c_str(), stdout);
    std::printf("%u frames in %.1f s (%.0f frames a second)%s%s\n", result.frames, result.seconds,
                result.seconds > 0 ? result.frames / result.seconds : 0.0,
                result.lastFrame.empty() ? "" : ", last frame written ", result.lastFrame.c_str());
    if (result.menuFrames || result.restarts)
      std::printf("in-race menu open for %u frames, %u restart%s\n", result.menuFrames, result.restarts,
                  result.restarts == 1 ? "" : "s");
    if (window.playback) std::printf("replay overlay shown in %u frames\n", result.replayOverlayFrames);
    if (window.demo) return 0;
    if (!window.playback) {
      if (result.race.replayUnwritten)
        std::printf("replay: not written, %s cannot be written\n", window.replayPath.c_str());
      else
        std::printf("replay: %s (kt_race --replay plays it back)\n", window.replayPath.c_str());
      return 0;
    }
    std::printf("%s\n", racerun_PlaybackCheck(result.race).c_str());
    if (result.race.firstDifferentTick) return 1;
    return 0;
  }
  if (all) {
    if (!carsGiven) setup.cars = 8;
    if (seeds.empty()) seeds.push_back(setup.seed);
    return RunAll(setup, location, seeds, part, parts);
  }
  if (!sound.driver.empty() && sound.wavPath.empty()) return usage();
  if (!sound.wavPath.empty()) {
    if (sound.package.empty()) sound.package = racerun_DefaultPackage();
    // The sound's package is the main one for the whole run, the race's
    // files included.
    setup.package.clear();
    std::string error;
    if (!racesound_Render(setup, sound, &error)) {
      std::fprintf(stderr, "kt_race: %s\n", error.c_str());
      return 1;
    }
    return 0;
  }
  RACERUN_RESULT result;
  std::string error;
  if (!racerun_Run(setup, &result, &error)) {
    std::fprintf(stderr, "kt_race: %s\n", error.c_str());
    return 1;
  }
  if (hashOnly)
    std::printf("%016llx\n", static_cast<unsigned long long>(result.hash));
  else
    std::fputs(racerun_Format(setup, result).c_str(), stdout);
  return 0;
}
