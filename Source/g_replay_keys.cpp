// Playback keys.
#include "Source/g_replay_keys.h"

#include "PC/Source/Input/InputState.h"
#include "Source/g_draw_fade.h"
#include "Source/g_draw_text.h"
#include "Source/g_gamelogic.h"
#include "Source/g_main.h"
#include "Source/g_view.h"

// Turns the viewer's keys into playback speed, display changes and a code for the caller. In
// display mode 1 left and right move through a row of icons and select acts on the current one; in
// the other modes the keys act directly. replay_ViewKeys returns 0 when there is nothing for the
// caller to do, else 4, 5 or 7. The chosen icon lasts from call to call, while the speed is worked
// out anew each time.
double replay_TimeScale = 1.0;
uint32_t replay_Icon = 0;

namespace {

REPLAY_KEY_HOOKS g_hooks = {};

void Cue(uint32_t c) {
  if (g_hooks.cue) g_hooks.cue(c);
}

const INPUT_STATE* Keys() {
  // Either pointer may be null; Pressed and Held then report no key.
  return game_Globals.menuInput ? game_Globals.menuInput : game_Globals.menuInputRecord;
}
bool Pressed(const INPUT_STATE* s, uint32_t b) { return s && ((s->pressed >> b) & 1u); }
bool Held(const INPUT_STATE* s, uint32_t b) { return s && ((s->held >> b) & 1u); }

// Every view's player watches the next car.
void NextCar() {
  for (uint32_t v = 0; v < game_Globals.viewCount && v < GAME_VIEW_COUNT; ++v) {
    GAME_VIEW* view = game_Globals.views[v];
    if (!view || !view->camera.followed || game_CarCount == 0) continue;
    CAR* owner = view->camera.followed;
    // Wraps round: with 4 cars, car 3 is followed by car 0.
    owner->watchedCar = static_cast<uint8_t>((owner->watchedCar + 1u) % game_CarCount);
    view->camera.reset = 1;
  }
}

}  // namespace

// The hooks are copied, so the caller's struct need not live on; null removes them all.
void replay_KeyHooksSet(const REPLAY_KEY_HOOKS* hooks) { g_hooks = hooks ? *hooks : REPLAY_KEY_HOOKS{}; }

int32_t replay_ViewKeys() {
  const INPUT_STATE* k = Keys();
  // Other speeds last only while a key is held, so each call starts from normal.
  replay_TimeScale = 1.0;
  // With a single car the sixth icon, next car, drops out, and a choice left on it goes back to 0.
  const uint32_t icons = game_CarCount == 1 ? 5 : 6;
  if (replay_Icon >= icons) replay_Icon = 0;
  if (Pressed(k, REPLAY_BUTTON_MODE_PREVIOUS)) {
    // Adding 3 modulo 4 steps back by one: 0 becomes 3.
    draw_DisplayModeSet((draw_DisplayMode + 3) % 4);
    Cue(REPLAY_CUE_CHANGE);
  }
  if (Pressed(k, REPLAY_BUTTON_MODE_NEXT)) {
    draw_DisplayModeSet((draw_DisplayMode + 1) % 4);
    Cue(REPLAY_CUE_CHANGE);
  }
  if (draw_DisplayMode != 1) {
    if (Pressed(k, REPLAY_BUTTON_MENU) || Pressed(k, REPLAY_BUTTON_SELECT)) {
      Cue(REPLAY_CUE_MOVE);
      return 5;
    }
    if (Held(k, REPLAY_BUTTON_RIGHT)) replay_TimeScale = 3.0;
    if (Pressed(k, REPLAY_BUTTON_LEFT)) {
      Cue(REPLAY_CUE_CHANGE);
      return 4;
    }
    return 0;
  }
  // While chat is being typed the icon keys are ignored.
  if (draw_ChatEntryFlag) return 0;
  if (Pressed(k, REPLAY_BUTTON_MENU)) {
    Cue(REPLAY_CUE_MOVE);
    return 5;
  }
  if (Pressed(k, REPLAY_BUTTON_LEFT)) {
    replay_Icon = (replay_Icon + icons - 1) % icons;
    Cue(REPLAY_CUE_MOVE);
  }
  if (Pressed(k, REPLAY_BUTTON_RIGHT)) {
    replay_Icon = (replay_Icon + 1) % icons;
    Cue(REPLAY_CUE_MOVE);
  }
  if (Pressed(k, REPLAY_BUTTON_SELECT)) {
    switch (replay_Icon) {
      case 0: Cue(REPLAY_CUE_MOVE); return 5;
      case 1: Cue(REPLAY_CUE_CHANGE); return 4;
      case 4:
        if (g_hooks.cameraNext) g_hooks.cameraNext();
        Cue(REPLAY_CUE_CHANGE);
        break;
      case 5:
        NextCar();
        Cue(REPLAY_CUE_CHANGE);
        break;
      // Icons 2 and 3 do nothing on the press itself; they work below for as long as select is
      // held.
      default: break;
    }
  }
  if (Held(k, REPLAY_BUTTON_SELECT)) {
    if (replay_Icon == 2) {
      replay_TimeScale = 0.5;
      return 7;
    }
    if (replay_Icon == 3) replay_TimeScale = 3.0;
  }
  return 0;
}
