// The race loader of the event logic and the race event's cars.
#include "Source/g_gamelogic_runload.h"

#include "PC/Source/Draw/gfx_Track.h"
#include "PC/Source/Main/main_Databases.h"
#include "Source/g_Log.h"
#include "Source/g_car.h"
#include "Source/g_car_surface.h"
#include "Source/g_eventlogic.h"
#include "Source/g_gamelogic.h"
#include "Source/g_gamelogic_cpuload.h"
#include "Source/g_gamelogic_event.h"
#include "Source/g_gamelogic_services.h"
#include "Source/g_main.h"
#include "Source/g_script.h"
#include "Source/g_script_run.h"

namespace {

GAME_RACE_LOADER g_loader{};

// The five display matrices of every car of the player array (body, then
// the wheels): the physics writes them, the models are placed from them.
GE_MATRIX g_matrices[GAME_MAX_CARS][5];

int PlayersAlloc(uint32_t n) {
  CAR** slot = &game_Globals.players;
  return g_loader.playersAlloc ? g_loader.playersAlloc(slot, n) : game_PlayersAllocPlatform(slot, n);
}

void PlayersFree() {
  if (!game_Globals.players) return;
  if (g_loader.playersFree) {
    g_loader.playersFree(game_Globals.players);
    game_Globals.players = nullptr;
  } else {
    game_PlayersFreePlatform(game_Globals.players);
  }
  game_CarCount = 0;
}

int TrackLoad(uint32_t index) {
  return g_loader.trackLoad ? g_loader.trackLoad(index) : gfx_TrackDataLoadPlatform(index);
}

// Everything the race loaded for itself, in reverse order.
void RaceResourcesFree() {
  if (g_loader.resourcesFree) g_loader.resourcesFree();
  if (g_loader.carModelsFree) g_loader.carModelsFree();
  if (g_loader.audioFree) g_loader.audioFree();
  if (g_loader.trackFree) g_loader.trackFree();
  else gfx_TrackDataFreePlatform();
}

// A step of the load that failed: the trace line, the race's resources
// and its player array let go.
int Failed() {
  LOG_CALLED_BY();
  if (g_loader.viewsFree) g_loader.viewsFree();
  PlayersFree();
  return 0;
}

uint32_t TrackId() {
  const uint32_t index = game_Globals.prefs.trackIndex;
  return index < main_Databases.trackCount ? main_Databases.tracks[index].trackId
                                           : (uint32_t{event_State.location} << 16 | event_State.track);
}

}  // namespace

void game_RaceLoaderSet(const GAME_RACE_LOADER* loader) { g_loader = loader ? *loader : GAME_RACE_LOADER{}; }
const GAME_RACE_LOADER& game_RaceLoader() { return g_loader; }

