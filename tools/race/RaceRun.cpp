// Headless races on the demo tracks.
#include "tools/race/RaceRun.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "PC/Source/Basic/ZPK310_PakFileHandler.h"
#include "PC/Source/Draw/gfx_Track.h"
#include "PC/Source/Geo/WorldCollision.h"
#include "PC/Source/Main/main_Databases.h"
#include "PC/Source/Main/main_Files.h"
#include "Source/g_Log.h"
#include "Source/g_Memory.h"
#include "Source/g_car.h"
#include "Source/g_car_engine.h"
#include "Source/g_car_hash.h"
#include "Source/g_car_surface.h"
#include "Source/g_car_update.h"
#include "Source/g_cpu.h"
#include "Source/g_cpu_prepare.h"
#include "Source/g_gamelogic.h"
#include "Source/g_gamelogic_comments.h"
#include "Source/g_gamelogic_markers.h"
#include "Source/g_gamelogic_cpuload.h"
#include "Source/g_gamelogic_run.h"
#include "Source/g_gamelogic_runload.h"
#include "Source/g_gamelogic_event.h"
#include "Source/g_eventlogic.h"
#include "Source/g_main.h"
#include "Source/g_prefs.h"
#include "Source/g_replay.h"
#include "Source/g_replay_ticks.h"
#include "Source/g_script.h"
#include "tools/common/DataRoot.h"
#include "tools/drive/DriveRun.h"
#include "tools/pack/PackTool.h"

namespace {

constexpr double kStep = 0.00625;          // one tick
constexpr uint32_t kTimeLimitTicks = RACE_TIME_LIMIT_TICKS;
constexpr uint32_t kTicksPerFrame = 4;     // a displayed frame: visuals and progress spans
constexpr uint32_t kLevelFactor = 100;     // percent
constexpr uint32_t kLight = LIGHT_DAY;

uint32_t TenthMs(uint32_t tick) { return static_cast<uint32_t>(uint64_t(tick) * 10000 / 160); }

}  // namespace

struct RACERUN_SESSION {
  RACERUN_SETUP setup;
  MAIN_FILE_OBJECTS savedFiles{};  // the file objects before the race took its package
  bool dataLoaded = false;         // the databases and the track's files are loaded
  const WCOL_MAP* map = nullptr;
  std::vector<GE_MATRIX> matrices;
  uint32_t n = 0;      // cars of this heat
  uint32_t first = 0;  // the event slot of the heat's first car
  uint32_t laps = 1;
  uint32_t tick = 0;  // ticks since the countdown began
  RACERUN_RESULT result;
  std::vector<int32_t> bestProgress;  // race progress key
  std::vector<uint32_t> lastMove;  // race time of the last step along the line
  std::vector<uint32_t> deadline;  // race time, 0.1 ms
  bool allDone = false;   // every car finished or retired: the race fades out
  bool ending = false;    // and its deadline is set
  bool over = false;      // the race run has returned
  int32_t runResult = RACE_RESULT_NONE;
  uint32_t frameTicks = kTicksPerFrame;  // ticks the next frame owes
  std::vector<uint64_t> tickHashes;      // replay: recorded, or expected in playback
  bool playback = false;  // the race is a replay's, begun with its header
  bool loaded = false;    // the race loader has set the race up
  bool ran = false;       // the race run began
  std::string failed;     // why the loaded race cannot run
  RACERUN_RESULT fresh;   // the results before the race (a restart starts from them)
};

namespace {

// The main packages the races have opened, kept open for the process: a
// race reads its files from one as the game reads them from its own.
ZPK310_PakFileHandler* PackageOpen(const std::string& path, std::string* error) {
  struct OPENED {
    std::string path;
    ZPK310_PakFileHandler pack;
  };
  static std::vector<std::unique_ptr<OPENED>> opened;
  for (const auto& o : opened)
    if (o->path == path) return &o->pack;
  auto o = std::make_unique<OPENED>();
  if (pack_Open(&o->pack, path.c_str(), true, nullptr) != PACK_OK) {
    if (error) *error = "can't open the data package " + path;
    return nullptr;
  }
  o->path = path;
  opened.push_back(std::move(o));
  return &opened.back()->pack;
}

}  // namespace

std::string racerun_DefaultPackage() { return tool_DataPackage(); }

