// The race event's loops over a running race, driven by a scripted player
// on a scripted game clock: the pause of a playback, the replay offer with
// the name the player types, the network pause page; and, through the race
// run itself, that neither the pause nor the window losing its focus leaves
// the race owing ticks for the time it stood still.
#include "PC/Source/Game/game_RaceLoops.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "Host/Input/HostInputTest.h"
#include "Host/Window/HostWindowTest.h"
#include "PC/Source/Basic/Timer.h"
#include "PC/Source/Input/InputState.h"
#include "PC/Source/Input/_DirectInput.h"
#include "PC/Source/Input/_Input.h"
#include "PC/Source/Main/_Windows.h"
#include "Source/g_draw_fade.h"
#include "Source/g_draw_race.h"
#include "Source/g_draw_racemenu.h"
#include "Source/g_draw_text.h"
#include "Source/g_gamelogic.h"
#include "Source/g_gamelogic_run.h"
#include "Source/g_input.h"
#include "Source/g_main.h"
#include "Source/g_record.h"
#include "Source/g_replay.h"
#include "Source/g_replay_keys.h"
#include "Source/g_script.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempFolder.h"
#include "tools/databuild/DemoDatabases.h"
#include "tools/race/RaceRun.h"

namespace fs = std::filesystem;

namespace {

// ---- the scripted player and clock ---------------------------------------

uint32_t g_clock = 0;                  // the game clock, 0.1 ms
uint32_t g_frameUnits = 250;           // what a drawn frame advances it by
uint32_t g_frames = 0;                 // frames drawn
uint32_t g_failAt = 0;                 // > 0: that frame cannot be drawn
uint32_t g_reads = 0;                  // input reads of the loops
std::function<void(uint32_t read, INPUT_STATE* s)> g_keys;  // the player's keys by read
std::vector<const RACE_MENU*> g_pages;  // the page shown at each frame
std::vector<float> g_carVolumes;        // the cars' volume at each frame

int GameClock(uint32_t* clock, int) {
  *clock = g_clock;
  return 1;
}

int Frame() {
  ++g_frames;
  g_clock += g_frameUnits;
  g_pages.push_back(game_RaceMenuShown());
  g_carVolumes.push_back(game_Globals.prefs.volumeCars);
  return g_failAt == 0 || g_frames != g_failAt;
}

int Script(INPUT_STATE* s) {
  for (uint32_t& v : s->value) v = 0;
  ++g_reads;
  if (g_keys) g_keys(g_reads, s);
  return 1;
}

void Hold(INPUT_STATE* s, uint32_t action) { s->value[action] = INPUT_ACTION_FULL; }

// The frame step a race would take next, after one more frame of time.
uint32_t NextStep() {
  g_clock += g_frameUnits;
  double seconds;
  uint32_t units = 0;
  time_FrameStepGet(&seconds, &units);
  return units;
}

class RaceLoops : public ::testing::Test {
 protected:
  void SetUp() override {
    game_GlobalsReset();
    dir = test_MakeTempFolder("kt-raceloops-");
    std::snprintf(game_Globals.prefs.pathRecordings, sizeof game_Globals.prefs.pathRecordings, "%s",
                  (dir / "Recordings").c_str());
    fs::create_directories(dir / "Recordings");
    record_FreeList();
    hostin_TestSetDevices({hostin_TestKeyboard()});
    ASSERT_NE(di_Init(nullptr, nullptr, nullptr, 7), nullptr);
    INPUT_GAME_HOOKS hooks{};
    hooks.snapshotKey = Script;
    input_SetGameHooks(&hooks);
    g_clock = 0;
    g_frameUnits = 250;
    g_frames = g_failAt = g_reads = 0;
    g_keys = nullptr;
    g_pages.clear();
    g_carVolumes.clear();
    time_SetGameClock(GameClock);
    NextStep();
    std::memset(static_cast<void*>(cars), 0, sizeof cars);
    cars[0].controller = CAR_HUMAN;
    cars[1].controller = CAR_COMPUTER;
    game_Globals.players = cars;
    game_CarCount = 2;
    game_Globals.menuInput = &menu;
    menu = INPUT_STATE{};
    game_RaceMode = RACE_MODE_PLAYBACK;
    game_Globals.prefs.volumeMusic = 0.4f;
    game_Globals.prefs.volumeCars = 0.7f;
    draw_Fades.screen = DRAW_FADE{1, 1};
    draw_Fades.slide = DRAW_FADE{0, 0};
    draw_DisplayMode = 1;  // the control bar
    replay_Icon = 2;       // on its pause icon
    std::memcpy(game_ReplayName, "Replay", 7);
  }
  void TearDown() override {
    g_keys = nullptr;
    time_SetGameClock(nullptr);
    input_SetGameHooks(nullptr);
    input_FlushCharsPlatform();
    game_Globals.players = nullptr;
    game_Globals.menuInput = nullptr;
    game_CarCount = 0;
    game_RaceMode = RACE_MODE_NORMAL;
    draw_NetworkMenuFlag = draw_ChatEntryFlag = 0;
    draw_DisplayMode = 0;
    replay_Icon = 0;
    if (di_Handler) di_Shutdown(di_Handler);
    record_FreeList();
    replay_FilePath = "$Temp$.KC";
    fs::remove_all(dir);
    game_GlobalsReset();
  }
  void TempReplay() {
    REPLAY_HEADER h{};
    h.id = REPLAY_ID;
    h.cars = 1;
    h.location = 3;
    h.track = 1;
    std::strncpy(h.car[0].name, "Tester", sizeof h.car[0].name - 1);
    std::vector<char> bytes(sizeof h + 64, 0);
    std::memcpy(bytes.data(), &h, sizeof h);
    std::ofstream(dir / "Recordings" / "$Temp$.KC", std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  size_t SavedReplays() const {
    size_t n = 0;
    for (const auto& e : fs::directory_iterator(dir / "Recordings")) n += e.path().extension() == ".KCD";
    return n;
  }
  fs::path dir;
  CAR cars[2];
  INPUT_STATE menu{};
};

// ---- the pause ------------------------------------------------------------

TEST_F(RaceLoops, ThePauseLastsWhileItsKeyIsHeldAndAnswersThePlaybackKeys) {
  struct Case {
    const char* what;
    std::function<void(uint32_t, INPUT_STATE*)> keys;
    uint32_t failAt;
    int32_t result;
    bool quits;
  };
  const std::vector<Case> cases = {
      {"released after six reads: back to the playback",
       [](uint32_t r, INPUT_STATE* s) { if (r <= 6) Hold(s, REPLAY_BUTTON_SELECT); }, 0, RACE_RESULT_NONE, false},
      {"the menu key while paused",
       [](uint32_t r, INPUT_STATE* s) {
         Hold(s, REPLAY_BUTTON_SELECT);
         if (r == 4) Hold(s, REPLAY_BUTTON_MENU);
       }, 0, RACE_RESULT_MENU, false},
      {"the quit action",
       [](uint32_t r, INPUT_STATE* s) {
         Hold(s, REPLAY_BUTTON_SELECT);
         if (r == 3) Hold(s, INPUT_ACTION_QUIT);
       }, 0, RACE_RESULT_LEAVE, true},
      {"a frame that cannot be drawn",
       [](uint32_t, INPUT_STATE* s) { Hold(s, REPLAY_BUTTON_SELECT); }, 2, RACE_RESULT_FAIL, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g_keys = c.keys;
    g_failAt = c.failAt;
    g_frames = g_reads = 0;
    g_carVolumes.clear();
    game_Globals.flags = 0;
    EXPECT_EQ(game_PauseLoop(Frame), c.result);
    EXPECT_EQ((game_Globals.flags & GAME_FLAG_QUIT) != 0, c.quits);
    EXPECT_GE(g_frames, c.failAt ? c.failAt : c.quits ? 3u : 4u);
    // Paused, the cars are not heard; afterwards the settings are as they were.
    ASSERT_FALSE(g_carVolumes.empty());
    EXPECT_EQ(g_carVolumes.front(), 0.0f);
    EXPECT_EQ(game_Globals.prefs.volumeCars, 0.7f);
    EXPECT_EQ(game_Globals.prefs.volumeMusic, 0.4f);
    // The race's next step holds only the frame after the pause.
    if (c.result != RACE_RESULT_FAIL) {
      EXPECT_EQ(NextStep(), g_frameUnits);
    }
  }
}

// ---- the replay offer -----------------------------------------------------

TEST_F(RaceLoops, TheReplayOfferSavesTheReplayUnderTheTypedName) {
  TempReplay();
  uint32_t typedAt = 0;
  g_keys = [&](uint32_t r, INPUT_STATE*) {
    if (r != 3) return;
    typedAt = g_frames;
    for (int i = 0; i < 6; ++i) input_PushCharPlatform(8);  // "Replay" erased
    for (const char* p = "Night Run"; *p; ++p) input_PushCharPlatform(uint8_t(*p));
    input_PushCharPlatform(13);
  };
  EXPECT_EQ(game_ReplayOfferLoop(Frame, &cars[0]), RACE_RESULT_NONE);
  EXPECT_EQ(game_Globals.menuInput, &menu);  // the menu input is given back
  EXPECT_TRUE(fs::exists(dir / "Recordings" / "Night_Run.KCD"));
  ASSERT_NE(record_List, nullptr);
  EXPECT_STREQ(record_List->name, "Night Run");
  EXPECT_STREQ(record_List->driver, "Tester");
  // The page said so for two more seconds of frames, then closed.
  const RACE_MENU* offer = game_ReplayOfferPage();
  EXPECT_EQ(offer->items[0].text, uint32_t(GAME_TEXT_OFFER_SAVED));
  uint32_t shownAfter = 0;
  for (size_t i = typedAt; i < g_pages.size(); ++i) shownAfter += g_pages[i] == offer;
  EXPECT_GE(shownAfter, GAME_OFFER_SAVED_HOLD / g_frameUnits);
  EXPECT_LE(shownAfter, GAME_OFFER_SAVED_HOLD / g_frameUnits + 2);
  EXPECT_EQ(game_RaceMenuShown(), nullptr);
  EXPECT_EQ(NextStep(), g_frameUnits);
}

TEST_F(RaceLoops, TheReplayOfferClosesOnEscapeQuitAndFailures) {
  LogCapture log;
  struct Case {
    const char* what;
    bool temp;
    const char* typed;  // pushed at the third read; \x1b Escape, \r Enter
    bool quit;
    uint32_t failAt;
    int32_t result;
  };
  const std::vector<Case> cases = {
      {"Escape", true, "abc\x1b", false, 0, RACE_RESULT_NONE},
      {"the quit action", true, "", true, 0, RACE_RESULT_LEAVE},
      {"no race recorded to save", false, "\r", false, 0, RACE_RESULT_NONE},
      {"a frame that cannot be drawn", true, "", false, 2, RACE_RESULT_FAIL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(dir / "Recordings" / "$Temp$.KC");
    if (c.temp) TempReplay();
    g_failAt = c.failAt;
    g_frames = g_reads = 0;
    game_Globals.flags = 0;
    g_keys = [&](uint32_t r, INPUT_STATE* s) {
      if (r == 3)
        for (const char* p = c.typed; *p; ++p) input_PushCharPlatform(uint8_t(*p));
      if (c.quit && r == 4) Hold(s, INPUT_ACTION_QUIT);
    };
    EXPECT_EQ(game_ReplayOfferLoop(Frame, nullptr), c.result);
    EXPECT_EQ(SavedReplays(), 0u);
    EXPECT_EQ((game_Globals.flags & GAME_FLAG_QUIT) != 0, c.quit);
    EXPECT_EQ(game_RaceMenuShown(), nullptr);
    EXPECT_LT(g_frames, 200u);  // closed at once, not after a hold
  }
  EXPECT_TRUE(log.contains("Couldn't find temporary replay file"));
}

TEST_F(RaceLoops, TheReplayNameKeepsEighteenCharacters) {
  TempReplay();
  g_keys = [](uint32_t r, INPUT_STATE*) {
    if (r != 3) return;
    for (int i = 0; i < 30; ++i) input_PushCharPlatform('a' + i % 26);
    input_PushCharPlatform(13);
  };
  EXPECT_EQ(game_ReplayOfferLoop(Frame, nullptr), RACE_RESULT_NONE);
  EXPECT_EQ(std::strlen(game_ReplayName), GAME_REPLAY_NAME_CAPACITY - 1u);
  EXPECT_EQ(std::string(game_ReplayName), "Replayabcdefghijkl");
  EXPECT_TRUE(fs::exists(dir / "Recordings" / "Replayabcdefghijkl.KCD"));
}

// ---- the network pause page -----------------------------------------------

TEST_F(RaceLoops, TheNetworkPausePage) {
  game_Globals.flags = GAME_FLAG_NETWORK;
  game_RaceMode = RACE_MODE_NORMAL;
  auto press = [&](uint32_t button) { menu.pressed = button ? 1u << button : 0u; };
  // The menu key toggles the page; the time limit opens it; not while chatting.
  press(0);
  EXPECT_EQ(game_NetMenuTick(1), RACE_RESULT_NONE);
  ASSERT_NE(game_NetPausePage(), nullptr);
  EXPECT_EQ(game_NetPausePage()->title, uint32_t(GAME_TEXT_PAUSED));
  EXPECT_EQ(game_NetPausePage()->items[0].text, uint32_t(RACE_MENU_TEXT_CONTINUE));
  EXPECT_EQ(game_NetPausePage()->items[1].text, uint32_t(GAME_TEXT_QUIT_GAME));
  EXPECT_EQ(game_NetMenuTick(1), RACE_RESULT_NONE);
  EXPECT_EQ(game_NetPausePage(), nullptr);
  draw_ChatEntryFlag = 1;
  EXPECT_EQ(game_NetMenuTick(1), RACE_RESULT_NONE);
  EXPECT_EQ(draw_NetworkMenuFlag, 0u);
  draw_ChatEntryFlag = 0;
  EXPECT_EQ(game_NetMenuTick(2), RACE_RESULT_NONE);
  EXPECT_EQ(draw_NetworkMenuFlag, 1u);
  EXPECT_EQ(game_NetMenuTick(2), RACE_RESULT_NONE);
  EXPECT_EQ(draw_NetworkMenuFlag, 1u);

  // Select on continue closes it, back closes it with 5, select on the
  // second item leaves the game.
  struct Case {
    std::vector<uint32_t> buttons;
    int32_t result;
    bool quits;
  } cases[] = {{{RACE_MENU_BUTTON_SELECT}, RACE_RESULT_NONE, false},
               {{RACE_MENU_BUTTON_BACK}, RACE_RESULT_MENU, false},
               {{RACE_MENU_BUTTON_DOWN, RACE_MENU_BUTTON_UP, RACE_MENU_BUTTON_SELECT}, RACE_RESULT_NONE, false},
               {{RACE_MENU_BUTTON_DOWN, RACE_MENU_BUTTON_SELECT}, RACE_RESULT_LEAVE, true}};
  for (const Case& c : cases) {
    game_Globals.flags = GAME_FLAG_NETWORK;
    press(0);
    draw_NetworkMenuFlag = 0;
    game_NetMenuTick(1);
    int32_t r = RACE_RESULT_NONE;
    for (uint32_t b : c.buttons) {
      press(b);
      r = game_NetMenuTick(0);
    }
    EXPECT_EQ(r, c.result) << c.buttons.size();
    EXPECT_EQ(draw_NetworkMenuFlag, 0u);
    EXPECT_EQ((game_Globals.flags & GAME_FLAG_QUIT) != 0, c.quits);
  }
  // A completed race's second item leaves the race; a playback's first
  // continues the playback. A game that is no network client shows none.
  event_State.raceFlags |= EVENT_RACE_FLAG_COMPLETED;
  game_RaceMode = RACE_MODE_PLAYBACK;
  press(0);
  game_NetMenuTick(2);
  ASSERT_NE(game_NetPausePage(), nullptr);
  EXPECT_EQ(game_NetPausePage()->items[0].text, uint32_t(RACE_MENU_TEXT_CONTINUE_PLAYBACK));
  EXPECT_EQ(game_NetPausePage()->items[1].text, uint32_t(RACE_MENU_TEXT_LEAVE_COMPLETED));
  game_Globals.flags = GAME_FLAG_NETWORK | GAME_FLAG_REPLAY_ORDERED;
  EXPECT_EQ(game_NetPausePage(), nullptr);
  event_State.raceFlags = 0;
}

// ---- through the race run -----------------------------------------------------

uint32_t TrackOf(bool circuit) {
  for (uint32_t i = 0; i < databuild_DemoTrackCount(); ++i)
    if (((databuild_DemoTrack(i).circuitFlags & 1) != 0) == circuit) return i;
  return 0;
}

bool g_playing = false;
uint32_t g_standAt = 0;          // the race tick at which the race stands still
uint32_t g_ticksBefore = 0;      // the tick counter when it did
int32_t g_ticksAfter = -1;       // and at the first frame after it went on
bool g_stood = false;

// The human drives on full throttle, recorded into the replay or played from it.
int ReadRace(uint32_t flags) {
  if (!(flags & INPUT_READ_RACE)) return 1;
  CAR& car = game_Globals.players[0];
  if (g_playing) return replay_PlayInput(&car.input) ? 1 : 0;
  for (uint32_t& v : car.input.value) v = 0;
  car.input.value[INPUT_ACTION_THROTTLE] = INPUT_ACTION_FULL;
  replay_RecordInput(&car.input);
  return 1;
}

int32_t RaceEnd() {
  return game_Globals.tickCounter >= RACE_COUNTDOWN_TICKS + 160 * 3 ? int32_t(RACE_RESULT_LEAVE)
                                                                   : int32_t(RACE_RESULT_NONE);
}

// Each race frame advances the game clock and notes the first frame after
// the race stood still.
int RaceFrame() {
  g_clock += g_frameUnits;
  if (g_stood && g_ticksAfter < 0) g_ticksAfter = int32_t(game_Globals.tickCounter);
  return 1;
}

int GameStep(double* seconds, uint32_t* units) { return time_FrameStepGet(seconds, units); }

RACERUN_SETUP RaceSetup() {
  RACERUN_SETUP setup;
  setup.track = TrackOf(true);
  setup.cars = 2;
  setup.humans = 1;
  setup.replay = true;
  setup.traceEvery = 1;
  return setup;
}

RACERUN_RESULT Race(RACERUN_SETUP setup, GAME_RACE_HOOKS hooks) {
  hooks.readInput = ReadRace;
  hooks.applyControls = input_ApplyControls;
  hooks.tickEnd = RaceEnd;
  hooks.frameStep = GameStep;
  hooks.renderViews = hooks.renderViewsPlain = RaceFrame;
  setup.hooks = &hooks;
  RACERUN_RESULT r;
  std::string error;
  EXPECT_EQ(racerun_Run(setup, &r, &error), 1) << error;
  return r;
}

TEST_F(RaceLoops, APausedPlaybackOwesNoTicksForThePause) {
  replay_FilePath = (dir / "paused.KC").string();
  game_Globals.players = nullptr;
  game_Globals.menuInput = nullptr;
  g_playing = false;
  g_stood = false;
  g_ticksAfter = -1;
  const RACERUN_RESULT recorded = Race(RaceSetup(), GAME_RACE_HOOKS{});
  ASSERT_GT(recorded.trace.size(), 160u * 3u);

  // The playback pauses at tick 1200 for 60 frames (1.5 s of the clock).
  g_playing = true;
  g_standAt = 1200;
  GAME_RACE_HOOKS hooks{};
  hooks.replayViewKeys = [] {
    if (g_stood || game_Globals.tickCounter < g_standAt) return int32_t(RACE_RESULT_NONE);
    g_stood = true;
    g_ticksBefore = game_Globals.tickCounter;
    return int32_t(RACE_RESULT_PAUSE);
  };
  hooks.pauseLoop = [] {
    // The player's keys on an input of their own (the replayed car's are the recording's).
    static INPUT_STATE keys{};
    game_Globals.menuInput = &keys;
    g_keys = [](uint32_t r, INPUT_STATE* s) { if (r <= 60) Hold(s, REPLAY_BUTTON_SELECT); };
    g_reads = 0;
    draw_DisplayMode = 1;
    replay_Icon = 2;
    const int32_t r = game_PauseLoop(RaceFrame);
    game_Globals.menuInput = nullptr;
    return r;
  };
  RACERUN_SETUP setup = RaceSetup();
  setup.gameFlags = GAME_FLAG_REPLAY;
  const RACERUN_RESULT played = Race(setup, hooks);
  ASSERT_TRUE(g_stood);
  EXPECT_GE(g_reads, 60u);
  // The frame after the pause ran one frame's ticks (250 units: 4), not
  // the 240 ticks of the paused time; the playback still agrees with the
  // recording at every tick.
  ASSERT_GE(g_ticksAfter, 0);
  EXPECT_LE(uint32_t(g_ticksAfter) - g_ticksBefore, 6u);
  EXPECT_EQ(played.firstDifferentTick, 0u);
  EXPECT_EQ(played.trace, recorded.trace);
}

// Leaving the playback of the race just driven offers its replay once,
// and leaves after it; a playback ordered from the command line is left at
// once.
uint32_t g_offers = 0;

TEST_F(RaceLoops, LeavingThePlaybackOffersTheReplayOnce) {
  replay_FilePath = (dir / "offer.KC").string();
  game_Globals.players = nullptr;
  game_Globals.menuInput = nullptr;
  g_playing = false;
  Race(RaceSetup(), GAME_RACE_HOOKS{});
  g_playing = true;
  GAME_RACE_HOOKS hooks{};
  hooks.replayViewKeys = [] {
    return game_Globals.tickCounter == 1100 ? int32_t(RACE_RESULT_MENU) : int32_t(RACE_RESULT_NONE);
  };
  hooks.raceMenuLoop = [](CAR*, int) { return int32_t(RACE_RESULT_LEAVE); };
  hooks.replayOfferLoop = [](CAR*) {
    ++g_offers;
    return int32_t(RACE_RESULT_NONE);
  };
  struct Case {
    uint32_t flags;
    uint32_t offers;
  } cases[] = {{GAME_FLAG_REPLAY, 1}, {GAME_FLAG_REPLAY | GAME_FLAG_REPLAY_ORDERED, 0}};
  for (const Case& c : cases) {
    g_offers = 0;
    RACERUN_SETUP setup = RaceSetup();
    setup.gameFlags = c.flags;
    const RACERUN_RESULT played = Race(setup, hooks);
    EXPECT_EQ(g_offers, c.offers) << c.flags;
    EXPECT_EQ(game_ReplayOffered, c.offers);  // the event does not offer it again
    EXPECT_EQ(played.runResult, RACE_RESULT_LEAVE);
    EXPECT_LT(played.trace.size(), 160u * 2u);  // left at tick 1100, not raced to the end
  }
  game_ReplayOffered = 0;
}

// The window loses its focus mid-race: the timers pause, 30 s go by on the
// clock, the focus comes back, and the race goes on without those 30 s.
std::atomic<double> g_seconds{0.0};
double Source() { return g_seconds.load(); }

TEST_F(RaceLoops, AWindowThatLosesItsFocusMidRaceOwesNoTicks) {
  setenv("SDL_VIDEODRIVER", "dummy", 0);
  WNDCLASSA wc{};
  wc.lpfnWndProc = win_WindowProc;
  wc.lpszClassName = WIN_CLASS_NAME;
  ASSERT_NE(RegisterClassA(&wc), 0);
  ASSERT_EQ(win_CreateMainWindow(nullptr, 640, 480), 1);
  win_ShowMainWindow();
  HOSTWIN_TEST_EVENT gained{};
  gained.kind = HOSTWIN_TEST_FOCUS_GAINED;
  gained.window = win_GetMainWindow();
  hostwin_TestPushEvent(gained);
  ASSERT_EQ(win_ProcessMessages(), 1);
  win_SetAppMode(WIN_MODE_GAME);

  // The game clock is the timer's, on a source the test moves.
  timer_UseSource(Source);
  time_SetGameClock(nullptr);
  replay_FilePath = (dir / "focus.KC").string();
  game_Globals.players = nullptr;
  game_Globals.menuInput = nullptr;
  g_playing = false;
  g_stood = false;
  g_ticksAfter = -1;
  g_standAt = 1200;
  GAME_RACE_HOOKS hooks{};
  hooks.renderViews = [] {
    g_seconds.store(g_seconds.load() + 0.025);  // 40 frames a second
    if (g_stood && g_ticksAfter < 0) g_ticksAfter = int32_t(game_Globals.tickCounter);
    if (!g_stood && game_Globals.tickCounter >= g_standAt) {
      g_stood = true;
      g_ticksBefore = game_Globals.tickCounter;
      HOSTWIN_TEST_EVENT lost{};
      lost.kind = HOSTWIN_TEST_FOCUS_LOST;
      lost.window = win_GetMainWindow();
      hostwin_TestPushEvent(lost);
      const HWND window = win_GetMainWindow();
      std::thread back([window] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        g_seconds.store(g_seconds.load() + 30.0);  // the player is away
        PostMessageA(window, WM_ACTIVATEAPP, 1, 0);
      });
      EXPECT_EQ(win_ProcessMessages(), 1);  // waits for the focus, resumes the timers
      back.join();
      EXPECT_EQ(timer_PauseAll(), 1);  // the timers run again
      timer_ResumeAll();
    }
    return 1;
  };
  RACERUN_SETUP setup = RaceSetup();
  hooks.readInput = ReadRace;
  hooks.applyControls = input_ApplyControls;
  hooks.tickEnd = RaceEnd;
  hooks.frameStep = GameStep;
  hooks.renderViewsPlain = hooks.renderViews;
  setup.hooks = &hooks;
  RACERUN_RESULT r;
  std::string error;
  EXPECT_EQ(racerun_Run(setup, &r, &error), 1) << error;
  win_SetAppMode(WIN_MODE_DESKTOP);
  timer_UseSource(nullptr);
  DestroyWindow(win_GetMainWindow());
  UnregisterClassA(WIN_CLASS_NAME, nullptr);
  ASSERT_TRUE(g_stood);
  ASSERT_GE(g_ticksAfter, 0);
  // One frame's ticks (0.025 s: 4), not the 100 a step of the 30 s would
  // have been cut to.
  EXPECT_LE(uint32_t(g_ticksAfter) - g_ticksBefore, 6u);
  EXPECT_GE(r.trace.size(), 160u * 3u);
}

}  // namespace
