// Replays: the input record codec and the group packer, the header and
// its refusal of hostile fields, and recorded races played back to the
// same state at every tick.
#include "Source/g_replay.h"

#include <gtest/gtest.h>

#include <cstring>
#include <unistd.h>
#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "Host/Input/HostInputTest.h"
#include "PC/Source/Input/InputState.h"
#include "PC/Source/Input/_DirectInput.h"
#include "PC/Source/Main/ControlLayout.h"
#include "PC/Source/Main/main_Databases.h"
#include "Source/g_gamelogic.h"
#include "Source/g_gamelogic_run.h"
#include "Source/g_input.h"
#include "Source/g_main.h"
#include "Source/g_script.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempFolder.h"
#include "tools/databuild/DemoDatabases.h"
#include "tools/race/RaceRun.h"

namespace {

// A file of this test process in the temporary folder (other programs'
// tests may run beside it).
std::string TempPath(const std::string& name) {
  return (test_ProcessTempFolder().string() + "/") + std::to_string(getpid()) + "." + name;
}

std::string Pack(const std::vector<std::vector<uint8_t>>& records) {
  REPLAY_PACKER p;
  replay_PackerReset(&p);
  std::string out;
  for (const auto& r : records)
    for (uint8_t b : r) replay_PackByte(&p, b, &out);
  replay_PackFlush(&p, &out);
  return out;
}

std::vector<uint8_t> Encode(const INPUT_STATE& s) {
  uint8_t r[REPLAY_RECORD_MAX];
  const uint32_t n = replay_EncodeRecord(&s, r);
  return std::vector<uint8_t>(r, r + n);
}

}  // namespace

TEST(ReplayCodec, FixedRecords) {
  INPUT_STATE s{};
  // No change: one control byte 0; eight of them pack into one 0xFF.
  EXPECT_EQ(Encode(s), std::vector<uint8_t>{0});
  EXPECT_EQ(Pack(std::vector<std::vector<uint8_t>>(8, Encode(s))), std::string("\xFF", 1));
  // A steering change with the low 16 bits zero: two bytes, size code 2.
  s.value[INPUT_ACTION_LEFT] = 0x00120000;
  EXPECT_EQ(Encode(s), (std::vector<uint8_t>{0x80, 0x00, 0x12}));
  // A change in the lowest byte: four bytes.
  s.value[INPUT_ACTION_LEFT] = 0x00000001;
  EXPECT_EQ(Encode(s), (std::vector<uint8_t>{0xC0, 0x00, 0x00, 0x00, 0x01}));
  // Turn right: bit 31 set; played back it changes axis 1 only.
  s = INPUT_STATE{};
  s.previous[0] = s.value[0] = 0x10000000;
  s.value[INPUT_ACTION_RIGHT] = 0x20000000;
  const std::vector<uint8_t> right = Encode(s);
  EXPECT_EQ(right, (std::vector<uint8_t>{0x40, 0xA0}));
  // Reverse gear: code 7 and the byte 3; the handbrake bit 3.
  s = INPUT_STATE{};
  s.value[7] = INPUT_ACTION_FULL;
  s.value[INPUT_ACTION_HANDBRAKE] = INPUT_ACTION_FULL;
  EXPECT_EQ(Encode(s), (std::vector<uint8_t>{0x0F, 0x03}));
  // Playing turn right back.
  const std::string packed = Pack({right});
  REPLAY_UNPACKER u;
  replay_UnpackerReset(&u, reinterpret_cast<const uint8_t*>(packed.data()), packed.size());
  INPUT_STATE p{};
  p.previous[0] = 0x10000000;
  ASSERT_EQ(replay_DecodeRecord(&u, &p), 1);
  EXPECT_EQ(p.value[0], 0x10000000u);
  EXPECT_EQ(p.value[1], 0x20000000u);
  // The end of the stream: 0 and the input as it was.
  const INPUT_STATE before = p;
  EXPECT_EQ(replay_DecodeRecord(&u, &p), 0);
  EXPECT_EQ(std::memcmp(&before, &p, sizeof p), 0);
}

