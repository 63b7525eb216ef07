// The script commands that set up and run events: the field of drivers,
// cars, track and conditions, heats and scoring, screens and races.
#include <cstdio>
#include <cstring>

#include "PC/Source/Main/main_Databases.h"
#include "Source/g_Log.h"
#include "Source/g_String.h"
#include "Source/g_eventlogic.h"
#include "Source/g_main.h"
#include "Source/g_prefs.h"
#include "Source/g_random.h"
#include "Source/g_script_run.h"

namespace {

// Carries out the words of an event script: script_CommandExecute matches the first word without
// regard to case and hands the line to a handler, which changes the shared event_State, the driver
// records or the result rows. The order of commands matters: "begin" rebuilds the field from the
// humans, "aiplayers" must fill the pool before "drivers" draws from it, and script_Race then runs
// what has been set up. Slots carry the standing order, and script_GroupSize cuts them into runs
// of neighbouring slots on which races, sorts, splits and joins work. Points go by slot, so a sort
// belongs before "scores".
const char* const kLocations[] = {"england", "indonesia", "italy", "usa", "sweden", "grancanaria"};
// The position of a name is the track number stored in event_State.track, so the order must stay
// that of the EVENT_TRACK_* values: "sbs" is 3 and "extra1" is 9.
const char* const kTracks[] = {"short", "medium", "long",   "sbs",    "st1",    "st2",   "st3",
                               "st4",   "st5",    "extra1", "extra2", "extra3", "extra4", "extra5"};
// Must equal the number of names in kLocations, because LocationCommand uses it as the bound of
// its search and the random choices use it as their range.
constexpr uint32_t kLocationCount = 6;
constexpr uint32_t kLevelMax = 4;

// Limits the commands keep the values in, so that the event logic never
// divides by zero laps or reads past the level factors.
constexpr uint32_t kLapsMax = 99;

// The handlers call this before they look at their words, so the bit is set even when the word
// turns out to be unknown and nothing else changes.
void SettingsChanged() { event_State.resourceFlags |= EVENT_RES_SETTINGS_CHANGED; }

// The text lives in one static buffer that the next call overwrites. Use the result at once, as
// the log calls do, and do not keep the pointer.
const char* LineRef() {
  static char ref[32];
  std::snprintf(ref, sizeof ref, " (Line: %u)", static_cast<unsigned>(script_State.line));
  return ref;
}

bool Is(const char* a, const char* b) { return string_EqualNoCase(a, b) != 0; }

// A boolean word: 1 on, 0 off, -1 invalid (logged).
int Boolean(uint32_t argc, char** argv, bool allowRandom) {
  const char* w = argc > 1 ? argv[1] : "";
  if (Is(w, "on")) return 1;
  if (Is(w, "off")) return 0;
  // Without allowRandom the word "random" falls through to the error and gives -1, so a command
  // that needs a fixed choice never gets a coin toss.
  if (allowRandom && Is(w, "random")) return rand15() & 1;
  LOG_ERROR("Invalid boolean option: ", w, LineRef());
  return -1;
}

// Takes the result of Boolean as it is: 1 sets the bit, 0 clears it, and -1 leaves it as it was.
// This is why callers can pass an invalid word straight through.
void Option(uint32_t bit, int on) {
  if (on > 0) event_State.raceOptions |= bit;
  else if (on == 0) event_State.raceOptions &= ~bit;
}

// Clears the carried and race-start damage together, so that a restart cannot bring back what was
// just removed from the carried state. The damage of the last race is left alone.
void DamageZero(EVENT_DRIVER* d) {
  std::memset(&d->damage[EVENT_DAMAGE_CARRIED], 0, sizeof(DAMAGE_BLOCK));
  std::memset(&d->damage[EVENT_DAMAGE_RACE_START], 0, sizeof(DAMAGE_BLOCK));
}

// Clears what adds up over an event. The last race time and the best lap are not touched here;
// script_ResultRowsReset clears the last time.
void ResultsReset(EVENT_DRIVER* d) {
  d->totalTime = 0;
  d->score = 0;
  d->lastPoints = 0;
  d->wins = 0;
  d->starts = 0;
  std::memset(d->stageTimes, 0, sizeof d->stageTimes);
  DamageZero(d);
}

// Never returns 0, even for an index past the catalogue or a car with no colours listed, because
// CarCommand subtracts 1 from it to get the last colour and would wrap round on 0.
uint32_t CarVariants(uint32_t carIndex) {
  if (carIndex >= main_Databases.carCount) return 1;
  const uint32_t n = main_Databases.cars[carIndex].colourCount;
  return n ? n : 1;
}

// Catalogue index of a car id (0-63): the first record with that id, else 0.
uint32_t CarIndexFromId(uint32_t id) {
  for (uint32_t i = 0; i < main_Databases.carCount; ++i)
    if (main_Databases.cars[i].carId == id) return i;
  // An unknown id gives the same result as the first catalogue car, so a caller cannot tell the
  // two apart, but the index can be stored without a further test.
  return 0;
}

// Only the first letter counts, and setting bit 0x20 folds upper case to lower: "B" and "b" both
// give 1. A word that starts with another character gives -1, which means that no colour was
// named.
int ColourLetter(const char* w) {
  if (!w || !w[0]) return -1;
  const char c = static_cast<char>(w[0] | 0x20);
  return c >= 'a' && c <= 'd' ? c - 'a' : -1;
}

// Looks at the first character alone. A colour has to be a separate word after the number, since
// the callers look for it in the next argument.
bool IsNumber(const char* w) { return w && w[0] >= '0' && w[0] <= '9'; }

// The car pool entries of a list of car numbers with optional colours.
void CarList(uint32_t argc, char** argv, uint32_t from) {
  // The list replaces the old pool and does not add to it. If every listed car is locked, or no
  // word is a number, the pool ends up empty and "car cycle", "car set" and "car random" then
  // report an error.
  event_State.carPoolCount = 0;
  for (uint32_t i = from; i < argc; ++i) {
    if (!IsNumber(argv[i])) continue;
    // The mask keeps the id within its six bits so that it cannot spill into the colour bits: 70
    // becomes 6.
    const uint32_t id = string_ToUInt(argv[i]) & EVENT_CAR_ID_MASK;
    uint32_t colour = 0;
    // The increment consumes the colour word along with its number. With "12 b" the id is 12 and
    // the colour 1, and the entry stored below is 12 | 1 << 6 = 76. Without a letter the colour is
    // 0.
    if (i + 1 < argc && ColourLetter(argv[i + 1]) >= 0) colour = static_cast<uint32_t>(ColourLetter(argv[++i]));
    if (progress_Get(id) & (1u << colour)) continue;  // that colour is still locked
    // Cars beyond the 32nd entry are dropped without a message.
    if (event_State.carPoolCount < EVENT_CAR_POOL)
      event_State.carPool[event_State.carPoolCount++] = static_cast<uint16_t>(id | colour << EVENT_CAR_COLOUR_SHIFT);
  }
  event_State.carPoolIndex = 0;
}

// Fills or empties the car pool, from which CarCommand later hands out cars. Only "default" gives
// cars directly: it takes them from the roster and leaves the pool's entries in place.
void CarsCommand(uint32_t argc, char** argv) {
  SettingsChanged();
  const char* w = argc > 1 ? argv[1] : "";
  if (Is(w, "all")) {
    event_State.carPoolCount = 0;
    event_State.carPoolIndex = 0;
  } else if (Is(w, "default")) {
    for (uint32_t k = 0; k < EVENT_DRIVERS; ++k) {
      const uint8_t id = event_Drivers[k].driverId;
      // Human ids start at 230 and an empty record has 255, so this one comparison passes over
      // both and leaves only roster drivers, who have a default car to look up.
      if (id >= EVENT_DRIVER_HUMAN || !event_State.slots[k]) continue;
      const DRIVER_INFO* info = script_DriverFromIDGet(id);
      if (!info) continue;
      // The roster packs its default car like a pool entry, with the id in the low six bits and
      // the colour above them: 76 is car 12 in colour 1.
      event_State.slots[k]->car = static_cast<uint16_t>(CarIndexFromId(info->defaultCar & EVENT_CAR_ID_MASK));
      event_State.slots[k]->colour = static_cast<uint8_t>(info->defaultCar >> EVENT_CAR_COLOUR_SHIFT);
    }
    event_State.carPoolIndex = 0;
  } else if (argc >= 4 && Is(argv[2], "from")) {
    CarList(argc, argv, 3);
    const uint32_t stored = event_State.carPoolCount;
    // Shuffles the whole list before it is cut, so that the cars kept are a random choice and not
    // the first ones named.
    for (uint32_t j = 0; j < stored; ++j) {
      const uint32_t r = rand15_Below(stored);
      const uint16_t t = event_State.carPool[j];
      event_State.carPool[j] = event_State.carPool[r];
      event_State.carPool[r] = t;
    }
    const uint32_t n = string_ToUInt(argv[1]);
    // Cutting the count is enough, as entries past it are not read. "cars 3 from" with five usable
    // cars keeps 3, and with two it keeps 2.
    event_State.carPoolCount = static_cast<uint16_t>(n < stored ? n : stored);
  } else {
    CarList(argc, argv, 1);
  }
}

// Writes to all 16 records, including those outside the present field, so everybody drives the
// same car and colour.
void GiveAll(uint16_t entry) {
  const uint32_t car = CarIndexFromId(entry & EVENT_CAR_ID_MASK);
  for (EVENT_DRIVER& d : event_Drivers) {
    d.car = static_cast<uint16_t>(car);
    d.colour = static_cast<uint8_t>(entry >> EVENT_CAR_COLOUR_SHIFT);
  }
}

// Works in two ways. "cycle", "set" and "random" choose one pool entry for all drivers; otherwise
// each number in the line gives a car to the next driver record, starting with record 0.
void CarCommand(uint32_t argc, char** argv) {
  SettingsChanged();
  const char* w = argc > 1 ? argv[1] : "";
  const uint32_t count = event_State.carPoolCount;
  if (Is(w, "cycle") || Is(w, "set") || Is(w, "random")) {
    // Must come before the choice, since an empty pool has no entry to give and no range to draw a
    // random number from.
    if (count == 0) {
      LOG_ERROR("Script: Car: the car pool is empty", LineRef(), nullptr);
      return;
    }
    if (Is(w, "cycle")) {
      // The index moves before the car is given, so the first "cycle" after "cars" hands out entry
      // 1 and entry 0 comes after the wrap. "set" gives the current entry without moving.
      event_State.carPoolIndex = static_cast<uint16_t>(event_State.carPoolIndex + 1);
      if (event_State.carPoolIndex >= count) event_State.carPoolIndex = 0;
    } else if (Is(w, "random")) {
      event_State.carPoolIndex = static_cast<uint16_t>(rand15_Below(count));
    }
    if (event_State.carPoolIndex >= count) event_State.carPoolIndex = 0;
    GiveAll(event_State.carPool[event_State.carPoolIndex]);
    return;
  }
  uint32_t k = 0;
  for (uint32_t i = 1; i < argc; ++i) {
    if (!IsNumber(argv[i])) continue;
    // The cars already given stay in force; only the surplus numbers are refused.
    if (k >= EVENT_DRIVERS) {
      LOG_ERROR("Script: Car: more cars than drivers", LineRef(), nullptr);
      return;
    }
    const uint32_t car = CarIndexFromId(string_ToUInt(argv[i]) & EVENT_CAR_ID_MASK);
    event_Drivers[k].car = static_cast<uint16_t>(car);
    event_Drivers[k].colour = 0;
    if (i + 1 < argc && ColourLetter(argv[i + 1]) >= 0) {
      uint32_t colour = static_cast<uint32_t>(ColourLetter(argv[++i]));
      if (EVENT_DRIVER* d = event_State.slots[k]) {
        const uint32_t last = CarVariants(d->car) - 1;
        // A letter past the last colour takes the last one: for a car with two colours, "d" is 3
        // and becomes 1.
        d->colour = static_cast<uint8_t>(colour > last ? last : colour);
      }
    }
    ++k;
  }
}

// Replaces the pool. script_Drivers marks an id as used when it takes it, so repeating this
// command is how used ids become available again. Ids past the 40th are dropped, and a listed 255
// counts as already used.
void AiPlayers(uint32_t argc, char** argv) {
  event_State.aiPoolCount = 0;
  if (argc > 1 && Is(argv[1], "all")) {
    for (uint32_t i = 0; i < main_Databases.driverCount && event_State.aiPoolCount < EVENT_AI_POOL; ++i)
      event_State.aiPool[event_State.aiPoolCount++] = main_Databases.drivers[i].driverId;
    return;
  }
  for (uint32_t i = 1; i < argc && event_State.aiPoolCount < EVENT_AI_POOL; ++i)
    event_State.aiPool[event_State.aiPoolCount++] = static_cast<uint8_t>(string_ToUInt(argv[i]));
}

void CutsceneCommand(uint32_t argc, char** argv, int* result) {
  uint32_t n = argc > 1 ? string_ToUInt(argv[1]) : 0;
  // Scenes 1 and 2 stand for the pair that belongs to the location. Location 1 gives 1 and 2,
  // location 3 gives 5 and 6, and location 6 gives 11 and 12. Other numbers pass through, except
  // 12 at location 5, which becomes 13.
  if (n == 1 || n == 2) n = n + 2 * event_State.location - 2;
  else if (n == 12 && event_State.location == 5) n = 13;
  if (!event_CutScene(n, 7)) {
    LOG_CALLED_BY();
    *result = 2;
  }
}

// Two option bits work together here: "preserve" sets both damage and carry, "on" sets damage but
// ends carrying, and "off" clears both. "clear" changes no option and only wipes the carried
// damage of all records.
void DamageCommand(uint32_t argc, char** argv) {
  const char* w = argc > 1 ? argv[1] : "";
  if (Is(w, "preserve")) {
    event_State.raceOptions |= RACE_OPTION_DAMAGE_CARRY | RACE_OPTION_DAMAGE;
  } else if (Is(w, "clear")) {
    for (EVENT_DRIVER& d : event_Drivers) std::memset(&d.damage[EVENT_DAMAGE_CARRIED], 0, sizeof(DAMAGE_BLOCK));
  } else {
    const int on = Boolean(argc, argv, false);
    if (on < 0) {
      event_State.raceOptions &= ~RACE_OPTION_DAMAGE_CARRY;
    } else if (on) {
      event_State.raceOptions = (event_State.raceOptions | RACE_OPTION_DAMAGE) & ~RACE_OPTION_DAMAGE_CARRY;
    } else {
      event_State.raceOptions &= ~(RACE_OPTION_DAMAGE | RACE_OPTION_DAMAGE_CARRY);
    }
  }
}

// Marks groups that script_Race passes over. Without a condition every group is frozen; with one,
// each group is judged from its first slot. Bits are only added here, so earlier freezes last
// until "thaw" or "begin".
void Freeze(uint32_t argc, char** argv) {
  LOG_INFO("Script: Freeze:", nullptr, nullptr);
  const uint32_t size = script_GroupSize();
  const uint32_t groups = 1u << event_State.splitLevel;
  for (uint32_t g = 0; g < groups && g < 16; ++g) {
    if (g * size >= EVENT_DRIVERS) break;
    bool freeze = true;
    if (argc > 1) {
      const char* word = argv[1];
      // The condition gets the address of the group's first slot. With groups of 4, group 2 is
      // judged from slot 8 and frozen with bit 0x4.
      const int v = script_ConditionEvaluate(word, &event_State.slots[g * size]);
      // A leading "!" turns the result round, so the group is frozen when the condition does not
      // hold.
      freeze = word[0] == '!' ? !v : v != 0;
    }
    if (freeze) event_State.frozenGroups = static_cast<uint16_t>(event_State.frozenGroups | 1u << g);
  }
}

// Cuts the field to its first n slots and moves those drivers into records 0 to n-1, so that slot
// k is record k again. A number above the field size keeps the whole field. The kept slots must
// all hold a record.
void KeepCommand(uint32_t argc, char** argv) {
  uint32_t n = argc > 1 ? string_ToUInt(argv[1]) : 0;
  if (n > EVENT_DRIVERS || n > event_State.drivers) n = event_State.drivers;
  EVENT_DRIVER copy[EVENT_DRIVERS];
  // The copy has to be complete before any record is written. If slot 0 points at record 5 and
  // slot 5 at record 0, writing directly would destroy record 0 before it was read.
  for (uint32_t k = 0; k < n; ++k) copy[k] = *event_State.slots[k];
  for (uint32_t k = 0; k < n; ++k) {
    event_Drivers[k] = copy[k];
    event_State.slots[k] = &event_Drivers[k];
  }
  event_State.drivers = static_cast<uint16_t>(n);
}

void LocationCommand(uint32_t argc, char** argv) {
  SettingsChanged();
  const char* w = argc > 1 ? argv[1] : "";
  if (Is(w, "random")) {
    event_State.location = static_cast<uint16_t>(1 + rand15_Below(kLocationCount));
    LOG_INFO("Script: Location: ", w, nullptr);
    return;
  }
  for (uint32_t i = 0; i < kLocationCount; ++i)
    if (Is(w, kLocations[i])) {
      // Locations count from 1, so "england" is 1 and "grancanaria" is 6. An unknown name leaves
      // the old location in place and is only logged.
      event_State.location = static_cast<uint16_t>(i + 1);
      LOG_INFO("Script: Location: ", w, nullptr);
      return;
    }
  LOG_WARNING("Script: Location: Failed! ", w, LineRef());
}

void TrackCommand(const char* w) {
  SettingsChanged();
  if (Is(w, "random")) {
    // Draws from 0 to 8, "short" to "st5". The five extra tracks are reached by name only.
    event_State.track = static_cast<uint16_t>(rand15_Below(9));
    LOG_INFO("Script: Track: ", w, nullptr);
    event_TrackSetupApply();
    return;
  }
  for (uint32_t i = 0; i < EVENT_TRACK_COUNT; ++i)
    if (Is(w, kTracks[i])) {
      event_State.track = static_cast<uint16_t>(i);
      LOG_INFO("Script: Track: ", w, nullptr);
      event_TrackSetupApply();
      return;
    }
  LOG_WARNING("Script: Track: Failed! ", w, LineRef());
}

bool ReverseWord(const char* w) {
  // Builds a small argument list so that Boolean can judge a single word; the casts hold because
  // Boolean only reads the words. An invalid word returns false and leaves the direction as it
  // was.
  char* v[] = {const_cast<char*>("reverse"), const_cast<char*>(w), nullptr};
  const int on = Boolean(2, v, true);
  if (on < 0) return false;
  Option(RACE_OPTION_REVERSE, on);
  return true;
}

// Keeps the weather option bit in step with light value 1. The bit is cleared first, so the other
// settings need not clear it themselves.
void WeatherWord(const char* w) {
  SettingsChanged();
  event_State.raceOptions &= ~RACE_OPTION_WEATHER;
  if (Is(w, "random") || Is(w, "day")) {
    event_State.light = 0;
  } else if (Is(w, "weather")) {
    event_State.light = 1;
    event_State.raceOptions |= RACE_OPTION_WEATHER;
  } else if (Is(w, "special")) {
    event_State.light = 2;
  } else if (Is(w, "night")) {
    event_State.light = 3;
  } else if (event_State.light == 1) {
    // Reached by an unknown word, which keeps the current light. The bit cleared above has to be
    // put back if that light is the weather one.
    event_State.raceOptions |= RACE_OPTION_WEATHER;
  }
  LOG_INFO("Script: Weather: ", w, nullptr);
}

// Each call replaces the earlier pre-race choice. Only the low 16 bits are cleared, so the
// post-race choice in the upper half survives, and the two commands may come in either order.
void PreRace(uint32_t argc, char** argv) {
  LOG_INFO("Script: PreRace", nullptr, nullptr);
  event_State.prePost &= ~PREPOST_PRE_MASK;
  for (uint32_t i = 1; i < argc; ++i) {
    if (Is(argv[i], "lineup")) event_State.prePost |= PREPOST_LINEUP;
    else if (Is(argv[i], "ladder")) event_State.prePost |= PREPOST_LADDER;
  }
}

void PostRace(uint32_t argc, char** argv) {
  LOG_INFO("Script: PostRace", nullptr, nullptr);
  event_State.prePost &= ~PREPOST_POST_MASK;
  for (uint32_t i = 1; i < argc; ++i) {
    if (Is(argv[i], "timesrace")) event_State.prePost |= PREPOST_TIMES_RACE;
    else if (Is(argv[i], "timesall")) event_State.prePost |= PREPOST_TIMES_ALL;
    else if (Is(argv[i], "bestlaprace")) event_State.prePost |= PREPOST_BESTLAP_RACE;
    else if (Is(argv[i], "bestlapall")) event_State.prePost |= PREPOST_BESTLAP_ALL;
  }
}

// Lets the previous screen finish its time before it puts up the new picture, then clears the
// pending time so that the next wait does not count the old one again.
void ScreenCommand(uint32_t argc, char** argv) {
  const char* picture = argc > 1 ? argv[1] : "";
  LOG_INFO("Script: Screen: ", picture, nullptr);
  script_ScreenWait();
  char path[160];
  int n;
  // The word "location" picks the picture by number: location 3 gives LOC03.TGA. Other words are
  // used as the file name itself.
  if (Is(picture, "location"))
    n = std::snprintf(path, sizeof path, "Data\\Menu\\Backgrounds\\LOC%02u.TGA", event_State.location);
  else
    n = std::snprintf(path, sizeof path, "Data\\Menu\\Backgrounds\\%s.TGA", picture);
  // The formatter returns the length it needed, so a value of 160 or more means that the path was
  // cut short. Such a path is not shown.
  if (n > 0 && static_cast<size_t>(n) < sizeof path) {
    if (event_Platform().pictureDisplay && picture[0]) event_Platform().pictureDisplay(path);
  } else {
    LOG_ERROR("Script: Screen: picture name too long", LineRef(), nullptr);
  }
  if (argc > 2) {
    const EVENT_PLATFORM& p = event_Platform();
    game_Globals.frontEndClock += p.frameStepUnits ? p.frameStepUnits() : 0;
    event_State.screenStartTime = game_Globals.frontEndClock;
  }
  event_State.pendingScreenTime = 0;
}

void SideCommand(uint32_t argc, char** argv) {
  const char* w = argc > 1 ? argv[1] : "";
  if (Is(w, "random")) {
    // Changing sides half of the time gives an even chance of either side, whatever the side was
    // before.
    if (rand15() & 1) event_State.raceOptions ^= RACE_OPTION_SIDE;
  } else if (Is(w, "swap")) {
    event_State.raceOptions ^= RACE_OPTION_SIDE;
  } else if (Is(w, "inside")) {
    event_State.raceOptions &= ~RACE_OPTION_SIDE;
  } else if (Is(w, "outside")) {
    event_State.raceOptions |= RACE_OPTION_SIDE;
  }
  LOG_INFO("Script: Side: ", (event_State.raceOptions & RACE_OPTION_SIDE) ? "outside" : "inside", nullptr);
}

// Raises the split level by one, which doubles the number of groups. With "keep", 16 drivers go
// from one group of 16 to two of 8, then to four of 4. No driver changes slot, so the split
// follows the standing order.
void SplitCommand(uint32_t argc, char** argv) {
  const char* w = argc > 1 ? argv[1] : "";
  // A group must keep at least one driver.
  if ((static_cast<uint32_t>(event_State.drivers - event_State.hidden) >> (event_State.splitLevel + 1)) == 0) {
    LOG_ERROR("Script: Split: the groups can't be split further", LineRef(), nullptr);
    return;
  }
  ++event_State.splitLevel;
  if (Is(w, "delete")) {
    event_State.drivers = static_cast<uint16_t>(event_State.drivers / 2);
  } else if (Is(w, "hide")) {
    event_State.hidden = static_cast<uint16_t>(
        event_State.hidden + ((event_State.drivers - event_State.hidden) >> event_State.splitLevel));
  } else if (!Is(w, "keep")) {
    LOG_ERROR("Invalid option", w, LineRef());
  }
  // The first split starts a new set of heats. This must follow the change of the field size,
  // because script_ResultRowsReset gives entries only to the slots below that number.
  if (event_State.splitLevel == 1) script_ResultRowsReset();
}

void Unhide() {
  // Cleared before the size is taken, as script_GroupSize subtracts the hidden drivers. With 16
  // drivers, 8 of them hidden and two groups, the size grows from 4 to 8, and each larger group is
  // then sorted by score.
  event_State.hidden = 0;
  const uint32_t size = script_GroupSize();
  if (size <= 1) return;
  for (uint32_t g = 0; g < (1u << event_State.splitLevel) && (g + 1) * size <= EVENT_DRIVERS; ++g)
    script_SortByScore(&event_State.slots[g * size], size);
}

void Comments(uint32_t argc, char** argv) {
  if (argc < 2) {
    LOG_ERROR("Script: Comments: no commentary set given", LineRef(), nullptr);
    return;
  }
  // Picks one of the listed sets at random. The offset of 1 skips the command word, and the check
  // above makes sure that there is something to draw from.
  event_State.commentary = static_cast<uint16_t>(string_ToUInt(argv[1 + rand15_Below(argc - 1)]));
}

// Loads the named recording, if there is one, and runs it through event_Race with the replay flags
// set. Each failure puts 2 in result, which script_CommandExecute returns.
void ReplayCommand(uint32_t argc, char** argv, int* result) {
  const EVENT_PLATFORM& p = event_Platform();
  // Cleared first so that a "noloop" from an earlier replay does not carry over to this one.
  game_Globals.flags &= ~GAME_FLAG_REPLAY_ONCE;
  if (argc > 2 && Is(argv[2], "noloop")) game_Globals.flags |= GAME_FLAG_REPLAY_ONCE;
  if (argc > 1 && !Is(argv[1], "noloop")) {
    if (!p.recordLoadAsTemporary || !p.recordLoadAsTemporary(argv[1])) {
      LOG_CALLED_BY();
      *result = 2;
      return;
    }
  }
  game_Globals.flags |= GAME_FLAG_REPLAY | GAME_FLAG_REPLAY_ORDERED;
  // The header is loaded before the race starts. A platform without a header loader passes this
  // test, whereas one without a recording loader fails above when a name is given.
  if ((p.replayLoadHeader && !p.replayLoadHeader()) || !event_Race()) {
    LOG_CALLED_BY();
    *result = 2;
    return;
  }
  if (p.replayRestoreName) p.replayRestoreName();
}

}  // namespace