std::vector<TRACK_INFO> racerun_Tracks(const std::string& package) {
  std::vector<TRACK_INFO> tracks;
  ZPK310_PakFileHandler* pack = PackageOpen(package.empty() ? racerun_DefaultPackage() : package, nullptr);
  uint32_t size = 0;
  if (!pack || pack->GetFileSize(MAIN_TRACKS_FILE, &size, 1) != ZPK_OK) return tracks;
  if (void* file = pack->LoadFile(MAIN_TRACKS_FILE, &size)) {
    tracks.resize(main_RecordCount(size, sizeof(TRACK_INFO)));
    if (!tracks.empty()) std::memcpy(tracks.data(), file, tracks.size() * sizeof(TRACK_INFO));
    pack->FreeFile(file);
  }
  return tracks;
}

uint32_t racerun_TrackCount(const std::string& package) {
  return static_cast<uint32_t>(racerun_Tracks(package).size());
}

namespace {

RACERUN_SESSION* g_session = nullptr;

void GlobalsClear() {
  game_Globals.players = nullptr;
  game_CarCount = 0;
  for (CAR*& c : game_RaceOrder) c = nullptr;
  game_Globals.flags = 0;
  game_Globals.accumulatedTime = game_Globals.tickCounter = 0;
  game_Globals.raceClock = game_Globals.raceTime = game_Globals.runningClock = 0;
  game_Globals.deadline = 0;
  event_State = EVENT_STATE{};
  std::memset(event_Drivers, 0, sizeof event_Drivers);
  std::memset(event_ResultRows, 0, sizeof event_ResultRows);
  race_Markers = RACE_MARKER_STATE{};
  game_RaceLinks = CAR_RACE_LINKS{};
  wcol_TrackMap = nullptr;
  cpu_Line = CPU_LINE{0, nullptr, 1, 0.0f};
  main_Databases = GAME_DATABASES{};
}

void LoaderInstall(bool on);

void SessionFree(RACERUN_SESSION* s) {
  cpu_PrepareWorkersSet(0);
  game_RaceHooksSet(nullptr);
  LoaderInstall(false);
  g_session = nullptr;
  if (game_Globals.players) mem_Free(game_Globals.players);
  // The track's files, the racing line and the databases go as the game
  // lets them go, while their package is still the main one.
  if (s->dataLoaded) {
    gfx_TrackDataFreePlatform();
    main_FreeDatabases();
    main_Files = s->savedFiles;
  }
  GlobalsClear();
  delete s;
}

RACERUN_SESSION* Fail(RACERUN_SESSION* s, std::string* error, const std::string& what) {
  if (error) *error = what;
  SessionFree(s);
  return nullptr;
}

// Whether the car stands past an open end of the map: in the last segment
// (as its wheels' probes track it) and ahead of that segment's line, or in
// the first and behind its line. A winding road passes many places on the
// far side of an end segment's line, so the line alone says nothing.
bool OffMap(const WCOL_MAP* map, const CAR& car) {
  if (map->flags & WCOL_FLAG_CLOSED) return false;
  const float* p = car.physics.body.matrix->position;
  const uint32_t last = map->segmentCount - 1;
  const uint32_t segment = car.physics.wheels[0].probe.segmentIndex;
  return (segment == last && wcol_Side(&map->segments[last], p[0], p[2]) > 0.0f) ||
         (segment == 0 && wcol_Side(&map->segments[0], p[0], p[2]) < 0.0f);
}

// Finishes, retirements and stalls after a race tick.
void Observe(RACERUN_SESSION* s) {
  const uint32_t t = game_Globals.raceTime;
  bool allDone = true;
  for (uint32_t i = 0; i < s->n; ++i) {
    RACERUN_CAR& r = s->result.cars[i];
    const CAR& car = game_Globals.players[i];
    if (r.finished && !r.leftMap) r.leftMap = OffMap(s->map, car);
    if (r.finished || r.retired) continue;
    if (car.progress.flags & PROGRESS_FLAG_FINISHED) {
      r.finished = true;
      r.finishTime = car.progress.currentTime;
      continue;
    }
    if (car.progress.progressKey > s->bestProgress[i]) {
      s->bestProgress[i] = car.progress.progressKey;
      s->lastMove[i] = t;
    }
    r.longestStall = std::max(r.longestStall, (t - s->lastMove[i]) / 10000.0);
    // The schedule retires computer cars only: a human's race ends by the
    // race's own finish, deadline and time limit.
    if (car.controller != CAR_HUMAN && t > s->deadline[i]) {
      r.retired = true;
      continue;
    }
    allDone = false;
  }
  if (allDone) s->allDone = true;
}

uint64_t StateHash(const RACERUN_SESSION* s);

// The race run's hooks of a headless race: the clock steps by the ticks
// the runner asks for, the introduction is skipped at once (the null
// input's scripted skip button), and after every race tick the runner
// observes finishes and retirements; once every car is done the race
// fades out and the run ends.
int32_t (*g_callerTickEnd)() = nullptr;

int HeadlessFrameStep(double* seconds, uint32_t* units) {
  // The shortest step after which the accumulated time owes frameTicks
  // more ticks (in the introduction: a frame of that length).
  const uint64_t target =
      (uint64_t(game_Globals.tickCounter + g_session->frameTicks) * 10000 + 159) / 160;
  const uint32_t step = target > game_Globals.accumulatedTime
                            ? static_cast<uint32_t>(target - game_Globals.accumulatedTime)
                            : 0;
  *units = step;
  *seconds = step / 10000.0;
  return 1;
}

uint32_t HeadlessAnyPressed(uint32_t button, CAR**) { return button == RACE_BUTTON_SKIP; }

int32_t HeadlessTickEnd() {
  RACERUN_SESSION* s = g_session;
  if (game_Globals.tickCounter < RACE_COUNTDOWN_TICKS) return RACE_RESULT_NONE;
  Observe(s);
  s->tick = game_Globals.tickCounter + 1;
  ++s->result.raceTicks;
  if (s->setup.replay) {
    const uint64_t h = StateHash(s);
    if (!(game_Globals.flags & GAME_FLAG_REPLAY)) {
      s->tickHashes.push_back(h);
    } else if (s->result.raceTicks <= s->tickHashes.size() && !s->result.firstDifferentTick) {
      ++s->result.checkedTicks;
      if (s->tickHashes[s->result.raceTicks - 1] != h) {
        s->result.firstDifferentTick = s->result.raceTicks;
        return RACE_RESULT_FAIL;
      }
    }
  }
  if (s->setup.traceEvery && s->result.raceTicks % s->setup.traceEvery == 0)
    s->result.trace.push_back(StateHash(s));
  // Every car done: the race ends as at a finish deadline, on the next
  // tick, unless the humans' finishes have set one already.
  if (s->allDone && !s->ending) {
    s->ending = true;
    if (game_Globals.deadline == 0) game_Globals.deadline = game_Globals.tickCounter + 1;
  }
  return g_callerTickEnd ? g_callerTickEnd() : RACE_RESULT_NONE;
}

std::string TicksPath() { return replay_TicksPath(replay_FilePath); }
void TicksWrite(const std::vector<uint64_t>& hashes) { replay_TicksWrite(replay_FilePath, hashes); }
std::vector<uint64_t> TicksRead() { return replay_TicksRead(replay_FilePath); }

// One frame of the race run owing ticks ticks.
uint32_t RunFrame(RACERUN_SESSION* s, uint32_t ticks) {
  const uint32_t before = game_Globals.tickCounter;
  s->frameTicks = ticks;
  s->runResult = game_RaceRunFrame();
  if (s->runResult != RACE_RESULT_NONE) s->over = true;
  return game_Globals.tickCounter - before;
}

// The state hash of the heat's cars after the race ticks run so far.
uint64_t StateHash(const RACERUN_SESSION* s) {
  return replay_StateHash(game_Globals.players, s->n, s->result.raceTicks);
}

}  // namespace

