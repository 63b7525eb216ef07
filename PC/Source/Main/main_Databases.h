// The game databases and the device lists.
//
// The three databases are whole files of fixed-size records with no header:
// "Data\Car\Cars.Bin" (CAR_DATA), "Data\Location\Tracks.Bin" (TRACK_INFO)
// and "Data\Drivers\Drivers.Bin" (DRIVER_INFO). They are loaded once at
// start-up and read in place for the whole run; nothing writes them.
//
// The device lists are sequences of NUL-terminated names ending with an empty
// name; a device or language is chosen by its position in its list.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

static_assert(std::endian::native == std::endian::little,
              "the database records are read in place as little-endian bytes");

// ---------------------------------------------------------------------------
// Records as stored in the files: packed, little-endian, no pointers.
// Bytes without a reader are kept as they stand in the file.
#pragma pack(push, 1)

// Tyre types: the columns of CAR_DATA::tyreModel.
enum {
  TYRE_TARMAC = 0,
  TYRE_INTERMEDIATE = 1,
  TYRE_GRAVEL = 2,
  TYRE_SNOW = 3,
  TYRE_SNOWHEAVY = 4,
  TYRE_TYPE_COUNT = 5
};
enum { CAR_MAX_COLOURS = 4, CAR_NAME_SIZE = 32, CAR_MAX_GEAR_RATIOS = 8, CAR_MAX_ID = 63 };
// Light points of a car, and the room for the points of its shadow outline.
enum { CAR_LAMPS = 4, CAR_HULL_POINTS = 32 };
// Drive layouts 0 front-biased, 1 rear-biased, 2 centre differential; the
// physics and the computer drivers index tables by it.
enum { CAR_DRIVE_LAYOUT_COUNT = 3 };

// One entry of the ten-entry table at 0x2A8: three values copied into one
// physics table, the word copied (as raw bits) into another.
struct CAR_PLANE {
  float value[3];
  uint32_t word;
};
static_assert(sizeof(CAR_PLANE) == 16);

// One record of "Cars.Bin", 1608 bytes.
struct CAR_DATA {
  uint8_t unread000[4];                    // 0x000
  int32_t gearCount;                       // 0x004 forward gears; gearCount + 1 ratios are read
  uint32_t driveLayout;                    // 0x008 copied unchanged into the physics part
  float driveFactor;                       // 0x00C 0: power scaled by 3.84, else by 1.92
  float driveValue;                        // 0x010 taken x 40 into the physics part
  uint32_t colourCount;                    // 0x014 colour variants, 1 to 4
  uint8_t unread018[4];                    // 0x018
  uint32_t carId;                          // 0x01C 0 to 63
  char colourName[CAR_MAX_COLOURS][CAR_NAME_SIZE];  // 0x020 names per colour variant
  uint8_t unread0A0[160];                  // 0x0A0
  uint32_t tyreModel[CAR_MAX_COLOURS][TYRE_TYPE_COUNT];  // 0x140 wheel model numbers

