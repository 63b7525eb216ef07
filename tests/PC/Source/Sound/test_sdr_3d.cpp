// The 3D sound drivers heard through the host: OpenAL Soft's loopback
// device summed into the host mixer's null output, pulled here.  A car
// passing the listener through every driver, the EAX reverb tail, the
// deferred commits, values that are not finite, the driver list on
// machines without the 3D stage or the A3D runtimes, the fall-back to the
// silent driver, the A3D splash values, and switching drivers in one
// process.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "Host/Audio/HostAL.h"
#include "Host/Audio/HostAudioMixer.h"
#include "Host/Audio/HostAudioNull.h"
#include "Host/Registry/HostRegistry.h"
#include "PC/Source/3DEngine/GeoEngine/GE_Types.h"
#include "PC/Source/Sound/a3dutil.h"
#include "PC/Source/Sound/audio.h"
#include "PC/Source/Sound/sdr.h"
#include "PC/Source/Sound/sdr_a20.h"
#include "PC/Source/Sound/sdr_ds3d.h"
#include "Source/g_audio_node.h"
#include "Source/g_main.h"
#include "tests/support/LogCapture.h"
#include "tests/support/SoundPack.h"
#include "tests/support/TempFolder.h"
#include "tools/databuild/WaveWrite.h"

namespace {

constexpr uint32_t kRate = 44100;
constexpr float kFrame = 0.02f;                       // seconds per game frame
constexpr uint32_t kFrameSamples = uint32_t(kRate * kFrame);  // 882

// A tone of whole cycles per second, so that it loops without a click.
std::vector<uint8_t> tone(double hz, uint32_t frames, uint32_t rate = 22050, double amplitude = 12000) {
  std::vector<int16_t> s(frames);
  for (uint32_t i = 0; i < frames; ++i) s[i] = int16_t(amplitude * std::sin(2 * M_PI * hz * i / rate));
  return databuild_WaveFile(s.data(), frames, 1, rate);
}

AUDIO_NODE node(uint32_t id, uint32_t flags, float volume = 1.0f) {
  AUDIO_NODE n{};
  n.sample = uint16_t(id);
  n.flags = flags;
  n.volume = volume;
  n.pitch = 1.0f;
  return n;
}

struct Window {
  double left = 0, right = 0;  // RMS
  int crossings = 0;           // of the sum of both sides
};

Window measure(const std::vector<float>& mix, size_t from, size_t frames) {
  Window w;
  float last = 0;
  for (size_t i = from; i < from + frames && i * 2 + 1 < mix.size(); ++i) {
    const float l = mix[2 * i], r = mix[2 * i + 1], m = l + r;
    w.left += double(l) * l;
    w.right += double(r) * r;
    if ((m > 0) != (last > 0) && m != 0) ++w.crossings;
    if (m != 0) last = m;
  }
  w.left = std::sqrt(w.left / double(frames));
  w.right = std::sqrt(w.right / double(frames));
  return w;
}

std::string joined(const LogCapture& log) {
  std::string text;
  for (const std::string& line : log.all()) text += line + "\n";
  return text;
}

GE_MATRIX identity() {
  GE_MATRIX m;
  ge_MatrixIdentity(&m);
  return m;
}

// A registry of our own, so that the A3D drivers' splash values never reach
// the user's.
struct Registry {
  std::filesystem::path dir = test_MakeTempFolder("kt_sdr3d_reg_");
  Registry() {
    setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
    host_RegistryForget();
  }
  ~Registry() {
    host_RegistryForget();
    unsetenv("XDG_CONFIG_HOME");
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

bool splashValue(const char* name, uint32_t* value) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Aureal\\A3D", 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS)
    return false;
  uint32_t type = 0, size = 4;
  const bool found =
      RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<uint8_t*>(value), &size) == ERROR_SUCCESS;
  RegCloseKey(key);
  return found;
}

void setSplash(const char* name, uint32_t value) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyA(HKEY_LOCAL_MACHINE, "Software\\Aureal\\A3D", &key), ERROR_SUCCESS);
  RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const uint8_t*>(&value), 4);
  RegCloseKey(key);
}