// Random input obeying the reader's rules (one axis of each pair and one
// gear action change per tick, digital actions 0 or full) comes back bit
// for bit; a stream cut short anywhere stops cleanly.
TEST(ReplayCodec, RandomInputRoundTrips) {
  std::mt19937 rng(7);
  std::vector<INPUT_STATE> ticks;
  INPUT_STATE s{};
  std::vector<std::vector<uint8_t>> records;
  for (int t = 0; t < 5000; ++t) {
    std::memcpy(s.previous, s.value, sizeof s.previous);
    for (int pair = 0; pair < 4; pair += 2) {
      if (rng() % 3 == 0) {
        const int a = pair + static_cast<int>(rng() % 2);
        const uint32_t kinds[3] = {uint32_t(rng() & 0x3FFFFFFFu), uint32_t((rng() & 0x3F) << 24),
                                  uint32_t((rng() & 0x3FFF) << 16)};
        s.value[a] = kinds[rng() % 3];
      }
    }
    for (int a = 4; a <= 14; ++a) s.value[a] = 0;
    if (rng() % 2) s.value[4] = INPUT_ACTION_FULL;
    if (rng() % 4 == 0) s.value[5 + rng() % 10] = INPUT_ACTION_FULL;
    records.push_back(Encode(s));
    ticks.push_back(s);
  }
  const std::string packed = Pack(records);
  for (size_t cut : {packed.size(), packed.size() / 2, size_t(1), size_t(0)}) {
    REPLAY_UNPACKER u;
    replay_UnpackerReset(&u, reinterpret_cast<const uint8_t*>(packed.data()), cut);
    INPUT_STATE p{};
    size_t t = 0;
    for (; t < ticks.size(); ++t) {
      std::memcpy(p.previous, p.value, sizeof p.previous);
      if (!replay_DecodeRecord(&u, &p)) break;
      ASSERT_EQ(std::memcmp(p.value, ticks[t].value, 15 * sizeof(uint32_t)), 0) << "tick " << t;
    }
    if (cut == packed.size()) EXPECT_EQ(t, ticks.size());
    else EXPECT_LT(t, ticks.size());
  }
}

namespace {

struct Catalogues {
  std::vector<CAR_DATA> cars = databuild_DemoCars();
  std::vector<TRACK_INFO> tracks = databuild_DemoTracks();
  Catalogues() {
    main_Databases.cars = cars.data();
    main_Databases.carCount = static_cast<uint32_t>(cars.size());
    main_Databases.tracks = tracks.data();
    main_Databases.trackCount = static_cast<uint32_t>(tracks.size());
  }
  ~Catalogues() { main_Databases = GAME_DATABASES{}; }
};

REPLAY_HEADER GoodHeader(const TRACK_INFO& track) {
  REPLAY_HEADER h{};
  h.id = REPLAY_ID;
  h.cars = 2;
  h.laps = 2;
  h.location = static_cast<uint8_t>(track_Location(&track));
  h.track = static_cast<uint8_t>(track_Number(&track));
  h.light = 3;
  h.level = 4;
  h.direction = 1;
  h.extra = REPLAY_EXTRA_NO_AI;
  h.flags = 4u << 5;  // damage
  h.car[0].flags = REPLAY_CAR_HUMAN;
  h.car[0].driverId = EVENT_DRIVER_HUMAN;
  h.car[1].driverId = 3;
  h.car[1].simulatedTime = 12345;
  h.car[1].colour = 8;
  h.car[1].damage[0] = 7;  // the damage block's flags, little-endian
  return h;
}

}  // namespace

TEST(ReplayHeader, AGoodHeaderRestoresTheEvent) {
  Catalogues c;
  const REPLAY_HEADER h = GoodHeader(c.tracks[1]);
  std::string why;
  ASSERT_EQ(replay_HeaderCheck(&h, &why), 1) << why;
  replay_HeaderApply(&h);
  EXPECT_EQ(event_State.laps, 2u);
  EXPECT_EQ(event_State.humans, 1u);
  EXPECT_EQ(event_State.raceCars, 2u);
  EXPECT_EQ(game_Globals.prefs.trackIndex, 1u);
  EXPECT_EQ(game_Globals.prefs.trackMode, 1u);
  EXPECT_NE(event_State.raceOptions & RACE_OPTION_NO_AI, 0u);
  EXPECT_NE(event_State.raceOptions & RACE_OPTION_DAMAGE, 0u);
  // Neither lobby nor network-client mode from a header without those bits.
  EXPECT_EQ(game_Globals.flags & (GAME_FLAG_NETWORK | GAME_FLAG_LOBBY_OPTION1), 0u);
  EXPECT_EQ(event_Drivers[0].computer, 0u);
  EXPECT_EQ(event_Drivers[1].recordedTime, 12345u);
  EXPECT_EQ(event_Drivers[1].damage[EVENT_DAMAGE_RACE_START].flags, 7u);
  event_State = EVENT_STATE{};
  std::memset(event_Drivers, 0, sizeof event_Drivers);
  game_Globals.prefs = PREFS{};
}

