/*
 * Loads the car, track and driver records into main_Databases, checks them once, and hands out
 * pointers into the loaded buffers. The checks run before main_LoadGameDatabases reports success,
 * so later readers can use the counts and indices they cover without testing them again. Pointers
 * from the lookups stay valid until main_FreeDatabases, which a new load also calls first. The
 * list functions at the end work on any sequence of NUL-terminated names closed by an empty name.
 */
#include "PC/Source/Main/main_Databases.h"

#include <cstdio>

#include "PC/Source/Main/main_Files.h"
#include "Source/g_Log.h"
#include "Source/g_String.h"

GAME_DATABASES main_Databases;
DEVICE_LISTS main_DeviceLists;

namespace {

// Looks at no more than size bytes, so a name that fills its whole field is reported instead of
// being read past its end.
bool terminated(const char* text, uint32_t size) {
  for (uint32_t i = 0; i < size; ++i)
    if (text[i] == '\0') return true;
  return false;
}

void reportRecord(const char* database, uint32_t index, const char* problem) {
  char where[64];
  std::snprintf(where, sizeof where, "%s record %u: ", database, static_cast<unsigned>(index));
  LOG_ERROR("Bad database record: ", where, problem);
}

}  // namespace

void* main_LoadDatabase(const char* name, uint32_t recordSize, uint32_t* count) {
  *count = 0;
  uint32_t size = 0;
  void* data = file_Load(name, &size);
  if (!data) {
    LOG_CALLED_BY();
    return nullptr;
  }
  // A file shorter than one record counts as a failure, so a non-null result comes with a count of
  // at least 1. With 276-byte records, a 600-byte file gives 2 and its last 48 bytes are ignored.
  if (main_RecordCount(size, recordSize) == 0) {
    LOG_ERROR("Database holds no record: '", name, "'");
    file_Free(data);
    return nullptr;
  }
  *count = main_RecordCount(size, recordSize);
  return data;
}

int main_CheckCars(const CAR_DATA* cars, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) {
    const CAR_DATA& c = cars[i];
    // Entry 0 of gearRatio is reverse, so gearCount + 1 entries are read from an array of 8; 7
    // forward gears are the most that fit.
    if (c.gearCount < 1 || c.gearCount >= CAR_MAX_GEAR_RATIOS) {
      reportRecord(MAIN_CARS_FILE, i, "gear count out of range");
      return 0;
    }
    if (c.colourCount < 1 || c.colourCount > CAR_MAX_COLOURS) {
      reportRecord(MAIN_CARS_FILE, i, "colour variant count out of range");
      return 0;
    }
    if (c.driveLayout >= CAR_DRIVE_LAYOUT_COUNT) {
      reportRecord(MAIN_CARS_FILE, i, "drive layout out of range");
      return 0;
    }
    if (c.carId > CAR_MAX_ID) {
      reportRecord(MAIN_CARS_FILE, i, "car id out of range");
      return 0;
    }
    // The record holds 32 hull points; the shadow reads that many at most.
    if (c.hullPointCount > CAR_HULL_POINTS) {
      reportRecord(MAIN_CARS_FILE, i, "hull point count out of range");
      return 0;
    }
    // Relies on the colourCount check above, since the count bounds the index into colourName.
    // Names of unused variants are not checked.
    for (uint32_t v = 0; v < c.colourCount; ++v)
      if (!terminated(c.colourName[v], CAR_NAME_SIZE)) {
        reportRecord(MAIN_CARS_FILE, i, "colour variant name not terminated");
        return 0;
      }
    if (c.ratioDenominator == 0.0f || c.transmissionDivisor == 0.0f) {
      reportRecord(MAIN_CARS_FILE, i, "zero divisor");
      return 0;
    }
  }
  return 1;
}