struct Sound3D : ::testing::Test {
  Registry registry;
  LogCapture log;
  SoundPack pack{{{"data\\car\\car01\\1.wav", tone(441, 22050)},
                  {"data\\audio\\collision\\1.wav", tone(441, 2205)},
                  {"data\\audio\\menu\\3.wav", tone(441, 2205)},
                  {"data\\audio\\L.wav", tone(100, 2205)},
                  {"data\\audio\\R.wav", tone(100, 2205)}},
                 {}};
  void SetUp() override {
    hostaudio_NullSetDevice(true, kRate);
    hostal_TestSetMachine(true, 12, true, -1);
    hostal_TestSetRuntimeStrings("", "");
    game_Globals.audioMode = 0;
  }
  void TearDown() override {
    sdr_DeleteSounder();
    hostal_TestSetMachine(true, 12, true, -1);
    hostal_TestSetRuntimeStrings("", "");
  }
  // The driver of that list name, created and started.
  static SOUNDER* start(const char* name) {
    char* list = nullptr;
    sdr_EnumDrivers(&list);
    int index = 0;
    for (const char* at = list; *at; at += std::strlen(at) + 1, ++index)
      if (!std::strcmp(at, name)) {
        if (!sdr_CreateSounder(index) || !pSounder->SoundInit(nullptr)) return nullptr;
        return pSounder;
      }
    return nullptr;
  }
  static std::vector<float> render(uint32_t frames) {
    std::vector<float> out(frames * 2);
    hostaudio_Render(out.data(), frames);
    return out;
  }
};

const char* const kAllDrivers[] = {"Direct Sound", "Direct Sound 3D", "Aureal 3D 1.2", "Aureal 3D 2.0",
                                   "Creative Labs EAX"};

class CarPass : public Sound3D, public ::testing::WithParamInterface<const char*> {};

// A car 5 units ahead drives from 40 units left to 40 units right at 20
// units per second: it grows louder and then quieter, moves from the left
// side to the right, and sounds higher while it comes and lower as it goes.
TEST_P(CarPass, RisesFallsPansAndShiftsPitch) {
  SOUNDER* s = start(GetParam());
  ASSERT_NE(s, nullptr) << joined(log);
  AUDIO_NODE car = node(1, AUDIO_NODE_POSITIONAL | AUDIO_NODE_LOOP);
  ASSERT_EQ(s->SampleLoad(&car, 1, 5.0f, 1000.0f), 1) << joined(log);
  float position[3] = {-40.0f, 0.0f, 5.0f};
  ASSERT_EQ(s->Play(&car, position), 1);
  const GE_MATRIX listener = identity();
  std::vector<float> mix;
  const int frames = 200;  // 4 s
  for (int f = 0; f < frames; ++f) {
    position[0] = -40.0f + 20.0f * kFrame * float(f);
    s->SoundUpdate(&listener, kFrame, 0.0f, 0.0f, nullptr);
    const std::vector<float> part = render(kFrameSamples);
    mix.insert(mix.end(), part.begin(), part.end());
  }
  const size_t quarter = size_t(frames) * kFrameSamples / 4;
  const Window first = measure(mix, kFrameSamples * 5, quarter - kFrameSamples * 5);
  const Window middle = measure(mix, quarter * 3 / 2, quarter);
  const Window last = measure(mix, quarter * 3, quarter);
  const double level[3] = {first.left + first.right, middle.left + middle.right, last.left + last.right};
  EXPECT_GT(level[1], 1.5 * level[0]) << GetParam();
  EXPECT_GT(level[1], 1.5 * level[2]) << GetParam();
  EXPECT_GT(first.left, 1.2 * first.right) << GetParam();
  EXPECT_GT(last.right, 1.2 * last.left) << GetParam();
  // About 6 % up and 6 % down: 441 Hz gives 220 crossings per quarter second.
  const double up = double(first.crossings) / double(quarter - kFrameSamples * 5);
  const double down = double(last.crossings) / double(quarter);
  EXPECT_GT(up, 1.06 * down) << GetParam() << " " << first.crossings << " " << last.crossings;
  s->SoundClose();
}

INSTANTIATE_TEST_SUITE_P(EveryDriver, CarPass, ::testing::ValuesIn(kAllDrivers));

