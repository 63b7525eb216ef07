// The cut-scene player. The release walks the scene's objects once and
// reads each one's number and handle together, so every object's sound
// and the car are released exactly once; the scene is cleared on every
// exit so that nobody reads it after its file is freed. Each object other
// than the car plays its sound 500 + n through the game audio, which
// plays the numbers of its remap table and ignores the others.
#include "Source/g_CutScenes.h"

#include "PC/Source/3DEngine/GeoDraw/GeoDraw.h"
#include "PC/Source/3DEngine/GeoEngine/GeoEngine.h"
#include "PC/Source/Basic/Timer.h"
#include "PC/Source/Draw/gfx_CutScene.h"
#include "PC/Source/Draw/gfx_Objects.h"
#include "PC/Source/Game/game_Race.h"
#include "PC/Source/Input/InputState.h"
#include "PC/Source/Main/main_Databases.h"
#include "PC/Source/Main/main_Files.h"
#include "Source/g_Log.h"
#include "Source/g_audio.h"
#include "Source/g_audio_update.h"
#include "Source/g_gamelogic_comments.h"
#include "Source/g_input.h"
#include "Source/g_main.h"
#include "Source/g_scene.h"
#include "Source/g_script.h"

namespace {

SCENE_ANIM* g_scene = nullptr;

void* load(uint32_t n, uint32_t* size) { return game_SceneLoadPlatform(n, size); }
void release(void* image) { file_Free(image); }
int skip() {
  const INPUT_STATE* in = game_Globals.menuInput;
  return in && in->value[28] > 0x20000000u;
}
int quit() { return (game_Globals.flags & GAME_FLAG_QUIT) != 0; }
// The game's frame: the clock's step, then the devices read into the menu
// input, whose select action skips the scene (a failed read sets the quit
// flag).
int frame(double* seconds, uint32_t* ticks) {
  const int ok = time_FrameStepGet(seconds, ticks);
  input_ReadAll(0);
  return ok;
}

// One cut-scene frame: the scene's world from its camera, with the
// champagne, presented (and saved while frames are being saved).
void draw(GE_HANDLE world, GE_HANDLE camera, float) {
  ge_WorldSelect(world);
  ge_CameraSelect(camera);
  gfx_CutSceneDrawPlatform();
}

const CUTSCENE_HOOKS kDefaults{load, release, frame, skip, quit, draw};

// The race's sound services over the game audio, for a scene played while
// no race has set its own.
void sfxPlay(void*, uint32_t sample, float volume, float pitch, const float* position) {
  if (sample <= 0xFFFFu) audio_SfxPlay(0, uint16_t(sample), volume, pitch, position);
}
int objectMatrix(void*, uint32_t object, float m[12]) {
  GE_HANDLE o = object;
  GE_MATRIX* matrix = nullptr;
  if (!gfx_ObjectGetMatrixPlatform(&o, &matrix) || !matrix) return 0;
  for (int k = 0; k < 3; ++k)
    m[k] = matrix->right[k], m[3 + k] = matrix->up[k], m[6 + k] = matrix->forward[k], m[9 + k] = matrix->position[k];
  return 1;
}
void sampleUnload(void*, uint32_t sample) { audio_SampleUnloadById(sample); }
const RACE_SOUND_HOOKS kSoundHooks{nullptr, sfxPlay, objectMatrix, sampleUnload};
CUTSCENE_HOOKS g_hooks = kDefaults;

struct PLAY {
  void* image = nullptr;
  GE_HANDLE world = 0, camera = 0;
  CAR_HANDLE_PC* car = nullptr;
};

uint8_t clampColour(float v) { return uint8_t(!(v > 0.0f) ? 0.0f : v > 255.0f ? 255.0f : v); }

// Everything the play made, in reverse: the car (its objects leave the
// world), the camera, the world with the objects, the file; the scene is
// none afterwards.
void releaseAll(PLAY* p) {
  gfx_ChampagneExitPlatform();
  if (g_scene)
    for (uint32_t number = scene_ObjectIDFirst(g_scene); number; number = scene_ObjectIDNext(g_scene))
      if (number != CUTSCENE_CAR) audio_SampleUnloadById(RACE_OBJECT_SAMPLE_BASE + number);
  if (p->car) gfx_CarFreePlatform(&p->car);
  if (p->camera) gfx_CameraDestroyPlatform(&p->camera);
  if (p->world) gfx_WorldDestroyPlatform(&p->world);
  if (g_scene) scene_Free(g_scene);
  g_scene = nullptr;
  if (p->image) g_hooks.release(p->image);
  p->image = nullptr;
}

int32_t fail(PLAY* p, int32_t result) {
  LOG_CALLED_BY();
  releaseAll(p);
  return result;
}

int32_t setUp(PLAY* p, uint32_t n) {
  uint32_t size = 0;
  p->image = g_hooks.load(n, &size);
  if (!p->image) return fail(p, -1);
  g_scene = scene_Init(p->image, size);
  if (!g_scene) return fail(p, -1);
  if (!gfx_WorldCreatePlatform(&p->world)) return fail(p, -1);
  if (!gfx_CameraCreatePlatform(&p->camera)) return fail(p, -2);
  gfx_CameraSetFOVPlatform(&p->camera, 80.0f);
  for (uint32_t number = scene_ObjectIDFirst(g_scene); number; number = scene_ObjectIDNext(g_scene)) {
    uint32_t handle = 0;
    if (number == CUTSCENE_CAR) {
      const EVENT_DRIVER* d = event_State.slots[0];
      if (p->car || !gfx_CarLoadPlatform(&p->car, d ? d->car : 0u, d ? d->colour : 0u, 0) || !p->car ||
          !cutscene_CarWheelsPlace(&p->car, main_CarGet(d ? d->car : 0u)) ||
          !gfx_CarPutWorldPlatform(&p->world, &p->car))
        return fail(p, -2);
      handle = p->car->exterior;
    } else {
      GE_HANDLE o = 0;
      if (!gfx_ObjectLoadPlatform(&o, number) || !gfx_ObjectPutWorldPlatform(&o)) return fail(p, -2);
      audio_SampleLoadById(RACE_OBJECT_SAMPLE_BASE + number);
      handle = o;
    }
    scene_ObjectHandleSet(g_scene, handle);
    race_ObjectSoundPlay(number, number == CUTSCENE_CAR ? 0u : handle);
  }
  for (int more = scene_LightFirst(g_scene); more; more = scene_LightNext(g_scene)) {
    const uint32_t type = scene_LightTypeGet(g_scene);
    const float level = scene_LightLevelGet(g_scene);
    if (!gfx_WorldSetLightPlatform(type, level, level, level)) return fail(p, -2);
    if (const float* m = scene_LightMatrixGet(g_scene)) {
      GE_MATRIX frame;
      for (int k = 0; k < 3; ++k)
        frame.right[k] = m[k], frame.up[k] = m[3 + k], frame.forward[k] = m[6 + k], frame.position[k] = m[9 + k];
      gfx_WorldSetSunDirPlatform(type, &frame);
    }
  }
  gfx_CameraSetFarClipPlatform(&p->camera, scene_FarClipGet(g_scene));
  gfx_FogSetEndPlatform(scene_FogEndGet(g_scene));
  gfx_FogSetStartPlatform(scene_FogStartGet(g_scene));
  float r = 0, g = 0, b = 0;
  scene_FogColourGet(g_scene, &r, &g, &b);
  gfx_FogSetColourPlatform(clampColour(r * 255.0f), clampColour(g * 255.0f), clampColour(b * 255.0f));
  scene_ClearColourGet(g_scene, &r, &g, &b);
  gfx_SetClearColourPlatform(clampColour(r * 255.0f), clampColour(g * 255.0f), clampColour(b * 255.0f));
  return 0;
}

}  // namespace

