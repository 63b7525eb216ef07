// Preferences: code defaults, the registry values, clamps and units;
// progress: the lock image and its file; the display string table.
#include "Source/g_prefs.h"

#include <charconv>
#include <initializer_list>
#include <cstdlib>
#include <cstring>

#include "Host/Common/HostUser.h"
#include "PC/Source/Basic/ZPK310_FileHandler.h"
#include "PC/Source/Main/Config.h"
#include "PC/Source/Main/main_Databases.h"
#include "Source/g_Log.h"
#include "Source/g_String.h"
#include "Source/g_main.h"
#include "Source/g_units.h"

// Each name ends in a zero, and the literal's own terminator adds the empty name at which ListName
// stops. Location id 1 is the first entry. Settings are stored by name, so renaming an entry
// orphans values already stored.
const char prefs_LocationNames[] = "England\0Indonesia\0Italy\0Usa\0Sweden\0GranCanaria\0";
// The position is the track number: 0 is "Short", 4 is "St1" and 14 is "Extra5".
const char prefs_TrackNames[] =
    "Short\0Medium\0Long\0SBS\0St1\0St2\0St3\0St4\0St5\0St6\0"
    "Extra1\0Extra2\0Extra3\0Extra4\0Extra5\0";
// The position is the viewMode value. Some of these names can be read from the store but are
// replaced in prefs_Clamp.
const char prefs_ViewModeNames[] =
    "Cockpit\0Inside\0Near\0Far\0Follow\0Free\0Spectate\0Hood\0Action\0Introduction\0"
    "Countdown\0Rear\0Goal\0";