// Number of drivers in one group after the hidden ones are taken off, rounded down: 6 drivers at
// split level 2 give 1. Returns 0 when nobody is left or the level is 16 or more, so callers must
// check before they race or sort.
uint32_t script_GroupSize() {
  // Subtracted as signed numbers so that more hidden drivers than drivers gives a negative value,
  // caught below, and not a huge field.
  const int32_t n = static_cast<int32_t>(event_State.drivers) - static_cast<int32_t>(event_State.hidden);
  if (n <= 0 || event_State.splitLevel >= 16) return 0;
  return static_cast<uint32_t>(n) >> event_State.splitLevel;
}

void script_PoolsEmpty() {
  event_State.carPoolCount = 0;
  event_State.carPoolIndex = 0;
  event_State.aiPoolCount = 0;
}

// Empties all four rows and enters the present field in each. It also clears the drivers' last
// points, last time, starts and wins, but keeps score and total time. The slots and the field size
// must be right before the call. The rows' group size and span are left for script_Race to set.
void script_ResultRowsReset() {
  for (RESULT_ROW& row : event_ResultRows) {
    for (uint32_t k = 0; k < EVENT_DRIVERS; ++k) {
      row.entries[k] = RESULT_ENTRY{};
      if (k < event_State.drivers && event_State.slots[k]) {
        row.entries[k].driver = event_State.slots[k];
        EVENT_DRIVER* d = event_State.slots[k];
        d->lastPoints = 0;
        d->lastTime = 0;
        d->starts = 0;
        d->wins = 0;
      }
    }
  }
  event_State.currentRow = 0;
  event_State.racesInRow = 0;
}