  // Physics block 0x190..0x4BB, read by the car set-up, physics, damage
  // and cameras.
  float mass;                              // 0x190
  float power;                             // 0x194 scaled by the drive factor rule
  uint8_t phys198[8];                      // 0x198
  float engineValue;                       // 0x1A0 kept as ((v + 500) / 7000 - 1) * 0.75 + 1
  float gearRatio[CAR_MAX_GEAR_RATIOS];    // 0x1A4 entry 0 reverse, 1..gearCount forward
  float transmissionDivisor;               // 0x1C4 final drive for the gear speeds
  float axleValue[2];                      // 0x1C8 front wheels (0, 1), rear wheels (2, 3)
  float wheelPoint[4][3];                  // 0x1D0 wheel mounts; y has the wheel radius taken off
  float inertiaFactor[3];                  // 0x200 multiplied by the mass
  float bodyPoint[12][3];                  // 0x20C copied; damage reads entry 8 (0x26C, 0x270)
  uint8_t phys29C[10];                     // 0x29C
  uint8_t performanceRating;               // 0x2A6 simulated stage times
  uint8_t phys2A7;                         // 0x2A7
  CAR_PLANE plane[10];                     // 0x2A8
  // Points and vectors of the body frame (x across, y up, z forward) that
  // the damage and the per-frame visuals read.
  float attachA[3];                        // 0x348 effect attachment points
  float attachB[3];                        // 0x354
  uint8_t phys360[12];                     // 0x360
  float viewPoint[2][3];                   // 0x36C eye points by view number; entry 1 at 0x378
  uint8_t phys384[12];                     // 0x384
  float boxMin[3];                         // 0x390 bounding box, lowest corner
  float boxMax[3];                         // 0x39C bounding box, highest corner
  float lampPoint[CAR_LAMPS][3];           // 0x3A8 headlights 0, 1, rear lights 2, 3 (broken by dents)
  float lampPoint2[CAR_LAMPS][3];          // 0x3D8 the further point of each lamp (its glow)
  float lampDir[CAR_LAMPS][3];             // 0x408 unit beam direction of each lamp
  float attachPoint[4][3];                 // 0x438 further attachment points C to F
  uint8_t phys468[12];                     // 0x468
  float cameraPointA[3];                   // 0x474
  uint8_t phys480[12];                     // 0x480
  float cameraPointB[3];                   // 0x48C
  uint8_t phys498[4];                      // 0x498
  float ratioNumerator;                    // 0x49C
  float ratioDenominator;                  // 0x4A0 negated by the physics; never 0
  float setupScaled[4];                    // 0x4A4 0x4A4/0x4AC by set-up byte 1, 0x4A8/0x4B0 by byte 2
  float copied4B4[2];                      // 0x4B4
  uint8_t unread4BC[4];                    // 0x4BC
  // The outline of the car's shadow, read by the shadow and never by the
  // physics: a count (0: no shadow) and that many body-frame points.
  uint32_t hullPointCount;                 // 0x4C0 at most CAR_HULL_POINTS
  float hullPoint[CAR_HULL_POINTS][3];     // 0x4C4
  uint8_t unread644[4];                    // 0x644
};
static_assert(sizeof(CAR_DATA) == 1608);
static_assert(offsetof(CAR_DATA, gearCount) == 0x004);
static_assert(offsetof(CAR_DATA, driveFactor) == 0x00C);
static_assert(offsetof(CAR_DATA, colourCount) == 0x014);
static_assert(offsetof(CAR_DATA, carId) == 0x01C);
static_assert(offsetof(CAR_DATA, colourName) == 0x020);
static_assert(offsetof(CAR_DATA, tyreModel) == 0x140);
static_assert(offsetof(CAR_DATA, mass) == 0x190);
static_assert(offsetof(CAR_DATA, engineValue) == 0x1A0);
static_assert(offsetof(CAR_DATA, gearRatio) == 0x1A4);
static_assert(offsetof(CAR_DATA, transmissionDivisor) == 0x1C4);
static_assert(offsetof(CAR_DATA, wheelPoint) == 0x1D0);
static_assert(offsetof(CAR_DATA, inertiaFactor) == 0x200);
static_assert(offsetof(CAR_DATA, bodyPoint) == 0x20C);
static_assert(offsetof(CAR_DATA, performanceRating) == 0x2A6);
static_assert(offsetof(CAR_DATA, plane) == 0x2A8);
static_assert(offsetof(CAR_DATA, attachA) == 0x348);
static_assert(offsetof(CAR_DATA, attachB) == 0x354);
static_assert(offsetof(CAR_DATA, viewPoint) == 0x36C);
static_assert(offsetof(CAR_DATA, boxMin) == 0x390);
static_assert(offsetof(CAR_DATA, boxMax) == 0x39C);
static_assert(offsetof(CAR_DATA, lampPoint) == 0x3A8);
static_assert(offsetof(CAR_DATA, lampPoint2) == 0x3D8);
static_assert(offsetof(CAR_DATA, lampDir) == 0x408);
static_assert(offsetof(CAR_DATA, attachPoint) == 0x438);
static_assert(offsetof(CAR_DATA, cameraPointA) == 0x474);
static_assert(offsetof(CAR_DATA, cameraPointB) == 0x48C);
static_assert(offsetof(CAR_DATA, ratioNumerator) == 0x49C);
static_assert(offsetof(CAR_DATA, ratioDenominator) == 0x4A0);
static_assert(offsetof(CAR_DATA, setupScaled) == 0x4A4);
static_assert(offsetof(CAR_DATA, copied4B4) == 0x4B4);
static_assert(offsetof(CAR_DATA, unread4BC) == 0x4BC);
static_assert(offsetof(CAR_DATA, hullPointCount) == 0x4C0);
static_assert(offsetof(CAR_DATA, hullPoint) == 0x4C4);

