// The windowed race.
#include "tools/common/ToolFrames.h"
#include "tools/race/RaceWindow.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "Host/Audio/HostAudioChoice.h"
#include "Host/Cd/HostCd.h"
#include "Host/Window/HostWindow.h"
#include "PC/Source/3DEngine/DRender/DRender.h"
#include "PC/Source/3DEngine/GeoDraw/GeoDraw.h"
#include "PC/Source/3DEngine/GeoDraw/GeoDraw2D.h"
#include "PC/Source/3DEngine/GeoEngine/GeoEngine.h"
#include "PC/Source/Basic/ZPK310_PakFileHandler.h"
#include "PC/Source/Draw/Font.h"
#include "PC/Source/Draw/Image.h"
#include "PC/Source/Draw/_tga.h"
#include "PC/Source/Draw/gfx.h"
#include "PC/Source/Game/game.h"
#include "PC/Source/Basic/Timer.h"
#include "PC/Source/Game/game_Race.h"
#include "PC/Source/Game/game_RaceScene.h"
#include "PC/Source/Input/_DirectInput.h"
#include "PC/Source/Input/_Input.h"
#include "PC/Source/Input/forcefeedback.h"
#include "PC/Source/Main/ControlLayout.h"
#include "PC/Source/Main/_Windows.h"
#include "PC/Source/Main/main_CdMusic.h"
#include "PC/Source/Main/main_Files.h"
#include "PC/Source/Main/main_Language.h"
#include "PC/Source/Main/main_Settings.h"
#include "PC/Source/Main/main_Startup.h"
#include "PC/Source/Sound/_cd.h"
#include "Source/g_Log.h"
#include "Source/g_Memory.h"
#include "Source/g_camera.h"
#include "Source/g_draw_fade.h"
#include "Source/g_draw_race.h"
#include "Source/g_draw_racemenu.h"
#include "Source/g_draw_hud.h"
#include "Source/g_draw_text.h"
#include "Source/g_audio_update.h"
#include "Source/g_replay_keys.h"
#include "Source/g_draw_screens.h"
#include "Source/g_draw_volume.h"
#include "Source/g_font.h"
#include "Source/g_gamelogic.h"
#include "Source/g_gamelogic_cameras.h"
#include "Source/g_gamelogic_cues.h"
#include "Source/g_gamelogic_frame.h"
#include "Source/g_gamelogic_run.h"
#include "Source/g_gamelogic_services.h"
#include "Source/g_gamelogic_sound.h"
#include "Source/g_gamelogic_visibility.h"
#include "Source/g_input.h"
#include "Source/g_main.h"
#include "Source/g_menu.h"
#include "Source/g_prefs.h"
#include "Source/g_replay.h"
#include "Source/g_script.h"
#include "Source/g_view.h"
#include "tools/race/RaceSound.h"

