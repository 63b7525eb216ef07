// Preferences, progress and the display string table.
//
// The preferences (PREFS) are the player's settings. They live in the game
// state (game_Globals.prefs), get their code defaults here, are read from
// the registry configuration at start-up (prefs_RegistryLoad), clamped once
// the strings are set up (prefs_Clamp) and written back at shut-down
// (prefs_RegistrySave).
//
// The progress image records which car colours and event levels are locked
// and which event classes are complete; it is kept in a 55-byte file.
//
// The string table addresses display texts by id 1..581: ids 1..138 are
// built-in single characters, ids 139..581 the strings of the language
// pack's "Language.BIN".
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

struct TRACK_INFO;
struct CAR_DATA;
struct GAME_DATABASES;
class ZPK310_FileHandler;

static_assert(std::endian::native == std::endian::little,
              "the progress image is read and written as little-endian bytes");

// ---------------------------------------------------------------------------
// Progress image: the file layout, little-endian.
#pragma pack(push, 1)
struct PROGRESS_IMAGE {
  uint8_t reserved[24];     // zero
  uint32_t colourLocks[6];  // 48 entries of 4 bits, entry n at bit 4 * (n % 8) of word n / 8
  uint32_t levelLocks;      // PROGRESS_LOCK_*
  uint8_t classDone[3];     // per class PROGRESS_CLASS_*: PROGRESS_DONE_LEVEL*
};
#pragma pack(pop)
static_assert(sizeof(PROGRESS_IMAGE) == 55);
static_assert(offsetof(PROGRESS_IMAGE, colourLocks) == 24);
static_assert(offsetof(PROGRESS_IMAGE, levelLocks) == 48);
static_assert(offsetof(PROGRESS_IMAGE, classDone) == 52);

enum { PROGRESS_FILE_SIZE = 55, PROGRESS_CAR_ENTRIES = 48 };

// The default of "FileSavedProgress".
#define PREFS_DEFAULT_PROGRESS_FILE "Progress\\Default_Progress.DTA"
// The best-times file of a first start ("FileHighscores").
#define PREFS_DEFAULT_HIGHSCORES_FILE "Highscores\\Default_Highscores.DTA"

// Event classes: the index of their completion byte.
enum { PROGRESS_CLASS_KTC = 0, PROGRESS_CLASS_KTCC = 1, PROGRESS_CLASS_KTT = 2, PROGRESS_CLASS_COUNT = 3 };

// Bits of a completion byte.
enum : uint8_t {
  PROGRESS_DONE_LEVEL3 = 0x1,
  PROGRESS_DONE_LEVEL2 = 0x2,
  PROGRESS_DONE_LEVEL1 = 0x4,
  PROGRESS_DONE_ALL = 0x7,
};

// Level lock bits: per class a first lock and a second lock. The menus offer
// 1 level while the first is set, 2 while only the second is set, else 3.
enum : uint32_t {
  PROGRESS_LOCK_KTC_FIRST = 0x2,
  PROGRESS_LOCK_KTC_SECOND = 0x4,
  PROGRESS_LOCK_KTCC_FIRST = 0x10,
  PROGRESS_LOCK_KTCC_SECOND = 0x20,
  PROGRESS_LOCK_KTT_FIRST = 0x80,
  PROGRESS_LOCK_KTT_SECOND = 0x100,
  PROGRESS_LOCKS_DEFAULT = 0xFB6,
};

// ---------------------------------------------------------------------------
// Preferences.
enum {
  PREFS_PLAYERS = 4,
  PREFS_NAME_SIZE = 20,
  PREFS_NAME_KEEP = 16,  // characters kept of a player name
  PREFS_LAYOUT_NAME_SIZE = 32,
  PREFS_PATH_SIZE = 256,
  PREFS_SETUP_CHOICES = 3,
  PREFS_DIFFICULTY_MAX = 4,
  PREFS_BORDER_MAX = 25,  // display margins
  PREFS_LAPS_DEFAULT = 3,
  PREFS_LAPS_MAX = 0xFFFF,  // the event's lap field
};

