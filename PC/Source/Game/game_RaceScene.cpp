// The race as the game program shows it.
#include "PC/Source/Game/game_RaceScene.h"

#include <cstring>

#include "PC/Source/3DEngine/DRender/DRender.h"
#include "PC/Source/3DEngine/GeoDraw/GeoDraw.h"
#include "PC/Source/3DEngine/GeoDraw/GeoDraw2D.h"
#include "PC/Source/3DEngine/GeoEngine/GeoEngine.h"
#include "PC/Source/Draw/Font.h"
#include "PC/Source/Draw/gfx.h"
#include "PC/Source/Draw/gfx_Objects.h"
#include "PC/Source/Draw/gfx_Track.h"
#include "PC/Source/Game/game.h"
#include "PC/Source/Game/game_CarModels.h"
#include "PC/Source/Game/game_Race.h"
#include "PC/Source/Game/game_RaceLoops.h"
#include "PC/Source/Game/game_RaceSound.h"
#include "PC/Source/Geo/WorldCollision.h"
#include "PC/Source/Input/forcefeedback.h"
#include "PC/Source/Main/_Windows.h"
#include "PC/Source/Main/main_CdMusic.h"
#include "PC/Source/Main/main_Databases.h"
#include "Source/g_Log.h"
#include "Source/g_camera.h"
#include "Source/g_draw_effects.h"
#include "Source/g_draw_fade.h"
#include "Source/g_draw_text.h"
#include "Source/g_draw_volume.h"
#include "Source/g_font.h"
#include "PC/Source/3DEngine/GeoPipeline/GeoPipeline.h"
#include "Source/g_draw_hud.h"
#include "Source/g_draw_race.h"
#include "Source/g_draw_racemenu.h"
#include "Source/g_draw_screens.h"
#include "Source/g_gamelogic.h"
#include "Source/g_gamelogic_cameras.h"
#include "Source/g_gamelogic_cues.h"
#include "Source/g_gamelogic_frame.h"
#include "Source/g_gamelogic_services.h"
#include "Source/g_gamelogic_sound.h"
#include "Source/g_gamelogic_visibility.h"
#include "Source/g_input.h"
#include "Source/g_main.h"
#include "Source/g_menu.h"
#include "Source/g_menu_select.h"
#include "PC/Source/Basic/Timer.h"
#include "Source/g_replay.h"
#include "Source/g_replay_keys.h"
#include "Source/g_script.h"
#include "Source/g_view.h"

uint32_t game_RaceFrames, game_RaceMenuFrames;

