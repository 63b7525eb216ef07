// The cut-scene frame and its champagne.
#include "PC/Source/Draw/gfx_CutScene.h"

#include "PC/Source/3DEngine/GeoDraw/GeoDraw.h"
#include "PC/Source/3DEngine/GeoEngine/GeoEngine.h"
#include "PC/Source/3DEngine/pfx/pfx.h"
#include "PC/Source/Draw/SnapShot.h"
#include "PC/Source/Draw/fx.h"
#include "PC/Source/Draw/gfx_Objects.h"
#include "PC/Source/Game/game.h"
#include "Source/g_CutScenes.h"
#include "Source/g_main.h"
#include "Source/g_scene.h"

namespace {

// Plays one cut-scene frame and drives two particle emitters from the scene's clock and objects.
// Init builds a system, a particle and the emitters into g; the frame call then places an emitter
// on each of the first two bottles, takes the fade for the scene time and advances the particles
// before the flip and the 3D pass. The size and colour callbacks read the fade from g, so it is
// stored before the emitters are updated.
struct CHAMPAGNE {
  uint32_t system, particle, emitters[2];
  float previous;
  GFX_CHAMPAGNE_FADE fade;
};
CHAMPAGNE g{};

const FX_EMITTER_TEMPLATE kSpray{{0, 0, 0, 0, 0, 0, 0.1f, 0, 1.0f, 0, 0.12f, 1.0f, 0.12f}};

}  // namespace

// Both ends are exclusive, and the negated test also sends NaN to the all-zero result. At t = 7, f
// is 0.5, which gives speed 1, rate 35, alpha 0.5 and size 0.7.
GFX_CHAMPAGNE_FADE gfx_ChampagneFade(float t) {
  if (!(t > 1.0f && t < 14.0f)) return GFX_CHAMPAGNE_FADE{0, 0, 0, 0};
  const float f = t / 14.0f;
  return GFX_CHAMPAGNE_FADE{2.0f - 2.0f * f, 30.0f + 10.0f * (1.0f - f), 1.0f - f, 1.2f - f};
}

// Grows linearly from 0.08 to 0.24 times the fade's size as t goes from 0 to 1.
void gfx_ChampagneSize(float* x, float* y, float t, float) { *x = *y = (0.8f * t + 0.4f) * 0.2f * g.fade.size; }

void gfx_ChampagneColour(float* a, float* r, float* gr, float* b, float t, float) {
  *r = 1.0f, *gr = 1.0f, *b = 0.96f;
  // Rises over the first tenth, holds at 1 up to 0.5, then falls to 0 at t = 1; 0.05 and 0.75 both
  // give 0.5.
  const float alpha = t < 0.1f ? t * 10.0f : t < 0.5f ? 1.0f : (1.0f - t) * 2.0f;
  *a = alpha * g.fade.alpha;
}

float gfx_ChampagneStep(float t, float previous) {
  const float s = t - previous;
  // From 4.98 to 5.0 the step is 0.02, from 13 back to 0 it is 0, and a jump of half a second is
  // cut to 0.1.
  return !(s > 0.0f) ? 0.0f : s > 0.1f ? 0.1f : s;
}

uint32_t gfx_ChampagneInitPlatform() {
  // Without this, a second Init would overwrite the handles in g and lose the objects they name.
  gfx_ChampagneExitPlatform();
  g.previous = 0.0f;
  if (!pfx_Init()) return 1;  // the scene plays without champagne
  pfx_FrameBegin();
  if (!pfx_SystemCreate(&g.system)) return 1;
  pfx_SystemAddForce(g.system, "gravity", 0.0f, -1.0f, 0.0f, 4.5f);
  if (!pfx_ParticleCreate(&g.particle)) return 1;
  pfx_ParticleSetType(g.particle, 1);
  if (pfx_ParticleSetTexture(g.particle, "data\\fx\\champagne.tga", 1.0f)) {
    pfx_ParticleSetLife(g.particle, 0.8f, 0.0f);
    pfx_ParticleSetReserved(g.particle, 1.0f);
    pfx_ParticleSetRateScale(g.particle, 1.0f);
    pfx_ParticleSetColour(g.particle, 1.0f, 1.0f, 1.0f);
    pfx_ParticleSetInheritVelocity(g.particle, 0.0f);
    pfx_ParticleSetDamping(g.particle, 0.0f);
    pfx_ParticleSetSpin(g.particle, 0.3f);
    pfx_ParticleSetDepthBias(g.particle, 0.1f);
    pfx_ParticleSetDepthBiasWeight(g.particle, 1.0f);
    pfx_ParticleSetSizeFunction(g.particle, gfx_ChampagneSize);
    pfx_ParticleSetColourFunction(g.particle, gfx_ChampagneColour);
  }
  for (uint32_t& e : g.emitters) fx_EmitterFromTemplate(&e, 100, &kSpray, g.particle, g.system);
  return 1;
}

