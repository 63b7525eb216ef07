// The physics step of a race, the race's physics start and the car visuals.
#include "Source/g_car_update.h"

#include <cstring>

#include "PC/Source/Main/main_Databases.h"
#include "Source/g_Log.h"
#include "Source/g_car_damage.h"
#include "Source/g_car_engine.h"
#include "Source/g_car_step.h"
#include "Source/g_car_surface.h"
#include "Source/g_cpu.h"
#include "Source/g_cpu_drive.h"
#include "Source/g_cpu_prepare.h"
#include "Source/g_gamelogic.h"
#include "Source/g_gamelogic_comments.h"
#include "Source/g_main.h"
#include "Source/g_script.h"

CAR_MODEL_HOOKS car_ModelHooks;

namespace {

constexpr uint32_t kLocationMask = 0xF;
constexpr uint8_t kKeepShapeBit = 0x20;     // damage block byte 0: keep the dented shape

// The cars of the player array the race steps, at most a full grid.
uint32_t RaceCars() {
  return game_CarCount <= GAME_MAX_CARS ? game_CarCount : uint32_t{GAME_MAX_CARS};
}

// A stuck car is put back on the track at the segment under its first
// wheel. The racing-line placement of the reset starts the car's line
// count afresh, as on the grid; a car put back in the middle of a race
// keeps the progress and distance it has driven (it stands where it was),
// so the computer driver's pace schedule goes on instead of taking the car
// for far behind.
void StuckReset(void*, uint32_t index) {
  CAR* car = &game_Globals.players[index];
  const int32_t progress = car->cpu.progress;
  const float distance = car->cpu.distance;
  car_StuckReset(&car->racer);
  car->cpu.progress = progress;
  car->cpu.distance = distance;
}

void ComputerStep(void*, uint32_t index, uint32_t mode, float dt) {
  cpu_CarUpdate(&game_Globals.players[index], car_DriverMode(mode), dt);
}

// The step splits as many cars as the preparations take.
static_assert(uint32_t{CAR_STEP_MAX_CARS} <= uint32_t{CPU_PREPARE_MAX_CARS});

void ComputerHold(void*, uint32_t index) { cpu_CarHold(&game_Globals.players[index]); }

void ComputerPrepare(void*, const uint32_t* indices, uint32_t count, float dt) {
  cpu_PrepareStart(game_Globals.players, indices, count, dt);
}

void ComputerFinish(void*, uint32_t index, uint32_t mode, float dt) {
  cpu_PrepareWait(index);
  cpu_CarFinish(&game_Globals.players[index], car_DriverMode(mode), dt);
}

// Human and remote cars are tracked on the racing line too.
void Moved(void*, uint32_t index) {
  CAR* car = &game_Globals.players[index];
  if (const GE_MATRIX* m = car->physics.body.matrix) cpu_SegmentUpdate(&car->cpu, m->position);
}

// The player array's racers, in array order.
uint32_t Racers(CAR_RACER* racers[GAME_MAX_CARS]) {
  CAR* cars = game_Globals.players;
  if (!cars) return 0;
  const uint32_t n = RaceCars();
  for (uint32_t i = 0; i < n; ++i) racers[i] = &cars[i].racer;
  return n;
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
  CAR_RACER* racers[GAME_MAX_CARS];
  const uint32_t n = Racers(racers);
  for (uint32_t i = 0; i < n; ++i) {
    const CAR* car = &game_Globals.players[i];
    racers[i]->sim.raceTime = game_Globals.raceTime;
    racers[i]->sim.finished = (car->progress.flags & PROGRESS_FLAG_FINISHED) ? 1u : 0u;
  }
  const bool noAi = (event_State.raceOptions & RACE_OPTION_NO_AI) != 0;
  CAR_STEP_HOOKS hooks{};
  hooks.stuckReset = StuckReset;
  hooks.computerStep = noAi ? nullptr : ComputerStep;
  hooks.computerHold = ComputerHold;
  hooks.computerPrepare = ComputerPrepare;
  hooks.computerFinish = ComputerFinish;
  hooks.moved = Moved;
  car_CarsStep(racers, n, mode, dt, &hooks);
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
  CAR_RACER* racers[GAME_MAX_CARS];
  const uint32_t n = Racers(racers);
  car_CarsVisuals(racers, n, static_cast<float>(elapsedIn));
  return 1;
}
