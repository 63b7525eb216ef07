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
  const RACE_MENU* menuPage = nullptr;  // the in-race menu's page while it is open
  bool replayEnded = false;  // the playback's recording has no more input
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
  if (i < GAME_CAR_MODELS) {
    GAME_CAR_MODEL& m = game_CarModels[i];
    m.exterior = h->exterior;
    for (uint32_t l = 0; l < GAME_CAR_MODEL_LEVELS && l < GFX_CAR_LEVELS; ++l) {
      float* points = nullptr;
      uint32_t count = 0;
      if (h->deformed[l] && ge_ObjectGetLODVertices(&points, &count, h->exterior, l)) {
        m.demolished[l] = h->deformed[l];
        m.demolishedCount[l] = count;
      }
    }
  }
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

// The race display of the frame, queued for the 2D pass.
void Display(bool intro) {
  GAME_VIEW* mainView = game_Globals.mainView ? game_Globals.mainView : &view_Main;
  const uint32_t views = g_scene.views;
  if (game_RaceMode == RACE_MODE_DEMO) {
    draw_RavaCaption(mainView);
  } else if (game_RaceMode == RACE_MODE_PLAYBACK) {
    for (uint32_t v = 0; v < views; ++v) draw_CameraModeIcon(&view_Race[v], v, game_Globals.raceClock, true);
    draw_ReplayOverlay(mainView, replay_Icon, replay_TimeScale);
  } else {
    if (intro) draw_Standings(mainView);
    else draw_ProgressBar(mainView);
    for (uint32_t v = 0; v < views && !intro; ++v) {
      draw_RaceView(&view_Race[v], g_scene.owners[v], view_Race[v].camera.effectiveMode);
      // The watched car passing a checkpoint: its split time's sound.
      const CAR* owner = g_scene.owners[v];
      if (owner && owner->watchedCar < game_CarCount &&
          game_CheckpointCue(&game_ViewMarks[v], game_Globals.players[owner->watchedCar]))
        game_SfxPlay(0, RACE_SAMPLE_CHECKPOINT, 0.5f * event_State.volumeTargets[EVENT_VOLUME_SPEECH]);
    }
    draw_RaceOverlay(intro);
  }
  if (game_RaceMode != RACE_MODE_DEMO) {
    // The standings board while the standings key is held.
    DRAW_DEBUG_STATE debug{};
    debug.standings = input_StandingsShown != 0;
    draw_HideDisplayFlag = input_StandingsShown;
    draw_DebugOverlay(mainView, debug);
  }
  if (g_scene.menuPage) draw_InfoPanel(mainView, g_scene.menuPage);
  if (view_Active) view_Deactivate();
  ScreenFade();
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

int ReadInput(uint32_t flags) { return static_cast<int>(input_ReadAll(flags)); }
uint32_t AnyPressed(uint32_t button, CAR** car) { return input_AnyPressed(button, car); }
uint32_t MenuPressed(uint32_t button) {
  return game_Globals.menuInput ? input_ButtonPressed(game_Globals.menuInput, button) : 0;
}
void ClearInput() { input_ClearAll(); }
void RaceCues() { game_RaceCues(); }
void ViewVisibility() { game_ViewVisibility(); }
void Sfx(uint32_t sample) { game_SfxPlay(0, sample, event_State.volumeTargets[EVENT_VOLUME_SPEECH]); }

// ---- the in-race menu ---------------------------------------------------------

// A frame while the race stands still: the cameras hold, the fades move.
int StillFrame(double* dt) {
  uint32_t units = 0;
  game_FlagOffPlatform();
  if (!time_FrameStepGet(dt, &units)) return 0;
  game_Globals.runningClock += units;
  game_Globals.frameStep = 0.0;
  racemenu_State.clock += units;
  game_CamerasUpdate(view_Race[0].camera.effectiveMode, game_Globals.raceClock, 0.0);
  draw_FadeUpdate(*dt);
  return 1;
}

// Frames until both fades sit at their targets for four frames.
int FadeFrames() {
  uint32_t settled = 0;
  for (uint32_t guard = 0; settled < 4 && guard < 2000; ++guard) {
    double dt;
    if (!StillFrame(&dt)) return 0;
    if (!game_FrameEnd(false)) return 0;
    game_SoundFrame(0.0);
    if (win_QuitRequested()) return 1;
    const bool at = draw_Fades.screen.level == draw_Fades.screen.target &&
                    draw_Fades.slide.level == draw_Fades.slide.target;
    settled = at ? settled + 1 : 0;
  }
  return 1;
}

RACE_MENU_CONTEXT MenuContext() {
  RACE_MENU_CONTEXT c{};
  c.playback = game_RaceMode == RACE_MODE_PLAYBACK;
  c.completed = (event_State.raceFlags & EVENT_RACE_FLAG_COMPLETED) != 0;
  c.leaveReplay = (event_State.raceOptions & RACE_OPTION_RESTART) || (game_Globals.flags & GAME_FLAG_REPLAY_ORDERED);
  c.timeLimit = game_Globals.tickCounter >= RACE_TIME_LIMIT_TICKS;
  c.restartAllowed = (event_State.raceOptions & RACE_OPTION_RESTART) || (!c.playback && game_Globals.raceTime == 0);
  c.layoutFlags = draw_HudLayout;
  return c;
}

// The sound of a menu key: a value changed, else the in-race menu's cue.
void MenuCue(uint32_t button) {
  const bool change = button == RACE_MENU_BUTTON_LEFT || button == RACE_MENU_BUTTON_RIGHT;
  menu_Sound(change ? 3u : 5u);
}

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
  h.raceMenuLoop = game_RaceMenuLoop;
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

const RACE_MENU* game_RaceMenuShown() { return g_scene.menuPage; }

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
  Display(intro);
  ++game_RaceFrames;
  if (g_scene.menuPage) ++game_RaceMenuFrames;
  return game_FrameEndPlatform();
}