int cutscene_CarWheelsPlace(CAR_HANDLE_PC** car, const CAR_DATA* data) {
  GE_HANDLE body = 0;
  if (!data || !gfx_CarGetObjectPlatform(car, 0, &body) || !body) return 0;
  // The body's axes stay as the caller (the scene, the menus) sets them.
  float m[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, data->wheelPoint[0][1] + 0.17f, 0};
  if (!gfx_CarSetMatrixPlatform(car, m)) return 0;
  GE_HANDLE wheel = 0;
  if (!gfx_ObjectGetFirstChildPlatform(&body, &wheel)) return 0;
  for (uint32_t w = 0; w < 4; ++w) {
    if (w && !gfx_ObjectGetNextSiblingPlatform(&wheel, &wheel)) return 0;
    const float turned = w == 0 || w == 3 ? -1.0f : 1.0f;
    const float* mount = data->wheelPoint[w];
    const float rest = 0.8f * data->axleValue[w < 2 ? 0 : 1];
    const float rows[12] = {turned, 0, 0, 0, 1, 0, 0, 0, turned, mount[0], mount[1] - rest, mount[2]};
    if (!gfx_ObjectSetMatrixPlatform(&wheel, rows)) return 0;
  }
  return 1;
}

void cutscene_SetHooks(const CUTSCENE_HOOKS* hooks) {
  g_hooks = hooks ? *hooks : kDefaults;
  // A hook not given is the game's own.
  if (!g_hooks.load) g_hooks.load = kDefaults.load;
  if (!g_hooks.release) g_hooks.release = kDefaults.release;
  if (!g_hooks.frameStep) g_hooks.frameStep = kDefaults.frameStep;
  if (!g_hooks.skip) g_hooks.skip = kDefaults.skip;
  if (!g_hooks.quit) g_hooks.quit = kDefaults.quit;
  if (!g_hooks.draw) g_hooks.draw = kDefaults.draw;
}

