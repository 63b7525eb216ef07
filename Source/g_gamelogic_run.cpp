// The race run: set-up, introduction, countdown, race, finish deadlines
// and the fade out, on the fixed tick of 1/160 s.
#include "Source/g_gamelogic_run.h"

#include <cstring>

#include "PC/Source/Basic/Timer.h"
#include "Source/g_Log.h"
#include "Source/g_car_update.h"
#include "Source/g_draw_fade.h"
#include "Source/g_draw_hud.h"
#include "Source/g_gamelogic.h"
#include "Source/g_gamelogic_markers.h"
#include "Source/g_gamelogic_services.h"
#include "Source/g_input.h"
#include "Source/g_main.h"
#include "Source/g_replay_keys.h"
#include "Source/g_script.h"

uint32_t game_RaceMode = RACE_MODE_NORMAL;
uint32_t game_ReplayOffered = 0;

namespace {

constexpr double kTick = 0.00625;

enum Phase : uint32_t { PHASE_INTRO, PHASE_COUNTDOWN, PHASE_RACE, PHASE_DONE };

struct RUN_STATE {
  Phase phase;
  int32_t result;        // pending result, RACE_RESULT_NONE none
  uint32_t fadedFrames;
  uint32_t countdownSound;  // countdown samples played so far (0..3)
  bool inputFailed;         // the input (or the replay's stream) could not be read
  bool lobbyStart;          // a lobby race without introduction and countdown
};

GAME_RACE_HOOKS g_hooks = {};
RUN_STATE g_run = {};

uint32_t ClockOf(uint32_t tick) { return static_cast<uint32_t>(uint64_t(tick) * 10000 / 160); }

bool NetworkClient() {
  return (game_Globals.flags & GAME_FLAG_NETWORK) && !(game_Globals.flags & GAME_FLAG_REPLAY_ORDERED);
}

void FadeOut() {
  draw_Fades.screen.target = 0.0f;
  draw_Fades.slide.target = 1.0f;
}

void FadeIn() {
  draw_Fades.screen.target = 1.0f;
  draw_Fades.slide.target = 0.0f;
}

bool FullyFaded() { return draw_Fades.screen.level == 0.0f && draw_Fades.slide.level == 1.0f; }

void SetResult(int32_t r) {
  if (r == RACE_RESULT_NONE) return;
  g_run.result = r;
  FadeOut();
}

int FrameStep(double* seconds, uint32_t* units) {
  if (g_hooks.frameStep) return g_hooks.frameStep(seconds, units);
  return time_FrameStepGet(seconds, units);
}

// A failed read (a device lost, a replay at its end) ends the run: the cars
// never drive on input that was not read.
void ReadInput(uint32_t flags) {
  if (g_hooks.readInput && !g_hooks.readInput(flags)) g_run.inputFailed = true;
}
void ClearInput() {
  if (g_hooks.clearInput) g_hooks.clearInput();
}
uint32_t AnyPressed(uint32_t button, CAR** car) {
  if (car) *car = nullptr;
  return g_hooks.anyPressed ? g_hooks.anyPressed(button, car) : 0;
}
uint32_t MenuPressed(uint32_t button) { return g_hooks.menuPressed ? g_hooks.menuPressed(button) : 0; }
void Weather() { game_WeatherUpdate(); }
// Every car's sound block after its physics step, with the weather around it.
void CarSounds() {
  for (uint32_t i = 0; i < game_CarCount && game_Globals.players; ++i)
    car_SoundStateUpdate(&game_Globals.players[i], i < GAME_MAX_CARS ? game_Weather[i].precipitation : 0.0f);
}
void Cameras(uint32_t mode, uint32_t clock, double dt) {
  if (g_hooks.camerasUpdate) g_hooks.camerasUpdate(mode, clock, dt);
}
void Sfx(uint32_t sample) {
  if (g_hooks.sfxPlay) g_hooks.sfxPlay(sample);
}

// The quit action (31) of any human, or of the menu input: the game quits.
void QuitTest() {
  bool quit = false;
  for (uint32_t i = 0; i < game_CarCount && game_Globals.players; ++i) {
    const CAR& car = game_Globals.players[i];
    if (car.controller == CAR_HUMAN && car.input.value[INPUT_ACTION_QUIT] > INPUT_ACTION_ON) quit = true;
  }
  if (const INPUT_STATE* menu = game_Globals.menuInput)
    if (menu->value[INPUT_ACTION_QUIT] > INPUT_ACTION_ON) quit = true;
  if (!quit) return;
  game_Globals.flags |= GAME_FLAG_QUIT;
  SetResult(RACE_RESULT_LEAVE);
}

// The replay offer; its 0 goes back to the playback.
int32_t Offer(CAR* player) {
  game_ReplayOffered = 1;
  return g_hooks.replayOfferLoop ? g_hooks.replayOfferLoop(player) : RACE_RESULT_NONE;
}

// Leaving the playback of the race just driven offers its replay first,
// once per event; then the playback is left all the same (unless the game
// quits from the offer).
int32_t OfferBeforeLeaving(int32_t r, CAR* player) {
  if (r != RACE_RESULT_LEAVE || game_RaceMode != RACE_MODE_PLAYBACK || game_ReplayOffered ||
      !g_hooks.replayOfferLoop || (game_Globals.flags & (GAME_FLAG_QUIT | GAME_FLAG_REPLAY_ORDERED)))
    return r;
  const int32_t offered = Offer(player);
  return offered == RACE_RESULT_FAIL ? offered : RACE_RESULT_LEAVE;
}

// The menu key on any input, or the time limit of a race without deadline,
// opens the in-race menu; its result replaces the pending one. A network
// client's menu is the network pause page, which the race goes on under.
void MenuTest() {
  if (g_run.result != RACE_RESULT_NONE) return;
  CAR* player = nullptr;
  int continueAllowed = 1;
  const bool key = AnyPressed(RACE_BUTTON_MENU, &player) != 0;
  const bool limit = !key && game_Globals.tickCounter >= RACE_TIME_LIMIT_TICKS && game_Globals.deadline == 0;
  if (NetworkClient()) {
    if (g_hooks.netMenuTick && g_hooks.netMenuTick(key ? 1u : limit ? 2u : 0u) == RACE_RESULT_LEAVE)
      SetResult(RACE_RESULT_LEAVE);
    return;
  }
  if (!key) {
    if (!limit) return;
    player = game_Globals.players;
    continueAllowed = 0;
  }
  int32_t r = g_hooks.raceMenuLoop ? g_hooks.raceMenuLoop(player, continueAllowed) : RACE_RESULT_LEAVE;
  // Past the time limit the race cannot go on: a menu that continues leaves.
  if (r == RACE_RESULT_NONE && !continueAllowed) r = RACE_RESULT_LEAVE;
  SetResult(OfferBeforeLeaving(r, player));
}

void Keys() {
  if (game_RaceMode == RACE_MODE_DEMO) {
    if (g_run.result == RACE_RESULT_NONE &&
        (MenuPressed(RACE_BUTTON_MENU) || MenuPressed(RACE_BUTTON_SKIP) ||
         game_Globals.raceTime > RACE_DEMO_LENGTH))
      SetResult(RACE_RESULT_LEAVE);
    return;
  }
  if (game_RaceMode == RACE_MODE_PLAYBACK && g_run.result == RACE_RESULT_NONE) {
    int32_t r = g_hooks.replayViewKeys ? g_hooks.replayViewKeys() : replay_ViewKeys();
    if (r == RACE_RESULT_PAUSE) r = g_hooks.pauseLoop ? g_hooks.pauseLoop() : RACE_RESULT_NONE;
    CAR* player = game_Globals.players;
    if (r == RACE_RESULT_MENU && !NetworkClient()) {
      r = g_hooks.raceMenuLoop ? g_hooks.raceMenuLoop(player, 1) : RACE_RESULT_LEAVE;
      r = OfferBeforeLeaving(r, player);
    }
    if (r == RACE_RESULT_OFFER) r = Offer(player);
    SetResult(r == RACE_RESULT_MENU ? RACE_RESULT_NONE : r);
  }
  MenuTest();
}

// The finish deadlines: 30 s after the first human's finish, 7 s after the
// last one's when that comes sooner. Signed: the counter passes the
// deadline during the fade.
void Deadlines() {
  if (NetworkClient()) {
    // Nothing exchanges the cars' states, so a network game ends its race
    // itself 7 s after every car it races has finished.
    uint32_t finished = 0;
    for (uint32_t i = 0; i < game_CarCount; ++i)
      if (game_Globals.players[i].progress.flags & PROGRESS_FLAG_FINISHED) ++finished;
    if (game_CarCount && finished == game_CarCount && game_Globals.deadline == 0)
      game_Globals.deadline = game_Globals.tickCounter + RACE_ALL_FINISHED_TICKS;
    return;
  }
  uint32_t humans = 0, finished = 0;
  for (uint32_t i = 0; i < game_CarCount; ++i) {
    const CAR& car = game_Globals.players[i];
    if (car.controller != CAR_HUMAN) continue;
    ++humans;
    if (car.progress.flags & PROGRESS_FLAG_FINISHED) ++finished;
  }
  if (finished == 0) return;
  const uint32_t tick = game_Globals.tickCounter;
  if (game_Globals.deadline == 0) game_Globals.deadline = tick + RACE_FIRST_FINISH_TICKS;
  if (finished == humans &&
      int64_t(game_Globals.deadline) - int64_t(tick) > int64_t(RACE_ALL_FINISHED_TICKS))
    game_Globals.deadline = tick + RACE_ALL_FINISHED_TICKS;
}

void TickEnd() {
  if (g_hooks.tickEnd && g_run.result == RACE_RESULT_NONE) SetResult(g_hooks.tickEnd());
}

// The network client's service call and what the race does with its status.
void NetTest(bool introduction) {
  if (!NetworkClient() || !g_hooks.netUpdate) return;
  const uint32_t status = g_hooks.netUpdate();
  if (status == 1 || (!introduction && status == 4))
    SetResult(RACE_RESULT_LEAVE);
  else if ((introduction && status == 2) || (!introduction && status == 3))
    FadeOut();
}

// The exchange after a tick's physics; its status is not used.
void NetExchange() {
  if (NetworkClient() && g_hooks.netUpdate) g_hooks.netUpdate();
}

void CountdownTick(uint32_t readFlags) {
  NetTest(false);
  const uint32_t tick = game_Globals.tickCounter;
  game_Globals.raceClock = ClockOf(tick);
  ReadInput(readFlags);
  if (g_hooks.applyControls) g_hooks.applyControls();
  Weather();
  QuitTest();
  if (tick > RACE_COUNTDOWN_PHYSICS_AFTER) car_PhysicsUpdate(CAR_MODE_COUNTDOWN, kTick);
  NetExchange();
  CarSounds();
  const uint32_t clock = game_Globals.raceClock;
  static const uint32_t kAt[3] = {30000, 40000, 50000};
  static const uint32_t kSample[3] = {RACE_SAMPLE_THREE, RACE_SAMPLE_TWO, RACE_SAMPLE_ONE};
  if (g_run.countdownSound < 3 && clock >= kAt[g_run.countdownSound] &&
      (g_run.countdownSound > 0 || clock < kAt[1])) {
    Sfx(kSample[g_run.countdownSound]);
    ++g_run.countdownSound;
  }
  Cameras(clock < 30000 ? RACE_CAMERA_COUNTDOWN : RACE_CAMERA_OWN, clock, kTick);
  Keys();
  TickEnd();
  ++game_Globals.tickCounter;
}

void RaceTick(uint32_t readFlags) {
  NetTest(false);
  const uint32_t tick = game_Globals.tickCounter;
  game_Globals.raceClock = ClockOf(tick);
  // A lobby race starts at tick 0 without a countdown; the race time never
  // runs below zero.
  game_Globals.raceTime = g_run.lobbyStart ? ClockOf(tick)
                          : tick >= RACE_COUNTDOWN_TICKS ? ClockOf(tick - RACE_COUNTDOWN_TICKS) : 0;
  ReadInput(readFlags);
  QuitTest();
  if (g_hooks.applyControls) g_hooks.applyControls();
  Weather();
  car_PhysicsUpdate(CAR_MODE_RACE, kTick);
  NetExchange();
  CarSounds();
  game_RacePositions();  // a failure is reported there; the race goes on
  race_MarkersCollide();
  Cameras(RACE_CAMERA_OWN, game_Globals.raceClock, kTick);
  Deadlines();
  Keys();
  TickEnd();
  ++game_Globals.tickCounter;
  if (game_Globals.deadline != 0 && game_Globals.tickCounter == game_Globals.deadline) FadeOut();
}

// The per-frame services after a frame's ticks.
void FrameServices(double frameStep) {
  if (game_Globals.players)
    for (uint32_t i = 0; i < game_CarCount; ++i) game_ProgressFrameStep(&game_Globals.players[i].progress);
  if (g_hooks.raceCues) g_hooks.raceCues();
  if (g_hooks.soundFrame) g_hooks.soundFrame(frameStep);
  if (g_hooks.forceFeedbackFrame) g_hooks.forceFeedbackFrame(static_cast<float>(frameStep));
  if (g_hooks.viewVisibility) g_hooks.viewVisibility();
}

int FirstFrameStep() {
  double seconds;
  uint32_t units;
  if (!FrameStep(&seconds, &units)) {
    LOG_CALLED_BY();
    return 0;
  }
  return 1;
}

int32_t Fail() {
  LOG_CALLED_BY();
  g_run.phase = PHASE_DONE;
  replay_TimeScale = 1.0;
  return RACE_RESULT_FAIL;
}

// The start of the countdown, in every mode.
int32_t Start(uint32_t screen) {
  draw_Fades.second = 1.0f;
  if (g_hooks.screenEnter && !g_hooks.screenEnter(screen)) return Fail();
  ClearInput();
  game_Globals.tickCounter = game_Globals.accumulatedTime = 0;
  game_Globals.raceTime = game_Globals.deadline = 0;
  if (!FirstFrameStep()) return Fail();
  FadeIn();
  g_run.fadedFrames = 0;
  g_run.countdownSound = 0;
  g_run.phase = PHASE_COUNTDOWN;
  return RACE_RESULT_NONE;
}

// The race is over: what a normal end records, then the run's result.
int32_t End() {
  g_run.phase = PHASE_DONE;
  replay_TimeScale = 1.0;
  if (g_run.result != RACE_RESULT_NONE) return g_run.result;
  if (game_RaceMode != RACE_MODE_PLAYBACK) {
    if (g_hooks.finishTimesRecord) g_hooks.finishTimesRecord();
    draw_DisplayMode = 0;
    draw_Fades.controlBar = DRAW_FADE{1, 1};
    draw_Fades.replayDisplay = DRAW_FADE{1, 1};
    draw_Fades.resultsPanel = DRAW_FADE{1, 0};
    for (uint32_t i = 0; i < game_CarCount; ++i)
      if (EVENT_DRIVER* d = event_RaceDriverGet(i))
        d->damage[EVENT_DAMAGE_LAST_RACE] = game_Globals.players[i].area.damage;
    event_State.raceFlags |= EVENT_RACE_FLAG_COMPLETED;
  }
  if (game_Globals.flags & GAME_FLAG_REPLAY_ONCE) {
    game_Globals.flags &= ~GAME_FLAG_REPLAY_ONCE;
    return RACE_RESULT_LEAVE;
  }
  return RACE_RESULT_OVER;
}

// At the introduction's end the music fades out with the picture.
void IntroMusicFade() {
  if (g_hooks.musicVolume && game_Globals.prefs.volumeMusic != 0.0f && draw_Fades.screen.target == 0.0f)
    g_hooks.musicVolume(draw_Fades.screen.level);
}

// A playback after a race whose introduction stopped the music starts it again.
void PlaybackMusic() {
  if (!game_Globals.musicRestart) return;
  const float volume = game_Globals.prefs.volumeMusic;
  if (g_hooks.musicVolume) g_hooks.musicVolume(volume);
  if (volume != 0.0f && g_hooks.musicPlay) g_hooks.musicPlay(RACE_PLAYBACK_MUSIC_TRACK);
  game_Globals.musicRestart = 0;
}

int32_t IntroFrame() {
  double dt;
  uint32_t units;
  if (!FrameStep(&dt, &units)) return Fail();
  NetTest(true);
  game_Globals.raceClock += units;
  game_Globals.runningClock += units;
  game_Globals.frontEndClock += units;  // the effect slots' clock
  game_Globals.frameStep = dt;
  draw_FadeUpdate(dt);
  ReadInput(0);
  if (g_run.inputFailed) return Fail();
  if (AnyPressed(RACE_BUTTON_SKIP, nullptr) && !NetworkClient()) FadeOut();
  QuitTest();
  MenuTest();
  Cameras(RACE_CAMERA_START_ORBIT, game_Globals.runningClock, dt);
  if (g_hooks.viewVisibility) g_hooks.viewVisibility();
  if (g_hooks.renderViewsPlain && !g_hooks.renderViewsPlain()) return Fail();
  IntroMusicFade();
  if (FullyFaded()) ++g_run.fadedFrames;
  if (g_run.fadedFrames < RACE_FADED_FRAMES) return RACE_RESULT_NONE;
  if (g_run.result != RACE_RESULT_NONE) return End();
  if (g_hooks.screenLeave) g_hooks.screenLeave();
  // The race itself runs without music.
  if (g_hooks.musicStop) g_hooks.musicStop();
  game_Globals.musicRestart = 1;
  return Start(RACE_SCREEN_RACE);
}

int32_t TickFrame() {
  double dt;
  uint32_t units;
  if (!FrameStep(&dt, &units)) return Fail();
  game_Globals.accumulatedTime += units;
  game_Globals.runningClock += units;
  game_Globals.frontEndClock += units;  // the effect slots' clock
  game_Globals.frameStep = kTick;
  draw_FadeUpdate(dt);
  const uint32_t owed = game_RaceTicksOwed(game_Globals.accumulatedTime, game_Globals.tickCounter);
  uint32_t run = 0;
  const bool countdown = g_run.phase == PHASE_COUNTDOWN;
  for (; run < owed && !g_run.inputFailed; ++run) {
    const uint32_t readFlags = run == 0 ? INPUT_READ_RACE : INPUT_READ_RACE | INPUT_READ_REFRESH;
    if (countdown) {
      if (game_Globals.tickCounter >= RACE_COUNTDOWN_TICKS) break;
      CountdownTick(readFlags);
    } else {
      RaceTick(readFlags);
    }
  }
  if (g_run.inputFailed) return Fail();
  game_Globals.raceClock = ClockOf(game_Globals.tickCounter);
  game_Globals.frameStep = run * kTick;
  if (run > 0) {
    if (!countdown || game_Globals.tickCounter > RACE_COUNTDOWN_PHYSICS_AFTER)
      car_VisualsUpdate(game_Globals.frameStep);
    FrameServices(game_Globals.frameStep);
  }
  if (g_hooks.renderViews && !g_hooks.renderViews()) return Fail();
  if (FullyFaded()) ++g_run.fadedFrames;
  if (countdown && game_Globals.tickCounter >= RACE_COUNTDOWN_TICKS) {
    Sfx(RACE_SAMPLE_GO);
    g_run.phase = PHASE_RACE;
  }
  if (g_run.fadedFrames >= RACE_FADED_FRAMES) return End();
  return RACE_RESULT_NONE;
}

}  // namespace

