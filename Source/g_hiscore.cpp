// The best-times tables.
#include "Source/g_hiscore.h"

#include <algorithm>
#include <cstring>

#include "PC/Source/Basic/ZPK310_FileHandler.h"
#include "PC/Source/Main/Config.h"
#include "Source/g_Log.h"

namespace {

// Keeps the best lap and race times in one memory block that is loaded and saved as a whole. Code
// that touches the tables first makes sure the default rows are there. hiscore_TableFind maps a
// track to its rows, and inserting and reading both go through it. Loading and saving share
// g_refused, which keeps a file that could not be taken from being overwritten.
HISCORE_BLOCK g_block;
bool g_defaults = false;
bool g_refused = false;  // a file stands there but was not taken
HISCORE_BLOCK g_sent;    // the upload's copy

const char kDefaultName[] = "Kvoll Trenbok";

// Each field is masked to its width, so a value that is too large wraps: car 33 becomes 1. Car 3,
// colour 1, set-up 2, transmission 1 and time 6000 give 3 + 32 + 256 + 1024 + 12288000 = 12289315.
uint32_t Pack(uint32_t time, uint32_t car, uint32_t colour, uint32_t setup, uint32_t transmission) {
  return (car & 0x1F) | (colour & 0x3) << 5 | (setup & 0x7) << 7 | (transmission & 0x1) << 10 |
         (time & 0x3FFFF) << 11;
}
uint32_t TimeOf(const HISCORE_ROW& r) { return r.packed >> 11 & 0x3FFFF; }

void DefaultTable(HISCORE_ROW* table, uint32_t e) {
  for (uint32_t k = 0; k < HISCORE_ROWS; ++k) {
    HISCORE_ROW& r = table[k];
    std::memset(r.name, 0, sizeof r.name);
    std::memcpy(r.name, kDefaultName, sizeof kDefaultName - 1);
    // The seed e only varies the placeholder rows: n = 17 gives car 2, set-up 1 and transmission
    // 1.
    const uint32_t n = e + k;
    r.packed = Pack(HISCORE_TIME_NONE, n % 16 + 1, 0, n % 4, n % 2);
  }
}

// Rows are sorted by rising time and a tie goes below the older entry: 5200 into 5000, 5200, 5300,
// 240000, 240000 lands in row 2 and the last row falls out. Returns -1 when no row is slower. The
// time bits of packedFields must be zero, as the time is OR-ed in.
int32_t InsertInto(HISCORE_ROW* table, uint32_t t, const char* name, uint32_t packedFields) {
  uint32_t at = 0;
  while (at < HISCORE_ROWS && TimeOf(table[at]) <= t) ++at;
  if (at == HISCORE_ROWS) return -1;
  for (uint32_t k = HISCORE_ROWS - 1; k > at; --k) table[k] = table[k - 1];
  HISCORE_ROW& r = table[at];
  std::memset(r.name, 0, sizeof r.name);
  if (name) std::memcpy(r.name, name, std::min<size_t>(std::strlen(name), sizeof r.name));
  r.packed = packedFields | (t & 0x3FFFF) << 11;
  return static_cast<int32_t>(at);
}

// Null outs are skipped. The name buffer needs 17 bytes, since a full 16-character name gets its
// terminator here.
void Unpack(const HISCORE_ROW& r, uint32_t* time, char* name, uint32_t* car, uint32_t* colour, uint32_t* setup,
            uint32_t* transmission) {
  if (time) *time = TimeOf(r);
  if (name) {
    std::memcpy(name, r.name, HISCORE_NAME_SIZE);
    name[HISCORE_NAME_SIZE] = 0;
  }
  if (car) *car = r.packed & 0x1F;
  if (colour) *colour = r.packed >> 5 & 0x3;
  if (setup) *setup = r.packed >> 7 & 0x7;
  if (transmission) *transmission = r.packed >> 10 & 0x1;
}

// Bytes from a file need not end the strings, which the getters hand out as C strings.
void Terminate() {
  g_block.accountName[HISCORE_ACCOUNT_SIZE - 1] = 0;
  g_block.accountKey[HISCORE_ACCOUNT_SIZE - 1] = 0;
}

}  // namespace