namespace {

// A playback's race from its replay header: the setup's track, direction,
// laps, cars and humans, and per car what the field takes from it. The
// humans must hold the first slots, as the runner puts them.
struct HEADER_CAR {
  uint32_t car, driver, scheduled, colour, setup, driverId;
  DAMAGE_BLOCK damage;
};
bool FromHeader(RACERUN_SETUP* setup, std::vector<HEADER_CAR>* cars, std::string* error) {
  const REPLAY_HEADER& h = *replay_Header();
  setup->track = game_Globals.prefs.trackIndex;
  setup->reverse = h.direction != 0;
  setup->laps = h.laps;
  setup->cars = h.cars;
  setup->humans = 0;
  cars->clear();
  for (uint32_t i = 0; i < h.cars; ++i) {
    const REPLAY_CAR& r = h.car[i];
    if (r.flags & REPLAY_CAR_HUMAN) {
      if (setup->humans != i) {
        *error = "the replay's human drivers are not in the first places";
        return false;
      }
      ++setup->humans;
    }
    HEADER_CAR c{r.car, UINT32_MAX, r.simulatedTime, r.colour, r.setup, r.driverId, {}};
    // A human drives under the human's own id; the roster names the car in the results.
    if (r.flags & REPLAY_CAR_HUMAN) c.driver = i % main_Databases.driverCount;
    for (uint32_t k = 0; k < main_Databases.driverCount; ++k)
      if (main_Databases.drivers[k].driverId == r.driverId) c.driver = k;
    if (c.driver == UINT32_MAX) {
      *error = "the replay's driver is not in the driver catalogue";
      return false;
    }
    std::memcpy(&c.damage, r.damage, sizeof c.damage);
    cars->push_back(c);
  }
  return true;
}


// What the runner keeps of the race once the run has returned, while the
// player array is still there.
void Collect(RACERUN_SESSION* s) {
  for (uint32_t i = 0; i < s->n && game_Globals.players; ++i) {
    RACERUN_CAR& r = s->result.cars[i];
    r.position = game_Globals.players[i].position;
    // Still on the road when the race ended (its time limit): retired.
    if (!r.finished) r.retired = true;
  }
  s->result.runResult = s->runResult;
  s->result.gameFlags = game_Globals.flags;
  s->result.raced = s->setup;
  s->result.raced.hooks = nullptr;
  if (game_Globals.players) s->result.hash = StateHash(s);
}

// The recording or playback ends. A replay that cannot be written loses
// the replay, not the race: its results stand.
void ReplayEnd(RACERUN_SESSION* s) {
  if (!replay_End()) {
    if (game_Globals.flags & GAME_FLAG_REPLAY) {
      s->result.runResult = RACE_RESULT_FAIL;
    } else {
      s->result.replayUnwritten = true;
    }
  }
  if (!(game_Globals.flags & GAME_FLAG_REPLAY)) TicksWrite(s->tickHashes);
  s->result.gameFlags = game_Globals.flags;
}

// Human k's name: the player's, else "Player k+1".
std::string HumanName(uint32_t k) {
  const char* name = k < PREFS_PLAYERS ? game_Globals.prefs.playerName[k] : "";
  return name[0] ? std::string(name, strnlen(name, PREFS_NAME_SIZE)) : "Player " + std::to_string(k + 1);
}

// The event state of a single race of the setup (its heat): the package's
// catalogues, the track, the drivers of the field and their schedules, the
// race's hooks; the race itself is loaded by the event logic's loader.
RACERUN_SESSION* Prepare(const RACERUN_SETUP& given, std::string* error, uint32_t heat) {
  GlobalsClear();
  RACERUN_SESSION* s = new RACERUN_SESSION;
  RACERUN_SETUP setup = given;
  s->setup = setup;
  cpu_PrepareWorkersSet(setup.stepWorkers);
  // The main package: the one given, else the one the caller has made the
  // main package, else the demo data of the build tree.
  s->savedFiles = main_Files;
  ZPK310_PakFileHandler* pack = main_Files.mainPack;
  if (!setup.package.empty() || !pack) {
    std::string why;
    pack = PackageOpen(setup.package.empty() ? racerun_DefaultPackage() : setup.package, &why);
    if (!pack) return Fail(s, error, why);
  }
  main_Files.mainPack = pack;
  main_Files.secondPack = nullptr;
  s->dataLoaded = true;
  if (!main_LoadGameDatabases()) return Fail(s, error, "the package's databases are refused");
  const bool playback = setup.replay && (setup.gameFlags & GAME_FLAG_REPLAY);
  std::vector<HEADER_CAR> recorded;
  if (playback) {
    game_Globals.flags = setup.gameFlags;
    if (!replay_Begin() || !replay_LoadHeader()) return Fail(s, error, "replay refused");
    if (!FromHeader(&setup, &recorded, error)) return Fail(s, error, *error);
  }
  s->setup = setup;
  if (setup.track >= main_Databases.trackCount) return Fail(s, error, "no such track");
  if (setup.cars < 1 || setup.cars > EVENT_DRIVERS) return Fail(s, error, "cars must be 1..16");
  if (setup.humans > setup.cars || setup.humans > 4)
    return Fail(s, error, "humans must be 0..4 and no more than the cars");
  if (heat * GAME_MAX_CARS >= setup.cars) return Fail(s, error, "no such heat");
  if (main_Databases.carCount == 0 || main_Databases.driverCount == 0) return Fail(s, error, "empty catalogues");
  const DRIVER_INFO* driversDb = main_Databases.drivers;

  const TRACK_INFO& info = main_Databases.tracks[setup.track];
  s->result.circuit = (info.circuitFlags & 1) != 0;
  char name[160];
  std::snprintf(name, sizeof name, "location %u track %u", track_Location(&info),
                track_Number(&info));
  s->result.trackName = name;
  game_Globals.prefs.trackIndex = setup.track;
  game_Globals.prefs.trackMode = setup.reverse ? 1 : 0;
  game_Globals.prefs.damageMode = 2;
  // The display times of a player who never set them: the progress keeps
  // its checkpoint and wrong-way timers from them.
  game_Globals.prefs.timeCheckPoint = static_cast<float>(PREFS_HUD_TIME_DEFAULT_MS) * 0.001f;
  game_Globals.prefs.timeWrongWay = static_cast<float>(PREFS_HUD_TIME_DEFAULT_MS) * 0.001f;
  game_RaceLinks.damageMode = 2;
  race_CommentRandom = RACE_COMMENT_SEED;
  cpu_TimesRandomReset(CPU_TIMES_SEED + setup.seed * 2654435761u);

  event_State.light = static_cast<uint16_t>(kLight);
  if (setup.reverse) event_State.raceOptions |= RACE_OPTION_REVERSE;
  // The field: the event's drivers, of which this heat's race.
  s->first = heat * GAME_MAX_CARS;
  s->n = std::min<uint32_t>(setup.cars - s->first, GAME_MAX_CARS);
  s->laps = s->result.circuit ? std::max<uint32_t>(1, std::min<uint32_t>(setup.laps, GAME_LAPS_MAX)) : 1;
  event_State.laps = static_cast<uint16_t>(s->laps);
  event_State.location = static_cast<uint16_t>(track_Location(&info));
  event_State.track = static_cast<uint16_t>(track_Number(&info));
  event_State.drivers = static_cast<uint16_t>(setup.cars);
  event_State.humans = static_cast<uint16_t>(std::min(setup.humans, setup.cars));
  event_State.raceCars = static_cast<uint16_t>(s->n);
  event_State.raceFirstSlot = static_cast<uint16_t>(s->first);
  event_State.raceSlot = &event_State.slots[s->first];
  const uint32_t carCount = main_Databases.carCount, driverCount = main_Databases.driverCount;
  std::vector<RACERUN_CAR> field(setup.cars, RACERUN_CAR{});
  for (uint32_t k = 0; k < setup.cars; ++k) {
    RACERUN_CAR& r = field[k];
    r.heat = k / GAME_MAX_CARS;
    r.slot = k;
    r.carIndex = (k + setup.seed) % carCount;
    r.driverIndex = (k + setup.seed * 3) % driverCount;
    r.driverName = driversDb[r.driverIndex].name;
    EVENT_DRIVER& d = event_Drivers[k];
    d.computer = k < setup.humans ? 0 : 1;
    // A human drives under a human's id, so the event logic sees the
    // human, and is named by the player's name.
    d.driverId = k < setup.humans ? EVENT_DRIVER_HUMAN + k : driversDb[r.driverIndex].driverId;
    if (k < setup.humans) r.driverName = HumanName(k);
    d.car = static_cast<uint16_t>(r.carIndex);
    d.setup = EVENT_SETUP_DEFAULT;
    d.lastTime = EVENT_TIME_NONE;
    event_State.slots[k] = &d;
    r.scheduled = cpu_OpponentTimeRandomA(setup.track, r.driverIndex, r.carIndex, s->laps,
                                          setup.reverse ? 1 : 0, kLevelFactor, kLight);
    if (playback) {
      const HEADER_CAR& c = recorded[k];
      r.carIndex = c.car;
      r.driverIndex = c.driver;
      r.driverName = k < setup.humans ? HumanName(k) : std::string(driversDb[c.driver].name);
      d.driverId = c.driverId;
      d.car = static_cast<uint16_t>(c.car);
      d.colour = static_cast<uint8_t>(c.colour);
      d.setup = static_cast<uint8_t>(c.setup);
      d.damage[EVENT_DAMAGE_CARRIED] = d.damage[EVENT_DAMAGE_RACE_START] = c.damage;
      if (k >= setup.humans) r.scheduled = c.scheduled;
    }
  }
  s->result.cars.assign(field.begin() + s->first, field.begin() + s->first + s->n);

  s->bestProgress.assign(s->n, INT32_MIN);
  s->lastMove.assign(s->n, 0);
  s->deadline.resize(s->n);
  for (uint32_t i = 0; i < s->n; ++i) {
    const double limit = setup.deadlineFactor * s->result.cars[i].scheduled * 100.0;
    s->deadline[i] = limit > 0.0 && limit < 4.0e9 ? static_cast<uint32_t>(limit) : TenthMs(kTimeLimitTicks);
  }

  // The race run's hooks: the runner's clock, skip button and observer,
  // with the caller's.
  g_session = s;
  GAME_RACE_HOOKS hooks{};
  hooks.frameStep = HeadlessFrameStep;
  hooks.anyPressed = HeadlessAnyPressed;
  hooks.tickEnd = HeadlessTickEnd;
  if (setup.hooks) {
    const GAME_RACE_HOOKS& c = *setup.hooks;
    GAME_RACE_HOOKS merged = c;
    g_callerTickEnd = c.tickEnd;
    merged.tickEnd = HeadlessTickEnd;
    if (!c.frameStep) merged.frameStep = HeadlessFrameStep;
    if (!c.anyPressed) merged.anyPressed = HeadlessAnyPressed;
    hooks = merged;
  } else {
    g_callerTickEnd = nullptr;
  }
  game_RaceHooksSet(&hooks);
  game_Globals.flags = setup.gameFlags;
  event_State.raceOptions |= setup.raceOptions;
  // The humans drive with the first player's transmission: automatic.
  game_Globals.prefs.transmission[0] = 0;
  if (playback) {
    s->tickHashes = TicksRead();
    s->result.recordedTicks = uint32_t(s->tickHashes.size());
    // Without the recorded states the playback runs, but nothing checks it.
    if (s->tickHashes.empty())
      LOG_WARNING("The replay has no recorded tick states: its ticks are not checked", TicksPath().c_str(), nullptr);
  }
  s->playback = playback;
  s->fresh = s->result;
  return s;
}

// The headless race's player array: zeroed records without control
// layouts (the humans' cars stand unless the caller's hooks drive them).
int PlayersAlloc(CAR** players, uint32_t n) {
  const uint32_t size = (n ? n : 1u) * static_cast<uint32_t>(sizeof(CAR));
  CAR* cars = static_cast<CAR*>(mem_Alloc(nullptr, size, alignof(CAR)));
  if (!cars) return 0;
  mem_Set(cars, 0, size);
  *players = cars;
  return 1;
}
int PlayersFree(CAR* players) {
  mem_Free(players);
  return 1;
}

// The computer cars' stage times: the runner's schedules.
uint32_t ScheduledTime(uint32_t, uint32_t carIndex) {
  return g_session && carIndex < g_session->n ? g_session->result.cars[carIndex].scheduled : 0u;
}

// The track and the cars are there: what the runner needs of them.
void PlayersReady(CAR* cars, uint32_t count) {
  RACERUN_SESSION* s = g_session;
  s->map = wcol_TrackMap;
  if (!s->map || s->map->segmentCount == 0) s->failed = "no collision map";
  else if (cpu_Line.segmentCount == 0 || !cpu_Line.segments) s->failed = "no racing line for the track (see the log)";
  if (s->setup.playersReady) s->setup.playersReady(cars, count);
}

// The event logic's loader for a headless race: the player array above and
// the track's files alone (no display, sound or devices).
void LoaderInstall(bool on) {
  GAME_RACE_LOADER loader{};
  if (on && g_session && g_session->setup.display) {
    // The caller's display entries, the runner's player array and observer.
    loader = *g_session->setup.display;
    loader.audioTrackInit = nullptr;
    loader.audioCarInit = nullptr;
    loader.audioFree = nullptr;
  }
  loader.playersAlloc = PlayersAlloc;
  loader.playersFree = PlayersFree;
  loader.playersReady = PlayersReady;
  game_RaceLoaderSet(on ? &loader : nullptr);
  event_TimeGeneratorSet(on ? ScheduledTime : nullptr);
}

// Race event services: the run with the runner's frames and what it keeps
// of the race, and the recording or playback as the setup asks.
int32_t EventRun() {
  RACERUN_SESSION* s = g_session;
  if (!s->failed.empty()) return RACE_RESULT_FAIL;
  s->ran = true;
  s->result = s->fresh;
  s->bestProgress.assign(s->n, INT32_MIN);
  s->lastMove.assign(s->n, 0);
  s->allDone = s->ending = s->over = false;
  s->tickHashes.resize(s->playback ? s->tickHashes.size() : 0);
  s->runResult = game_RaceRunBegin();
  if (s->runResult == RACE_RESULT_NONE) {
    for (uint32_t i = 0; i < s->n; ++i) s->result.cars[i].gridSlot = game_Globals.players[i].gridSlot;
    while (!s->over) RunFrame(s, kTicksPerFrame);
  } else {
    s->failed = "grid refused";
  }
  Collect(s);
  // The runner plays nothing back after the race.
  return s->runResult == RACE_RESULT_OVER ? int32_t(RACE_RESULT_LEAVE) : s->runResult;
}

int EventReplayBegin() {
  RACERUN_SESSION* s = g_session;
  if (!s->setup.replay || s->playback) return 1;  // a playback began with its header
  return replay_Begin();
}

int EventReplayEnd() {
  RACERUN_SESSION* s = g_session;
  if (s->setup.replay) ReplayEnd(s);
  return 1;
}

}  // namespace

