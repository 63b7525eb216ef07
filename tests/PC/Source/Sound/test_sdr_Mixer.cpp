// Mixer volumes over the host mixer lines: the percentage rules, the walk
// over destinations and controls, save and restore, and the CD line as the
// music bus's gain.
#include "PC/Source/Sound/sdr_Mixer.h"

#include <gtest/gtest.h>

#include <vector>

#include "Host/Audio/HostAudioMixer.h"
#include "Host/Audio/HostAudioNull.h"
#include "Host/Audio/HostAudioTest.h"

namespace {

// Lays out fake host mixer lines, drives them through the sdr_ calls and reads the raw control
// values back. The layout and its values live in the host, outside the fixture, so a test sets its
// layout before its first sdr_ call. hostmixer_TestControlValue takes the destination, source and
// control index in the order the layout lists them. Levels pass through whole percents, so the
// expected values are slightly off the exact fractions.
struct Lines : ::testing::Test {
  // Puts the host's default layout back, so a custom or absent device does not carry over into the
  // next test.
  void TearDown() override { hostmixer_TestSetLayout(nullptr, 0); }
};

HOSTMIXER_TEST_CONTROL volume(DWORD max, DWORD value, HOSTMIXER_BUS bus = HOSTMIXER_BUS_NONE) {
  return {MIXERCONTROL_CONTROLTYPE_VOLUME, max, value, bus};
}

TEST(MixerPercent, RoundsTheReadUpAndTheWriteDown) {
  // 32768 is just over 50 % of 65535 and reads as 51; writing 51 gives 33422.85, cut to 33422.
  EXPECT_EQ(sdr_MixerValueToPercent(32768, 65535), 51u);
  EXPECT_EQ(sdr_MixerPercentToValue(51, 65535), 33422u);
  EXPECT_EQ(sdr_MixerPercentToValue(150, 65535), 65535u);
  EXPECT_EQ(sdr_MixerValueToPercent(0, 65535), 0u);
  // A control with a range of 0 has no percentage: the result is 0 instead of a division by zero.
  EXPECT_EQ(sdr_MixerValueToPercent(5, 0), 0u);
}

TEST_F(Lines, TheCdLineIsTheMusicGain) {
  hostmixer_TestSetLayout(nullptr, 0);
  uint32_t old = 0;
  ASSERT_EQ(sdr_MixerLineVolume(SDR_LINE_CD, 150, &old), 1);
  EXPECT_EQ(old, 100u);
  ASSERT_EQ(sdr_MixerLineVolume(SDR_LINE_CD, 50, &old), 1);
  // 50 % of 65535 is 32767.5, cut to 32767.
  EXPECT_EQ(hostmixer_TestControlValue(0, 1, 0), 32767u);
  EXPECT_EQ(hostmixer_TestControlValue(0, 0, 0), 65535u);  // wave-out untouched

  // Device and music both run at 8000 Hz and 64 floats are 32 stereo frames, so a rendered sample
  // is the input times the line's gain.
  hostaudio_NullSetDevice(true, 8000);
  ASSERT_TRUE(hostaudio_OutputAcquire());
  hostaudio_MusicFlush();
  std::vector<float> frames(64, 0.8f), out(64);
  hostaudio_MusicWrite(frames.data(), 32, 8000);
  hostaudio_Render(out.data(), 32);
  EXPECT_NEAR(out[10], 0.8f * 32767 / 65535, 1e-5);

  // The call returns the level it replaces: 32767 reads as 50 %, hence 0.5. The next call returns
  // 0.3, and its -2 is clamped to 0.
  EXPECT_NEAR(sdr_CDVolumeSet(0.3f), 0.5f, 1e-6);
  EXPECT_NEAR(sdr_CDVolumeSet(-2.0f), 0.3f, 1e-6);
  EXPECT_EQ(hostmixer_TestControlValue(0, 1, 0), 0u);
  hostaudio_MusicFlush();
  hostaudio_OutputRelease();
}

TEST_F(Lines, SaveAndRestoreKeepEveryControlsOwnLevel) {
  HOSTMIXER_TEST_DESTINATION d[3]{};
  d[0].type = MIXERLINE_COMPONENTTYPE_DST_WAVEIN;  // not speakers: never touched
  d[0].sourceCount = 1;
  d[0].sources[0] = {MIXERLINE_COMPONENTTYPE_SRC_COMPACTDISC, 1, {volume(100, 7)}};
  d[1].type = MIXERLINE_COMPONENTTYPE_DST_SPEAKERS;
  d[1].sourceCount = 2;
  d[1].sources[0] = {MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT, 1, {volume(65535, 40000)}};
  d[1].sources[1] = {MIXERLINE_COMPONENTTYPE_SRC_COMPACTDISC, 3,
                     {volume(65535, 20000), volume(0, 0), {MIXERCONTROL_CONTROLTYPE_MUTE, 1, 1, HOSTMIXER_BUS_NONE}}};
  d[2].type = MIXERLINE_COMPONENTTYPE_DST_SPEAKERS;
  d[2].sourceCount = 1;
  d[2].sources[0] = {MIXERLINE_COMPONENTTYPE_SRC_COMPACTDISC, 1, {volume(255, 200)}};
  hostmixer_TestSetLayout(d, 3);

  ASSERT_EQ(sdr_MixerVolumesSave(), 1);
  EXPECT_EQ(hostmixer_TestControlValue(1, 1, 0), 20000u);  // the save reads without changing
  uint32_t old = 0;
  ASSERT_EQ(sdr_MixerLineVolume(SDR_LINE_CD, 10, &old), 1);
  EXPECT_EQ(old, 79u);  // the last control changed: 200 of 255
  ASSERT_EQ(sdr_MixerLineVolume(SDR_LINE_WAVEOUT, 0, &old), 1);
  // 10 % is 6553.5 of 65535 and 25.5 of 255, both cut; both speaker destinations are changed.
  EXPECT_EQ(hostmixer_TestControlValue(1, 1, 0), 6553u);
  EXPECT_EQ(hostmixer_TestControlValue(2, 0, 0), 25u);
  EXPECT_EQ(hostmixer_TestControlValue(0, 0, 0), 7u);
  EXPECT_EQ(hostmixer_TestControlValue(1, 1, 2), 1u);  // the mute control is no volume

  ASSERT_EQ(sdr_MixerVolumesRestore(), 1);
  // Each control back at or just above its own level (read rounds up,
  // write rounds down): within 1 % of its range.
  struct Expect {
    int d, s;
    DWORD was, max;
  };
  for (const Expect& e : {Expect{1, 0, 40000, 65535}, Expect{1, 1, 20000, 65535}, Expect{2, 0, 200, 255}}) {
    const DWORD now = hostmixer_TestControlValue(e.d, e.s, 0);
    EXPECT_GE(now, e.was) << e.d << e.s;
    // 40000 reads as 62 % and comes back as 40631, below the limit of 40656; 200 of 255 reads as
    // 79 % and comes back as 201.
    EXPECT_LT(now, e.was + e.max / 100 + 1) << e.d << e.s;
  }
}

TEST_F(Lines, NoDeviceGivesZero) {
  hostmixer_TestSetLayout(nullptr, -1);
  // 77 is a marker: a failing call must leave the caller's variable as it was.
  uint32_t old = 77;
  EXPECT_EQ(sdr_MixerLineVolume(SDR_LINE_CD, 50, &old), 0);
  EXPECT_EQ(old, 77u);
  EXPECT_EQ(sdr_MixerVolumesSave(), 0);
  EXPECT_EQ(sdr_MixerVolumesRestore(), 0);
}

}  // namespace
