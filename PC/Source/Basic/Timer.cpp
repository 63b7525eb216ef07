#include "PC/Source/Basic/Timer.h"

#include <atomic>
#include <cmath>

#include "Host/Time/HostTime.h"

namespace {

std::atomic<int64_t> g_counterStart{0};
// Bit 32 marks the start as taken (a millisecond count may itself be 0).
std::atomic<uint64_t> g_millisecondStart{0};

double performanceCounterSource() {
  LARGE_INTEGER now, frequency;
  QueryPerformanceCounter(&now);
  QueryPerformanceFrequency(&frequency);
  int64_t start = g_counterStart.load();
  if (start == 0) {
    int64_t expected = 0;
    start = g_counterStart.compare_exchange_strong(expected, now.QuadPart) ? now.QuadPart : expected;
  }
  return double(now.QuadPart - start) / double(frequency.QuadPart);
}

double timeGetTimeSource() {
  const DWORD now = timeGetTime();
  uint64_t start = g_millisecondStart.load();
  if (!(start >> 32)) {
    uint64_t expected = 0;
    const uint64_t mine = (uint64_t{1} << 32) | now;
    start = g_millisecondStart.compare_exchange_strong(expected, mine) ? mine : expected;
  }
  return double(DWORD(now - DWORD(start))) * 0.001;
}

std::atomic<TIMER_SOURCE_FUNCTION> g_source{performanceCounterSource};
std::atomic<uint32_t> g_paused{0};
std::atomic<double> g_offset{0.0};
double g_pauseStart = 0.0;            // source time of the pause; main thread only
std::atomic<double> g_frozen{0.0};    // timer time while paused

TIME_GAME_CLOCK g_gameClock = nullptr;
const float kNormalSpeed = 0.0f;
const double kNormalScale = 1.0;
const float* g_gameSpeed = &kNormalSpeed;
const double* g_timeScale = &kNormalScale;
uint32_t g_frameClock = 0;

int timerClock(uint32_t* clock, int) {
  *clock = time_SecondsToClock(timer_Now());
  return 1;
}

void switchSource(TIMER_SOURCE_FUNCTION next) {
  const TIMER_SOURCE_FUNCTION current = g_source.load();
  if (current == next) return;
  const double before = current();
  const double after = next();
  // Keep timer time where it is, and the pause start in the new source's terms.
  g_offset.store(g_offset.load() + (before - after));
  g_pauseStart += after - before;
  g_source.store(next);
}

}  // namespace

void timer_UsePerformanceCounter() { switchSource(performanceCounterSource); }
void timer_UseTimeGetTime() { switchSource(timeGetTimeSource); }
void timer_UseSource(TIMER_SOURCE_FUNCTION source) {
  switchSource(source ? source : performanceCounterSource);
}

int timer_PauseAll() {
  if (g_paused.load()) return 0;
  const double now = g_source.load()();
  g_pauseStart = now;
  g_frozen.store(now + g_offset.load());
  g_paused.store(1);
  return 1;
}

int timer_ResumeAll() {
  if (!g_paused.load()) return 0;
  const double now = g_source.load()();
  g_offset.store(g_offset.load() + (g_pauseStart - now));
  g_paused.store(0);
  return 1;
}

double timer_Now() {
  if (g_paused.load()) return g_frozen.load();
  return g_source.load()() + g_offset.load();
}

int timer_Reset(TIMER* timer) {
  timer->flags = 0;
  timer->elapsed = 0.0;
  timer->delta = 0.0;
  timer->last = timer_Now();
  return 1;
}

double timer_Update(TIMER* timer) {
  double now = timer_Now();
  // A stopped timer, or any timer during a pause, only moves last: its step
  // is 0. Timer time stands still while paused, so the first update after
  // the resume counts only the time since the resume.
  if ((timer->flags & TIMER_STOPPED) || g_paused.load()) timer->last = now;
  // Rounding across a resume or a source switch may put now a hair before
  // last; a step is never negative.
  if (now < timer->last) now = timer->last;
  timer->delta = now - timer->last;
  timer->last = now;
  timer->elapsed += timer->delta;
  return timer->elapsed;
}

int timer_Start(TIMER* timer) {
  timer->flags &= ~uint32_t{TIMER_STOPPED};
  return 1;
}

void time_SetGameClock(TIME_GAME_CLOCK clock) { g_gameClock = clock; }
void time_SetGameSpeed(const float* speed) { g_gameSpeed = speed ? speed : &kNormalSpeed; }
void time_SetTimeScale(const double* scale) { g_timeScale = scale ? scale : &kNormalScale; }

uint32_t time_SecondsToClock(double seconds) {
  const double units = seconds * 10000.0;
  if (!(units > 0.0)) return 0;
  if (units >= 18446744073709551615.0) return 0xFFFFFFFFu;
  return static_cast<uint32_t>(static_cast<uint64_t>(units));
}

int time_FrameStepGet(double* seconds, uint32_t* ticks) {
  const TIME_GAME_CLOCK readClock = g_gameClock ? g_gameClock : timerClock;
  uint32_t clock;
  if (!readClock(&clock, 1)) return 0;
  for (uint32_t reread = 0;; ++reread) {
    const uint32_t raw = clock - g_frameClock;  // modulo 2^32: a wrap gives the true step
    g_frameClock = clock;
    double step = raw * 0.0001;
    const double speed = *g_gameSpeed;
    if (speed > 0) {
      step = 1.0 / speed;
    } else if (speed < 0) {
      step *= -speed;
    }
    step *= *g_timeScale;
    double units = step * 10000.0;
    if (!(units >= 0.0)) units = 0.0;
    if (units < TIME_STEP_TICKS_MAX + 1) {
      *seconds = step;
      *ticks = static_cast<uint32_t>(units);
      return 1;
    }
    if (reread == TIME_STEP_REREADS_MAX) {
      *seconds = TIME_STEP_TICKS_MAX * 0.0001;
      *ticks = TIME_STEP_TICKS_MAX;
      return 1;
    }
    if (!readClock(&clock, 0)) return 0;
  }
}
