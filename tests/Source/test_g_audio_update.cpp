// The game audio's frame: level ramps, music, nearby and audible cars, the
// step table, the track set's voices and material names.
#include "Source/g_audio_update.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "PC/Source/Sound/sdr.h"
#include "Source/g_audio_material.h"
#include "Source/g_main.h"
#include "tests/support/LogCapture.h"
#include "tests/support/SoundPack.h"
#include "tests/support/SounderStub.h"
#include "tools/databuild/AutWrite.h"

namespace {

// Stands in for the driver and keeps what the frame hands it: loads with their voice counts,
// plays, the frame time and the watched car's position. The starting frameTime of -1 cannot be
// mistaken for a value the tests expect.
class Recorder final : public SOUNDER_STUB {
 public:
  std::vector<std::pair<uint32_t, uint32_t>> loads;
  std::vector<uint32_t> plays;
  float frameTime = -1;
  const float* position = nullptr;
  int SampleLoad(AUDIO_NODE* node, uint8_t n, float, float) override {
    loads.push_back({audio_NodeSampleId(node), n});
    return 1;
  }
  int Play(AUDIO_NODE* node, const float*) override {
    plays.push_back(audio_NodeSampleId(node));
    return 1;
  }
  int SoundUpdate(const GE_MATRIX*, float dt, float, float, const float* car) override {
    frameTime = dt;
    position = car;
    return 1;
  }
  // Searches from the newest load backwards, so a reloaded sample reports its latest voice count.
  // 0 means it was not loaded since the list was last cleared.
  uint32_t voices(uint32_t id) const {
    for (auto it = loads.rbegin(); it != loads.rend(); ++it)
      if (it->first == id) return it->second;
    return 0;
  }
};

std::vector<float> gMusic;
int musicSink(float v) {
  gMusic.push_back(v);
  return 1;
}

// Under CAR_MATERIAL these numbers gain the offset 180: rolling asphalt 2 becomes id 182, its
// slide 196, its friction 197 and its impact 205. The voice checks further down use those ids.
std::vector<uint8_t> materials() {
  AUT_WRITER w;
  for (const char* side : {"INSIDE", "OUTSIDE"}) {
    const int g = w.AddNode(-1, side, 1, 0);
    w.AddNode(g, "RASPHALT", 0x800, 2);
    w.AddNode(g, "RASPHALTSLIDE", 0x800, 16);
    w.AddNode(g, "RGRAVEL", 0x800, 8);
  }
  const int f = w.AddNode(-1, "FRICTION", 1, 0);
  w.AddNode(f, "RASPHALT", 0x800, 17);
  w.AddNode(f, "WCARBODY", 0x800, 18);
  w.AddNode(f, "WINVISIBLE", 0x800, 19);
  const int i = w.AddNode(-1, "IMPULSE", 1, 0);
  w.AddNode(i, "RASPHALT", 0, 25);
  w.AddNode(i, "WCARBODY", 0, 26);
  w.AddNode(i, "WINVISIBLE", 0, 27);
  w.AddNode(i, "WSPRINGS", 0, 28);
  return w.Write();
}

// A track whose environment has two nodes sharing sample 3 at a distance.
std::vector<uint8_t> track(float apart) {
  AUT_WRITER w;
  const int env = w.AddNode(-1, "ENV", 1, 0);
  for (int k = 0; k < 2; ++k) {
    const int n = w.AddNode(env, "E" + std::to_string(k), 0x810, 3);
    // E0 sits at the origin and E1 at the given distance along x, both with a maximum distance of
    // 60. Up to 120 apart their ranges overlap and a listener can hear both.
    const float v[5] = {apart * float(k), 0, 0, 15, 60};
    w.AddValues(n, 0x4, v);
  }
  // The only node with sample 5, so it needs a single voice at either spacing.
  const int lone = w.AddNode(env, "LONE", 0x810, 5);
  const float v[5] = {0, 0, 0, 15, 60};
  w.AddValues(lone, 0x4, v);
  const int speech = w.AddNode(-1, "SPEECH", 1, 0);
  w.AddNode(speech, "NORMAL", 1, 0);
  const int reverse = w.AddNode(speech, "REVERSE", 1, 0);
  // The note exists only under REVERSE, so its sample is loaded only when the track is opened for
  // the reverse direction.
  w.AddNode(reverse, "N1", 0, 12);
  w.AddStep(10, 0.25f);
  w.AddStep(20, 0.5f);
  w.AddStep(30, 0.75f);
  return w.Write();
}

std::vector<uint8_t> engineCar() {
  AUT_WRITER w;
  w.AddNode(-1, "ENGINE", 0x800, 1);
  return w.Write();
}

// The two Swedish stages differ only in the spacing of the environment nodes, 100 against 130, to
// give both voice counts. The English one serves the weather loop.
struct Frame : ::testing::Test {
  LogCapture log;
  SoundPack pack{{{"data\\audio\\materials\\materials.aut", materials()},
                  {"data\\car\\car01\\car.aut", engineCar()},
                  {"data\\location\\sweden\\st1\\track.aut", track(100)},
                  {"data\\location\\sweden\\st2\\track.aut", track(130)},
                  {"data\\location\\england\\short\\track.aut", track(100)}},
                 {}};
  Recorder* driver = new Recorder();
  CAR_SOUND_STATE states[AUDIO_MAX_CARS] = {};
  void SetUp() override {
    pSounder = driver;
    ASSERT_EQ(audio_Init(), 1);
    audio_SetMusicVolumeSink(musicSink);
    gMusic.clear();
    audio_Levels = AUDIO_LEVELS{1, 1, 1, 1, 0, 0, 0};
    game_Globals.audioMode = AUDIO_MODE_RACE;
  }
  void TearDown() override {
    audio_TrackFree();
    audio_SetMusicVolumeSink(nullptr);
    game_Globals.audioMode = 0;
    audio_Exit();
    sdr_DeleteSounder();
  }
  void update(float dt, const AUDIO_VIEW_INPUT* views = nullptr, uint32_t count = 0) {
    audio_Update(0, dt, views, count, states, nullptr);
  }
};

TEST_F(Frame, LevelsRampAndMusicIsSentOnChange) {
  update(0.05f);
  // Enough frames for the opening ramp to finish, so the fade below starts from a settled 1.0.
  for (int i = 0; i < 10; ++i) update(0.05f);
  EXPECT_EQ(audio_Levels.car, 1.0f);
  audio_Levels.carTarget = 0.0f;
  update(0.125f);  // the ramp starts from 1.0
  update(0.125f);
  // The first frame after the change only starts the ramp. Each later one moves it by 0.125 /
  // 0.25, half the way, so the level reads 0.5 and then 0.
  EXPECT_NEAR(audio_Levels.car, 0.5f, 1e-6);
  update(0.125f);
  EXPECT_NEAR(audio_Levels.car, 0.0f, 1e-6);
  update(0.125f);
  // A frame past the end of the ramp leaves the level at exactly 0 and does not take it below.
  EXPECT_EQ(audio_Levels.car, 0.0f);
  EXPECT_EQ(audio_LevelSeen[0], 1);

  gMusic.clear();
  audio_Levels.musicTarget = 1.7f;
  update(0.02f);
  update(0.02f);
  // The target 1.7 is limited to 1.0, and the second frame sends nothing because the value has not
  // changed.
  EXPECT_EQ(gMusic, (std::vector<float>{1.0f}));

  game_Globals.audioMode = 0;
  update(0.02f);
  // With no audio mode set the driver gets a fixed 0.1 s and not the 0.02 s passed in.
  EXPECT_EQ(driver->frameTime, 0.1f);
  EXPECT_EQ(driver->position, nullptr);
  game_Globals.audioMode = AUDIO_MODE_MENUS;
  update(0.02f);
  EXPECT_EQ(driver->frameTime, 0.02f);
}

// While a pace note is read the engines step back, and come back after it.
TEST_F(Frame, ThePaceNoteDucksTheEngines) {
  for (int i = 0; i < 10; ++i) update(0.05f);
  EXPECT_EQ(audio_CarLevel, 1.0f);
  // Setting the flag by hand stands for a note being read, so no track or speech data is needed.
  audio_Views[0].paceNoteNode.flags |= AUDIO_NODE_PLAYING;
  // 12 · 0.02 = 0.24 s is enough to bring the engines down to 0.45.
  for (int i = 0; i < 12; ++i) update(0.02f);
  EXPECT_NEAR(audio_CarLevel, 0.45f, 0.01f);
  EXPECT_NEAR(audio_SpeechDuck, 0.45f, 0.01f);
  EXPECT_EQ(audio_Levels.car, 1.0f);  // the player's level itself is kept
  audio_Views[0].paceNoteNode.flags &= ~uint32_t(AUDIO_NODE_PLAYING);
  update(0.1f);
  EXPECT_GT(audio_CarLevel, 0.5f);
  EXPECT_LT(audio_CarLevel, 0.9f);  // coming back, not at once
  for (int i = 0; i < 40; ++i) update(0.05f);
  EXPECT_NEAR(audio_CarLevel, 1.0f, 0.01f);
}

TEST_F(Frame, NearbyFarAndTheFourAudibleCars) {
  // The cars' distances along x from a listener at the origin.
  const float xs[6] = {10, 130, 30, 180, 60, 20};
  for (int c = 0; c < 6; ++c) {
    ASSERT_EQ(audio_CarInit(1, uint32_t(c)), 1);
    states[c].enginePoint[0] = xs[c];
    states[c].throttle = 1.0f;
    for (CAR_SOUND_WHEEL& w : states[c].wheels) w.material = -1;
  }
  states[2].enginePoint[1] = 250;  // an axis beyond 200: distance 200
  AUDIO_VIEW_INPUT view{{0, 0, 0}, 0, 0, 0, 2, 0, -1};  // a chase camera on car 0
  update(0.02f, &view, 1);
  const VIEW_AUDIO& v = audio_Views[0];
  // The list keeps car order and is not sorted: cars 0, 1, 4 and 5. Car 3 at 180 is out of reach,
  // while car 1 at 130 still counts as nearby but is marked far.
  ASSERT_EQ(v.nearbyCount, 4);  // 10, 130, 60, 20
  EXPECT_EQ(v.nearby[1], &audio_Cars[1]);
  EXPECT_EQ(v.distances[1], 130.0f);
  EXPECT_EQ(v.far[1], 1);
  EXPECT_EQ(v.far[0], 0);
  // Four nearby cars: all heard; car 1 (far) fades out instead of starting.
  EXPECT_TRUE(audio_Cars[0].engineNodes[0].flags & AUDIO_NODE_PLAYING);
  EXPECT_FALSE(audio_Cars[1].engineNodes[0].flags & AUDIO_NODE_PLAYING);
  EXPECT_FALSE(audio_Cars[3].engineNodes[0].flags & AUDIO_NODE_PLAYING);  // 180: not heard
  // Six nearby: the four nearest sound, the others are stopped.
  states[2].enginePoint[1] = 0;
  // Now the distances are 10, 130, 30, 100, 60 and 20. The four smallest belong to cars 0, 5, 2
  // and 4, so cars 1 and 3 are stopped.
  states[3].enginePoint[0] = 100;
  update(0.02f, &view, 1);
  ASSERT_EQ(audio_Views[0].nearbyCount, 6);
  for (int c : {0, 2, 4, 5}) EXPECT_TRUE(audio_Cars[c].engineNodes[0].flags & AUDIO_NODE_PLAYING) << c;
  for (int c : {1, 3}) EXPECT_FALSE(audio_Cars[c].engineNodes[0].flags & AUDIO_NODE_PLAYING) << c;
  // Compares addresses: the driver is given a pointer into the car's own data.
  EXPECT_EQ(driver->position, audio_Cars[0].enginePoint);
  // Without a watched car, no position and step 0.
  view.watchedCar = -1;
  update(0.02f, &view, 1);
  EXPECT_EQ(driver->position, nullptr);
  audio_CarsFree();
}

TEST_F(Frame, TrackSetVoicesMaterialsAndSteps) {
  // The upper half of the number is the location, the lower half the stage. Stage 15 is refused
  // before any file is looked for, hence no message, while stage 6 is valid and fails on its file.
  EXPECT_EQ(audio_TrackInit(5 << 16 | 15, 0, 0), 0);
  EXPECT_FALSE(log.contains("Could not get track audiostructs."));
  EXPECT_EQ(audio_TrackInit(5 << 16 | 6, 0, 0), 0);  // st3: no file
  EXPECT_TRUE(log.contains("Could not get track audiostructs."));

  driver->loads.clear();
  // The second argument is a bit mask of the track's materials, the third chooses the reverse
  // notes.
  ASSERT_EQ(audio_TrackInit(5 << 16 | 4, uint64_t(1) << 1, 1), 1);
  EXPECT_NE(audio_NodeFind(audio_Root->child, "TRACK_05_ST1_ENV_E1"), nullptr);
  // The reach is 60 + 60 = 120. At 100 apart both nodes can be heard at once and need two voices.
  EXPECT_EQ(driver->voices(145), 2u);  // two nodes 100 apart, reach 120
  EXPECT_EQ(driver->voices(147), 1u);
  EXPECT_EQ(driver->voices(242), 1u);  // the reverse pace note
  // Bit 1 (asphalt): six asphalt nodes, then the five fixed world nodes.
  for (uint32_t id : {182u, 196u, 197u, 205u}) EXPECT_NE(driver->voices(id), 0u) << id;
  EXPECT_EQ(driver->voices(205), 2u);
  EXPECT_EQ(driver->voices(188), 0u);  // gravel is not on this track
  for (uint32_t id : {198u, 199u, 206u, 207u, 208u}) EXPECT_EQ(driver->voices(id), 2u) << id;
  EXPECT_EQ(driver->voices(287), 0u);
  EXPECT_EQ(driver->voices(141), 1u);

  // A key takes the value of the first entry at or above it: 11 skips the entry for 10 and gets
  // 0.5 from 20. Past the last key the last value stays.
  struct Case {
    int32_t key;
    float value;
  };
  for (const Case& c : {Case{0, 0.25f}, Case{10, 0.25f}, Case{11, 0.5f}, Case{30, 0.75f}, Case{99, 0.75f}})
    EXPECT_EQ(audio_StepTableLookup(c.key), c.value) << c.key;
  // Reverse notes: the key counts from the end.
  game_Globals.audioMode = AUDIO_MODE_RACE;
  ASSERT_EQ(audio_CarInit(1, 0), 1);
  // The key is 30 - 1 - 5 = 24, which falls to the entry for 30. Counted from the start it would
  // be 5 and give 0.25.
  AUDIO_VIEW_INPUT view{{0, 0, 0}, 0, 5, 30, 2, 0, -1};  // key 24
  for (int f = 0; f < 15; ++f) update(0.02f, &view, 1);  // past the levels' ramp
  EXPECT_EQ(audio_StepValue, 0.75f);

  // Environment sounds near the listener: with one view they sound, with
  // three they do not.
  EXPECT_TRUE(audio_Views[0].environmentNodes[0].flags & AUDIO_NODE_PLAYING);
  // E0, E1 and LONE.
  EXPECT_EQ(audio_Views[0].environmentCount, 3);
  EXPECT_EQ(audio_Views[0].environmentNodes[0].cls, 10);
  EXPECT_EQ(audio_Views[0].environmentNodes[0].soundType, 50);
  ASSERT_EQ(audio_TrackFree(), 1);
  ASSERT_EQ(audio_TrackInit(5 << 16 | 4, 0, 1), 1);
  AUDIO_VIEW_INPUT three[3] = {view, view, view};
  update(0.02f, three, 3);
  // The nodes are still set up with three views; they just do not play.
  EXPECT_EQ(audio_Views[0].environmentCount, 3);
  EXPECT_FALSE(audio_Views[0].environmentNodes[0].flags & AUDIO_NODE_PLAYING);
  // Rain around the watched car: the weather loop, never in location 5.
  driver->plays.clear();
  states[0].weather = 1.0f;
  update(0.02f, &view, 1);
  EXPECT_EQ(std::count(driver->plays.begin(), driver->plays.end(), 142u), 0);
  audio_CarsFree();

  EXPECT_EQ(audio_TrackFree(), 1);
  // Freeing removes the location's node as well as the stage below it.
  EXPECT_EQ(audio_NodeFind(audio_Root->child, "TRACK_05"), nullptr);
  // With no track loaded there is no step table, and the lookup gives 0.
  EXPECT_EQ(audio_StepTableLookup(99), 0.0f);
  driver->loads.clear();
  ASSERT_EQ(audio_TrackInit(5 << 16 | 5, 0, 0), 1);  // 130 apart: one voice each
  // 130 is beyond the shared reach of 120, so no listener hears both nodes and one voice will do.
  EXPECT_EQ(driver->voices(145), 1u);
  audio_TrackFree();
  // Location 1 rains: the outside loop 142 plays once and keeps playing.
  ASSERT_EQ(audio_TrackInit(1 << 16 | 0, 0, 0), 1);
  ASSERT_EQ(audio_CarInit(1, 0), 1);
  driver->plays.clear();
  for (int f = 0; f < 3; ++f) update(0.02f, &view, 1);
  // Three frames of rain and one Play: a loop that is already sounding is not started again.
  EXPECT_EQ(std::count(driver->plays.begin(), driver->plays.end(), 142u), 1);
  states[0].weather = 0.0f;
  update(0.02f, &view, 1);
  audio_CarsFree();
}

TEST(MaterialNames, ByNumberKindAndSlide) {
  struct Case {
    int32_t material;
    AUDIO_MATERIAL_KIND kind;
    bool slide;
    const char* name;  // none: no node
  };
  // The kind picks the branch of the path and slide adds the ending SLIDE. The numbers 23, 30, 47,
  // 70 and -1 have no material name.
  const Case cases[] = {
      {2, AUDIO_MATERIAL_OUTSIDE, true, "CAR_MATERIAL_OUTSIDE_RGRAVELSLIDE"},
      {64, AUDIO_MATERIAL_IMPULSE, false, "CAR_MATERIAL_IMPULSE_WCARBODY"},
      {29, AUDIO_MATERIAL_INSIDE, false, "CAR_MATERIAL_INSIDE_SCONCRETE"},
      {1, AUDIO_MATERIAL_FRICTION, false, "CAR_MATERIAL_FRICTION_RASPHALT"},
      {23, AUDIO_MATERIAL_INSIDE, false, nullptr}, {30, AUDIO_MATERIAL_INSIDE, false, nullptr},
      {47, AUDIO_MATERIAL_INSIDE, false, nullptr}, {70, AUDIO_MATERIAL_INSIDE, false, nullptr},
      {-1, AUDIO_MATERIAL_INSIDE, false, nullptr},
  };
  char name[64];
  for (const Case& c : cases) {
    const bool found = audio_MaterialNodeName(c.material, c.kind, c.slide, name, sizeof name);
    // Stops at the first mismatch, so the buffer is compared only after a call that reported a
    // name.
    ASSERT_EQ(found, c.name != nullptr) << c.material;
    if (c.name) {
      EXPECT_STREQ(name, c.name);
    }
  }
}

}  // namespace