namespace {

using Clock = std::chrono::steady_clock;

struct WINDOW_RACE {
  const RACEWINDOW_SETUP* setup;
  RACEWINDOW_RESULT* result;
  uint32_t views = 1;
  GAME_RACE_LOADER loader{};  // the game's race loader: the race's display
  std::string failed;         // why the race's display could not be loaded
  bool replayEnded = false;
  bool quit = false;  // the frame limit was reached: the humans press quit
  INPUT_STATE menuInput{};  // the keyboard of a race without humans (the demo): Escape leaves
  CONTROL_LAYOUT layouts[GAME_MAX_CARS] = {};  // the humans' layouts bound to their own joysticks
  Clock::time_point frameStart;  // with setup.timeFrames: when the last frame was presented
  size_t menuKey = 0;        // the next key of the scripted menu
  uint32_t keyFrame = UINT32_MAX;  // the menu frame whose key was taken
  char key = 0;                    // and that key
  uint32_t menuFrame = 0;    // frames the menu has been open
  bool cameraPressed = false;
};
WINDOW_RACE* g_race = nullptr;

std::string FindDataRoot(const std::string& given, const char* argv0) {
  return tool_FindDataRoot(given, argv0);
}

bool WriteFrontBuffer(const std::string& path) {
  return tool_WriteFrontBuffer(path);
}

// ---- the clock -----------------------------------------------------------------

// The race runs on the game's frame clock: the timer's time, or for a
// scripted run the game speed's fixed frame rate (1/60 s, its playback
// 1/45 s: the ticks of a race do not depend on its frames). The playback
// keys' fast forward and slow motion scale it.
float g_gameSpeed = 0.0f;

// ---- the humans' input ------------------------------------------------------------

// The script of a run without a desktop, in place of the devices: full
// throttle with the steering weaving a little, Enter on the introduction,
// Escape after the script's seconds of racing, quit at the frame limit.
int ScriptedSnapshot(INPUT_STATE* s) {
  WINDOW_RACE* w = g_race;
  int ok = 1;
  if (!w->setup->script) {
    ok = game_SnapshotKeyPlatform(s);  // the devices, and the snapshot key
  } else if (game_RaceMenuShown()) {
    // The menu's script: one key every eighth frame, released between.
    for (uint32_t& v : s->value) v = 0;
    if (w->menuFrame % 8 == 4) {
      // One key a frame, whichever human's input reads it.
      if (w->keyFrame != w->menuFrame) {
        const std::string& keys = w->setup->menuScript;
        // Once the keys are spent: back to the main page and down to its quit item.
        const RACE_MENU* page = racemenu_State.current;
        const char spent = page != &racemenu_Pages[RACE_MENU_MAIN] ? 'b' : page->selected != 2 ? 'd' : 's';
        w->key = w->menuKey < keys.size() ? keys[w->menuKey] : spent;
        ++w->menuKey;
        w->keyFrame = w->menuFrame;
      }
      const char key = w->key;
      static const char kKeys[] = "udlrsbm";
      static const uint32_t kButtons[] = {RACE_MENU_BUTTON_UP, RACE_MENU_BUTTON_DOWN, RACE_MENU_BUTTON_LEFT,
                                          RACE_MENU_BUTTON_RIGHT, RACE_MENU_BUTTON_SELECT, RACE_MENU_BUTTON_BACK,
                                          RACE_MENU_BUTTON_MENU};
      if (const char* k = std::strchr(kKeys, key)) s->value[kButtons[k - kKeys]] = INPUT_ACTION_FULL;
    }
  } else {
    for (uint32_t& v : s->value) v = 0;
    const uint32_t tick = game_Globals.tickCounter;
    const uint32_t phase = (tick / 120) % 6;
    s->value[INPUT_ACTION_THROTTLE] = INPUT_ACTION_FULL;
    if (phase == 1) s->value[INPUT_ACTION_LEFT] = 0x06000000u | 1u;
    if (phase == 4) s->value[INPUT_ACTION_RIGHT] = 0x06000000u | 1u;
    if (tick == 0) s->value[INPUT_ACTION_SELECT] = (game_Globals.runningClock / 2500) % 2 ? uint32_t(INPUT_ACTION_FULL) : 0u;
    if (tick % 400 == 200) s->value[INPUT_ACTION_SHIFT_UP] = INPUT_ACTION_FULL;
    if (w->setup->cameraAt && !w->cameraPressed &&
        tick >= RACE_COUNTDOWN_TICKS + w->setup->cameraAt * RACE_TICKS_PER_SECOND) {
      s->value[INPUT_ACTION_CAMERA_NEXT] = INPUT_ACTION_FULL;
      w->cameraPressed = true;
    }
    if (!(game_Globals.flags & GAME_FLAG_REPLAY) &&
        tick >= RACE_COUNTDOWN_TICKS + w->setup->scriptSeconds * RACE_TICKS_PER_SECOND)
      s->value[INPUT_ACTION_MENU] = INPUT_ACTION_FULL;
    // The playback keys: fast forward held for the playback's first seconds.
    if ((game_Globals.flags & GAME_FLAG_REPLAY) && tick < w->setup->fastForwardSeconds * RACE_TICKS_PER_SECOND)
      s->value[REPLAY_BUTTON_RIGHT] = INPUT_ACTION_FULL;
  }
  if (w->quit) s->value[INPUT_ACTION_QUIT] = INPUT_ACTION_FULL;
  return ok;
}

int PlayInput(INPUT_STATE* s) {
  if (!replay_PlayInput(s)) g_race->replayEnded = true;
  return 1;
}

// The layouts of the humans' cars: the first on the keyboard, the others
// on the layouts of the attached pads and wheels in turn, else the
// keyboard as well.
void PlayersReady(CAR* cars, uint32_t count) {
  WINDOW_RACE* w = g_race;
  CONTROL_LAYOUT* keyboard = ctrl_Find(ctrl_GetDefaultName());
  // The first human drives on the keyboard; each further human on a
  // joystick of their own, the n-th attached one, with the layout that fits
  // it bound to it (no other human's keys in it). A human without a
  // joystick shares the keyboard.
  uint32_t human = 0;
  for (uint32_t i = 0; i < count; ++i) {
    CAR& car = cars[i];
    if (car.controller != CAR_HUMAN) continue;
    CONTROL_LAYOUT* layout = keyboard;
    if (human > 0 && human < GAME_MAX_CARS && ctrl_LayoutForJoystick(human - 1, false, &w->layouts[human]))
      layout = &w->layouts[human];
    car.input.layout = layout;
    if (layout) {
      std::memcpy(car.input.calibration, layout->calibration, sizeof car.input.calibration);
      ctrl_EnableLayoutDevices(layout);
    }
    ++human;
  }
  // Force feedback for the humans whose layout asks for it, on their own
  // device, read from their cars.
  ff_Shutdown();
  ff_SetCarReader(ff_RaceCarReader);
  ff_Init();
  game_ViewMarksReset();
  // Without humans the race reads the keyboard as the menu's input, so
  // that the player can leave it.
  if (human == 0 && keyboard) {
    w->menuInput = INPUT_STATE{};
    w->menuInput.layout = keyboard;
    std::memcpy(w->menuInput.calibration, keyboard->calibration, sizeof w->menuInput.calibration);
    ctrl_EnableLayoutDevices(keyboard);
    game_Globals.menuInputRecord = game_Globals.menuInput = &w->menuInput;
  }
  // In a playback the recording drives the race actions; the first human's
  // own buttons are the playback keys' input, as in the game.
  for (uint32_t i = 0; w->setup->playback && human > 0 && i < count; ++i)
    if (cars[i].controller == CAR_HUMAN) {
      game_Globals.menuInputRecord = &cars[i].input;
      break;
    }
  // A playback starts with the overlay asked for.
  if (w->setup->playback) draw_DisplayModeSet(w->setup->replayDisplay);
  // The race loader has loaded the track's world (or the window races without one).
  w->result->scene = game_Globals.trackWorld != 0;
}

// The track's world through the game's loader; a track without one is
// refused as the game refuses it, and the window says why.
int TrackLoad(uint32_t index) {
  if (g_race->loader.trackLoad(index)) return 1;
  g_race->failed = "the world of track " + std::to_string(index) + " did not load (see the log)";
  return 0;
}

// The game's views and cameras, as many as the window was asked for (at
// least as many as the humans need).
int ViewsCreate() {
  game_Globals.viewCount = g_race->views;
  return g_race->loader.viewsCreate();
}

// ---- the frame ------------------------------------------------------------------------

// The frame through the game's frame routine: the views' scenes, the race
// display over them, the 2D pass and the present.
int Render(bool intro) {
  WINDOW_RACE* w = g_race;
  const bool timed = w->setup->timeFrames;
  const Clock::time_point drawn = timed ? Clock::now() : Clock::time_point{};
  if (!game_FrameEnd(intro)) return 0;
  RACEWINDOW_RESULT* r = w->result;
  if (game_RaceMode == RACE_MODE_PLAYBACK) {
    const DRAW_FADES& f = draw_Fades;
    if (f.resultsPanel.level < 1 || f.controlBar.level < 1 || f.replayDisplay.level < 1) ++r->replayOverlayFrames;
  }
  if (timed) {
    const Clock::time_point now = Clock::now();
    auto seconds = [](Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); };
    RACEWINDOW_FRAME_TIME t;
    t.tick = game_Globals.tickCounter;
    t.intro = intro;
    t.simulation = seconds(w->frameStart, drawn);
    t.frame = seconds(drawn, now);
    r->frameTimes.push_back(t);
  }
  ++r->frames;
  if (game_RaceMenuShown()) {
    ++r->menuFrames;
    ++w->menuFrame;
  } else {
    w->menuFrame = 0;
    w->keyFrame = UINT32_MAX;
  }
  const RACEWINDOW_SETUP& s = *w->setup;
  if (!s.outPrefix.empty() && (r->frames % s.outEvery == 0)) {
    char name[32];
    std::snprintf(name, sizeof name, "%05u.tga", r->frames);
    r->lastFrame = s.outPrefix + name;
    if (!WriteFrontBuffer(r->lastFrame)) LOG_ERROR("Cannot write the frame", r->lastFrame.c_str(), nullptr);
  }
  if (s.frames && r->frames >= s.frames) w->quit = true;
  if (timed) w->frameStart = Clock::now();  // the next frame's step, input and ticks from here
  // Closing the window quits the race through the input's message pump.
  return 1;
}

