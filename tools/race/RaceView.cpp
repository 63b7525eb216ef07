// The race viewer's scene: track, cars, cameras, lights, shadows and the
// frame.
#include "tools/race/RaceView.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "PC/Source/3DEngine/GeoDraw/GeoDraw.h"
#include "PC/Source/3DEngine/GeoDraw/GeoDraw2D.h"
#include "PC/Source/3DEngine/GeoEngine/GeoEngine.h"
#include "PC/Source/3DEngine/GeoPipeline/GeoPipeline.h"
#include "PC/Source/Draw/gfx_Objects.h"
#include "PC/Source/Draw/gfx_Track.h"
#include "PC/Source/Game/game_CarModels.h"
#include "PC/Source/Game/game_Race.h"
#include "Source/g_camera.h"
#include "Source/g_draw_effects.h"
#include "Source/g_gamelogic.h"
#include "Source/g_gamelogic_markers.h"
#include "Source/g_gamelogic_visibility.h"
#include "Source/g_main.h"
#include "Source/g_script.h"
#include "Source/g_view.h"
#include "tools/race/RaceRun.h"
#include "tools/race/RaceViewTrack.h"
#include "tools/view/ViewTrack.h"

namespace {

constexpr double kTickSeconds = 1.0 / 160.0;

// The body colours of the stand-in cars of cars without a model.
const uint32_t kColours[GAME_MAX_CARS] = {0xFFC8201C, 0xFF1C4CC0, 0xFFE8E8E0, 0xFFE0B010,
                                          0xFF208838, 0xFF202020, 0xFFB0B4BC, 0xFFD05010};

}  // namespace

struct RACEVIEW {
  RACERUN_SESSION* race = nullptr;
  RACEVIEW_OPTIONS options;
  RACEVIEW_TRACK track;
  uint32_t cars = 0;
  CAR_HANDLE_PC* models[GAME_MAX_CARS] = {};  // the car's own model, or none
  GE_HANDLE exterior[GAME_MAX_CARS] = {};     // the model's body, or the stand-in body
  GE_HANDLE interior[GAME_MAX_CARS] = {};
  uint32_t carModels = 0;
  CAMERA_STATE cameras[VIEW_RACE_VIEWS] = {};
  uint32_t modes[VIEW_RACE_VIEWS] = {};  // each view's mode
  const CAR* shown[VIEW_RACE_VIEWS] = {};  // the car each view showed last
  double owed = 0.0;  // seconds not yet run as ticks
  uint32_t ticks = 0;
};