const SCENE_ANIM* cutscene_SceneGet() { return g_scene; }

int32_t cutscene_Play(uint32_t n, uint32_t flags) {
  PLAY p;
  const RACE_SOUND_HOOKS savedHooks = race_SoundHooks;
  if (!race_SoundHooks.sfxPlay) race_SoundHooks = kSoundHooks;
  if (const int32_t r = setUp(&p, n)) {
    race_SoundHooks = savedHooks;
    return r;
  }
  gfx_ChampagneInitPlatform();
  if (flags & CUTSCENE_LOOP) flags |= CUTSCENE_SKIPPABLE;
  const float length = scene_LengthGet(g_scene);
  double seconds = 0.0;
  uint32_t ticks = 0, clock = 0;
  // The loading time is not played.
  g_hooks.frameStep(&seconds, &ticks);
  g_hooks.frameStep(&seconds, &ticks);
  int32_t result = 0;
  float time = 0.0f;
  bool released = false;
  while (time < length) {
    // A clock that cannot be read ends the play as a failure, not as a
    // scene that ran to its end.
    if (!g_hooks.frameStep(&seconds, &ticks)) {
      result = -1;
      break;
    }
    clock += ticks;
    audio_Update(clock, float(seconds), nullptr, 0, nullptr, nullptr);
    if (g_hooks.quit()) {
      result = 1;
      break;
    }
    // A select still held from the screen before (the press that left it)
    // does not skip the scene: only a press after it has been let go.
    const bool held = (flags & CUTSCENE_SKIPPABLE) && g_hooks.skip();
    if (held && released) {
      result = 1;
      break;
    }
    released = released || !held;
    time = float(clock) * 0.0001f;
    scene_TimeSet(g_scene, time);
    for (uint32_t h = scene_ObjectHandleFirst(g_scene); h; h = scene_ObjectHandleNext(g_scene)) {
      const float* m = scene_ObjectMatrixGet(g_scene);
      if (!m) continue;
      if (p.car && h == p.car->exterior) gfx_CarSetMatrixPlatform(&p.car, m);
      else {
        GE_HANDLE o = h;
        gfx_ObjectSetMatrixPlatform(&o, m);
      }
    }
    if (const float* root = scene_RootMatrixGet(g_scene)) gfx_CameraSetMatrixPlatform(&p.camera, root);
    g_hooks.draw(p.world, p.camera, float(seconds));
    if ((flags & CUTSCENE_LOOP) && time >= length) time = 0.0f, clock = 0;
  }
  audio_SfxStopAll();
  releaseAll(&p);
  race_SoundHooks = savedHooks;
  return result;
}