// Starts an event from the player's preferences with only the humans in the field. The caller must
// have set event_State.humans. The computer-driver pool is not emptied, and race options not named
// below, such as reverse and ghost, keep their values.
void script_Begin(uint32_t argc, char** argv) {
  const PREFS& prefs = game_Globals.prefs;
  // With a track index outside the catalogue, the location and track of the previous event stay in
  // force.
  if (prefs.trackIndex < main_Databases.trackCount) {
    const TRACK_INFO& t = main_Databases.tracks[prefs.trackIndex];
    event_State.location = static_cast<uint16_t>(track_Location(&t));
    event_State.track = static_cast<uint16_t>(track_Number(&t));
  }
  event_State.laps = static_cast<uint16_t>(prefs.laps < 1 ? 1 : prefs.laps > kLapsMax ? kLapsMax : prefs.laps);
  event_State.light = static_cast<uint16_t>(prefs.atmosphere & 3);
  event_State.level = static_cast<uint16_t>(prefs.difficulty > kLevelMax ? kLevelMax : prefs.difficulty);
  if (event_State.humans > EVENT_DRIVERS) event_State.humans = EVENT_DRIVERS;
  event_State.drivers = event_State.humans;
  event_State.raceOptions &= ~(RACE_OPTION_SIDE | RACE_OPTION_DEMO | RACE_OPTION_DAMAGE_CARRY | RACE_OPTION_DAMAGE);
  event_State.raceOptions |= RACE_OPTION_RESTART;
  event_State.carPoolCount = 0;
  event_State.carPoolIndex = 0;
  event_State.splitLevel = event_State.hidden = 0;
  event_State.racesRun = event_State.racesInRow = event_State.currentRow = 0;
  event_State.frozenGroups = 0;
  event_State.racesToWin = 2;
  event_State.prePost = 0;
  event_State.raceFlags = 0;
  event_State.commentary = 0xFFFF;
  event_DriversDamageClear();
  game_Globals.flags &= GAME_FLAGS_BEGIN_KEEP;
  // All records first become empty computer drivers, with slot k pointing at record k. The next
  // loop then turns the first ones into humans, so human 2 sits in record 2 with id 232.
  for (uint32_t k = 0; k < EVENT_DRIVERS; ++k) {
    EVENT_DRIVER& d = event_Drivers[k];
    event_State.slots[k] = &d;
    d.computer = 1;
    d.driverId = EVENT_DRIVER_NONE;
    ResultsReset(&d);
  }
  for (uint32_t n = 0; n < event_State.humans; ++n) {
    EVENT_DRIVER& d = event_Drivers[n];
    d.computer = 0;
    d.driverId = static_cast<uint8_t>(EVENT_DRIVER_HUMAN + n);
    // Only four players have a car choice (network and replay runs set
    // eight humans; their cars come from the lobby or the replay).
    if (n < PREFS_PLAYERS) {
      d.car = static_cast<uint16_t>(prefs.carIndex[n]);
      d.colour = static_cast<uint8_t>(prefs.carColour[n]);
    }
  }
  // Has to come last, because it reads the slots and the field size set above.
  script_ResultRowsReset();
  if (argc > 1) LOG_INFO("Script: Begin: ", argv[1], nullptr);
}