// The tail after a short burst: none with a step value of 0, and a longer,
// louder one as the step value grows (reverb volume 0.35 × step value).
TEST_F(Sound3D, EaxReverbTailFollowsTheStepValue) {
  double tails[3];
  const float steps[3] = {0.0f, 1.0f, 2.0f};
  for (int i = 0; i < 3; ++i) {
    SOUNDER* s = start("Creative Labs EAX");
    ASSERT_NE(s, nullptr) << joined(log);
    AUDIO_NODE hit = node(205, AUDIO_NODE_POSITIONAL);
    ASSERT_EQ(s->SampleLoad(&hit, 1, 5.0f, 1000.0f), 1);
    const float position[3] = {0.0f, 0.0f, 3.0f};
    ASSERT_EQ(s->Play(&hit, position), 1);
    const GE_MATRIX listener = identity();
    std::vector<float> mix;
    for (int f = 0; f < 40; ++f) {
      s->SoundUpdate(&listener, kFrame, steps[i], 0.0f, nullptr);
      const std::vector<float> part = render(kFrameSamples);
      mix.insert(mix.end(), part.begin(), part.end());
    }
    // The burst is 0.1 s long; the tail is measured from 0.15 s to 0.6 s.
    const Window tail = measure(mix, size_t(0.15 * kRate), size_t(0.45 * kRate));
    tails[i] = tail.left + tail.right;
    s->SoundClose();
    sdr_DeleteSounder();
  }
  EXPECT_LT(tails[0], 1e-4);
  EXPECT_GT(tails[1], 1e-3);
  EXPECT_GT(tails[2], 1.5 * tails[1]);
}

HOSTAL_PLACE bufferPlace(uint32_t id, int index = 0) {
  VOICE* v = sdr_VoiceTable[id];
  for (int i = 0; i < index && v; ++i) v = v->next;
  HOSTAL_PLACE p{};
  EXPECT_TRUE(v && hostal_TestBufferPlace(v->buffer3D, &p));
  return p;
}

HOSTAL_PLACE sourcePlace(uint32_t id) {
  HOSTAL_PLACE p{};
  EXPECT_TRUE(sdr_VoiceTable[id] && hostal_TestSourcePlace(sdr_VoiceTable[id]->extra, &p));
  return p;
}

HOSTAL_PLACE listenerPlace() {
  HOSTAL_PLACE p{};
  hostal_TestListenerPlace(&p);
  return p;
}

#define EXPECT_VEC(v, x, y, z)      \
  do {                              \
    EXPECT_NEAR((v)[0], (x), 1e-3); \
    EXPECT_NEAR((v)[1], (y), 1e-3); \
    EXPECT_NEAR((v)[2], (z), 1e-3); \
  } while (0)

// Two frames with the listener moving 1 unit right per frame (50 units per
// second) and the positional voice moving 1 unit ahead per frame.
struct Moves {
  GE_MATRIX listener = identity();
  float car[3];
  void frames(SOUNDER* s, int count, float stepValue = 0.0f) {
    for (int f = 0; f < count; ++f) {
      listener.position[0] += 1.0f;
      car[2] += 1.0f;
      s->SoundUpdate(&listener, kFrame, stepValue, 0.0f, nullptr);
    }
  }
};