TEST(ReplayHeader, HostileHeadersAreRefusedBeforeAnythingChanges) {
  Catalogues c;
  struct Case {
    const char* what;
    void (*spoil)(REPLAY_HEADER*);
  } cases[] = {
      {"id A", [](REPLAY_HEADER* h) { h->id = 'A'; }},
      {"0 cars", [](REPLAY_HEADER* h) { h->cars = 0; }},
      {"9 cars", [](REPLAY_HEADER* h) { h->cars = 9; }},
      {"unknown track", [](REPLAY_HEADER* h) { h->track = 200; }},
      {"driver 250", [](REPLAY_HEADER* h) { h->car[1].driverId = 250; }},
      {"0 laps", [](REPLAY_HEADER* h) { h->laps = 0; }},
      {"11 laps", [](REPLAY_HEADER* h) { h->laps = 11; }},
      {"light 7", [](REPLAY_HEADER* h) { h->light = 7; }},
      {"level 9", [](REPLAY_HEADER* h) { h->level = 9; }},
      {"direction 2", [](REPLAY_HEADER* h) { h->direction = 2; }},
      {"car 200", [](REPLAY_HEADER* h) { h->car[0].car = 200; }},
      {"colour 9", [](REPLAY_HEADER* h) { h->car[0].colour = 9; }},
  };
  const std::string path = TempPath("hostile.KC");
  replay_FilePath = path;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    REPLAY_HEADER h = GoodHeader(c.tracks[0]);
    h.flags |= REPLAY_FLAG_CLIENT | REPLAY_FLAG_LOBBY;
    k.spoil(&h);
    std::string why;
    EXPECT_EQ(replay_HeaderCheck(&h, &why), 0);
    EXPECT_FALSE(why.empty());
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(&h, 1, sizeof h, f);
    std::fclose(f);
    game_Globals.flags = 0;
    event_State.laps = 5;
    EXPECT_EQ(replay_LoadHeader(), 0);
    EXPECT_EQ(game_Globals.flags, 0u);
    EXPECT_EQ(event_State.laps, 5u);
  }
  // Cut short: refused.
  FILE* f = std::fopen(path.c_str(), "wb");
  const REPLAY_HEADER h = GoodHeader(c.tracks[0]);
  std::fwrite(&h, 1, sizeof h - 1, f);
  std::fclose(f);
  EXPECT_EQ(replay_LoadHeader(), 0);
  event_State = EVENT_STATE{};
}

// ---------------------------------------------------------------------------
// Recorded races played back.

