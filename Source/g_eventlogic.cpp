// The event logic between the script commands and the race, menus and
// cut scenes.
#include "Source/g_eventlogic.h"

#include <cstring>

#include "PC/Source/Main/main_Databases.h"
#include "Source/g_Log.h"
#include "Source/g_cpu.h"
#include "Source/g_hiscore.h"
#include "Source/g_main.h"
#include "Source/g_script_run.h"

// Runs a race, a menu or a cut scene on request and keeps the resource flags in step, freeing the
// other groups before one is loaded. A race goes one of two ways: with computer drivers alone,
// simulated times settle it at once; otherwise the platform's race hook runs it, and the times
// left in the car array are turned into driver results by the finish recording. Controllers must
// be set before times are simulated, since only cars marked as computer get one. Start counts rise
// last, because until then they index the stage time of the race in hand.
EVENT_RACE_CAR event_RaceCars[EVENT_RACE_CARS_MAX];
// Fixed at 1 in network play, so it is not the number of players there.
uint32_t event_HumanCount;

namespace {

EVENT_PLATFORM g_platform{};
EVENT_TIME_GENERATOR g_generator = nullptr;

// Percent by level, 0 to 4; both tables end at 100.
constexpr uint32_t kSpecialFactors[5] = {115, 110, 106, 102, 100};
constexpr uint32_t kOtherFactors[5] = {150, 130, 115, 110, 100};
constexpr uint32_t kCameraComputer = 6;

uint32_t& Flags() { return event_State.resourceFlags; }

// The flag guards against freeing twice, so calling this with nothing loaded is harmless.
void FreeRace() {
  if (!(Flags() & EVENT_RES_RACE_LOADED)) return;
  if (g_platform.raceResourcesFree) g_platform.raceResourcesFree();
  Flags() &= ~EVENT_RES_RACE_LOADED;
}

// The flags change even when the shutdown fails, so a failed shutdown is reported once and not
// repeated.
int FreeMenus() {
  if (!(Flags() & EVENT_RES_MENUS_LOADED)) return 1;
  int ok = 1;
  if (g_platform.menuShutdown && !g_platform.menuShutdown()) {
    LOG_CALLED_BY();
    ok = 0;
  }
  Flags() = (Flags() & ~EVENT_RES_MENUS_LOADED) | EVENT_RES_MENUS_NOT_LOADED;
  return ok;
}

void FreeCut() {
  if (!(Flags() & EVENT_RES_CUT_LOADED)) return;
  if (!game_CutSceneDataFree()) LOG_CALLED_BY();
  Flags() = (Flags() & ~EVENT_RES_CUT_LOADED) | EVENT_RES_CUT_TO_LOAD;
}

// Cuts the car count to the car array and to the driver slots left after the first one: 4 cars
// starting two slots before the end give 2.
uint32_t RaceCars() {
  uint32_t n = event_State.raceCars;
  if (n > EVENT_RACE_CARS_MAX) n = EVENT_RACE_CARS_MAX;
  if (event_State.raceFirstSlot + n > EVENT_DRIVERS) n = EVENT_DRIVERS - event_State.raceFirstSlot;
  return n;
}

// The current row's entry of race car i.
RESULT_ENTRY& Entry(uint32_t i) {
  return event_ResultRows[event_State.currentRow % EVENT_RESULT_ROWS].entries[(event_State.raceFirstSlot + i) % EVENT_DRIVERS];
}

// The stage-time slot of race car i: the starts of the driver of its row
// entry; none past the 12 slots.
uint32_t* StageSlot(uint32_t i, EVENT_DRIVER* d) {
  // The start count comes from the driver named in the result entry, or from d when the entry has
  // none; the slot itself is always in d.
  const EVENT_DRIVER* owner = Entry(i).driver ? Entry(i).driver : d;
  return owner->starts < EVENT_STAGE_TIMES ? &d->stageTimes[owner->starts] : nullptr;
}

// Counts the win for the driver over the event and in the current result row; the row's count
// decides when enough races are won.
void Win(uint32_t winner) {
  EVENT_DRIVER* d = event_RaceDriverGet(winner);
  if (!d) return;
  ++d->wins;
  RESULT_ENTRY& e = Entry(winner);
  ++e.wins;
  if (e.wins >= event_State.racesToWin) e.flags |= RESULT_FLAG_RACES_WON;
}

// An installed generator replaces the game's own and sees neither the factor nor the driver.
uint32_t Generate(uint32_t generator, uint32_t car, const EVENT_DRIVER& d, uint32_t factor) {
  if (g_generator) return g_generator(generator, car);
  const uint32_t track = game_Globals.prefs.trackIndex;
  const uint32_t driver = script_DriverIndexFromIDGet(d.driverId);
  const uint32_t reverse = (event_State.raceOptions & RACE_OPTION_REVERSE) ? 1 : 0;
  return generator == 0
             ? cpu_OpponentTimeRandomA(track, driver, d.car, event_State.laps, reverse, factor, event_State.light)
             : cpu_OpponentTimeRandomB(track, driver, d.car, event_State.laps, reverse, factor, event_State.light);
}

// A race of computer drivers alone: the simulated times decide it.
void SimulatedRace() {
  // Relies on event_HumansCheck having marked these cars as computer; others would keep time 0.
  event_OpponentTimesSimulate(0);
  const uint32_t n = RaceCars();
  uint32_t winner = 0, best = UINT32_MAX;
  for (uint32_t i = 0; i < n; ++i) {
    EVENT_DRIVER* d = event_RaceDriverGet(i);
    if (!d) continue;
    const uint32_t t = event_RaceCars[i].stageTime;
    d->lastTime = t;
    d->totalTime += t;
    if (uint32_t* slot = StageSlot(i, d)) *slot = t;
    // Strictly less, so in a tie the car in the lower slot wins.
    if (t < best) {
      best = t;
      winner = i;
    }
  }
  if (n) Win(winner);
}

}  // namespace

