/*
 * Checks movie files by writing one with known pictures and sound, then opening it and stepping
 * through its frames. Each picture goes through hostmovie_NextFrame, which gives the time it is
 * due, and then hostmovie_CopyFrame, which scales it into a caller's buffer. The lossless form is
 * compared closely and the compact one loosely. Further cases make sure that missing, shortened,
 * meaningless and pictureless files end cleanly.
 */
#include "Host/Movie/HostMovie.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <vector>

#include "tests/support/TempFolder.h"

namespace fs = std::filesystem;

namespace {

// Colours are 0xRRGGBB, and frame f is filled with entry f % 8. Neighbours differ, so a skipped or
// repeated frame shows up as a wrong colour.
constexpr uint32_t kColours[8] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0x00FFFF, 0xFF00FF, 0x808080, 0xFFFFFF};

// Each test writes into a temporary folder of its own, which TearDown removes with all it holds.
class Movie : public ::testing::Test {
 protected:
  void SetUp() override { dir = test_MakeTempFolder("kt-movie-"); }
  void TearDown() override { fs::remove_all(dir); }
  // An 8-frame 64×48 movie of one colour per frame with a 440 Hz tone.
  std::string Write(uint32_t frames, bool lossless = true) {
    // Half a second of interleaved stereo, as long as 8 frames at 16 per second. The length does
    // not depend on frames, so Write(0) makes a file with sound but no pictures.
    std::vector<int16_t> tone(HOSTMOVIE_AUDIO_RATE / 2 * 2);
    for (size_t i = 0; i < tone.size() / 2; ++i)
      tone[2 * i] = tone[2 * i + 1] = int16_t(8000 * std::sin(2 * 3.14159265 * 440 * i / HOSTMOVIE_AUDIO_RATE));
    const std::string path = (dir / "Test.bik").string();
    std::string why;
    // The writer asks for the pictures one at a time through the callback, which fills all 64 × 48
    // pixels.
    EXPECT_TRUE(hostmovie_Write(path.c_str(), 64, 48, frames, 16,
                                [](uint32_t f, uint32_t* rgb) {
                                  for (uint32_t i = 0; i < 64 * 48; ++i) rgb[i] = kColours[f % 8];
                                },
                                tone, lossless, &why))
        << why;
    return path;
  }
  fs::path dir;
};

TEST_F(Movie, EightFramesDecodeToTheirColoursWithTheirSound) {
  const std::string path = Write(8);
  HOSTMOVIE_INFO info = {};
  std::string why;
  HOSTMOVIE* m = hostmovie_Open(path.c_str(), &info, &why);
  ASSERT_NE(m, nullptr) << why;
  EXPECT_EQ(info.width, 64u);
  EXPECT_EQ(info.height, 48u);
  EXPECT_NEAR(info.frameRate, 16.0, 0.01);
  EXPECT_NEAR(double(info.audioFrames), HOSTMOVIE_AUDIO_RATE / 2.0, 64.0);
  const std::vector<int16_t>& sound = hostmovie_Audio(m);
  // The loudest sample over both channels should be close to the 8000 the tone was made with.
  int16_t peak = 0;
  for (int16_t s : sound) peak = std::max<int16_t>(peak, int16_t(std::abs(s)));
  EXPECT_NEAR(peak, 8000, 100);
  // Each picture into a 640×480 screen, in both pixel layouts.
  std::vector<uint32_t> screen(640 * 480);
  std::vector<uint16_t> screen16(640 * 480);
  // Times are in seconds. Starting at -1 lets the first frame, due at 0.0, pass the check that
  // time goes forward.
  double due = -1.0, last = -1.0;
  for (uint32_t f = 0; f < 8; ++f) {
    SCOPED_TRACE(f);
    ASSERT_EQ(hostmovie_NextFrame(m, &due), 1);
    EXPECT_GT(due, last);
    // At 16 frames per second frame 3 is due at 0.1875.
    EXPECT_NEAR(due, f / 16.0, 1e-6);
    last = due;
    // The third argument is the length of a row in bytes, so it changes with the pixel layout
    // while the size stays the same.
    ASSERT_TRUE(hostmovie_CopyFrame(m, screen.data(), 640 * 4, 640, 480, HOSTMOVIE_XRGB8888));
    // The first, a middle and the last pixel show that the scaled picture fills the screen. The
    // mask drops the unused top byte.
    for (uint32_t at : {0u, 320u * 240u + 17u, 640u * 480u - 1u}) EXPECT_EQ(screen[at] & 0xFFFFFF, kColours[f]);
    ASSERT_TRUE(hostmovie_CopyFrame(m, screen16.data(), 640 * 2, 640, 480, HOSTMOVIE_RGB565));
    const uint32_t c = kColours[f];
    // Keeps the top 5, 6 and 5 bits of red, green and blue: 0x808080 becomes 16, 32 and 16, which
    // is 0x8410.
    const uint16_t expect = uint16_t(((c >> 19) & 0x1F) << 11 | ((c >> 10) & 0x3F) << 5 | ((c >> 3) & 0x1F));
    // Within one step of each channel (the scaler rounds mid-greys either way).
    for (int shift : {11, 5, 0}) {
      const int mask = shift == 5 ? 0x3F : 0x1F;
      EXPECT_NEAR((screen16[1000] >> shift) & mask, (expect >> shift) & mask, 1);
    }
  }
  EXPECT_EQ(hostmovie_NextFrame(m, &due), 0);
  // Asking again after the end must go on giving 0.
  EXPECT_EQ(hostmovie_NextFrame(m, &due), 0);
  hostmovie_Close(m);
}

