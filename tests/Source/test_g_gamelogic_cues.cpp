/*
 * Checks that the finish cue sounds once, and for the car being watched rather than for the car
 * that owns the view.
 */
#include "Source/g_gamelogic_cues.h"

#include <gtest/gtest.h>

#include <vector>

#include "Source/g_draw_volume.h"
#include "Source/g_gamelogic.h"
#include "Source/g_gamelogic_services.h"
#include "Source/g_gamelogic_sound.h"
#include "Source/g_main.h"
#include "Source/g_script.h"
#include "Source/g_view.h"

namespace {
// The sound hook is a lambda without captures, so what it hears has to go into globals.
std::vector<uint32_t> g_samples;
std::vector<float> g_volumes;
}  // namespace

TEST(RaceCues, OnlyWatchedFinishedCarsOnce) {
  CAR cars[3] = {};
  GAME_VIEW view{};
  cars[0].controller = CAR_HUMAN;
  // The view follows car 0, but the watched car is taken from car 0's own watchedCar. All three
  // cars are finished below, so being watched is what singles out car 2.
  cars[0].watchedCar = 2;  // the human's view watches car 2
  view.camera.followed = &cars[0];
  game_Globals.players = cars;
  game_CarCount = 3;
  game_Globals.viewCount = 1;
  game_Globals.views[0] = &view;
  // Later than the cars' finish time of 50000, so the finishes already lie in the past.
  game_Globals.raceTime = 100000;
  for (CAR& c : cars) {
    c.progress.flags = PROGRESS_FLAG_FINISHED;
    c.progress.currentTime = 50000;
  }
  event_State.volumeTargets[EVENT_VOLUME_SPEECH] = 0.75f;
  const GAME_SOUND_HOOKS hooks{[](uint32_t, uint32_t s, float v) {
                                 g_samples.push_back(s);
                                 g_volumes.push_back(v);
                               },
                               nullptr, nullptr};
  game_SoundHooksSet(&hooks);
  // The second call must stay silent: the first has set PROGRESS_FLAG_FINISH_CUE on car 2.
  EXPECT_EQ(game_RaceCues(), 1);
  EXPECT_EQ(game_RaceCues(), 1);
  ASSERT_EQ(g_samples.size(), 1u);  // car 2 only, and once
  EXPECT_GE(g_samples[0], uint32_t(RACE_FINISH_CUE_BASE));
  EXPECT_EQ(g_volumes[0], 0.75f);
  EXPECT_TRUE(cars[2].progress.flags & PROGRESS_FLAG_FINISH_CUE);
  EXPECT_FALSE(cars[0].progress.flags & PROGRESS_FLAG_FINISH_CUE);
  game_SoundHooksSet(nullptr);
  game_Globals.players = nullptr;
  game_CarCount = 0;
  game_Globals.viewCount = 0;
  game_Globals.views[0] = nullptr;
  game_Globals.raceTime = 0;
}
