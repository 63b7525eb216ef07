// The event state that the event scripts fill and the race reads: the 16
// driver records of an event with their damage and results, the result
// rows of the heat rounds, the field, pools, scoring, the track and
// conditions, and the race option bits.
//
// These records live in memory only. The slot order and the result rows
// hold pointers to driver records; they are never written out as bytes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Source/g_car_race.h"  // DAMAGE_BLOCK

enum {
  EVENT_DRIVERS = 16,       // driver records of an event
  EVENT_RESULT_ROWS = 4,    // heat rounds kept (at most three joins)
  EVENT_STAGE_TIMES = 12,   // races a driver can start in one event
  EVENT_AI_POOL = 40,       // computer-driver ids of the pool
  EVENT_CAR_POOL = 32,
  EVENT_TARGET_TIMES = 4,
  EVENT_POINTS = 16,
  EVENT_CALIBRATION_SIZE = 12,
  EVENT_VOLUME_TARGETS = 4
};

// The three damage states of a driver record.
enum {
  EVENT_DAMAGE_CARRIED = 0,     // carried into the next race
  EVENT_DAMAGE_RACE_START = 1,  // at the start of the current race (a restart begins from it)
  EVENT_DAMAGE_LAST_RACE = 2,   // at the end of the last completed race
  EVENT_DAMAGE_STATES = 3
};

enum : uint32_t {
  EVENT_TIME_NONE = 240000,  // 1/100 s: did not finish / no time (40 minutes)
};

enum : uint8_t {
  EVENT_DRIVER_NONE = 0xFF,   // driver id of an empty record; also a used pool entry
  EVENT_DRIVER_HUMAN = 230,   // 230 + n: human player n (0..3)
  EVENT_SETUP_DEFAULT = 4     // car set-up index when the track gives none
};

// Car pool entries: car id in bits 0-5, colour variant in bits 6-7.
enum : uint16_t { EVENT_CAR_ID_MASK = 0x3F, EVENT_CAR_COLOUR_SHIFT = 6 };

// One driver of the event.
struct EVENT_DRIVER {
  uint32_t computer;  // 1 computer driver, 0 human
  DAMAGE_BLOCK damage[EVENT_DAMAGE_STATES];
  uint32_t totalTime;  // 1/100 s
  uint32_t lastTime;   // 1/100 s; EVENT_TIME_NONE = did not finish
  uint32_t bestLap;    // 1/100 s
  uint32_t stageTimes[EVENT_STAGE_TIMES];  // indexed by the starts before that race
  uint16_t score;
  uint16_t wins;
  uint16_t starts;
  uint8_t driverId;    // EVENT_DRIVER_NONE, EVENT_DRIVER_HUMAN + n, else a roster id
  uint8_t lastPoints;
  uint16_t car;        // index in the car catalogue
  uint8_t colour;      // colour variant
  uint8_t setup;       // car set-up index
  uint32_t flags;      // EVENT_DRIVER_FLAG_*
  uint32_t recordedTime;  // a computer driver's time stored in a replay (1/100 s)
  uint8_t calibration[EVENT_CALIBRATION_SIZE];  // a human's controller calibration
};
// No pointers: the record keeps the size it has everywhere.
static_assert(sizeof(EVENT_DRIVER) == 312, "EVENT_DRIVER is 312 bytes");
static_assert(offsetof(EVENT_DRIVER, damage) == 4);
static_assert(offsetof(EVENT_DRIVER, totalTime) == 220);
static_assert(offsetof(EVENT_DRIVER, stageTimes) == 232);
static_assert(offsetof(EVENT_DRIVER, score) == 280);
static_assert(offsetof(EVENT_DRIVER, driverId) == 286);
static_assert(offsetof(EVENT_DRIVER, car) == 288);
static_assert(offsetof(EVENT_DRIVER, flags) == 292);
static_assert(offsetof(EVENT_DRIVER, calibration) == 300);

enum : uint32_t { EVENT_DRIVER_FLAG_ENTRY = 0x1 };  // from a lobby player or a replay car entry

// One driver's entry in a result row.
struct RESULT_ENTRY {
  EVENT_DRIVER* driver;
  uint16_t startsBefore;  // the driver's starts when the row began
  uint16_t races;         // races in the row
  uint16_t wins;          // wins in the row
  uint8_t points;         // points in the row
  uint8_t flags;          // RESULT_FLAG_*
};
enum : uint8_t { RESULT_FLAG_RACES_WON = 0x1 };  // wins reached the races-to-win number

// The field as it stood when a heat round began.
struct RESULT_ROW {
  uint16_t groupSize;
  uint16_t span;  // group size x number of groups
  RESULT_ENTRY entries[EVENT_DRIVERS];
};