uint32_t gfx_ChampagneExitPlatform() {
  // Emitters go first, since they were made from the particle and the system deleted below.
  for (uint32_t& e : g.emitters)
    if (e) pfx_EmitterDelete(&e);
  if (g.particle) pfx_ParticleDelete(&g.particle);
  if (g.system) pfx_SystemDelete(&g.system);
  g = CHAMPAGNE{};
  pfx_FrameBegin();
  return 1;
}

uint32_t gfx_CutSceneDrawPlatform() {
  SCENE_ANIM* scene = const_cast<SCENE_ANIM*>(cutscene_SceneGet());
  bool active[2] = {false, false};
  float t = 0.0f;
  if (scene) {
    uint32_t bottles = 0;
    for (uint32_t n = scene_ObjectIDFirst(scene); n && bottles < 2; n = scene_ObjectIDNext(scene)) {
      if (n != GFX_CHAMPAGNE_BOTTLE) continue;
      if (const float* m = scene_ObjectMatrixGet(scene)) {
        GE_MATRIX frame;
        for (int k = 0; k < 3; ++k)
          frame.right[k] = m[k], frame.up[k] = m[3 + k], frame.forward[k] = m[6 + k], frame.position[k] = m[9 + k];
        pfx_EmitterSetMatrix(g.emitters[bottles], &frame);
        active[bottles] = g.emitters[bottles] != 0;
      }
      // Counted even when no matrix was found, so the second bottle keeps the second emitter.
      ++bottles;
    }
    t = scene_TimeGet(scene);
  }
  const float step = gfx_ChampagneStep(t, g.previous);
  g.previous = t;
  g.fade = gfx_ChampagneFade(t);
  pfx_FrameBegin();
  pfx_FrameSetCamera();
  for (uint32_t k = 0; k < 2; ++k) {
    if (!g.emitters[k]) continue;
    pfx_EmitterSetSpeed(g.emitters[k], g.fade.speed);
    pfx_EmitterSetRate(g.emitters[k], g.fade.rate);
    // An emitter without a bottle this frame still gets its speed and rate but is not advanced.
    if (active[k]) pfx_EmitterUpdateHandle(g.emitters[k], PFX_UPDATE_BOTH, step);
  }
  // The 3D pass projects in display pixels, whatever the SystemScreen.
  uint32_t displayW, displayH;
  view_DisplaySizePlatform(&displayW, &displayH);
  ge_SetScreenSize(displayW, displayH, 1.0f, 0x10);
  if (gd_Flip()) {
    snapshot_FrameAfterFlip(game_Globals.frameSaveName, game_Globals.frameScale, game_Globals.frameMixCount,
                            game_RunSettings.watermark);
    if (gd_BeginDraw()) {
      // Converting a float outside the range of uint8_t is undefined, so the value is held to
      // 0..255 first; NaN becomes 0.
      auto byte = [](float v) { return uint8_t(!(v > 0.0f) ? 0.0f : v > 255.0f ? 255.0f : v); };
      gd_ClearBack(byte(gfx_ClearColour.r), byte(gfx_ClearColour.g), byte(gfx_ClearColour.b), 1);
      gd_Draw3DFrontEnd();
      gd_EndDraw();
    }
  }
  return 1;
}