namespace {

// What the race loaded for display.
struct RACE_SCENE {
  GE_HANDLE world = 0;
  uint32_t* handleArray = nullptr;  // the car handles (game_Globals.carHandles)
  uint32_t cars = 0;
  GE_HANDLE cameras[GAME_VIEW_COUNT] = {};
  CAR* owners[GAME_VIEW_COUNT] = {};
  uint32_t views = 0;
  bool twoD = false;
  bool effects = false;
  bool replayEnded = false;  // the playback's recording has no more input
  INPUT_STATE* playbackKeys = nullptr;  // the input the playback keys read, while the race set it
};
RACE_SCENE g_scene;

CAR_HANDLE_PC** Handles() { return game_Globals.carHandles; }

int TrackLoad(uint32_t index) {
  PREFS& prefs = game_Globals.prefs;
  prefs.atmosphere = event_State.light < LIGHT_VARIANT_COUNT ? event_State.light : 0u;
  if (!(prefs.viewDistance > 0.0f)) prefs.viewDistance = 1.0f;
  if (!(prefs.fieldOfView > 0.0f)) prefs.fieldOfView = 70.0f;
  if (!gfx_TrackLoadPlatform(&g_scene.world, index)) {
    LOG_CALLED_BY();
    return 0;
  }
  game_Globals.trackWorld = g_scene.world;
  ge_Neighbours.camera_LightSlotSet = camera_LightSlotSet;
  ge_Neighbours.camera_LightAtPoint = camera_LightAtPoint;
  return 1;
}

void TrackFree() {
  ge_Neighbours.camera_LightSlotSet = nullptr;
  ge_Neighbours.camera_LightAtPoint = nullptr;
  if (g_scene.world) gfx_TrackFreePlatform(&g_scene.world);
  g_scene.world = 0;
  game_Globals.trackWorld = 0;
}

// Car i's model on the track's tyres, put into the world; its handle in
// the race's handle array, its detail levels' damaged shapes for the
// model links.
int CarModelLoad(uint32_t i) {
  if (!Handles()) {
    uint32_t* array = nullptr;
    // 4-byte slots: a handle takes as many as a pointer needs.
    constexpr uint32_t kSlots = GAME_MAX_CARS * (sizeof(CAR_HANDLE_PC*) / sizeof(uint32_t));
    if (!game_ArrayAllocPlatform(&array, kSlots)) return 0;
    g_scene.handleArray = array;
    game_Globals.carHandles = reinterpret_cast<CAR_HANDLE_PC**>(array);
    game_CarModelLinks(&game_RaceLinks);
  }
  if (i >= GAME_MAX_CARS) return 0;
  const EVENT_DRIVER* d = event_RaceDriverGet(i);
  const uint32_t record = d ? d->car : 0u;
  const TRACK_INFO* info = main_TrackGet(game_Globals.prefs.trackIndex);
  const uint32_t tyres = info && info->tyreType < GFX_TYRE_SETS ? info->tyreType : 0u;
  const CAR_DATA* data = record < main_Databases.carCount ? &main_Databases.cars[record] : nullptr;
  const uint32_t colour = data && d && d->colour < data->colourCount ? d->colour : 0u;
  CAR_HANDLE_PC** slot = &Handles()[i];
  if (!gfx_CarLoadPlatform(slot, record, colour, tyres) || !*slot) {
    if (*slot) gfx_CarFreePlatform(slot);
    LOG_CALLED_BY();
    return 0;
  }
  CAR_HANDLE_PC* h = *slot;
  game_CarModelSet(i, h->exterior, h->deformed, GFX_CAR_LEVELS);
  gfx_CarPutWorldPlatform(&g_scene.world, slot);
  g_scene.cars = i + 1;
  return 1;
}

void CarModelsFree() {
  game_RaceLinks.modelVertices = nullptr;
  game_RaceLinks.modelDemolished = nullptr;
  game_RaceLinks.modelPlanes = nullptr;
  for (GAME_CAR_MODEL& m : game_CarModels) m = GAME_CAR_MODEL{};
  if (CAR_HANDLE_PC** handles = Handles())
    for (uint32_t i = 0; i < GAME_MAX_CARS; ++i)
      if (handles[i]) {
        if (g_scene.world) gfx_CarRemoveWorldPlatform(&g_scene.world, &handles[i]);
        gfx_CarFreePlatform(&handles[i]);
      }
  game_ArrayFreePlatform(g_scene.handleArray);
  g_scene.handleArray = nullptr;
  game_Globals.carHandles = nullptr;
  g_scene.cars = 0;
}

// The track's load made the device's textures afresh: the 2D layer and the
// fonts are made again, then the effects of the location and light.
int ResourcesInit() {
  if (!game_RaceTwoDStart()) return 0;
  gfx_SetTrackMap(event_State.location, event_State.track);
  game_CheckpointFlagsPlatform();
  g_scene.effects = draw_EffectsInit() != 0;
  if (g_scene.effects && Handles()) {
    GE_HANDLE exteriors[GAME_MAX_CARS] = {};
    for (uint32_t i = 0; i < g_scene.cars; ++i) exteriors[i] = Handles()[i] ? Handles()[i]->exterior : 0;
    draw_EffectsCarMaps(exteriors, g_scene.cars);
  }
  return 1;
}

void ResourcesFree() {
  game_CheckpointFlagsFreePlatform();
  if (g_scene.effects) draw_EffectsExit();
  g_scene.effects = false;
  game_RaceTwoDStop();
}

// One engine camera per view, the views laid out on the screen, each
// following its owner's car (the humans first).
int ViewsCreate() {
  const uint32_t views = game_Globals.viewCount ? game_Globals.viewCount : 1u;
  g_scene.views = views;
  // The 3D pass projects in display pixels; the views' 2D rectangles are on
  // the SystemScreen and carry their display rectangles.
  uint32_t displayW, displayH;
  view_DisplaySizePlatform(&displayW, &displayH);
  ge_SetScreenSize(displayW, displayH, 1.0f, 32);
  if (views == 1) {
    view_Init(&view_Race[0]);
  } else {
    for (uint32_t v = 0; v < views; ++v) view_Init(&view_Race[v]);
    if (views == 2) view_SetupTwoPlatform(view_Race);
    else view_SetupFourPlatform(view_Race);
  }
  for (uint32_t v = 0; v < views; ++v) {
    if (!gfx_CameraCreatePlatform(&g_scene.cameras[v])) {
      LOG_CALLED_BY();
      return 0;
    }
    game_Globals.views[v] = &view_Race[v];
  }
  ge_CameraSelect(g_scene.cameras[0]);
  GD_VIEW laid[GD_MAX_VIEWS];
  for (uint32_t v = 0; v < views; ++v) {
    const GAME_VIEW& r = view_Race[v];
    laid[v] = GD_VIEW{g_scene.cameras[v], r.pixelX, r.pixelY, r.pixelWidth, r.pixelHeight};
  }
  const bool ok = views == 1 ? gd_SetViews(0, nullptr) == 1 : gd_SetViews(views, laid) == 1;
  if (!ok) {
    LOG_ERROR("Cannot lay out the race's views", nullptr, nullptr);
    return 0;
  }
  game_ViewOwners(g_scene.owners, views);
  for (uint32_t v = 0; v < views; ++v) {
    CAMERA_STATE& camera = view_Race[v].camera;
    camera.camera = g_scene.cameras[v];
    camera.followed = g_scene.owners[v];
    camera.mode = camera_ModeValidate(CAMERA_MODE_NEAR);
    camera.reset = 1;
    draw_PaceNoteArrowsClear(&view_Race[v]);
  }
  game_ViewMarksReset();
  draw_MessagesInit();
  game_RaceFrames = game_RaceMenuFrames = 0;
  g_scene.replayEnded = false;
  return 1;
}

void ViewsFree() {
  if (g_scene.playbackKeys && game_Globals.menuInputRecord == g_scene.playbackKeys) game_Globals.menuInputRecord = nullptr;
  g_scene.playbackKeys = nullptr;
  gd_SetViews(0, nullptr);
  for (uint32_t v = 0; v < GAME_VIEW_COUNT; ++v) {
    if (g_scene.cameras[v]) gfx_CameraDestroyPlatform(&g_scene.cameras[v]);
    g_scene.cameras[v] = 0;
    g_scene.owners[v] = nullptr;
    game_Globals.views[v] = nullptr;
  }
  g_scene.views = 0;
}

// Force feedback for the humans whose layout asks for it, read from their cars.
void FfInit() {
  ff_SetCarReader(ff_RaceCarReader);
  ff_Init();
}
void FfShutdown() {
  ff_Shutdown();
  ff_SetCarReader(nullptr);
}

// The engine objects follow the physics: the bodies and the wheels.
void PlaceCars() {
  CAR_HANDLE_PC** handles = Handles();
  for (uint32_t i = 0; handles && i < g_scene.cars && i < game_CarCount; ++i) {
    const CAR_PHYSICS& p = game_Globals.players[i].physics;
    if (!handles[i] || !handles[i]->exterior || !p.body.matrix) continue;
    GE_MATRIX* m[5] = {};
    game_CarMatricesGetPlatform(handles[i]->exterior, m);
    if (m[0]) *m[0] = *p.body.matrix;
    for (uint32_t w = 0; w < 4; ++w)
      if (m[1 + w] && p.wheels[w].matrix) *m[1 + w] = *p.wheels[w].matrix;
    if (handles[i]->interior) ge_ObjectSetMatrix(handles[i]->interior, &p.body.matrix->right[0]);
  }
}

void ScreenFade() {
  const int32_t alpha = draw_ScreenFadeAlpha();
  if (alpha < 0) return;
  const uint8_t a = static_cast<uint8_t>(alpha);
  const GFX_COLOUR black[4] = {{0, 0, 0, a}, {0, 0, 0, a}, {0, 0, 0, a}, {0, 0, 0, a}};
  const GFX_RECT all{0, 0, static_cast<uint16_t>(game_Globals.systemScreenWidth),
                     static_cast<uint16_t>(game_Globals.systemScreenHeight)};
  gfx_PolygonTransGouraudDisplayPlatform(&all, black, 0);
}

// A playback reads the recorded input; once the recording ends, the race
// is left (not failed).
int PlayInput(INPUT_STATE* s) {
  if (!replay_PlayInput(s)) g_scene.replayEnded = true;
  return 1;
}
int32_t TickEnd() {
  if (!g_scene.replayEnded) return RACE_RESULT_NONE;
  g_scene.replayEnded = false;
  return RACE_RESULT_LEAVE;
}

// The effective frame routine of the hooks.
int RenderRace() { return game_FrameEnd(false); }
int RenderIntro() { return game_FrameEnd(true); }

// In a playback the recording drives the cars' race actions; the player's
// own buttons stay live on the first human's input, which the playback keys
// (and the pause) read as the menu's input record.
void PlaybackKeysInput() {
  INPUT_STATE* keys = nullptr;
  for (uint32_t i = 0; game_RaceMode == RACE_MODE_PLAYBACK && game_Globals.players && i < game_CarCount; ++i)
    if (game_Globals.players[i].controller == CAR_HUMAN) {
      keys = &game_Globals.players[i].input;
      break;
    }
  if (!keys && !g_scene.playbackKeys) return;
  if (game_Globals.menuInputRecord && game_Globals.menuInputRecord != g_scene.playbackKeys) return;  // another's
  game_Globals.menuInputRecord = keys;
  g_scene.playbackKeys = keys;
}

int ReadInput(uint32_t flags) {
  PlaybackKeysInput();
  return static_cast<int>(input_ReadAll(flags));
}
uint32_t AnyPressed(uint32_t button, CAR** car) { return input_AnyPressed(button, car); }
uint32_t MenuPressed(uint32_t button) {
  return game_Globals.menuInput ? input_ButtonPressed(game_Globals.menuInput, button) : 0;
}
void ClearInput() { input_ClearAll(); }
void RaceCues() { game_RaceCues(); }
void ViewVisibility() { game_ViewVisibility(); }
void Sfx(uint32_t sample) { game_SfxPlay(0, sample, event_State.volumeTargets[EVENT_VOLUME_SPEECH]); }

// The loops of the race event over the game's race frame.
int32_t MenuLoop(CAR* player, int continueAllowed) { return game_RaceMenuLoop(RenderRace, player, continueAllowed); }
int32_t PauseLoop() { return game_PauseLoop(RenderRace); }
int32_t OfferLoop(CAR* player) { return game_ReplayOfferLoop(RenderRace, player); }

}  // namespace