namespace {

PREFS& P() { return game_Globals.prefs; }

const char kTransmissionNames[] = "Automatic\0Manual\0";
const char kAtmosphereNames[] = "Day\0Weather\0Special\0Night\0";
const char kDamageNames[] = "Off\0Visual\0Physical\0";
const char kCarDetailNames[] = "VeryLow\0Low\0Normal\0High\0";
const char kCarMeterNames[] = "Analog\0Digital\0None\0";
const char kDrivingAidNames[] = "Arrows\0Map\0None\0";
// The position is the value held in the speed bits of the units word, so the order must not
// change.
const char kUnitSpeedNames[] = "KMH\0MPH\0M/S\0KNOT\0";
const char kUnitSystemNames[] = "Metric\0Imperial\0";
const char kUnitPowerNames[] = "HP\0W\0";

const char kDefaultControlLayouts[] = "ControlLayouts";
const char kDefaultHighscores[] = PREFS_DEFAULT_HIGHSCORES_FILE;
const char kDefaultSavedGames[] = "SavedGames";
const char kDefaultProgress[] = PREFS_DEFAULT_PROGRESS_FILE;
const char kDefaultRecordings[] = "Recordings";

// Copies at most maxChars characters of src (null: "") and terminates.
void CopyBounded(char* dest, const char* src, size_t maxChars) {
  // dest needs room for maxChars + 1 characters. The scan stops at maxChars, so src needs no
  // terminator within that length, and a longer text is cut without notice.
  size_t n = 0;
  if (src)
    while (n < maxChars && src[n]) ++n;
  std::memcpy(dest, src ? src : "", n);
  dest[n] = 0;
}

// The index-th name of a list of zero-terminated names, or null.
const char* ListName(const char* list, uint32_t index) {
  // Walks from name to name and stops at the empty one, so an index past the end gives null
  // instead of reading beyond the list.
  for (uint32_t i = 0; *list; ++i) {
    if (i == index) return list;
    list += std::strlen(list) + 1;
  }
  return nullptr;
}

// Names of a track record: location (ids 1..6) and track number (0..14).
bool TrackNames(const TRACK_INFO& t, const char** location, const char** track) {
  const uint32_t loc = track_Location(&t);
  const uint32_t number = track_Number(&t);
  *location = loc >= 1 ? ListName(prefs_LocationNames, loc - 1) : nullptr;
  *track = ListName(prefs_TrackNames, number);
  // Either output may be null when this is false, so callers use them only after a true result.
  return *location && *track;
}

// Percent and millisecond values are integers in the registry and scaled
// floats in memory.
float FromScaled(int32_t stored, float scale) { return static_cast<float>(stored) * scale; }
// The small offset keeps a value like 0.7 (stored just below) from losing a
// unit; it goes away from zero so negative values do not drift either.
int32_t ToScaled(float value, float factor) {
  // The cast cuts toward zero, so the offset rescues values just short of a whole unit but does
  // not round: 0.555 with factor 100 is stored as 55.
  return static_cast<int32_t>(value * factor + (value < 0.0f ? -0.00001f : 0.00001f));
}

int32_t ReadEnum(const char* name, const char* list, int32_t def) {
  int32_t index = config_GetEnum(name, list, def);
  config_SetEnum(name, list, index);  // a missing or unknown name is written as the one chosen
  return index;
}

void ReadString(const char* name, const char* def, char* dest, size_t maxChars) {
  // dest must hold maxChars + 1 characters, which is why callers pass the buffer size less one.
  const char* text = config_GetString(name, def);
  CopyBounded(dest, text ? text : def, maxChars);
}

// An integer setting brought into 0..max as stored, before it is narrowed
// to its 8-bit field (257 must not become 1).
uint8_t StoredInRange(const char* name, int32_t def, int32_t max) {
  const int32_t v = config_GetInt(name, def);
  return static_cast<uint8_t>(v < 0 ? 0 : v > max ? max : v);
}

// The login name of the user, "" when unknown.
const char* UserName() {
  // The static string keeps the characters alive after the return. The pointer holds only until
  // the next call, so the caller copies the name at once.
  static std::string name;
  name = host_UserName();
  return name.c_str();
}

// The path settings. A path longer than its buffer would name another file
// once cut, so it is refused: the default is used and it is not written back.
struct PathSetting {
  // One row per path lets loading and saving share a loop; the member pointer picks the buffer in
  // PREFS. Each row needs a bit of its own, or refusing one path would also block another from
  // being saved.
  const char* name;
  const char* def;
  char (PREFS::*field)[PREFS_PATH_SIZE];
  uint8_t bit;       // PREFS_PATH_*
  bool writtenBack;  // stored again at shut-down
};
const PathSetting kPathSettings[] = {
    {"PathControlLayouts", kDefaultControlLayouts, &PREFS::pathControlLayouts, PREFS_PATH_CONTROL_LAYOUTS, true},
    {"FileHighscores", kDefaultHighscores, &PREFS::fileHighscores, PREFS_PATH_HIGHSCORES, false},
    {"PathSavedGames", kDefaultSavedGames, &PREFS::pathSavedGames, PREFS_PATH_SAVED_GAMES, true},
    {"FileSavedProgress", kDefaultProgress, &PREFS::fileSavedProgress, PREFS_PATH_PROGRESS, false},
    {"PathRecordings", kDefaultRecordings, &PREFS::pathRecordings, PREFS_PATH_RECORDINGS, false},
};

void ReadPath(const PathSetting& s) {
  PREFS& p = P();
  const char* text = config_GetString(s.name, s.def);
  // The longest accepted text leaves one place for the terminator.
  if (text && std::strlen(text) > PREFS_PATH_SIZE - 1) {
    LOG_WARNING("Setting too long for its buffer, the default is used: '", s.name, "'");
    // prefs_RegistrySave skips a path with this bit set, so the player's long path stays in the
    // store and is not replaced by the default.
    p.pathsRefused |= s.bit;
    text = s.def;
  } else {
    // Cleared on success, so a later load that finds a usable path lifts an earlier refusal.
    p.pathsRefused &= static_cast<uint8_t>(~s.bit);
  }
  CopyBounded(p.*s.field, text ? text : s.def, PREFS_PATH_SIZE - 1);
}

// Colour locks of the default image, car ids 0..29 (30..47 are open).
const uint8_t kDefaultColourLocks[30] = {
    0x0, 0x7, 0x7, 0xF, 0xF, 0xB, 0xE, 0xF, 0xF, 0xE,  // 0-9
    0xF, 0xF, 0xF, 0xF, 0xF, 0xD, 0xE, 0xF, 0xF, 0xF,  // 10-19
    0xF, 0xD, 0xF, 0xD, 0xF, 0xE, 0xE, 0xE, 0xE, 0xE,  // 20-29
};

// --- String table ----------------------------------------------------------

// The built-in characters, each followed by its terminator.
struct BuiltinStrings {
  // Two units per character: string i starts at 2 * i, and the unit after it stays zero from the
  // initialiser, so each one is a complete string.
  uint16_t text[PREFS_BUILTIN_STRINGS * 2];
  BuiltinStrings() : text{} {
    // The order of the calls below fixes the string ids. prefs_StringGet counts from 1, so '0' is
    // id 1, ':' is id 11 and 'A' is id 21. The calls add 138 characters, and PREFS_BUILTIN_STRINGS
    // must be at least that or the writes leave the array. Inserting a character moves the ids
    // after it.
    uint32_t id = 0;
    auto add = [&](uint16_t c) { text[2 * id++] = c; };
    for (uint16_t c = '0'; c <= '9'; ++c) add(c);
    for (char c : {':', '-', '%', '.', ',', '\'', '!', '?', '+', '/'}) add(static_cast<uint16_t>(c));
    for (uint16_t c = 'A'; c <= 'Z'; ++c) add(c);
    // These are the accented capitals of Latin-1; 0xD7 is the multiplication sign among them and
    // is left out, as is the division sign 0xF7 in the small letters.
    for (uint16_t c = 0xC0; c <= 0xDE; ++c)
      if (c != 0xD7) add(c);
    add(0xDF);
    for (uint16_t c = 'a'; c <= 'z'; ++c) add(c);
    for (uint16_t c = 0xE0; c <= 0xFF; ++c)
      if (c != 0xF7) add(c);
    add('@');
    add('_');
    add(0xAA);
    add(0xB0);
  }
};
const BuiltinStrings kBuiltin;
const uint16_t kEmptyString[1] = {0};
// Entries point at the built-in characters, the shared empty string or the language buffer itself.
// Nothing is copied, so that buffer must stay in memory and unchanged while strings are in use.
const uint16_t* g_stringTable[PREFS_STRING_COUNT];

}  // namespace