int RenderRace() { return Render(false); }
int RenderIntro() { return Render(true); }

int32_t TickEnd() {
  // A playback ends with its recording.
  return g_race->replayEnded ? int32_t(RACE_RESULT_LEAVE) : int32_t(RACE_RESULT_NONE);
}

// ---- the race event's loops ------------------------------------------------------

// The game's in-race menu and pause over the window's frame.
int32_t RaceMenuLoop(CAR* player, int continueAllowed) {
  const int32_t r = game_RaceMenuLoop(RenderRace, player, continueAllowed);
  if (r == RACE_RESULT_RESTART) ++g_race->result->restarts;
  return r;
}
int32_t PauseLoop() { return game_PauseLoop(RenderRace); }

// The co-driver's pace notes as arrows in the view that hears them.
void PaceNoteArrow(uint32_t view, uint8_t type, uint32_t clock) {
  if (view < GAME_VIEW_COUNT && game_Globals.views[view]) draw_PaceNoteArrowAdd(game_Globals.views[view], type, clock);
}

}  // namespace

int racewindow_Run(const RACEWINDOW_SETUP& setup, const char* argv0, RACEWINDOW_RESULT* result,
                   std::string* error) {
  *result = RACEWINDOW_RESULT{};
  if (setup.timeFrames && setup.frames) result->frameTimes.reserve(setup.frames);
  WINDOW_RACE w;
  w.setup = &setup;
  w.result = result;
  g_race = &w;
  const std::string root = FindDataRoot(setup.dataRoot, argv0);
  std::snprintf(main_DataRoot, sizeof main_DataRoot, "%s/", root.c_str());
  ZPK310_PakFileHandler pack;
  void* strings = nullptr;
  uint32_t stringsSize = 0;
  HWND window = nullptr;
  bool display = false, engine = false, input = false, sound = false, music = false;
  RACERUN_SESSION* session = nullptr;
  std::string why;
  auto finish = [&](int ok) {
    if (session) racerun_End(session, &result->race);
    session = nullptr;
    ff_Shutdown();
    ff_SetCarReader(nullptr);
    input_SetGameHooks(nullptr);
    time_SetGameSpeed(nullptr);
    if (music) {
      main_StopCdMusic();
      cd_Close();
      game_Globals.prefs.soundFlags &= ~PREFS_SOUND_CD_MUSIC;
    }
    if (engine) ge_Shutdown();
    if (sound) racesound_LiveEnd();
    audio_SetPaceNoteArrowSink(nullptr);
    if (input) {
      ctrl_SaveAllAndFree();
      di_Shutdown(di_Handler);
    }
    view_Deactivate();
    if (display) {
      gfx_ExitPlatform();  // the race loader's 2D layer
      drender_ExitDisplayMode();
      drender_Exit();
    }
    if (window && IsWindow(window)) DestroyWindow(window);
    UnregisterClassA(WIN_CLASS_NAME, nullptr);
    win_ClearQuit();  // the window's end is not the next race's quit
    mem_Free(strings);
    lang_Free();
    delete main_Files.languagePack;
    main_Files.languagePack = nullptr;
    main_Files.mainPack = nullptr;
    game_Globals.mainView = nullptr;
    game_Globals.menuInputRecord = game_Globals.menuInput = nullptr;
    for (GAME_VIEW*& v : game_Globals.views) v = nullptr;
    g_race = nullptr;
    if (!ok && error->empty()) *error = why;
    return ok;
  };
  error->clear();
  if (!pack_OpenWithRoot(&pack, MAIN_PACKAGE_NAME)) {
    why = "cannot open " + std::string(MAIN_PACKAGE_NAME) + " under " + root + " (build the demo data first)";
    return finish(0);
  }
  main_Files.mainPack = &pack;
  uint32_t language = 0;  // English when there is one
  if (lang_Enumerate())
    for (uint32_t i = 0; i < lang_Count; ++i)
      if (!std::strcmp(lang_Table[i].name, "English")) language = i;
  if (lang_Count == 0 || !main_SetLanguage(language, &strings, &stringsSize) ||
      !prefs_StringsSet(strings, stringsSize)) {
    why = "no language pack with the game's texts under " + root;
    return finish(0);
  }

  // The window and the display.
  win_ClearQuit();
  WNDCLASSA wc{};
  wc.lpfnWndProc = win_WindowProc;
  wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  wc.lpszClassName = WIN_CLASS_NAME;
  RegisterClassA(&wc);
  window = CreateWindowExA(0, WIN_CLASS_NAME, "KvollTrenbok race", WS_POPUP | WS_CAPTION | WS_VISIBLE,
                           CW_USEDEFAULT, CW_USEDEFAULT, static_cast<int>(setup.width),
                           static_cast<int>(setup.height), nullptr, nullptr, nullptr, nullptr);
  if (!window) {
    why = "cannot create the window";
    return finish(0);
  }
  win_ShowMainWindow();
  display = drender_Init(window, 0) != 0;
  if (!display || !drender_InitDisplayMode(setup.width, setup.height,
                                           DRENDER_FLAG_ZBUFFER | DRENDER_FLAG_ONE_BACKBUFFER | DRENDER_FLAG_TRUECOLOUR)) {
    why = "cannot set the display mode " + std::to_string(setup.width) + "x" + std::to_string(setup.height);
    return finish(0);
  }
  game_Globals.systemScreenWidth = setup.width;
  game_Globals.systemScreenHeight = setup.height;
  // The engine after the display: loading the world makes its textures on it.
  engine = ge_Init() != 0;
  if (!engine) {
    why = "the 3D engine did not start";
    return finish(0);
  }
  view_Init(&view_Main);
  game_Globals.mainView = &view_Main;

  // The input: the devices, the control layouts (those the data builder
  // made beside the data unless the settings name a folder), the replay.
  if (!game_Globals.prefs.pathControlLayouts[0])
    std::snprintf(game_Globals.prefs.pathControlLayouts, sizeof game_Globals.prefs.pathControlLayouts, "%s",
                  (root + "/ControlLayouts").c_str());
  if (!di_Init(nullptr, nullptr, win_GetMainWindow(), 7) || !ctrl_LoadAll()) {
    why = "the input devices did not start";
    return finish(0);
  }
  input = true;
  // The camera modes the player is offered, when no settings name them: all.
  if (!game_Globals.prefs.cameras) game_Globals.prefs.cameras = 0xCF;
  INPUT_GAME_HOOKS inputHooks{};
  inputHooks.snapshotKey = ScriptedSnapshot;
  inputHooks.recordInput = replay_RecordInput;
  inputHooks.playInput = PlayInput;
  input_SetGameHooks(&inputHooks);
  replay_FilePath = setup.replayPath;

  // The game's race hooks, with this window's frame (its files, timings
  // and frame count), the end of its playback and its loops over that
  // frame. Its sound and music are set below when they are on; its replay
  // is its own file, not offered for the recordings folder, and it plays
  // no network race.
  GAME_RACE_HOOKS hooks = game_RaceHooksGame();
  hooks.renderViews = RenderRace;
  hooks.renderViewsPlain = RenderIntro;
  hooks.tickEnd = TickEnd;
  hooks.frameStep = time_FrameStepGet;  // the game's frame clock, not the headless runner's
  hooks.raceMenuLoop = RaceMenuLoop;
  hooks.pauseLoop = PauseLoop;
  hooks.replayOfferLoop = nullptr;
  hooks.netMenuTick = nullptr;
  hooks.raceCues = nullptr;
  hooks.soundFrame = nullptr;
  hooks.sfxPlay = nullptr;
  hooks.musicVolume = nullptr;
  hooks.musicPlay = nullptr;
  hooks.musicStop = nullptr;
  audio_SetPaceNoteArrowSink(PaceNoteArrow);
  // The display the player asked for, and a name for the display's human.
  game_Globals.prefs.hudFlags = setup.hudFlags;
  game_Globals.prefs.carMeter = setup.carMeter;
  game_Globals.prefs.drivingAid = setup.drivingAid;
  for (uint32_t k = 0; k < PREFS_PLAYERS; ++k)
    if (!game_Globals.prefs.playerName[k][0])
      std::snprintf(game_Globals.prefs.playerName[k], PREFS_NAME_SIZE, "Player %u", unsigned(k + 1));
  // The display's speed in the unit of the preferences, as the game's start-up sets it.
  prefs_UnitsInit();
  if (!(game_Globals.prefs.viewDistance > 0.0f)) game_Globals.prefs.viewDistance = 1.0f;
  if (!(game_Globals.prefs.fieldOfView > 0.0f)) game_Globals.prefs.fieldOfView = 80.0f;
  // The display settings the game starts with when none are stored (fade,
  // fog, the track's scene), and its texture filter for them.
  if (!game_Globals.prefs.gfxFlags) game_Globals.prefs.gfxFlags = MAIN_GFX_FLAGS_DEFAULT;
  gd_SetFilterMode(main_FilterMode(game_Globals.prefs.gfxFlags));
  RACERUN_SETUP race = setup.race;
  race.hooks = &hooks;
  race.replay = !setup.demo;
  if (setup.demo) {
    race.humans = 0;
    race.raceOptions |= RACE_OPTION_DEMO;
  }
  race.gameFlags = setup.playback ? uint32_t(GAME_FLAG_REPLAY) : 0u;
  // A race of its own: the in-race menu may restart it.
  if (!setup.demo && !setup.playback) race.raceOptions |= RACE_OPTION_RESTART;
  race.playersReady = PlayersReady;
  // The race's display through the game's race loader: its 2D layer, the
  // track's world, the cars' models, the resources, the views and cameras;
  // without the world, only the display over empty views.
  w.loader = game_RaceLoaderGame();
  GAME_RACE_LOADER shown = w.loader;
  shown.viewsCreate = ViewsCreate;
  shown.trackLoad = TrackLoad;
  if (!setup.world) {
    shown.trackLoad = nullptr;
    shown.trackFree = nullptr;
    shown.carModelLoad = nullptr;
    shown.carModelsFree = nullptr;
  }
  race.display = &shown;
  if (setup.playback && race.humans == 0) race.humans = 1;  // the header decides
  if (setup.sound) {
    hostaudio_UseDevice(true);
    sound = racesound_LiveBegin(race, root + "/Data/KvollTrenbok.DTA", race.humans ? 0 : -1, &hooks, &why) != 0;
    if (!sound) std::fprintf(stderr, "kt_race: %s; the race runs without sound\n", why.c_str());
    why.clear();
    // The music of the introduction: the first game track of the music
    // folder beside the data, looped; the race run fades it out with the
    // introduction and stops it for the race.
    if (sound) {
      hostcd_SetDiscFolder((root + "/Music").c_str());
      music = cd_Open() != 0;
      if (music) {
        game_Globals.prefs.soundFlags |= PREFS_SOUND_CD_MUSIC;
        if (!(game_Globals.prefs.volumeMusic > 0.0f)) game_Globals.prefs.volumeMusic = 0.5f;
        main_SetCdMusicVolume(game_Globals.prefs.volumeMusic);
        main_PlayCdMusic(0);
        hooks.musicVolume = [](float v) { main_SetCdMusicVolume(v); };
        hooks.musicPlay = [](int32_t track) { main_PlayCdMusic(track); };
        hooks.musicStop = [] { main_StopCdMusic(); };
      }
    }
  }

  // The finishing comments are heard with the race's sound.
  if (sound) hooks.raceCues = game_RaceHooksGame().raceCues;
  // The views: as many as the humans need, or more when asked.
  const uint32_t needed = game_ViewsForHumans(setup.playback ? 1 : race.humans);
  w.views = setup.views > needed ? setup.views : needed;
  w.frameStart = Clock::now();
  // The frame clock: a scripted run's fixed frames, else the timer.
  g_gameSpeed = 0.0f;
  if (setup.script) g_gameSpeed = setup.scriptStep > 0.0 ? float(1.0 / setup.scriptStep) : setup.playback ? 45.0f : 60.0f;
  time_SetGameSpeed(&g_gameSpeed);
  const auto start = Clock::now();
  // The race through the event logic and the race event: a restart from
  // the in-race menu runs the race again from its grid there.
  if (!racerun_Run(race, &result->race, &why)) {
    if (!w.failed.empty()) why = w.failed;
    return finish(0);
  }
  result->seconds = std::chrono::duration<double>(Clock::now() - start).count();
  // Closing the window quits: the race was left.
  if (result->race.runResult == RACE_RESULT_FAIL && !(result->race.gameFlags & GAME_FLAG_QUIT)) {
    why = result->race.firstDifferentTick
              ? "the playback differs from the recording at race tick " + std::to_string(result->race.firstDifferentTick)
              : "the race run failed";
    return finish(0);
  }
  return finish(1);
}