GAME_RACE_LOADER game_RaceLoaderGame() {
  GAME_RACE_LOADER l{};
  l.initPlatform = game_InitPlatform;
  l.trackLoad = TrackLoad;
  l.trackFree = TrackFree;
  l.audioTrackInit = game_RaceSoundTrackInit;
  l.audioCarInit = game_RaceSoundCarInit;
  l.audioFree = game_RaceSoundFree;
  l.carModelLoad = CarModelLoad;
  l.carModelsFree = CarModelsFree;
  l.resourcesInit = ResourcesInit;
  l.resourcesFree = ResourcesFree;
  l.viewsCreate = ViewsCreate;
  l.viewsFree = ViewsFree;
  l.ffInit = FfInit;
  l.ffShutdown = FfShutdown;
  return l;
}

GAME_RACE_HOOKS game_RaceHooksGame() {
  GAME_RACE_HOOKS h{};
  h.screenEnter = draw_ScreenEnter;
  h.screenLeave = [] { return menu_LeaveScreen(), 1; };
  h.readInput = ReadInput;
  h.applyControls = input_ApplyControls;
  h.anyPressed = AnyPressed;
  h.menuPressed = MenuPressed;
  h.clearInput = ClearInput;
  h.forceFeedbackFrame = input_ForceFeedbackFrame;
  h.renderViews = RenderRace;
  h.renderViewsPlain = RenderIntro;
  h.camerasUpdate = game_CamerasUpdate;
  h.viewVisibility = ViewVisibility;
  h.raceCues = RaceCues;
  h.soundFrame = game_SoundFrame;
  h.sfxPlay = Sfx;
  h.raceMenuLoop = MenuLoop;
  h.pauseLoop = PauseLoop;
  h.replayOfferLoop = OfferLoop;
  h.netMenuTick = game_NetMenuTick;
  h.tickEnd = TickEnd;
  h.musicVolume = [](float v) { main_SetCdMusicVolume(v); };
  h.musicPlay = [](int32_t track) { main_PlayCdMusic(track); };
  h.musicStop = [] { main_StopCdMusic(); };
  return h;
}

