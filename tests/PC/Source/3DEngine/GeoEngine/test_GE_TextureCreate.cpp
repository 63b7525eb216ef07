// Texture sizing and pixel-format choice: powers of two, the format test
// of a device list, the size rules (rounding, squares, aspect, screen
// width, scale) and keyed palettes.
#include <gtest/gtest.h>

#include <cmath>

#include "PC/Source/3DEngine/DRender/DRenderEnum.h"
#include "PC/Source/3DEngine/GeoEngine/GE_PixelFormat.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TextureScene.h"

namespace {

using TextureSizing = TextureTest;

// The image operations replace blocks of the memory tree: a copy of a test
// image in it, freed by the destructor.
struct TreeImage {
  // Zeroed first, because a failed copy is reported without leaving the constructor and the
  // destructor still runs on these fields.
  Image image{};
  explicit TreeImage(const Image& from) { EXPECT_EQ(image_Copy(&image, &from), 1); }
  ~TreeImage() { image_FreeData(&image); }
};

TEST(PowerOfTwo, Table) {
  struct Row {
    uint32_t n, below, above;
  };
  // A power of two is its own neighbour on both sides, and 0 gives 0. Above 0x80000000 no higher
  // power fits in 32 bits, so the upper result is 0.
  const Row rows[] = {{0, 0, 0},   {1, 1, 1},         {3, 2, 4},         {48, 32, 64},
                      {64, 64, 64}, {0x80000000u, 0x80000000u, 0x80000000u}, {0x80000001u, 0x80000000u, 0},
                      {0xFFFFFFFFu, 0x80000000u, 0}};
  for (const Row& r : rows) {
    EXPECT_EQ(ge_PowerOfTwoBelow(r.n), r.below) << r.n;
    EXPECT_EQ(ge_PowerOfTwoAbove(r.n), r.above) << r.n;
  }
}

TEST(FindPixelFormat, EachImageFormatAgainstItsRow) {
  // The device format each image format needs.
  const DRENDER_PIXELFORMAT rows[14] = {
      {},
      {8, 0, 0, 0, 0, 0, 0, 0, 0},       {24, 8, 8, 8, 0, 16, 8, 0, 0},     {16, 5, 6, 5, 0, 11, 5, 0, 0},
      {16, 5, 5, 5, 0, 10, 5, 0, 0},     {16, 5, 5, 5, 1, 10, 5, 0, 15},    {16, 4, 4, 4, 4, 8, 4, 0, 12},
      {24, 8, 8, 8, 0, 0, 8, 16, 0},     {32, 8, 8, 8, 8, 24, 16, 8, 0},    {32, 8, 8, 8, 0, 16, 8, 0, 0},
      {32, 8, 8, 8, 8, 16, 8, 0, 24},    {32, 8, 8, 8, 0, 0, 8, 16, 0},     {32, 8, 8, 8, 0, 24, 16, 8, 0},
      {32, 8, 8, 8, 0, 8, 16, 24, 0}};
  // Each image format is tried on a list of a single device format, and a match is expected just
  // where the two rows are equal in every field. Row 0 is a filler that lets the format numbers
  // serve as indexes.
  for (uint32_t format = 1; format <= 13; ++format)
    for (uint32_t device = 1; device <= 13; ++device) {
      const bool same = std::memcmp(&rows[format], &rows[device], sizeof rows[0]) == 0;
      EXPECT_EQ(ge_FindPixelFormat(1, &rows[device], format), same ? 1u : 0u) << format << " on " << device;
    }
  // Any 8-bit format without colour shifts carries palette indexes.
  const DRENDER_PIXELFORMAT eightBit[2] = {{8, 3, 3, 2, 0, 5, 2, 0, 0}, {8, 3, 3, 2, 0, 0, 0, 0, 0}};
  EXPECT_EQ(ge_FindPixelFormat(1, &eightBit[0], 1), 0u);
  // The match is the second entry of the list and the result is still 1: it says whether the
  // format was found, not where.
  EXPECT_EQ(ge_FindPixelFormat(2, eightBit, 1), 1u);
  // Format numbers run from 1 to 13, so 0 and 14 are refused even with every device format on
  // offer. An empty list matches nothing.
  EXPECT_EQ(ge_FindPixelFormat(13, rows + 1, 0), 0u);
  EXPECT_EQ(ge_FindPixelFormat(13, rows + 1, 14), 0u);
  EXPECT_EQ(ge_FindPixelFormat(0, rows + 1, 3), 0u);
}

TEST_F(TextureSizing, SizeRules) {
  OpenDisplay();  // 640 wide; the default device has wide surfaces
  // The scale multiplies both sides before rounding: 256 x 0.5 = 128. A scale of 7 acts like 1,
  // and tiny, negative or NaN scales end at 1 x 1, so a side does not reach 0.
  struct Row {
    uint32_t w, h;
    float scale;
    uint32_t rounding, outW, outH;
  };
  // Rounding 2 goes down, 1 goes up and 3 goes to the nearest power, with the tie at 48 going down
  // to 32. Narrow images are widened: 512 x 2 becomes 512 x 4, a ratio of 128, and 2 x 64 becomes
  // 8 x 64, a ratio of 8. For 4096 x 16 the height rises to 32 and the width is held at 2048.
  const Row rows[] = {{200, 100, 1.0f, 2, 128, 64},  {200, 100, 1.0f, 1, 256, 128}, {200, 100, 1.0f, 3, 256, 128},
                      {48, 48, 1.0f, 3, 32, 32},     {512, 2, 1.0f, 2, 512, 4},     {2, 64, 1.0f, 2, 8, 64},
                      {256, 256, 0.5f, 2, 128, 128}, {256, 256, 0.001f, 2, 1, 1},   {256, 256, -2.0f, 2, 1, 1},
                      {256, 256, NAN, 2, 1, 1},      {256, 256, 7.0f, 2, 256, 256}, {4096, 16, 1.0f, 2, 2048, 32}};
  for (const Row& r : rows) {
    uint32_t w = 0, h = 0;
    ASSERT_EQ(ge_TextureSize(r.w, r.h, r.scale, r.rounding, &w, &h), 1u);
    EXPECT_EQ(w, r.outW) << r.w << "x" << r.h << " rounding " << r.rounding << " scale " << r.scale;
    EXPECT_EQ(h, r.outH) << r.w << "x" << r.h << " rounding " << r.rounding << " scale " << r.scale;
  }
  uint32_t w = 0, h = 0;
  // Roundings 1 to 3 are known; any other value makes the call return 0.
  EXPECT_EQ(ge_TextureSize(64, 64, 1.0f, 4, &w, &h), 0u);
}

TEST_F(TextureSizing, SquareDeviceWithoutWideSurfaces) {
  // The device is edited before the display is opened, so that it opens with these capabilities.
  EditDevice([](D3DDEVICEDESC& d, DDCAPS& caps) {
    d.dpcTriCaps.dwTextureCaps |= D3DPTEXTURECAPS_SQUAREONLY;
    caps.dwCaps2 = 0;
  });
  OpenDisplay();
  struct Row {
    uint32_t w, h, rounding, outW, outH;
  };
  // Rounding down makes the square from the shorter side, 64; the other two take the longer, 256.
  // The last row is held by the screen: 512 is the largest power of two within 640.
  const Row rows[] = {{256, 64, 2, 64, 64}, {256, 64, 1, 256, 256}, {256, 64, 3, 256, 256}, {1024, 1024, 2, 512, 512}};
  for (const Row& r : rows) {
    uint32_t w = 0, h = 0;
    ASSERT_EQ(ge_TextureSize(r.w, r.h, 1.0f, r.rounding, &w, &h), 1u);
    EXPECT_EQ(w, r.outW) << r.w << "x" << r.h << " rounding " << r.rounding;
    EXPECT_EQ(h, r.outH) << r.w << "x" << r.h << " rounding " << r.rounding;
  }
}

TEST_F(TextureSizing, ScreenWidthWithoutWideSurfaces) {
  EditDevice([](D3DDEVICEDESC&, DDCAPS& caps) { caps.dwCaps2 = 0; });
  OpenDisplay();
  uint32_t w = 0, h = 0;
  ASSERT_EQ(ge_TextureSize(1024, 256, 1.0f, 2, &w, &h), 1u);
  // The screen's 640 limits the width to 512. The height is already below that and stays, since
  // this device does not ask for squares.
  EXPECT_EQ(w, 512u);
  EXPECT_EQ(h, 256u);
}

TEST_F(TextureSizing, KeyedPalettes) {
  hostdd_TestEnablePaletteTextures(true);
  OpenDisplay();
  struct Row {
    uint8_t first[3];
    uint32_t entries;
    uint32_t group;
  };
  // A first entry close to magenta marks the image as keyed and gives group 1. 240 in place of 250
  // is too far off, and a palette of a single entry is not treated as keyed.
  const Row rows[] = {{{250, 10, 250}, 4, 1}, {{240, 10, 250}, 4, 0}, {{250, 10, 250}, 1, 0}};
  for (const Row& r : rows) {
    auto im = MakeImage(IMAGE_INDEXED8, 16, 16, 1, r.entries);
    std::memcpy(im.image.palette, r.first, 3);
    const uint8_t rest[9] = {10, 20, 30, 40, 50, 60, 70, 80, 90};
    // The entries after the first are filled from rest; with one entry the length is 0 and nothing
    // is copied.
    std::memcpy(im.image.palette + 3, rest, (r.entries - 1) * 3);
    const uint8_t before[3] = {im.image.palette[0], im.image.palette[1], im.image.palette[2]};
    TreeImage tree(im.image);
    uint32_t t = 0;
    ASSERT_EQ(ge_CreateTexture(&t, &tree.image, nullptr, 1, 0, 2, 1.0f), 1u) << int(r.first[0]);
    EXPECT_EQ(drender_GetTextureGroup(t), r.group) << int(r.first[0]);
    if (r.group) {
      // Made in an alpha format (1-5-5-5).
      EXPECT_EQ(tree.image.format, uint32_t(IMAGE_ARGB1555));
    } else {
      EXPECT_EQ(tree.image.format, uint32_t(IMAGE_INDEXED8));
      EXPECT_EQ(std::memcmp(tree.image.palette, before, 3), 0);
    }
  }
  // The replaced first entry, before conversion.
  auto im = MakeImage(IMAGE_INDEXED8, 16, 16, 1, 4);
  const uint8_t palette[12] = {250, 10, 250, 10, 20, 30, 40, 50, 60, 70, 80, 90};
  std::memcpy(im.image.palette, palette, sizeof palette);
  // The display opened at the top still has its formats, so the device is reset and closed, then
  // set up again before the second OpenDisplay.
  hostdd_TestReset();
  drender_Exit();
  hostdd_TestSetTextureFormats({});  // nothing to convert to: the palette stays readable
  hostdd_TestEnablePaletteTextures(true);
  OpenDisplay();
  uint32_t t = 0;
  LogCapture log;
  TreeImage tree(im.image);
  EXPECT_EQ(ge_CreateTexture(&t, &tree.image, nullptr, 1, 0, 2, 1.0f), 0u);
  EXPECT_TRUE(log.contains("ge_CreateTexture: Couldn't find a suitable texture pixelformat"));
  // Each channel is the sum of the other three entries divided by all four: (10 + 40 + 70) / 4 =
  // 30, (20 + 50 + 80) / 4 = 37 and (30 + 60 + 90) / 4 = 45. The palette is changed even though
  // the call fails later.
  EXPECT_EQ(tree.image.palette[0], 30);
  EXPECT_EQ(tree.image.palette[1], 37);
  EXPECT_EQ(tree.image.palette[2], 45);
}

TEST_F(TextureSizing, FormatChoiceByDetailAndKind) {
  OpenDisplay();
  struct Row {
    uint32_t mode, highDetail, chosen, group;
  };
  // The default device: 5-6-5, X1-5-5-5, A1-5-5-5, A4-4-4-4, X8-8-8-8 (9),
  // A8-8-8-8 (10).
  const Row rows[] = {{IMAGE_BGR24, 0, IMAGE_RGB565, 0},
                      {IMAGE_BGR24, 1, IMAGE_BGRX32, 0},
                      {IMAGE_ABGR32, 0, IMAGE_ARGB1555, 1},
                      {IMAGE_ABGR32, 1, IMAGE_BGRA32, 1}};
  // High detail picks the 32-bit format and low detail a 16-bit one, while the image's alpha
  // decides between the two of each. The image is converted in place, so its format field shows
  // the choice.
  for (const Row& r : rows) {
    auto im = MakeImage(r.mode, 32, 32, 0x80FFFFFFu);
    TreeImage tree(im.image);
    uint32_t t = 0;
    ASSERT_EQ(ge_CreateTexture(&t, &tree.image, nullptr, 1, r.highDetail, 2, 1.0f), 1u);
    EXPECT_EQ(tree.image.format, r.chosen) << r.mode << " high " << r.highDetail;
    EXPECT_EQ(drender_GetTextureGroup(t), r.group);
  }
  LogCapture log;
  auto noPixels = MakeImage(IMAGE_BGR24, 8, 8);
  noPixels.image.pixels = nullptr;
  // The handle starts at 5 so that the check can tell a cleared handle from an untouched one.
  uint32_t t = 5;
  EXPECT_EQ(ge_CreateTexture(&t, &noPixels.image, nullptr, 1, 0, 2, 1.0f), 0u);
  EXPECT_EQ(t, 0u);
  EXPECT_TRUE(log.contains("ge_CreateTexture: Image doesn't contain a bitmap"));
  EXPECT_EQ(ge_CreateTexture(nullptr, &noPixels.image, nullptr, 1, 0, 2, 1.0f), 0u);
}

}  // namespace