// Race options (EVENT_STATE::raceOptions).
enum : uint32_t {
  RACE_OPTION_REVERSE = 0x1,
  RACE_OPTION_WEATHER = 0x4,            // weather light variant
  RACE_OPTION_GHOST = 0x8,
  RACE_OPTION_SIDE = 0x10,              // outside lane of a side-by-side track
  RACE_OPTION_DEMO = 0x20,
  RACE_OPTION_DAMAGE_CARRY = 0x80,      // damage carried from race to race
  RACE_OPTION_DAMAGE = 0x100,
  RACE_OPTION_RESTART = 0x200,          // restart allowed
  RACE_OPTION_NO_AI = 0x400,            // computer cars are not simulated
  RACE_OPTION_CHECKPOINT_TIMES = 0x800
};

// The pre- and post-race word (EVENT_STATE::prePost).
enum : uint32_t {
  PREPOST_LINEUP = 1u << 0,
  PREPOST_LADDER = 1u << 1,
  PREPOST_NETWORK = 1u << 2,
  PREPOST_TIMES_RACE = 1u << 16,    // sort the race's drivers by race time
  PREPOST_TIMES_ALL = 1u << 17,     // sort all drivers by race time
  PREPOST_BESTLAP_RACE = 1u << 18,
  PREPOST_BESTLAP_ALL = 1u << 19,
  PREPOST_PRE_MASK = 0x0000FFFFu,
  PREPOST_POST_MASK = 0xFFFF0000u
};

// Race flags (EVENT_STATE::raceFlags); the race code owns the other bits.
enum : uint32_t { EVENT_RACE_FLAG_ABORT = 0x2, EVENT_RACE_FLAG_COMPLETED = 0x20 };

// Event resource flags (EVENT_STATE::resourceFlags).
enum : uint32_t {
  EVENT_RESOURCE_TARGET_TIMES = 0x1,     // "race" was given target times
  EVENT_RESOURCE_SETTINGS_CHANGED = 0x2
};

// Track numbers of the event's track field.
enum {
  EVENT_TRACK_SHORT = 0,
  EVENT_TRACK_MEDIUM = 1,
  EVENT_TRACK_LONG = 2,
  EVENT_TRACK_SBS = 3,
  EVENT_TRACK_ST1 = 4,      // st1..st5: 4..8
  EVENT_TRACK_EXTRA1 = 9,   // extra1..extra5: 9..13
  EVENT_TRACK_COUNT = 14
};

// The event part of the event globals. The script interpreter's frames,
// buffer and pending label are kept by the interpreter.
struct EVENT_STATE {
  EVENT_DRIVER* slots[EVENT_DRIVERS];       // standing order; "begin" makes slot k record k
  EVENT_DRIVER* savedSlots[EVENT_DRIVERS];
  uint16_t drivers;       // field size
  uint16_t humans;
  uint16_t hidden;        // the last hidden slots take no part
  uint16_t splitLevel;    // 2^level groups
  uint16_t frozenGroups;  // bit mask
  uint16_t currentRow;    // 0..3
  uint16_t racesRun;
  uint16_t racesInRow;
  // The race being run.
  uint16_t raceCars;
  uint16_t raceFirstSlot;            // car i drives for slot raceFirstSlot + i
  EVENT_DRIVER** raceSlot;           // &slots[raceFirstSlot]
  // Computer-driver pool.
  uint8_t aiPool[EVENT_AI_POOL];     // EVENT_DRIVER_NONE = used
  uint16_t aiPoolCount;
  // Car pool.
  uint16_t carPool[EVENT_CAR_POOL];
  uint16_t carPoolCount;
  uint16_t carPoolIndex;
  uint16_t points[EVENT_POINTS];
  uint32_t targetTimes[EVENT_TARGET_TIMES];  // 1/100 s
  // Track and conditions.
  uint16_t location;      // 1..6 (LOCATION_*)
  uint16_t track;         // EVENT_TRACK_*
  uint16_t laps;
  uint16_t light;         // 0 day, 1 weather, 2 special, 3 night
  uint16_t level;
  uint16_t length;
  uint16_t group;
  uint16_t racesToWin;
  uint16_t commentary;
  uint32_t raceOptions;   // RACE_OPTION_*
  uint32_t prePost;       // PREPOST_*
  uint32_t raceFlags;     // EVENT_RACE_FLAG_*
  uint32_t resourceFlags; // EVENT_RESOURCE_*
  uint32_t pendingScreenTime;  // 0.1 ms
  uint32_t screenStartTime;    // 0.1 ms
  float volumeTargets[EVENT_VOLUME_TARGETS];
};

// The event of the running game: its state, its 16 driver records and its
// result rows. Zero at program start.
extern EVENT_STATE event_State;
extern EVENT_DRIVER event_Drivers[EVENT_DRIVERS];
extern RESULT_ROW event_ResultRows[EVENT_RESULT_ROWS];

// The driver record that car i of the running race drives for: slot
// (race first slot + i); none when that slot lies past the 16 records or
// holds no record.
EVENT_DRIVER* event_RaceDriverGet(uint32_t carIndex);
