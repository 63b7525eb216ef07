#include "Source/g_gamelogic_frame.h"

#include <gtest/gtest.h>

#include "Source/g_gamelogic.h"

TEST(RaceFrame, DeadlineSeconds) {
  struct Case {
    uint32_t tick, deadline;
    int32_t seconds;
  };
  const Case cases[] = {
      {20000, 0, -1},                  // no deadline, the limit far
      {20000, 24800, -1},              // 4800 ahead: not yet
      {20001, 24800, 29},              // 4799 ticks: 29 s
      {24000, 24800, 5},
      {24800, 24800, 0},
      {24803, 24800, 0},               // passed during the last fade: 0, not a wrapped count
      {284160, 0, -1},                 // the limit 4800 ahead
      {284161, 0, 29},
      {288800, 0, 1},
      {289000, 0, 0},
      {285000, 288000, 18},            // both near: the deadline is sooner
      {285000, 290000, 24},            // both near: the limit is sooner
      {285000, 300000, 24},            // the deadline far: the limit
  };
  for (const Case& c : cases)
    EXPECT_EQ(game_DeadlineSeconds(c.tick, c.deadline), c.seconds) << c.tick << " " << c.deadline;
}

TEST(RaceFrame, CheckpointSoundOncePerCheckpointTime) {
  game_ViewMarksReset();
  CAR car{};
  car.progress.displayedCheckpoint = -1;
  car.progress.checkpointTime = 500;
  EXPECT_FALSE(game_CheckpointCue(&game_ViewMarks[0], car));  // none shown
  car.progress.displayedCheckpoint = 1;
  EXPECT_TRUE(game_CheckpointCue(&game_ViewMarks[0], car));
  EXPECT_FALSE(game_CheckpointCue(&game_ViewMarks[0], car));  // the same time again
  EXPECT_TRUE(game_CheckpointCue(&game_ViewMarks[1], car));   // another view hears it too
  car.progress.checkpointTime = 900;
  EXPECT_TRUE(game_CheckpointCue(&game_ViewMarks[0], car));
  game_ViewMarksReset();
  car.progress.checkpointTime = 0;
  EXPECT_FALSE(game_CheckpointCue(&game_ViewMarks[0], car));
}

TEST(RaceFrame, FinishBannerStartsAtTheFirstFrameSeen) {
  game_ViewMarksReset();
  CAR car{};
  car.progress.currentTime = 1200;
  EXPECT_EQ(game_FinishBannerTime(&game_ViewMarks[0], car, 3, 50000), -1);  // not finished
  car.progress.flags |= PROGRESS_FLAG_FINISHED;
  EXPECT_EQ(game_FinishBannerTime(&game_ViewMarks[0], car, 3, 60000), 0);
  EXPECT_EQ(game_BannerStart[3], 60000u);
  EXPECT_EQ(game_FinishBannerTime(&game_ViewMarks[0], car, 3, 64000), 4000);
  // A second view seeing the finish later starts the car's banner again.
  EXPECT_EQ(game_FinishBannerTime(&game_ViewMarks[1], car, 3, 70000), 0);
  EXPECT_EQ(game_FinishBannerTime(&game_ViewMarks[0], car, 3, 71000), 1000);
  EXPECT_EQ(game_FinishBannerTime(&game_ViewMarks[0], car, 99, 71000), -1);  // no such car
  game_ViewMarksReset();
}