// Sets the field size and fills the new slots with computer drivers. Drivers already in the field
// keep their slots and results. A smaller number only lowers the count.
void script_Drivers(uint32_t argc, char** argv) {
  const char* w = argc > 1 ? argv[1] : "";
  uint32_t n;
  if (Is(w, "automatic"))
    n = event_State.track <= EVENT_TRACK_LONG ? 4 : event_State.track == EVENT_TRACK_SBS ? 2 : 1;
  else
    n = string_ToUInt(w);
  if (n > EVENT_DRIVERS) {
    LOG_ERROR("Script: Drivers: at most 16 drivers, not ", w, LineRef());
    n = EVENT_DRIVERS;
  }
  if (n > 1) {
    // Rounds up to a power of two so that splits can halve the field evenly: 5 becomes 8. The
    // limit of 16 applied above is itself a power of two, so rounding cannot pass it.
    uint32_t p = 1;
    while (p < n) p <<= 1;
    n = p;
  }
  for (uint32_t k = event_State.drivers; k < n; ++k) {
    // A random one of the pool's unused ids.
    uint32_t unused[EVENT_AI_POOL], count = 0;
    for (uint32_t i = 0; i < event_State.aiPoolCount && i < EVENT_AI_POOL; ++i)
      if (event_State.aiPool[i] != EVENT_DRIVER_NONE) unused[count++] = i;
    EVENT_DRIVER* d = event_State.slots[k] ? event_State.slots[k] : &event_Drivers[k];
    event_State.slots[k] = d;
    // With no unused id left, the slot still joins the field, but with an empty driver id.
    if (count == 0) {
      LOG_ERROR("Script: Drivers: the computer-driver pool has no unused driver", LineRef(), nullptr);
      d->driverId = EVENT_DRIVER_NONE;
    } else {
      const uint32_t at = unused[rand15_Below(count)];
      d->driverId = event_State.aiPool[at];
      // Marks the id as used so that no later slot draws the same driver.
      event_State.aiPool[at] = EVENT_DRIVER_NONE;
    }
    d->computer = 1;
    ResultsReset(d);
  }
  event_State.drivers = static_cast<uint16_t>(n);
  script_ResultRowsReset();
}