int game_RaceLoadBegin() {
  uint32_t n = event_State.raceCars;
  if (n > GAME_MAX_CARS) {
    LOG_ERROR("Too many cars for the player array", nullptr, nullptr);
    return 0;
  }
  if (!PlayersAlloc(n)) return Failed();
  game_CarCount = static_cast<uint16_t>(n);
  // The controllers of the race slots (event_HumansCheck): humans take
  // the "GameViewmode" camera, computer drivers the television cameras.
  // In network play the race slots' drivers decide (the check there
  // only counts the player's own human): the player's own driver is the
  // human, the other players' cars are driven here by the computer, and a
  // race of computer drivers only (the lobby's first option) has none.
  const bool network = (game_Globals.flags & GAME_FLAG_NETWORK) != 0;
  const bool computersOnly = (game_Globals.flags & GAME_FLAG_LOBBY_OPTION1) != 0;
  for (uint32_t i = 0; i < n; ++i) {
    CAR& car = game_Globals.players[i];
    const EVENT_DRIVER* d = event_RaceDriverGet(i);
    const bool human = network ? (d && script_IsHuman(d) && !d->computer && !computersOnly)
                               : event_RaceCars[i].controller == 0;
    if (network) event_RaceCars[i].controller = human ? 0 : 1;
    car.controller = human ? CAR_HUMAN : CAR_COMPUTER;
    car.cameraPreference = human ? (game_Globals.prefs.viewMode & 0xFFu) : uint32_t{CAR_CAMERA_COMPUTER};
  }
  if (!game_ViewsSplit()) return Failed();
  if (g_loader.initPlatform && !g_loader.initPlatform()) return Failed();
  if (!TrackLoad(game_Globals.prefs.trackIndex)) return Failed();
  game_CPULoad();
  if (g_loader.audioTrackInit && !g_loader.audioTrackInit(TrackId(), n)) return Failed();
  for (uint32_t i = 0; i < n; ++i) {
    const EVENT_DRIVER* d = event_RaceDriverGet(i);
    const uint32_t car = d ? d->car : 0u;
    const uint32_t carId = car < main_Databases.carCount ? main_Databases.cars[car].carId : car;
    if (g_loader.audioCarInit && !g_loader.audioCarInit(carId, i)) return Failed();
    if (g_loader.carModelLoad && !g_loader.carModelLoad(i)) return Failed();
  }
  if (g_loader.resourcesInit && !g_loader.resourcesInit()) return Failed();
  if (g_loader.viewsCreate && !g_loader.viewsCreate()) return Failed();
  if (g_loader.ffInit) g_loader.ffInit();
  return 1;
}

void game_RaceLoadEnd() {
  if (g_loader.ffShutdown) g_loader.ffShutdown();
  // The view the first human chose carries over to the next race.
  if (game_CarCount && game_Globals.players && game_Globals.players[0].controller == CAR_HUMAN)
    game_Globals.prefs.viewMode = static_cast<uint8_t>(game_Globals.players[0].cameraPreference);
  if (g_loader.viewsFree) g_loader.viewsFree();
  PlayersFree();
}

int game_RaceLoad() {
  if (!game_RaceLoadBegin()) return 0;
  const int ok = game_RaceEvent();
  if (!ok) LOG_CALLED_BY();
  game_RaceLoadEnd();
  return ok;
}

void game_RaceLoadedFree() { RaceResourcesFree(); }

int game_RaceCarsLoad() {
  CAR* cars = game_Globals.players;
  const uint32_t n = cars ? game_CarCount : 0;
  const uint32_t index = game_Globals.prefs.trackIndex;
  const TRACK_INFO* info = index < main_Databases.trackCount ? &main_Databases.tracks[index] : nullptr;
  const uint32_t tyre = info && info->tyreType < GRIP_TYRE_TYPES ? info->tyreType : 0u;
  for (uint32_t i = 0; i < n; ++i) {
    CAR* car = &cars[i];
    const EVENT_DRIVER* d = event_RaceDriverGet(i);
    const uint32_t record = d ? d->car : 0u;
    if (record >= main_Databases.carCount) {
      LOG_ERROR("No such car in the car catalogue", nullptr, nullptr);
      return 0;
    }
    if (car->controller != CAR_HUMAN && car->controller != CAR_COMPUTER && car->controller != CAR_REMOTE) {
      LOG_ERROR("Unsupported PlayerType", nullptr, nullptr);
      return 0;
    }
    GE_MATRIX* m[5];
    for (int k = 0; k < 5; ++k) {
      m[k] = &g_matrices[i][k];
      ge_MatrixIdentity(m[k]);
    }
    car->physics.transmission = car->controller == CAR_HUMAN ? game_Globals.prefs.transmission[0] : 0u;
    if (!car_Init(&car->physics, &main_Databases.cars[record], m, tyre, 0, nullptr)) {
      LOG_CALLED_BY();
      return 0;
    }
    car->physics.driverInfo = d && !script_IsHuman(d) ? script_DriverFromIDGet(d->driverId) : nullptr;
    car->stageTime = event_RaceCars[i].stageTime;
  }
  if (g_loader.playersReady) g_loader.playersReady(cars, n);
  return 1;
}

int game_RaceCarsFree() { return 1; }
