// Units of measure: per quantity a table of units, a source unit (the unit
// the game's values are given in) and a display unit chosen by the player.
// Lengths are shown in whichever unit of the display unit's system gives a
// number closest to a target, so 1234 m shows in km and 300 m in metres.
#pragma once

#include <cstdint>

struct UNIT_ENTRY {
  char name[8];      // zero-padded
  uint32_t system;   // 0 metric, 1 imperial, 2 nautical (speeds: one system per unit)
  int32_t weight;    // multiplies the distance from the target; larger = chosen less
  float factor;      // one unit in the base unit
  float inverse;     // 1 / factor
};
static_assert(sizeof(UNIT_ENTRY) == 24);

enum {
  UNITS_LENGTH_COUNT = 12,
  UNITS_SPEED_COUNT = 4,
  UNITS_MASS_COUNT = 4,
  UNITS_VOLUME_COUNT = 4,
  UNITS_POWER_COUNT = 4,
};

// A formatted quantity always fits in this many bytes.
enum { UNITS_TEXT_SIZE = 32 };

extern const UNIT_ENTRY units_LengthTable[UNITS_LENGTH_COUNT];  // base: metre
extern const UNIT_ENTRY units_SpeedTable[UNITS_SPEED_COUNT];    // base: metre per second
extern const UNIT_ENTRY units_MassTable[UNITS_MASS_COUNT];      // base: kilogram
extern const UNIT_ENTRY units_VolumeTable[UNITS_VOLUME_COUNT];  // base: cubic centimetre
extern const UNIT_ENTRY units_PowerTable[UNITS_POWER_COUNT];    // base: horsepower

// Each returns the previous index; an index outside its table is ignored
// (and the current one returned).
int32_t units_LengthSourceSet(int32_t index);
int32_t units_LengthUnitSet(int32_t index);
int32_t units_SpeedSourceSet(int32_t index);
int32_t units_SpeedUnitSet(int32_t index);
int32_t units_MassSourceSet(int32_t index);
int32_t units_MassUnitSet(int32_t index);
int32_t units_VolumeSourceSet(int32_t index);
int32_t units_VolumeUnitSet(int32_t index);
int32_t units_PowerSourceSet(int32_t index);
int32_t units_PowerUnitSet(int32_t index);

// Writes value (in the source unit) as a number with 3 decimals, a blank and
// the name of the unit of the display unit's system whose number lies
// closest to target (weighted). A zero value shows in the display unit
// itself. text must hold UNITS_TEXT_SIZE bytes. Returns 1, or 0 (with "" in
// text when it is not null) for an index outside the table.
int units_Format(int32_t sourceIndex, int32_t displayIndex, float target, float value,
                 const UNIT_ENTRY* table, int32_t count, char* text);
// units_Format with the length table, the length units and target 499.999.
int units_LengthFormat(char* text, float value);
// value in the speed source unit -> the speed display unit.
float units_SpeedConvert(float value);

// Back to the initial selection (length 5/5, mass 1/1, volume 1/1, speed
// 0/0, power 0/0); used between start-ups in one process.
void units_Reset();
