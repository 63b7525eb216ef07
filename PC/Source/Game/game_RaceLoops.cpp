// The loops of the race event over a running race.
#include "PC/Source/Game/game_RaceLoops.h"

#include <cstring>

#include "PC/Source/Basic/Timer.h"
#include "PC/Source/Game/game_Race.h"
#include "PC/Source/Input/InputState.h"
#include "PC/Source/Input/_Input.h"
#include "PC/Source/Main/_Windows.h"
#include "Source/g_Log.h"
#include "Source/g_draw_fade.h"
#include "Source/g_draw_hud.h"
#include "Source/g_draw_race.h"
#include "Source/g_draw_racemenu.h"
#include "Source/g_draw_screens.h"
#include "Source/g_draw_text.h"
#include "Source/g_gamelogic.h"
#include "Source/g_gamelogic_cameras.h"
#include "Source/g_gamelogic_run.h"
#include "Source/g_gamelogic_sound.h"
#include "Source/g_input.h"
#include "Source/g_main.h"
#include "Source/g_menu.h"
#include "Source/g_menu_select.h"
#include "Source/g_record.h"
#include "Source/g_replay_keys.h"
#include "Source/g_script.h"
#include "Source/g_view.h"

char game_ReplayName[GAME_REPLAY_NAME_SIZE] = "Replay";

namespace {

const RACE_MENU* g_shown = nullptr;  // the page a loop shows over the race
RACE_MENU g_offerPage = {};
RACE_MENU g_netPage = {};
int32_t g_nameCursor = -1;

void Cue(uint32_t cue) { menu_Sound(cue); }

// The frame step the loops begin and end with: the time before it is not raced.
void DropStep() {
  double seconds;
  uint32_t units;
  time_FrameStepGet(&seconds, &units);
}

// A frame while the race stands still: the cameras hold, the fades move,
// the menu clock runs.
int StillFrame() {
  double dt = 0.0;
  uint32_t units = 0;
  game_FlagOffPlatform();
  if (!time_FrameStepGet(&dt, &units)) return 0;
  game_Globals.runningClock += units;
  game_Globals.frameStep = 0.0;
  racemenu_State.clock += units;
  game_CamerasUpdate(view_Race[0].camera.effectiveMode, game_Globals.raceClock, 0.0);
  draw_FadeUpdate(dt);
  return 1;
}

// Frames until both fades sit at their targets for four frames.
int FadeFrames(GAME_FRAME_ROUTINE frame) {
  uint32_t settled = 0;
  for (uint32_t guard = 0; settled < 4 && guard < 2000; ++guard) {
    if (!StillFrame()) return 0;
    if (frame && !frame()) return 0;
    game_SoundFrame(0.0);
    if (win_QuitRequested()) return 1;
    const bool at = draw_Fades.screen.level == draw_Fades.screen.target &&
                    draw_Fades.slide.level == draw_Fades.slide.target;
    settled = at ? settled + 1 : 0;
  }
  return 1;
}

// The picture dims and the display slides out, as the in-race menu does.
void Dim() {
  const float screen = draw_Fades.screen.level;
  draw_Fades.screen.target = screen == 0.8f ? 0.801f : 0.8f;
  draw_Fades.slide.target = 1.0f;
  replay_TimeScale = 1.0;
}

// The quit action on a human's or the menu input, or the window closed.
bool QuitPressed() {
  if (win_QuitRequested()) return true;
  for (uint32_t i = 0; i < game_CarCount && game_Globals.players; ++i)
    if (game_Globals.players[i].controller == CAR_HUMAN &&
        game_Globals.players[i].input.value[INPUT_ACTION_QUIT] > INPUT_ACTION_ON)
      return true;
  const INPUT_STATE* menu = game_Globals.menuInput;
  return menu && menu->value[INPUT_ACTION_QUIT] > INPUT_ACTION_ON;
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
  Cue(change ? RACE_MENU_CUE_CHANGE : RACE_MENU_CUE_MOVE);
}

// A loop's failure: the page is taken down and the trace line logged.
int32_t Failed() {
  LOG_CALLED_BY();
  g_shown = nullptr;
  return RACE_RESULT_FAIL;
}

// The replay offer's page: the save action and the name, selected.
void OfferPageSet(bool saved) {
  RACE_MENU& p = g_offerPage;
  p = RACE_MENU{};
  p.title = GAME_TEXT_OFFER_TITLE;
  p.count = 2;
  p.selected = 1;
  p.items[0].text = saved ? GAME_TEXT_OFFER_SAVED : GAME_TEXT_OFFER_SAVE;
  p.items[0].enabled = 1;
  p.items[0].kind = RACE_MENU_ACTION;
  p.items[1].text = 0;
  p.items[1].enabled = 1;
  p.items[1].kind = RACE_MENU_TEXT;
  p.items[1].field = game_ReplayName;
  p.items[1].cursor = g_nameCursor;
}

bool NetworkClient() {
  return (game_Globals.flags & GAME_FLAG_NETWORK) && !(game_Globals.flags & GAME_FLAG_REPLAY_ORDERED);
}

}  // namespace