namespace {

bool g_playing = false;

// The null input's script: each human alternates steering left and right,
// throttle on most of the time, brake now and then, shifts up at times.
void Script(uint32_t car, uint32_t tick, INPUT_STATE* s) {
  const uint32_t phase = (tick / 97 + car * 3) % 8;
  for (int a = 0; a < 15; ++a) s->value[a] = 0;
  if (phase < 3) s->value[INPUT_ACTION_LEFT] = (phase + 1) * 0x08000000u | 1u;
  else if (phase < 6) s->value[INPUT_ACTION_RIGHT] = (phase - 2) * 0x06000000u | 1u;
  if (phase == 7) s->value[INPUT_ACTION_BRAKE] = INPUT_ACTION_FULL;
  else s->value[INPUT_ACTION_THROTTLE] = 0x30000000u | 1u;
  // One axis of a pair changes per tick: hold the other at its last value.
  for (int pair = 0; pair < 4; pair += 2)
    if (s->value[pair] != s->previous[pair] && s->value[pair + 1] != s->previous[pair + 1])
      s->value[pair + 1] = s->previous[pair + 1];
  if (tick % 400 == 5) s->value[INPUT_ACTION_SHIFT_UP] = INPUT_ACTION_FULL;
}

int ReadInput(uint32_t flags) {
  if (!(flags & INPUT_READ_RACE)) return 1;
  for (uint32_t i = 0; i < game_CarCount; ++i) {
    CAR& car = game_Globals.players[i];
    if (car.controller != CAR_HUMAN) continue;
    if (g_playing) {
      if (!replay_PlayInput(&car.input)) return 0;
    } else {
      Script(i, game_Globals.tickCounter, &car.input);
      replay_RecordInput(&car.input);
    }
    std::memcpy(car.input.previous, car.input.value, sizeof car.input.previous);
  }
  return 1;
}

// Twenty seconds of racing.
int32_t TickEnd() {
  const bool over = game_Globals.tickCounter >= RACE_COUNTDOWN_TICKS + 160 * 20;
  return over ? int32_t(RACE_RESULT_LEAVE) : int32_t(RACE_RESULT_NONE);
}

RACERUN_RESULT RaceOf(RACERUN_SETUP setup, bool play) {
  g_playing = play;
  GAME_RACE_HOOKS hooks{};
  hooks.readInput = ReadInput;
  hooks.applyControls = input_ApplyControls;
  hooks.tickEnd = TickEnd;
  setup.hooks = &hooks;
  setup.replay = true;
  setup.traceEvery = 1;
  setup.gameFlags = play ? uint32_t(GAME_FLAG_REPLAY) : 0u;
  RACERUN_RESULT r;
  std::string error;
  EXPECT_EQ(racerun_Run(setup, &r, &error), 1) << error;
  return r;
}

// The first race tick whose state differs, or -1.
int FirstDifference(const RACERUN_RESULT& a, const RACERUN_RESULT& b) {
  const size_t n = std::min(a.trace.size(), b.trace.size());
  for (size_t k = 0; k < n; ++k)
    if (a.trace[k] != b.trace[k]) return static_cast<int>(k + 1);
  return a.trace.size() == b.trace.size() ? -1 : static_cast<int>(n + 1);
}

uint32_t TrackOf(bool circuit) {
  for (uint32_t i = 0; i < databuild_DemoTrackCount(); ++i)
    if (((databuild_DemoTrack(i).circuitFlags & 1) != 0) == circuit) return i;
  return 0;
}

}  // namespace

TEST(ReplayRace, PlaybackAgreesAtEveryTick) {
  replay_FilePath = TempPath("race.KC");
  struct Case {
    bool circuit, reverse;
    uint32_t humans, cars;
  } cases[] = {{true, false, 1, 4}, {false, true, 2, 3}, {false, false, 4, 6}, {true, true, 4, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.humans) + " humans" + (c.circuit ? " circuit" : " stage") +
                 (c.reverse ? " reverse" : ""));
    RACERUN_SETUP setup;
    setup.track = TrackOf(c.circuit);
    setup.reverse = c.reverse;
    setup.cars = c.cars;
    setup.humans = c.humans;
    const RACERUN_RESULT recorded = RaceOf(setup, false);
    ASSERT_GT(recorded.trace.size(), 160u * 20u);
    // The humans drove: the same race with them standing on the grid differs.
    RACERUN_SETUP standing = setup;
    standing.traceEvery = 1;
    GAME_RACE_HOOKS stop{};
    stop.tickEnd = TickEnd;
    standing.hooks = &stop;
    RACERUN_RESULT still;
    std::string error;
    ASSERT_EQ(racerun_Run(standing, &still, &error), 1) << error;
    EXPECT_NE(FirstDifference(recorded, still), -1);
    const RACERUN_RESULT played = RaceOf(setup, true);
    EXPECT_EQ(played.firstDifferentTick, 0u);
    EXPECT_EQ(played.checkedTicks, played.raceTicks);  // every tick against its recorded state
    EXPECT_EQ(played.runResult, RACE_RESULT_LEAVE);
    EXPECT_EQ(FirstDifference(recorded, played), -1);
    EXPECT_EQ(played.hash, recorded.hash);
    // Played again after a restart in the same process.
    const RACERUN_RESULT again = RaceOf(setup, true);
    EXPECT_EQ(FirstDifference(recorded, again), -1);
  }
}