// A car packed into one byte: car id | colour variant << 6.
inline uint8_t car_CodeMake(uint32_t carId, uint32_t colour) {
  return static_cast<uint8_t>((carId & 0x3F) | (colour & 3) << 6);
}

// Light variants (atmospheres) and track numbers within a location.
enum { LIGHT_DAY = 0, LIGHT_WEATHER = 1, LIGHT_SPECIAL = 2, LIGHT_NIGHT = 3, LIGHT_VARIANT_COUNT = 4 };
enum {
  LOCATION_ENGLAND = 1,
  LOCATION_INDONESIA = 2,
  LOCATION_ITALY = 3,
  LOCATION_USA = 4,
  LOCATION_SWEDEN = 5,
  LOCATION_GRANCANARIA = 6,
  LOCATION_COUNT = 6
};
enum {
  TRACK_SHORT = 0,
  TRACK_MEDIUM = 1,
  TRACK_LONG = 2,
  TRACK_SBS = 3,  // the two-lane side-by-side track
  TRACK_ST1 = 4,  // special stages 4..9
  TRACK_EXTRA1 = 10,  // extras 10..14
  TRACK_NUMBER_COUNT = 15
};

// Per direction d, the 52 bytes at 0x48 + 52 d are that direction's start
// block: grid offset, row spacing, start and finish segments, checkpoint
// segments and the checkpoints' fractions of the stage. Their one layout is
// the race's RACE_START_BLOCK (Source/g_gamelogic.h), read with
// game_StartBlockRead; the record only keeps the bytes. They are not also
// laid out here as blocks at 0x4A led by a segment step of 1 or -1: that
// step would be the start block's row spacing, which is 2 segments per grid
// row (+-2 on 4 m segments), and the checkpoint object list after it would
// be the checkpoint segments. One layout keeps the two from drifting apart.
enum { TRACK_START_BLOCK_SIZE = 52 };

// TRACK_INFO::tyreType 0xFF: none given. Such a track is driven on the
// default tyre type.
enum { TRACK_TYRE_NONE = 0xFF, TRACK_TYRE_DEFAULT = TYRE_TARMAC };

// One record of "Tracks.Bin", 276 bytes.
struct TRACK_INFO {
  uint32_t flags;                   // 0x00 weather levels, fade and fog switches per light variant
  uint32_t trackId;                 // 0x04 location << 16 | track number
  uint32_t referenceTime[2][2];     // 0x08 per direction: two reference times
  uint32_t fogColour[LIGHT_VARIANT_COUNT];  // 0x18 0x00RRGGBB
  uint8_t viewDistance[LIGHT_VARIANT_COUNT];  // 0x28
  uint8_t fogEnd[LIGHT_VARIANT_COUNT];        // 0x2C percent
  int8_t fogStart[LIGHT_VARIANT_COUNT];       // 0x30 percent
  uint8_t fogDensity[LIGHT_VARIANT_COUNT];    // 0x34 percent
  uint8_t surfaceShare[7];          // 0x38 the track menu shows the two largest
  uint8_t tyreType;                 // 0x3F column of CAR_DATA::tyreModel, or TRACK_TYRE_NONE
  uint32_t length;                  // 0x40 shown through the length unit
  uint8_t circuitFlags;             // 0x44 bit 0: circular track (laps)
  uint8_t unread45[3];              // 0x45
  uint8_t startBlock[2][TRACK_START_BLOCK_SIZE];  // 0x48 per direction, see above
  uint8_t unreadB0[100];            // 0xB0
};
static_assert(sizeof(TRACK_INFO) == 276);
static_assert(offsetof(TRACK_INFO, referenceTime) == 0x08);
static_assert(offsetof(TRACK_INFO, fogColour) == 0x18);
static_assert(offsetof(TRACK_INFO, viewDistance) == 0x28);
static_assert(offsetof(TRACK_INFO, fogStart) == 0x30);
static_assert(offsetof(TRACK_INFO, fogDensity) == 0x34);
static_assert(offsetof(TRACK_INFO, surfaceShare) == 0x38);
static_assert(offsetof(TRACK_INFO, tyreType) == 0x3F);
static_assert(offsetof(TRACK_INFO, length) == 0x40);
static_assert(offsetof(TRACK_INFO, circuitFlags) == 0x44);
static_assert(offsetof(TRACK_INFO, startBlock) == 0x48);
static_assert(offsetof(TRACK_INFO, unreadB0) == 0xB0);

