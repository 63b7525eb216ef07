// kt_sound renders a looping CD track offline: the mix goes on past the
// track's end with the track from its start, without a gap.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Host/Cd/HostCdWrite.h"
#include "PC/Source/Sound/sdr_Wave.h"
#include "tests/support/TempFolder.h"

namespace {

namespace fs = std::filesystem;

// RMS of the left channel of 16-bit stereo frames from..to.
double rms(const SDR_WAVE& w, size_t from, size_t to) {
  const int16_t* s = reinterpret_cast<const int16_t*>(w.data);
  to = std::min(to, size_t(w.size / 4));
  double e = 0;
  for (size_t i = from; i < to; ++i) e += double(s[2 * i]) * s[2 * i];
  return to > from ? std::sqrt(e / double(to - from)) / 32768.0 : 0.0;
}

TEST(KtSound, ACdTrackLoopsInTheOfflineRender) {
  const fs::path dir = test_MakeTempFolder("kt_sound_loop_");
  const uint32_t rate = 22050, frames = rate / 2;  // half a second
  std::vector<float> track(size_t(frames) * 2);
  for (uint32_t i = 0; i < frames; ++i) track[2 * i] = track[2 * i + 1] = 0.5f * std::sin(0.1f * float(i));
  std::string why;
  ASSERT_TRUE(hostcd_WriteTrack((dir / "Track02.flac").c_str(), track.data(), frames, rate, &why)) << why;
  const fs::path out = dir / "out.wav";
  const std::string command = std::string(KT_SOUND_TOOL) + " --cd 2 --loop --seconds 1.6 --music '" + dir.string() +
                              "' --out '" + out.string() + "' > /dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0);
  std::ifstream in(out, std::ios::binary);
  const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
  SDR_WAVE wave{};
  ASSERT_TRUE(sdr_WaveParse(bytes.data(), uint32_t(bytes.size()), &wave));
  const uint32_t outRate = wave.format.nSamplesPerSec;
  EXPECT_GE(wave.size / 4, outRate * 3 / 2) << "rendered past the track's end";
  // Every 50 ms window plays the tone, across both restarts.
  for (size_t at = 0; at + outRate / 20 <= outRate * 3 / 2; at += outRate / 20)
    EXPECT_GT(rms(wave, at, at + outRate / 20), 0.3) << "at " << double(at) / outRate << " s";
  fs::remove_all(dir);
}

}  // namespace