void event_PlatformSet(const EVENT_PLATFORM* platform) { g_platform = platform ? *platform : EVENT_PLATFORM{}; }
const EVENT_PLATFORM& event_Platform() { return g_platform; }
void event_TimeGeneratorSet(EVENT_TIME_GENERATOR generator) { g_generator = generator; }

uint32_t event_LevelFactor(uint32_t level, uint32_t track) {
  // Levels above 4 use the last column. Level 1 gives 110 on the five tracks from EVENT_TRACK_ST1
  // and 130 elsewhere.
  if (level > 4) level = 4;
  return track >= EVENT_TRACK_ST1 && track <= EVENT_TRACK_ST1 + 4 ? kSpecialFactors[level] : kOtherFactors[level];
}

int event_HumansCheck() {
  const uint32_t n = RaceCars();
  // Network play returns before the controllers are touched, so they keep the 0 that event_Race
  // has just given them.
  if (game_Globals.flags & GAME_FLAG_NETWORK) {
    event_HumanCount = 1;
    return 1;
  }
  uint32_t humans = 0;
  for (uint32_t i = 0; i < n; ++i) {
    const EVENT_DRIVER* d = event_RaceDriverGet(i);
    const bool human = script_IsHuman(d);
    event_RaceCars[i].controller = human ? 0 : 1;
    if (human) ++humans;
  }
  event_HumanCount = humans;
  return humans > 0;
}

void event_OpponentTimesSimulate(uint32_t generator) {
  const uint32_t factor = event_LevelFactor(event_State.level, event_State.track);
  const uint32_t n = RaceCars();
  // Counts computer cars only: with a human in slot 0, the cars in slots 1 and 2 take target times
  // 0 and 1.
  uint32_t computerOrder = 0;
  for (uint32_t i = 0; i < n; ++i) {
    const EVENT_DRIVER* d = event_RaceDriverGet(i);
    if (!d || event_RaceCars[i].controller != 1) continue;
    uint32_t t;
    // Target times go to the computer cars in their order; the ones past
    // the four given are simulated.
    if ((Flags() & EVENT_RES_TARGET_TIMES) && computerOrder < EVENT_TARGET_TIMES)
      t = event_State.targetTimes[computerOrder];
    else if (game_Globals.flags & GAME_FLAG_REPLAY)
      t = d->recordedTime;
    else
      t = Generate(generator, i, *d, factor);
    event_RaceCars[i].stageTime = t;
    ++computerOrder;
  }
}

