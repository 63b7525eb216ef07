// The physics step of a race, the race's physics start and the car visuals.
#include "Source/g_car_update.h"

#include <cstring>

#include "PC/Source/Main/main_Databases.h"
#include "Source/g_Log.h"
#include "Source/g_car_body.h"
#include "Source/g_car_collide.h"
#include "Source/g_car_damage.h"
#include "Source/g_car_engine.h"
#include "Source/g_car_remote.h"
#include "Source/g_car_surface.h"
#include "Source/g_car_visual.h"
#include "Source/g_car_watch.h"
#include "Source/g_cpu.h"
#include "Source/g_cpu_drive.h"
#include "Source/g_gamelogic.h"
#include "Source/g_gamelogic_comments.h"
#include "Source/g_main.h"
#include "Source/g_script.h"

CAR_MODEL_HOOKS car_ModelHooks;
void (*car_PairCollide)(CAR_RACER* a, CAR_RACER* b) = car_CarCollide;

namespace {

constexpr float kCountdownMaskTime = 2.0f;  // seconds of countdown with no human input
constexpr float kRevStart = 0.1f;           // the engine is revved in between
constexpr float kRevEnd = 0.9f;
constexpr uint32_t kLocationMask = 0xF;
constexpr uint8_t kKeepShapeBit = 0x20;     // damage block byte 0: keep the dented shape

// The cars of the player array the race steps, at most a full grid.
uint32_t RaceCars() {
  return game_CarCount <= GAME_MAX_CARS ? game_CarCount : uint32_t{GAME_MAX_CARS};
}

const float* CarPosition(const CAR* car) {
  const GE_MATRIX* m = car->physics.body.matrix;
  return m ? m->position : nullptr;
}

void SegmentUpdate(CAR* car) {
  if (const float* pos = CarPosition(car)) cpu_SegmentUpdate(&car->cpu, pos);
}

// The stuck check of the watchdogs; a stuck car is put back on the track at
// the segment under its first wheel. The racing-line placement of the reset
// starts the car's line count afresh, as on the grid; a car put back in the
// middle of a race keeps the progress and distance it has driven (it stands
// where it was), so the computer driver's pace schedule goes on instead of
// taking the car for far behind.
void StuckCheck(CAR* car, float dt) {
  if (car_StuckCheck(&car->racer, dt)) return;
  const int32_t segment = static_cast<int32_t>(car->physics.wheels[0].probe.segmentIndex);
  const int32_t progress = car->cpu.progress;
  const float distance = car->cpu.distance;
  car_ResetOntoTrack(&car->racer, segment, 0.0f, 0.0f);
  car->cpu.progress = progress;
  car->cpu.distance = distance;
}

void ModeApply(CAR* car, uint32_t mode, float dt) {
  CAR_PHYSICS* p = &car->physics;
  if (mode == CAR_MODE_COUNTDOWN) {
    p->settleTime += dt;
    p->flags |= CAR_FLAG_HELD;
    if (car->controller == CAR_HUMAN && p->settleTime < kCountdownMaskTime) {
      std::memset(&p->controls, 0, sizeof p->controls);
      if (p->settleTime > kRevStart && p->settleTime < kRevEnd) p->controls.throttle = 1.0f;
    }
  } else if (mode == CAR_MODE_SETTLE) {
    p->flags |= CAR_FLAG_HELD;
  } else if (mode == CAR_MODE_RACE) {
    p->flags &= ~CAR_FLAG_HELD;
  }
}

void HumanStep(CAR* car, float dt) {
  StuckCheck(car, dt);
  car_DriveStep(&car->racer.sim, dt);
  car_DynamicsStep(&car->racer.sim, dt);
  car_StateRecord(&car->racer);
  SegmentUpdate(car);
}

void ComputerStep(CAR* car, uint32_t mode, float dt) {
  StuckCheck(car, dt);
  // The driver moves the car itself and tracks it along the line.
  cpu_CarUpdate(car, car_DriverMode(mode), dt);
  car_AirDrag(&car->physics);
}

void RemoteStep(CAR* car, float dt) {
  CAR_STATE* state = &car->physics.state;
  if (state->received == 0) return;
  car_RemoteStateApply(&car->racer, state);
  car_RemoteWorldCollide(&car->racer);
  car_RemoteImpacts(&car->physics.body, &car->area.impact, dt);
  SegmentUpdate(car);
}

int LineInitLink(void*, uint32_t carIndex) {
  if (!game_Globals.players || carIndex >= game_CarCount) return 0;
  cpu_CarInit(&game_Globals.players[carIndex]);
  return cpu_Line.segmentCount > 0 ? 1 : 0;
}

// Copies the stored undamaged vertices of every detail level over the
// model's vertices; a level whose counts differ is left as it is.
void ShapeRestore(uint32_t carIndex) {
  const CAR_RACE_LINKS& links = game_RaceLinks;
  if (!car_ModelHooks.undamagedVertices || !links.modelVertices) return;
  bool changed = false;
  for (uint32_t level = 0; level < CAR_MODEL_LEVELS; ++level) {
    const float* source = nullptr;
    uint32_t sourceCount = 0;
    if (!car_ModelHooks.undamagedVertices(car_ModelHooks.context, carIndex, level, &source,
                                          &sourceCount) ||
        !source)
      continue;
    float* target = nullptr;
    uint32_t targetCount = 0;
    if (!links.modelVertices(links.context, carIndex, level, &target, &targetCount) || !target)
      continue;
    if (sourceCount != targetCount) {
      LOG_WARNING("car_RaceInit: undamaged shape does not match the model, level kept", nullptr,
                  nullptr);
      continue;
    }
    std::memcpy(target, source, sizeof(float) * 3 * static_cast<size_t>(sourceCount));
    changed = true;
  }
  if (changed && links.modelPlanes) links.modelPlanes(links.context, carIndex);
}

}  // namespace

