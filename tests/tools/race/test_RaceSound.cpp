// A race heard through the game audio, rendered from the demo data: the
// engines' pitch rises as the cars pull away (measured on the mixed
// samples), and with the language pack the countdown calls, the start
// signal and the pace notes are heard over the same race.
#include "tools/race/RaceSound.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "PC/Source/Sound/sdr_Wave.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempFolder.h"
#include "tools/databuild/DataBuild.h"

namespace {

namespace fs = std::filesystem;

constexpr float kStart = 6.0f;  // the start signal: tick 960 of the countdown

// Zero crossings per second of the left channel over [from, to) seconds:
// a playback pitch scales every frequency of the engine alike.
float crossings(const std::vector<int16_t>& stereo, uint32_t rate, float from, float to) {
  int n = 0;
  for (uint32_t i = uint32_t(from * rate) + 1; i < uint32_t(to * rate); ++i)
    if ((stereo[2 * (i - 1)] < 0) != (stereo[2 * i] < 0)) ++n;
  return float(n) / 2.0f / (to - from);
}

// The race of 4 computer cars heard from car 0 for `seconds` after the
// start, as stereo samples; rate out.
std::vector<int16_t> render(const fs::path& root, float seconds, uint32_t* rate, const char* driver = "") {
  RACERUN_SETUP race;
  race.cars = 4;
  RACESOUND_SETUP sound;
  sound.driver = driver;
  sound.package = (root / "Data" / "KvollTrenbok.DTA").string();
  sound.wavPath = (root / "race.wav").string();
  sound.listener = 0;
  sound.seconds = seconds;
  std::string error;
  EXPECT_EQ(racesound_Render(race, sound, &error), 1) << error;
  std::vector<uint8_t> bytes(fs::file_size(sound.wavPath));
  FILE* f = std::fopen(sound.wavPath.c_str(), "rb");
  EXPECT_NE(f, nullptr);
  if (!f) return {};
  EXPECT_EQ(std::fread(bytes.data(), 1, bytes.size(), f), bytes.size());
  std::fclose(f);
  SDR_WAVE wave{};
  EXPECT_TRUE(sdr_WaveParse(bytes.data(), uint32_t(bytes.size()), &wave));
  EXPECT_EQ(wave.format.nChannels, 2);
  *rate = wave.format.nSamplesPerSec;
  const int16_t* s = reinterpret_cast<const int16_t*>(wave.data);
  return std::vector<int16_t>(s, s + wave.size / 2);
}

// RMS of a - b over [from, to) seconds: what one mix has that the other
// lacks.
double difference(const std::vector<int16_t>& a, const std::vector<int16_t>& b, uint32_t rate, float from,
                  float to) {
  double e = 0;
  const size_t first = size_t(from * rate) * 2, last = std::min({a.size(), b.size(), size_t(to * rate) * 2});
  for (size_t i = first; i < last; ++i) e += (double(a[i]) - b[i]) * (double(a[i]) - b[i]);
  return last > first ? std::sqrt(e / double(last - first)) : 0.0;
}

TEST(RaceSound, EnginesRiseAsTheCarsPullAway) {
  LogCapture log;
  const fs::path root = test_MakeTempFolder("kt_racesound_");
  const char* const steps[] = {"databases", "tracks", "audiotweaks", nullptr};
  ASSERT_EQ(databuild_Run(root.c_str(), steps), 1);
  uint32_t rate = 0;
  const std::vector<int16_t> s = render(root, 2.0f, &rate);
  ASSERT_GE(s.size() / 2, size_t(rate * (kStart + 1.9f)));
  int16_t peak = 0;
  for (int16_t v : s) peak = std::max<int16_t>(peak, int16_t(std::abs(v)));
  EXPECT_GT(peak, 2000);  // engines, not silence
  const float early = crossings(s, rate, kStart + 0.2f, kStart + 0.6f);
  const float late = crossings(s, rate, kStart + 1.5f, kStart + 1.9f);
  EXPECT_GT(late, early * 1.3f) << early << " → " << late;
  std::error_code ec;
  fs::remove_all(root, ec);
}

// Every sound driver plays the race: the engines sound and rise in pitch
// through the 3D drivers as through the DirectSound one.
TEST(RaceSound, EveryDriverPlaysTheRace) {
  LogCapture log;
  const fs::path root = test_MakeTempFolder("kt_racesound_drivers_");
  setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);  // the A3D drivers' registry values
  const char* const steps[] = {"databases", "tracks", "audiotweaks", nullptr};
  ASSERT_EQ(databuild_Run(root.c_str(), steps), 1);
  for (const char* driver : {"ds3d", "a12", "a20", "eax"}) {
    uint32_t rate = 0;
    const std::vector<int16_t> s = render(root, 2.0f, &rate, driver);
    ASSERT_GE(s.size() / 2, size_t(rate * (kStart + 1.9f))) << driver;
    int16_t peak = 0;
    for (int16_t v : s) peak = std::max<int16_t>(peak, int16_t(std::abs(v)));
    EXPECT_GT(peak, 2000) << driver;
    const float early = crossings(s, rate, kStart + 0.2f, kStart + 0.6f);
    const float late = crossings(s, rate, kStart + 1.5f, kStart + 1.9f);
    EXPECT_GT(late, early * 1.3f) << driver << ": " << early << " → " << late;
  }
  unsetenv("XDG_CONFIG_HOME");
  std::error_code ec;
  fs::remove_all(root, ec);
}

// The same race heard with and without the language pack: the difference
// is the co-driver and the starter. It is silent before the first call,
// speaks "three", "two", "one" from 3, 4 and 5 s of the race clock and the
// start signal at 6 s, and pace notes during the race.
TEST(RaceSound, TheCountdownAndThePaceNotesAreSpokenFromTheLanguagePack) {
  LogCapture log;
  const fs::path root = test_MakeTempFolder("kt_racesound_speech_");
  const char* const steps[] = {"databases", "tracks", "audiotweaks", "languages", "pacewords", nullptr};
  ASSERT_EQ(databuild_Run(root.c_str(), steps), 1);
  const float race = 14.0f;
  uint32_t rate = 0;
  const std::vector<int16_t> spoken = render(root, race, &rate);
  fs::rename(root / "Languages", root / "Elsewhere");
  const std::vector<int16_t> plain = render(root, race, &rate);
  EXPECT_TRUE(log.contains("no language pack"));
  ASSERT_GE(spoken.size() / 2, size_t(rate * (kStart + race - 0.1f)));
  EXPECT_LT(difference(spoken, plain, rate, 0.0f, 2.9f), 1.0);
  for (float at : {3.0f, 4.0f, 5.0f, kStart}) EXPECT_GT(difference(spoken, plain, rate, at, at + 0.4f), 500.0) << at;
  double paceNotes = 0;
  for (float at = kStart + 1.0f; at + 0.5f < kStart + race; at += 0.5f)
    paceNotes = std::max(paceNotes, difference(spoken, plain, rate, at, at + 0.5f));
  EXPECT_GT(paceNotes, 500.0);
  std::error_code ec;
  fs::remove_all(root, ec);
}

}  // namespace
