// kt_race: runs a race of computer cars on a demo track headless, tick by
// tick through the settle steps, the countdown and the race, and prints
// the finishing order with the scheduled and the finish times, the
// retirements and a hash of the final state. More than 8 cars race in two
// heats (the player array holds 8).
//
//   kt_race [--track N] [--reverse] [--laps N] [--cars N] [--seed N] [--trace TICKS]
//           [--hash-only]
//   kt_race --list
//   kt_race --all [--location N] [--laps N] [--seed N]
// --all races 8 cars on every demo track (or every track of one location)
// in both directions and checks each race (every car finishes, distinct
// and credible times, no car stuck for long); it exits with 1 when one
// fails.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Source/g_Log.h"
#include "tools/databuild/DemoDatabases.h"
#include "tools/race/RaceRun.h"

namespace {

int usage() {
  std::fprintf(stderr,
               "usage: kt_race [--track N] [--reverse] [--laps N] [--cars 1..16] [--seed N]\n"
               "               [--trace TICKS] [--hash-only]\n"
               "       kt_race --list\n"
               "       kt_race --all [--location 1..6] [--laps N] [--seed N]\n");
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

// location 0: every location.
int RunAll(RACERUN_SETUP setup, uint32_t location) {
  uint32_t failed = 0, races = 0;
  setup.cars = 8;
  const auto tracks = databuild_DemoTracks();
  for (uint32_t t = 0; t < racerun_TrackCount(); ++t)
    for (const bool reverse : {false, true}) {
      if (location && (t >= tracks.size() || track_Location(&tracks[t]) != location)) continue;
      setup.track = t;
      setup.reverse = reverse;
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
      std::printf("track %2u %-7s %-22s %-7s first %7.2f s last %7.2f s %s\n", t,
                  reverse ? "reverse" : "forward", result.trackName.c_str(),
                  result.circuit ? "circuit" : "stage", first == UINT32_MAX ? 0.0 : first / 1e4,
                  last / 1e4, faults.empty() ? "ok" : "FAILED");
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
  bool hashOnly = false, all = false;
  uint32_t location = 0;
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
      const auto tracks = databuild_DemoTracks();
      for (size_t k = 0; k < tracks.size(); ++k)
        std::printf("%zu location %u track %u %s\n", k, track_Location(&tracks[k]),
                    track_Number(&tracks[k]), (tracks[k].circuitFlags & 1) ? "circuit" : "stage");
      return 0;
    } else if (!std::strcmp(a, "--location")) {
      if (!parseUnsigned(v, LOCATION_COUNT, &location) || location == 0) return usage();
      ++i;
    } else if (!std::strcmp(a, "--track")) {
      if (!parseUnsigned(v, racerun_TrackCount() - 1, &setup.track)) return usage();
      ++i;
    } else if (!std::strcmp(a, "--laps")) {
      if (!parseUnsigned(v, 255, &setup.laps) || setup.laps == 0) return usage();
      ++i;
    } else if (!std::strcmp(a, "--cars")) {
      if (!parseUnsigned(v, 16, &setup.cars) || setup.cars == 0) return usage();
      ++i;
    } else if (!std::strcmp(a, "--trace")) {
      if (!parseUnsigned(v, 1000000, &setup.traceEvery)) return usage();
      ++i;
    } else if (!std::strcmp(a, "--seed")) {
      if (!parseUnsigned(v, 0xFFFFFFFFul, &setup.seed)) return usage();
      ++i;
    } else {
      return usage();
    }
  }
  if (location && !all) return usage();
  if (all) return RunAll(setup, location);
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