// --- Defaults ----------------------------------------------------------------

void prefs_VolumeDefaults() {
  // Changes memory only; the values reach the store with the next prefs_RegistrySave. The sound
  // options call this too, so a setting added here is also reset by their defaults item.
  PREFS& p = P();
  p.soundFlags = 3;
  p.balance = 0.0f;
  p.volumeMusic = 0.4f;
  p.volumeCars = 0.7f;
  p.volumeEnv = 0.55f;
  p.volumeSpeech = 1.0f;
  p.volumeMenu = 0.8f;
}

// Must run before prefs_RegistryLoad, which takes the volumes and units already in memory as the
// defaults for missing settings.
void prefs_Defaults() {
  PREFS& p = P();
  prefs_VolumeDefaults();
  for (uint8_t& s : p.setup) s = 1;
  progress_Defaults();
  p.laps = 1;
  // Clears the speed, system and power bits, which means km/h, metric and HP. Higher bits keep
  // their value.
  p.units &= ~0x3Fu;
  p.fieldOfView = 80.0f;
  // All sixteen bits except bit 6, the same value the load uses when the setting is missing.
  p.cameras = 0xFFBF;
  p.hudFlags = 0xFFFFFFFFu;
  p.timeWrongWay = 1.0f;
  p.timeCheckPoint = 10.0f;
  p.viewMode = PREFS_VIEWMODE_DEFAULT;
  p.difficulty = 2;
  p.borderLeft = p.borderTop = p.borderRight = p.borderBottom = 20;
  // sizeof counts the terminator, so the copy is a complete string.
  std::memcpy(p.playerName[0], "Player 1", sizeof "Player 1");
}

// --- Registry ------------------------------------------------------------------

