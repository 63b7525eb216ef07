// The DirectSound driver over the null host: samples from the packages,
// the buffer values of its software 3D and the stereo bed, and the mixed
// samples they give.
#include "PC/Source/Sound/sdr_ds.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "Host/Audio/HostAudioMixer.h"
#include "Host/Audio/HostAudioNull.h"
#include "PC/Source/3DEngine/GeoEngine/GE_Types.h"
#include "Source/g_audio_node.h"
#include "Source/g_main.h"
#include "tests/support/LogCapture.h"
#include "tests/support/SoundPack.h"
#include "tools/databuild/SpeechEncode.h"
#include "tools/databuild/WaveWrite.h"

namespace {

// Runs the sound driver against a null audio device with packages built in memory, then checks the
// values set on the buffers and the samples that come out of the mix. A voice goes through
// SampleLoad, which fills its entry in the global sdr_VoiceTable, then Play, which only marks it
// pending, then SoundUpdate, which starts it and sets volume, pan and frequency. Rendering is what
// moves playback forward. The stereo bed needs no Play: SoundUpdate starts and stops it from the
// audio mode and the engine values. Waves of one constant value make a mixed sample predictable at
// any position.
std::vector<uint8_t> constantWave(int16_t value, uint32_t frames, uint32_t rate = 22050) {
  std::vector<int16_t> s(frames, value);
  return databuild_WaveFile(s.data(), frames, 1, rate);
}

// A sine of amplitude 8000, which the speech test looks for again as the peak after encoding,
// decoding and mixing.
std::vector<uint8_t> speech() {
  std::vector<int16_t> s(2000);
  for (size_t i = 0; i < s.size(); ++i) s[i] = int16_t(8000 * std::sin(0.2 * double(i)));
  return databuild_SpeechEncode(s.data(), uint32_t(s.size()));
}

// Members are destroyed in reverse order, so the driver goes before the packages it loads from and
// before the log capture.
struct Ds : ::testing::Test {
  LogCapture log;
  // The tests reach these files by sample number: 203 is menu 3, 205 to 207 are collision 1 to 3,
  // 231 is direction 1 and 330 is driver 001. Collision 2 is cut off after 6 bytes and collision 3
  // is left out, for the two ways a load can fail. L and R feed the stereo bed.
  SoundPack pack{{{"data\\audio\\menu\\3.wav", constantWave(16384, 22050)},
                  {"data\\audio\\collision\\1.wav", constantWave(8192, 2205)},
                  {"data\\audio\\collision\\2.wav", {'R', 'I', 'F', 'F', 0, 0}},
                  {"data\\audio\\L.wav", constantWave(4000, 2205)},
                  {"data\\audio\\R.wav", constantWave(4000, 2205)}},
                 {{"audio\\directions\\1.wav", constantWave(1000, 100, 11025)}, {"audio\\drivers\\001.ktspeech", speech()}}};
  SOUNDER_DS ds;
  GE_MATRIX identity{};

