// The views' camera modes, watched cars, display codes and priorities.
#include "Source/g_gamelogic_cameras.h"

#include "PC/Source/Draw/gfx_Objects.h"
#include "PC/Source/Game/game_Race.h"
#include "Source/g_camera.h"
#include "Source/g_car.h"
#include "Source/g_gamelogic.h"
#include "Source/g_main.h"
#include "Source/g_view.h"

namespace {
// Turns the owners' buttons, the forced mode and the watched car's state into one camera mode per
// view each tick, and keeps the cars' display codes and draw priorities in step. Everything runs
// from game_CamerasUpdate, where the order matters: display codes get their defaults first, each
// view then settles its watched car, mode and sub-mode before its camera runs, and later passes
// override the defaults for watched and absent cars. The view's camera state holds the previous
// tick's effective mode and sub-mode, and a difference from them requests a camera reset.
bool Pressed(const INPUT_STATE& in, uint32_t button) { return (in.pressed >> button) & 1u; }
bool Held(const INPUT_STATE& in, uint32_t button) { return (in.held >> button) & 1u; }

// The owner's watched car: one on with the next car button, then past the
// cars that are absent (at most one round). True when it changed.
bool WatchedCarStep(CAR* owner, GAME_VIEW* view, const CAR* cars, uint32_t count) {
  // Taken before the range correction, so falling back to car 0 from an index past the end also
  // counts as a change.
  const uint8_t before = owner->watchedCar;
  if (count == 0) return false;
  if (owner->watchedCar >= count) owner->watchedCar = 0;
  bool pressed = false;
  if (Pressed(owner->input, RACE_BUTTON_NEXT_CAR) && count > 1) {
    owner->watchedCar = static_cast<uint8_t>((owner->watchedCar + 1u) % count);
    view->targetChangeTick = game_Globals.tickCounter;
    pressed = true;
  }
  // With 4 cars and car 3 watched, the button gives (3 + 1) % 4 = 0; if car 0 is absent, this
  // settles on car 1. When every car is absent, k ends the walk after one round, on the car it
  // began with.
  for (uint32_t k = 0; k < count && (cars[owner->watchedCar].flags & CAR_FLAG_ABSENT); ++k)
    owner->watchedCar = static_cast<uint8_t>((owner->watchedCar + 1u) % count);
  // A press counts even if the walk returns to the same car, as with two cars when the other is
  // absent.
  return pressed || owner->watchedCar != before;
}
}  // namespace

uint32_t game_CarPriority(uint32_t carDetail, bool watched) {
  static const uint8_t kEvery[4] = {2, 1, 1, 0}, kWatched[4] = {1, 1, 0, 0};
  const uint32_t d = carDetail < 4 ? carDetail : 3u;
  return watched ? kWatched[d] : kEvery[d];
}

uint32_t game_EffectiveCameraMode(uint32_t forcedMode, uint32_t chosenMode, bool upsideDown, bool rearHeld,
                                  uint32_t* subMode) {
  uint32_t mode = forcedMode == CAMERA_MODE_INTRODUCTION || forcedMode == CAMERA_MODE_COUNTDOWN ? forcedMode
                                                                                               : chosenMode;
  if (mode == CAMERA_MODE_SPECTATE) {
    if (upsideDown && *subMode != CAMERA_MODE_ACTION && *subMode != CAMERA_MODE_INTRODUCTION)
      *subMode = CAMERA_MODE_REAR;
  } else if (upsideDown) {
    mode = CAMERA_MODE_ACTION;
  }
  // Tested last, so the held button wins over the forced modes and the upside-down rule.
  if (rearHeld) mode = CAMERA_MODE_REAR;
  return mode;
}

void game_CamerasUpdate(uint32_t forcedMode, uint32_t clock, double dt) {
  game_LODEnablePlatform(1);
  CAR* cars = game_Globals.players;
  const uint32_t count = cars ? game_CarCount : 0u;
  for (uint32_t i = 0; i < count; ++i)
    for (uint8_t& code : cars[i].displayPerView)
      code = (cars[i].flags & CAR_FLAG_DISPLAY_MARK) ? CAR_SHOW_EXTERIOR_FLAG2 : CAR_SHOW_EXTERIOR;
  const uint32_t views = game_Globals.viewCount < GAME_VIEW_COUNT ? game_Globals.viewCount : uint32_t(GAME_VIEW_COUNT);
  for (uint32_t v = 0; v < views; ++v) {
    GAME_VIEW* view = game_Globals.views[v];
    if (!view) continue;
    CAMERA_STATE& s = view->camera;
    s.time = clock;
    CAR* owner = s.followed;
    if (!owner || count == 0) {
      // Reset is requested only on entering the free mode; doing it every tick would keep
      // restarting the camera.
      if (s.effectiveMode != CAMERA_MODE_FREE) s.reset = 1;
      s.effectiveMode = CAMERA_MODE_FREE;
      camera_UpdateState(&s, nullptr, v, views, clock, static_cast<float>(dt));
      continue;
    }
    // Must come before watchedCar is used as an index below: it leaves the value under count.
    const bool carChanged = WatchedCarStep(owner, view, cars, count);
    uint32_t mode = s.mode;
    if (Pressed(owner->input, INPUT_ACTION_CAMERA_PREVIOUS)) mode = camera_ModePrevious(mode);
    if (Pressed(owner->input, INPUT_ACTION_CAMERA_NEXT)) mode = camera_ModeNext(mode);
    s.mode = camera_ModeValidate(mode);
    CAR* watched = &cars[owner->watchedCar];
    const bool upsideDown = (watched->physics.flags & CAR_FLAG_UPSIDE_DOWN) != 0;
    // The spectator's sub-mode: the kind of the track-side view covering the car.
    const bool spectating = (forcedMode == CAMERA_MODE_INTRODUCTION || forcedMode == CAMERA_MODE_COUNTDOWN
                                 ? forcedMode
                                 : s.mode) == CAMERA_MODE_SPECTATE;
    // Outside the spectator mode the stored sub-mode is passed through, so it cannot cause a
    // reset.
    uint32_t subMode = spectating ? camera_SpectateViewFind(&s) : s.subMode;
    const uint32_t effective = game_EffectiveCameraMode(forcedMode, s.mode, upsideDown,
                                                        Held(owner->input, RACE_BUTTON_REAR_VIEW), &subMode);
    // Compares with the previous tick's values, so it has to precede the two stores below.
    if (effective != s.effectiveMode || carChanged || subMode != s.subMode) s.reset = 1;
    s.subMode = subMode;
    s.effectiveMode = effective;
    camera_UpdateState(&s, watched, v, views, clock, static_cast<float>(dt));
  }
  const uint32_t detail = game_Globals.prefs.carDetail;
  for (uint32_t i = 0; i < count; ++i) gfx_CarSetPriorityPlatform(i, game_CarPriority(detail, false));
  // Runs after the pass over all cars, because a watched car's priority replaces the general one.
  for (uint32_t v = 0; v < views; ++v)
    if (const GAME_VIEW* view = game_Globals.views[v])
      if (view->camera.followed && view->camera.followed->watchedCar < count)
        gfx_CarSetPriorityPlatform(view->camera.followed->watchedCar, game_CarPriority(detail, true));
  for (uint32_t i = 0; i < count; ++i)
    if (cars[i].flags & CAR_FLAG_ABSENT)
      for (uint8_t& code : cars[i].displayPerView) code = CAR_SHOW_NONE;
}