int event_Race() {
  game_Globals.menuInput = nullptr;
  const uint32_t n = RaceCars();
  // Clears old times and controllers; it must come before the check below, which fills in the
  // controllers.
  for (uint32_t i = 0; i < EVENT_RACE_CARS_MAX; ++i) event_RaceCars[i] = EVENT_RACE_CAR{};
  int ok = 1;
  if (!event_HumansCheck() && !(event_State.raceOptions & RACE_OPTION_DEMO) &&
      !(game_Globals.flags & GAME_FLAG_REPLAY) && !g_platform.computerRacesDriven) {
    SimulatedRace();
  } else {
    if (game_Globals.prefs.volumeMusic != 0.0f && g_platform.musicPlay) {
      // Music that is already playing is left alone, volume included.
      const int status = g_platform.musicStatus ? g_platform.musicStatus() : 0;
      if (status != 1 && status != 2) {
        g_platform.musicPlay(EVENT_MUSIC_RACE);
        if (g_platform.musicVolume) g_platform.musicVolume(game_Globals.prefs.volumeMusic);
      }
    }
    FreeRace();
    FreeMenus();
    FreeCut();
    // Set before the race is loaded, so that FreeRace also cleans up after a load that fails
    // halfway.
    Flags() |= EVENT_RES_RACE_LOADED;
    game_Globals.weatherActive = event_State.light == 1 ? 1.0f : 0.0f;
    // Each light value has four bits in the track flags, starting at bit 6. Light 1 reads bits 10
    // to 13; a 5 there gives 2 * 5 + 0.2 = 10.2.
    if (const TRACK_INFO* track = main_TrackGet(game_Globals.prefs.trackIndex))
      game_Globals.weatherStrength = 2.0f * float((track->flags >> (6 + 4 * (event_State.light & 3u))) & 0xFu) + 0.2f;
    game_Globals.audioMode = 2;
    script_ScreenWait();
    // The free calls set these only if their group was loaded; setting them here makes the next
    // menu load again in any case.
    Flags() |= EVENT_RES_MENUS_NOT_LOADED | EVENT_RES_CUT_TO_LOAD;
    // Must run before the race: the finish recording falls back on these times for computer cars
    // still driving.
    event_OpponentTimesSimulate(1);
    if (g_platform.menuLeaveScreen) g_platform.menuLeaveScreen();
    // Clears bits 1 to 5 and keeps the rest.
    event_State.raceFlags &= ~0x3Eu;
    if (game_Globals.flags & GAME_FLAG_NETWORK) event_State.prePost |= PREPOST_NETWORK;
    if (g_platform.raceRun && !g_platform.raceRun()) {
      LOG_CALLED_BY();
      ok = 0;
      // A race that failed to load frees what it had loaded.
      FreeRace();
    }
  }
  // Also done after a failed race. Raising starts earlier would move the recorded time to the next
  // stage slot.
  for (uint32_t i = 0; i < n; ++i) {
    ++Entry(i).races;
    if (EVENT_DRIVER* d = event_RaceDriverGet(i)) ++d->starts;
  }
  return ok;
}

void event_FinishTimesRecord() {
  const uint32_t n = RaceCars();
  // Never 0, as it divides the time below.
  const uint32_t laps = event_State.laps ? event_State.laps : 1;
  uint32_t largestHuman = 0;
  bool humanSeen = false;
  uint32_t winner = 0, best = UINT32_MAX;
  for (uint32_t i = 0; i < n; ++i) {
    EVENT_DRIVER* d = event_RaceDriverGet(i);
    if (!d) continue;
    const EVENT_RACE_CAR& c = event_RaceCars[i];
    // Race values are in 0.1 ms; dividing by 100 gives the hundredths of a second the drivers
    // store.
    uint32_t bestLap = c.bestLap / 100;
    uint32_t time;
    const uint32_t soFar = c.raceTime / 100;
    if (c.controller == 0) {
      time = c.finished ? soFar : EVENT_TIME_NONE;
      // Holds the slowest human among the slots passed so far; a human who has not finished makes
      // it EVENT_TIME_NONE or more.
      if (!humanSeen || time > largestHuman) largestHuman = time;
      humanSeen = true;
    } else if (c.finished) {
      time = soFar;
    } else {
      // A computer car still driving gets its simulated time, or its time so far if that is
      // longer.
      time = c.stageTime > soFar ? c.stageTime : soFar;
      const uint64_t all = uint64_t(laps) * c.checkpointsPerLap;
      if (humanSeen && largestHuman != EVENT_TIME_NONE && time < largestHuman && all > 0) {
        // The simulated time would beat a human who has finished, so it is rebuilt from the
        // distance left. With 30 checkpoints, 24 passed, a stage time of 9000 and 8000 driven, it
        // is 6 * 9000 / 30 + 8000 = 9800. The 64-bit product cannot overflow here.
        const uint64_t left = all > c.checkpointsPassed ? all - c.checkpointsPassed : 0;
        time = static_cast<uint32_t>(left * c.stageTime / all + soFar);
      }
      // Without a measured lap the average stands in, less 0.30 s when there are several laps:
      // 9800 over 3 laps gives 3266, then 3236.
      if (bestLap == 0) {
        bestLap = time / laps;
        if (laps != 1) bestLap = bestLap > 30 ? bestLap - 30 : 0;
      }
    }
    // A human's finish goes into the best-times tables (not in a playback:
    // that time was recorded when the race was driven).
    if (c.controller == 0 && !(game_Globals.flags & GAME_FLAG_REPLAY) && script_IsHuman(d)) {
      const uint32_t player = (d->driverId - EVENT_DRIVER_HUMAN) % PREFS_PLAYERS;
      // An index outside the track table falls back to an id with the location in the upper 16
      // bits and the track in the lower.
      const uint32_t trackId = game_Globals.prefs.trackIndex < main_Databases.trackCount
                                   ? main_Databases.tracks[game_Globals.prefs.trackIndex].trackId
                                   : (uint32_t{event_State.location} << 16 | event_State.track);
      // 0 stands for no race time; the best lap is still offered to the tables.
      const uint32_t raceTime = c.finished ? time : 0;
      if (hiscore_Insert(trackId, (event_State.raceOptions & RACE_OPTION_REVERSE) ? 1 : 0, event_State.laps,
                         bestLap, raceTime, game_Globals.prefs.playerName[player], d->car, d->colour, d->setup,
                         game_Globals.prefs.transmission[player]) >= 0 &&
          (game_Globals.flags & GAME_FLAG_NETWORK))
        game_Globals.flags |= GAME_FLAG_NET_BEST_TIME;
    }
    d->bestLap = bestLap;
    d->lastTime = time;
    if (uint32_t* slot = StageSlot(i, d)) *slot = time;
    // An unfinished human adds EVENT_TIME_NONE to the total as well.
    d->totalTime += time;
    if (time < best) {
      best = time;
      winner = i;
    }
  }
  if (n) Win(winner);
  script_DriverOrderSave();
  // PREPOST_TIMES_ALL sorts the whole field and takes precedence; PREPOST_TIMES_RACE sorts only
  // the slots of this race.
  if (event_State.prePost & PREPOST_TIMES_ALL) {
    script_SortByTime(event_State.savedSlots, event_State.drivers > EVENT_DRIVERS ? uint32_t{EVENT_DRIVERS} : uint32_t{event_State.drivers});
  } else if (event_State.prePost & PREPOST_TIMES_RACE) {
    script_SortByTime(event_State.savedSlots + event_State.raceFirstSlot, n);
  }
}