// The menu key pauses the race under the in-race menu: the picture dims,
// the display slides out, the panel takes the player's keys until it
// closes; the time it was open is not raced.
int32_t game_RaceMenuLoop(CAR* player, int continueAllowed) {
  const float screen = draw_Fades.screen.level, slide = draw_Fades.slide.level;
  draw_Fades.screen.target = screen == 0.8f ? 0.801f : 0.8f;
  draw_Fades.slide.target = 1.0f;
  replay_TimeScale = 1.0;
  if (!FadeFrames()) return RACE_RESULT_FAIL;
  const uint32_t raceScreen = game_RaceMode == RACE_MODE_PLAYBACK ? DRAW_SCREEN_REPLAY : DRAW_SCREEN_RACE;
  menu_LeaveScreen();
  draw_RaceMenuScreenEnter();
  racemenu_Open();
  const INPUT_STATE* input = player && player->controller == CAR_HUMAN ? &player->input : game_Globals.menuInput;
  int32_t result = RACE_MENU_STAY;
  float restoreScreen = screen, restoreSlide = slide;
  while (result == RACE_MENU_STAY) {
    double dt;
    if (!StillFrame(&dt)) return RACE_RESULT_FAIL;
    g_scene.menuPage = racemenu_State.current;
    if (!input_ReadAll(0)) return RACE_RESULT_FAIL;
    RACE_MENU_CONTEXT c = MenuContext();
    if (!continueAllowed) c.timeLimit = true;
    racemenu_Refresh(c);
    bool quit = win_QuitRequested();
    for (uint32_t i = 0; i < game_CarCount; ++i)
      if (game_Globals.players[i].controller == CAR_HUMAN &&
          game_Globals.players[i].input.value[INPUT_ACTION_QUIT] > INPUT_ACTION_ON)
        quit = true;
    if (quit) {
      game_Globals.flags |= GAME_FLAG_QUIT;
      result = RACE_MENU_LEAVE;
      restoreScreen = 0.0f;
      restoreSlide = 1.0f;
      break;
    }
    static const uint32_t kButtons[] = {RACE_MENU_BUTTON_MENU, RACE_MENU_BUTTON_UP,    RACE_MENU_BUTTON_DOWN,
                                        RACE_MENU_BUTTON_LEFT, RACE_MENU_BUTTON_RIGHT, RACE_MENU_BUTTON_BACK,
                                        RACE_MENU_BUTTON_SELECT};
    for (uint32_t b : kButtons) {
      if (!input || !input_ButtonPressed(input, b)) continue;
      const RACE_MENU_ANSWER a = racemenu_Button(b, c);
      if (b != RACE_MENU_BUTTON_MENU) MenuCue(b);
      if (a.result != RACE_MENU_STAY) result = a.result;
      racemenu_Refresh(c);
      break;
    }
    g_scene.menuPage = racemenu_State.current;
    if (!game_FrameEnd(false)) return RACE_RESULT_FAIL;
    game_SoundFrame(0.0);
  }
  g_scene.menuPage = nullptr;
  menu_LeaveScreen();
  draw_ScreenEnter(raceScreen);
  // Back to the race, or to black for a restart or a leave.
  const bool away = result != RACE_MENU_CONTINUE;
  draw_Fades.screen.target = away ? 0.0f : restoreScreen;
  draw_Fades.slide.target = away ? 1.0f : restoreSlide;
  if (!FadeFrames()) return RACE_RESULT_FAIL;
  input_ClearAll();
  double seconds;
  uint32_t units;
  time_FrameStepGet(&seconds, &units);  // the menu's time is not raced
  return result == RACE_MENU_CONTINUE  ? int32_t(RACE_RESULT_NONE)
         : result == RACE_MENU_RESTART ? int32_t(RACE_RESULT_RESTART)
                                       : int32_t(RACE_RESULT_LEAVE);
}