// Merges groups in pairs by lowering the split level, and moves on to the next result row. When no
// row is left it returns before it changes anything.
void script_Join(uint32_t argc, char** argv) {
  LOG_INFO("Script: Join: Input(score):", nullptr, nullptr);
  if (event_State.currentRow + 1 >= EVENT_RESULT_ROWS) {
    LOG_ERROR("Script: Join: no result row left (at most three joins)", LineRef(), nullptr);
    return;
  }
  const uint32_t size = script_GroupSize();
  const uint32_t groups = 1u << event_State.splitLevel;
  if (argc > 2 && Is(argv[2], "best") && size > 1 && groups * size <= EVENT_DRIVERS) {
    // Puts the upper half of every group ahead of all the lower halves. Groups A0 A1 A2 A3 and B0
    // B1 B2 B3 become A0 A1 B0 B1 A2 A3 B2 B3, so a following "delete" or "hide" drops the lower
    // halves. The separate array is needed because the slots are still being read.
    EVENT_DRIVER* order[EVENT_DRIVERS];
    uint32_t n = 0;
    for (uint32_t g = 0; g < groups; ++g)
      for (uint32_t k = 0; k < size / 2; ++k) order[n++] = event_State.slots[g * size + k];
    for (uint32_t g = 0; g < groups; ++g)
      for (uint32_t k = size / 2; k < size; ++k) order[n++] = event_State.slots[g * size + k];
    for (uint32_t k = 0; k < n; ++k) event_State.slots[k] = order[k];
  }
  const char* w = argc > 1 ? argv[1] : "";
  if (Is(w, "delete")) event_State.drivers = static_cast<uint16_t>(event_State.drivers / 2);
  else if (Is(w, "hide")) event_State.hidden = static_cast<uint16_t>(event_State.hidden + (size * groups) / 2);
  else if (!Is(w, "keep")) LOG_ERROR("Invalid option: ", w, LineRef());
  ++event_State.currentRow;
  if (event_State.splitLevel > 0) --event_State.splitLevel;
  script_ResultsStore();
  LOG_INFO("Script: Join: Dump: ", w, nullptr);
}

