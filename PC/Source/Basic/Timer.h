// The time source, the global pause, TIMER records and the frame step.
//
// All time comes from one switchable source returning seconds since its own
// first call: the performance counter (the default) or the millisecond timer.
// Timer time is source time plus an offset; pausing freezes timer time at the
// moment of the pause and resuming moves the offset so that timer time goes
// on from that moment: a paused interval never shows in any timer, and no
// timer steps backwards, whenever it is updated.
//
// Threads: the main thread pauses, resumes and switches the source (once, at
// start-up); the CD loop and loader threads update TIMER records of their own.
// The pause state and the offset are atomic; each source takes its start
// value with one atomic exchange.
#pragma once

#include <cstdint>

enum { TIMER_STOPPED = 1 };  // flags bit 0: the timer does not advance

// A plain record owned by its user; each thread uses its own. Kept with its
// natural alignment (it lives only in memory).
struct TIMER {
  uint32_t flags;
  double elapsed;  // seconds since the last reset
  double delta;    // seconds added by the last update
  double last;     // timer time of the last reset or update
};

// Seconds since the source's first call.
typedef double (*TIMER_SOURCE_FUNCTION)();

// Select the source. Switching carries the offset over, so timer time goes on
// without a jump.
void timer_UsePerformanceCounter();
void timer_UseTimeGetTime();
// Any other source (tests use scripted ones); null selects the performance
// counter.
void timer_UseSource(TIMER_SOURCE_FUNCTION source);

// 0 when already paused / not paused; else 1.
int timer_PauseAll();
int timer_ResumeAll();
// The current timer time in seconds (source time plus offset; frozen while
// paused).
double timer_Now();

// Clears flags, elapsed and delta and sets last to now. Returns 1.
int timer_Reset(TIMER* timer);
// Advances the timer by the timer time since its last update and returns its
// elapsed seconds. A stopped timer, and every timer during a pause, only
// moves last (a step of 0).
double timer_Update(TIMER* timer);
// Clears the stopped bit. Returns 1.
int timer_Start(TIMER* timer);

// ---- The frame step.
//
// The game clock counts 0.1 ms units in a u32. The reader is a hook so that
// the game's platform clock plugs in; countFrame is 1 for the first read of a
// frame step and 0 for the re-reads after a dropped step, so that the
// reader's frame-rate figures count each frame once. Returns 1, or 0 when the
// clock cannot be read. Without a hook the game clock is the timer time.
typedef int (*TIME_GAME_CLOCK)(uint32_t* clock, int countFrame);
void time_SetGameClock(TIME_GAME_CLOCK clock);

// Where the game keeps its game speed (f32; 0 normal, > 0 a fixed frame rate,
// < 0 a factor on real time, "50%" being stored as -0.5) and its replay time
// scale (f64; 1.0, 0.5 slow, 3.0 fast). Null restores 0 and 1.0.
void time_SetGameSpeed(const float* speed);
void time_SetTimeScale(const double* scale);

// Seconds to game clock units (x 10000), wrapping modulo 2^32 like the clock
// itself; negative and NaN give 0.
uint32_t time_SecondsToClock(double seconds);

constexpr uint32_t TIME_STEP_TICKS_MAX = 6250;  // longest accepted step: 0.625 s
constexpr uint32_t TIME_STEP_REREADS_MAX = 100;

// The step of the game clock since the previous call, in seconds and in
// 0.1 ms ticks, after the game speed and the replay time scale. A step longer
// than 6250 ticks is dropped and the clock read again, so only the time since
// that read counts. A fixed rate whose every step is too long (below 1.6
// frames per second, or below 4.8 with the fast replay scale) can never
// pass: after 100 re-reads the step is cut to 6250 ticks (0.625 s) instead of
// waiting for ever; the command line should refuse such rates. Returns 1, or
// 0 when the clock cannot be read (nothing is written then).
int time_FrameStepGet(double* seconds, uint32_t* ticks);