RACERUN_SESSION* racerun_Begin(const RACERUN_SETUP& setup, std::string* error, uint32_t heat) {
  RACERUN_SESSION* s = Prepare(setup, error, heat);
  if (!s) return nullptr;
  // The race a step at a time, as the event logic loads it and the race
  // event runs it.
  LoaderInstall(true);
  event_HumansCheck();
  event_OpponentTimesSimulate(1);
  s->loaded = game_RaceLoadBegin() != 0;
  if (!s->loaded) return Fail(s, error, "the track's files are refused");
  if (!game_RaceCarsLoad()) return Fail(s, error, "car set-up refused");
  if (!s->failed.empty()) return Fail(s, error, s->failed);
  for (uint32_t i = 0; i < s->n; ++i)
    if (EVENT_DRIVER* d = event_RaceDriverGet(i)) d->damage[EVENT_DAMAGE_RACE_START] = d->damage[EVENT_DAMAGE_CARRIED];
  if (!EventReplayBegin()) return Fail(s, error, "replay refused");
  if (game_RaceRunBegin() != RACE_RESULT_NONE) return Fail(s, error, "grid refused");
  for (uint32_t i = 0; i < s->n; ++i) s->result.cars[i].gridSlot = game_Globals.players[i].gridSlot;
  while (!s->over && game_Globals.tickCounter < RACE_COUNTDOWN_TICKS)
    RunFrame(s, std::min(kTicksPerFrame, RACE_COUNTDOWN_TICKS - game_Globals.tickCounter));
  return s;
}

