// The player record (CAR) of every car in a race and the player array, the
// grid that each race run puts the cars on, and the race progress of each
// car with the running order.
//
// The player array is game_Globals.players: game_CarCount consecutive CAR
// records in one block of the allocator, zero-filled at allocation. Every
// loop over cars runs over the low 16 bits of the count.
#pragma once

#include <cstddef>
#include <cstdint>

#include "PC/Source/Input/InputState.h"
#include "PC/Source/Main/main_Databases.h"
#include "Source/g_car.h"
#include "Source/g_car_race.h"
#include "Source/g_car_sound.h"
#include "Source/g_cpu.h"

enum {
  GAME_MAX_CARS = 8,
  GAME_CHECKPOINTS = 8,   // checkpoint entries of a progress record
  GAME_SPLIT_LAPS = 10,   // laps of the split-time table
  GAME_WHEELS = 4,
  GAME_LAPS_MAX = 255     // laps of a race at most (a replay keeps them in a byte)
};

// ---------------------------------------------------------------------------
// Race progress: where a car is along the collision map's segments, in
// segments per lap. Times are race time in 0.1 ms units.
enum : uint32_t {
  PROGRESS_FLAG_REVERSE = 1u << 0,     // driving against the segment order
  PROGRESS_FLAG_STAGE = 1u << 1,       // separate finish segment, one lap
  PROGRESS_FLAG_FINISH_CUE = 1u << 18, // finishing comment played
  PROGRESS_FLAG_FINISHED = 1u << 30,
  PROGRESS_FLAG_WRONG_WAY = 1u << 31   // wrong-way warning shown
};
enum : int32_t { PROGRESS_KEY_FINISHED = 0x7FFFFFFF };  // minus the finish time

struct RACE_PROGRESS {
  uint32_t segments;               // N, the map's segment count
  uint32_t checkpointDisplayTime;  // how long a passed checkpoint stays displayed
  uint32_t wrongWayDelay;          // backwards for this long before the warning
  uint32_t laps;                   // 1 on a stage
  uint32_t checkpointCount;        // 1..8
  uint32_t checkpoints[GAME_CHECKPOINTS];  // [0] the line, then the checkpoints, a stage's finish last
  uint32_t wheelCount;             // 4
  uint32_t wheelSegments[GAME_WHEELS];     // copied in every tick
  uint32_t flags;                  // PROGRESS_FLAG_*
  uint32_t lapStart;
  uint32_t lastLap;
  uint32_t bestLap;                // 0 none
  uint32_t previousBest;           // 0 none
  uint32_t currentTime;            // frozen at the finish time once finished
  uint32_t lap;                    // from 1
  int32_t displayedCheckpoint;     // 0 the line; -1 none
  uint32_t checkpointTime;
  int32_t frontSegment;            // highest wheel segment (N - 1 - the lowest in reverse)
  int32_t progressKey;             // (lap - 1) N + covered; 0x7FFFFFFF - finish time once finished
  int32_t spanStart;               // segments covered since the last frame; -1 none
  int32_t spanEnd;                 // may exceed N; -1 none
  int32_t spanConsumed;            // handed out up to here
  uint32_t spanOpen;               // bit 0: this frame's span has begun
  int32_t covered;                 // segments in this lap; -2 slot - 1 on the grid
  uint32_t passedMask;             // bit k: checkpoint k passed in this lap
  uint32_t wrongWaySince;          // 0 none
  int32_t lastFront;               // -1 none
};

// Player record flags (the low three bits are CAR_RACE_FLAG_* and others
// of the camera, display and replay code; the grid leaves them).
enum : uint32_t { CAR_FLAG_SECOND_SIDE = 1u << 3 };  // starts on the grid's second side

// Display of a car's models in one view.
enum {
  CAR_SHOW_NONE = 0,
  CAR_SHOW_INTERIOR = 1,
  CAR_SHOW_EXTERIOR = 2,
  CAR_SHOW_NONE_3 = 3,
  CAR_SHOW_UNCHANGED = 4,
  CAR_SHOW_INTERIOR_FLAG2 = 5,
  CAR_SHOW_EXTERIOR_FLAG2 = 6
};

enum { CAR_CAMERA_COMPUTER = 6 };  // camera preference of computer cars

