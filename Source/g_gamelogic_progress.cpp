// Race progress along the collision map's segments: checkpoints, laps, lap
// times, wrong way and the finish of each car, the span each frame covered,
// and the running order of all cars.
#include <algorithm>
#include <cstring>

#include "Source/g_Log.h"
#include "Source/g_gamelogic.h"
#include "Source/g_main.h"

namespace {

// Segments a wrong-way step or a lap must cover: three quarters of a lap.
int32_t LapThreshold(uint32_t n) { return static_cast<int32_t>(3 * int64_t(n) / 4); }

// Whether trigger lies in the segments [start, end), counting past the
// wrap at N: the end may exceed N while triggers lie in [0, N).
bool Crossed(uint32_t trigger, int32_t start, int32_t end, uint32_t n) {
  const int64_t m = n;
  int64_t from = int64_t(trigger) - start;
  // Both in [0, n) (the usual case): one wrap instead of two divisions.
  if (trigger < n && start >= 0 && int64_t(start) < m) {
    if (from < 0) from += m;
  } else {
    from = (from % m + m) % m;
  }
  return from < int64_t(end) - start;
}

// The trigger segment of checkpoint segment c (< n): the one before it
// along the driving direction, (c + n - 1) % n, or (2n - 2 - c) % n in
// reverse.
uint32_t Before(uint32_t c, uint32_t n, bool reverse) {
  if (n >= (1u << 30)) return reverse ? (2 * n - 2 - c) % n : (c + n - 1) % n;
  if (reverse) {
    const uint32_t v = 2 * n - 2 - c;
    return v >= n ? v - n : v;
  }
  return c == 0 ? n - 1 : c - 1;
}

enum LineResult { LINE_NO_LAP, LINE_LAP, LINE_FINISHED };

// The lap line: completes the lap when the car has covered most of it.
LineResult LineCrossed(RACE_PROGRESS* p, uint32_t t) {
  LineResult result = LINE_NO_LAP;
  if (p->covered >= LapThreshold(p->segments)) {
    p->lastLap = t - p->lapStart;
    p->lapStart = t;
    if (p->bestLap == 0) {
      p->bestLap = p->lastLap;
      p->previousBest = 0;
    } else if (p->lastLap < p->bestLap) {
      p->previousBest = p->bestLap;
      p->bestLap = p->lastLap;
    }
    p->displayedCheckpoint = 0;
    p->checkpointTime = t;
    if (p->lap == p->laps) {
      p->flags |= PROGRESS_FLAG_FINISHED;
      p->progressKey = PROGRESS_KEY_FINISHED - static_cast<int32_t>(t & 0x7FFFFFFF);
      return LINE_FINISHED;
    }
    ++p->lap;
    result = LINE_LAP;
  }
  p->covered = 0;
  p->passedMask = 1;
  return result;
}

// The split-time entry of a checkpoint: the one crossed in this tick, else
// the one on display. A checkpoint counts in the tick it is crossed, so a
// display time of 0 (the checkpoint is off the display at once) records
// its split time too. Laps beyond the table keep no split times.
void SplitTimeWrite(CAR* car, int32_t crossed) {
  const RACE_PROGRESS& p = car->progress;
  const int32_t checkpoint = crossed >= 0 ? crossed : p.displayedCheckpoint;
  if (checkpoint < 0 || (p.flags & PROGRESS_FLAG_FINISHED)) return;
  const uint32_t row = p.lap - 1;
  const uint32_t column = static_cast<uint32_t>(checkpoint);
  if (row < GAME_SPLIT_LAPS && column < GAME_CHECKPOINTS) car->splitTimes[row][column] = p.checkpointTime;
}

// The tie-break of the positions sort from wheel 0: with (a, b) the lateral
// vector of the segment under it and (x, z) its world position, the squared
// length of the position's component along the track, negated in reverse.
// The position is the wheel's world contact point, which every kind of car
// keeps; the wheel's query holds a point relative to its segment for local
// cars but a world point for remote ones.
float TrackDistance(const CAR* car, const WCOL_MAP* map) {
  const uint32_t segment = car->physics.wheels[0].probe.segmentIndex;
  if (!map || segment >= map->segmentCount) return 0.0f;
  const WCOL_SEGMENT& s = map->segments[segment];
  const float a = s.ux, b = s.uz;
  const float ab = a * a + b * b;
  if (!(ab > 0.0f)) return 0.0f;
  const float x = car->area.contact[0].contactPos[0];
  const float z = car->area.contact[0].contactPos[2];
  const float u = (a * x + b * z) / ab;
  const float dx = u * a - x, dz = u * b - z;
  const float d = dx * dx + dz * dz;
  return (car->progress.flags & PROGRESS_FLAG_REVERSE) ? -d : d;
}

// One tick's update; *crossed receives the checkpoint that this tick
// put on display (-1 none).
int ProgressStep(RACE_PROGRESS* p, uint32_t t, int32_t* crossed) {
  *crossed = -1;
  if (p->flags & PROGRESS_FLAG_FINISHED) return 1;
  p->currentTime = t;
  const uint32_t n = p->segments;
  if (n == 0) return 1;
  const bool reverse = (p->flags & PROGRESS_FLAG_REVERSE) != 0;

  uint32_t high = 0, low = UINT32_MAX;
  const uint32_t wheels = std::min<uint32_t>(p->wheelCount, GAME_WHEELS);
  for (uint32_t w = 0; w < wheels; ++w) {
    const uint32_t s = p->wheelSegments[w] < n ? p->wheelSegments[w] : n - 1;
    if (s > high) high = s;
    if (s < low) low = s;
  }
  if (wheels == 0) low = 0;
  const int32_t front = static_cast<int32_t>(reverse ? n - 1 - low : high);

  if (p->lastFront == -1) p->lastFront = front;
  p->frontSegment = front;
  int32_t step = front - p->lastFront;
  const int32_t half = static_cast<int32_t>(n / 2);
  if (step > half)
    step -= static_cast<int32_t>(n);
  else if (step < -half)
    step += static_cast<int32_t>(n);

  if (step > 0) {
    p->wrongWaySince = 0;
    p->flags &= ~PROGRESS_FLAG_WRONG_WAY;
  } else if (step < 0 && p->wrongWaySince == 0) {
    p->wrongWaySince = t;
  }
  if (step <= 0 && p->wrongWaySince != 0 && t - p->wrongWaySince > p->wrongWayDelay)
    p->flags |= PROGRESS_FLAG_WRONG_WAY;

  p->covered += step;
  if (!(p->spanOpen & 1)) p->spanStart = p->spanEnd = -1;

  if (step > 0) {
    if (!(p->spanOpen & 1)) {
      p->spanOpen |= 1;
      p->spanStart = p->lastFront;
    }
    // The span runs on past N: a tick after the wrap at segment 0 in the
    // same frame (front small again, start still near N) extends it by N.
    int32_t end = p->lastFront + step;
    if (end < p->spanStart - half) end += static_cast<int32_t>(n);
    p->spanEnd = end;

    const uint32_t count = std::min<uint32_t>(p->checkpointCount, GAME_CHECKPOINTS);
    const bool stage = (p->flags & PROGRESS_FLAG_STAGE) != 0;
    for (uint32_t i = 0; i < count; ++i) {
      const uint32_t k = reverse ? count - 1 - i : i;
      const uint32_t c = p->checkpoints[k] < n ? p->checkpoints[k] : p->checkpoints[k] % n;
      // The segment before the checkpoint along the driving direction.
      const uint32_t trigger = Before(c, n, reverse);
      // Only this tick's own movement crosses: a trigger passed in an
      // earlier tick of the frame is not crossed again, so the progress
      // does not depend on how the ticks fall into frames.
      if (!Crossed(trigger, p->lastFront, p->lastFront + step, n)) continue;
      if (k == 0 || (stage && k == count - 1)) {
        const LineResult line = LineCrossed(p, t);
        if (line == LINE_FINISHED) return 1;
        if (line == LINE_LAP) *crossed = 0;
        continue;
      }
      if (p->passedMask & (1u << k)) continue;
      if (k != 1 && !(p->passedMask & (1u << (k - 1)))) continue;
      p->displayedCheckpoint = static_cast<int32_t>(k);
      p->checkpointTime = t;
      p->passedMask |= 1u << k;
      *crossed = static_cast<int32_t>(k);
      break;
    }
  }

  p->progressKey = static_cast<int32_t>((int64_t(p->lap) - 1) * n + p->covered);
  if (t - p->checkpointTime >= p->checkpointDisplayTime) p->displayedCheckpoint = -1;
  p->lastFront = front;
  return 1;
}

}  // namespace

