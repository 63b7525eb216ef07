// The event state of the running game.
#include "Source/g_script.h"

// Holds the event's shared records and finds a race car's driver through the standing order, not
// by record number.
EVENT_STATE event_State;
EVENT_DRIVER event_Drivers[EVENT_DRIVERS];
RESULT_ROW event_ResultRows[EVENT_RESULT_ROWS];

EVENT_DRIVER* event_RaceDriverGet(uint32_t carIndex) {
  const uint32_t slot = static_cast<uint32_t>(event_State.raceFirstSlot) + carIndex;
  if (slot >= EVENT_DRIVERS) return nullptr;
  return event_State.slots[slot];
}
