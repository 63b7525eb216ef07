// The game program's own race, end to end on the demo data with the null
// drivers: from the title screen a single race with a human on scripted
// input, raced for a few seconds, left through the in-race menu, and back
// to the menus; then the race's saved replay played back through
// "-replay".
#include "PC/Source/Game/game_RaceScene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "Host/Audio/HostAudioMixer.h"
#include "Host/Registry/HostRegistry.h"
#include "PC/Source/Input/InputState.h"
#include "PC/Source/3DEngine/GeoEngine/GE_Types.h"
#include "PC/Source/Draw/gfx.h"
#include "PC/Source/Main/main_Startup.h"
#include "Source/g_audio.h"
#include "Source/g_draw_racemenu.h"
#include "Source/g_gamelogic.h"
#include "Source/g_gamelogic_markers.h"
#include "Source/g_input.h"
#include "Source/g_main.h"
#include "Source/g_menu.h"
#include "Source/g_menu_screens.h"
#include "Source/g_menulogic.h"
#include "Source/g_draw_fade.h"
#include "Source/g_replay_keys.h"
#include "Source/g_script.h"
#include "tests/support/SounderStub.h"
#include "tests/support/TempFolder.h"

namespace fs = std::filesystem;

namespace {

const fs::path kDemoRoot = KT_DEMO_DATA_ROOT;

// What the scripted player saw and did.
struct PLAY {
  uint32_t reads = 0;          // menu reads
  uint32_t raceReads = 0;      // reads of the human's input in a race
  uint32_t races = 0;          // races entered (a player array appeared)
  uint32_t maxTick = 0;        // the furthest race tick seen
  float maxSpeed = 0.0f;       // the human's top speed (km/h)
  bool menuOpened = false;     // the in-race menu was seen open
  bool inRace = false;
  uint32_t modes = 0;          // the race modes seen (bit per RACE_MODE_*)
  bool leaveMenu = false;      // the script asks the in-race menu to quit the race
  uint32_t menuKeys = 0;
  uint32_t titlesAfterRace = 0;
  uint32_t settledReads = 0;
  uint32_t checkpoints = 0;    // the race's checkpoints with flags
  uint32_t flagObjects = 0;    // the flag objects standing in the race
  bool trackMap = false;       // the track-map pictures were named
  int32_t playbackMode = -1;    // the playback's overlay mode at its first read
  bool playbackModeChanged = false;
};
PLAY g_play;
uint32_t g_raceSeconds = 1;

// What the sound driver was asked to do in the race after the start
// signal, and the mix it made (pulled from the null output as the frames
// pass).
struct HEARD {
  uint32_t enginePlays[AUDIO_MAX_CARS] = {};
  std::vector<std::array<float, 3>> listeners;  // the listener of each race frame
  std::vector<std::array<float, 3>> cars;       // the human's car at that frame
  double sumSquares = 0.0;
  uint64_t samples = 0, clipped = 0;
  float peak = 0.0f;
};
HEARD g_heard;

bool Racing() { return game_Globals.players && game_CarCount && (game_Globals.audioMode & AUDIO_MODE_RACE); }

// The game's own sound driver, wrapped: every call goes through to it and
// the race's part is recorded.
class Recorder final : public SOUNDER {
 public:
  explicit Recorder(SOUNDER* inner) : inner_(inner) {}
  ~Recorder() override { delete inner_; }
  int SoundInit(HWND w) override { return inner_->SoundInit(w); }
  int SoundClose() override { return inner_->SoundClose(); }
  int SoundUpdate(const GE_MATRIX* listener, float frameTime, float step, float engine, const float* at) override {
    const int ok = inner_->SoundUpdate(listener, frameTime, step, engine, at);
    if (Racing() && listener) {
      const GE_MATRIX* body = game_Globals.players[0].physics.body.matrix;
      g_heard.listeners.push_back({listener->position[0], listener->position[1], listener->position[2]});
      g_heard.cars.push_back(body ? std::array<float, 3>{body->position[0], body->position[1], body->position[2]}
                                  : std::array<float, 3>{});
      Mix(frameTime);
    }
    return ok;
  }
  int Load(VOICE* v) override { return inner_->Load(v); }
  int Duplicate(VOICE* d, VOICE* s) override { return inner_->Duplicate(d, s); }
  int SampleLoad(AUDIO_NODE* n, uint8_t c, float lo, float hi) override { return inner_->SampleLoad(n, c, lo, hi); }
  int SampleUnload(AUDIO_NODE* n) override { return inner_->SampleUnload(n); }
  int Play(AUDIO_NODE* n, const float* at) override {
    for (uint32_t c = 0; Racing() && c < audio_CarCount && c < AUDIO_MAX_CARS; ++c)
      if (n >= audio_Cars[c].engineNodes && n < audio_Cars[c].engineNodes + audio_Cars[c].engineSlotCount)
        ++g_heard.enginePlays[c];
    return inner_->Play(n, at);
  }
  int Stop(AUDIO_NODE* n) override { return inner_->Stop(n); }
  int IsPlaying(AUDIO_NODE* n) override { return inner_->IsPlaying(n); }
  int SetVolume(AUDIO_NODE* n, float g) override { return inner_->SetVolume(n, g); }
  int SetPitch(AUDIO_NODE* n, float p) override { return inner_->SetPitch(n, p); }
  int SetPan(AUDIO_NODE* n, float p) override { return inner_->SetPan(n, p); }