// Copies at the movie's own size and looks at the centre pixel, where each channel may be off by
// 24 of 255.
TEST_F(Movie, TheCompactCodecKeepsTheColoursClose) {
  const std::string path = Write(8, false);
  HOSTMOVIE* m = hostmovie_Open(path.c_str(), nullptr, nullptr);
  ASSERT_NE(m, nullptr);
  std::vector<uint32_t> screen(64 * 48);
  double due;
  for (uint32_t f = 0; f < 8; ++f) {
    ASSERT_EQ(hostmovie_NextFrame(m, &due), 1);
    ASSERT_TRUE(hostmovie_CopyFrame(m, screen.data(), 64 * 4, 64, 48, HOSTMOVIE_XRGB8888));
    for (int shift : {16, 8, 0})
      EXPECT_NEAR(double((screen[64 * 24 + 32] >> shift) & 0xFF), double((kColours[f] >> shift) & 0xFF), 24.0);
  }
  hostmovie_Close(m);
}

TEST_F(Movie, BrokenEmptyAndMissingFilesEndAtOnce) {
  std::string why;
  EXPECT_EQ(hostmovie_Open((dir / "none.bik").c_str(), nullptr, &why), nullptr);
  EXPECT_FALSE(why.empty());
  // A good movie cut short: opens or not, but never decodes past its data.
  const std::string path = Write(8);
  const auto size = fs::file_size(path);
  fs::resize_file(path, size / 3);
  if (HOSTMOVIE* m = hostmovie_Open(path.c_str(), nullptr, nullptr)) {
    double due;
    // The limit of 100 makes a reader that never reaches an end fail the test instead of hanging
    // it.
    int frames = 0;
    while (hostmovie_NextFrame(m, &due) == 1 && frames < 100) ++frames;
    EXPECT_LT(frames, 8);
    hostmovie_Close(m);
  }
  std::ofstream(dir / "junk.bik") << "this is not a movie at all, just words";
  EXPECT_EQ(hostmovie_Open((dir / "junk.bik").c_str(), nullptr, nullptr), nullptr);
  // No pictures at all.
  const std::string empty = Write(0);
  if (HOSTMOVIE* m = hostmovie_Open(empty.c_str(), nullptr, nullptr)) {
    double due;
    // Opening may succeed or not, and the call may report an end or an error, but it must not
    // deliver a frame.
    EXPECT_EQ(hostmovie_NextFrame(m, &due) == 1, false);
    hostmovie_Close(m);
  }
  std::vector<uint32_t> screen(16);
  EXPECT_FALSE(hostmovie_CopyFrame(nullptr, screen.data(), 16, 4, 4, HOSTMOVIE_XRGB8888));
}

}  // namespace
