// Replays: a race recorded as the header that restores its event and
// drivers, followed by every human's input of every tick, compressed; and
// played back by running the race again on that input.
//
// The file is "$Temp$.KC" (replay_FilePath): REPLAY_HEADER, then the
// packed input stream. Each human's input of a tick is a record (a control
// byte and up to 9 data bytes) of the changes against the previous tick;
// the records' bytes pass through a group packer (a flags byte and up to 8
// stored bytes; a set bit repeats the last stored byte).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "Source/g_car_race.h"

struct INPUT_STATE;

enum {
  REPLAY_CARS = 8,
  REPLAY_NAME_SIZE = 20,
  REPLAY_TITLE_SIZE = 24,
  REPLAY_RECORD_MAX = 10,  // control byte and data bytes of one input record
  REPLAY_LAPS_MAX = 10,    // the split-time table's laps
  REPLAY_LIGHTS = 4,
  REPLAY_LEVELS = 5,
  REPLAY_COLOURS = 9
};
enum : uint8_t { REPLAY_ID = 'B' };

// Header flags byte: the lobby and network-client bits, then six race options.
enum : uint8_t { REPLAY_FLAG_LOBBY = 0x1, REPLAY_FLAG_CLIENT = 0x2 };
// The spare byte 9 keeps the race option that the flags byte has no room
// for: a race without computer cars must be played back without them.
enum : uint8_t { REPLAY_EXTRA_NO_AI = 0x1 };
// Car flags.
enum : uint8_t { REPLAY_CAR_HUMAN = 0x1, REPLAY_CAR_TRANSMISSION = 0x2, REPLAY_CAR_FLAG0 = 0x4 };

#pragma pack(push, 1)
struct REPLAY_CAR {
  char name[REPLAY_NAME_SIZE];  // humans' player name, zero-terminated
  uint8_t flags;                // REPLAY_CAR_*
  uint8_t car;                  // catalogue index
  uint8_t colour;
  uint8_t setup;
  uint8_t driverId;             // EVENT_DRIVER_HUMAN + n: human player n
  uint8_t spare;
  uint32_t simulatedTime;       // computer cars, 1/100 s
  uint32_t raceTime;            // of the event driver, written at the end
  uint32_t bestLap;
  uint8_t calibration[12];      // humans: the layout's calibration
  uint8_t choices[4];           // humans: the set-up choices
  uint8_t damage[sizeof(DAMAGE_BLOCK)];  // DAMAGE_BLOCK at the start of the race
};
struct REPLAY_HEADER {
  uint8_t id;         // REPLAY_ID
  uint8_t flags;      // REPLAY_FLAG_*, race options in bits 2-7
  uint8_t cars;       // 1..8
  uint8_t laps;
  uint8_t location;
  uint8_t track;
  uint8_t light;
  uint8_t level;
  uint8_t direction;
  uint8_t extra;      // REPLAY_EXTRA_*
  char name[REPLAY_TITLE_SIZE];
  uint32_t saveTime;  // seconds since 1970
  REPLAY_CAR car[REPLAY_CARS];
};
#pragma pack(pop)
static_assert(sizeof(REPLAY_CAR) == 126);
static_assert(offsetof(REPLAY_CAR, simulatedTime) == 26);
static_assert(offsetof(REPLAY_CAR, calibration) == 38);
static_assert(offsetof(REPLAY_CAR, damage) == 54);
static_assert(sizeof(REPLAY_HEADER) == 1046);
static_assert(offsetof(REPLAY_HEADER, name) == 10);
static_assert(offsetof(REPLAY_HEADER, saveTime) == 34);
static_assert(offsetof(REPLAY_HEADER, car) == 38);

// ---------------------------------------------------------------------------
// The codec.

// The record of one human's tick: value[0..14] against previous[0..3].
// Returns its length (1..10).
uint32_t replay_EncodeRecord(const INPUT_STATE* state, uint8_t record[REPLAY_RECORD_MAX]);

struct REPLAY_PACKER {
  uint8_t flags;
  uint8_t store[8];
  uint32_t fill;   // stored bytes
  uint32_t count;  // bytes of the group
  uint8_t last;
};
struct REPLAY_UNPACKER {
  const uint8_t* data;
  size_t size;
  size_t pos;
  uint8_t flags;
  uint32_t count;  // bytes of the group handed out; 8 = a new group begins
  uint8_t last;
};
void replay_PackerReset(REPLAY_PACKER* packer);
// Adds a byte; a completed group is appended to out.
void replay_PackByte(REPLAY_PACKER* packer, uint8_t byte, std::string* out);
// Appends the current group, even an incomplete one (its flags byte always).
void replay_PackFlush(REPLAY_PACKER* packer, std::string* out);
void replay_UnpackerReset(REPLAY_UNPACKER* unpacker, const uint8_t* data, size_t size);
// The next byte; 0 at the end of the stream.
int replay_UnpackByte(REPLAY_UNPACKER* unpacker, uint8_t* byte);
// One record into state->value[0..14] from state->previous; 0 (the state
// unchanged) when the stream ends inside it.
int replay_DecodeRecord(REPLAY_UNPACKER* unpacker, INPUT_STATE* state);

// ---------------------------------------------------------------------------
// The header.

// The header of the race being set up, from the event state, the game flags
// and the player array.
void replay_HeaderBuild(REPLAY_HEADER* header);
// Whether a header may be played: every field within what the race and the
// catalogues hold. 1, or 0 with the reason in *error.
int replay_HeaderCheck(const REPLAY_HEADER* header, std::string* error);
// Restores the event from a checked header (laps, track, conditions, the
// drivers, their cars and damage).
void replay_HeaderApply(const REPLAY_HEADER* header);

// ---------------------------------------------------------------------------
// Recording and playback.

// Where the temporary replay is written and read.
extern std::string replay_FilePath;

// Before every run: in playback (GAME_FLAG_REPLAY) reads and checks the
// replay and starts reading its stream; otherwise starts a new recording.
int replay_Begin();
// After the run: a recording gets its times in the header and is written
// (to a temporary file renamed over the replay). 0 after a report when the
// file cannot be written.
int replay_End();
// Reads, checks and applies the header of the replay file; 0 after a report.
int replay_LoadHeader();
// Per human and tick, from the input reader.
int replay_RecordInput(INPUT_STATE* state);
int replay_PlayInput(INPUT_STATE* state);
// The header of the replay being recorded or played (after replay_Begin).
const REPLAY_HEADER* replay_Header();
// The recording so far (header and packed stream, the last group not yet flushed).
const std::string& replay_Recording();
