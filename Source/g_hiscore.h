// The best-times tables: the five best lap times of every track in both
// directions and the five best race times of every circuit for 1 to 10
// laps, in one block of 56,328 bytes that is also the best-times file.
#pragma once

#include <cstddef>
#include <cstdint>

class ZPK310_FileHandler;

enum : uint32_t {
  HISCORE_ROWS = 5,
  HISCORE_NAME_SIZE = 16,
  HISCORE_TIME_NONE = 240000,  // 1/100 s
  HISCORE_BLOCK_SIZE = 56328,
  HISCORE_ACCOUNT_SIZE = 64,
  HISCORE_LAPS_MAX = 10
};

#pragma pack(push, 1)
struct HISCORE_ROW {
  char name[HISCORE_NAME_SIZE];  // zero-padded; no terminator when full
  uint32_t packed;  // car 0-4, colour 5-6, set-up 7-9, transmission 10, time 11-28
};
struct HISCORE_BLOCK {
  HISCORE_ROW lap[5][14][2][HISCORE_ROWS];                  // locations 1-5
  HISCORE_ROW lap6[2][HISCORE_ROWS];                        // location 6, track 3
  HISCORE_ROW race[5][4][2][HISCORE_LAPS_MAX][HISCORE_ROWS];  // locations 1-5, tracks 0-3
  HISCORE_ROW race6[2][HISCORE_LAPS_MAX][HISCORE_ROWS];
  char accountName[HISCORE_ACCOUNT_SIZE];
  char accountKey[HISCORE_ACCOUNT_SIZE];
};
#pragma pack(pop)
static_assert(sizeof(HISCORE_ROW) == 20);
static_assert(sizeof(HISCORE_BLOCK) == HISCORE_BLOCK_SIZE);
static_assert(offsetof(HISCORE_BLOCK, lap6) == 14000);
static_assert(offsetof(HISCORE_BLOCK, race) == 14200);
static_assert(offsetof(HISCORE_BLOCK, race6) == 54200);
static_assert(offsetof(HISCORE_BLOCK, accountName) == 56200);
static_assert(offsetof(HISCORE_BLOCK, accountKey) == 56264);

void hiscore_Defaults();
// Back to the state at program start (the defaults not yet written).
void hiscore_Reset();
HISCORE_ROW* hiscore_TableFind(uint32_t trackId, uint32_t laps, uint32_t direction, HISCORE_ROW** raceTable);
int32_t hiscore_Insert(uint32_t trackId, uint32_t direction, uint32_t laps, uint32_t lapTime, uint32_t raceTime,
                       const char* name, uint32_t car, uint32_t colour, uint32_t setup, uint32_t transmission);
int hiscore_GetEntry(uint32_t row, uint32_t trackId, uint32_t direction, uint32_t* time, char* name,
                     uint32_t* car, uint32_t* colour, uint32_t* setup, uint32_t* transmission);
// Row `row` among the lap table's rows driven in one car (the packed car
// field): 1, or 0 when fewer rows have that car, for a row above 4 or an
// unknown track. The outs are those of hiscore_GetEntry.
int hiscore_GetCarEntry(uint32_t row, uint32_t trackId, uint32_t direction, uint32_t carId, uint32_t* time,
                        char* name, uint32_t* colour, uint32_t* setup, uint32_t* transmission);
int hiscore_GetRaceEntry(uint32_t row, uint32_t trackId, uint32_t direction, uint32_t laps, uint32_t* time,
                         char* name, uint32_t* car, uint32_t* colour, uint32_t* setup, uint32_t* transmission);
// The block as it is sent to the ranking service: a copy without the
// account strings.
const void* hiscore_GetTable(uint32_t* size);
const char* hiscore_GetAccountName();
const char* hiscore_GetAccountKey();
void hiscore_SetAccountName(const char* text);
void hiscore_SetAccountKey(const char* text);
// Reads the best-times file through the file object: only a file of
// exactly the block's size replaces the block (its strings then
// terminated); a missing file leaves the defaults quietly, a wrongly sized
// or unreadable one with a warning, and it is then never saved over.
// 1 when taken.
int hiscore_Load(ZPK310_FileHandler* files, const char* name);
// Writes the block to the best-times file (atomically, creating its
// folder), without the account key. 1, or 0 after a report.
int hiscore_Save(ZPK310_FileHandler* files, const char* name);
