// Runs the display demo headless for two frames and reads the frame it wrote.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "PC/Source/Draw/Image.h"
#include "PC/Source/Draw/_tga.h"

namespace {

struct Frame {
  std::vector<uint8_t> file;
  Image* image = nullptr;
  ~Frame() {
    if (image) image_Free(image);
  }
};

// Runs the demo with the arguments and loads what it wrote; the exit code
// of the run goes to *status.
void run(const std::string& arguments, const std::filesystem::path& out, int* status,
         Frame* frame) {
  const std::string command = "SDL_VIDEODRIVER=dummy \"" KT_DISPLAYDEMO_PATH "\" " + arguments +
                              " --out \"" + out.string() + "\" > /dev/null 2>&1";
  *status = std::system(command.c_str());
  std::ifstream in(out, std::ios::binary);
  frame->file.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (!frame->file.empty())
    frame->image =
        tga_Decode(nullptr, frame->file.data(), static_cast<uint32_t>(frame->file.size()));
}

struct Rgb {
  int r, g, b;
};

Rgb pixel(const Image* image, uint32_t x, uint32_t y) {
  const uint8_t* p = image->pixels + size_t(y) * image->pitch + size_t(x) * 3;
  return {p[2], p[1], p[0]};
}

class DisplayDemoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = std::filesystem::temp_directory_path() /
          ("ktdisplaydemo-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
           "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir);
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
  std::filesystem::path dir;
};

TEST_F(DisplayDemoTest, WritesTheFrameHeadless) {
  for (const char* depth : {"16", "32"}) {
    Frame frame;
    int status = -1;
    run(std::string("--frames 2 --depth ") + depth, dir / "frame.tga", &status, &frame);
    ASSERT_EQ(status, 0) << depth;
    ASSERT_GE(frame.file.size(), size_t(TGA_HEADER_SIZE));
    // Uncoded true colour, 640 x 480, 24 bits, top row first.
    EXPECT_EQ(frame.file[2], 2);
    EXPECT_EQ(frame.file[12] | frame.file[13] << 8, 640);
    EXPECT_EQ(frame.file[14] | frame.file[15] << 8, 480);
    EXPECT_EQ(frame.file[16], 24);
    EXPECT_EQ(frame.file.size(), size_t(TGA_HEADER_SIZE) + 640 * 480 * 3);
    ASSERT_NE(frame.image, nullptr);
    ASSERT_EQ(frame.image->format, uint32_t(IMAGE_BGR24));

    // The sky's top-left corner is its top colour 0x10206A.
    const Rgb sky = pixel(frame.image, 0, 0);
    EXPECT_NEAR(sky.r, 0x10, 8) << depth;
    EXPECT_NEAR(sky.g, 0x20, 8) << depth;
    EXPECT_NEAR(sky.b, 0x6A, 8) << depth;
    // Right under the horizon the nearest ground strip is far and so almost
    // fog (the horizon colour 0x9CB8E0); the strip nearest the viewer at the
    // bottom edge is plain grass, green above red and blue.
    const Rgb far = pixel(frame.image, 630, 302);
    EXPECT_GT(far.b, 150) << depth;
    const Rgb near = pixel(frame.image, 630, 478);
    EXPECT_GT(near.g, near.r + 40) << depth;
    EXPECT_GT(near.g, near.b + 40) << depth;
    // The checker board's centre area holds both of its colours.
    bool light = false, dark = false;
    for (uint32_t x = 180; x < 300; ++x) {
      const Rgb p = pixel(frame.image, x, 200);
      if (p.r > 200 && p.g > 170 && p.b < 110) light = true;
      if (p.r < 80 && p.b > 130) dark = true;
    }
    EXPECT_TRUE(light) << depth;
    EXPECT_TRUE(dark) << depth;
  }
}

TEST_F(DisplayDemoTest, SameFrameEveryRunAndBadOptionsRefused) {
  Frame first, second;
  int status = -1;
  run("--frames 3 --depth 32", dir / "a.tga", &status, &first);
  ASSERT_EQ(status, 0);
  run("--frames 3 --depth 32", dir / "b.tga", &status, &second);
  ASSERT_EQ(status, 0);
  EXPECT_EQ(first.file, second.file);

  Frame none;
  run("--depth 24", dir / "c.tga", &status, &none);
  EXPECT_NE(status, 0);
  EXPECT_TRUE(none.file.empty());
  // A mode the device does not list.
  run("--width 641 --height 480", dir / "d.tga", &status, &none);
  EXPECT_NE(status, 0);
  EXPECT_TRUE(none.file.empty());
}

}  // namespace