uint32_t racerun_Ticks(RACERUN_SESSION* s, uint32_t ticks) {
  uint32_t done = 0;
  while (done < ticks && !s->over) done += RunFrame(s, std::min(kTicksPerFrame, ticks - done));
  return done;
}

bool racerun_Over(const RACERUN_SESSION* s) { return s->over; }

void racerun_PhysicsTick(RACERUN_SESSION*) { car_PhysicsUpdate(CAR_MODE_RACE, kStep); }

void racerun_End(RACERUN_SESSION* s, RACERUN_RESULT* result) {
  Collect(s);
  if (s->setup.replay) ReplayEnd(s);
  if (result) *result = s->result;
  game_RaceCarsFree();
  game_RaceLoadEnd();
  SessionFree(s);
}

std::string racerun_PlaybackCheck(const RACERUN_RESULT& r) {
  char line[200];
  if (r.firstDifferentTick) {
    std::snprintf(line, sizeof line, "playback differs from the recording at race tick %u", r.firstDifferentTick);
  } else if (r.checkedTicks == 0) {
    std::snprintf(line, sizeof line, "playback not checked: the replay has no recorded tick states");
  } else if (r.checkedTicks == r.raceTicks && r.checkedTicks == r.recordedTicks) {
    std::snprintf(line, sizeof line, "playback agrees with the recording at all %u race ticks", r.checkedTicks);
  } else {
    std::snprintf(line, sizeof line,
                  "playback agrees with the recording at the %u race ticks compared, a partial check: %u recorded, "
                  "%u played (%s)",
                  r.checkedTicks, r.recordedTicks, r.raceTicks,
                  r.recordedTicks < r.raceTicks ? "the recorded tick states are short" : "the playback was left early");
  }
  return line;
}