void hiscore_Defaults() {
  if (g_defaults) return;
  // Stays set after a load, so later calls do not write defaults over the loaded rows.
  g_defaults = true;
  for (uint32_t L = 0; L < 5; ++L)
    for (uint32_t t = 0; t < 14; ++t) {
      DefaultTable(g_block.lap[L][t][0], L + t);
      DefaultTable(g_block.lap[L][t][1], L + t + 17);
    }
  DefaultTable(g_block.lap6[0], 13);
  DefaultTable(g_block.lap6[1], 13 + 31);
  for (uint32_t L = 0; L < 5; ++L)
    for (uint32_t t = 0; t < 4; ++t)
      for (uint32_t j = 0; j < HISCORE_LAPS_MAX; ++j) {
        DefaultTable(g_block.race[L][t][0][j], L + t + j);
        DefaultTable(g_block.race[L][t][1][j], L + t + j + 21);
      }
  for (uint32_t j = 0; j < HISCORE_LAPS_MAX; ++j) {
    DefaultTable(g_block.race6[0][j], 23 + j);
    DefaultTable(g_block.race6[1][j], 23 + j + 29);
  }
  g_block.accountName[0] = 0;
  g_block.accountKey[0] = 0;
}

void hiscore_Reset() {
  std::memset(&g_block, 0, sizeof g_block);
  g_defaults = false;
  g_refused = false;
}

// The track id holds the location, 1 to 6, in its upper 16 bits and the track in its lower:
// 0x00020003 is location 2, track 3, so lap[1][3]. A race table comes back only for 1 to 10 laps
// on tracks 0 to 3, otherwise null. Both pointers lead into g_block, so writing through them
// changes the live tables.
HISCORE_ROW* hiscore_TableFind(uint32_t trackId, uint32_t laps, uint32_t direction, HISCORE_ROW** raceTable) {
  hiscore_Defaults();
  if (raceTable) *raceTable = nullptr;
  const uint32_t location = trackId >> 16, track = trackId & 0xFFFF;
  const uint32_t d = direction ? 1 : 0;
  if (location < 1 || location > 6 || track >= 14) return nullptr;
  const bool circuit = laps >= 1 && laps <= HISCORE_LAPS_MAX && track < 4;
  if (location == 6) {
    if (track != 3) return nullptr;
    if (raceTable && circuit) *raceTable = g_block.race6[d][laps - 1];
    return g_block.lap6[d];
  }
  if (raceTable && circuit) *raceTable = g_block.race[location - 1][track][d][laps - 1];
  return g_block.lap[location - 1][track][d];
}

// A lap time above 240000 rejects the whole entry, while 0 skips the lap table and still tries the
// race table. The result is the lap row; the race row replaces it only when the lap row is 1 or
// more and the race row is smaller, so lap row 3 with race row 1 gives 1.
int32_t hiscore_Insert(uint32_t trackId, uint32_t direction, uint32_t laps, uint32_t lapTime, uint32_t raceTime,
                       const char* name, uint32_t car, uint32_t colour, uint32_t setup, uint32_t transmission) {
  hiscore_Defaults();
  if (lapTime > HISCORE_TIME_NONE) return -1;
  HISCORE_ROW* race = nullptr;
  HISCORE_ROW* lap = hiscore_TableFind(trackId, laps, direction, &race);
  if (!lap) return -1;
  const uint32_t fields = Pack(0, car, colour, setup, transmission);
  int32_t result = -1;
  if (lapTime != 0) result = InsertInto(lap, lapTime, name, fields);
  if (race && raceTime >= 1 && raceTime <= HISCORE_TIME_NONE) {
    const int32_t r = InsertInto(race, raceTime, name, fields);
    if (result >= 1 && r >= 0 && r < result) result = r;
  }
  return result;
}

int hiscore_GetEntry(uint32_t row, uint32_t trackId, uint32_t direction, uint32_t* time, char* name,
                     uint32_t* car, uint32_t* colour, uint32_t* setup, uint32_t* transmission) {
  if (row >= HISCORE_ROWS) return 0;
  const HISCORE_ROW* lap = hiscore_TableFind(trackId, 0, direction, nullptr);
  if (!lap) return 0;
  Unpack(lap[row], time, name, car, colour, setup, transmission);
  return 1;
}

int hiscore_GetCarEntry(uint32_t row, uint32_t trackId, uint32_t direction, uint32_t carId, uint32_t* time,
                        char* name, uint32_t* colour, uint32_t* setup, uint32_t* transmission) {
  if (row >= HISCORE_ROWS) return 0;
  const HISCORE_ROW* lap = hiscore_TableFind(trackId, 0, direction, nullptr);
  if (!lap) return 0;
  uint32_t seen = 0;
  for (uint32_t k = 0; k < HISCORE_ROWS; ++k) {
    if ((lap[k].packed & 0x1F) != carId) continue;
    // seen counts the matches from 0: with cars 3, 5, 3, 3, 1 in the table, row 1 of car 3 is
    // table row 2.
    if (seen++ == row) {
      Unpack(lap[k], time, name, nullptr, colour, setup, transmission);
      return 1;
    }
  }
  return 0;
}