// The path settings, as bits of PREFS::pathsRefused.
enum : uint8_t {
  PREFS_PATH_CONTROL_LAYOUTS = 0x01,
  PREFS_PATH_HIGHSCORES = 0x02,
  PREFS_PATH_SAVED_GAMES = 0x04,
  PREFS_PATH_PROGRESS = 0x08,
  PREFS_PATH_RECORDINGS = 0x10,
};

// Bits of the units word.
enum : uint32_t {
  PREFS_UNIT_SPEED_MASK = 0x3,  // 0 kph, 1 mph, 2 m/s, 3 knots
  PREFS_UNIT_LENGTH_IMPERIAL = 0x4,
  PREFS_UNIT_MASS_IMPERIAL = 0x8,
  PREFS_UNIT_VOLUME_IMPERIAL = 0x10,
  PREFS_UNIT_POWER_WATT = 0x20,
};

enum : uint32_t { PREFS_SOUND_CD_MUSIC = 0x2 };

// View modes that may be stored as the preferred one.
enum { PREFS_VIEWMODE_DEFAULT = 2 };
// "HudTimeWrongWay" and "HudTimeCheckPoint" of a player who never set
// them, in milliseconds.
enum { PREFS_HUD_TIME_DEFAULT_MS = 5000 };

struct PREFS {
  uint32_t trackIndex;  // into the track catalogue ("GameLocation" + "GameTrack")
  uint32_t trackMode;   // 1: reverse
  uint32_t laps;
  uint32_t carIndex[PREFS_PLAYERS];   // player 1 from "GameCar"
  uint32_t carColour[PREFS_PLAYERS];
  uint32_t transmission[PREFS_PLAYERS];  // 0 automatic, 1 manual
  uint32_t humanFlags;  // bit 0: the human flag of human cars
  uint32_t atmosphere;  // light variant 0..3
  uint8_t damageMode;   // 0 off, 1 visual, 2 physical
  uint8_t difficulty;   // 0..4
  uint8_t viewMode;     // camera mode number
  uint8_t carDetail;    // 0..3
  uint16_t cameras;     // camera modes offered
  uint16_t carMeter;    // 0 analog, 1 digital, 2 none
  uint16_t drivingAid;  // 0 arrows, 1 map, 2 none
  uint8_t setup[PREFS_SETUP_CHOICES];  // set-up choices of human cars
  char controlLayout[PREFS_LAYOUT_NAME_SIZE];
  float viewDistance;  // factor 0.5..2.5
  float brightness;    // 0.1..1.0
  float fieldOfView;   // degrees 60..90
  uint32_t soundFlags;  // PREFS_SOUND_*; the other bits belong to the sound code
  float volumeMusic, volumeCars, volumeEnv, volumeSpeech, volumeMenu;  // 0..1
  float balance;        // -1..1
  uint32_t hudFlags;    // display elements
  float timeWrongWay;   // seconds 0..10
  float timeCheckPoint;
  uint8_t borderLeft, borderTop, borderRight, borderBottom;  // at most 25
  uint32_t units;       // PREFS_UNIT_*
  char playerName[PREFS_PLAYERS][PREFS_NAME_SIZE];
  char pathControlLayouts[PREFS_PATH_SIZE];
  char fileHighscores[PREFS_PATH_SIZE];
  char pathSavedGames[PREFS_PATH_SIZE];
  char fileSavedProgress[PREFS_PATH_SIZE];
  char pathRecordings[PREFS_PATH_SIZE];
  PROGRESS_IMAGE progress;

  // Display and device settings of the platform shell.
  uint32_t gfxFlags;
  uint16_t displayWidth, displayHeight;
  uint32_t renderDepth;
  float textureScaleObject, textureScaleWorld;
  uint32_t gfxDevice, soundDevice, language;

  // What start-up could not take, so that shut-down writes nothing over it.
  uint8_t progressRefused;  // a progress file stands there but was not read
  uint8_t pathsRefused;     // PREFS_PATH_*: stored paths longer than their buffer
};

// Names of the enumerated registry values: zero-terminated names ending with
// an empty one.
extern const char prefs_LocationNames[];  // location ids 1..6 (first name is id 1)
extern const char prefs_TrackNames[];     // track numbers 0..14
extern const char prefs_ViewModeNames[];