// What each driver hands to the stage: distances raised, the pan's
// narrowing, voices at the listener, velocities, the reversed z of A3D 2.0,
// linear gains, and the reverb volume.
TEST_F(Sound3D, EachDriverPlacesItsVoicesAsItsRulesSay) {
  {
    SOUNDER* s = start("Direct Sound 3D");
    ASSERT_NE(s, nullptr);
    AUDIO_NODE car = node(1, AUDIO_NODE_POSITIONAL | AUDIO_NODE_LOOP), ahead = node(205, AUDIO_NODE_POSITIONAL);
    ahead.pan = 0.5f;
    ASSERT_EQ(s->SampleLoad(&car, 1, 0.5f, 0.8f), 1);
    ASSERT_EQ(s->SampleLoad(&ahead, 1, 2.0f, 50.0f), 1);
    Moves m{identity(), {4.0f, 0.0f, 10.0f}};
    s->Play(&car, m.car);
    s->Play(&ahead, nullptr);
    m.frames(s, 2);
    const HOSTAL_PLACE c = bufferPlace(1), a = bufferPlace(205);
    EXPECT_EQ(c.minDistance, 1.0f);
    EXPECT_EQ(c.maxDistance, 1.0f);
    EXPECT_VEC(c.position, 4.0f, 0.0f, 12.0f);  // no narrowing by the pan here
    EXPECT_VEC(c.velocity, -50.0f, 0.0f, 50.0f);  // its own velocity less the listener's
    EXPECT_VEC(a.position, 2.5f, 0.0f, 1.0f);     // one ahead, half a unit right
    EXPECT_VEC(a.velocity, 0.0f, 0.0f, 0.0f);
    EXPECT_VEC(listenerPlace().velocity, 0.0f, 0.0f, 0.0f);  // the listener is at rest
    s->SoundClose();
    sdr_DeleteSounder();
  }
  {
    SOUNDER* s = start("Creative Labs EAX");
    ASSERT_NE(s, nullptr);
    AUDIO_NODE cars[3] = {node(1, AUDIO_NODE_POSITIONAL | AUDIO_NODE_LOOP), node(1, AUDIO_NODE_POSITIONAL),
                          node(1, AUDIO_NODE_POSITIONAL)};
    const float pans[3] = {0.5f, 0.0f, -1.0f};
    AUDIO_NODE flat = node(205, 0);
    flat.pan = 1.0f;
    ASSERT_EQ(s->SampleLoad(&cars[0], 3, 1.0f, 100.0f), 1);
    ASSERT_EQ(s->SampleLoad(&flat, 1, 1.0f, 100.0f), 1);
    Moves m{identity(), {10.0f, 0.0f, 0.0f}};
    for (int i = 0; i < 3; ++i) {
      cars[i].pan = pans[i];
      s->Play(&cars[i], m.car);
    }
    s->Play(&flat, nullptr);
    const int sets = hostal_Counts().reverbSets;
    m.frames(s, 1, 0.0f);
    EXPECT_EQ(hostal_Counts().reverbSets, sets);  // a step value of 0 leaves the reverb at 0
    m.frames(s, 3, 2.0f);
    EXPECT_EQ(hostal_Counts().reverbSets, sets + 1);  // set once, when the step value changed
    EXPECT_NEAR(hostal_Counts().reverbVolume, 0.7f, 1e-6);
    // The listener is at x 4 now, the cars at x 10: 6 units to its right.
    EXPECT_VEC(bufferPlace(1, 0).position, 7.0f, 0.0f, 4.0f);
    EXPECT_VEC(bufferPlace(1, 1).position, 10.0f, 0.0f, 4.0f);
    EXPECT_VEC(bufferPlace(1, 2).position, -2.0f, 0.0f, 4.0f);
    EXPECT_VEC(bufferPlace(1, 0).velocity, 0.0f, 0.0f, 50.0f);
    EXPECT_VEC(bufferPlace(205).position, 5.0f, 0.0f, 1.0f);
    EXPECT_VEC(bufferPlace(205).velocity, 50.0f, 0.0f, 0.0f);  // moves with the listener
    EXPECT_VEC(listenerPlace().velocity, 50.0f, 0.0f, 0.0f);
    const int before = hostal_Counts().reverbSets;
    EXPECT_EQ(s->SoundUpdate(&m.listener, 0.0f, 3.0f, 0.0f, nullptr), 0);  // changes nothing, not the reverb
    EXPECT_EQ(hostal_Counts().reverbSets, before);
    s->SoundClose();
    sdr_DeleteSounder();
  }
  {
    SOUNDER* s = start("Aureal 3D 1.2");
    ASSERT_NE(s, nullptr);
    AUDIO_NODE car = node(1, AUDIO_NODE_POSITIONAL | AUDIO_NODE_LOOP),
               still = node(205, AUDIO_NODE_POSITIONAL | AUDIO_NODE_NO_DOPPLER | AUDIO_NODE_LOOP);
    car.pan = 0.5f;
    ASSERT_EQ(s->SampleLoad(&car, 1, 1.0f, 100.0f), 1);
    ASSERT_EQ(s->SampleLoad(&still, 1, 1.0f, 100.0f), 1);
    Moves m{identity(), {6.0f, 0.0f, 8.0f}};
    const float fixed[3] = {0.0f, 0.0f, 5.0f};
    s->Play(&car, m.car);
    s->Play(&still, fixed);
    m.frames(s, 2);
    // The car is 4 units right of the listener (x 2) and 10 ahead.
    EXPECT_VEC(bufferPlace(1).position, 4.0f, 0.0f, 10.0f);
    EXPECT_VEC(bufferPlace(1).velocity, 0.0f, 0.0f, 50.0f);  // from its real position
    EXPECT_VEC(bufferPlace(205).velocity, 50.0f, 0.0f, 0.0f);  // with the listener: no Doppler
    EXPECT_VEC(listenerPlace().velocity, 50.0f, 0.0f, 0.0f);
    s->SoundClose();
    sdr_DeleteSounder();
  }
  {
    SOUNDER* s = start("Aureal 3D 2.0");
    ASSERT_NE(s, nullptr);
    AUDIO_NODE car = node(1, AUDIO_NODE_POSITIONAL | AUDIO_NODE_LOOP, 2.0f),
               still = node(205, AUDIO_NODE_POSITIONAL | AUDIO_NODE_NO_DOPPLER | AUDIO_NODE_LOOP, 0.5f);
    ASSERT_EQ(s->SampleLoad(&car, 1, 0.5f, 1.0f), 1);
    ASSERT_EQ(s->SampleLoad(&still, 1, 1.0f, 100.0f), 1);
    EXPECT_EQ(sourcePlace(1).minDistance, 1.0f);
    EXPECT_NEAR(sourcePlace(1).maxDistance, 1.1f, 1e-6);
    Moves m{identity(), {1.0f, 2.0f, 3.0f}};
    m.listener.position[0] = 0.0f;
    m.listener.position[1] = 2.0f;
    m.listener.position[2] = 3.0f;
    float moving[3] = {0.0f, 0.0f, 5.0f};
    s->Play(&car, m.car);
    s->Play(&still, moving);
    m.frames(s, 1);
    moving[0] += 1.0f;
    m.frames(s, 1);
    EXPECT_VEC(listenerPlace().position, 2.0f, 2.0f, -3.0f);
    EXPECT_VEC(sourcePlace(1).position, 1.0f, 2.0f, -5.0f);
    EXPECT_VEC(sourcePlace(1).velocity, -50.0f, 0.0f, -50.0f);
    EXPECT_VEC(sourcePlace(205).velocity, 0.0f, 0.0f, 0.0f);  // no Doppler although it moves
    EXPECT_EQ(sourcePlace(1).gain, 1.0f);   // volume 2 held at 1
    EXPECT_EQ(sourcePlace(205).gain, 0.5f);  // linear, not in decibels
    s->SoundClose();
    sdr_DeleteSounder();
  }
}