int game_ProgressInit(RACE_PROGRESS* progress) {
  std::memset(progress, 0, sizeof *progress);
  progress->lap = 1;
  progress->displayedCheckpoint = -1;
  progress->lastFront = -1;
  progress->covered = 0;
  return 1;
}

int game_ProgressUpdate(RACE_PROGRESS* p, uint32_t t) {
  int32_t crossed;
  return ProgressStep(p, t, &crossed);
}

int game_ProgressFrameStep(RACE_PROGRESS* p) {
  p->spanOpen = 0;
  if (p->spanStart == -1 || p->spanEnd == -1) return 1;
  if (p->spanEnd > p->spanConsumed) {
    if (p->spanStart < p->spanConsumed) p->spanStart = p->spanConsumed;
    p->spanConsumed = p->spanEnd;
    if (p->spanConsumed >= static_cast<int32_t>(p->segments)) p->spanConsumed = 0;
  } else {
    p->spanStart = p->spanEnd = -1;
  }
  return 1;
}

int game_RacePositions() {
  CAR* cars = game_Globals.players;
  uint32_t n = game_CarCount;
  if (!cars || n == 0) return 1;
  if (n > GAME_MAX_CARS) n = GAME_MAX_CARS;
  const uint32_t t = game_Globals.raceTime;

  // A network race exchanges no car states: every game races all its cars
  // itself, so their progress, finishes and order are counted here as in
  // any race (else no car of a network race could ever finish).
  for (uint32_t i = 0; i < n; ++i) {
    CAR* car = &cars[i];
    for (uint32_t w = 0; w < GAME_WHEELS; ++w)
      car->progress.wheelSegments[w] = car->physics.wheels[w].probe.segmentIndex;
    int32_t crossed;
    if (!ProgressStep(&car->progress, t, &crossed)) {
      LOG_CALLED_BY();
      return 0;
    }
    car->physics.trackDistance = TrackDistance(car, wcol_TrackMap);
    SplitTimeWrite(car, crossed);
  }

  for (uint32_t i = 0; i < n; ++i) game_RaceOrder[i] = &cars[i];
  for (uint32_t i = n; i < GAME_MAX_CARS; ++i) game_RaceOrder[i] = nullptr;
  // Bubble passes until one swaps nothing: the order is then final (the
  // field mostly keeps its order from one tick to the next).
  bool swapped = true;
  for (uint32_t pass = 0; swapped && pass + 1 < n; ++pass) {
    swapped = false;
    for (uint32_t j = 0; j + 1 < n; ++j) {
      CAR* a = game_RaceOrder[j];
      CAR* b = game_RaceOrder[j + 1];
      const int32_t ka = a->progress.progressKey, kb = b->progress.progressKey;
      if (ka < kb || (ka == kb && a->physics.trackDistance < b->physics.trackDistance)) {
        game_RaceOrder[j] = b;
        game_RaceOrder[j + 1] = a;
        swapped = true;
      }
    }
  }
  for (uint32_t i = 0; i < n; ++i) game_RaceOrder[i]->position = i;
  return 1;
}
