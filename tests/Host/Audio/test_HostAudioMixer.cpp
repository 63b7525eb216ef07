// The host mixer's resampling, measured on the frequency content of the null
// output's mix: a sound played at another rate than the output's, or
// pitched up, leaves no image or alias in the output.
#include "Host/Audio/HostAudioMixer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "Host/Audio/HostAudioNull.h"
#include "tests/support/ToneLevels.h"

namespace {

constexpr uint32_t kOut = 44100;

struct Output {
  Output() {
    hostaudio_NullSetDevice(true, kOut);
    EXPECT_TRUE(hostaudio_OutputAcquire());
  }
  ~Output() { hostaudio_OutputRelease(); }
};

// One second of a sine of hz at rate, 16-bit mono at amplitude 0.5.
HOSTAUDIO_PCM* sine(double hz, uint32_t rate) {
  HOSTAUDIO_PCM* pcm = hostaudio_PcmCreate(1, 16, rate, rate);
  int16_t* s = reinterpret_cast<int16_t*>(hostaudio_PcmBytes(pcm));
  for (uint32_t i = 0; i < rate; ++i) s[i] = int16_t(std::lrint(16384 * std::sin(2 * M_PI * hz * i / rate)));
  return pcm;
}

// The left channel of 8192 frames of the mix, after 2048 frames to settle.
std::vector<float> left() {
  std::vector<float> stereo(2 * 2048);
  hostaudio_Render(stereo.data(), 2048);
  stereo.resize(2 * 8192);
  hostaudio_Render(stereo.data(), 8192);
  std::vector<float> l(8192);
  for (size_t i = 0; i < l.size(); ++i) l[i] = stereo[2 * i];
  return l;
}

TEST(HostAudioMixer, ResamplingLeavesNoImagesOrAliases) {
  Output output;
  struct Case {
    const char* what;
    double hz;
    uint32_t rate, playRate;
    double heard;  // Hz in the output, 0 for none (above the output's Nyquist)
  };
  const Case cases[] = {
      {"22050 Hz sound at 44100: no image at 13.05 kHz", 9000, 22050, 22050, 9000},
      {"9-kHz tone pitched x3 from 22050 Hz lands above Nyquist: silence", 9000, 22050, 66150, 0},
      {"3-kHz tone pitched x3 plays at 9 kHz", 3000, 22050, 66150, 9000},
      {"44100 Hz sound pitched x3: 15 kHz would alias to 1.1 kHz", 15000, 44100, 132300, 0},
      {"44100 Hz sound pitched x1.5", 5000, 44100, 66150, 7500},
      {"11025 Hz speech rate, 4.5 kHz", 4500, 11025, 11025, 4500},
  };
  for (const Case& c : cases) {
    HOSTAUDIO_PCM* pcm = sine(c.hz, c.rate);
    const int voice = hostaudio_VoiceCreate(pcm);
    hostaudio_PcmRelease(pcm);
    ASSERT_GE(voice, 0);
    hostaudio_VoiceSetRate(voice, c.playRate);
    hostaudio_VoicePlay(voice, true);
    const std::vector<double> m = tone::Magnitudes(left());
    hostaudio_VoiceDestroy(voice);
    if (c.heard > 0) {
      EXPECT_NEAR(tone::PeakDb(m, kOut, c.heard - 50, c.heard + 50), -6.0, 0.5) << c.what;
      EXPECT_LT(tone::PeakDb(m, kOut, 0, c.heard - 300), -66.0) << c.what;
      EXPECT_LT(tone::PeakDb(m, kOut, c.heard + 300, kOut / 2), -66.0) << c.what;
    } else {
      EXPECT_LT(tone::PeakDb(m, kOut, 0, kOut / 2), -66.0) << c.what;
    }
  }
}

// Where the data ends the filter reads the start again (a loop) or silence
// (a one-shot), so a loop of a constant has no seam and a one-shot ends.
TEST(HostAudioMixer, LoopsJoinAndOneShotsEnd) {
  Output output;
  HOSTAUDIO_PCM* pcm = hostaudio_PcmCreate(2, 16, 22050, 50);
  int16_t* s = reinterpret_cast<int16_t*>(hostaudio_PcmBytes(pcm));
  for (int i = 0; i < 50; ++i) {
    s[2 * i] = 8192;       // 0.25 left
    s[2 * i + 1] = -8192;  // -0.25 right
  }
  const int voice = hostaudio_VoiceCreate(pcm);
  hostaudio_PcmRelease(pcm);
  hostaudio_VoicePlay(voice, true);
  std::vector<float> out(2 * 400);
  hostaudio_Render(out.data(), 400);
  for (int i = 50; i < 400; ++i) {
    ASSERT_NEAR(out[2 * i], 0.25f, 2e-3) << i;
    ASSERT_NEAR(out[2 * i + 1], -0.25f, 2e-3) << i;
  }
  hostaudio_VoiceSetCursor(voice, 0);
  hostaudio_VoicePlay(voice, false);
  hostaudio_Render(out.data(), 400);
  EXPECT_NEAR(out[2 * 50], 0.25f, 2e-3);  // the middle of the sound
  EXPECT_EQ(out[2 * 150], 0.0f);           // 100 frames at twice the rate: over
  bool playing = true;
  ASSERT_TRUE(hostaudio_VoiceStatus(voice, &playing, nullptr, nullptr));
  EXPECT_FALSE(playing);
  hostaudio_VoiceDestroy(voice);
}

}  // namespace