int prefs_RegistryLoad(const TRACK_INFO* tracks, uint32_t trackCount, const CAR_DATA* cars,
                       uint32_t carCount) {
  // Fills the preferences from the store, using a default for what is missing. Values are mostly
  // taken as found, and prefs_Clamp must follow to bring them into range. There is no return
  // between opening and closing the batch, which keeps the two paired.
  PREFS& p = P();
  // The defaults stored for missing values reach the store in one write.
  config_BeginBatch();

  // Current track: the first record whose names match the stored ones.
  char location[CONFIG_STRING_LIMIT];
  char track[CONFIG_STRING_LIMIT];
  ReadString("GameLocation", "", location, sizeof location - 1);
  ReadString("GameTrack", "", track, sizeof track - 1);
  // With no tracks, or no record that matches, the first record stays selected.
  p.trackIndex = 0;
  for (uint32_t i = 0; tracks && i < trackCount; ++i) {
    // A record without both names is passed over before the comparison, since its pointers may be
    // null.
    const char *loc, *num;
    if (TrackNames(tracks[i], &loc, &num) && string_EqualNoCase(location, loc) &&
        string_EqualNoCase(track, num)) {
      p.trackIndex = i;
      break;
    }
  }

  p.trackMode = static_cast<uint32_t>(config_GetInt("GameTrackMode", 0));
  // The lap count goes into the event's 16-bit lap field; no laps at all,
  // or more than it holds, would give a race that never finishes.
  const int32_t laps = config_GetInt("GameNLaps", PREFS_LAPS_DEFAULT);
  // Tested while still signed: -1 cast first would become a huge count.
  if (laps < 1 || laps > PREFS_LAPS_MAX) {
    LOG_WARNING("Setting out of range, the default is used: '", "GameNLaps", "'");
    p.laps = PREFS_LAPS_DEFAULT;
  } else {
    p.laps = static_cast<uint32_t>(laps);
  }

  // Car of player 1: a colour-variant name; the last car with a match wins.
  char car[128];
  ReadString("GameCar", "", car, sizeof car - 1);
  p.carIndex[0] = 0;
  p.carColour[0] = 0;
  for (uint32_t i = 0; cars && i < carCount; ++i) {
    // The count comes from the car data, so it is limited to the size the loop may index.
    uint32_t colours = cars[i].colourCount;
    if (colours > CAR_MAX_COLOURS) colours = CAR_MAX_COLOURS;
    for (uint32_t v = 0; v < colours; ++v) {
      char name[CAR_NAME_SIZE + 1];
      CopyBounded(name, cars[i].colourName[v], CAR_NAME_SIZE);
      // An empty stored name matches nothing; otherwise it would select a variant whose name is
      // empty.
      if (car[0] && string_EqualNoCase(car, name)) {
        p.carIndex[0] = i;
        p.carColour[0] = v;
        // Leaves only the loop over colours, so the search goes on: if cars 2 and 5 share the
        // name, car 5 is chosen.
        break;
      }
    }
  }

  p.transmission[0] = static_cast<uint32_t>(ReadEnum("GameTransmission", kTransmissionNames, 0));
  p.humanFlags = static_cast<uint32_t>(config_GetInt("GameHumanFlags", 0));
  p.atmosphere = static_cast<uint32_t>(ReadEnum("GameAtmosphere", kAtmosphereNames, 0));
  p.damageMode = static_cast<uint8_t>(ReadEnum("GameDamageMode", kDamageNames, 2));
  p.difficulty = StoredInRange("GameDifficulty", 2, PREFS_DIFFICULTY_MAX);
  p.viewMode = static_cast<uint8_t>(ReadEnum("GameViewmode", prefs_ViewModeNames, 2));
  p.viewDistance = FromScaled(config_GetInt("GfxViewdistance", 100), 0.01f);
  p.brightness = FromScaled(config_GetInt("GfxBrightness", 100), 0.01f);
  p.fieldOfView = static_cast<float>(config_GetInt("GfxFieldOfView", 80));
  p.carDetail = static_cast<uint8_t>(ReadEnum("GfxCarDetail", kCarDetailNames, 2));
  // -1 becomes all bits set, so a missing value turns every flag on and replaces the 3 from
  // prefs_VolumeDefaults.
  p.soundFlags = static_cast<uint32_t>(config_GetInt("SoundFlags", -1));
  // The volumes default to the values already set.
  p.volumeMusic = FromScaled(config_GetInt("SoundVolumeMusic", ToScaled(p.volumeMusic, 100.0f)), 0.01f);
  // A missing setting makes a round trip through hundredths: 0.7 is offered as 70 and comes back
  // as 0.7.
  p.volumeCars = FromScaled(config_GetInt("SoundVolumeCars", ToScaled(p.volumeCars, 100.0f)), 0.01f);
  p.volumeEnv = FromScaled(config_GetInt("SoundVolumeEnv", ToScaled(p.volumeEnv, 100.0f)), 0.01f);
  p.volumeSpeech =
      FromScaled(config_GetInt("SoundVolumeSpeech", ToScaled(p.volumeSpeech, 100.0f)), 0.01f);
  p.volumeMenu = FromScaled(config_GetInt("SoundVolumeMenu", ToScaled(p.volumeMenu, 100.0f)), 0.01f);
  p.balance = FromScaled(config_GetInt("SoundBalance", 0), 0.01f);
  p.hudFlags = static_cast<uint32_t>(config_GetInt("HudFlags", -1));
  // Stored in milliseconds, held in seconds: 1500 becomes 1.5.
  p.timeWrongWay = FromScaled(config_GetInt("HudTimeWrongWay", PREFS_HUD_TIME_DEFAULT_MS), 0.001f);
  p.timeCheckPoint = FromScaled(config_GetInt("HudTimeCheckPoint", PREFS_HUD_TIME_DEFAULT_MS), 0.001f);
  p.borderLeft = StoredInRange("HudBorderLeft", 0, PREFS_BORDER_MAX);
  p.borderTop = StoredInRange("HudBorderTop", 0, PREFS_BORDER_MAX);
  p.borderRight = StoredInRange("HudBorderRight", 0, PREFS_BORDER_MAX);
  p.borderBottom = StoredInRange("HudBorderBottom", 0, PREFS_BORDER_MAX);
  p.carMeter = static_cast<uint16_t>(ReadEnum("HudCarMeter", kCarMeterNames, 0));
  p.drivingAid = static_cast<uint16_t>(ReadEnum("HudDrivingAid", kDrivingAidNames, 0));
  p.cameras = static_cast<uint16_t>(config_GetInt("GameCameras", 0xFFBF));

  // Changes are gathered in a copy that starts from the current word, so bits without a setting
  // below pass through unchanged.
  uint32_t units = p.units;
  const uint32_t speed = static_cast<uint32_t>(
      ReadEnum("UnitSpeed", kUnitSpeedNames, static_cast<int32_t>(units & PREFS_UNIT_SPEED_MASK)));
  // The second mask keeps an index from spilling into the neighbouring unit bits.
  units = (units & ~PREFS_UNIT_SPEED_MASK) | (speed & PREFS_UNIT_SPEED_MASK);
  struct UnitBit {
    const char* name;
    const char* list;
    uint32_t bit;
  };
  for (const UnitBit& u : {UnitBit{"UnitLength", kUnitSystemNames, PREFS_UNIT_LENGTH_IMPERIAL},
                           UnitBit{"UnitMass", kUnitSystemNames, PREFS_UNIT_MASS_IMPERIAL},
                           UnitBit{"UnitVolume", kUnitSystemNames, PREFS_UNIT_VOLUME_IMPERIAL},
                           UnitBit{"UnitPower", kUnitPowerNames, PREFS_UNIT_POWER_WATT}}) {
    // The bit already in memory is the default, so a missing setting leaves the unit as it was.
    const int32_t on = ReadEnum(u.name, u.list, (units & u.bit) ? 1 : 0);
    units = on ? (units | u.bit) : (units & ~u.bit);
  }
  p.units = units;

  // The login name is only the fallback. It is cut to the length a player name may have before it
  // is offered as the default.
  char user[PREFS_NAME_KEEP + 1];
  CopyBounded(user, UserName(), PREFS_NAME_KEEP);
  ReadString("PlayerName", user, p.playerName[0], PREFS_NAME_KEEP);
  ReadString("GameControlLayout", "", p.controlLayout, PREFS_LAYOUT_NAME_SIZE - 1);
  for (const PathSetting& s : kPathSettings) ReadPath(s);
  config_EndBatch();
  return 1;
}