void game_RaceHooksSet(const GAME_RACE_HOOKS* hooks) { g_hooks = hooks ? *hooks : GAME_RACE_HOOKS{}; }
const GAME_RACE_HOOKS* game_RaceHooks() { return &g_hooks; }

uint32_t game_RaceTicksOwed(uint32_t accumulated, uint32_t tickCounter) {
  const uint64_t due = uint64_t(accumulated) * RACE_TICKS_PER_SECOND / 10000;
  return due > tickCounter ? static_cast<uint32_t>(due - tickCounter) : 0;
}

int32_t game_RaceRunBegin() {
  g_run = RUN_STATE{};
  if (event_State.raceOptions & RACE_OPTION_DEMO) game_RaceMode = RACE_MODE_DEMO;
  else if (game_Globals.flags & GAME_FLAG_REPLAY) game_RaceMode = RACE_MODE_PLAYBACK;
  else game_RaceMode = RACE_MODE_NORMAL;
  draw_Fades.screen.level = 0.0f;
  draw_Fades.slide.level = 1.0f;
  draw_Fades.camera = 1.0f;
  // The game clock runs at the playback's speed (fast forward, slow motion).
  replay_TimeScale = 1.0;
  time_SetTimeScale(&replay_TimeScale);

  // A restarted race begins with the damage the cars had before the first try.
  for (uint32_t i = 0; i < game_CarCount; ++i)
    if (EVENT_DRIVER* d = event_RaceDriverGet(i))
      d->damage[EVENT_DAMAGE_CARRIED] = d->damage[EVENT_DAMAGE_RACE_START];
  car_RaceInit();
  if (!game_GridInit()) return Fail();
  draw_HudFlagsInit();

  game_Globals.tickCounter = game_Globals.raceTime = 0;
  game_Globals.raceClock = game_Globals.runningClock = 0;
  game_Globals.accumulatedTime = game_Globals.deadline = 0;
  game_Globals.frameStep = kTick;
  ClearInput();
  Weather();
  for (uint32_t k = 0; k < RACE_SETTLE_STEPS; ++k) car_PhysicsUpdate(CAR_MODE_SETTLE, kTick);
  car_VisualsUpdate(static_cast<double>(RACE_SETTLE_STEPS) * kTick);
  // The sound blocks start afresh: nothing of the last race is heard.
  for (uint32_t i = 0; i < game_CarCount && game_Globals.players; ++i) {
    game_Globals.players[i].sound = CAR_SOUND_STATE{};
    game_Globals.players[i].sound.contactMaterial = -1;
  }
  CarSounds();

  const uint32_t bothLobbyOptions = GAME_FLAG_LOBBY_OPTION1 | GAME_FLAG_LOBBY_OPTION2;
  if (game_RaceMode == RACE_MODE_NORMAL && (game_Globals.flags & bothLobbyOptions) == bothLobbyOptions) {
    // A lobby race with both options: straight to the race.
    if (g_hooks.screenEnter && !g_hooks.screenEnter(RACE_SCREEN_RACE)) return Fail();
    ClearInput();
    game_Globals.tickCounter = game_Globals.accumulatedTime = 0;
    game_Globals.raceTime = game_Globals.deadline = 0;
    FadeIn();
    g_run.fadedFrames = 0;
    game_Globals.raceClock = 0;
    if (!FirstFrameStep()) return Fail();
    g_run.lobbyStart = true;
    g_run.phase = PHASE_RACE;
    return RACE_RESULT_NONE;
  }
  if (game_RaceMode == RACE_MODE_NORMAL) {
    if (g_hooks.screenEnter && !g_hooks.screenEnter(RACE_SCREEN_PRERACE)) return Fail();
    FadeIn();
    g_run.fadedFrames = 0;
    game_Globals.raceClock = 0;
    if (!FirstFrameStep()) return Fail();
    g_run.phase = PHASE_INTRO;
    return RACE_RESULT_NONE;
  }
  if (game_RaceMode == RACE_MODE_PLAYBACK) PlaybackMusic();
  return Start(game_RaceMode == RACE_MODE_PLAYBACK ? RACE_SCREEN_REPLAY : RACE_SCREEN_DEMO);
}

int32_t game_RaceRunFrame() {
  switch (g_run.phase) {
    case PHASE_INTRO: return IntroFrame();
    case PHASE_COUNTDOWN:
    case PHASE_RACE: return TickFrame();
    case PHASE_DONE: break;
  }
  LOG_ERROR("The race run has ended", nullptr, nullptr);
  return RACE_RESULT_FAIL;
}

int32_t game_RaceRun() {
  int32_t r = game_RaceRunBegin();
  while (r == RACE_RESULT_NONE) r = game_RaceRunFrame();
  return r;
}
