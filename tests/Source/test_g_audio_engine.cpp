// Sound instances and the engine model: curves, fades, the scripted slot
// rules with a fixed random source, and an engine whose pitch follows the
// revs in the mixed samples.
#include "Source/g_audio_engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <vector>

#include "Host/Audio/HostAudioMixer.h"
#include "Host/Audio/HostAudioNull.h"
#include "PC/Source/3DEngine/GeoEngine/GE_Types.h"
#include "PC/Source/Sound/sdr.h"
#include "PC/Source/Sound/sdr_ds.h"
#include "Source/g_main.h"
#include "tests/support/LogCapture.h"
#include "tests/support/SoundPack.h"
#include "tests/support/SounderStub.h"
#include "tools/databuild/AutWrite.h"
#include "tools/databuild/WaveWrite.h"

namespace {

TEST(AudioCurve, InterpolatesAndEndsAtZeroX) {
  // An x of 0 ends the list, so three points count here. Below the first and above the last of
  // them y is held; 2000 lies half way between 1000 and 3000 and gives 0.4.
  const float c[5][2] = {{1000, 0.2f}, {3000, 0.6f}, {5000, 1.0f}, {0, 0}, {0, 0}};
  struct Case {
    float x, y;
  };
  for (const Case& k : {Case{500, 0.2f}, Case{2000, 0.4f}, Case{4000, 0.8f}, Case{6000, 1.0f}})
    EXPECT_NEAR(audio_CurveEval(c, k.x), k.y, 1e-6) << k.x;
  // Points that share an x leave segments of no width to divide by. The test asks for a finite
  // result and does not fix which y is chosen.
  const float flat[5][2] = {{1000, 0.2f}, {1000, 0.7f}, {1000, 0.9f}, {3000, 1.0f}, {4000, 1.0f}};
  for (float x : {999.0f, 1000.0f, 2000.0f, 5000.0f}) EXPECT_TRUE(std::isfinite(audio_CurveEval(flat, x))) << x;
  // The list ends at its very first x, and the first y is still the answer.
  const float zero[5][2] = {{0, 0.3f}, {0, 0}, {0, 0}, {0, 0}, {0, 0}};
  EXPECT_EQ(audio_CurveEval(zero, 100.0f), 0.3f);
}

// Volumes, pitches and plays per node, and sounds that finish on command.
class Recorder final : public SOUNDER_STUB {
 public:
  // Holds the latest value set for a node. Reading a node that was never set yields 0.
  std::map<const AUDIO_NODE*, float> volume, pitch;
  std::vector<uint32_t> plays;
  // Runs parallel to plays: the same index describes the same call. The position is copied, since
  // the pointer belongs to the caller.
  std::vector<std::vector<float>> places;  // of each play: empty without a position
  bool finished = false;
  int Play(AUDIO_NODE* n, const float* at) override {
    plays.push_back(audio_NodeSampleId(n));
    places.push_back(at ? std::vector<float>(at, at + 3) : std::vector<float>());
    return 1;
  }
  int IsPlaying(AUDIO_NODE*) override { return finished ? 0 : 1; }
  int SetVolume(AUDIO_NODE* n, float v) override {
    volume[n] = v;
    return 1;
  }
  int SetPitch(AUDIO_NODE* n, float p) override {
    pitch[n] = p;
    return 1;
  }
};

// Shared by all tests here, so a test that changes it has to put 16384 back. That is the middle of
// the range 0 to 32767, where the pitch jitter vanishes.
int gRandom = 16384;
int fixedRandom() { return gRandom; }

std::vector<uint8_t> carFile() {
  AUT_WRITER w;
  const int engine = w.AddNode(-1, "ENGINE", 0x800 | 0x90000 | 0x40, 1);
  // The curve maps 1000 rpm to pitch 0.5 and 7000 rpm to 3.5; the zero x in third place ends it.
  const float xs[5] = {1000, 7000, 0, 0, 0}, ys[5] = {0.5f, 3.5f, 0, 0, 0};
  w.AddValues(engine, 0x100, xs);
  w.AddValues(engine, 0x1000, ys);
  // The first two values are the fade-in and fade-out times in seconds, on which the frame counts
  // in the tests depend.
  const float envelope[5] = {0.1f, 0.2f, 0.5f, 0.0f, 1.0f};
  w.AddValues(engine, 0x10, envelope);
  w.AddNode(-1, "TURBO", 0, 4);
  return w.Write();
}

struct Engine : ::testing::Test {
  LogCapture log;
  SoundPack pack{{{"data\\audio\\materials\\materials.aut", AUT_WRITER().Write()},
                  {"data\\car\\car01\\car.aut", carFile()}},
                 {}};
  Recorder* driver = new Recorder();
  CAR_SOUND_STATE state{};
  CAR_AUDIO* car = nullptr;
  void SetUp() override {
    pSounder = driver;
    // The fixed source is in place before the start and the car set-up, so nothing in them draws
    // an unpredictable number.
    audio_SetRandomSource(fixedRandom);
    ASSERT_EQ(audio_Init(), 1);
    ASSERT_EQ(audio_CarInit(1, 0), 1);
    car = &audio_Cars[0];
    car->viewMode = AUDIO_VIEW_OUTSIDE;
    audio_CarLevel = 1.0f;
  }
  void TearDown() override {
    // Takes the fixed source away again, so it does not outlast the test.
    audio_SetRandomSource(nullptr);
    audio_Exit();
    sdr_DeleteSounder();
  }
  // Nodes and instances are parallel arrays, so the index of a matching name also finds its
  // instance. An unknown name gives null.
  SOUND_INSTANCE* slot(const char* name) {
    for (uint8_t s = 0; s < car->engineSlotCount; ++s)
      if (std::strcmp(car->engineNodes[s].name, name) == 0) return &car->engine[s];
    return nullptr;
  }
  void frame(float throttle, float rpm, float dt = 0.02f) {
    // The old throttle has to be saved before it is overwritten, since the difference between the
    // two is what marks a release of the pedal.
    car->previousThrottle = car->throttle;
    car->throttle = throttle;
    state.rpm = rpm;
    audio_CarEngineUpdate(car, &state, false, dt);
  }
};

// A new damage bit crunches where the latest impact was: the second impact
// slot when the first was busy, else the first, else at the scrape.
TEST_F(Engine, TheCrunchSoundsAtTheLatestImpact) {
  const float first[3] = {1, 0, 0}, second[3] = {9, 0, 0}, scrape[3] = {0, 0, 4};
  // The three places differ in x or z, so those two coordinates are enough to tell which one was
  // used.
  std::memcpy(car->impactPoints[0], first, sizeof first);
  std::memcpy(car->impactPoints[1], second, sizeof second);
  std::memcpy(car->frictionPoint, scrape, sizeof scrape);
  // The damage value gains one bit per row (0x1, 0x3, 0x7) because a crunch needs a bit that was
  // not set before. The rows therefore depend on their order.
  struct Row {
    uint32_t slotsUsed, damage;
    float x, z;
  } rows[] = {{2, 0x1, 9, 0}, {1, 0x3, 1, 0}, {0, 0x7, 0, 4}};
  for (const Row& r : rows) {
    car->impactSlotsUsed = r.slotsUsed;
    state.damageBits = r.damage;
    driver->plays.clear();
    driver->places.clear();
    frame(0.0f, 900.0f);
    // The number of plays serves as the mark for not found. Other sounds may start in the same
    // frame, so the crunch is picked out by its identifiers 205 to 207.
    size_t crunch = driver->plays.size();
    for (size_t k = 0; k < driver->plays.size(); ++k)
      if (driver->plays[k] >= 205 && driver->plays[k] <= 207) crunch = k;
    ASSERT_LT(crunch, driver->plays.size()) << r.slotsUsed;
    ASSERT_EQ(driver->places[crunch].size(), 3u);
    EXPECT_EQ(driver->places[crunch][0], r.x) << r.slotsUsed;
    EXPECT_EQ(driver->places[crunch][2], r.z) << r.slotsUsed;
  }
}

TEST_F(Engine, EnvelopeFadesTurnRoundAndPitchFollowsTheCurve) {
  SOUND_INSTANCE* e = slot("ENGINE");
  ASSERT_NE(e, nullptr);
  frame(1.0f, 4000);
  ASSERT_TRUE(e->node->flags & AUDIO_NODE_PLAYING);
  EXPECT_NEAR(driver->pitch[e->node], 2.0f, 0.021f);  // 0.5 + 3 · 0.5, jitter ±0.02
  // Ten frames of 0.02 s are 0.2 s, twice the fade-in time.
  for (int i = 0; i < 10; ++i) frame(1.0f, 4000);  // fully faded in (0.1 s)
  EXPECT_NEAR(driver->volume[e->node], 1.0f, 1e-6);
  // Fade out half way (0.1 of 0.2 s), then keep: fading in from half of 0.1 s.
  for (int i = 0; i < 5; ++i) frame(0.0f, 4000);
  EXPECT_TRUE(e->node->flags & AUDIO_NODE_FADING_OUT);
  // A level of 0.6 matches a straight fade with 0.08 of its 0.2 s gone, four steps of 0.02 s.
  EXPECT_NEAR(driver->volume[e->node], 0.6f, 0.01f);
  // audio_InstanceUpdate takes no argument and works on the instance named here, so this must be
  // set first. Keeping the sound alive during a fade-out turns the fade round at the same
  // proportion instead of starting it from silence.
  audio_Current.instance = e;
  audio_InstanceUpdate();
  EXPECT_NEAR(e->envelopeTimer, 0.05f, 1e-5);
  EXPECT_TRUE(e->node->flags & AUDIO_NODE_FADING_IN);
  // Unwatched: 0.9 of the level.
  for (int i = 0; i < 10; ++i) frame(1.0f, 1000);
  // The frames before this completed the fade-in, so the 0.9 is the effect of the view mode alone.
  car->viewMode = AUDIO_VIEW_UNWATCHED;
  frame(1.0f, 1000);
  EXPECT_NEAR(driver->volume[e->node], 0.9f, 1e-6);
  // 1000 rpm is the first point of the curve, where the pitch is 0.5 before jitter.
  EXPECT_NEAR(driver->pitch[e->node], 0.5f, 0.021f);
  // A fade time of 0 counts as 0.05 s.
  SOUND_INSTANCE noEnvelope{};
  AUDIO_NODE n{};
  // The node has no parameter records, so the defaults answer: 0.2 for index 1, and 0.5 for index
  // 7, which lies beyond the five stored values.
  noEnvelope.node = &n;
  EXPECT_EQ(audio_EnvelopeParamGet(&noEnvelope, 1), 0.2f);
  EXPECT_EQ(audio_EnvelopeParamGet(&noEnvelope, 7), 0.5f);
}

TEST_F(Engine, TurboHandbrakeAndGearChangeScripts) {
  SOUND_INSTANCE* turbo = slot("TURBO");
  ASSERT_NE(turbo, nullptr);
  // Released at 2500 rpm: never.
  frame(1.0f, 2500);
  // 200 frames are 4 s, well past the longest delay of 1.6 s, so silence means that no blow-off
  // was scheduled.
  for (int i = 0; i < 200; ++i) frame(0.0f, 2500);
  EXPECT_FALSE(turbo->node->flags & AUDIO_NODE_PLAYING);
  // Released at 4000 rpm: after [80, 160]·0.01 s; r = 16384 gives 1.20 s.
  frame(1.0f, 4000);
  frame(0.0f, 4000);
  EXPECT_NEAR(turbo->timer, 1.2f, 1e-6);
  // The limit of 200 keeps the loop from running for ever if the turbo does not start. The
  // expected count is 60 frames of 0.02 s.
  int frames = 0;
  while (!(turbo->node->flags & AUDIO_NODE_PLAYING) && frames < 200) frame(0.0f, 4000), ++frames;
  EXPECT_NEAR(frames * 0.02f, 1.2f, 0.03f);
  // The next release only once the last blow-off has faded (0.5 s).
  gRandom = 0;
  // 30 frames are 0.6 s, enough for the fade of 0.5 s to end. With a random value of 0 the next
  // delay is the lower limit, 0.8 s.
  for (int i = 0; i < 30; ++i) frame(1.0f, 4000);
  frame(0.0f, 4000);
  EXPECT_NEAR(turbo->timer, 0.8f, 1e-6);
  // The largest random value gives the upper limit. The delay of 0.8 s is still running at this
  // release and is replaced by the new one.
  gRandom = 32767;
  frame(1.0f, 4000);
  frame(0.0f, 4000);
  EXPECT_NEAR(turbo->timer, 1.6f, 1e-6);
  gRandom = 16384;

  SOUND_INSTANCE* hb = slot("HANDBRAKE");
  driver->plays.clear();
  // The flag stays set for all 20 frames, as with a lever held up, yet sample 161 may start just
  // once.
  state.engineFlags = CAR_SOUND_HANDBRAKE;
  for (int i = 0; i < 20; ++i) frame(1.0f, 3000);
  EXPECT_EQ(std::count(driver->plays.begin(), driver->plays.end(), 161u), 1);  // once per pull
  EXPECT_EQ(hb->node->volume, 0.3f);
  state.engineFlags = 0;
  int fade = 0;
  while ((hb->node->flags & AUDIO_NODE_PLAYING) && fade < 20) frame(1.0f, 3000), ++fade;
  EXPECT_EQ(fade, 4);  // 0.08 s

  SOUND_INSTANCE* gear = slot("GEARCHANGE");
  car->viewMode = AUDIO_VIEW_INSIDE;
  state.engineFlags = CAR_SOUND_SHIFT_UP;
  frame(1.0f, 3000);
  EXPECT_EQ(gear->node->volume, 0.55f);
  EXPECT_EQ(gear->node->pan, 0.2f);
  // A frame without a shift flag separates the two gear changes, so the second counts as a new
  // one.
  state.engineFlags = 0;
  frame(1.0f, 3000);
  car->viewMode = AUDIO_VIEW_OUTSIDE;
  state.engineFlags = CAR_SOUND_SHIFT_DOWN;
  frame(1.0f, 3000);
  EXPECT_EQ(gear->node->volume, 0.45f);
  EXPECT_EQ(gear->node->pan, 0.0f);
}

// Zero crossings per second of the left channel.
float crossingRate(const std::vector<float>& stereo, uint32_t rate) {
  // The resolution depends on the length of the block: in 441 frames at 22050 Hz, which are 0.02
  // s, one crossing is worth 25 Hz.
  int crossings = 0;
  for (size_t i = 2; i < stereo.size(); i += 2)
    if ((stereo[i - 2] < 0) != (stereo[i] < 0)) ++crossings;
  return float(crossings) / 2.0f / (float(stereo.size() / 2) / float(rate));
}

TEST(EngineMix, PitchRisesWithTheRevs) {
  LogCapture log;
  std::vector<int16_t> tone(22050);
  // The tone holds 100 whole cycles, so it joins up with itself when repeated and adds no crossing
  // of its own. It has to repeat, since the run lasts two seconds and plays it at up to about 3.5
  // times its speed.
  for (size_t i = 0; i < tone.size(); ++i) tone[i] = int16_t(12000 * std::sin(2 * 3.14159265 * 100.0 * double(i) / 22050));
  SoundPack pack{{{"data\\audio\\materials\\materials.aut", AUT_WRITER().Write()},
                  {"data\\car\\car01\\car.aut", carFile()},
                  {"data\\car\\car01\\1.wav", databuild_WaveFile(tone.data(), uint32_t(tone.size()), 1, 22050)}},
                 {}};
  hostaudio_NullSetDevice(true, 22050);
  pSounder = sdr_CreateDS();
  ASSERT_NE(pSounder, nullptr);
  audio_SetRandomSource(fixedRandom);
  gRandom = 16384;  // no pitch jitter
  ASSERT_EQ(audio_Init(), 1);
  ASSERT_EQ(audio_CarInit(1, 0), 1);
  CAR_AUDIO* car = &audio_Cars[0];
  car->viewMode = AUDIO_VIEW_INSIDE;  // engine at the listener
  CAR_SOUND_STATE state{};
  GE_MATRIX identity;
  ge_MatrixIdentity(&identity);
  std::vector<float> rates;
  // 441 frames match the time step of 0.02 s, so the mixed sound and the simulated time stay in
  // step.
  std::vector<float> out(2 * 441);
  for (int f = 0; f < 100; ++f) {  // two seconds, revs 1000 → 7000
    car->previousThrottle = car->throttle;
    car->throttle = 1.0f;
    state.rpm = 1000.0f + 60.0f * float(f);
    // The order matters: the engine sets the pitch for these revs, the driver takes its update,
    // and then the block is mixed, so the measured sound belongs to this frame.
    audio_CarEngineUpdate(car, &state, false, 0.02f);
    pSounder->SoundUpdate(&identity, 0.02f, 0, state.rpm, nullptr);
    hostaudio_Render(out.data(), 441);
    // Measures at frames 24, 49, 74 and 99, where the curve gives pitches of 1.22, 1.97, 2.72 and
    // 3.47. Neighbours differ by more than the 25 Hz resolution and the 10 percent required below.
    if (f % 25 == 24) rates.push_back(crossingRate(out, 22050));
  }
  ASSERT_EQ(rates.size(), 4u);
  for (size_t i = 1; i < rates.size(); ++i) EXPECT_GT(rates[i], rates[i - 1] * 1.1f) << i;
  // 100 Hz recorded, pitch 0.5 + 3·(rpm − 1000)/6000 at the last frame.
  EXPECT_NEAR(rates[3], 100.0f * (0.5f + 3.0f * 5940.0f / 6000.0f), 25.0f);
  audio_SetRandomSource(nullptr);
  audio_Exit();
  sdr_DeleteSounder();
}

}  // namespace
