// The CD emulation over a folder of music files, checked on the music the
// mixer plays.
#include "Host/Cd/HostCd.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "Host/Audio/HostAudioMixer.h"
#include "Host/Audio/HostAudioNull.h"
#include "Host/Cd/HostCdTest.h"
#include "Host/Cd/HostCdWrite.h"
#include "tests/support/TempFolder.h"

namespace {

namespace fs = std::filesystem;

// A stereo tone: left at +amplitude·sin, right at -amplitude·sin.
std::vector<float> tone(uint32_t frames, uint32_t rate, float hz, float amplitude) {
  std::vector<float> v(size_t(frames) * 2);
  for (uint32_t i = 0; i < frames; ++i) {
    const float s = amplitude * std::sin(6.2831853f * hz * i / rate);
    v[i * 2] = s;
    v[i * 2 + 1] = -s;
  }
  return v;
}

struct Disc : ::testing::Test {
  fs::path folder = test_MakeTempFolder("kt_cd_");
  MCIDEVICEID id = 0;

  void SetUp() override {
    hostaudio_NullSetDevice(true, 16000);
    std::string why;
    // Track 2: 1.5 s of 500 Hz at 8000 Hz (FLAC); track 3: 0.25 s (WAV).
    std::vector<float> a = tone(12000, 8000, 500.0f, 0.5f), b = tone(2000, 8000, 1000.0f, 0.25f);
    ASSERT_TRUE(hostcd_WriteTrack((folder / "Track02.flac").c_str(), a.data(), 12000, 8000, &why)) << why;
    ASSERT_TRUE(hostcd_WriteTrack((folder / "track03.WAV").c_str(), b.data(), 2000, 8000, &why)) << why;
    hostcd_SetDiscFolder(folder.c_str());
  }
  void TearDown() override {
    if (id) mciSendCommandA(id, MCI_CLOSE, 0, 0);
    fs::remove_all(folder);
  }
  MCIERROR open() {
    MCI_OPEN_PARMSA p{};
    p.lpstrDeviceType = "cdaudio";
    MCIERROR e = mciSendCommandA(0, MCI_OPEN, MCI_OPEN_TYPE | MCI_OPEN_SHAREABLE, DWORD_PTR(&p));
    if (!e) id = p.wDeviceID;
    return e;
  }
  DWORD status(DWORD item, DWORD track = 0) {
    MCI_STATUS_PARMS s{0, 0, item, track};
    EXPECT_EQ(mciSendCommandA(id, MCI_STATUS, MCI_STATUS_ITEM | (track ? MCI_TRACK : 0), DWORD_PTR(&s)), 0u);
    return DWORD(s.dwReturn);
  }
  MCIERROR play(uint32_t track) {
    MCI_PLAY_PARMS p{0, MCI_MAKE_TMSF(track, 0, 0, 0), 0};
    return mciSendCommandA(id, MCI_PLAY, MCI_FROM, DWORD_PTR(&p));
  }
  void setTmsf() {
    MCI_SET_PARMS s{0, MCI_FORMAT_TMSF, 0};
    ASSERT_EQ(mciSendCommandA(id, MCI_SET, MCI_SET_TIME_FORMAT, DWORD_PTR(&s)), 0u);
  }
  static bool waitQueued(uint32_t frames) {
    for (int i = 0; i < 400 && hostaudio_MusicQueued() < frames; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return hostaudio_MusicQueued() >= frames;
  }
};

// The encoder numbers its streams from the clock; the same samples must
// still give the same file, every time and in every format.
TEST(HostCdWrite, SameSamplesGiveTheSameFile) {
  const fs::path folder = test_MakeTempFolder("kt_cdw_");
  const std::vector<float> a = tone(8000, 8000, 440.0f, 0.5f);
  for (const char* ext : {".ogg", ".flac", ".wav"}) {
    std::vector<char> bytes[2];
    for (int k = 0; k < 2; ++k) {
      const fs::path path = folder / (std::string("t") + char('0' + k) + ext);
      std::string why;
      ASSERT_TRUE(hostcd_WriteTrack(path.c_str(), a.data(), 8000, 8000, &why)) << why;
      std::ifstream in(path, std::ios::binary);
      bytes[k].assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    EXPECT_GT(bytes[0].size(), 100u) << ext;
    EXPECT_TRUE(bytes[0] == bytes[1]) << ext;
  }
  fs::remove_all(folder);
}

TEST_F(Disc, TracksAndLengthsComeFromTheFiles) {
  ASSERT_EQ(open(), 0u);
  MCI_OPEN_PARMSA again{};
  again.lpstrDeviceType = "cdaudio";
  EXPECT_EQ(mciSendCommandA(0, MCI_OPEN, MCI_OPEN_TYPE, DWORD_PTR(&again)), DWORD(MCIERR_DEVICE_OPEN));
  setTmsf();
  EXPECT_EQ(status(MCI_STATUS_NUMBER_OF_TRACKS), 3u);  // the data track and two audio tracks
  const DWORD two = status(MCI_STATUS_LENGTH, 2), three = status(MCI_STATUS_LENGTH, 3);
  EXPECT_EQ(MCI_MSF_MINUTE(two), 0);
  EXPECT_EQ(MCI_MSF_SECOND(two), 1);
  EXPECT_EQ(MCI_MSF_FRAME(two), 37);  // 0.5 s = 37.5 frames of 1/75 s
  EXPECT_EQ(MCI_MSF_SECOND(three), 0);
  EXPECT_EQ(MCI_MSF_FRAME(three), 18);
  EXPECT_EQ(status(MCI_STATUS_MODE), DWORD(MCI_MODE_STOP));
  EXPECT_EQ(play(1), DWORD(MCIERR_OUTOFRANGE));  // the data track
  EXPECT_EQ(play(4), DWORD(MCIERR_OUTOFRANGE));
}

TEST_F(Disc, PlayStreamsIntoTheMusicBusAndGoesOnToTheNextTrack) {
  ASSERT_EQ(open(), 0u);
  setTmsf();
  const uint32_t before = hostcd_TestPlayCount();
  ASSERT_EQ(play(2), 0u);
  EXPECT_EQ(hostcd_TestPlayCount(), before + 1);
  EXPECT_EQ(status(MCI_STATUS_MODE), DWORD(MCI_MODE_PLAY));
  ASSERT_TRUE(waitQueued(14000));  // both tracks decoded

  // 0.5 s at twice the track's rate: a 500 Hz tone of amplitude 0.5,
  // opposite on the two sides.
  std::vector<float> out(16000 * 2);
  hostaudio_Render(out.data(), 8000);
  float peak = 0;
  for (uint32_t i = 100; i < 8000; ++i) {
    peak = std::max(peak, out[i * 2]);
    EXPECT_NEAR(out[i * 2], -out[i * 2 + 1], 1e-3);
  }
  EXPECT_NEAR(peak, 0.5f, 0.02f);

  // Pause keeps the queue; resume goes on.
  ASSERT_EQ(mciSendCommandA(id, MCI_PAUSE, 0, 0), 0u);
  EXPECT_EQ(status(MCI_STATUS_MODE), DWORD(MCI_MODE_PAUSE));
  const uint32_t queued = hostaudio_MusicQueued();
  hostaudio_Render(out.data(), 4000);
  EXPECT_EQ(out[2000], 0.0f);
  EXPECT_EQ(hostaudio_MusicQueued(), queued);
  ASSERT_EQ(mciSendCommandA(id, MCI_RESUME, 0, 0), 0u);

  // The rest of track 2, then track 3 (quieter, 1000 Hz), then the end.
  hostaudio_Render(out.data(), 16000);
  EXPECT_EQ(status(MCI_STATUS_CURRENT_TRACK), 3u);
  hostaudio_Render(out.data(), 5000);
  peak = 0;
  for (uint32_t i = 0; i < 3000; ++i) peak = std::max(peak, out[i * 2]);
  EXPECT_NEAR(peak, 0.25f, 0.02f);
  hostaudio_Render(out.data(), 2000);
  EXPECT_EQ(status(MCI_STATUS_MODE), DWORD(MCI_MODE_STOP));
}

TEST_F(Disc, StopSilencesAtOnce) {
  ASSERT_EQ(open(), 0u);
  setTmsf();
  ASSERT_EQ(play(2), 0u);
  ASSERT_TRUE(waitQueued(1000));
  ASSERT_EQ(mciSendCommandA(id, MCI_STOP, 0, 0), 0u);
  EXPECT_EQ(status(MCI_STATUS_MODE), DWORD(MCI_MODE_STOP));
  std::vector<float> out(400);
  hostaudio_Render(out.data(), 200);
  EXPECT_EQ(out[300], 0.0f);
}

TEST_F(Disc, MissingOrBrokenDiscsAreRefusedWithAText) {
  hostcd_SetDiscFolder((folder / "nothing").c_str());
  EXPECT_EQ(open(), DWORD(MCIERR_HOST_NO_DISC));
  char text[256];
  EXPECT_TRUE(mciGetErrorStringA(MCIERR_HOST_NO_DISC, text, sizeof text));
  EXPECT_NE(std::string(text).find("music folder"), std::string::npos);

  // One unreadable file: the others keep their numbers and play; it is
  // refused.
  std::ofstream(folder / "Track07.ogg") << "not a music file";  // after a gap: not read
  fs::remove(folder / "track03.WAV");
  std::ofstream(folder / "Track03.ogg") << "OggS but not really";
  std::string why;
  const std::vector<float> c = tone(4000, 8000, 700.0f, 0.25f);
  ASSERT_TRUE(hostcd_WriteTrack((folder / "Track04.flac").c_str(), c.data(), 4000, 8000, &why)) << why;
  hostcd_SetDiscFolder(folder.c_str());
  ASSERT_EQ(open(), 0u);
  setTmsf();
  EXPECT_EQ(status(MCI_STATUS_NUMBER_OF_TRACKS), 4u);
  EXPECT_EQ(status(MCI_STATUS_LENGTH, 3), 0u);
  EXPECT_EQ(play(3), DWORD(MCIERR_HOST_BAD_TRACK));
  hostaudio_MusicFlush();
  ASSERT_EQ(play(4), 0u);
  EXPECT_TRUE(waitQueued(2000));
  EXPECT_EQ(play(2), 0u);  // goes on past the unreadable track 3 to track 4
  EXPECT_TRUE(waitQueued(12000 + 4000));
  mciSendCommandA(id, MCI_CLOSE, 0, 0);
  id = 0;
  // Nothing readable at all: no disc to play.
  fs::remove(folder / "Track02.flac");
  fs::remove(folder / "Track04.flac");
  std::ofstream(folder / "Track02.ogg") << "still not music";
  EXPECT_EQ(open(), DWORD(MCIERR_HOST_BAD_TRACK));

  MCI_OPEN_PARMSA other{};
  other.lpstrDeviceType = "waveaudio";
  EXPECT_EQ(mciSendCommandA(0, MCI_OPEN, MCI_OPEN_TYPE, DWORD_PTR(&other)), DWORD(MCIERR_INVALID_DEVICE_NAME));
  EXPECT_EQ(mciSendCommandA(7, MCI_STOP, 0, 0), DWORD(MCIERR_INVALID_DEVICE_ID));
}

}  // namespace