int prefs_RegistrySave(const TRACK_INFO* tracks, uint32_t trackCount, const CAR_DATA* cars,
                       uint32_t carCount) {
  const PREFS& p = P();
  int ok = 1;
  // Notes a failure without stopping, so one setting that cannot be written does not hold back the
  // rest.
  auto check = [&ok](int result) {
    if (!result) ok = 0;
  };
  // Every setting reaches the store in one write.
  config_BeginBatch();

  // Track and car are written by name; without the record they stay as stored.
  const char *loc, *num;
  // The index is checked before the record is read, and TrackNames must succeed before loc and num
  // are used.
  if (tracks && p.trackIndex < trackCount && TrackNames(tracks[p.trackIndex], &loc, &num)) {
    check(config_SetString("GameLocation", loc));
    check(config_SetString("GameTrack", num));
  }
  check(config_SetInt("GameTrackMode", static_cast<int32_t>(p.trackMode)));
  check(config_SetInt("GameNLaps", static_cast<int32_t>(p.laps)));
  // Both indices are checked because the car list may be absent or shorter than when the choice
  // was made.
  if (cars && p.carIndex[0] < carCount && p.carColour[0] < CAR_MAX_COLOURS) {
    char name[CAR_NAME_SIZE + 1];
    CopyBounded(name, cars[p.carIndex[0]].colourName[p.carColour[0]], CAR_NAME_SIZE);
    check(config_SetString("GameCar", name));
  }
  check(config_SetEnum("GameTransmission", kTransmissionNames, static_cast<int32_t>(p.transmission[0])));
  check(config_SetInt("GameHumanFlags", static_cast<int32_t>(p.humanFlags)));
  check(config_SetEnum("GameAtmosphere", kAtmosphereNames, static_cast<int32_t>(p.atmosphere)));
  check(config_SetEnum("GameDamageMode", kDamageNames, p.damageMode));
  check(config_SetInt("GameDifficulty", p.difficulty));
  check(config_SetEnum("GameViewmode", prefs_ViewModeNames, p.viewMode));
  // Uses the inverse of the factor in prefs_RegistryLoad. The two must change together, or a value
  // would shift with every start.
  check(config_SetInt("GfxViewdistance", ToScaled(p.viewDistance, 100.0f)));
  check(config_SetInt("GfxBrightness", ToScaled(p.brightness, 100.0f)));
  check(config_SetInt("GfxFieldOfView", static_cast<int32_t>(p.fieldOfView)));
  check(config_SetEnum("GfxCarDetail", kCarDetailNames, p.carDetail));
  check(config_SetInt("SoundFlags", static_cast<int32_t>(p.soundFlags)));
  check(config_SetInt("SoundVolumeMusic", ToScaled(p.volumeMusic, 100.0f)));
  check(config_SetInt("SoundVolumeCars", ToScaled(p.volumeCars, 100.0f)));
  check(config_SetInt("SoundVolumeEnv", ToScaled(p.volumeEnv, 100.0f)));
  check(config_SetInt("SoundVolumeSpeech", ToScaled(p.volumeSpeech, 100.0f)));
  check(config_SetInt("SoundVolumeMenu", ToScaled(p.volumeMenu, 100.0f)));
  check(config_SetInt("SoundBalance", ToScaled(p.balance, 100.0f)));
  check(config_SetInt("HudFlags", static_cast<int32_t>(p.hudFlags)));
  check(config_SetInt("HudTimeWrongWay", ToScaled(p.timeWrongWay, 1000.0f)));
  check(config_SetInt("HudTimeCheckPoint", ToScaled(p.timeCheckPoint, 1000.0f)));
  check(config_SetInt("HudBorderLeft", p.borderLeft));
  check(config_SetInt("HudBorderTop", p.borderTop));
  check(config_SetInt("HudBorderRight", p.borderRight));
  check(config_SetInt("HudBorderBottom", p.borderBottom));
  check(config_SetEnum("HudCarMeter", kCarMeterNames, p.carMeter));
  check(config_SetEnum("HudDrivingAid", kDrivingAidNames, p.drivingAid));
  check(config_SetInt("GameCameras", p.cameras));
  // Names, lists and bits must match those in prefs_RegistryLoad, or a saved unit would be read
  // back as another.
  check(config_SetEnum("UnitSpeed", kUnitSpeedNames, static_cast<int32_t>(p.units & PREFS_UNIT_SPEED_MASK)));
  check(config_SetEnum("UnitLength", kUnitSystemNames, (p.units & PREFS_UNIT_LENGTH_IMPERIAL) ? 1 : 0));
  check(config_SetEnum("UnitMass", kUnitSystemNames, (p.units & PREFS_UNIT_MASS_IMPERIAL) ? 1 : 0));
  check(config_SetEnum("UnitVolume", kUnitSystemNames, (p.units & PREFS_UNIT_VOLUME_IMPERIAL) ? 1 : 0));
  check(config_SetEnum("UnitPower", kUnitPowerNames, (p.units & PREFS_UNIT_POWER_WATT) ? 1 : 0));
  char name[PREFS_NAME_KEEP + 1];
  // Copying with a bound keeps the write from running past the field if the name in memory fills
  // it without a terminator.
  CopyBounded(name, p.playerName[0], PREFS_NAME_KEEP);
  check(config_SetString("PlayerName", name));
  char layout[PREFS_LAYOUT_NAME_SIZE];
  CopyBounded(layout, p.controlLayout, PREFS_LAYOUT_NAME_SIZE - 1);
  check(config_SetString("GameControlLayout", layout));
  // A path refused at start-up keeps its stored value.
  for (const PathSetting& s : kPathSettings) {
    // Leaves the store untouched for paths that are only read and for paths replaced by their
    // default at load.
    if (!s.writtenBack || (p.pathsRefused & s.bit)) continue;
    char path[PREFS_PATH_SIZE];
    CopyBounded(path, p.*s.field, PREFS_PATH_SIZE - 1);
    check(config_SetString(s.name, path));
  }
  // The batch is closed even after a failed setting, and its own result counts toward the return
  // value.
  if (!config_EndBatch()) ok = 0;
  if (!ok) LOG_CALLED_BY();
  return ok;
}