int hiscore_GetRaceEntry(uint32_t row, uint32_t trackId, uint32_t direction, uint32_t laps, uint32_t* time,
                         char* name, uint32_t* car, uint32_t* colour, uint32_t* setup, uint32_t* transmission) {
  if (row >= HISCORE_ROWS) return 0;
  HISCORE_ROW* race = nullptr;
  const HISCORE_ROW* lap = hiscore_TableFind(trackId, laps, direction, &race);
  if (!lap) return 0;
  // Without a race table, as for track 5 or 0 laps, the row comes from the lap table.
  Unpack(race ? race[row] : lap[row], time, name, car, colour, setup, transmission);
  return 1;
}

const void* hiscore_GetTable(uint32_t* size) {
  hiscore_Defaults();
  // The caller gets a static copy: later changes to g_block do not reach it, and the next call
  // overwrites it.
  g_sent = g_block;
  std::memset(g_sent.accountName, 0, sizeof g_sent.accountName);
  std::memset(g_sent.accountKey, 0, sizeof g_sent.accountKey);
  if (size) *size = HISCORE_BLOCK_SIZE;
  return &g_sent;
}

const char* hiscore_GetAccountName() {
  hiscore_Defaults();
  return g_block.accountName;
}
const char* hiscore_GetAccountKey() {
  hiscore_Defaults();
  return g_block.accountKey;
}
void hiscore_SetAccountName(const char* text) {
  hiscore_Defaults();
  // Clearing first and copying at most 63 characters leaves the last byte zero. text must not be
  // the pointer from hiscore_GetAccountName, whose string is emptied here; a null text just clears
  // the name.
  std::memset(g_block.accountName, 0, sizeof g_block.accountName);
  if (text) std::strncpy(g_block.accountName, text, HISCORE_ACCOUNT_SIZE - 1);
}
void hiscore_SetAccountKey(const char* text) {
  hiscore_Defaults();
  std::memset(g_block.accountKey, 0, sizeof g_block.accountKey);
  if (text) std::strncpy(g_block.accountKey, text, HISCORE_ACCOUNT_SIZE - 1);
}

int hiscore_Load(ZPK310_FileHandler* files, const char* name) {
  hiscore_Defaults();
  g_refused = false;
  uint32_t stored = 0;
  // Cleared so that an error left by an earlier call is not taken for this one. A not-found result
  // with another error, such as access denied, counts as unreadable.
  SetLastError(ERROR_SUCCESS);
  const uint32_t found = files->GetFileSize(name, &stored, 0);
  if (found != ZPK_OK) {
    const DWORD error = GetLastError();
    if (found == ZPK_NOT_FOUND &&
        (error == ERROR_SUCCESS || error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND))
      return 0;
    LOG_WARNING("Best-times file could not be read, ignored: '", name, "'");
    g_refused = true;
    return 0;
  }
  // A container of the block is a little larger than the block; anything
  // far larger is refused before it is read.
  if (stored > uint32_t{HISCORE_BLOCK_SIZE} + uint32_t{CKX1_HEADER_SIZE} + uint32_t{HISCORE_BLOCK_SIZE} / 8 + 1) {
    LOG_WARNING("Best-times file has the wrong size, ignored: '", name, "'");
    g_refused = true;
    return 0;
  }
  uint32_t size = 0;
  void* data = files->LoadFile(name, &size);
  if (!data || size != HISCORE_BLOCK_SIZE) {
    if (data) files->FreeFile(data);
    LOG_WARNING("Best-times file has the wrong size, ignored: '", name, "'");
    g_refused = true;
    return 0;
  }
  std::memcpy(&g_block, data, HISCORE_BLOCK_SIZE);
  files->FreeFile(data);
  Terminate();
  return 1;
}

int hiscore_Save(ZPK310_FileHandler* files, const char* name) {
  hiscore_Defaults();
  if (g_refused) {
    LOG_WARNING("Best-times file was not read at start-up, so it is not saved over: '", name, "'");
    return 0;
  }
  // The account key is not kept in the file.
  HISCORE_BLOCK out = g_block;
  // Only the copy loses the key; the running game keeps it in g_block.
  std::memset(out.accountKey, 0, sizeof out.accountKey);
  file_CreatePath(name);
  if (files->WriteFileEx(name, &out, HISCORE_BLOCK_SIZE, ZPK_WRITE_OVERWRITE, 0) != ZPK_OK) {
    LOG_CALLED_BY();
    return 0;
  }
  return 1;
}
