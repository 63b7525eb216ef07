// Unit tables, unit selection and formatting of lengths and speeds.
#include "Source/g_units.h"

#include <cmath>

#include "Source/g_String.h"

// The setters store positions in this table, so its order matters: 5 must stay "m", the initial
// selection. The weight of 100 keeps "cm" and "dm" from being picked automatically in nearly every
// case.
const UNIT_ENTRY units_LengthTable[UNITS_LENGTH_COUNT] = {
    {"nm", 0, 1, 1e-9f, 1e9f},
    {"um", 0, 1, 1e-6f, 1e6f},
    {"mm", 0, 1, 0.001f, 1000.0f},
    {"cm", 0, 100, 0.01f, 100.0f},
    {"dm", 0, 100, 0.1f, 10.0f},
    {"m", 0, 1, 1.0f, 1.0f},
    {"km", 0, 1, 1000.0f, 0.001f},
    {"in", 1, 1, 0.0254f, 39.370079f},
    {"ft", 1, 1, 0.3048f, 3.2808399f},
    {"yd", 1, 1, 0.9144f, 1.0936133f},
    {"miles", 1, 1, 1609.344f, 0.00062137120f},
    {"nmiles", 2, 1, 1852.0f, 0.00053995679f},
};

// Every speed has a system of its own, so a search by system could find only the chosen unit.
const UNIT_ENTRY units_SpeedTable[UNITS_SPEED_COUNT] = {
    {"kph", 0, 1, 0.27777779f, 3.6f},
    {"mph", 1, 1, 0.44704f, 2.2369363f},
    {"m/s", 2, 1, 1.0f, 1.0f},
    {"knot", 3, 1, 0.51444447f, 1.9438444f},
};

const UNIT_ENTRY units_MassTable[UNITS_MASS_COUNT] = {
    {"g", 0, 1, 0.001f, 1000.0f},
    {"kg", 0, 1, 1.0f, 1.0f},
    {"ton", 0, 1, 1000.0f, 0.001f},
    {"lb", 1, 1, 0.45359236f, 2.2046225f},
};

const UNIT_ENTRY units_VolumeTable[UNITS_VOLUME_COUNT] = {
    {"cc", 0, 1, 1.0f, 1.0f},
    {"cm", 0, 1, 1000000.0f, 0.000001f},
    {"cin", 1, 1, 16.387064f, 0.061023746f},
    {"cft", 1, 1, 28316.846f, 0.000035314668f},
};

const UNIT_ENTRY units_PowerTable[UNITS_POWER_COUNT] = {
    {"hp", 0, 1, 1.0f, 1.0f},
    {"mW", 1, 1, 745699.875f, 0.0000013410221f},
    {"W", 1, 1, 745.69989f, 0.0013410221f},
    {"kW", 1, 1, 0.74569988f, 1.3410221f},
};

namespace {

struct Selection {
  int32_t source;
  int32_t display;
};

// These starting values are repeated in units_Reset; change both together.
Selection g_length{5, 5};
Selection g_mass{1, 1};
Selection g_volume{1, 1};
Selection g_speed{0, 0};
Selection g_power{0, 0};

int32_t Set(int32_t& slot, int32_t index, int32_t count) {
  int32_t previous = slot;
  // The range test keeps each stored index valid for its table, which lets units_SpeedConvert
  // index without checking. Passing -1 therefore reads the selection without changing it.
  if (index >= 0 && index < count) slot = index;
  return previous;
}

}  // namespace

