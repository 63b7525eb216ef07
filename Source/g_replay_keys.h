// The keys with which the player watches a playback: the overlay cycle of
// the display mode word, the control bar's icons (menu, restart, pause,
// fast forward, camera, car), slow and fast playback.
#pragma once

#include <cstdint>

enum : uint32_t {
  REPLAY_BUTTON_LEFT = 24,   // previous icon; restart in the overlay modes
  REPLAY_BUTTON_RIGHT = 25,  // next icon; fast while held
  REPLAY_BUTTON_MODE_PREVIOUS = 26,
  REPLAY_BUTTON_MODE_NEXT = 27,
  REPLAY_BUTTON_SELECT = 28,
  REPLAY_BUTTON_MENU = 29
};
enum : uint32_t { REPLAY_CUE_MOVE = 5, REPLAY_CUE_CHANGE = 3 };

// The playback time scale (1.0, 0.5 paused on the pause icon, 3.0 fast),
// handed to the game clock with time_SetTimeScale.
extern double replay_TimeScale;
// The control bar's current icon (0..5).
extern uint32_t replay_Icon;

struct REPLAY_KEY_HOOKS {
  void (*cue)(uint32_t cue);  // the menu sound cues
  void (*cameraNext)();       // every view's camera to the next allowed mode
};
void replay_KeyHooksSet(const REPLAY_KEY_HOOKS* hooks);

// Once per tick of a playback (and per frame of its pause): 0, 4 (watch
// again), 5 (in-race menu) or 7 (pause while held).
int32_t replay_ViewKeys();