uint32_t car_DriverMode(uint32_t physicsMode) {
  switch (physicsMode) {
    case CAR_MODE_SETTLE: return CPU_MODE_SETTLE;
    case CAR_MODE_COUNTDOWN: return CPU_MODE_COUNTDOWN;
    default: return CPU_MODE_RACE;
  }
}

int car_PhysicsUpdate(uint32_t mode, double dtIn) {
  const float dt = static_cast<float>(dtIn);
  if (dt == 0.0f) return 1;
  CAR* cars = game_Globals.players;
  if (!cars) return 1;
  const uint32_t n = RaceCars();
  const bool noAi = (event_State.raceOptions & RACE_OPTION_NO_AI) != 0;

  for (uint32_t i = 0; i < n; ++i) {
    CAR* car = &cars[i];
    CAR_PHYSICS* p = &car->physics;
    p->gripModifier = p->gripSource;
    p->body.flags = 0;
    car->racer.sim.raceTime = game_Globals.raceTime;
    car->racer.sim.finished = (car->progress.flags & PROGRESS_FLAG_FINISHED) ? 1u : 0u;
    car_Watchdogs(&car->racer, dt);
    ModeApply(car, mode, dt);
    switch (car->controller) {
      case CAR_HUMAN: HumanStep(car, dt); break;
      case CAR_COMPUTER:
        if (!noAi) ComputerStep(car, mode, dt);
        break;
      case CAR_REMOTE: RemoteStep(car, dt); break;
      default: break;
    }
  }

  for (uint32_t i = 0; i + 1 < n; ++i)
    for (uint32_t j = i + 1; j < n; ++j) car_PairCollide(&cars[i].racer, &cars[j].racer);

  for (uint32_t i = 0; i < n; ++i) car_DamageUpdate(&cars[i].racer);
  return 1;
}

int car_RaceInit() {
  car_RandomSeed(CAR_RANDOM_SEED);

  uint32_t location = 0;
  if (const TRACK_INFO* track = main_TrackGet(game_Globals.prefs.trackIndex))
    location = track_Location(track) & kLocationMask;
  // An unknown location (0, 7..15, or no track) selects location 1 with a
  // warning.
  car_GripBlockSelect(location);

  game_RaceLinks.commentRoll = race_CommentRollLink;
  game_RaceLinks.lineInit = LineInitLink;

  CAR* cars = game_Globals.players;
  if (!cars) return 1;
  const uint32_t n = RaceCars();
  int result = 1;
  if (static_cast<uint32_t>(event_State.raceFirstSlot) + n > EVENT_DRIVERS) {
    LOG_ERROR("car_RaceInit: the race's driver slots run past the event's drivers", nullptr,
              nullptr);
    result = 0;
  }
  for (uint32_t i = 0; i < n; ++i) {
    CAR* car = &cars[i];
    std::memset(&car->area, 0, sizeof car->area);
    if (const EVENT_DRIVER* driver = event_RaceDriverGet(i)) {
      car->area.damage = driver->damage[EVENT_DAMAGE_CARRIED];
      car_DamageBlockClamp(&car->area.damage);
    }
    car_SetupApply(&car->physics);
    car->physics.flags = 0;
    uint8_t firstByte;
    std::memcpy(&firstByte, &car->area.damage, 1);
    if (!(firstByte & kKeepShapeBit)) ShapeRestore(i);
  }
  return result;
}

int car_VisualsUpdate(double elapsedIn) {
  const float elapsed = static_cast<float>(elapsedIn);
  CAR* cars = game_Globals.players;
  if (!cars) return 1;
  const uint32_t n = RaceCars();
  for (uint32_t i = 0; i < n; ++i) car_WheelVisualsUpdate(&cars[i].physics, elapsed);
  for (uint32_t i = 0; i < n; ++i)
    if (cars[i].controller != CAR_REMOTE) car_VisualStateUpdate(&cars[i].racer);
  return 1;
}