  void SetUp() override {
    // The device has to be set before SoundInit. Its 22050 Hz equals the rate of most of the
    // waves, so at pitch 1 one rendered frame uses up one sample frame.
    hostaudio_NullSetDevice(true, 22050);
    ge_MatrixIdentity(&identity);
    game_Globals.audioMode = 0;
    ASSERT_EQ(ds.SoundInit(nullptr), 1);
  }
  void TearDown() override {
    game_Globals.audioMode = 0;
    ds.SoundClose();
  }
  // The defaults give a centred voice at full volume and natural pitch, so a test names only what
  // it varies.
  static AUDIO_NODE node(uint32_t id, uint32_t flags = 0, float volume = 1.0f, float pan = 0.0f, float pitch = 1.0f) {
    AUDIO_NODE n{};
    n.sample = uint16_t(id);
    n.flags = flags;
    n.volume = volume;
    n.pan = pan;
    n.pitch = pitch;
    return n;
  }
  // Reads the values back from the buffer itself, so the tests see what the driver really set and
  // not what it computed.
  static SDR_DS_OUTPUT values(const VOICE* v) {
    LONG volume = 0, pan = 0;
    DWORD frequency = 0;
    v->buffer->GetVolume(&volume);
    v->buffer->GetPan(&pan);
    v->buffer->GetFrequency(&frequency);
    return {volume, pan, frequency};
  }
  static bool playing(const VOICE* v) {
    DWORD status = 0;
    v->buffer->GetStatus(&status);
    return status & DSBSTATUS_PLAYING;
  }
  // The output is interleaved stereo: even indices are left, odd ones right.
  static std::vector<float> render(uint32_t frames) {
    std::vector<float> out(frames * 2);
    hostaudio_Render(out.data(), frames);
    return out;
  }
};

TEST_F(Ds, TwoDVoicePlaysItsSampleAtItsVolume) {
  AUDIO_NODE menu = node(203, 0, 0.5f);
  ASSERT_EQ(ds.SampleLoad(&menu, 1, 0, 0), 1);
  const VOICE* v = sdr_VoiceTable[203];
  ASSERT_NE(v->buffer, nullptr);
  EXPECT_EQ(v->format.nSamplesPerSec, 22050u);
  ASSERT_EQ(ds.Play(&menu, nullptr), 1);
  EXPECT_EQ(ds.IsPlaying(&menu), 0);  // pending until the update
  ASSERT_EQ(ds.SoundUpdate(&identity, 0.0f, 0, 0, nullptr), 1);
  EXPECT_FALSE(playing(v));  // a frame time of 0 starts nothing
  ASSERT_EQ(ds.SoundUpdate(&identity, 0.02f, 0, 0, nullptr), 1);
  EXPECT_EQ(ds.IsPlaying(&menu), 1);
  const SDR_DS_OUTPUT out = values(v);
  EXPECT_EQ(out.volume, -1000);
  EXPECT_EQ(out.pan, 0);
  EXPECT_EQ(out.frequency, 22050u);
  const std::vector<float> mixed = render(64);
  // 16384 is 0.5 of full scale, and -1000 hundredths of a decibel is a factor of 10^-0.5, so about
  // 0.158 comes out. Indices 40 and 41 are the two channels of frame 20, equal because the pan is
  // 0.
  EXPECT_NEAR(mixed[40], 0.5f * std::pow(10.0f, -0.5f), 1e-4);
  EXPECT_NEAR(mixed[41], mixed[40], 1e-6);
  EXPECT_EQ(ds.Stop(&menu), 1);
  EXPECT_EQ(ds.IsPlaying(&menu), 0);
}

TEST(DsOutput, VolumePanAndFrequencyRules) {
  struct Case {
    float gain, pan, frequency;
    int32_t volume, panOut;
    uint32_t frequencyOut;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Volume is 1000·log2 of the gain, cut toward zero: 0.5 gives -1000 and 0.4 gives -1321. The
  // result is held between -10000 and 0, so a gain of 0 or 1e-9 ends at the floor. Pan applies the
  // same rule to the quieter side, 1 - |pan|: -0.5 leaves 0.5, hence -1000. Frequency is held
  // between 100 and 100000. NaN must land on silence, centre and the lowest frequency, since it
  // would slip through plain comparisons.
  const Case cases[] = {
      {0.5f, 0.0f, 22050, -1000, 0, 22050},    {1.0f, 1.0f, 22050, 0, 10000, 22050},
      {1.0f, -0.5f, 22050, 0, -1000, 22050},   {1.0f, 0.0f, 220500, 0, 0, 100000},
      {1.0f, 0.0f, 22.05f, 0, 0, 100},         {2.0f, 0.0f, 1000, 0, 0, 1000},
      {0.0f, 0.0f, 1000, -10000, 0, 1000},     {1e-9f, 0.0f, 1000, -10000, 0, 1000},
      {nan, nan, nan, -10000, 0, 100},         {0.4f, 3.0f, 1000, -1321, 10000, 1000},
      {0.4f, -7.0f, 1000, -1321, -10000, 1000},
  };
  for (const Case& c : cases) {
    const SDR_DS_OUTPUT o = sdr_DsOutput(c.gain, c.pan, c.frequency);
    EXPECT_EQ(o.volume, c.volume) << c.gain;
    EXPECT_EQ(o.pan, c.panOut) << c.pan;
    EXPECT_EQ(o.frequency, c.frequencyOut) << c.frequency;
  }
}

TEST_F(Ds, ThreeDVoiceFollowsDistanceSideAndPitch) {
  AUDIO_NODE hit = node(205, AUDIO_NODE_POSITIONAL);
  ASSERT_EQ(ds.SampleLoad(&hit, 1, 10.0f, 100.0f), 1);
  VOICE* v = sdr_VoiceTable[205];
  struct Case {
    float x, y, z, pitch;
    int32_t volume, pan;
    uint32_t frequency;
  };
  // With a minimum distance of 10, a point 20 away has the gain 10 / 20 = 0.5. A pan of 0.9 leaves
  // 0.1 for the far side, and 1000·log2(0.1) is -3321. Pitches of 10 and 0.001 ask for 220500 and
  // 22.05 Hz, beyond both frequency limits.
  const Case cases[] = {
      {0, 0, 20, 1.0f, -1000, 0, 22050},   // ahead, twice the minimum distance
      {0, 0, -20, 1.0f, -1321, 0, 22050},  // behind: gain 0.5 × 0.8 = 0.4
      {5, 0, 0, 1.0f, 0, 3321, 22050},     // inside the minimum distance, right: pan 0.9
      {0, 0, 20, 10.0f, -1000, 0, 100000},
      {0, 0, 20, 0.001f, -1000, 0, 100},
  };
  for (const Case& c : cases) {
    const float point[3] = {c.x, c.y, c.z};
    hit.pitch = c.pitch;
    ASSERT_EQ(ds.Play(&hit, point), 1);
    ds.SoundUpdate(&identity, 0.02f, 0, 0, nullptr);
    ds.SoundUpdate(&identity, 0.02f, 0, 0, nullptr);  // the source at rest: no Doppler
    const SDR_DS_OUTPUT o = values(v);
    EXPECT_EQ(o.volume, c.volume) << c.z;
    EXPECT_EQ(o.pan, c.pan) << c.x;
    EXPECT_EQ(o.frequency, c.frequency) << c.pitch;
    // The voice is stopped while its point is still in scope, because the driver reads the
    // position through the pointer given to Play.
    ds.Stop(&hit);
  }
  // At the listener with a minimum distance of 0: full gain, not NaN.
  v->minDistance = 0.0f;
  hit.pitch = 1.0f;
  ASSERT_EQ(ds.Play(&hit, nullptr), 1);
  ds.SoundUpdate(&identity, 0.02f, 0, 0, nullptr);
  EXPECT_EQ(values(v).volume, 0);
}

TEST_F(Ds, PendingStartTakesTheVectorMinimumAndFinishedVoicesDropTheirPoint) {
  // The node's own minimum distance must win over the 10 given to SampleLoad, and it is taken over
  // when the pending start is carried out: the voice then holds 25.
  AUDIO_PARAM vector{AUDIO_PARAM_VECTOR, 0, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x19, 0x00, 0x00, 0x00}, nullptr};
  AUDIO_NODE hit = node(205, AUDIO_NODE_POSITIONAL);
  hit.params = &vector;
  ASSERT_EQ(ds.SampleLoad(&hit, 1, 10.0f, 100.0f), 1);
  VOICE* v = sdr_VoiceTable[205];
  // On the heap, so that the delete below really ends the point's life while the voice still knows
  // its address.
  std::vector<float>* point = new std::vector<float>{0, 0, 50};
  ASSERT_EQ(ds.Play(&hit, point->data()), 1);
  ds.SoundUpdate(&identity, 0.02f, 0, 0, nullptr);
  EXPECT_EQ(v->minDistance, 25.0f);
  // The sample is 2205 frames long at the device's rate; twice that runs well past its end.
  render(2205 * 2);  // the one-shot ends
  delete point;      // its owner frees the point without stopping the sound
  ds.SoundUpdate(&identity, 0.02f, 0, 0, nullptr);
  // The update has to notice the finished voice and drop the pointer before reading the position.
  // The owner stays, so the voice still belongs to its node.
  EXPECT_EQ(v->position, nullptr);
  EXPECT_EQ(v->owner, &hit);
}

TEST_F(Ds, PackageSamplesAndSpeech) {
  AUDIO_NODE direction = node(231), driver = node(330), broken = node(206);
  ASSERT_EQ(ds.SampleLoad(&direction, 1, 0, 0), 1);
  EXPECT_EQ(sdr_VoiceTable[231]->format.nSamplesPerSec, 11025u);
  ASSERT_EQ(ds.SampleLoad(&driver, 1, 0, 0), 1);
  const VOICE* speechVoice = sdr_VoiceTable[330];
  EXPECT_EQ(speechVoice->format.nSamplesPerSec, 11025u);
  EXPECT_EQ(speechVoice->format.nChannels, 1);
  EXPECT_EQ(speechVoice->format.nBlockAlign, 2);
  ASSERT_EQ(ds.Play(&driver, nullptr), 1);
  ds.SoundUpdate(&identity, 0.02f, 0, 0, nullptr);
  // 400 frames at 22050 Hz cover 200 speech samples at 11025 Hz, about six periods of the tone,
  // enough to meet its peak.
  const std::vector<float> mixed = render(400);
  float peak = 0;
  for (float s : mixed) peak = std::max(peak, std::fabs(s));
  EXPECT_NEAR(peak, 8000.0f / 32768.0f, 0.05f);  // the spoken tone comes through

  // A file that is there but does not parse logs both messages, while an absent one logs that it
  // can't be read. The failed load leaves the table entry null.
  EXPECT_EQ(ds.SampleLoad(&broken, 1, 0, 0), 0);
  EXPECT_TRUE(log.contains("No wave file, sample: data\\audio\\collision\\2.wav"));
  EXPECT_TRUE(log.contains("Can't load sample: data\\audio\\collision\\2.wav"));
  EXPECT_EQ(sdr_VoiceTable[206], nullptr);
  AUDIO_NODE missing = node(207);
  EXPECT_EQ(ds.SampleLoad(&missing, 1, 0, 0), 0);
  EXPECT_TRUE(log.contains("Can't read file: data\\audio\\collision\\3.wav"));
}

TEST_F(Ds, StereoBedFollowsEngineSpeedAndDistance) {
  game_Globals.audioMode = 2;
  game_Globals.frameStep = 0.03;
  sdr_CarVolumeLevel = 1.0f;
  const VOICE* left = ds.BedVoice(0);
  const VOICE* right = ds.BedVoice(1);
  ASSERT_NE(left->buffer, nullptr);
  const float car[3] = {0, 0, 5};
  struct Case {
    float engine;
    float rate;   // k
    float level;  // of current
  };
  // At a distance of 5 the bed is not weakened, so its volume is 1000·log2 of the level alone:
  // -2251 for 0.21 and -514 for 0.7. The rates give 12127 and 30870 Hz. The duck factor falls by a
  // quarter of the level, to 0.9475 and 0.825.
  for (const Case& c : {Case{800, 0.55f, 0.21f}, Case{9000, 1.4f, 0.7f}}) {
    for (int i = 0; i < 8; ++i) ds.SoundUpdate(&identity, 0.1f, 1.0f, c.engine, car);  // fill the delay line
    ds.SoundUpdate(&identity, 1.0f, 1.0f, c.engine, car);  // the ramp is done: current = 1
    ds.SoundUpdate(&identity, 0.1f, 1.0f, c.engine, car);
    EXPECT_TRUE(playing(left) && playing(right));
    EXPECT_EQ(values(left).volume, int32_t(1000.0f * std::log2(c.level))) << c.engine;
    EXPECT_EQ(values(left).pan, DSBPAN_LEFT);
    EXPECT_EQ(values(right).pan, DSBPAN_RIGHT);
    EXPECT_EQ(values(left).frequency, uint32_t(22050 * c.rate)) << c.engine;
    EXPECT_NEAR(ds.DuckFactor(), 1.0f - 0.25f * c.level, 1e-6);
  }
  // Beyond 15 units the level falls with the distance: 30 units, half.
  const float at15[3] = {0, 0, 15}, at30[3] = {0, 0, 30};
  ds.SoundUpdate(&identity, 0.1f, 1.0f, 9000, at15);
  // Measured and not written out, so the next check depends only on the ratio of the two
  // distances.
  const LONG v15 = values(left).volume;
  ds.SoundUpdate(&identity, 0.1f, 1.0f, 9000, at30);
  EXPECT_EQ(values(left).volume, v15 - 1000);  // half the gain: 1000·log2 one lower

  game_Globals.audioMode = 1;  // the menus: the bed stops
  ds.SoundUpdate(&identity, 0.1f, 0, 0, nullptr);
  EXPECT_FALSE(playing(left));
  // TearDown does not touch this global, so the test sets it back itself.
  sdr_CarVolumeLevel = 0.0f;
}

TEST_F(Ds, BedStartsSilentAndTakesItsLevelNextFrame) {
  game_Globals.audioMode = 2;
  game_Globals.frameStep = 0.03;
  sdr_CarVolumeLevel = 1.0f;
  const VOICE* left = ds.BedVoice(0);
  ds.SoundUpdate(&identity, 0.1f, 1.0f, 800, nullptr);  // target changes: current still 0
  EXPECT_FALSE(playing(left));
  ds.SoundUpdate(&identity, 0.1f, 1.0f, 800, nullptr);  // current 0.2: the bed starts silent
  EXPECT_TRUE(playing(left));
  EXPECT_EQ(values(left).volume, DSBVOLUME_MIN);
  ds.SoundUpdate(&identity, 0.1f, 1.0f, 800, nullptr);
  // After two ramp steps of 0.2 current is 0.4, so the gain is 0.21 · 0.4 = 0.084 and the volume
  // -3573.
  EXPECT_EQ(values(left).volume, int32_t(1000.0f * std::log2(0.21f * 0.4f)));
  sdr_CarVolumeLevel = 0.0f;
}

}  // namespace