int racerun_Run(const RACERUN_SETUP& setup, RACERUN_RESULT* result, std::string* error) {
  RACERUN_RESULT all;
  CAR_HASH combined;
  const uint32_t heats = setup.cars > GAME_MAX_CARS ? 2u : 1u;
  for (uint32_t heat = 0; heat < heats; ++heat) {
    RACERUN_SESSION* s = Prepare(setup, error, heat);
    if (!s) return 0;
    // The heat as the event logic runs a race of the event: its loader,
    // the race event, and this runner's frames in the race run.
    LoaderInstall(true);
    const EVENT_PLATFORM saved = event_Platform();
    EVENT_PLATFORM platform{};
    platform.raceRun = game_RaceLoad;
    platform.carsLoad = game_RaceCarsLoad;
    platform.carsFree = game_RaceCarsFree;
    platform.computerRacesDriven = 1;
    // What the display entries loaded goes after the race, as the game lets it go.
    if (setup.display) platform.raceResourcesFree = game_RaceLoadedFree;
    event_PlatformSet(&platform);
    const RACE_EVENT_SERVICES services{EventRun, EventReplayBegin, EventReplayEnd};
    game_RaceEventServicesSet(&services);
    const int raced = event_Race();
    game_RaceEventServicesSet(nullptr);
    event_RaceFree();
    event_PlatformSet(&saved);
    // A run that failed (a playback unlike its recording) has its results.
    if (!s->failed.empty() || (!raced && !s->ran)) {
      const std::string why = !s->failed.empty() ? s->failed : "the track's files are refused";
      SessionFree(s);
      if (error) *error = why;
      return 0;
    }
    RACERUN_RESULT r = s->result;
    SessionFree(s);
    if (heat == 0) {
      all = r;
    } else {
      all.cars.insert(all.cars.end(), r.cars.begin(), r.cars.end());
      all.trace.insert(all.trace.end(), r.trace.begin(), r.trace.end());
      all.raceTicks += r.raceTicks;
    }
    combined.v(r.hash);
  }
  // One heat: its own hash.
  if (heats > 1) all.hash = combined.h;
  if (result) *result = all;
  return 1;
}