// Identifiers 203 and 223 name one file: a positional and a plain voice of
// it are made with other controls and each loads its own data; two plain
// ones share it.
TEST_F(Sound3D, OnlyVoicesOfOneKindShareTheirData) {
  for (const char* name : {"Direct Sound 3D", "Aureal 3D 2.0"}) {
    SOUNDER* s = start(name);
    ASSERT_NE(s, nullptr);
    const int before = hostal_Counts().samples;
    AUDIO_NODE positional = node(203, AUDIO_NODE_POSITIONAL), plain = node(223, 0), other = node(203, 0);
    ASSERT_EQ(s->SampleLoad(&positional, 1, 1.0f, 10.0f), 1);
    ASSERT_EQ(s->SampleLoad(&plain, 2, 1.0f, 10.0f), 1);
    EXPECT_EQ(hostal_Counts().samples, before + 2) << name;
    s->SampleUnload(&positional);
    ASSERT_EQ(s->SampleLoad(&other, 1, 1.0f, 10.0f), 1);
    EXPECT_EQ(hostal_Counts().samples, before + 1) << name;  // 203 now borrows 223's data
    s->SoundClose();
    sdr_DeleteSounder();
  }
}

// One commit per frame; a frame time of 0 commits nothing and starts
// nothing.  A position that is not finite never reaches OpenAL: the source
// stays where it was and the mix stays finite.
TEST_F(Sound3D, OneCommitPerFrameAndNonFiniteValuesHeld) {
  SOUNDER* s = start("Direct Sound 3D");
  ASSERT_NE(s, nullptr) << joined(log);
  AUDIO_NODE car = node(1, AUDIO_NODE_POSITIONAL | AUDIO_NODE_LOOP);
  ASSERT_EQ(s->SampleLoad(&car, 1, 5.0f, 1000.0f), 1);
  float position[3] = {10.0f, 0.0f, 0.0f};
  ASSERT_EQ(s->Play(&car, position), 1);
  const GE_MATRIX listener = identity();
  const int before = hostal_Counts().commits;
  EXPECT_EQ(s->SoundUpdate(&listener, 0.0f, 0.0f, 0.0f, nullptr), 0);
  EXPECT_EQ(hostal_Counts().commits, before);
  EXPECT_EQ(s->IsPlaying(&car), 0);
  for (int f = 0; f < 3; ++f) EXPECT_EQ(s->SoundUpdate(&listener, kFrame, 0.0f, 0.0f, nullptr), 1);
  EXPECT_EQ(hostal_Counts().commits, before + 3);
  EXPECT_EQ(s->IsPlaying(&car), 1);
  render(kRate / 10);
  const Window right = measure(render(kRate / 10), 0, kRate / 10);
  EXPECT_GT(right.right, 1.5 * right.left);

  const int failed = hostal_Counts().failedSets;
  position[0] = std::numeric_limits<float>::quiet_NaN();
  s->SoundUpdate(&listener, kFrame, 0.0f, 0.0f, nullptr);
  position[0] = std::numeric_limits<float>::infinity();
  s->SoundUpdate(&listener, kFrame, 0.0f, 0.0f, nullptr);
  EXPECT_GT(hostal_Counts().failedSets, failed);
  const std::vector<float> held = render(kRate / 10);
  for (float v : held) ASSERT_TRUE(std::isfinite(v));
  const Window still = measure(held, 0, kRate / 10);
  EXPECT_GT(still.right, 1.5 * still.left);
  EXPECT_NEAR(still.right, right.right, 0.2 * right.right);
  s->SoundClose();
}