void game_RaceInputHooksInstall() {
  INPUT_GAME_HOOKS hooks = input_GameHooks();
  hooks.recordInput = replay_RecordInput;
  hooks.playInput = PlayInput;
  input_SetGameHooks(&hooks);
}

int game_RaceTwoDStart() {
  game_RaceTwoDStop();
  if (!game_RestartPlatform() || !font_InitPlatform()) {
    LOG_ERROR("The race's 2D layer did not start", nullptr, nullptr);
    return 0;
  }
  g_scene.twoD = true;
  for (uint32_t bank = 0; bank < FONT_BANKS; ++bank)
    if (!font_Load(bank)) {
      LOG_ERROR("Cannot load the race's fonts", nullptr, nullptr);
      return 0;
    }
  view_Activate(&view_Main);
  const bool texts = draw_RaceDisplayInit() != 0;
  view_Deactivate();
  if (!texts) LOG_ERROR("Cannot prepare the race display's texts", nullptr, nullptr);
  return texts ? 1 : 0;
}

void game_RaceTwoDStop() {
  if (!g_scene.twoD) return;
  g_scene.twoD = false;
  draw_RaceDisplayExit();
  for (uint32_t bank = 0; bank < FONT_BANKS; ++bank) font_Free(bank);
  font_ExitPlatform();
}

