// The fades of a race: the picture from and to black, the race display
// sliding out and back, and the three replay overlays; the step that moves
// each level toward its target once per frame, and the display mode word
// that chooses the replay overlay.
#pragma once

#include <cstdint>

struct DRAW_FADE {
  float level;
  float target;
};

struct DRAW_FADES {
  DRAW_FADE screen;        // 0 black, 1 full picture
  float camera;            // level only: the attract cameras' own fade
  DRAW_FADE slide;         // 0 race display in place, 1 slid out
  DRAW_FADE resultsPanel;  // 0 shown, 1 hidden
  DRAW_FADE controlBar;
  DRAW_FADE replayDisplay;
  float second;            // the race event's second screen fade level
};
extern DRAW_FADES draw_Fades;

// Which replay overlay shows (0..3); 2 at program start.
extern uint32_t draw_DisplayMode;

// One level moved toward its target: by 4 dt (0.001 when that is 0),
// stopping at the target, clamped to 0..1.
float draw_FadeStep(float level, float target, double dt);
// Every level of the race one frame on; the screen fade moves a further
// 0.0001 when a step was too small to change it.
void draw_FadeUpdate(double dt);
// Alpha (0..255) of the black quad over the picture, or -1 when none is drawn.
int32_t draw_ScreenFadeAlpha();
// The overlay targets of display mode word m (0..3; others leave them).
void draw_DisplayModeSet(uint32_t mode);
// Program-start state.
void draw_FadesReset();