// The order matters: defaults first, because the load builds on them, and the clamp last, because
// stored values may lie outside their ranges.
int prefs_Load(const GAME_DATABASES* db) {
  prefs_Defaults();
  // When the store cannot be opened the defaults stay in memory, so the preferences are usable
  // although 0 is returned.
  if (!config_Open()) {
    LOG_CALLED_BY();
    return 0;
  }
  // Without databases the other settings are still read; track and car fall back to index 0.
  if (db) prefs_RegistryLoad(db->tracks, db->trackCount, db->cars, db->carCount);
  else prefs_RegistryLoad(nullptr, 0, nullptr, 0);
  prefs_Clamp();
  return 1;
}

int prefs_Save(const GAME_DATABASES* db) {
  const int ok = db ? prefs_RegistrySave(db->tracks, db->trackCount, db->cars, db->carCount)
                    : prefs_RegistrySave(nullptr, 0, nullptr, 0);
  // config_Close comes first in the test, so the store is closed even when saving has failed.
  if (!config_Close() || !ok) {
    LOG_CALLED_BY();
    return 0;
  }
  return 1;
}

// Brings out-of-range values to the nearest limit, except the view mode, which returns to its
// default. A stored view distance of 300 arrives as 3.0 and leaves as 2.5.
void prefs_Clamp() {
  PREFS& p = P();
  auto clamp = [](float& v, float lo, float hi) {
    if (v < lo) v = lo;
    if (v > hi) v = hi;
  };
  if (p.difficulty > PREFS_DIFFICULTY_MAX) p.difficulty = PREFS_DIFFICULTY_MAX;
  // The accepted numbers are Cockpit to Follow, Spectate and Hood. Free (5) and everything from
  // Action (8) upward are replaced by the default.
  switch (p.viewMode) {
    case 0: case 1: case 2: case 3: case 4: case 6: case 7:
      break;
    default:
      p.viewMode = PREFS_VIEWMODE_DEFAULT;
  }
  clamp(p.viewDistance, 0.5f, 2.5f);
  clamp(p.brightness, 0.1f, 1.0f);
  clamp(p.fieldOfView, 60.0f, 90.0f);
  for (float* v : {&p.volumeMusic, &p.volumeCars, &p.volumeEnv, &p.volumeSpeech, &p.volumeMenu})
    clamp(*v, 0.0f, 1.0f);
  clamp(p.balance, -1.0f, 1.0f);
  clamp(p.timeWrongWay, 0.0f, 10.0f);
  clamp(p.timeCheckPoint, 0.0f, 10.0f);
  for (uint8_t* b : {&p.borderLeft, &p.borderTop, &p.borderRight, &p.borderBottom})
    if (*b > PREFS_BORDER_MAX) *b = PREFS_BORDER_MAX;
  // Forces an end on each player's name, so later readers cannot run past the kept length.
  for (char* name : p.playerName) name[PREFS_NAME_KEEP] = 0;
}

// --- Units ---------------------------------------------------------------------

void prefs_UnitsApply() {
  // Passes the stored choice on to the units module. Changing the word alone has no effect there,
  // so this must be called after each change, as the game options do.
  const uint32_t u = P().units;
  units_LengthUnitSet((u & PREFS_UNIT_LENGTH_IMPERIAL) ? 9 : 5);
  units_SpeedUnitSet(static_cast<int32_t>(u & PREFS_UNIT_SPEED_MASK));
  units_MassUnitSet((u & PREFS_UNIT_MASS_IMPERIAL) ? 3 : 1);
  units_VolumeUnitSet((u & PREFS_UNIT_VOLUME_IMPERIAL) ? 3 : 1);
  units_PowerUnitSet((u & PREFS_UNIT_POWER_WATT) ? 1 : 0);
}