// Flag bits of TRACK_INFO::flags for light variant v.
inline uint32_t track_WeatherLevel(const TRACK_INFO* t, uint32_t v) { return (t->flags >> (6 + 4 * v)) & 0xF; }
inline bool track_FadeAllowed(const TRACK_INFO* t, uint32_t v) { return (t->flags >> (24 + v)) & 1; }
inline bool track_FogAllowed(const TRACK_INFO* t, uint32_t v) { return (t->flags >> (28 + v)) & 1; }
inline uint32_t track_Location(const TRACK_INFO* t) { return t->trackId >> 16; }
inline uint32_t track_Number(const TRACK_INFO* t) { return t->trackId & 0xFFFF; }
// The tyre type the track is driven on (a column of CAR_DATA::tyreModel).
inline uint32_t track_TyreType(const TRACK_INFO* t) {
  return t->tyreType == TRACK_TYRE_NONE ? uint32_t{TRACK_TYRE_DEFAULT} : t->tyreType;
}

// One record of "Drivers.Bin", 28 bytes.
enum { DRIVER_NAME_SIZE = 20 };
struct DRIVER_INFO {
  char name[DRIVER_NAME_SIZE];  // 0x00
  uint8_t lowerSkill;           // 0x14 percent
  uint8_t upperSkill;           // 0x15 percent
  uint8_t defaultCar;           // 0x16 car code
  uint8_t driverId;             // 0x17 the key scripts name drivers by
  char initials[2];             // 0x18
  uint8_t unread1A[2];          // 0x1A
};
static_assert(sizeof(DRIVER_INFO) == 28);
static_assert(offsetof(DRIVER_INFO, lowerSkill) == 0x14);
static_assert(offsetof(DRIVER_INFO, defaultCar) == 0x16);
static_assert(offsetof(DRIVER_INFO, driverId) == 0x17);
static_assert(offsetof(DRIVER_INFO, initials) == 0x18);

#pragma pack(pop)

// Names of the databases inside the main package.
#define MAIN_CARS_FILE "Data\\Car\\Cars.Bin"
#define MAIN_TRACKS_FILE "Data\\Location\\Tracks.Bin"
#define MAIN_DRIVERS_FILE "Data\\Drivers\\Drivers.Bin"

// ---------------------------------------------------------------------------
// The loaded databases: the file's bytes read in place and a record count of
// size / record size (a trailing remainder is ignored).
struct GAME_DATABASES {
  CAR_DATA* cars;
  uint32_t carCount;
  TRACK_INFO* tracks;
  uint32_t trackCount;
  DRIVER_INFO* drivers;
  uint32_t driverCount;
};
extern GAME_DATABASES main_Databases;

// Whole records in a file of size bytes.
inline uint32_t main_RecordCount(uint32_t size, uint32_t recordSize) { return size / recordSize; }

// Loads one database whole from the main package (file_Load) and sets the
// record count; none (reported) when the file is missing or holds no whole
// record. The buffer belongs to the main package.
void* main_LoadDatabase(const char* name, uint32_t recordSize, uint32_t* count);
// Checks the fields that readers use as counts and indices; 0 with a report
// naming the first bad record.
int main_CheckCars(const CAR_DATA* cars, uint32_t count);
int main_CheckTracks(const TRACK_INFO* tracks, uint32_t count);
int main_CheckDrivers(const DRIVER_INFO* drivers, uint32_t count);
// Loads and checks the three databases (releasing any loaded before); 0 with
// a trace line when one cannot be had, leaving none loaded.
int main_LoadGameDatabases();
// Releases the databases: drivers first, then cars and tracks.
void main_FreeDatabases();

// Records by position; none when the index is out of range.
const CAR_DATA* main_CarGet(uint32_t index);
const TRACK_INFO* main_TrackGet(uint32_t index);
// The driver with this id, or the first record when no driver has it (none
// only when the database is empty).
const DRIVER_INFO* main_DriverFind(uint32_t driverId);

// ---------------------------------------------------------------------------
// Device lists, kept for the whole run (set by the device enumeration).
struct DEVICE_LISTS {
  const char* devices3D;     // "<DirectDraw description> <Direct3D name>" per device
  const char* soundDrivers;  // the working drivers in fixed order, "No sound" last
  const char* languages;     // usable language packs
};
extern DEVICE_LISTS main_DeviceLists;

// Number of names in a list (0 for none).
uint32_t main_ListCount(const char* list);
// The name at a position, or none past the end.
const char* main_ListName(const char* list, int32_t index);
// Position of a name compared ignoring case, or -1.
int32_t main_ListFind(const char* list, const char* name);