// The list on machines without the 3D stage or the runtimes.
TEST_F(Sound3D, DriverListFollowsTheMachine) {
  struct Case {
    bool stage;
    uint32_t a3d;
    bool a3d20;
    int eaxSupport;
    const char* company;
    const char* expected;
  };
  const Case cases[] = {
      {true, 12, true, -1, "", "Direct Sound|Direct Sound 3D|Aureal 3D 1.2|Aureal 3D 2.0|Creative Labs EAX|No sound|"},
      {false, 12, true, -1, "", "Direct Sound|No sound|"},
      {true, 11, true, -1, "", "Direct Sound|Direct Sound 3D|Aureal 3D 2.0|Creative Labs EAX|No sound|"},
      {true, 0, false, -1, "", "Direct Sound|Direct Sound 3D|Creative Labs EAX|No sound|"},
      {true, 12, true, 2, "", "Direct Sound|Direct Sound 3D|Aureal 3D 1.2|Aureal 3D 2.0|No sound|"},
      {true, 12, true, 1, "", "Direct Sound|Direct Sound 3D|Aureal 3D 1.2|Aureal 3D 2.0|No sound|"},
      {true, 12, true, -1, "Other Maker", "Direct Sound|Direct Sound 3D|Creative Labs EAX|No sound|"},
      {true, 12, true, -1, nullptr, "Direct Sound|Direct Sound 3D|Creative Labs EAX|No sound|"},
  };
  for (const Case& c : cases) {
    hostal_TestSetMachine(c.stage, c.a3d, c.a3d20, c.eaxSupport);
    hostal_TestSetRuntimeStrings(c.company, "");
    char* list = nullptr;
    sdr_EnumDrivers(&list);
    std::string names;
    for (const char* at = list; *at; at += std::strlen(at) + 1) names += std::string(at) + "|";
    EXPECT_EQ(names, c.expected);
    EXPECT_EQ(hostal_Counts().devices, 0);  // every probe let its device go
  }
}

TEST(A3dUtil, DetectHardwareNamesTheMaker) {
  struct Case {
    const char* company;
    const char* product;
    int expected;
  };
  const Case cases[] = {{"Aureal Semiconductor", "", 1},       {"AUREAL SEMICONDUCTOR INC.", "x", 1},
                        {"Someone", "sm emulation", 1},        {"Other Maker", "", 0},
                        {"", "Other Product", 0},              {"", "", -1},
                        {nullptr, nullptr, 0}};
  for (const Case& c : cases) {
    hostal_TestSetRuntimeStrings(c.company, c.product);
    EXPECT_EQ(a3dutil_DetectHardware(), c.expected) << (c.company ? c.company : "(no file)");
  }
  hostal_TestSetRuntimeStrings("", "");
}

