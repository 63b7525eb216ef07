// What the race frame shows of the race's end and the checkpoints: the
// seconds left before the deadline or the time limit, the checkpoint sound
// of a view's watched car, and when its finish banner started.
#pragma once

#include <cstdint>

#include "Source/g_gamelogic.h"
#include "Source/g_main.h"

struct CAR;

enum : uint32_t { RACE_SAMPLE_CHECKPOINT = 150 };

// Seconds left (whole, 160 ticks each) for tick counter tick: the smaller
// of those to the deadline (0 none) and to the time limit, each counted
// only when it lies less than 4800 ticks ahead; 0 once passed; -1 when
// neither is near.
int32_t game_DeadlineSeconds(uint32_t tick, uint32_t deadline);

// What a view remembers of its watched car between frames.
struct RACE_VIEW_MARKS {
  uint32_t checkpointTime;  // of the last checkpoint sound
  uint32_t finishTime;      // of the last finish seen
};
extern RACE_VIEW_MARKS game_ViewMarks[GAME_VIEW_COUNT];
// The race time at which each car's finish banner started.
extern uint32_t game_BannerStart[GAME_MAX_CARS];
// Clears the marks and the banner starts (a race's start).
void game_ViewMarksReset();

// True when the checkpoint sound (150, at half the speech volume) is due:
// the car shows a checkpoint whose time differs from the one remembered,
// which is remembered.
bool game_CheckpointCue(RACE_VIEW_MARKS* marks, const CAR& car);

// For a finished car (car index i): the race time elapsed since its
// finish banner started, the start taken as now when the view sees a
// finish time it has not remembered; -1 for a car that has not finished.
int64_t game_FinishBannerTime(RACE_VIEW_MARKS* marks, const CAR& car, uint32_t i, uint32_t raceTime);