namespace {

std::string Time(uint32_t hundredths) {
  char b[32];
  std::snprintf(b, sizeof b, "%u:%02u.%02u", hundredths / 6000, hundredths / 100 % 60,
                hundredths % 100);
  return b;
}

}  // namespace

std::string racerun_Format(const RACERUN_SETUP& setup, const RACERUN_RESULT& r) {
  std::string out;
  char line[160];
  std::snprintf(line, sizeof line, "track %u (%s, %s) %s laps %u cars %zu seed %u\n", setup.track,
                r.trackName.c_str(), r.circuit ? "circuit" : "stage",
                setup.reverse ? "reverse" : "forward", r.circuit ? setup.laps : 1u, r.cars.size(),
                setup.seed);
  out += line;
  std::vector<const RACERUN_CAR*> order;
  for (const RACERUN_CAR& c : r.cars) order.push_back(&c);
  std::stable_sort(order.begin(), order.end(), [](const RACERUN_CAR* a, const RACERUN_CAR* b) {
    return a->heat != b->heat ? a->heat < b->heat : a->position < b->position;
  });
  const bool heats = !r.cars.empty() && r.cars.back().heat > 0;
  for (size_t k = 0; k < order.size(); ++k) {
    const RACERUN_CAR* c = order[k];
    if (k == 0 || c->heat != order[k - 1]->heat) {
      if (heats) {
        std::snprintf(line, sizeof line, "heat %u\n", c->heat + 1);
        out += line;
      }
      out += "pos grid slot car driver               scheduled  finish     status   longest stall\n";
    }
    std::snprintf(line, sizeof line, "%-3u %-4u %-4u %-3u %-20s %-10s %-10s %-8s %.1f s\n",
                  c->position + 1, c->gridSlot + 1, c->slot, c->carIndex, c->driverName.c_str(),
                  Time(c->scheduled).c_str(),
                  c->finished ? Time(c->finishTime / 100).c_str() : "-",
                  c->finished ? "finished" : "retired", c->longestStall);
    out += line;
  }
  // Race ticks counted over the heats one after the other.
  for (size_t k = 0; k < r.trace.size(); ++k) {
    std::snprintf(line, sizeof line, "trace %zu hash %016llx\n", k + 1,
                  static_cast<unsigned long long>(r.trace[k]));
    out += line;
  }
  std::snprintf(line, sizeof line, "hash %016llx\n", static_cast<unsigned long long>(r.hash));
  out += line;
  return out;
}

