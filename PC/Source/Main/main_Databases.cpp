#include "PC/Source/Main/main_Databases.h"

GAME_DATABASES main_Databases;
DEVICE_LISTS main_DeviceLists;

const CAR_DATA* main_CarGet(uint32_t index) {
  if (!main_Databases.cars || index >= main_Databases.carCount) return nullptr;
  return &main_Databases.cars[index];
}

const TRACK_INFO* main_TrackGet(uint32_t index) {
  if (!main_Databases.tracks || index >= main_Databases.trackCount) return nullptr;
  return &main_Databases.tracks[index];
}

const DRIVER_INFO* main_DriverFind(uint32_t driverId) {
  if (!main_Databases.drivers || main_Databases.driverCount == 0) return nullptr;
  for (uint32_t i = 0; i < main_Databases.driverCount; ++i)
    if (main_Databases.drivers[i].driverId == driverId) return &main_Databases.drivers[i];
  return &main_Databases.drivers[0];
}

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

namespace {
char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
bool equalNoCase(const char* a, const char* b) {
  while (*a && lowerAscii(*a) == lowerAscii(*b)) ++a, ++b;
  return *a == '\0' && *b == '\0';
}
}  // namespace

int32_t main_ListFind(const char* list, const char* name) {
  if (!list || !name) return -1;
  for (int32_t i = 0; *list; ++i) {
    if (equalNoCase(list, name)) return i;
    while (*list) ++list;
    ++list;
  }
  return -1;
}