int32_t units_LengthSourceSet(int32_t i) { return Set(g_length.source, i, UNITS_LENGTH_COUNT); }
int32_t units_LengthUnitSet(int32_t i) { return Set(g_length.display, i, UNITS_LENGTH_COUNT); }
int32_t units_SpeedSourceSet(int32_t i) { return Set(g_speed.source, i, UNITS_SPEED_COUNT); }
int32_t units_SpeedUnitSet(int32_t i) { return Set(g_speed.display, i, UNITS_SPEED_COUNT); }
int32_t units_MassSourceSet(int32_t i) { return Set(g_mass.source, i, UNITS_MASS_COUNT); }
int32_t units_MassUnitSet(int32_t i) { return Set(g_mass.display, i, UNITS_MASS_COUNT); }
int32_t units_VolumeSourceSet(int32_t i) { return Set(g_volume.source, i, UNITS_VOLUME_COUNT); }
int32_t units_VolumeUnitSet(int32_t i) { return Set(g_volume.display, i, UNITS_VOLUME_COUNT); }
int32_t units_PowerSourceSet(int32_t i) { return Set(g_power.source, i, UNITS_POWER_COUNT); }
int32_t units_PowerUnitSet(int32_t i) { return Set(g_power.display, i, UNITS_POWER_COUNT); }

void units_Reset() {
  g_length = {5, 5};
  g_mass = {1, 1};
  g_volume = {1, 1};
  g_speed = {0, 0};
  g_power = {0, 0};
}

int units_Format(int32_t sourceIndex, int32_t displayIndex, float target, float value,
                 const UNIT_ENTRY* table, int32_t count, char* text) {
  // Both indexes are checked before the table is read. A null text is tolerated only on this path.
  if (sourceIndex < 0 || sourceIndex >= count || displayIndex < 0 || displayIndex >= count) {
    if (text) text[0] = 0;
    return 0;
  }
  const float sourceFactor = table[sourceIndex].factor;
  // For a nonzero value only the system of the display unit counts: with "cm" chosen, 300 m still
  // shows in metres.
  const uint32_t system = table[displayIndex].system;

  // With value 0 every unit ties, and the first of the system (the smallest)
  // would win; zero shows in the chosen unit instead.
  int32_t best = displayIndex;
  if (value != 0.0f) {
    float bestD = 0.0f;
    // -1 makes the first unit of the system the starting candidate. The display unit belongs to
    // its own system, so some unit is always found.
    best = -1;
    for (int32_t i = 0; i < count; ++i) {
      if (table[i].system != system) continue;
      float x = value * sourceFactor * table[i].inverse;
      // For 3 m and target 499.999, "cm" gives 300, a distance of 199.999, but its weight raises
      // that to 19999.9; "m" wins with 496.999.
      float d = std::fabs(x - target) * static_cast<float>(table[i].weight);
      // On equal distances the earlier table entry stays.
      if (best < 0 || d < bestD) {
        best = i;
        bestD = d;
      }
    }
  }

  // A tiny value gets decimals until its first digit shows; cut the number
  // so the unit name always fits.
  const char* name = table[best].name;
  // The count stops at the size of the field, because a name of eight characters would have no
  // terminator.
  uint32_t nameLen = 0;
  while (nameLen < sizeof(table[best].name) && name[nameLen]) ++nameLen;
  // The number may take what the blank, the name and the terminator leave.
  uint32_t pos = string_FromFloatN(text, UNITS_TEXT_SIZE - 1 - nameLen,
                                   value * sourceFactor * table[best].inverse, 3);
  // Writing continues at the position returned for the number, so the blank follows its last
  // character.
  text[pos++] = ' ';
  for (uint32_t i = 0; i < nameLen; ++i) text[pos++] = name[i];
  text[pos] = 0;
  return 1;
}

int units_LengthFormat(char* text, float value) {
  // With this target the change from metres to kilometres falls just below 999: 998 m stays in
  // metres and 999 m shows as 0.999 km.
  return units_Format(g_length.source, g_length.display, 499.999f, value, units_LengthTable,
                      UNITS_LENGTH_COUNT, text);
}

float units_SpeedConvert(float value) {
  // Goes through metres per second: 100 kph is 27.78 m/s, which is 62.14 mph.
  return value * units_SpeedTable[g_speed.source].factor * units_SpeedTable[g_speed.display].inverse;
}
