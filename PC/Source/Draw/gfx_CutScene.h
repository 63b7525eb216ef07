// The cut-scene frame and its champagne: two particle emitters that follow
// the scene's bottles (objects numbered 912) and spray from 1 s to 14 s of
// the scene, fading out as they go.
#pragma once

#include <cstdint>

enum : uint32_t { GFX_CHAMPAGNE_BOTTLE = 912u };

uint32_t gfx_ChampagneInitPlatform();
uint32_t gfx_ChampagneExitPlatform();
// One frame of the scene being played (cutscene_SceneGet). 1.
uint32_t gfx_CutSceneDrawPlatform();

// The spray at scene time t: emitter speed and rate, alpha and size fades.
struct GFX_CHAMPAGNE_FADE {
  float speed, rate, alpha, size;
};
GFX_CHAMPAGNE_FADE gfx_ChampagneFade(float t);
void gfx_ChampagneSize(float* x, float* y, float t, float v);
void gfx_ChampagneColour(float* a, float* r, float* g, float* b, float t, float v);
// The step from the previous scene time to t: a scene that wrapped, or a
// first frame, never steps back or by more than 0.1 s.
float gfx_ChampagneStep(float t, float previous);