void script_Sort(uint32_t argc, char** argv) {
  const char* key = argc > 1 ? argv[1] : "";
  LOG_INFO("Script: Sort: ", key, nullptr);
  // The sort functions share one signature, so the word only picks the function and one loop below
  // serves them all. An unknown word leaves the order alone.
  void (*sort)(EVENT_DRIVER**, uint32_t) = nullptr;
  if (Is(key, "wins")) sort = script_SortByWins;
  else if (Is(key, "racetime")) sort = script_SortByTime;
  else if (Is(key, "totaltime")) sort = script_SortByTotalTime;
  else if (Is(key, "score")) sort = script_SortByScore;
  else if (Is(key, "humans")) sort = script_SortHumansFirst;
  else if (Is(key, "bestlap")) sort = script_SortByBestLap;
  else if (Is(key, "random")) sort = script_SortRandom;
  if (!sort) {
    LOG_ERROR("Unknown sort identifier: ", key, LineRef());
    return;
  }
  const uint32_t size = script_GroupSize();
  if (size <= 1) return;
  // Each group is sorted by itself, so no driver moves to another group: 8 drivers in two groups
  // sort as slots 0-3 and 4-7. Hidden slots lie behind the last group and keep their places.
  for (uint32_t g = 0; g < (1u << event_State.splitLevel) && (g + 1) * size <= EVENT_DRIVERS; ++g)
    sort(&event_State.slots[g * size], size);
}

int32_t script_TrackIndexFromIDGet(uint32_t trackId) {
  for (uint32_t i = 0; i < main_Databases.trackCount; ++i)
    if (main_Databases.tracks[i].trackId == trackId) return static_cast<int32_t>(i);
  return -1;
}

namespace {

// The catalogue index of the event's track; an unknown location is
// substituted by one that has the track (locations tried from a random
// one); -1 when no location has it.
int32_t EventTrackIndex() {
  // Track ids hold the location in the upper 16 bits and the track number in the lower: location 3
  // with track 2 is 0x30002.
  const uint32_t id = static_cast<uint32_t>(event_State.location) << 16 | event_State.track;
  int32_t index = script_TrackIndexFromIDGet(id);
  if (index >= 0) return index;
  LOG_WARNING("script_TrackIndexFromIDGet(): ", "An unknown location was specified and substituted", nullptr);
  const uint32_t first = rand15_Below(kLocationCount);
  for (uint32_t k = 0; k < kLocationCount; ++k) {
    // Goes once round all six locations from the random start. With first = 4 it tries 5, 6, 1, 2,
    // 3 and 4.
    const uint32_t location = 1 + (first + k) % kLocationCount;
    index = script_TrackIndexFromIDGet(location << 16 | event_State.track);
    if (index >= 0) {
      // Stored back so that later commands which use the location, such as "cutscene" and "screen
      // location", agree with the track being raced.
      event_State.location = static_cast<uint16_t>(location);
      return index;
    }
  }
  LOG_ERROR("Script: no location has the track ", kTracks[event_State.track % EVENT_TRACK_COUNT], LineRef());
  return -1;
}

}  // namespace

void event_TrackSetupApply() {
  // The catalogue's track record holds no set-up byte of its own in this
  // data: every driver takes the default set-up.
  for (EVENT_DRIVER& d : event_Drivers) d.setup = EVENT_SETUP_DEFAULT;
}

// Checks the track settings, copies them into the preferences and runs one race for each group
// that is not frozen. It returns 0 if the settings do not fit or a race fails, in which case the
// race counters do not move.
int script_Race(uint32_t argc, char** argv) {
  const uint32_t size = script_GroupSize();
  event_State.raceCars = static_cast<uint16_t>(size);
  if (size == 0) {
    LOG_ERROR("Script: Race: the event has no drivers", LineRef(), nullptr);
    return 0;
  }
  const int32_t index = EventTrackIndex();
  if (index < 0) return 0;
  game_Globals.prefs.trackIndex = static_cast<uint32_t>(index);
  if (event_State.laps < 1) event_State.laps = 1;
  game_Globals.prefs.laps = event_State.laps;
  const TRACK_INFO& info = main_Databases.tracks[index];
  if (event_State.laps > 1 && !(info.circuitFlags & 1)) {
    LOG_ERROR("Track is non-circular and Laps is not 1.", LineRef(), nullptr);
    return 0;
  }
  if (event_State.track == EVENT_TRACK_SBS && event_State.light > 1) {
    LOG_WARNING("SBS tracks have only day and weather light settings, calculating new random weather...",
                nullptr, nullptr);
    event_State.light = static_cast<uint16_t>(rand15() & 1);
  }
  game_Globals.prefs.trackMode = (event_State.raceOptions & RACE_OPTION_REVERSE) ? 1 : 0;
  RESULT_ROW& row = event_ResultRows[event_State.currentRow];
  row.groupSize = static_cast<uint16_t>(size);
  row.span = static_cast<uint16_t>(size << event_State.splitLevel);
  uint32_t first = 1;
  if (argc > 1 && Is(argv[1], "rava")) {
    event_State.raceOptions |= RACE_OPTION_DEMO;
    first = 2;
  }
  // Target times come as minutes, seconds and hundredths, after the optional "rava". The words 1
  // 23 45 give (1 * 60 + 23) * 100 + 45 = 8345. Words left over from an incomplete triple are
  // ignored, as are triples past the fourth.
  if (argc >= first + 3) {
    const uint32_t triples = (argc - first) / 3;
    for (uint32_t t = 0; t < triples && t < EVENT_TARGET_TIMES; ++t) {
      const uint32_t m = string_ToUInt(argv[first + 3 * t]), s = string_ToUInt(argv[first + 3 * t + 1]),
                     h = string_ToUInt(argv[first + 3 * t + 2]);
      event_State.targetTimes[t] = (m * 60 + s) * 100 + h;
    }
    event_State.resourceFlags |= EVENT_RES_TARGET_TIMES;
    event_State.raceOptions |= RACE_OPTION_DEMO;
  }
  LOG_INFO("Script: Race", nullptr, nullptr);
  const uint32_t groups = 1u << event_State.splitLevel;
  // Two passes over the groups: the first runs those with computer drivers only, the second those
  // with at least one human. The computer results therefore exist before a human group starts.
  for (int pass = 0; pass < 2; ++pass) {
    for (uint32_t g = 0; g < groups; ++g) {
      if (event_State.frozenGroups & (1u << g)) continue;
      if ((g + 1) * size > EVENT_DRIVERS) break;
      bool human = false;
      for (uint32_t k = 0; k < size; ++k) human = human || script_IsHuman(event_State.slots[g * size + k]);
      if (human != (pass == 1)) continue;
      // event_RaceDriverGet finds its drivers from this slot, so it must be set before event_Race.
      // In group 1 of size 4, car 2 drives for slot 6.
      event_State.raceFirstSlot = static_cast<uint16_t>(g * size);
      event_State.raceSlot = &event_State.slots[g * size];
      if (!event_Race()) {
        LOG_CALLED_BY();
        return 0;
      }
      // A quit ends the command at once, without racing the remaining groups or counting the race,
      // yet it is not reported as a failure.
      if (game_Globals.flags & GAME_FLAG_QUIT) return 1;
    }
  }
  ++event_State.racesRun;
  ++event_State.racesInRow;
  return 1;
}

