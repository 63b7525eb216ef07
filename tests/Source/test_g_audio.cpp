// Game-audio start-up, car records and effect slots, with a recording
// driver and, for the samples, the DirectSound driver over the null output.
#include "Source/g_audio.h"
#include "Source/g_audio_update.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <vector>

#include "Host/Audio/HostAudioMixer.h"
#include "Host/Audio/HostAudioNull.h"
#include "PC/Source/3DEngine/GeoEngine/GE_Types.h"
#include "PC/Source/Sound/sdr.h"
#include "PC/Source/Sound/sdr_ds.h"
#include "Source/g_main.h"
#include "tests/support/LogCapture.h"
#include "tests/support/SounderStub.h"
#include "tests/support/SoundPack.h"
#include "tools/databuild/AutWrite.h"
#include "tools/databuild/WaveWrite.h"

namespace {

// Records loads (identifier, voices) and plays; sounds finish on command.
class Recorder final : public SOUNDER_STUB {
 public:
  // Pairs of sample identifier and voice count, in the order of loading. The tests clear the list
  // before a step, so that it tells of that step alone.
  std::vector<std::pair<uint32_t, uint32_t>> loads;
  std::vector<uint32_t> unloads;
  // Copies of the nodes as they were when played, so later changes to a slot do not alter what was
  // recorded.
  std::vector<AUDIO_NODE> played;
  bool finished = false;
  // Reports success without touching sample data, so the packs need no wave files for tests that
  // use this driver.
  int SampleLoad(AUDIO_NODE* node, uint8_t n, float, float) override {
    loads.push_back({audio_NodeSampleId(node), n});
    return 1;
  }
  int SampleUnload(AUDIO_NODE* node) override {
    unloads.push_back(audio_NodeSampleId(node));
    return 1;
  }
  int Play(AUDIO_NODE* node, const float*) override {
    played.push_back(*node);
    return 1;
  }
  int IsPlaying(AUDIO_NODE*) override { return finished ? 0 : 1; }
  // Searches from the newest load backwards, because a sample may be loaded again with more
  // voices. 0 means it was not loaded since the list was last cleared.
  uint32_t voices(uint32_t id) const {
    for (auto it = loads.rbegin(); it != loads.rend(); ++it)
      if (it->first == id) return it->second;
    return 0;
  }
};

std::vector<uint8_t> materials() {
  AUT_WRITER w;
  const int inside = w.AddNode(-1, "INSIDE", 0x1, 0);
  w.AddNode(inside, "RASPHALT", 0x810, 2);
  return w.Write();
}

// NOTENGINE contains the name ENGINE without starting with it and must not be taken for an engine
// sound. Without children the file is still valid but empty.
std::vector<uint8_t> carFile(bool withChildren) {
  AUT_WRITER w;
  if (withChildren) {
    w.AddNode(-1, "ENGINE", 0x800, 31);
    w.AddNode(-1, "NOTENGINE", 0x800, 32);
    w.AddNode(-1, "TURBO", 0, 34);
  }
  return w.Write();
}

// The log and the pack are members, so both exist before SetUp calls audio_Init, which fails when
// the materials file is missing.
struct GameAudio : ::testing::Test {
  LogCapture log;
  SoundPack pack{{{"data\\audio\\materials\\materials.aut", materials()},
                  {"data\\car\\car07\\car.aut", carFile(true)},
                  {"data\\car\\car03\\car.aut", carFile(false)}},
                 {}};
  Recorder* driver = new Recorder();
  void SetUp() override {
    pSounder = driver;
    // The clock counts 10000 units per second, so the tests begin at 10 s.
    game_Globals.frontEndClock = 100000;
    ASSERT_EQ(audio_Init(), 1);
  }
  void TearDown() override {
    // The audio layer shuts down first, while pSounder still refers to a driver.
    audio_Exit();
    sdr_DeleteSounder();
  }
};

// A second start begins without the step value or the speech ducking of the
// first one's last frame.
TEST_F(GameAudio, ExitForgetsTheLastFramesValues) {
  // Both values differ from the resting ones, 0 for the step and 1 for the ducking, so the checks
  // after the exit prove a reset.
  audio_StepValue = 0.7f;
  audio_SpeechDuck = 0.45f;
  audio_Exit();
  EXPECT_EQ(audio_StepValue, 0.0f);
  EXPECT_EQ(audio_SpeechDuck, 1.0f);
  // Starts again so that TearDown closes a running system.
  ASSERT_EQ(audio_Init(), 1);
}

TEST_F(GameAudio, EffectSlotsRefuseTheEleventhAndWaitForReuse) {
  // The driver reports every sound as still playing, so these calls fill the slots and the next
  // one finds none.
  for (int i = 0; i < AUDIO_SFX_SLOTS; ++i) ASSERT_NE(audio_SfxPlay(0, 219, 1.0f, 1.0f, nullptr), nullptr) << i;
  EXPECT_EQ(audio_SfxPlay(0, 219, 1.0f, 1.0f, nullptr), nullptr);
  driver->finished = true;
  game_Globals.frontEndClock += 2000;  // ended, but only 0.2 s ago
  EXPECT_EQ(audio_SfxPlay(0, 219, 1.0f, 1.0f, nullptr), nullptr);
  // Now 0.26 s have passed since the sounds were reported finished, and a slot is given out again;
  // 0.2 s was not enough.
  game_Globals.frontEndClock += 600;
  EXPECT_NE(audio_SfxPlay(0, 219, 1.0f, 1.0f, nullptr), nullptr);

  audio_SfxStopAll();
  driver->played.clear();
  // The sample is the identifier that reaches the driver, which can differ from the one requested:
  // 1456 plays 144 and 517 plays 149. The flags here leave out the caller's 0x4, so 330 is
  // expected to arrive with 0x2 | 0x4 = 0x6.
  struct Case {
    uint16_t id;
    bool plays;
    uint32_t sample;
    uint32_t flags;
    float pitch;
  };
  const Case cases[] = {
      {517, true, 149, 0x2 | 0x10 | 0x800, 1.0f}, {518, false, 0, 0, 0}, {330, true, 330, 0x2, 2.0f},
      {499, true, 499, 0x2, 2.0f},                {329, true, 329, 0x2, 1.0f}, {1456, true, 144, 0x812, 1.0f},
  };
  for (const Case& c : cases) {
    driver->played.clear();
    AUDIO_NODE* slot = audio_SfxPlay(0x40000 | 0x4, c.id, 0.5f, 1.0f, nullptr);
    ASSERT_EQ(slot != nullptr, c.plays) << c.id;
    // A refused identifier plays nothing, so there is no recorded node to look at.
    if (!c.plays) continue;
    ASSERT_EQ(driver->played.size(), 1u);
    EXPECT_EQ(audio_NodeSampleId(&driver->played[0]), c.sample) << c.id;
    EXPECT_EQ(driver->played[0].flags, c.flags | 0x4) << c.id;  // the high bits are dropped
    EXPECT_EQ(driver->played[0].pitch, c.pitch) << c.id;
    audio_SfxStopAll();
  }
}

TEST_F(GameAudio, CarRecordsTakeTheirVoices) {
  // Models 7, 7, 7, 3, 3: the third car of model 7 loads its continuous
  // engine sound with 3 voices, the fifth car its one-shots with 4.
  const uint32_t models[] = {7, 7, 7, 3, 3};
  for (uint32_t p = 0; p < 5; ++p) {
    // Without this, voices() could answer with a load made for an earlier car.
    driver->loads.clear();
    ASSERT_EQ(audio_CarInit(models[p], p), 1) << p;
    const CAR_AUDIO& r = audio_Cars[p];
    if (p == 2) {
      EXPECT_EQ(driver->voices(31), 3u);  // ENGINE: 1 + two earlier cars of the model
      EXPECT_EQ(driver->voices(34), 3u);  // TURBO: car order
      EXPECT_EQ(driver->voices(32), 0u);  // not an engine name
    }
    if (p == 4) {
      // The car order would give 5 here, but these one-shots get 4 voices.
      EXPECT_EQ(driver->voices(160), 4u);
      EXPECT_EQ(driver->voices(205), 4u);
    }
    if (models[p] == 3) {
      // No children: the two built-in slots and the collision samples.
      EXPECT_EQ(r.engineSlotCount, 2);
      EXPECT_STREQ(r.engineNodes[0].name, "GEARCHANGE");
      EXPECT_EQ(r.engineNodes[1].sample, 161);
      for (uint32_t id : {160u, 161u, 162u, 205u, 206u, 207u}) EXPECT_NE(driver->voices(id), 0u) << id;
    } else {
      // The two built-in slots plus ENGINE and TURBO; NOTENGINE takes none.
      EXPECT_EQ(r.engineSlotCount, 4);
      EXPECT_EQ(r.engineNodes[0].soundType, 1);
      EXPECT_EQ(r.engineNodes[1].soundType, 6);
      EXPECT_TRUE(r.engineNodes[0].flags & AUDIO_NODE_POSITIONAL);
    }
    EXPECT_EQ(r.rolling[3][1].material, 0xFF);
    EXPECT_EQ(r.impactArmed, 1);
  }
  EXPECT_STREQ(audio_Cars[3].name, "CAR_03");
  EXPECT_NE(audio_NodeFind(audio_Root->child, "CAR_07_ENGINE"), nullptr);
  // Fills the remaining records up to index 7, so that the refusal below is due to space and not
  // to the model, which has loaded before.
  for (uint32_t p = 5; p < AUDIO_MAX_CARS; ++p) ASSERT_EQ(audio_CarInit(7, p), 1);
  EXPECT_EQ(audio_CarInit(7, 8), 0);  // a ninth record has no room
  EXPECT_TRUE(log.contains("No room for another car."));

  // The unload list shows whether freeing had work to do: the first call must fill it, the second
  // must leave it empty and still succeed.
  driver->unloads.clear();
  EXPECT_EQ(audio_CarsFree(), 1);
  EXPECT_EQ(audio_NodeFind(audio_Root->child, "CAR_07"), nullptr);
  EXPECT_EQ(audio_NodeFind(audio_Root->child, "CAR_03"), nullptr);
  EXPECT_NE(driver->unloads.size(), 0u);
  driver->unloads.clear();
  EXPECT_EQ(audio_CarsFree(), 1);  // nothing the second time
  EXPECT_TRUE(driver->unloads.empty());
  // The records are free again at this point, so the failure comes from the missing file for model
  // 9.
  EXPECT_EQ(audio_CarInit(9, 0), 0);  // no car file
  EXPECT_TRUE(log.contains("Could not get car audiostructs."));
}

TEST_F(GameAudio, SamplesByIdentifierAndMenuSounds) {
  // Drops whatever audio_Init has loaded.
  driver->loads.clear();
  EXPECT_EQ(audio_SampleLoadById(120), 1);
  EXPECT_EQ(audio_SampleLoadById(1455), 1);
  EXPECT_EQ(audio_SampleLoadById(600), 1);
  // Three calls succeed but two samples load: 600 is accepted without a load, and 1455 becomes
  // 143.
  ASSERT_EQ(driver->loads.size(), 2u);
  EXPECT_EQ(driver->loads[0], (std::pair<uint32_t, uint32_t>{120, 2}));
  EXPECT_EQ(driver->loads[1], (std::pair<uint32_t, uint32_t>{143, 4}));
  driver->loads.clear();
  audio_MenuSoundsLoad();
  audio_MenuSoundsLoad();
  // The count covers both calls together.
  EXPECT_EQ(driver->loads.size(), 12u);
  EXPECT_EQ(driver->voices(230), 6u);
}

// Does without the fixture, whose SetUp insists on a successful start.
TEST(GameAudioStart, MissingMaterialsFail) {
  LogCapture log;
  SoundPack pack{{}, {}};
  pSounder = new Recorder();
  EXPECT_EQ(audio_Init(), 0);
  EXPECT_TRUE(log.contains("Could not get material audiostructs."));
  sdr_DeleteSounder();
}

// Zero crossings per second of the left channel.
float crossingRate(const std::vector<float>& stereo, uint32_t rate) {
  // The samples are interleaved, so a step of 2 stays on the left channel. A full cycle crosses
  // zero twice, hence the division by 2, and frames divided by rate give the seconds.
  int crossings = 0;
  for (size_t i = 2; i < stereo.size(); i += 2)
    if ((stereo[i - 2] < 0) != (stereo[i] < 0)) ++crossings;
  return float(crossings) / 2.0f / (float(stereo.size() / 2) / float(rate));
}

TEST(GameAudioMix, AnEffectSoundsAtItsPitch) {
  LogCapture log;
  std::vector<int16_t> tone(22050);
  for (size_t i = 0; i < tone.size(); ++i) tone[i] = int16_t(12000 * std::sin(2 * 3.14159265 * 441.0 * double(i) / 22050));
  // The pack holds a single wave, 12.wav in the menu folder, so effect 219 must resolve to that
  // file to be heard.
  SoundPack pack{{{"data\\audio\\materials\\materials.aut", materials()},
                  {"data\\audio\\menu\\12.wav", databuild_WaveFile(tone.data(), uint32_t(tone.size()), 1, 22050)}},
                 {}};
  // The device runs at the rate of the recorded tone, so a pitch of 1 leaves it at 441 Hz and 1.5
  // raises it to 661.5 Hz.
  hostaudio_NullSetDevice(true, 22050);
  pSounder = sdr_CreateDS();
  ASSERT_NE(pSounder, nullptr);
  ASSERT_EQ(audio_Init(), 1);
  GE_MATRIX identity;
  ge_MatrixIdentity(&identity);
  for (float pitch : {1.0f, 1.5f}) {
    AUDIO_NODE* slot = audio_SfxPlay(0, 219, 1.0f, pitch, nullptr);
    ASSERT_NE(slot, nullptr);
    ASSERT_EQ(pSounder->SoundUpdate(&identity, 0.02f, 0, 0, nullptr), 1);
    // 8820 frames are 0.4 s. One crossing more or less shifts the result by 1.25 Hz, far below the
    // tolerance of 15.
    std::vector<float> out(2 * 8820);
    hostaudio_Render(out.data(), 8820);
    EXPECT_NEAR(crossingRate(out, 22050), 441.0f * pitch, 15.0f) << pitch;
    // The first tone must be gone before the next pitch is measured, or two tones would mix and
    // spoil the count.
    audio_SfxStopAll();
    pSounder->SoundUpdate(&identity, 0.02f, 0, 0, nullptr);
  }
  audio_Exit();
  sdr_DeleteSounder();
}

}  // namespace
