// The race as the game audio hears it.
#include "PC/Source/Game/game_RaceSound.h"

#include <cstring>

#include "PC/Source/3DEngine/GeoEngine/GE_Types.h"
#include "PC/Source/Geo/WorldCollision.h"
#include "PC/Source/Main/_Windows.h"
#include "PC/Source/Sound/audio.h"
#include "Source/g_audio.h"
#include "Source/g_audio_update.h"
#include "Source/g_Log.h"
#include "Source/g_camera.h"
#include "Source/g_gamelogic.h"
#include "Source/g_gamelogic_sound.h"
#include "Source/g_main.h"
#include "Source/g_view.h"

namespace {

// What the frames carry over: the cars' sound states handed to the game
// audio, each car's progress of the previous frame (for the pace notes),
// and the listener of the first view.
struct RACE_SOUND {
  uint32_t cars = 0;
  int32_t listenerCar = -1;
  CAR_SOUND_STATE states[AUDIO_MAX_CARS] = {};
  int32_t previousFront[AUDIO_MAX_CARS] = {};
  GE_MATRIX listener{};
  bool haveListener = false;
};
RACE_SOUND g_sound;

uint32_t HeardCars() {
  const uint32_t n = game_Globals.players ? game_CarCount : 0u;
  return n < AUDIO_MAX_CARS ? n : uint32_t(AUDIO_MAX_CARS);
}

// A chase camera behind the car from its current body matrix.
bool ChaseCamera(const CAR& car, GE_MATRIX* camera) {
  const GE_MATRIX* m = car.physics.body.matrix;
  if (!m) return false;
  for (int i = 0; i < 3; ++i) {
    camera->right[i] = m->right[i];
    camera->up[i] = m->up[i];
    camera->forward[i] = m->forward[i];
    camera->position[i] = m->position[i] - 6.0f * m->forward[i] + 2.0f * m->up[i];
  }
  return true;
}

// The listener of the audio driver: the first view's camera of this frame.
int ListenerCamera(GE_MATRIX* frame) {
  if (!g_sound.haveListener) return 0;
  *frame = g_sound.listener;
  return 1;
}

}  // namespace

int game_RaceSoundTrackInit(uint32_t trackId, uint32_t cars) {
  g_sound.cars = cars < AUDIO_MAX_CARS ? cars : uint32_t(AUDIO_MAX_CARS);
  for (int32_t& front : g_sound.previousFront) front = -1;
  g_sound.haveListener = false;
  // The materials the track's collision map uses (all of them without one).
  const uint64_t materials = wcol_TrackMap ? uint64_t(wcol_TrackMap->surfaceBits[1]) << 32 | wcol_TrackMap->surfaceBits[0]
                                           : ~uint64_t(0) >> 2;
  // A track without its sounds still races.
  if (!audio_TrackInit(trackId, materials, game_Globals.prefs.trackMode ? 1u : 0u))
    LOG_WARNING("The track's sounds did not load, the race goes on without them", nullptr, nullptr);
  game_Globals.audioMode = AUDIO_MODE_RACE;
  // The levels start where the race's sound frame sets their targets.
  audio_Levels.car = audio_Levels.carTarget;
  audio_Levels.environment = audio_Levels.environmentTarget;
  audio_Levels.speech = audio_Levels.speechTarget;
  return 1;
}

int game_RaceSoundCarInit(uint32_t carId, uint32_t i) {
  if (i >= AUDIO_MAX_CARS) return 1;  // beyond the cars the audio hears
  // A car without its sounds still races.
  if (!audio_CarInit(carId, i))
    LOG_WARNING("A car's sounds did not load, the race goes on without them", nullptr, nullptr);
  return 1;
}

void game_RaceSoundFree() {
  audio_CarsFree();
  audio_TrackFree();
  g_sound.cars = 0;
  g_sound.haveListener = false;
}

void game_RaceSoundListenerCarSet(int32_t car) { g_sound.listenerCar = car; }

void game_RaceSoundFrame(double dt) {
  RACE_SOUND& s = g_sound;
  const uint32_t cars = HeardCars();
  if (!cars) return;
  // The cars' sound blocks as the vehicle code filled them this tick.
  for (uint32_t i = 0; i < cars; ++i) s.states[i] = game_Globals.players[i].sound;
  // Each race view's camera is that view's listener, with its camera mode.
  AUDIO_VIEW_INPUT views[AUDIO_VIEWS];
  uint32_t viewCount = 0;
  s.haveListener = false;
  for (uint32_t v = 0; v < game_Globals.viewCount && v < GAME_VIEW_COUNT && viewCount < AUDIO_VIEWS; ++v) {
    const GAME_VIEW* view = game_Globals.views[v];
    float m[12];
    if (!view || !view->camera.camera || !camera_Output.getMatrix || !camera_Output.getMatrix(view->camera.camera, m)) continue;
    const CAR* followed = view->camera.followed;
    int32_t watched = followed ? int32_t(followed->watchedCar) : -1;
    if (watched >= int32_t(cars)) watched = -1;
    if (viewCount == 0) {
      std::memcpy(&s.listener, m, sizeof s.listener);
      s.haveListener = true;
    }
    const CAR* car = watched >= 0 ? &game_Globals.players[watched] : nullptr;
    views[viewCount++] = AUDIO_VIEW_INPUT{{m[9], m[10], m[11]},
                                          watched,
                                          car ? car->progress.frontSegment : -1,
                                          car ? int32_t(car->progress.segments) : 0,
                                          view->camera.effectiveMode,
                                          view->camera.subMode,
                                          watched >= 0 ? s.previousFront[watched] : -1};
  }
  if (viewCount == 0) {
    // No display: heard from behind the chosen car, or the leader.
    int32_t heard = s.listenerCar;
    if (heard < 0 || heard >= int32_t(cars)) {
      heard = 0;
      for (uint32_t i = 0; i < cars; ++i)
        if (game_Globals.players[i].position == 0) heard = int32_t(i);
    }
    const CAR& car = game_Globals.players[heard];
    s.haveListener = ChaseCamera(car, &s.listener);
    views[viewCount++] = AUDIO_VIEW_INPUT{{s.listener.position[0], s.listener.position[1], s.listener.position[2]},
                                          heard,
                                          car.progress.frontSegment,
                                          int32_t(car.progress.segments),
                                          2,
                                          0,
                                          s.previousFront[heard]};
  }
  audio_Update(game_Globals.raceClock, float(dt), views, viewCount, s.states, nullptr);
  // What the sound writes back: the backfire bits and its acknowledgement.
  for (uint32_t i = 0; i < cars; ++i) {
    game_Globals.players[i].sound.backfireBits = s.states[i].backfireBits;
    game_Globals.players[i].sound.acknowledge |= s.states[i].acknowledge;
    s.previousFront[i] = game_Globals.players[i].progress.frontSegment;
  }
}

void game_RaceSoundInstall(bool on) {
  if (!on) {
    game_SoundHooksSet(nullptr);
    audio_SetPlatformHooks(nullptr);
    return;
  }
  const AUDIO_PLATFORM_HOOKS platform{win_GetMainWindow, ListenerCamera};
  audio_SetPlatformHooks(&platform);
  const GAME_SOUND_HOOKS sound{nullptr, nullptr, game_RaceSoundFrame};
  game_SoundHooksSet(&sound);
}
