// Fade levels and their per-frame step.
#include "Source/g_draw_fade.h"

#include <initializer_list>

// Moves each fade's level toward its target and turns the picture's fade into the opacity of a
// black quad. Other code sets the targets, draw_DisplayModeSet those of the three replay overlays,
// and draw_FadeUpdate then steps the levels once per frame. The camera and second levels have no
// target and are not stepped here.
DRAW_FADES draw_Fades = {{1, 1}, 1, {0, 0}, {1, 1}, {1, 1}, {1, 1}, 1};
uint32_t draw_DisplayMode = 2;

namespace {
float Clamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

float Toward(float level, float target, float step) {
  if (level < target) {
    level += step;
    if (level > target) level = target;
  } else if (level > target) {
    level -= step;
    if (level < target) level = target;
  }
  return level;
}
}  // namespace

float draw_FadeStep(float level, float target, double dt) {
  float step = static_cast<float>(4.0 * dt);
  if (step == 0.0f) step = 0.001f;
  return Clamp01(Toward(level, target, step));
}

void draw_FadeUpdate(double dt) {
  DRAW_FADE& s = draw_Fades.screen;
  float next = draw_FadeStep(s.level, s.target, dt);
  // Close to 1 a tiny step can be lost in float rounding, which would leave the fade stuck short
  // of its target; this larger step gets it moving again.
  if (next != s.target && next == s.level) next = Clamp01(Toward(next, s.target, 0.0001f));
  s.level = next;
  for (DRAW_FADE* f : {&draw_Fades.slide, &draw_Fades.resultsPanel, &draw_Fades.controlBar,
                       &draw_Fades.replayDisplay})
    f->level = draw_FadeStep(f->level, f->target, dt);
}

int32_t draw_ScreenFadeAlpha() {
  const float f = draw_Fades.screen.level < draw_Fades.camera ? draw_Fades.screen.level
                                                               : draw_Fades.camera;
  // The darker of the two levels decides. Above 0.95 no quad is drawn, so the weakest one drawn
  // has alpha 255 - 242 = 13.
  if (f > 0.95f) return -1;
  return 255 - static_cast<int32_t>(Clamp01(f) * 255.0f);
}

void draw_DisplayModeSet(uint32_t mode) {
  static const float kTargets[4][3] = {{0, 1, 1}, {1, 0, 1}, {1, 1, 1}, {1, 1, 0}};
  if (mode > 3) return;
  draw_DisplayMode = mode;
  draw_Fades.resultsPanel.target = kTargets[mode][0];
  draw_Fades.controlBar.target = kTargets[mode][1];
  draw_Fades.replayDisplay.target = kTargets[mode][2];
}

void draw_FadesReset() {
  draw_Fades = DRAW_FADES{{1, 1}, 1, {0, 0}, {1, 1}, {1, 1}, {1, 1}, 1};
  draw_DisplayMode = 2;
}