namespace {

// The read-out of the frame rate and of the first human's controls.
void ReadoutFill(DRAW_DEBUG_STATE* debug) {
  // The average counts from the first frame of the race's run.
  static double last = 0.0, first = 0.0;
  static uint32_t frames = 0;
  static uint32_t tick = 0;
  const double now = timer_Now();
  const double dt = last > 0.0 ? now - last : 0.0;
  if (first == 0.0 || game_Globals.tickCounter < tick) {
    first = now;
    frames = 0;
  }
  tick = game_Globals.tickCounter;
  last = now;
  ++frames;
  for (uint32_t i = 0; i < game_CarCount && game_Globals.players; ++i) {
    const CAR& car = game_Globals.players[i];
    if (car.controller != CAR_HUMAN) continue;
    debug->readout = car.input.value[INPUT_ACTION_READOUT] > INPUT_ACTION_ON;
    debug->wheel = 100.0f * car.physics.controls.steer;
    debug->throttle = 100.0f * car.physics.controls.throttle;
    debug->brakes = 100.0f * car.physics.controls.brake;
    break;
  }
  if (!debug->readout) return;
  debug->fps = dt > 0.0 ? float(1.0 / dt) : 0.0f;
  debug->averageFps = now > first ? float(double(frames) / (now - first)) : 0.0f;
}

}  // namespace

void game_RaceDisplay(GAME_VIEW* raceViews, CAR* const* owners, uint32_t views, bool intro) {
  GAME_VIEW* mainView = game_Globals.mainView ? game_Globals.mainView : &view_Main;
  if (game_RaceMode == RACE_MODE_DEMO) {
    draw_RavaCaption(mainView);
  } else if (game_RaceMode == RACE_MODE_PLAYBACK) {
    for (uint32_t v = 0; v < views; ++v) draw_CameraModeIcon(&raceViews[v], v, game_Globals.raceClock, true);
    draw_ReplayOverlay(mainView, replay_Icon, replay_TimeScale);
  } else {
    if (intro) draw_Standings(mainView);
    else draw_ProgressBar(mainView);
    for (uint32_t v = 0; v < views && !intro; ++v) {
      draw_RaceView(&raceViews[v], owners[v], raceViews[v].camera.effectiveMode);
      // The watched car passing a checkpoint: its split time's sound.
      const CAR* owner = owners[v];
      if (owner && owner->watchedCar < game_CarCount &&
          game_CheckpointCue(&game_ViewMarks[v], game_Globals.players[owner->watchedCar]))
        game_SfxPlay(0, RACE_SAMPLE_CHECKPOINT, 0.5f * event_State.volumeTargets[EVENT_VOLUME_SPEECH]);
    }
    draw_RaceOverlay(intro);
  }
  if (game_RaceMode != RACE_MODE_DEMO) {
    // The standings board while the standings key is held, the read-out
    // while its key is held.
    DRAW_DEBUG_STATE debug{};
    debug.standings = input_StandingsShown != 0;
    ReadoutFill(&debug);
    draw_HideDisplayFlag = input_StandingsShown;
    draw_DebugOverlay(mainView, debug);
  }
  // The page of a loop over the race, or a network client's pause page.
  if (const RACE_MENU* page = game_RaceMenuShown()) draw_InfoPanel(mainView, page);
  else if (const RACE_MENU* net = game_NetPausePage()) draw_InfoPanel(mainView, net);
  if (view_Active) view_Deactivate();
  ScreenFade();
}

int game_FrameEnd(bool intro) {
  // The scene: the cars' objects from their physics, the track's scene by
  // the race clock, the cars' shadows the views draw, the effects after
  // view 0's camera.
  PlaceCars();
  gfx_SceneAnimatePlatform();
  for (uint32_t v = 0; v < g_scene.views; ++v) game_ShadowsQueue(v);
  if (g_scene.cameras[0]) ge_CameraSelect(g_scene.cameras[0]);
  if (g_scene.effects) draw_EffectsUpdate(game_Globals.raceClock, view_Race, g_scene.views);
  if (g_scene.world) ge_WorldSelect(g_scene.world);
  game_RaceDisplay(view_Race, g_scene.owners, g_scene.views, intro);
  ++game_RaceFrames;
  if (game_RaceMenuShown()) ++game_RaceMenuFrames;
  return game_FrameEndPlatform();
}
