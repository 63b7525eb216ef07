// The player-array globals, the track's start block and the grid that every
// race run puts the cars on.
#include <cstring>

#include "Source/g_Log.h"
#include "Source/g_gamelogic.h"
#include "Source/g_main.h"
#include "Source/g_car_watch.h"
#include "Source/g_gamelogic_markers.h"
#include "Source/g_script.h"

uint16_t game_CarCount;
CAR* game_RaceOrder[GAME_MAX_CARS];
CAR_RACE_LINKS game_RaceLinks;
RACE_START_BLOCK game_StartBlock;

namespace {

// Grid modes.
enum { GRID_PAIRS = 0, GRID_SINGLE_FILE = 1, GRID_TWO_SIDES = 2 };

constexpr float kPairLateral = 1.5f;       // metres to each side of a pair
constexpr float kPairLongitudinal = 1.0f;  // the even slot of a pair stands ahead

// Highest track number raced as a circuit with paired starts.
constexpr uint32_t kPairedTrackMax = 2;

// A value true modulo n (n > 0), also below 0.
uint32_t Wrap(int64_t value, uint32_t n) {
  const int64_t m = static_cast<int64_t>(n);
  return static_cast<uint32_t>(((value % m) + m) % m);
}

// Refuses a start block that names a segment beyond the map: the car
// placement and the progress would index past the segments.
bool BlockFits(const RACE_START_BLOCK& b, uint32_t n) {
  for (uint32_t side = 0; side < 2; ++side)
    if (b.start[side] >= n || b.finish[side] >= n) return false;
  for (uint16_t c : b.checkpoints) {
    if (c == 0) break;
    if (c >= n) return false;
  }
  return true;
}

// The progress checkpoints of a car starting at start: the line first, then
// the block's checkpoints (at most four, ended by 0) read cyclically from
// the entry equal to start, without it; a stage's finish last.
uint32_t CheckpointList(const RACE_START_BLOCK& b, uint32_t start, bool stage, uint32_t finish,
                        uint32_t out[GAME_CHECKPOINTS]) {
  uint32_t count = 0;
  out[count++] = start;
  uint32_t m = 0;
  while (m < 4 && b.checkpoints[m] != 0) ++m;
  uint32_t first = 0;
  for (uint32_t k = 0; k < m; ++k)
    if (b.checkpoints[k] == start) {
      first = k;
      break;
    }
  for (uint32_t k = 0; k < m && count < GAME_CHECKPOINTS; ++k) {
    const uint32_t c = b.checkpoints[(first + k) % m];
    if (c != start) out[count++] = c;
  }
  if (stage && count < GAME_CHECKPOINTS) out[count++] = finish;
  return count;
}

// Whole 0.1 ms units of a preference in seconds (negative counts as 0).
uint32_t TenthMs(float seconds) {
  const float v = seconds * 10000.0f;
  return v > 0.0f ? static_cast<uint32_t>(v) : 0u;
}

}  // namespace

void game_StartBlockRead(const TRACK_INFO* track, uint32_t direction, RACE_START_BLOCK* block) {
  const uint32_t d = direction ? 1u : 0u;
  std::memcpy(block, track->startBlock[d], sizeof *block);
}

void game_CarBind(CAR* car, uint32_t index) {
  car_RacerBind(&car->racer, &car->physics, &car->area, wcol_TrackMap, &game_RaceLinks, index,
                car->controller);
  car->racer.raceFlags = car->flags & (CAR_RACE_FLAG_HIDDEN | CAR_RACE_FLAG_SHOWN_ALT);
  car->racer.received = car->controller == CAR_REMOTE ? &car->physics.state : nullptr;
}