namespace {

void End(RACEVIEW* v, bool raceRuns);

// A viewer that did not start ends while its race still runs on the
// track's files.
RACEVIEW* Fail(RACEVIEW* v, std::string* error, const std::string& what) {
  if (error) *error = what;
  End(v, true);
  return nullptr;
}

// The car's own model on its tyre set, or a stand-in body in its colour.
void LoadCar(RACEVIEW* v, uint32_t i) {
  const CAR& car = game_Globals.players[i];
  const CAR_DATA* data = car.physics.carData;
  const uint32_t index = data && main_Databases.cars ? uint32_t(data - main_Databases.cars) : 0;
  const TRACK_INFO* info = main_TrackGet(game_Globals.prefs.trackIndex);
  const uint32_t tyres = info && info->tyreType < GFX_TYRE_SETS ? info->tyreType : 0;
  CAR_HANDLE_PC* h = nullptr;
  if (data && gfx_CarLoadPlatform(&h, index, 0, tyres) && h && h->exterior) {
    v->models[i] = h;
    v->exterior[i] = h->exterior;
    v->interior[i] = h->interior;
    ++v->carModels;
    game_CarModelSet(i, h->exterior, h->deformed, GFX_CAR_LEVELS);
    gfx_CarPutWorldPlatform(&v->track.world, &v->models[i]);
    return;
  }
  if (h) gfx_CarFreePlatform(&h);
  v->exterior[i] = view_StandInCar(kColours[i % GAME_MAX_CARS]);
  if (v->exterior[i]) ge_ObjectPutWorld(v->exterior[i], v->track.world);
}

// The engine objects follow the physics: the body, and the wheels of a
// model that has them.
void PlaceCars(RACEVIEW* v) {
  for (uint32_t i = 0; i < v->cars; ++i) {
    const CAR_PHYSICS& p = game_Globals.players[i].physics;
    if (!v->exterior[i] || !p.body.matrix) continue;
    if (!v->models[i]) {
      ge_ObjectSetMatrix(v->exterior[i], &p.body.matrix->right[0]);
      continue;
    }
    GE_MATRIX* m[5] = {};
    game_CarMatricesGetPlatform(v->exterior[i], m);
    if (m[0]) *m[0] = *p.body.matrix;
    for (uint32_t w = 0; w < 4; ++w)
      if (m[1 + w] && p.wheels[w].matrix) *m[1 + w] = *p.wheels[w].matrix;
  }
}

// Each car's light slot from the light map under its wheels, and its
// shadow queued for the next 3D pass when a view draws it.
void LightAndShadows(RACEVIEW* v) {
  for (uint32_t i = 0; i < v->cars; ++i)
    if (v->exterior[i]) ge_ObjectSetViewport(v->exterior[i], i);
  for (uint32_t i = 0; i < v->cars; ++i) {
    const CAR& car = game_Globals.players[i];
    const uint32_t before = camera_LightSlotSet(i);
    camera_CarLightUpdate(v->track.lights, wcol_TrackMap, car.physics.carData, &car.physics);
    camera_LightSlotSet(before);
    bool drawn = false;
    for (uint32_t k = 0; k < v->options.views; ++k) {
      const CAMERA_STATE& s = v->cameras[k];
      drawn = drawn || game_ShadowDrawn(car.flags, v->shown[k] == &car, s.effectiveMode, int32_t(s.subMode));
    }
    if (drawn && i < QUEUED_POLYGON_SLOTS && wcol_TrackMap && car.physics.carData) {
      const int32_t n = camera_CarShadowBuild(wcol_TrackMap, car.physics.carData, &car.physics,
                                              game_PolygonSlots[i].point);
      if (n > 0) game_PolygonQueuePlatform(i, uint32_t(n));
    }
  }
}

void UpdateCameras(RACEVIEW* v, float step, uint32_t clock) {
  // The views show the cars' bodies unless an in-car mode lowers them.
  for (uint32_t i = 0; i < v->cars; ++i)
    for (uint8_t& code : game_Globals.players[i].displayPerView) code = CAR_SHOW_EXTERIOR;
  for (uint32_t k = 0; k < v->options.views; ++k) {
    CAMERA_STATE& s = v->cameras[k];
    const uint32_t mode = v->modes[k];
    if (s.effectiveMode != mode) s.reset = 1;
    s.mode = s.effectiveMode = mode;
    // The view's player watches a car (its own unless it chose another).
    const CAR* owner = s.followed;
    CAR* car = owner && owner->watchedCar < v->cars ? &game_Globals.players[owner->watchedCar] : nullptr;
    if (car != v->shown[k]) s.reset = 1;
    v->shown[k] = car;
    // Spectating: the track-side view that covers the car, and its kind.
    if (mode == CAMERA_MODE_SPECTATE) {
      const uint32_t kind = camera_SpectateViewFind(&s);
      if (kind != s.subMode) s.reset = 1;
      s.subMode = kind;
    }
    camera_UpdateState(&s, car, k, v->options.views, clock, step);
  }
  for (uint32_t i = 0; i < v->cars; ++i)
    game_DisplayCodeApply(game_Globals.players[i].displayPerView[0], v->exterior[i], v->interior[i]);
}

}  // namespace

// All thirteen by number: the viewer also shows the modes the race picks
// itself (action, introduction, countdown, rear, goal), which the
// player's cycle leaves out.
uint32_t raceview_NextMode(uint32_t mode) { return mode + 1 < CAMERA_MODES ? mode + 1 : 0u; }

RACEVIEW* raceview_Begin(RACERUN_SESSION* race, uint32_t track, const RACEVIEW_OPTIONS& o,
                         std::string* error) {
  RACEVIEW* v = new RACEVIEW;
  v->race = race;
  v->options = o;
  for (uint32_t& mode : v->modes) mode = o.cameraMode < CAMERA_MODES ? o.cameraMode : uint32_t(CAMERA_MODE_NEAR);
  if (o.light >= LIGHT_VARIANT_COUNT) return Fail(v, error, "the light variant must be 0..3");
  if (o.views != 1 && o.views != 2 && o.views != 4) return Fail(v, error, "views must be 1, 2 or 4");
  if (!game_Globals.players) return Fail(v, error, "no race");
  v->cars = game_CarCount < GAME_MAX_CARS ? game_CarCount : uint32_t(GAME_MAX_CARS);
  if (o.views > v->cars) return Fail(v, error, "more views than cars");

  // What the player would have set: fog and fade on, the view distance
  // and lens at their defaults, the light variant of the event.
  PREFS& prefs = game_Globals.prefs;
  prefs.atmosphere = o.light;
  prefs.gfxFlags |= 0x3u | GFX_FLAG_SCENE;  // fade, fog and the track's scene
  if (!(prefs.viewDistance > 0.0f)) prefs.viewDistance = 1.0f;
  if (!(prefs.fieldOfView > 0.0f)) prefs.fieldOfView = 70.0f;
  game_Globals.viewCount = o.views;
  game_Globals.systemScreenWidth = uint16_t(o.width);
  game_Globals.systemScreenHeight = uint16_t(o.height);
  event_State.light = uint16_t(o.light);

  if (!raceview_TrackLoad(track, &v->track)) return Fail(v, error, "the track's world did not load");
  game_Globals.trackWorld = v->track.world;
  // The checkpoint flags in the track's world, where the race has put them
  // (a race not begun yet places them again on its grid).
  game_CheckpointFlagsPlatform();
  race_MarkersPlace();
  ge_Neighbours.camera_LightSlotSet = camera_LightSlotSet;
  ge_Neighbours.camera_LightAtPoint = camera_LightAtPoint;

  game_CarModelLinks(&game_RaceLinks);
  for (uint32_t i = 0; i < v->cars; ++i) LoadCar(v, i);
  PlaceCars(v);

  ge_SetScreenSize(o.width, o.height, 1.0f, 32);
  gd_SetFilterMode(5);
  GE_HANDLE handles[GD_MAX_VIEWS] = {};
  for (uint32_t k = 0; k < o.views; ++k) {
    if (!gfx_CameraCreatePlatform(&handles[k])) return Fail(v, error, "cannot create the cameras");
    v->cameras[k].camera = handles[k];
    v->cameras[k].followed = &game_Globals.players[k];
    game_Globals.players[k].watchedCar = uint8_t(k);
    v->cameras[k].reset = 1;
  }
  ge_CameraSelect(handles[0]);
  GD_VIEW views[GD_MAX_VIEWS];
  const bool laidOut = o.views == 1 ? gd_SetViews(0, nullptr) == 1
                                    : gd_LayoutViews(views, o.views, o.width, o.height, handles) &&
                                          gd_SetViews(o.views, views);
  if (!laidOut) return Fail(v, error, "cannot lay out the views");
  // The effects of the race's location and light; a race without them
  // still runs.
  if (o.effects && draw_EffectsInit()) draw_EffectsCarMaps(v->exterior, v->cars);
  return v;
}