// A recording whose input was changed is caught at the first race tick
// whose state differs from the recorded checksum.
TEST(ReplayRace, ChangedInputFailsAtTheFirstDifferentTick) {
  replay_FilePath = TempPath("changed.KC");
  RACERUN_SETUP setup;
  setup.track = TrackOf(true);
  setup.cars = 2;
  setup.humans = 1;
  const RACERUN_RESULT recorded = RaceOf(setup, false);
  std::string bytes;
  {
    FILE* f = std::fopen(replay_FilePath.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    char b[4096];
    size_t n;
    while ((n = std::fread(b, 1, sizeof b, f)) > 0) bytes.append(b, n);
    std::fclose(f);
  }
  // Every byte from the middle of the stream on set to 0: a valid stream
  // of records without change, so the humans' input freezes there while
  // the first half plays as before.
  const size_t from = sizeof(REPLAY_HEADER) + (bytes.size() - sizeof(REPLAY_HEADER)) / 2;
  for (size_t k = from; k < bytes.size(); ++k) bytes[k] = 0;
  {
    FILE* f = std::fopen(replay_FilePath.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  const RACERUN_RESULT played = RaceOf(setup, true);
  EXPECT_EQ(played.runResult, RACE_RESULT_FAIL);
  EXPECT_GT(played.firstDifferentTick, 160u);
  EXPECT_EQ(FirstDifference(recorded, played), static_cast<int>(played.firstDifferentTick));
}

// A replay that cannot be written is a warning: the race and its results
// stand. A playback whose tick states are short says its check was partial.
TEST(ReplayRace, AnUnwritableReplayKeepsTheResultsAndAShortCheckIsPartial) {
  LogCapture log;
  replay_FilePath = TempPath("no_such_folder") + "/race.KC";
  RACERUN_SETUP setup;
  setup.track = TrackOf(false);
  setup.cars = 2;
  setup.humans = 1;
  const RACERUN_RESULT unwritten = RaceOf(setup, false);
  EXPECT_TRUE(unwritten.replayUnwritten);
  EXPECT_EQ(unwritten.runResult, RACE_RESULT_LEAVE);
  EXPECT_EQ(unwritten.cars.size(), 2u);
  EXPECT_TRUE(log.contains("Cannot write the replay"));
  EXPECT_FALSE(std::filesystem::exists(replay_FilePath));

  replay_FilePath = TempPath("short.KC");
  const RACERUN_RESULT recorded = RaceOf(setup, false);
  EXPECT_FALSE(recorded.replayUnwritten);
  const std::string ticks = replay_FilePath + ".ticks";
  std::filesystem::resize_file(ticks, std::filesystem::file_size(ticks) / 2 / 8 * 8);
  const RACERUN_RESULT played = RaceOf(setup, true);
  EXPECT_EQ(played.firstDifferentTick, 0u);
  EXPECT_EQ(played.recordedTicks, recorded.raceTicks / 2);
  EXPECT_EQ(played.checkedTicks, played.recordedTicks);
  EXPECT_EQ(played.raceTicks, recorded.raceTicks);
  const std::string line = racerun_PlaybackCheck(played);
  EXPECT_NE(line.find("partial"), std::string::npos) << line;
  EXPECT_NE(line.find(std::to_string(played.checkedTicks) + " race ticks compared"), std::string::npos) << line;
  std::filesystem::remove(replay_FilePath);
  std::filesystem::remove(ticks);
}

// What the playback check says, for each way it can end.
TEST(ReplayRace, ThePlaybackCheckSaysHowMuchItCompared) {
  struct Case {
    uint32_t different, checked, recorded, played;
    const char* says;
  } cases[] = {
      {0, 500, 500, 500, "at all 500 race ticks"},
      {120, 119, 500, 120, "differs from the recording at race tick 120"},
      {0, 0, 0, 500, "not checked"},
      {0, 250, 250, 500, "250 race ticks compared, a partial check: 250 recorded, 500 played (the recorded tick states are short)"},
      {0, 300, 500, 300, "300 race ticks compared, a partial check: 500 recorded, 300 played (the playback was left early)"},
  };
  for (const Case& c : cases) {
    RACERUN_RESULT r;
    r.firstDifferentTick = c.different;
    r.checkedTicks = c.checked;
    r.recordedTicks = c.recorded;
    r.raceTicks = c.played;
    const std::string line = racerun_PlaybackCheck(r);
    EXPECT_NE(line.find(c.says), std::string::npos) << line;
  }
}

// A recording cut short stops the playback: the input reader fails and
// the race ends, never driving on made-up input.
TEST(ReplayRace, ACutRecordingEndsThePlayback) {
  replay_FilePath = TempPath("cut.KC");
  RACERUN_SETUP setup;
  setup.track = TrackOf(false);
  setup.cars = 2;
  setup.humans = 1;
  const RACERUN_RESULT recorded = RaceOf(setup, false);
  std::filesystem::resize_file(replay_FilePath, sizeof(REPLAY_HEADER) + 40);
  const RACERUN_RESULT played = RaceOf(setup, true);
  EXPECT_LT(played.trace.size(), recorded.trace.size());
}

// Humans driving on the keyboard through the built-in layout: the keys go
// through the devices, the layout, the race input's rules and the replay
// stream, and the playback, with frames of other lengths, agrees at every
// tick. A playback takes its race from the replay's header alone.
namespace {

constexpr uint32_t kKeyboard = 1;
CONTROL_LAYOUT* g_layout = nullptr;
uint32_t g_frameTicks[3] = {4, 4, 4};
uint32_t g_frame = 0;
bool g_keysUp = false;  // no key is pressed

void Key(uint8_t code, bool down) { hostin_TestState(kKeyboard)->keys[code] = down && !g_keysUp ? 0x80 : 0; }

int KeyboardInput(uint32_t flags) {
  const uint32_t tick = game_Globals.tickCounter;
  const uint32_t phase = (tick / 53) % 7;
  Key(0xC8, phase != 6);                 // throttle
  Key(0xD0, phase == 6);                 // brake
  Key(0xCB, phase == 1 || phase == 2);   // left
  Key(0xCD, phase == 4);                 // right
  Key(0x1D, tick % 700 > 690);           // handbrake
  Key(0x1F, tick % 300 == 150);          // shift up
  return static_cast<int>(input_ReadAll(flags));
}

void KeyboardPlayers(CAR* cars, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i)
    if (cars[i].controller == CAR_HUMAN) {
      cars[i].input.layout = g_layout;
      std::memcpy(cars[i].input.calibration, g_layout->calibration, sizeof cars[i].input.calibration);
      ctrl_EnableLayoutDevices(g_layout);
    }
}

// Frames owing the ticks of g_frameTicks in turn.
int FrameStep(double* seconds, uint32_t* units) {
  const uint32_t ticks = g_frameTicks[g_frame++ % 3];
  const uint64_t target = (uint64_t(game_Globals.tickCounter + ticks) * 10000 + 159) / 160;
  *units = target > game_Globals.accumulatedTime ? uint32_t(target - game_Globals.accumulatedTime) : 0u;
  *seconds = *units / 10000.0;
  return 1;
}

class KeyboardReplay : public ::testing::Test {
 protected:
  void SetUp() override {
    hostin_TestSetDevices({hostin_TestKeyboard()});
    hostin_TestSetState(kKeyboard, HOSTIN_STATE{});
    ASSERT_NE(di_Init(nullptr, nullptr, nullptr, 7), nullptr);
    const std::string folder = TempPath("replay_layouts");
    std::filesystem::create_directories(folder);
    std::snprintf(game_Globals.prefs.pathControlLayouts, sizeof game_Globals.prefs.pathControlLayouts, "%s",
                  folder.c_str());
    ASSERT_NE(ctrl_LoadAll(), 0u);
    g_layout = ctrl_Find(ctrl_GetDefaultName());
    ASSERT_NE(g_layout, nullptr);
    INPUT_GAME_HOOKS hooks{};
    hooks.recordInput = replay_RecordInput;
    hooks.playInput = replay_PlayInput;
    input_SetGameHooks(&hooks);
  }
  void TearDown() override {
    input_SetGameHooks(nullptr);
    ctrl_SaveAllAndFree();
    if (di_Handler) di_Shutdown(di_Handler);
  }
  static RACERUN_RESULT Race(RACERUN_SETUP setup, bool play, std::vector<uint32_t> frames) {
    std::copy(frames.begin(), frames.end(), g_frameTicks);
    g_frame = 0;
    GAME_RACE_HOOKS hooks{};
    hooks.frameStep = FrameStep;
    hooks.readInput = KeyboardInput;
    hooks.applyControls = input_ApplyControls;
    hooks.tickEnd = TickEnd;
    setup.hooks = &hooks;
    setup.playersReady = KeyboardPlayers;
    setup.replay = true;
    setup.traceEvery = 1;
    setup.gameFlags = play ? uint32_t(GAME_FLAG_REPLAY) : 0u;
    RACERUN_RESULT r;
    std::string error;
    EXPECT_EQ(racerun_Run(setup, &r, &error), 1) << error;
    return r;
  }
};

}  // namespace

TEST_F(KeyboardReplay, PlaybackWithOtherFramesAgreesAtEveryTick) {
  replay_FilePath = TempPath("keyboard.KC");
  for (const uint32_t humans : {1u, 2u, 4u}) {
    SCOPED_TRACE(std::to_string(humans) + " humans");
    RACERUN_SETUP setup;
    setup.track = TrackOf(humans != 2);
    setup.reverse = humans == 2;
    setup.cars = 5;
    setup.humans = humans;
    const RACERUN_RESULT recorded = Race(setup, false, {4, 4, 4});
    ASSERT_GT(recorded.trace.size(), 160u * 20u);
    if (humans == 1) {  // the keys drove: without them the race differs
      g_keysUp = true;
      RACERUN_SETUP still = setup;
      still.gameFlags = 0;
      const RACERUN_RESULT standing = Race(still, false, {4, 4, 4});
      g_keysUp = false;
      EXPECT_NE(FirstDifference(recorded, standing), -1);
      Race(setup, false, {4, 4, 4});  // the recording again
    }
    const RACERUN_RESULT played = Race(setup, true, {1, 7, 3});
    EXPECT_EQ(played.firstDifferentTick, 0u);
    EXPECT_EQ(FirstDifference(recorded, played), -1);
    // (The fade after the race's end runs for a number of frames, so the
    // state after it depends on their lengths: the ticks are compared.)
  }
}

TEST_F(KeyboardReplay, APlaybackTakesItsRaceFromTheHeader) {
  replay_FilePath = TempPath("header.KC");
  RACERUN_SETUP setup;
  setup.track = TrackOf(false);
  setup.reverse = true;
  setup.cars = 6;
  setup.humans = 2;
  setup.seed = 5;
  const RACERUN_RESULT recorded = Race(setup, false, {4, 4, 4});
  // Played with the runner's defaults: track 0 forward, 8 cars, seed 0.
  const RACERUN_RESULT played = Race(RACERUN_SETUP{}, true, {4, 4, 4});
  EXPECT_EQ(played.raced.track, setup.track);
  EXPECT_TRUE(played.raced.reverse);
  EXPECT_EQ(played.raced.humans, 2u);
  ASSERT_EQ(played.cars.size(), recorded.cars.size());
  for (size_t i = 0; i < played.cars.size(); ++i) {
    EXPECT_EQ(played.cars[i].carIndex, recorded.cars[i].carIndex);
    EXPECT_EQ(played.cars[i].driverName, recorded.cars[i].driverName);
  }
  EXPECT_EQ(played.firstDifferentTick, 0u);
  EXPECT_EQ(FirstDifference(recorded, played), -1);
}

// A replay whose humans are not in the first places, as the runner puts
// them, is refused before the race is set up.
TEST_F(KeyboardReplay, APlaybackRefusesHumansOutOfPlace) {
  replay_FilePath = TempPath("places.KC");
  RACERUN_SETUP setup;
  setup.cars = 3;
  setup.humans = 1;
  Race(setup, false, {4, 4, 4});
  std::string bytes;
  {
    FILE* f = std::fopen(replay_FilePath.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    char b[4096];
    size_t n;
    while ((n = std::fread(b, 1, sizeof b, f)) > 0) bytes.append(b, n);
    std::fclose(f);
  }
  REPLAY_HEADER h;
  std::memcpy(&h, bytes.data(), sizeof h);
  std::swap(h.car[0], h.car[1]);
  std::memcpy(bytes.data(), &h, sizeof h);
  {
    FILE* f = std::fopen(replay_FilePath.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  RACERUN_SETUP play;
  play.replay = true;
  play.gameFlags = GAME_FLAG_REPLAY;
  RACERUN_RESULT r;
  std::string error;
  EXPECT_EQ(racerun_Run(play, &r, &error), 0);
  EXPECT_NE(error.find("first places"), std::string::npos) << error;
}