void prefs_UnitsInit() {
  // The sources tell the units module what the incoming values are measured in, while
  // prefs_UnitsApply selects what they are shown in. For length, mass and power the source equals
  // the unit chosen when the bit is clear.
  units_LengthSourceSet(5);
  units_MassSourceSet(1);
  units_VolumeSourceSet(0);
  units_PowerSourceSet(0);
  units_SpeedSourceSet(2);
  prefs_UnitsApply();
}

// --- Progress ------------------------------------------------------------------

uint32_t progress_Get(uint32_t carId) {
  // Car ids 48..63 have no entry in the image: always open.
  if (carId >= PROGRESS_CAR_ENTRIES) return 0;
  // Eight cars share a 32-bit word, four bits each. Car 13 is in word 1 at shift 20. A set bit is
  // a locked colour.
  return (P().progress.colourLocks[carId / 8] >> (4 * (carId % 8))) & 0xF;
}

void progress_Set(uint32_t carId, uint32_t locks) {
  if (carId >= PROGRESS_CAR_ENTRIES) return;
  uint32_t& word = P().progress.colourLocks[carId / 8];
  const uint32_t shift = 4 * (carId % 8);
  // Clears the car's four bits before setting them, and masks the new ones so that a larger value
  // cannot touch the next car.
  word = (word & ~(0xFu << shift)) | ((locks & 0xF) << shift);
}

void progress_Defaults() {
  PROGRESS_IMAGE& image = P().progress;
  // Zero means open, so the cars beyond the default table need no entry of their own. The locks
  // must be set after this.
  std::memset(&image, 0, sizeof image);
  // sizeof serves as the element count only because the table holds single bytes.
  for (uint32_t id = 0; id < sizeof kDefaultColourLocks; ++id) progress_Set(id, kDefaultColourLocks[id]);
  image.levelLocks = PROGRESS_LOCKS_DEFAULT;
}

// Gives the number of open levels: 1 while the first lock is set, 2 when only the second is, 3
// when neither is.
uint32_t progress_LevelCount(uint32_t eventClass) {
  static const uint32_t kFirst[PROGRESS_CLASS_COUNT] = {PROGRESS_LOCK_KTC_FIRST, PROGRESS_LOCK_KTCC_FIRST,
                                                        PROGRESS_LOCK_KTT_FIRST};
  static const uint32_t kSecond[PROGRESS_CLASS_COUNT] = {PROGRESS_LOCK_KTC_SECOND, PROGRESS_LOCK_KTCC_SECOND,
                                                         PROGRESS_LOCK_KTT_SECOND};
  const uint32_t locks = P().progress.levelLocks;
  bool first, second;
  if (eventClass < PROGRESS_CLASS_COUNT) {
    first = (locks & kFirst[eventClass]) != 0;
    second = (locks & kSecond[eventClass]) != 0;
  } else {
    // For a value that is no single class, a lock counts only if it is set in all classes, so one
    // class with a level open is enough to open it.
    first = second = true;
    for (uint32_t c = 0; c < PROGRESS_CLASS_COUNT; ++c) {
      first = first && (locks & kFirst[c]);
      second = second && (locks & kSecond[c]);
    }
  }
  // The first lock is tested first, so it decides the result even if the second is already open.
  return first ? 1 : second ? 2 : 3;
}

int progress_Take(const void* data, uint32_t size) {
  // Only the exact size is accepted, and a refusal leaves the current image as it was.
  if (!data || size != PROGRESS_FILE_SIZE) return 0;
  // The file is the structure's memory as it stands, so changing the layout of PROGRESS_IMAGE
  // changes the file format.
  std::memcpy(&P().progress, data, PROGRESS_FILE_SIZE);
  return 1;
}

namespace {

// The largest a stored 55-byte image can be: the container header and, at
// worst, LZSS's one flag byte for every eight literals. Anything larger is
// refused before it is read.
constexpr uint32_t kProgressStoredMax =
    CKX1_HEADER_SIZE + uint32_t{PROGRESS_FILE_SIZE} + (uint32_t{PROGRESS_FILE_SIZE} + 7) / 8;

// Records the refusal so that progress_Save will not replace a file whose content was never taken
// in. Returns 0 so that callers can pass the result straight on.
int RefuseProgress(const char* problem, const char* name) {
  LOG_WARNING(problem, name, "'");
  P().progressRefused = 1;
  return 0;
}

}  // namespace