int main_CheckTracks(const TRACK_INFO* tracks, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) {
    const TRACK_INFO& t = tracks[i];
    // The location is the high half of trackId and the number the low half: 0x00030004 is location
    // 3, track number 4.
    if (track_Location(&t) < 1 || track_Location(&t) > LOCATION_COUNT) {
      reportRecord(MAIN_TRACKS_FILE, i, "location out of range");
      return 0;
    }
    if (track_Number(&t) >= TRACK_NUMBER_COUNT) {
      reportRecord(MAIN_TRACKS_FILE, i, "track number out of range");
      return 0;
    }
    // TRACK_TYRE_NONE lies outside the column range but is accepted, because track_TyreType turns
    // it into the default column.
    if (t.tyreType >= TYRE_TYPE_COUNT && t.tyreType != TRACK_TYRE_NONE) {
      reportRecord(MAIN_TRACKS_FILE, i, "tyre type out of range");
      return 0;
    }
  }
  return 1;
}

int main_CheckDrivers(const DRIVER_INFO* drivers, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i)
    if (!terminated(drivers[i].name, DRIVER_NAME_SIZE)) {
      reportRecord(MAIN_DRIVERS_FILE, i, "name not terminated");
      return 0;
    }
  return 1;
}

int main_LoadGameDatabases() {
  // Releasing first keeps the old buffers from being lost when the pointers are overwritten below.
  main_FreeDatabases();
  GAME_DATABASES& db = main_Databases;
  db.cars = static_cast<CAR_DATA*>(main_LoadDatabase(MAIN_CARS_FILE, sizeof(CAR_DATA), &db.carCount));
  if (!db.cars || !main_CheckCars(db.cars, db.carCount)) {
    LOG_CALLED_BY();
    main_FreeDatabases();
    return 0;
  }
  db.tracks = static_cast<TRACK_INFO*>(main_LoadDatabase(MAIN_TRACKS_FILE, sizeof(TRACK_INFO), &db.trackCount));
  if (!db.tracks || !main_CheckTracks(db.tracks, db.trackCount)) {
    LOG_CALLED_BY();
    main_FreeDatabases();
    return 0;
  }
  db.drivers =
      static_cast<DRIVER_INFO*>(main_LoadDatabase(MAIN_DRIVERS_FILE, sizeof(DRIVER_INFO), &db.driverCount));
  if (!db.drivers || !main_CheckDrivers(db.drivers, db.driverCount)) {
    LOG_CALLED_BY();
    main_FreeDatabases();
    return 0;
  }
  return 1;
}

// Also works after a partial load, because file_Free ignores null pointers. Clearing the structure
// afterwards makes a second call do nothing and lets the lookups return nullptr.
void main_FreeDatabases() {
  GAME_DATABASES& db = main_Databases;
  file_Free(db.drivers);
  file_Free(db.cars);
  file_Free(db.tracks);
  db = GAME_DATABASES{};
}

const CAR_DATA* main_CarGet(uint32_t index) {
  if (!main_Databases.cars || index >= main_Databases.carCount) return nullptr;
  return &main_Databases.cars[index];
}

const TRACK_INFO* main_TrackGet(uint32_t index) {
  if (!main_Databases.tracks || index >= main_Databases.trackCount) return nullptr;
  return &main_Databases.tracks[index];
}

// Searches by the stored id, not by position; if two records share an id, the first one wins.
const DRIVER_INFO* main_DriverFind(uint32_t driverId) {
  if (!main_Databases.drivers || main_Databases.driverCount == 0) return nullptr;
  for (uint32_t i = 0; i < main_Databases.driverCount; ++i)
    if (main_Databases.drivers[i].driverId == driverId) return &main_Databases.drivers[i];
  return &main_Databases.drivers[0];
}

// The inner loop stops on a name's terminator and the step after it lands on the next name, or on
// the empty name that ends the list. "A\0BC\0\0" counts as 2.
uint32_t main_ListCount(const char* list) {
  uint32_t count = 0;
  if (!list) return 0;
  while (*list) {
    ++count;
    while (*list) ++list;
    ++list;
  }
  return count;
}

const char* main_ListName(const char* list, int32_t index) {
  if (!list || index < 0) return nullptr;
  for (int32_t i = 0; *list; ++i) {
    if (i == index) return list;
    while (*list) ++list;
    ++list;
  }
  return nullptr;
}

int32_t main_ListFind(const char* list, const char* name) {
  if (!list || !name) return -1;
  for (int32_t i = 0; *list; ++i) {
    if (string_EqualNoCase(list, name)) return i;
    while (*list) ++list;
    ++list;
  }
  return -1;
}