void script_ResetWords(uint32_t argc, char** argv) {
  // Runs from the last word down to word 1, leaving out the command itself. The resets do not
  // depend on each other, so the direction does not affect the result.
  for (uint32_t i = argc; i-- > 1;) {
    const char* w = argv[i];
    LOG_INFO("Script: Reset:", w, nullptr);
    for (EVENT_DRIVER& d : event_Drivers) {
      if (Is(w, "scores")) d.score = 0, d.lastPoints = 0;
      else if (Is(w, "scoreslast")) d.lastPoints = 0;
      else if (Is(w, "times")) d.totalTime = 0;
      else if (Is(w, "wins")) d.wins = 0;
    }
  }
}

// Gives points by standing: the first number goes to slot 0, the second to slot 1. Sort the field
// first. The table is cleared beforehand, so slots without a number get 0.
void script_Scores(uint32_t argc, char** argv) {
  std::memset(event_State.points, 0, sizeof event_State.points);
  for (uint32_t i = 1; i < argc && i - 1 < event_State.drivers && i - 1 < EVENT_POINTS; ++i)
    event_State.points[i - 1] = static_cast<uint16_t>(string_ToUInt(argv[i]));
  RESULT_ROW& row = event_ResultRows[event_State.currentRow];
  for (uint32_t k = 0; k < event_State.drivers && k < EVENT_DRIVERS; ++k) {
    EVENT_DRIVER* d = event_State.slots[k];
    if (!d) continue;
    const uint16_t p = event_State.points[k];
    d->score = static_cast<uint16_t>(d->score + p);
    // The score takes the full value, while the last points are one byte and stop at 255. A driver
    // who gets 0 keeps the last points he had.
    if (p) {
      d->lastPoints = static_cast<uint8_t>(p > 255 ? 255 : p);
      row.entries[k].points = d->lastPoints;
    }
  }
  LOG_INFO("Script: Scores:", nullptr, nullptr);
}

// Reads pairs of class and level. Level 3 sets done bit 0 and opens the first lock, level 2 sets
// bit 1 and opens the second, and level 1 sets bit 2 and opens none. "ktcc 2" thus sets bit 1 of
// classDone[1].
void script_Unlock(uint32_t argc, char** argv) {
  static const char* const kClasses[] = {"ktc", "ktcc", "ktt"};
  static const uint32_t kFirst[] = {PROGRESS_LOCK_KTC_FIRST, PROGRESS_LOCK_KTCC_FIRST, PROGRESS_LOCK_KTT_FIRST};
  static const uint32_t kSecond[] = {PROGRESS_LOCK_KTC_SECOND, PROGRESS_LOCK_KTCC_SECOND, PROGRESS_LOCK_KTT_SECOND};
  PROGRESS_IMAGE& progress = game_Globals.prefs.progress;
  for (uint32_t i = 1; i < argc; ++i) {
    int c = -1;
    for (int k = 0; k < 3; ++k)
      if (Is(argv[i], kClasses[k])) c = k;
    if (c < 0) continue;  // not a class: skipped alone
    // A class at the end of the line has no level to go with it and is ignored.
    if (i + 1 >= argc) break;
    const uint32_t level = string_ToUInt(argv[++i]);
    if (level < 1 || level > 3) {
      LOG_ERROR("Script: Unlock: level must be 1 to 3, not ", argv[i], LineRef());
      continue;
    }
    if (level == 3) progress.levelLocks &= ~kFirst[c];
    if (level == 2) progress.levelLocks &= ~kSecond[c];
    progress.classDone[c] = static_cast<uint8_t>(progress.classDone[c] | 1u << (3 - level));
  }
}

// Turns a screen name into the number that event_Menu takes. The numbers are not the positions in
// the table, since 2 and 28 have no name here, so each must be written out. An unknown name gives
// -1.
int32_t script_ScreenId(const char* name) {
  static const struct { const char* name; int32_t id; } kScreens[] = {
      {"car", 0},        {"setup", 1},       {"save", 3},        {"ladder1", 4},    {"ladder2", 5},
      {"ladder3", 6},    {"lineup1", 7},     {"lineup2", 8},     {"location", 9},   {"location2", 10},
      {"location4", 11}, {"main", 12},       {"repair", 13},     {"stage", 14},     {"stage2", 15},
      {"standings1", 16}, {"standings2", 17}, {"standings3", 18}, {"standings4", 19}, {"dvlimwos", 20},
      {"ktcimws", 21},   {"ktcimwos", 22},   {"ktccimws", 23},   {"ktccimwos", 24}, {"kttimws", 25},
      {"kttimwos", 26},  {"start", 27},      {"trophy", 29}};
  for (const auto& s : kScreens)
    if (Is(name, s.name)) return s.id;
  return -1;
}

// An unknown screen is logged and still returns 1; only a screen that fails to run returns 0.
int script_Menu(uint32_t argc, char** argv) {
  script_ScreenWait();
  const char* name = argc > 1 ? argv[1] : "";
  const int32_t id = script_ScreenId(name);
  if (id < 0) {
    LOG_WARNING("Script: Menu: unknown screen ", name, LineRef());
    return 1;
  }
  // These values are set before the menu opens: the main screen starts with an empty car pool and
  // a cleared menu result.
  if (id == 12) {
    event_State.carPoolCount = 0;
    event_MenuResult = 0;
  } else if (id == 27) {
    event_MenuResult = 0x60000;
  }
  if (!event_Menu(static_cast<uint32_t>(id))) {
    LOG_CALLED_BY();
    return 0;
  }
  // Showing "standings2" also raises the quit flag, after the screen has returned.
  if (id == 17) game_Globals.flags |= GAME_FLAG_QUIT;
  return 1;
}

