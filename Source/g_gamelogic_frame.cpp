// The race frame's deadline seconds, checkpoint sound and finish banner.
#include "Source/g_gamelogic_frame.h"

#include "Source/g_gamelogic.h"
#include "Source/g_gamelogic_run.h"

// Derives a view's race-end countdown, checkpoint sound cue and finish banner age from tick counts
// and a car's progress record. The cue and the banner compare the car's times with the marks
// passed in and overwrite them, so a repeated call with the same marks gives no second cue.
RACE_VIEW_MARKS game_ViewMarks[GAME_VIEW_COUNT];
uint32_t game_BannerStart[GAME_MAX_CARS];

int32_t game_DeadlineSeconds(uint32_t tick, uint32_t deadline) {
  // Signed: during the fade after the deadline the counter passes it.
  const int64_t toDeadline = int64_t(deadline) - int64_t(tick);
  const int64_t toLimit = int64_t(RACE_TIME_LIMIT_TICKS) - int64_t(tick);
  const bool nearDeadline = deadline != 0 && toDeadline < RACE_FIRST_FINISH_TICKS;
  const bool nearLimit = toLimit < RACE_FIRST_FINISH_TICKS;
  if (!nearDeadline && !nearLimit) return -1;
  // With 480 ticks to the deadline and the limit further off, 480 / 160 gives 3; one tick later
  // 479 gives 2.
  int64_t left = nearDeadline ? toDeadline : toLimit;
  if (nearDeadline && nearLimit && toLimit < left) left = toLimit;
  if (left < 0) left = 0;
  return static_cast<int32_t>(left / RACE_TICKS_PER_SECOND);
}

void game_ViewMarksReset() {
  for (RACE_VIEW_MARKS& m : game_ViewMarks) m = RACE_VIEW_MARKS{};
  for (uint32_t& s : game_BannerStart) s = 0;
}

bool game_CheckpointCue(RACE_VIEW_MARKS* marks, const CAR& car) {
  const RACE_PROGRESS& p = car.progress;
  if (p.displayedCheckpoint == -1 || p.checkpointTime == marks->checkpointTime) return false;
  marks->checkpointTime = p.checkpointTime;
  return true;
}

int64_t game_FinishBannerTime(RACE_VIEW_MARKS* marks, const CAR& car, uint32_t i, uint32_t raceTime) {
  if (!(car.progress.flags & PROGRESS_FLAG_FINISHED) || i >= GAME_MAX_CARS) return -1;
  // A finished car's currentTime stands still, so this branch runs once per finish for these
  // marks.
  if (car.progress.currentTime != marks->finishTime) {
    marks->finishTime = car.progress.currentTime;
    game_BannerStart[i] = raceTime;
  }
  return int64_t(raceTime) - int64_t(game_BannerStart[i]);
}
