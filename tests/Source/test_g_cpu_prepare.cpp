// The computer cars' step preparations on worker threads: races are the
// same, second by second, for every number of workers, also when the
// workers are changed between races. The thread sanitizer runs this too.
#include "Source/g_cpu_prepare.h"

#include <gtest/gtest.h>

#include <string>

#include "PC/Source/Main/main_Databases.h"
#include "tools/databuild/DemoDatabases.h"
#include "tools/race/RaceRun.h"

namespace {

// The first circuit or the first stage of the demo catalogue.
uint32_t FirstOf(bool circuit) {
  for (uint32_t i = 0; i < databuild_DemoTrackCount(); ++i)
    if (((databuild_DemoTrack(i).circuitFlags & 1) != 0) == circuit) return i;
  ADD_FAILURE() << "no such track";
  return 0;
}

// The first 15 s of a race, while the field is still a pack: the state
// hash of every second.
RACERUN_RESULT RaceOf(uint32_t track, uint32_t workers) {
  RACERUN_SETUP setup;
  setup.track = track;
  setup.laps = 1;
  setup.traceEvery = 160;
  setup.stepWorkers = workers;
  RACERUN_RESULT r;
  std::string error;
  RACERUN_SESSION* race = racerun_Begin(setup, &error);
  EXPECT_NE(race, nullptr) << error;
  if (!race) return r;
  EXPECT_EQ(cpu_PrepareWorkers(), workers);
  EXPECT_EQ(racerun_Ticks(race, 160 * 15), 160u * 15u);
  racerun_End(race, &r);
  return r;
}

TEST(CpuPrepare, RacesAreTheSameForEveryNumberOfStepWorkers) {
  for (const bool circuit : {true, false}) {
    const uint32_t track = FirstOf(circuit);
    const RACERUN_RESULT alone = RaceOf(track, 0);
    ASSERT_EQ(alone.trace.size(), 15u);
    for (const uint32_t workers : {3u, 1u}) {
      const RACERUN_RESULT r = RaceOf(track, workers);
      ASSERT_EQ(r.trace.size(), alone.trace.size());
      for (size_t k = 0; k < r.trace.size(); ++k)
        ASSERT_EQ(r.trace[k], alone.trace[k]) << workers << " workers, track " << track << ", second " << k;
    }
    // The session lets its workers go.
    EXPECT_EQ(cpu_PrepareWorkers(), 0u);
  }
}

}  // namespace