const RACE_MENU* game_RaceMenuShown() { return g_shown; }
const RACE_MENU* game_ReplayOfferPage() { return &g_offerPage; }
const RACE_MENU* game_NetPausePage() { return draw_NetworkMenuFlag && NetworkClient() ? &g_netPage : nullptr; }

// The menu key pauses the race under the in-race menu: the picture dims,
// the display slides out, the panel takes the player's keys until it
// closes; the time it was open is not raced.
int32_t game_RaceMenuLoop(GAME_FRAME_ROUTINE frame, CAR* player, int continueAllowed) {
  const float screen = draw_Fades.screen.level, slide = draw_Fades.slide.level;
  Dim();
  DropStep();
  if (!FadeFrames(frame)) return Failed();
  const uint32_t raceScreen = game_RaceMode == RACE_MODE_PLAYBACK ? DRAW_SCREEN_REPLAY : DRAW_SCREEN_RACE;
  menu_LeaveScreen();
  draw_RaceMenuScreenEnter();
  racemenu_Open();
  const INPUT_STATE* input = player && player->controller == CAR_HUMAN ? &player->input : game_Globals.menuInput;
  int32_t result = RACE_MENU_STAY;
  float restoreScreen = screen, restoreSlide = slide;
  DropStep();
  while (result == RACE_MENU_STAY) {
    if (!StillFrame()) return Failed();
    g_shown = racemenu_State.current;
    if (!input_ReadAll(0)) return Failed();
    RACE_MENU_CONTEXT c = MenuContext();
    if (!continueAllowed) c.timeLimit = true;
    racemenu_Refresh(c);
    if (QuitPressed()) {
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
    g_shown = racemenu_State.current;
    if (frame && !frame()) return Failed();
    game_SoundFrame(0.0);
  }
  g_shown = nullptr;
  menu_LeaveScreen();
  draw_ScreenEnter(raceScreen);
  // Back to the race, or to black for a restart or a leave.
  const bool away = result != RACE_MENU_CONTINUE;
  draw_Fades.screen.target = away ? 0.0f : restoreScreen;
  draw_Fades.slide.target = away ? 1.0f : restoreSlide;
  if (!FadeFrames(frame)) return RACE_RESULT_FAIL;
  input_ClearAll();
  DropStep();  // the menu's time is not raced
  return result == RACE_MENU_CONTINUE  ? int32_t(RACE_RESULT_NONE)
         : result == RACE_MENU_RESTART ? int32_t(RACE_RESULT_RESTART)
                                       : int32_t(RACE_RESULT_LEAVE);
}

// The playback stands still while its pause key is held; the race is
// heard at half the music's volume and without cars, surroundings and
// speech, and the sound settings come back as they were.
int32_t game_PauseLoop(GAME_FRAME_ROUTINE frame) {
  PREFS& prefs = game_Globals.prefs;
  const uint32_t flags = prefs.soundFlags;
  const float volumes[6] = {prefs.volumeMusic, prefs.volumeCars,  prefs.volumeEnv,
                            prefs.volumeSpeech, prefs.volumeMenu, prefs.balance};
  prefs.volumeMusic *= 0.5f;
  prefs.volumeCars = prefs.volumeEnv = prefs.volumeSpeech = 0.0f;
  int32_t result = RACE_RESULT_PAUSE;
  while (result == RACE_RESULT_PAUSE) {
    if (!StillFrame() || !input_ReadAll(0)) {
      result = RACE_RESULT_FAIL;
      break;
    }
    if (QuitPressed()) {
      game_Globals.flags |= GAME_FLAG_QUIT;
      result = RACE_RESULT_LEAVE;
    } else {
      result = replay_ViewKeys();
    }
    if (frame && !frame()) {
      result = RACE_RESULT_FAIL;
      break;
    }
    game_SoundFrame(0.0);
  }
  prefs.soundFlags = flags;
  prefs.volumeMusic = volumes[0];
  prefs.volumeCars = volumes[1];
  prefs.volumeEnv = volumes[2];
  prefs.volumeSpeech = volumes[3];
  prefs.volumeMenu = volumes[4];
  prefs.balance = volumes[5];
  if (result == RACE_RESULT_FAIL) {
    LOG_CALLED_BY();
    return result;
  }
  DropStep();  // the paused time is not raced
  return result;
}

// The replay offer: the picture dims, the name is edited, Enter saves it
// (the page says so for 2 s longer), Escape closes; then back to the
// playback as it was.
int32_t game_ReplayOfferLoop(GAME_FRAME_ROUTINE frame, CAR* player) {
  const float screen = draw_Fades.screen.level, slide = draw_Fades.slide.level;
  if (!game_ReplayName[0]) std::memcpy(game_ReplayName, "Replay", 7);
  game_ReplayName[GAME_REPLAY_NAME_CAPACITY - 1] = 0;
  g_nameCursor = -1;
  OfferPageSet(false);
  Dim();
  DropStep();
  input_FlushCharsPlatform();
  if (!FadeFrames(frame)) return Failed();
  INPUT_STATE* const menuBefore = game_Globals.menuInput;
  if (player && player->controller == CAR_HUMAN) game_Globals.menuInput = &player->input;
  DropStep();
  input_FlushCharsPlatform();
  auto fail = [&] {
    game_Globals.menuInput = menuBefore;
    return Failed();
  };
  if (!input_ReadAll(0)) return fail();
  int32_t result = RACE_RESULT_NONE;
  float restoreScreen = screen, restoreSlide = slide;
  bool saved = false, close = false;
  uint32_t closeAt = 0;
  while (!close) {
    if (!StillFrame() || !input_ReadAll(0)) return fail();
    if (QuitPressed()) {
      game_Globals.flags |= GAME_FLAG_QUIT;
      result = RACE_RESULT_LEAVE;
      restoreScreen = 0.0f;
      restoreSlide = 1.0f;
      break;
    }
    if (!saved) {
      INPUT_LINE_EDIT edit{game_ReplayName, int32_t(GAME_REPLAY_NAME_CAPACITY), g_nameCursor};
      const uint32_t bits = input_EditLinePlatform(&edit);
      g_nameCursor = edit.cursor;
      if ((bits & (INPUT_EDIT_CHANGED | INPUT_EDIT_DELETED)) && !(bits & (INPUT_EDIT_ENTER | INPUT_EDIT_ESCAPE)))
        Cue(RACE_MENU_CUE_MOVE);
      if (bits & INPUT_EDIT_ENTER) {
        if (record_SaveReplay(game_ReplayName)) {
          saved = true;
          closeAt = racemenu_State.clock + GAME_OFFER_SAVED_HOLD;
        } else {
          close = true;  // the report says why; the playback goes on
        }
      } else if (bits & INPUT_EDIT_ESCAPE) {
        close = true;
      }
    } else if (int32_t(racemenu_State.clock - closeAt) >= 0) {
      close = true;
    }
    OfferPageSet(saved);
    g_shown = &g_offerPage;
    if (frame && !frame()) return fail();
    game_SoundFrame(0.0);
  }
  g_shown = nullptr;
  draw_Fades.screen.target = restoreScreen;
  draw_Fades.slide.target = restoreSlide;
  if (!FadeFrames(frame)) {
    game_Globals.menuInput = menuBefore;
    return RACE_RESULT_FAIL;
  }
  game_Globals.menuInput = menuBefore;
  DropStep();  // the offer's time is not raced
  return result;
}

int32_t game_NetPauseOverlay() {
  const bool playback = game_RaceMode == RACE_MODE_PLAYBACK;
  RACE_MENU& p = g_netPage;
  const int32_t selected = p.selected == 1 ? 1 : 0;
  p = RACE_MENU{};
  p.title = GAME_TEXT_PAUSED;
  p.count = 2;
  p.selected = selected;
  const bool completed = (event_State.raceFlags & EVENT_RACE_FLAG_COMPLETED) != 0;
  p.items[0].text = playback ? uint32_t(RACE_MENU_TEXT_CONTINUE_PLAYBACK) : uint32_t(RACE_MENU_TEXT_CONTINUE);
  p.items[1].text = completed ? uint32_t(RACE_MENU_TEXT_LEAVE_COMPLETED) : uint32_t(GAME_TEXT_QUIT_GAME);
  for (uint32_t i = 0; i < 2; ++i) {
    p.items[i].enabled = 1;
    p.items[i].kind = RACE_MENU_ACTION;
  }
  auto pressed = [](uint32_t button) { return input_AnyPressed(button, nullptr) != 0; };
  if (pressed(RACE_MENU_BUTTON_UP) || pressed(RACE_MENU_BUTTON_DOWN)) p.selected ^= 1;
  if (pressed(RACE_MENU_BUTTON_SELECT)) {
    draw_NetworkMenuFlag = 0;
    if (p.selected != 1) return RACE_RESULT_NONE;
    if (playback) {
      if (const GAME_RACE_HOOKS* h = game_RaceHooks(); h && h->netUpdate) h->netUpdate();
      return RACE_RESULT_NONE;
    }
    game_Globals.flags |= GAME_FLAG_QUIT;
    return RACE_RESULT_LEAVE;
  }
  if (pressed(RACE_MENU_BUTTON_BACK)) {
    draw_NetworkMenuFlag = 0;
    return RACE_RESULT_MENU;
  }
  return RACE_RESULT_NONE;
}

int32_t game_NetMenuTick(uint32_t request) {
  if (request && !draw_ChatEntryFlag) draw_NetworkMenuFlag = request == 1 ? !draw_NetworkMenuFlag : 1u;
  if (!draw_NetworkMenuFlag) return RACE_RESULT_NONE;
  return game_NetPauseOverlay();
}