void raceview_Follow(RACEVIEW* v, uint32_t view, CAR* owner) {
  if (view >= v->options.views) return;
  v->cameras[view].followed = owner;
  v->cameras[view].reset = 1;
}

void raceview_SetMode(RACEVIEW* v, uint32_t view, uint32_t mode) {
  if (view < v->options.views && mode < CAMERA_MODES) v->modes[view] = mode;
}

void raceview_Update(RACEVIEW* v, float seconds, uint32_t clock) {
  PlaceCars(v);
  gfx_SceneAnimatePlatform();  // the track scene by the race clock
  UpdateCameras(v, seconds, clock);
  LightAndShadows(v);
  // The effects follow view 0's camera; the 3D pass draws them again for
  // each further view.
  if (v->cameras[0].camera) ge_CameraSelect(v->cameras[0].camera);
  draw_EffectsUpdateCamera(clock, &v->cameras[0]);
}

int raceview_Draw3D(RACEVIEW* v) {
  ge_WorldSelect(v->track.world);
  return gd_Draw3D();
}

int raceview_Frame(RACEVIEW* v, double seconds) {
  if (!(seconds >= 0.0)) seconds = 0.0;
  v->owed += seconds;
  const uint32_t due = uint32_t(std::floor(v->owed / kTickSeconds + 1e-9));
  v->owed -= due * kTickSeconds;
  if (due && v->race) v->ticks += racerun_Ticks(v->race, due);
  raceview_Update(v, float(seconds), game_Globals.raceTime);
  if (!gd_BeginDraw()) return 0;
  raceview_Draw3D(v);
  gd_Draw2D();
  gd_EndDraw();
  gd_Flip();
  return 1;
}

uint32_t raceview_CycleCamera(RACEVIEW* v) {
  const uint32_t mode = raceview_NextMode(v->modes[0]);
  for (uint32_t& m : v->modes) m = mode;
  return mode;
}
uint32_t raceview_CameraMode(const RACEVIEW* v) { return v->modes[0]; }
uint32_t raceview_CameraHandle(const RACEVIEW* v, uint32_t k) {
  return v && k < v->options.views ? v->cameras[k].camera : 0u;
}
uint32_t raceview_Cars(const RACEVIEW* v) { return v->cars; }
uint32_t raceview_CarModels(const RACEVIEW* v) { return v->carModels; }
uint32_t raceview_Ticks(const RACEVIEW* v) { return v->ticks; }

void raceview_End(RACEVIEW* v) { End(v, false); }

namespace {

void End(RACEVIEW* v, bool raceRuns) {
  if (!v) return;
  draw_EffectsExit();
  gd_SetViews(0, nullptr);
  ge_Neighbours.camera_LightSlotSet = nullptr;
  ge_Neighbours.camera_LightAtPoint = nullptr;
  game_RaceLinks.modelVertices = nullptr;
  game_RaceLinks.modelDemolished = nullptr;
  game_RaceLinks.modelPlanes = nullptr;
  for (GAME_CAR_MODEL& m : game_CarModels) m = GAME_CAR_MODEL{};
  for (CAR_HANDLE_PC*& h : v->models)
    if (h) gfx_CarFreePlatform(&h);
  for (uint32_t k = 0; k < VIEW_RACE_VIEWS; ++k)
    if (v->cameras[k].camera) {
      GE_HANDLE c = v->cameras[k].camera;
      gfx_CameraDestroyPlatform(&c);
    }
  // The stand-in bodies and the flags go with the world's objects.
  game_CheckpointFlagsFreePlatform();
  if (v->track.world) {
    if (raceRuns) raceview_TrackFreeWorld(&v->track);
    else raceview_TrackFree(&v->track);
  }
  game_Globals.trackWorld = 0;
  delete v;
}

}  // namespace