std::string racerun_Check(const RACERUN_RESULT& r, double maxStall) {
  std::string out, tieLines;
  uint32_t ties = 0;
  char line[160];
  for (size_t i = 0; i < r.cars.size(); ++i) {
    const RACERUN_CAR& c = r.cars[i];
    if (!c.finished) {
      std::snprintf(line, sizeof line, "car %zu (%s) did not finish\n", i, c.driverName.c_str());
      out += line;
      continue;
    }
    const double ratio = c.scheduled ? c.finishTime / 100.0 / c.scheduled : 0.0;
    if (!(ratio >= 0.6 && ratio <= 1.4)) {
      std::snprintf(line, sizeof line, "car %zu (%s) took %.2f times its schedule\n", i,
                    c.driverName.c_str(), ratio);
      out += line;
    }
    if (c.longestStall > maxStall) {
      std::snprintf(line, sizeof line, "car %zu (%s) made no progress for %.1f s\n", i,
                    c.driverName.c_str(), c.longestStall);
      out += line;
    }
    if (c.leftMap) {
      std::snprintf(line, sizeof line, "car %zu (%s) ran off the collision map after its finish\n",
                    i, c.driverName.c_str());
      out += line;
    }
    for (size_t j = 0; j < i; ++j)
      if (r.cars[j].heat == c.heat && r.cars[j].finished && r.cars[j].finishTime == c.finishTime) {
        ++ties;
        std::snprintf(line, sizeof line, "cars %zu and %zu finished in the same time\n", j, i);
        tieLines += line;
      }
  }
  // Times count in ticks: two cars crossing the line in one tick are a dead
  // heat; more than one is no longer a race of its own times.
  if (ties > 1) out += tieLines;
  return out;
}