int progress_Load(ZPK310_FileHandler* files, const char* name) {
  // Each load starts afresh; a refusal from an earlier attempt must not block saving after a good
  // one.
  P().progressRefused = 0;
  uint32_t stored = 0;
  // Clears the thread's last error, so that an old code left by another call is not taken for the
  // reason this one failed.
  SetLastError(ERROR_SUCCESS);
  const uint32_t found = files->GetFileSize(name, &stored, 0);
  if (found != ZPK_OK) {
    // No file yet is an ordinary first start: the default image stays,
    // silently. One that stands there but cannot be opened is refused.
    const DWORD error = GetLastError();
    // A missing file or folder counts as a first start. Another code, such as access denied, means
    // a file may well exist, so it goes on to the refusal.
    if (found == ZPK_NOT_FOUND &&
        (error == ERROR_SUCCESS || error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND))
      return 0;
    return RefuseProgress("Progress file could not be read, ignored: '", name);
  }
  // For 55 bytes the limit is 55 + 7 on top of the container header, as (55 + 7) / 8 is 7.
  if (stored > kProgressStoredMax) return RefuseProgress("Progress file has the wrong size, ignored: '", name);
  uint32_t size = 0;
  void* data = files->LoadFile(name, &size);
  if (!data) return RefuseProgress("Progress file could not be read, ignored: '", name);
  // The image is copied out first, so the buffer can be freed before the result is tested and
  // neither path leaks it.
  const int taken = progress_Take(data, size);
  files->FreeFile(data);
  if (!taken) return RefuseProgress("Progress file has the wrong size, ignored: '", name);
  return 1;
}

int progress_Save(ZPK310_FileHandler* files, const char* name) {
  // After a refused load memory holds the defaults or older progress, and writing it would destroy
  // what the file still contains.
  if (P().progressRefused) {
    LOG_WARNING("Progress file was not read at start-up, so it is not saved over: '", name, "'");
    return 0;
  }
  file_CreatePath(name);
  // The file object reports the failed write; this adds the trace line.
  if (files->WriteFileEx(name, &P().progress, PROGRESS_FILE_SIZE, ZPK_WRITE_OVERWRITE, 0) != ZPK_OK) {
    LOG_CALLED_BY();
    return 0;
  }
  return 1;
}

int progress_SaveNew(ZPK310_FileHandler* files, const char* name) {
  // Spares the write when a file is there. Other results, including errors, go on to the write,
  // which decides.
  if (files->GetFileSize(name, nullptr, 0) == ZPK_OK) return PROGRESS_SAVE_KEPT;
  file_CreatePath(name);
  // Without the overwrite flag the write never replaces a file, even one
  // that appeared since the check.
  const uint32_t result = files->WriteFileEx(name, &P().progress, PROGRESS_FILE_SIZE, 0, 0);
  // A file that turned up in between counts as kept and not as a failure.
  if (result == ZPK_EXISTS) return PROGRESS_SAVE_KEPT;
  if (result != ZPK_OK) {
    LOG_CALLED_BY();
    return PROGRESS_SAVE_FAILED;
  }
  return PROGRESS_SAVE_WRITTEN;
}

// --- String table --------------------------------------------------------------

int prefs_StringsSet(const void* buffer, uint32_t size) {
  // The whole table is filled before the buffer is looked at, so after a failure digits and
  // letters still work and the other ids give empty strings.
  for (uint32_t i = 0; i < PREFS_BUILTIN_STRINGS; ++i) g_stringTable[i] = &kBuiltin.text[2 * i];
  for (uint32_t i = PREFS_BUILTIN_STRINGS; i < PREFS_STRING_COUNT; ++i) g_stringTable[i] = kEmptyString;
  if (!buffer) {
    LOG_ERROR("No strings found", nullptr, nullptr);
    return 0;
  }
  // The text is read as 16-bit units, which an odd address does not allow.
  if (reinterpret_cast<uintptr_t>(buffer) & 1) {
    LOG_ERROR("Language strings are not 2-byte aligned", nullptr, nullptr);
    return 0;
  }
  const uint16_t* text = static_cast<const uint16_t*>(buffer);
  const uint32_t units = size / 2;  // a trailing odd byte holds no character
  uint32_t pos = 0;
  uint32_t found = 0;
  for (uint32_t i = PREFS_BUILTIN_STRINGS; i < PREFS_STRING_COUNT; ++i) {
    // An empty string in the file still takes its place in the table; skipping it would shift the
    // ids of all that follow.
    uint32_t end = pos;
    while (end < units && text[end]) ++end;
    // A last string without a terminator is dropped, because a reader would run on past the
    // buffer.
    if (end >= units) break;  // no terminator left: the rest stay empty
    g_stringTable[i] = text + pos;
    pos = end + 1;
    ++found;
  }
  // Too few strings is only a warning: the result is still 1 and the missing ids stay empty.
  if (found < PREFS_LANGUAGE_STRINGS) {
    char count[16];
    // to_chars writes no terminator, so one place is held back for the zero added next.
    auto r = std::to_chars(count, count + sizeof count - 1, found);
    *r.ptr = 0;
    LOG_WARNING("Language file holds too few strings; the missing ones are empty. Strings found: ",
                count, nullptr);
  }
  return 1;
}

const uint16_t* prefs_StringGet(uint32_t id) {
  // Ids start at 1 while the table starts at 0. Id 0, an id past the end and a table not yet
  // filled all give the empty string, so the result is never null.
  if (id < 1 || id > PREFS_STRING_COUNT || !g_stringTable[id - 1]) return kEmptyString;
  return g_stringTable[id - 1];
}