 private:
  // The frame's share of the mix, measured.
  static void Mix(float frameTime) {
    const uint32_t rate = hostaudio_Rate();
    const uint32_t frames = rate ? uint32_t(std::fmin(frameTime, 0.25f) * float(rate)) : 0u;
    std::vector<float> mix(size_t(frames) * 2);
    if (frames) hostaudio_Render(mix.data(), frames);
    for (float v : mix) {
      g_heard.sumSquares += double(v) * v;
      g_heard.peak = std::fmax(g_heard.peak, std::fabs(v));
      if (std::fabs(v) >= 1.0f) ++g_heard.clipped;
    }
    g_heard.samples += mix.size();
  }
  SOUNDER* inner_;
};

void Press(INPUT_STATE* s, uint32_t action) { s->value[action] = INPUT_ACTION_FULL; }

// The player: in the menus Enter every 40th read (once a screen has had
// time to settle); in the race full throttle, weaving a little, the menu
// key after a few seconds and then down to "quit" and Enter.
int Script(INPUT_STATE* s) {
  for (uint32_t& v : s->value) v = 0;
  PLAY& p = g_play;
  CAR* cars = game_Globals.players;
  const bool human = cars && s >= &cars[0].input && s < &cars[game_CarCount].input + 1 &&
                     cars[(reinterpret_cast<const char*>(s) - reinterpret_cast<const char*>(cars)) / sizeof(CAR)].controller ==
                         CAR_HUMAN;
  if (cars && !p.inRace) {
    p.inRace = true;
    ++p.races;
  }
  if (cars) p.modes |= 1u << game_RaceMode;
  if (cars && game_Globals.tickCounter > 0) {
    // The race's set-up: its flags in the world and its track map named.
    uint32_t objects = 0;
    for (const RACE_MARKER& m : race_Markers.markers) objects += m.object != 0 && m.tilt < RACE_MARKER_TILT_NONE;
    p.checkpoints = std::max(p.checkpoints, race_Markers.checkpointCount);
    p.flagObjects = std::max(p.flagObjects, objects);
    char name[96];
    p.trackMap |= gfx_TextureIDName(100, name, sizeof name) == 1;
  }
  if (!cars && p.inRace) p.inRace = false;
  // The game's driver is started with the game: wrapped at the first read.
  if (pSounder && !dynamic_cast<Recorder*>(pSounder)) pSounder = new Recorder(pSounder);
  if (!human) {
    ++p.reads;
    // Back at the title after a race: the player quits the game.
    if (!cars && p.races && menu_Globals.current == menu_ScreenTable[MENU_SCREEN_START]) {
      if (++p.titlesAfterRace > 60) game_Globals.flags |= GAME_FLAG_QUIT;
      return 1;
    }
    // The main menu's race with the single race as its kind (the choice a
    // race-kind screen makes: the single race's script, "SR.SCR").
    if (menu_Globals.mode == MENULOGIC_MODE_RACE)
      menu_Globals.mode = MENULOGIC_MODE_RACE | 3u;
    // Enter once a screen has settled (three reads after its fades and moves).
    const bool settled = !(menu_Globals.state & (MENU_STATE_FADE_IN | MENU_STATE_FADE_OUT | MENU_STATE_LEAVING |
                                                 MENU_STATE_PUSH | MENU_STATE_POP | MENU_STATE_EXIT | MENU_STATE_BACK));
    p.settledReads = settled ? p.settledReads + 1 : 0;
    if (p.settledReads >= 3) {
      Press(s, INPUT_ACTION_SELECT);
      p.settledReads = 0;
    }
    return 1;
  }
  ++p.raceReads;
  const CAR& car = cars[0];
  const uint32_t tick = game_Globals.tickCounter;
  if (tick > p.maxTick) p.maxTick = tick;
  if (car.physics.speedKmh > p.maxSpeed) p.maxSpeed = car.physics.speedKmh;
  if (game_RaceMode == RACE_MODE_PLAYBACK) {
    // The recording drives; the player's own key cycles the overlay once.
    if (p.playbackMode < 0) p.playbackMode = int32_t(draw_DisplayMode);
    if (int32_t(draw_DisplayMode) != p.playbackMode) p.playbackModeChanged = true;
    if (tick == RACE_COUNTDOWN_TICKS) Press(s, REPLAY_BUTTON_MODE_NEXT);
    return 1;
  }
  if (const RACE_MENU* page = game_RaceMenuShown()) {
    p.menuOpened = true;
    if (p.raceReads % 8 == 4) {
      ++p.menuKeys;
      const uint32_t key = page != &racemenu_Pages[RACE_MENU_MAIN] ? RACE_MENU_BUTTON_BACK
                           : page->selected != 2                    ? RACE_MENU_BUTTON_DOWN
                                                                    : RACE_MENU_BUTTON_SELECT;
      Press(s, key);
    }
    return 1;
  }
  if (tick == 0 && p.raceReads % 2) Press(s, INPUT_ACTION_SELECT);  // the introduction is skipped
  Press(s, INPUT_ACTION_THROTTLE);
  if (!p.menuOpened && tick >= RACE_COUNTDOWN_TICKS + g_raceSeconds * RACE_TICKS_PER_SECOND)
    Press(s, INPUT_ACTION_MENU);
  return 1;
}

class GameRace : public ::testing::Test {
 protected:
  void SetUp() override {
    saved = fs::current_path();
    dir = test_MakeTempFolder("kt-gamerace-");
    fs::current_path(dir);
    // The package and the track and car files beside it.
    fs::create_directories(dir / "Data");
    for (const auto& e : fs::directory_iterator(kDemoRoot / "Data"))
      fs::create_symlink(e.path(), dir / "Data" / e.path().filename());
    fs::create_directory_symlink(kDemoRoot / "Languages", dir / "Languages");
    fs::create_directory_symlink(kDemoRoot / "ControlLayouts", dir / "ControlLayouts");
    setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("KT_CD_ROOTS", "", 1);
    host_RegistryForget();
    g_play = PLAY{};
    g_heard = HEARD{};
    INPUT_GAME_HOOKS hooks{};
    hooks.snapshotKey = Script;
    input_SetGameHooks(&hooks);
  }
  void TearDown() override {
    input_SetGameHooks(nullptr);
    fs::current_path(saved);
    host_RegistryForget();
    unsetenv("XDG_CONFIG_HOME");
    unsetenv("KT_CD_ROOTS");
    if (!std::getenv("KT_GAMERACE_KEEP")) fs::remove_all(dir);
  }
  int Run(std::vector<const char*> words) {
    return main_WinMain(nullptr, static_cast<int32_t>(words.size()), words.data());
  }
  fs::path saved, dir;
};

TEST_F(GameRace, ASingleRaceFromTheTitleIsLeftThroughTheMenuAndItsReplayPlaysBack) {
  EXPECT_EQ(Run({"-nointro", "-fps", "15"}), 0);
  const PLAY& p = g_play;
  EXPECT_EQ(p.races, 1u);
  EXPECT_EQ(p.modes, 1u << RACE_MODE_NORMAL);
  // Raced past the start signal for the seconds of the script, not beyond.
  EXPECT_GE(p.maxTick, RACE_COUNTDOWN_TICKS + g_raceSeconds * RACE_TICKS_PER_SECOND);
  EXPECT_LT(p.maxTick, RACE_COUNTDOWN_TICKS + (g_raceSeconds + 2) * RACE_TICKS_PER_SECOND);
  EXPECT_GT(p.maxSpeed, 20.0f);  // the human's car drove off on the throttle
  EXPECT_TRUE(p.menuOpened);
  EXPECT_GE(p.menuKeys, 3u);  // down, down, quit
  EXPECT_GT(game_RaceMenuFrames, 0u);
  EXPECT_GT(p.titlesAfterRace, 0u);  // the menus again after the race
  EXPECT_TRUE(p.trackMap);
  EXPECT_GT(p.checkpoints, 0u);
  EXPECT_EQ(p.flagObjects, 2 * p.checkpoints);  // both road edges of every checkpoint

  // The race was heard: the cars' engines played, the listener went along
  // with the human's view, and the mix is above silence and never clips.
  const HEARD& h = g_heard;
  EXPECT_GT(h.enginePlays[0], 0u);
  EXPECT_GT(h.enginePlays[1], 0u);
  ASSERT_GT(h.listeners.size(), 5u);
  auto distance = [](const std::array<float, 3>& a, const std::array<float, 3>& b) {
    return std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]);
  };
  EXPECT_GT(distance(h.listeners.front(), h.listeners.back()), 1.0f);
  for (size_t i = 0; i < h.listeners.size(); ++i) EXPECT_LT(distance(h.listeners[i], h.cars[i]), 30.0f) << i;
  ASSERT_GT(h.samples, 0u);
  const double rms = std::sqrt(h.sumSquares / double(h.samples));
  std::printf("race mix: rms %.1f dBFS, peak %.1f dBFS, %llu frames of listener\n", 20.0 * std::log10(rms + 1e-12),
              20.0 * std::log10(double(h.peak) + 1e-12), static_cast<unsigned long long>(h.listeners.size()));
  EXPECT_GT(rms, 1e-3);  // above -60 dBFS
  EXPECT_EQ(h.clipped, 0u);

  // The race's replay, kept under a name of its own, plays back through
  // "-replay" to the point where the race was left, and the game ends.
  ASSERT_TRUE(fs::exists(dir / "$Temp$.KC"));
  fs::copy_file(dir / "$Temp$.KC", dir / "left.KC");
  g_play = PLAY{};
  EXPECT_EQ(Run({"-nointro", "-fps", "15", "-replay", "left.KC", "-script", "REPLAY.SCR"}), 0);
  EXPECT_EQ(g_play.races, 1u);
  EXPECT_EQ(g_play.modes, 1u << RACE_MODE_PLAYBACK);
  EXPECT_GE(g_play.maxTick, RACE_COUNTDOWN_TICKS + g_raceSeconds * RACE_TICKS_PER_SECOND);
  EXPECT_FALSE(g_play.menuOpened);
  // The playback keys read the player's own buttons: the overlay moved on.
  EXPECT_TRUE(g_play.playbackModeChanged);
}

}  // namespace