int event_RaceFree() {
  FreeRace();
  return 1;
}

int event_MenuFree() { return FreeMenus(); }

void event_Cleanup() {
  FreeRace();
  FreeMenus();
  FreeCut();
}

int event_Menu(uint32_t screen) {
  // The flag is cleared only once menuInit succeeds, so a failed start is tried again on the next
  // call.
  if (Flags() & EVENT_RES_MENUS_NOT_LOADED) {
    FreeRace();
    FreeCut();
    Flags() |= EVENT_RES_MENUS_LOADED;
    if (g_platform.menuInit && !g_platform.menuInit()) {
      LOG_CALLED_BY();
      return 0;
    }
    // 0x42 is EVENT_RES_SETTINGS_CHANGED with EVENT_RES_CUT_TO_LOAD.
    Flags() = (Flags() & ~EVENT_RES_MENUS_NOT_LOADED) | 0x42;
  }
  if (g_platform.menuRun && !g_platform.menuRun(screen)) {
    LOG_CALLED_BY();
    return 0;
  }
  return 1;
}

int event_CutScene(uint32_t scene, uint32_t mode) {
  FreeRace();
  FreeMenus();
  // Data of an earlier cut scene goes too, so each call loads afresh.
  FreeCut();
  Flags() |= EVENT_RES_CUT_LOADED;
  if (!game_CutSceneDataLoad()) {
    LOG_CALLED_BY();
    return 0;
  }
  // 0x6 is EVENT_RES_SETTINGS_CHANGED with EVENT_RES_MENUS_NOT_LOADED, so the next menu reloads
  // its resources.
  Flags() |= 0x6;
  if (game_Globals.prefs.volumeMusic != 0.0f && g_platform.musicPlay) {
    const int status = g_platform.musicStatus ? g_platform.musicStatus() : 0;
    // These two scenes change the track only if music is playing and leave silence alone; the
    // others start theirs unless the status is 1.
    if (scene == 12 || scene == 13) {
      if (status != 0) g_platform.musicPlay(EVENT_MUSIC_CUT_ENDING);
    } else if (status != 1) {
      g_platform.musicPlay(EVENT_MUSIC_CUT);
    }
    if (g_platform.musicVolume) g_platform.musicVolume(game_Globals.prefs.volumeMusic);
  }
  if (!game_CutScenePlay(scene, mode)) {
    LOG_CALLED_BY();
    return 0;
  }
  return 1;
}

// Zeroes only the carried damage block of the drivers in the current race; their other blocks
// stay.
void event_DriversDamageClear() {
  const uint32_t n = RaceCars();
  for (uint32_t i = 0; i < n; ++i)
    if (EVENT_DRIVER* d = event_RaceDriverGet(i)) std::memset(&d->damage[EVENT_DAMAGE_CARRIED], 0, sizeof(DAMAGE_BLOCK));
}

int event_CarsLoad() {
  if (g_platform.carsLoad && !g_platform.carsLoad()) {
    LOG_CALLED_BY();
    return 0;
  }
  return 1;
}

int event_CarsFree() {
  if (g_platform.carsFree && !g_platform.carsFree()) {
    LOG_CALLED_BY();
    return 0;
  }
  return 1;
}
