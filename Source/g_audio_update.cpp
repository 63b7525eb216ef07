/*
 * Advances the game's sound by one frame, with audio_Update as the entry point. The music volume
 * is handled in every mode; outside a race only the platform update follows. In a race the levels
 * are ramped first, then come the car surfaces and weather, each view's listener and nearby cars,
 * the environment and pace notes, and the choice of audible cars. audio_Views carries the results
 * between these steps: audibleCars, for one, reads the lists nearbyCars has just filled. The
 * platform update comes last, with the watched car's engine point, step value and rpm.
 */
#include "Source/g_audio_update.h"

#include <cmath>
#include <cstring>

#include "PC/Source/Sound/audio.h"
#include "PC/Source/Sound/sdr.h"
#include "Source/g_audio_surface.h"
#include "Source/g_main.h"

AUDIO_LEVELS audio_Levels{};
uint8_t audio_LevelSeen[3];
float audio_StepValue = 0.0f;
VIEW_AUDIO audio_Views[AUDIO_VIEWS];
float audio_SpeechDuck = 1.0f;

namespace {

constexpr float kRampSeconds = 0.25f, kHeard = 150.0f, kFar = 120.0f, kAxis = 200.0f;

// Starts below the volume range, so a first target of 0 is still sent.
float gLastMusic = -1.0f;
// While the co-driver reads a pace note the engines and the ambience step
// back by 7 dB (time constants of 60 ms down and 0.4 s up), so that the
// note is heard over four cars at the player's levels.
constexpr float kSpeechDuck = 0.45f, kDuckAttack = 0.06f, kDuckRelease = 0.4f;

// Runs before this frame's pace-note calls, so it sees the playing flags as they stood before
// them.
bool paceNoteSpoken() {
  for (const VIEW_AUDIO& v : audio_Views)
    if (v.paceNoteNode.flags & AUDIO_NODE_PLAYING) return true;
  return false;
}

void duck(float dt) {
  const float target = paceNoteSpoken() && audio_Levels.speech > 0.0f ? kSpeechDuck : 1.0f;
  const float seconds = target < audio_SpeechDuck ? kDuckAttack : kDuckRelease;
  // Covers a share of the remaining gap, capped at 1 so that a long frame cannot overshoot. Going
  // down from 1.0 with dt 0.02 the share is a third, giving about 0.817. A dt of zero holds the
  // factor.
  const float step = dt > 0.0f ? std::fmin(1.0f, dt / seconds) : 0.0f;
  audio_SpeechDuck += (target - audio_SpeechDuck) * step;
}
// The clock starts at the full ramp time, meaning no ramp is running; targets that differ from the
// remembered -1 start one.
float gRemembered[3] = {-1.0f, -1.0f, -1.0f}, gStart[3], gRampClock = kRampSeconds;
int (*gMusicSink)(float) = nullptr;

void music() {
  if (audio_Levels.musicTarget == gLastMusic) return;
  // Remembers the raw target, not the clamped one, and does so even with no sink set: a sink set
  // later first hears the next change.
  gLastMusic = audio_Levels.musicTarget;
  const float v = gLastMusic < 0.0f ? 0.0f : gLastMusic > 1.0f ? 1.0f : gLastMusic;
  if (gMusicSink) gMusicSink(v);
}

void ramp(float dt) {
  float* current[3] = {&audio_Levels.car, &audio_Levels.environment, &audio_Levels.speech};
  const float targets[3] = {audio_Levels.carTarget, audio_Levels.environmentTarget, audio_Levels.speechTarget};
  // A change in one target restarts all three ramps from their present values, so a ramp cut short
  // goes on without a jump.
  if (std::memcmp(targets, gRemembered, sizeof targets) != 0) {
    for (int i = 0; i < 3; ++i) {
      gRemembered[i] = targets[i];
      gStart[i] = *current[i];
    }
    gRampClock = 0.0f;
  }
  if (gRampClock >= kRampSeconds) {
    for (int i = 0; i < 3; ++i) *current[i] = gRemembered[i];
  } else {
    // The factor 4 is 1 / kRampSeconds and must change with it. From 0 to 0.8, a clock of 0.125
    // gives 0.4. The clock advances after use, so the first frame still yields the start value.
    for (int i = 0; i < 3; ++i) *current[i] = gStart[i] + (gRemembered[i] - gStart[i]) * gRampClock * 4.0f;
    gRampClock += dt;
  }
  for (int i = 0; i < 3; ++i)
    if (*current[i] != 0.0f) audio_LevelSeen[i] = 1;
  duck(dt);
  // The duck scales only the output; audio_Levels.car stays unducked, so the next ramp starts from
  // the plain level.
  audio_CarLevel = audio_Levels.car * audio_SpeechDuck;
  sdr_CarVolumeLevel = audio_CarLevel;
}

// Distance, held at 200 when any axis is further than that.
float distance(const float* a, const float* b) {
  const float dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
  // Offsets inside the box can still come out above 200: 150 on each axis gives about 260. Either
  // result is beyond kHeard, so nearbyCars leaves the car out.
  if (std::fabs(dx) > kAxis || std::fabs(dy) > kAxis || std::fabs(dz) > kAxis) return kAxis;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

void nearbyCars(VIEW_AUDIO* v) {
  v->nearbyCount = 0;
  for (uint8_t c = 0; c < audio_CarCount; ++c) {
    CAR_AUDIO* car = &audio_Cars[c];
    const float d = distance(v->listener, car->enginePoint);
    // Written at the slot the car would take; if the car is then left out, the next one overwrites
    // it. The flags thus line up with nearby, and a car at 130 is both heard and far.
    if (v->nearbyCount < AUDIO_MAX_CARS) v->far[v->nearbyCount] = d > kFar;
    if (d < kHeard && v->nearbyCount < AUDIO_MAX_CARS) {
      v->nearby[v->nearbyCount] = car;
      v->distances[v->nearbyCount] = d;
      ++v->nearbyCount;
    }
  }
}

void toListener(float out[3], const float* point, const float* own, const float* first) {
  // Keeps the point's offset from its own view's listener but applies it at view 0's: point 110,
  // own 100 and first 10 give 20, still 10 away.
  for (int i = 0; i < 3; ++i) out[i] = point[i] - own[i] + first[i];
}

// At most four cars are heard: each car in the view where it is nearest,
// then the four nearest of those.
void audibleCars(uint32_t views, CAR_SOUND_STATE* states, const uint8_t* unheard, float dt) {
  // One entry per car at most, however many views hear it. This array and heard below need
  // audio_CarCount to be no more than AUDIO_MAX_CARS.
  struct CANDIDATE {
    uint8_t car, view, nearbyIndex;
    float d;
    bool taken;
  } candidates[AUDIO_MAX_CARS];
  uint32_t count = 0;
  for (uint8_t c = 0; c < audio_CarCount; ++c) {
    // A car skipped here is never marked heard, so the last loop stops its sounds.
    if (unheard && unheard[c]) continue;
    CANDIDATE best{c, 0, 0, 0.0f, false};
    bool found = false;
    for (uint8_t v = 0; v < views; ++v)
      for (uint8_t k = 0; k < audio_Views[v].nearbyCount; ++k)
        if (audio_Views[v].nearby[k] == &audio_Cars[c] && (!found || audio_Views[v].distances[k] < best.d)) {
          // The strict comparison above keeps the lower view when two are equally near.
          best = {c, v, k, audio_Views[v].distances[k], false};
          found = true;
        }
    if (found) candidates[count++] = best;
  }
  if (count > AUDIO_AUDIBLE_CARS) {
    // Each round takes the nearest car left. With more candidates than rounds there is always one,
    // so nearest cannot stay -1.
    for (int round = 0; round < AUDIO_AUDIBLE_CARS; ++round) {
      int nearest = -1;
      for (uint32_t i = 0; i < count; ++i)  // of equal distances, the later one
        if (!candidates[i].taken && (nearest < 0 || candidates[i].d <= candidates[nearest].d)) nearest = int(i);
      candidates[nearest].taken = true;
    }
  } else {
    for (uint32_t i = 0; i < count; ++i) candidates[i].taken = true;
  }
  bool heard[AUDIO_MAX_CARS] = {};
  for (uint32_t i = 0; i < count; ++i) {
    if (!candidates[i].taken) continue;
    CAR_AUDIO* car = &audio_Cars[candidates[i].car];
    const VIEW_AUDIO& own = audio_Views[candidates[i].view];
    const float* first = audio_Views[0].listener;
    // Offsets are taken from the view that hears the car best. Index 2 of listenerPoints is not
    // written here.
    toListener(car->listenerPoints[0], car->enginePoint, own.listener, first);
    toListener(car->listenerPoints[1], car->bodyPoint, own.listener, first);
    toListener(car->listenerPoints[3], car->exhaustPoint, own.listener, first);
    toListener(car->listenerPoints[4], car->frictionPoint, own.listener, first);
    toListener(car->listenerPoints[5], car->impactPoints[0], own.listener, first);
    toListener(car->listenerPoints[6], car->impactPoints[1], own.listener, first);
    audio_CarEngineUpdate(car, &states[candidates[i].car], own.far[candidates[i].nearbyIndex] != 0, dt);
    heard[candidates[i].car] = true;
  }
  // Stops the cars that are out of range, marked unheard or beyond the four nearest.
  for (uint8_t c = 0; c < audio_CarCount; ++c)
    if (!heard[c]) audio_CarSoundsStop(&audio_Cars[c]);
}

}  // namespace

void audio_SetMusicVolumeSink(int (*sink)(float volume)) { gMusicSink = sink; }

void audio_Update(uint32_t raceClock, float frameTime, const AUDIO_VIEW_INPUT* views, uint32_t viewCount,
                  CAR_SOUND_STATE* states, const uint8_t* carUnheard) {
  // Comes before the mode test so that volume changes also work in the menus.
  music();
  if (!(game_Globals.audioMode & AUDIO_MODE_RACE)) {
    // The menus pass the real frame time, other non-race modes a fixed 0.1; the ramps stand still
    // meanwhile.
    audio_UpdatePlatform(nullptr, (game_Globals.audioMode & AUDIO_MODE_MENUS) ? frameTime : 0.1f, 0.0f, 0.0f);
    return;
  }
  ramp(frameTime);
  // No view array counts as no views, and a larger count is cut to the size of audio_Views.
  const uint32_t count = views ? (viewCount < uint32_t(AUDIO_VIEWS) ? viewCount : uint32_t(AUDIO_VIEWS)) : 0;
  // Surfaces first, with each car's view mode from the last view following
  // it; the strongest weather around a followed car drives the weather loop.
  audio_WeatherMax = 0.0f;
  for (uint8_t c = 0; states && c < audio_CarCount; ++c) {
    uint32_t mode = AUDIO_VIEW_UNWATCHED;
    bool followed = false;
    // No early exit: when several views follow the car, the last one sets the mode.
    for (uint32_t v = 0; v < count; ++v)
      if (views[v].watchedCar == int32_t(c)) {
        mode = audio_ViewModeFromCamera(views[v].cameraMode, views[v].cameraSubMode);
        followed = true;
      }
    audio_CarSurfacesUpdate(&audio_Cars[c], &states[c], mode);
    // Cars nobody follows do not count. With no weather above 0, the two weather view modes keep
    // their earlier values.
    if (followed && states[c].weather > audio_WeatherMax) {
      audio_WeatherMax = states[c].weather;
      audio_WeatherViewMode = audio_Cars[c].viewMode;
      audio_WeatherPreviousViewMode = audio_Cars[c].previousViewMode;
    }
  }
  for (uint32_t v = 0; v < count; ++v) {
    VIEW_AUDIO* va = &audio_Views[v];
    // The listener must be in place before nearbyCars measures from it.
    std::memcpy(va->listener, views[v].listener, sizeof va->listener);
    va->watchedCar = views[v].watchedCar;
    nearbyCars(va);
    audio_EnvironmentSlotsUpdate(va);
    audio_PaceNotesFire(v, &views[v], raceClock, frameTime);
  }
  audio_WeatherUpdate();
  audio_EnvironmentSound(count, frameTime);
  audio_PaceNotesSpeak(count, views, states, frameTime);
  // Without views or states no car is updated or stopped here.
  if (count && states) audibleCars(count, states, carUnheard, frameTime);
  // The step value and the driver follow the car view 0 watches, when it
  // watches one.
  const CAR_AUDIO* watched = nullptr;
  float rpm = 0.0f;
  audio_StepValue = 0.0f;
  if (count && views[0].watchedCar >= 0 && views[0].watchedCar < int32_t(audio_CarCount)) {
    watched = &audio_Cars[views[0].watchedCar];
    int32_t key = views[0].progressIndex;
    // On a reverse set the index is counted from the other end: with 100 steps, index 30 becomes
    // key 69.
    if (audio_Views[0].paceNoteSet && std::strcmp(audio_Views[0].paceNoteSet->name, "REVERSE") == 0)
      key = views[0].progressCount - views[0].progressIndex - 1;
    audio_StepValue = audio_StepTableLookup(key);
    if (states) rpm = states[views[0].watchedCar].rpm;
  }
  audio_UpdatePlatform(watched ? watched->enginePoint : nullptr, frameTime, audio_StepValue, rpm);
}
