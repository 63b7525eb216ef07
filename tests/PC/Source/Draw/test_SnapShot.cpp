// Snapshots and frame saving: the image mode of every screen description,
// a snapshot read back with its logos (and without them after "-nologos"),
// and frames averaged and shrunk.
#include <gtest/gtest.h>


#include <filesystem>
#include <string>

#include "PC/Source/Basic/ZPK310_FileHandler.h"
#include "PC/Source/Draw/Image.h"
#include "PC/Source/Draw/SnapShot.h"
#include "PC/Source/Draw/_tga.h"
#include "PC/Source/Main/main_Files.h"
#include "tests/support/DemoPackage.h"

namespace fs = std::filesystem;

namespace {

TEST(SnapShot, ModeOfEveryScreen) {
  struct Row {
    const char* name;
    DRENDER_SCREEN s;
    uint32_t mode;
  } rows[] = {
      {"16/565", {nullptr, 1, 1, 2, 16, 5, 6, 5, 0, 11, 5, 0, 0}, IMAGE_RGB565},
      {"16/555", {nullptr, 1, 1, 2, 16, 5, 5, 5, 0, 10, 5, 0, 0}, IMAGE_XRGB1555},
      {"16/1555", {nullptr, 1, 1, 2, 16, 5, 5, 5, 1, 10, 5, 0, 15}, IMAGE_ARGB1555},
      {"16/4444", {nullptr, 1, 1, 2, 16, 4, 4, 4, 4, 8, 4, 0, 12}, IMAGE_ARGB4444},
      {"24 BGR", {nullptr, 1, 1, 3, 24, 8, 8, 8, 0, 16, 8, 0, 0}, IMAGE_BGR24},
      {"24 RGB", {nullptr, 1, 1, 3, 24, 8, 8, 8, 0, 0, 8, 16, 0}, IMAGE_RGB24},
      {"32 BGRA", {nullptr, 1, 1, 4, 32, 8, 8, 8, 8, 16, 8, 0, 24}, IMAGE_BGRA32},
      {"32 XRGB", {nullptr, 1, 1, 4, 32, 8, 8, 8, 0, 16, 8, 0, 0}, IMAGE_BGRX32},
      {"8", {nullptr, 1, 1, 1, 8, 0, 0, 0, 0, 0, 0, 0, 0}, 0},
  };
  for (const Row& r : rows) EXPECT_EQ(snapshot_ScreenMode(r.s), r.mode) << r.name;
}

// The demo images (the logos and the snapshot font) on the test display.
struct SnapshotData {
  static constexpr const char* kStep = "images";
  static constexpr bool kDisplay = true;
};
class Snapshots : public DemoPackageTest<SnapshotData> {
 protected:
  void TearDown() override {
    snapshot_Exit();
    DemoPackageTest::TearDown();
  }
  // The presented frame filled with one grey.
  void Fill(uint8_t grey) {
    DRENDER_SCREEN s{};
    ASSERT_EQ(drender_LockFrontBuffer(&s), 1u);
    const uint32_t bytes = s.bitsPerPixel / 8;
    for (uint32_t y = 0; y < s.height; ++y)
      for (uint32_t x = 0; x < s.width; ++x) {
        uint8_t* p = s.pixels + size_t(y) * s.pitch + size_t(x) * bytes;
        if (bytes == 2) {
          const uint16_t v = uint16_t((grey >> 3) << 11 | (grey >> 2) << 5 | (grey >> 3));
          std::memcpy(p, &v, 2);
        } else {
          for (uint32_t k = 0; k < 3; ++k) p[k] = grey;
        }
      }
    drender_UnlockFrontBuffer();
  }
  Image* Load(const fs::path& path) {
    ZPK310_FileHandler disk;
    EXPECT_EQ(disk.Init("", 0, 0, 0), ZPK_OK);
    Image* im = tga_Load(&disk, path.c_str(), nullptr);
    if (im && im->format != IMAGE_BGR24) image_Convert(im, IMAGE_BGR24);
    return im;
  }
  static uint8_t Blue(const Image* im, uint32_t x, uint32_t y) { return im->pixels[size_t(y) * im->pitch + x * 3]; }
};

TEST_F(Snapshots, SavedWithTheLogosAndLoadsBack) {
  Fill(96);
  const fs::path with = root / "KT_Shot00001.TGA", without = root / "plain.TGA";
  ASSERT_EQ(snapshot_Save(with.c_str(), 1), 1u);
  ASSERT_EQ(snapshot_Save(without.c_str(), 0), 1u);
  Image* a = Load(with);
  Image* b = Load(without);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(a->ulWidth, 640u);
  EXPECT_EQ(a->ulHeight, 480u);
  // The screen's grey comes back (16-bit screens keep 5 bits of it).
  EXPECT_NEAR(Blue(b, 320, 240), 96, 8);
  EXPECT_EQ(Blue(a, 320, 240), Blue(b, 320, 240));
  // The product logo at the top right, the maker's at the bottom right.
  uint32_t topRight = 0, bottomRight = 0, plain = 0;
  for (uint32_t y = 0; y < 100; ++y)
    for (uint32_t x = 540; x < 640; ++x) {
      topRight += Blue(a, x, y) != Blue(b, x, y);
      bottomRight += Blue(a, x, 479 - y) != Blue(b, x, 479 - y);
      plain += Blue(b, x, y) != Blue(b, 320, 240);
    }
  EXPECT_GT(topRight, 500u);
  EXPECT_GT(bottomRight, 200u);
  EXPECT_EQ(plain, 0u);
  image_Free(a);
  image_Free(b);
}

TEST_F(Snapshots, FramesMixedAndScaled) {
  char name[128];
  std::snprintf(name, sizeof name, "%s/Frame0001.TGA", root.c_str());
  Fill(90);
  for (int frame = 1; frame <= 3; ++frame) EXPECT_EQ(snapshot_FrameAfterFlip(name, 3, 4, 0), 0u) << frame;
  EXPECT_EQ(snapshot_FrameAfterFlip(name, 3, 4, 0), 1u);
  EXPECT_NE(std::string(name).find("Frame0002.TGA"), std::string::npos);  // advanced on the written file only
  Image* im = Load(root / "Frame0001.TGA");
  ASSERT_NE(im, nullptr);
  EXPECT_EQ(im->ulWidth, 214u);   // ceil(640 / 3)
  EXPECT_EQ(im->ulHeight, 160u);
  const uint8_t inside = Blue(im, 100, 80);
  EXPECT_NEAR(inside, 90, 8);
  // The last column holds one screen column of three: a third as bright.
  EXPECT_NEAR(Blue(im, 213, 80), inside / 3, 2);
  image_Free(im);
  EXPECT_FALSE(fs::exists(root / "Frame0002.TGA"));
}

}  // namespace