// One car of a race, whoever drives it. In memory only: on this 64-bit
// build the record is larger than the 32-bit one, and the two values that
// the 32-bit record kept in other fields' words have fields of their own
// (the computer driver's DRIVER_INFO is CAR_PHYSICS::driverInfo, its
// simulated time is stageTime).
struct CAR {
  uint32_t controller;        // CAR_HUMAN, CAR_COMPUTER, CAR_REMOTE
  uint32_t flags;             // CAR_FLAG_SECOND_SIDE and the low three display bits
  uint32_t cameraPreference;  // camera mode this player's views start with
  uint8_t watchedCar;         // car followed by this player's views
  uint8_t eyePoint;           // catalogue eye point of the in-car modes
  uint8_t viewsShowing;       // bit v: view v shows the car
  uint8_t viewsWithShadow;    // bit v: view v draws its shadow
  uint8_t displayPerView[4];  // CAR_SHOW_* per view
  char initials[2];
  RACE_PROGRESS progress;
  uint32_t position;          // running order, 0 = leader
  uint32_t gridSlot;          // 0 = front
  uint32_t splitTimes[GAME_SPLIT_LAPS][GAME_CHECKPOINTS];  // [lap - 1][checkpoint]
  INPUT_STATE input;
  CPU_TRACK cpu;              // computer driver; also the car's place on the racing line
  CPU_STEP_HOLD cpuStep;      // computer driver: the step in parts
  CAR_COLLISION_AREA area;    // visual state, impacts, contacts, damage block and damage event
  CAR_PHYSICS physics;
  uint32_t stageTime;         // computer cars: the simulated stage time (1/100 s)
  CAR_RACER racer;            // the car modules' view of this car, bound by game_CarBind
  CAR_SOUND_STATE sound;      // filled every tick by the vehicle code (car_SoundStateUpdate)
};

// ---------------------------------------------------------------------------
// The start block of one driving direction in a TRACK_INFO record, at
// offset 72 + 52 d (TRACK_INFO::startBlock). This is the one reading of
// those bytes: the row spacing (+-2 segments on 4 m segments) gives the
// driving direction by its sign. Read with game_StartBlockRead.
#pragma pack(push, 1)
struct RACE_START_BLOCK {
  int16_t gridOffset;         // segments from the start to the front row
  int16_t rowSpacing;         // segments per row; > 0 in the reverse direction
  uint16_t start[2];          // start segment of side 0 and side 1
  uint16_t finish[2];         // finish segment of side 0 and side 1
  uint16_t checkpoints[4];    // ended by 0 when fewer than four
  float fractions[GAME_CHECKPOINTS];  // share of the stage at each checkpoint
};
#pragma pack(pop)
static_assert(sizeof(RACE_START_BLOCK) == 52);
static_assert(offsetof(RACE_START_BLOCK, rowSpacing) == 2);
static_assert(offsetof(RACE_START_BLOCK, start) == 4);
static_assert(offsetof(RACE_START_BLOCK, finish) == 8);
static_assert(offsetof(RACE_START_BLOCK, checkpoints) == 12);
static_assert(offsetof(RACE_START_BLOCK, fractions) == 20);
enum { RACE_START_BLOCK_OFFSET = 72 };  // of direction 0 in TRACK_INFO
static_assert(offsetof(TRACK_INFO, startBlock) == RACE_START_BLOCK_OFFSET);
static_assert(sizeof(RACE_START_BLOCK) == TRACK_START_BLOCK_SIZE);

// The start block of direction d (0 normal, any other value reverse).
void game_StartBlockRead(const TRACK_INFO* track, uint32_t direction, RACE_START_BLOCK* block);

// ---------------------------------------------------------------------------
// Globals of the race.
extern uint16_t game_CarCount;                // cars in the player array (1..8)
extern CAR* game_RaceOrder[GAME_MAX_CARS];    // sorted by game_RacePositions
// The race links every car's CAR_RACER points at. game_GridInit sets the
// grid offset; the race start fills the callbacks. The map of the race is
// wcol_TrackMap.
extern CAR_RACE_LINKS game_RaceLinks;
// The start block of the race being run (set by game_GridInit).
extern RACE_START_BLOCK game_StartBlock;

// Points the car's CAR_RACER at its physics, its collision area, the
// current map (wcol_TrackMap) and the race links, with its index and controller.
void game_CarBind(CAR* car, uint32_t index);

// ---------------------------------------------------------------------------
// Player array and grid.

// Allocates n zeroed records into *players (the player-array global),
// freeing an array that is already there (with a warning). Humans get the
// "GameControlLayout" layout (or the default one) and the "GameViewmode"
// camera. 1, or 0 after a report; a layout failure frees the array again.
int game_PlayersAllocPlatform(CAR** players, uint32_t n);
// Frees the array and clears the player-array global; always 1 (a warning
// when there is none).
int game_PlayersFreePlatform(CAR* players);
// Starts the 2D layer for a race. 1, or 0 after a trace line.
int game_InitPlatform();

// Prepares every car for a race run: split times cleared, grid slot, the
// car placed on its grid segment, its progress record filled with the
// start block's checkpoints, then the checkpoint flags placed. 0 after a
// report when there is no track, map or player array, or the start block
// names a segment outside the map.
int game_GridInit();

// ---------------------------------------------------------------------------
// Progress and positions.

// Zeroes the record; lap 1, no displayed checkpoint, no last front.
int game_ProgressInit(RACE_PROGRESS* progress);
// One tick's update from the wheel segments at race time t. Returns 1.
int game_ProgressUpdate(RACE_PROGRESS* progress, uint32_t t);
// Once per frame: closes the frame's span and hands out what it covered.
int game_ProgressFrameStep(RACE_PROGRESS* progress);
// Per race tick: every car's progress from its wheels, the split times and
// the running order. 1, or 0 after a trace line.
int game_RacePositions();