int game_GridInit() {
  CAR* cars = game_Globals.players;
  const uint32_t n = game_CarCount;
  const TRACK_INFO* track = main_TrackGet(game_Globals.prefs.trackIndex);
  const WCOL_MAP* map = wcol_TrackMap;
  if (!cars || n == 0) {
    LOG_ERROR("game_GridInit: no cars to put on the grid", nullptr, nullptr);
    return 0;
  }
  if (n > GAME_MAX_CARS) {
    LOG_ERROR("game_GridInit: more cars than the grid holds", nullptr, nullptr);
    return 0;
  }
  if (!track || !map || map->segmentCount == 0) {
    LOG_ERROR("game_GridInit: no track loaded", nullptr, nullptr);
    return 0;
  }
  const uint32_t segments = map->segmentCount;
  RACE_START_BLOCK b;
  game_StartBlockRead(track, game_Globals.prefs.trackMode, &b);
  if (!BlockFits(b, segments)) {
    LOG_ERROR("game_GridInit: start block names a segment outside the track", nullptr, nullptr);
    return 0;
  }
  game_StartBlock = b;
  game_RaceLinks.gridOffset = b.gridOffset;

  uint32_t mode = GRID_TWO_SIDES;
  if (track_Number(track) <= kPairedTrackMax && n > 1) mode = GRID_PAIRS;
  if (b.start[0] == b.start[1]) mode = GRID_PAIRS;
  if (mode == GRID_PAIRS && n == 1) mode = GRID_SINGLE_FILE;

  uint32_t laps = event_State.laps;
  if (laps < 1) laps = 1;
  if (laps > GAME_LAPS_MAX) laps = GAME_LAPS_MAX;
  const bool swapSides = (event_State.raceOptions & RACE_OPTION_SIDE) != 0;
  const bool network = (game_Globals.flags & GAME_FLAG_NETWORK) != 0;

  // The running order is the grid order until the first positions step;
  // nothing of an earlier race's array is left in it.
  for (CAR*& c : game_RaceOrder) c = nullptr;
  uint32_t humans = 0, others = 0;
  for (uint32_t i = 0; i < n; ++i) {
    CAR* car = &cars[i];
    std::memset(car->splitTimes, 0, sizeof car->splitTimes);
    uint32_t slot;
    if (car->controller == CAR_HUMAN) {
      slot = n - 1 - humans++;
      car->physics.commentKind = 0;
      car->physics.commentPause = 0.0f;
    } else {
      slot = others++;
    }
    if (network) slot = i;

    const int64_t row = slot / 2;
    uint32_t side = 0;
    int64_t segment;
    float lateral = 0.0f, longitudinal = 0.0f;
    if (mode == GRID_PAIRS) {
      segment = int64_t(b.start[0]) + int64_t(b.rowSpacing) * row + b.gridOffset;
      if (slot & 1) {
        lateral = -kPairLateral;
      } else {
        lateral = kPairLateral;
        longitudinal = kPairLongitudinal;
      }
    } else if (mode == GRID_SINGLE_FILE) {
      segment = int64_t(b.start[0]) + int64_t(b.rowSpacing) * slot + b.gridOffset;
    } else {
      side = (slot & 1) ^ (swapSides ? 1u : 0u);
      segment = int64_t(b.start[side]) + int64_t(b.rowSpacing) * row + b.gridOffset;
    }
    const uint32_t place = Wrap(segment, segments);

    car->flags = (car->flags & ~CAR_FLAG_SECOND_SIDE) | (side ? CAR_FLAG_SECOND_SIDE : 0u);
    game_CarBind(car, i);
    car_ResetOntoTrack(&car->racer, static_cast<int32_t>(place), lateral, longitudinal);
    car->gridSlot = slot;

    RACE_PROGRESS* p = &car->progress;
    if (!game_ProgressInit(p)) {
      LOG_CALLED_BY();
      return 0;
    }
    p->wheelCount = GAME_WHEELS;
    p->segments = segments;
    p->checkpointDisplayTime = TenthMs(game_Globals.prefs.timeCheckPoint);
    p->wrongWayDelay = TenthMs(game_Globals.prefs.timeWrongWay);
    p->laps = laps;
    if (b.rowSpacing > 0) p->flags |= PROGRESS_FLAG_REVERSE;
    const bool stage = b.finish[side] != b.start[side];
    if (stage) {
      p->laps = 1;
      p->flags |= PROGRESS_FLAG_STAGE;
    }
    p->checkpointCount = CheckpointList(b, b.start[side], stage, b.finish[side], p->checkpoints);
    p->covered = -2 * static_cast<int32_t>(slot) - 1;
    car->position = slot;
    game_RaceOrder[slot] = car;
  }
  race_MarkersPlace();
  return 1;
}