void script_ScreenWait() {
  const EVENT_PLATFORM& p = event_Platform();
  // Without a clock the wait cannot advance: nothing to wait for then.
  if (!p.frameStepUnits) return;
  // Advances the clock step by step until the pending time has passed since the screen start. The
  // unsigned subtraction stays right when the clock wraps round. A step of 0 or a million rounds
  // also ends the wait, so a stopped clock cannot hold the game here.
  for (uint32_t guard = 0; event_State.pendingScreenTime &&
                           game_Globals.frontEndClock - event_State.screenStartTime < event_State.pendingScreenTime &&
                           guard < 1000000;
       ++guard) {
    const uint32_t step = p.frameStepUnits();
    if (step == 0) break;
    game_Globals.frontEndClock += step;
  }
}

// The commands the line executor does not handle itself: 1, 0 or 2 as
// script_LineExecute; -1 for a word that is no command.
int script_CommandExecute(uint32_t argc, char** argv) {
  // The caller must supply at least the command word. The result stays 1 unless "cutscene" or
  // "replay" changes it; other handlers log their errors and let the line count as done.
  const char* w = argv[0];
  int result = 1;
  int on;
  if (Is(w, "aiplayers")) AiPlayers(argc, argv);
  else if (Is(w, "arcade")) {}
  else if (Is(w, "begin")) { script_Begin(argc, argv); SettingsChanged(); }
  else if (Is(w, "car")) CarCommand(argc, argv);
  else if (Is(w, "cars")) CarsCommand(argc, argv);
  else if (Is(w, "chkptimes")) Option(RACE_OPTION_CHECKPOINT_TIMES, Boolean(argc, argv, false));
  else if (Is(w, "comments")) Comments(argc, argv);
  else if (Is(w, "cutscene")) CutsceneCommand(argc, argv, &result);
  else if (Is(w, "damage")) DamageCommand(argc, argv);
  else if (Is(w, "drivers")) script_Drivers(argc, argv);
  else if (Is(w, "extro")) {
    LOG_INFO("Script: Extro", nullptr, nullptr);
    event_Cleanup();
    if (event_Platform().extro) event_Platform().extro();
  }
  else if (Is(w, "freeze")) Freeze(argc, argv);
  else if (Is(w, "ghost")) Option(RACE_OPTION_GHOST, Boolean(argc, argv, true));
  else if (Is(w, "group")) event_State.group = static_cast<uint16_t>(argc > 1 ? string_ToUInt(argv[1]) : 0);
  else if (Is(w, "join")) script_Join(argc, argv);
  else if (Is(w, "keep")) KeepCommand(argc, argv);
  else if (Is(w, "laps")) {
    // A missing number means one lap, and the value is held between 1 and 99, so 0 becomes 1.
    const uint32_t n = argc > 1 ? string_ToUInt(argv[1]) : 1;
    event_State.laps = static_cast<uint16_t>(n < 1 ? 1 : n > kLapsMax ? kLapsMax : n);
  }
  else if (Is(w, "level")) {
    const uint32_t n = argc > 1 ? string_ToUInt(argv[1]) : 0;
    event_State.level = static_cast<uint16_t>(n > kLevelMax ? kLevelMax : n);
  }
  else if (Is(w, "location")) LocationCommand(argc, argv);
  else if (Is(w, "noai")) Option(RACE_OPTION_NO_AI, Boolean(argc, argv, false));
  else if (Is(w, "prerace")) PreRace(argc, argv);
  else if (Is(w, "postrace")) PostRace(argc, argv);
  else if (Is(w, "quick")) {
    // Short form of "track", "reverse" and "weather" in one line. The last two are optional, and a
    // bad word in one place does not stop the others.
    TrackCommand(argc > 1 ? argv[1] : "");
    if (argc > 2) ReverseWord(argv[2]);
    if (argc > 3) WeatherWord(argv[3]);
  }
  else if (Is(w, "racestowin")) event_State.racesToWin = static_cast<uint16_t>(argc > 1 ? string_ToUInt(argv[1]) : 0);
  else if (Is(w, "randomize")) {
    const EVENT_PLATFORM& p = event_Platform();
    const uint32_t seconds = p.timeSeconds ? p.timeSeconds() : 0;
    // Only the low 16 bits form the seed: 1 second gives 100000 & 0xFFFF = 34464. On a platform
    // without a clock the seed is 0.
    srand15((seconds * 100000u) & 0xFFFF);
  }
  else if (Is(w, "replay")) ReplayCommand(argc, argv, &result);
  else if (Is(w, "reset")) script_ResetWords(argc, argv);
  else if (Is(w, "restart")) Option(RACE_OPTION_RESTART, Boolean(argc, argv, false));
  else if (Is(w, "reverse")) { if ((on = Boolean(argc, argv, true)) >= 0) Option(RACE_OPTION_REVERSE, on); }
  else if (Is(w, "scores")) script_Scores(argc, argv);
  else if (Is(w, "screen")) ScreenCommand(argc, argv);
  else if (Is(w, "side")) SideCommand(argc, argv);
  else if (Is(w, "sort")) script_Sort(argc, argv);
  else if (Is(w, "split")) SplitCommand(argc, argv);
  else if (Is(w, "thaw")) { event_State.frozenGroups = 0; LOG_INFO("Script: Thaw:", nullptr, nullptr); }
  else if (Is(w, "track")) TrackCommand(argc > 1 ? argv[1] : "");
  else if (Is(w, "unhide")) Unhide();
  else if (Is(w, "unlock")) script_Unlock(argc, argv);
  else if (Is(w, "weather")) WeatherWord(argc > 1 ? argv[1] : "");
  else return -1;
  return result;
}

// Also knows "end", "gosub", "goto", "loop", "menu", "race" and "return", for which
// script_CommandExecute returns -1. A new command has to be added both here and there.
int script_IsCommand(const char* word) {
  static const char* const kCommands[] = {
      "aiplayers", "arcade", "begin", "car", "cars", "chkptimes", "comments", "cutscene", "damage", "drivers",
      "end", "extro", "freeze", "ghost", "gosub", "goto", "group", "join", "keep", "laps", "level",
      "location", "loop", "menu", "noai", "prerace", "postrace", "quick", "race", "racestowin", "randomize",
      "replay", "reset", "restart", "return", "reverse", "scores", "screen", "side", "sort", "split",
      "thaw", "track", "unhide", "unlock", "weather"};
  for (const char* c : kCommands)
    if (Is(word, c)) return 1;
  return 0;
}