// A driver that cannot start reports why and the game goes on silent.
TEST_F(Sound3D, DriverThatCannotStartFallsBackToSilence) {
  struct Case {
    SOUNDER* (*create)();
    const char* message;
  };
  const Case cases[] = {{sdr_CreateDS3D, "DirectSoundCreate failed."},
                        {sdr_CreateEAX, "DirectSoundCreate failed."},
                        {sdr_CreateA12, "A3D Init failed."},
                        {sdr_CreateA20, "SOUNDER_A20::SoundInit(): Init failed!"}};
  hostal_TestSetMachine(false, 12, true, -1);
  for (const Case& c : cases) {
    log.clear();
    pSounder = c.create();
    EXPECT_EQ(audio_InitPlatform(), 1);
    EXPECT_TRUE(log.contains(c.message)) << joined(log);
    EXPECT_TRUE(log.contains("playing without sound"));
    EXPECT_NE(dynamic_cast<SOUNDER_NONE*>(pSounder), nullptr);
    audio_ExitPlatform();
    sdr_DeleteSounder();
  }
}

// An A3D runtime older than 1.2, chosen anyway, says so; the splash values
// are off while an A3D driver runs and back as they were after it, also
// after a start that failed, and a value that was not there is not left
// behind.
TEST_F(Sound3D, A3dSplashValuesComeBackAsTheyWere) {
  setSplash("SplashScreen", 7);
  hostal_TestSetMachine(true, 11, true, -1);
  SOUNDER_A12 old;
  EXPECT_EQ(old.SoundInit(nullptr), 0);
  EXPECT_TRUE(log.contains("Your A3D drivers are not current. Please upgrade them at ")) << joined(log);
  uint32_t value = 0;
  EXPECT_TRUE(splashValue("SplashScreen", &value));
  EXPECT_EQ(value, 7u);
  EXPECT_FALSE(splashValue("SplashAudio", &value));

  hostal_TestSetMachine(true, 12, true, -1);
  {
    SOUNDER_A12 a12;
    ASSERT_EQ(a12.SoundInit(nullptr), 1) << joined(log);
    EXPECT_TRUE(splashValue("SplashScreen", &value) && value == 0);
    EXPECT_TRUE(splashValue("SplashAudio", &value) && value == 0);
    ASSERT_EQ(a12.SoundInit(nullptr), 1);  // a second start keeps the values first found
    a12.SoundClose();
    EXPECT_TRUE(splashValue("SplashScreen", &value) && value == 7);
    EXPECT_FALSE(splashValue("SplashAudio", &value));
  }
  {
    SOUNDER_A20 a20;
    ASSERT_EQ(a20.SoundInit(nullptr), 1) << joined(log);
    ASSERT_EQ(a20.SoundInit(nullptr), 1);
    EXPECT_TRUE(splashValue("SplashScreen", &value) && value == 0);
    EXPECT_FALSE(splashValue("SplashAudio", &value));
  }  // closed by its destructor
  EXPECT_TRUE(splashValue("SplashScreen", &value) && value == 7);
}

// Every driver in turn in one process, each with voices playing when it
// closes: none leaves a source, a device or a voice list behind.
TEST_F(Sound3D, SwitchingDriversLeavesNoVoicesBehind) {
  for (int round = 0; round < 2; ++round)
    for (const char* name : kAllDrivers) {
      SOUNDER* s = start(name);
      ASSERT_NE(s, nullptr) << name << joined(log);
      AUDIO_NODE car = node(1, AUDIO_NODE_POSITIONAL | AUDIO_NODE_LOOP), hit = node(205, 0);
      const float position[3] = {1.0f, 0.0f, 4.0f};
      ASSERT_EQ(s->SampleLoad(&car, 3, 1.0f, 100.0f), 1) << name;
      ASSERT_EQ(s->SampleLoad(&hit, 2, 1.0f, 100.0f), 1) << name;
      s->Play(&car, position);
      s->Play(&hit, nullptr);
      const GE_MATRIX listener = identity();
      s->SoundUpdate(&listener, kFrame, 1.0f, 0.0f, nullptr);
      EXPECT_EQ(s->IsPlaying(&car), 1) << name;
      render(kFrameSamples);
      s->SoundClose();
      sdr_DeleteSounder();
      EXPECT_EQ(hostal_Counts().sources, 0) << name;
      EXPECT_EQ(hostal_Counts().devices, 0) << name;
      for (uint32_t id = 1; id <= SDR_SAMPLE_IDS; ++id) ASSERT_EQ(sdr_VoiceTable[id], nullptr) << name;
      for (int v = 0; v < 64; ++v) ASSERT_FALSE(hostaudio_VoiceStatus(v, nullptr, nullptr, nullptr)) << name;
    }
}

}  // namespace