// The code defaults: volumes, set-up choices, progress, laps, units, field of
// view, cameras, display, message times, view mode, difficulty, margins and
// player 1's name.
void prefs_Defaults();
// "SoundFlags" 3, balance 0, volumes music 0.4, cars 0.7, environment 0.55,
// speech 1.0, menu 0.8.
void prefs_VolumeDefaults();

// Reads every preference from the open registry configuration (missing
// values take their defaults and are created). The catalogues resolve the
// stored track and car names; none leaves track 0 and car 0. A "GameNLaps"
// outside 1..PREFS_LAPS_MAX is refused with a warning and the default used. Integer values
// with a range are brought into it as stored, before they are narrowed. A
// path longer than its buffer is refused with a warning: the default is
// used and the stored value is not written back. Returns 1.
int prefs_RegistryLoad(const TRACK_INFO* tracks, uint32_t trackCount, const CAR_DATA* cars,
                       uint32_t carCount);
// Writes the preferences back ("FileHighscores", "FileSavedProgress" and
// "PathRecordings" are only read). Returns 1, or 0 after a failed write
// (the remaining values are still written).
int prefs_RegistrySave(const TRACK_INFO* tracks, uint32_t trackCount, const CAR_DATA* cars,
                       uint32_t carCount);
// Start-up of the settings: the code defaults, then the registry values
// (opening the configuration) with the track and car resolved against the
// databases (null: none loaded), then the clamps. 1, or 0 when the
// configuration cannot be opened (the defaults stay).
int prefs_Load(const GAME_DATABASES* db);
// Shut-down: writes the preferences back (one atomic write of the store)
// and closes the configuration. 1, or 0 after a report.
int prefs_Save(const GAME_DATABASES* db);
// Brings every preference with a range into it.
void prefs_Clamp();

// Source units (length m, mass kg, volume cc, power hp, speed m/s), then
// the display units from the units word.
void prefs_UnitsInit();
// The display units from the units word.
void prefs_UnitsApply();

// ---------------------------------------------------------------------------
// Progress.
uint32_t progress_Get(uint32_t carId);  // the 4 lock bits of a car (0 for ids without an entry)
void progress_Set(uint32_t carId, uint32_t locks);  // ids without an entry are ignored
void progress_Defaults();
// Levels the menus offer for an event class (PROGRESS_CLASS_*, or
// PROGRESS_CLASS_COUNT for the combined class, which takes the AND of the
// three classes' locks): 1 while its first lock is set, else 2 while its
// second is set, else 3.
uint32_t progress_LevelCount(uint32_t eventClass);
// Takes a progress file's bytes: only exactly 55 bytes replace the image.
// Returns 1 when taken.
int progress_Take(const void* data, uint32_t size);
// Loads the progress file through the file object (containers decoded). Its
// stored size is checked before it is read. Missing (quietly), unreadable
// or wrongly sized (with a warning) leaves the image; a file that stands
// there but was not taken sets PREFS::progressRefused, else it is cleared.
// Returns 1 when taken.
int progress_Load(ZPK310_FileHandler* files, const char* name);
// Writes the image to the progress file (atomically, creating its folder).
// Returns 1, or 0 with a report; while PREFS::progressRefused is set it
// writes nothing (the file it could not read stays as it is).
int progress_Save(ZPK310_FileHandler* files, const char* name);
// Writes the image only where no file of that name stands yet.
enum { PROGRESS_SAVE_FAILED = 0, PROGRESS_SAVE_WRITTEN = 1, PROGRESS_SAVE_KEPT = 2 };
int progress_SaveNew(ZPK310_FileHandler* files, const char* name);

// ---------------------------------------------------------------------------
// String table.
enum { PREFS_STRING_COUNT = 581, PREFS_BUILTIN_STRINGS = 138, PREFS_LANGUAGE_STRINGS = 443 };

// Points ids 1..138 at the built-in characters and ids 139..581 at the
// strings of a "Language.BIN" image (UTF-16LE, each zero-terminated, one
// after another, 2-byte aligned). The walk stays within size; ids without a
// string get an empty one and a warning. A null buffer: "No strings found",
// 0. Returns 1 otherwise. The buffer must outlive the table.
int prefs_StringsSet(const void* buffer, uint32_t size);
// The text of a string id; an empty text for an id outside 1..581 or before
// the table is set.
const uint16_t* prefs_StringGet(uint32_t id);
