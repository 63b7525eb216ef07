/*
 * Checks the image code pixel by pixel and then as whole-image operations: conversion, copying,
 * scaling, cropping, padding and halving. The helpers supply the input: one builds an image over a
 * tracked heap block, the other turns one stored pixel back into four channels. Expected bytes are
 * written out by hand, so a change of channel order, rounding or row pitch shows up directly.
 * Results own their blocks and are released within each test, and the last test depends on that
 * when it compares live block counts after forced allocation failures.
 */
#include "PC/Source/Draw/Image.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "Source/g_Memory.h"
#include "tests/support/LogCapture.h"
#include "tests/support/MemoryBudget.h"

namespace {

struct Argb {
  uint8_t a, r, g, b;
};

// Alpha starts at 77, a value no other check here expects, so a mode that leaves alpha unwritten
// can be told from one that sets it to 0 or 255.
Argb read(const uint8_t* p, uint32_t mode, const uint8_t* palette = nullptr) {
  Argb c{77, 0, 0, 0};
  image_GetPixel(p, palette, mode, &c.a, &c.r, &c.g, &c.b);
  return c;
}

// A one-mode image at the root with caller-given pixel bytes.
Image make(uint32_t mode, uint32_t w, uint32_t h, std::vector<uint8_t> bytes = {}) {
  // The zeroed image has no palette; indexed tests must add their own along with the entry count.
  // Rows are tightly packed, and bytes the caller leaves out get the pattern i * 7. The caller
  // releases the block with image_FreeData.
  Image im{};
  im.format = mode;
  im.ulWidth = w;
  im.ulHeight = h;
  im.pitch = w * image_BytesPerPixel(mode);
  im.pixels = static_cast<uint8_t*>(mem_Alloc(nullptr, im.pitch * h, 1));
  for (uint32_t i = 0; i < im.pitch * h; ++i) im.pixels[i] = i < bytes.size() ? bytes[i] : uint8_t(i * 7);
  return im;
}

TEST(ImagePixel, WriteThenReadInEveryDirectMode) {
  struct Case {
    uint32_t mode;
    Argb in, out;
    std::vector<uint8_t> bytes;
  };
  // Every channel has low bits that the narrow modes drop, and they come back as zeros. In mode 3,
  // 0x9C keeps five bits (19, read as 0x98) and 0x5A keeps six (22, read as 0x58); packed, 19 <<
  // 11 | 22 << 5 | 7 is 0x9AC7, stored low byte first.
  const Argb c{0x90, 0x9C, 0x5A, 0x3F};
  const std::vector<Case> cases = {
      {2, c, {255, 0x9C, 0x5A, 0x3F}, {0x3F, 0x5A, 0x9C}},
      {3, c, {255, 0x98, 0x58, 0x38}, {0xC7, 0x9A}},
      {4, c, {255, 0x98, 0x58, 0x38}, {0x67, 0x4D}},
      {5, c, {255, 0x98, 0x58, 0x38}, {0x67, 0xCD}},
      {6, c, {0x90, 0x90, 0x50, 0x30}, {0x53, 0x99}},
      {7, c, {255, 0x9C, 0x5A, 0x3F}, {0x9C, 0x5A, 0x3F}},
      {8, c, c, {0x90, 0x3F, 0x5A, 0x9C}},
      {9, c, {255, 0x9C, 0x5A, 0x3F}, {0x3F, 0x5A, 0x9C, 0}},
      {10, c, c, {0x3F, 0x5A, 0x9C, 0x90}},
      {11, c, {255, 0x9C, 0x5A, 0x3F}, {0x9C, 0x5A, 0x3F, 0}},
      {12, c, {255, 0x9C, 0x5A, 0x3F}, {0, 0x3F, 0x5A, 0x9C}},
      {13, c, {255, 0x9C, 0x5A, 0x3F}, {0, 0x9C, 0x5A, 0x3F}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.mode);
    // The 0xEE filler shows that the unused byte of a 32-bit mode is really written as 0, not left
    // alone.
    uint8_t px[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    image_PutPixel(px, k.mode, k.in.a, k.in.r, k.in.g, k.in.b);
    EXPECT_EQ(std::vector<uint8_t>(px, px + k.bytes.size()), k.bytes);
    Argb got = read(px, k.mode);
    EXPECT_EQ(got.a, k.out.a);
    EXPECT_EQ(got.r, k.out.r);
    EXPECT_EQ(got.g, k.out.g);
    EXPECT_EQ(got.b, k.out.b);
    // Starting at 9 proves that the call stores the 0 expected below.
    uint32_t bits = 0, indexed = 9;
    image_GetFormat(k.mode, &indexed, &bits, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(indexed, 0u);
    EXPECT_EQ(bits / 8, image_BytesPerPixel(k.mode));
  }
}

TEST(ImagePixel, TransparencyRules) {
  for (uint32_t mode : {2u, 7u, 9u, 11u, 12u, 13u}) {
    SCOPED_TRACE(mode);
    uint8_t px[4];
    // Full red and blue without green is the transparent colour in these modes, which store no
    // alpha: it reads back as zero in all four channels.
    image_PutPixel(px, mode, 255, 255, 0, 255);
    Argb got = read(px, mode);
    EXPECT_EQ(got.a | got.r | got.g | got.b, 0);
  }
  for (uint32_t mode : {8u, 10u}) {
    uint8_t px[4];
    // Modes that store alpha treat the same colour as an ordinary one.
    image_PutPixel(px, mode, 200, 255, 0, 255);
    Argb got = read(px, mode);
    EXPECT_EQ(got.a, 200);
    EXPECT_EQ(got.r, 255);
    EXPECT_EQ(got.b, 255);
  }
  uint8_t palette[256 * 3] = {10, 20, 30, 40, 50, 60};
  uint8_t index0 = 0, index1 = 1;
  Argb t = read(&index0, 1, palette), o = read(&index1, 1, palette);
  // Index 0 is transparent but still returns its palette colour.
  EXPECT_EQ(t.a, 0);
  EXPECT_EQ(t.r, 10);
  EXPECT_EQ(o.a, 255);
  EXPECT_EQ(o.b, 60);
  EXPECT_EQ(read(&index1, 1, nullptr).r, 0);  // no palette: black, no crash
  // Low byte first this is 0x8000, just the top bit: opaque black. Clearing that bit makes the
  // pixel transparent.
  uint8_t w5[2] = {0x00, 0x80};
  EXPECT_EQ(read(w5, 5).a, 255);
  w5[1] = 0;
  EXPECT_EQ(read(w5, 5).a, 0);
  // An unknown mode gives white and leaves alpha as the caller had it.
  Argb unknown = read(w5, 14);
  EXPECT_EQ(unknown.a, 77);
  EXPECT_EQ(unknown.r & unknown.g & unknown.b, 255);
  uint8_t untouched = 0x5A;
  image_PutPixel(&untouched, 1, 255, 1, 2, 3);
  EXPECT_EQ(untouched, 0x5A);
}

TEST(ImageOps, ConvertCopyAndInPlace) {
  Image white = make(3, 1, 1, {0xFF, 0xFF});
  Image to2{};
  // The destination's format is the request, so it must be set before the call.
  to2.format = 2;
  ASSERT_EQ(image_ConvertCopy(&to2, &white), 1);
  EXPECT_EQ(std::vector<uint8_t>(to2.pixels, to2.pixels + 3), (std::vector<uint8_t>{0xF8, 0xFC, 0xF8}));
  EXPECT_EQ(to2.pitch, 3u);
  image_FreeData(&to2);

  LogCapture log;
  Image to1{};
  to1.format = 1;
  // Direct colour can't be converted to an indexed image; the destination gets no block.
  EXPECT_EQ(image_ConvertCopy(&to1, &white), 0);
  EXPECT_EQ(to1.pixels, nullptr);

  ASSERT_EQ(image_Convert(&white, 10), 1);
  EXPECT_EQ(white.format, 10u);
  EXPECT_EQ(white.pitch, 4u);
  EXPECT_EQ(white.pixels[3], 255);
  image_FreeData(&white);

  // An indexed copy always has room for every index.
  Image indexed = make(1, 2, 1, {0, 255});
  indexed.entries = 2;
  indexed.palette = static_cast<uint8_t*>(mem_Alloc(nullptr, 6, 1));
  for (int i = 0; i < 6; ++i) indexed.palette[i] = uint8_t(i + 1);
  Image copy{};
  ASSERT_EQ(image_Copy(&copy, &indexed), 1);
  EXPECT_EQ(copy.entries, 2u);
  // Index 255 needs palette bytes 765 to 767, far past the source's six, though the copy still
  // reports two entries.
  EXPECT_EQ(read(copy.pixels + 1, 1, copy.palette).r, 0);  // index 255 reads inside
  EXPECT_EQ(copy.palette[5], 6);
  Image wide{};
  wide.format = 2;
  ASSERT_EQ(image_ConvertCopy(&wide, &indexed), 1);
  EXPECT_EQ(wide.palette, nullptr);
  EXPECT_EQ(wide.pixels[3 + 2], 0);  // index 255 of a short palette is black
  image_FreeData(&wide);
  image_FreeData(&copy);
  image_FreeData(&indexed);
}

TEST(ImageOps, Geometry) {
  // Scaling samples floor((x + 0.5) * old / new).
  Image row = make(2, 3, 1, {1, 1, 1, 2, 2, 2, 3, 3, 3});
  Image s{};
  s.ulWidth = 2;
  s.ulHeight = 1;
  // Column 0 samples floor(0.75) = 0 and column 1 floor(2.25) = 2, so the middle pixel is skipped.
  ASSERT_EQ(image_ScaleCopy(&s, &row), 1);
  EXPECT_EQ(s.pixels[0], 1);
  EXPECT_EQ(s.pixels[3], 3);
  image_FreeData(&s);
  Image two = make(2, 2, 1, {1, 1, 1, 2, 2, 2});
  ASSERT_EQ(image_Scale(&two, 4, 1), 1);
  EXPECT_EQ(std::vector<uint8_t>({two.pixels[0], two.pixels[3], two.pixels[6], two.pixels[9]}),
            (std::vector<uint8_t>{1, 1, 2, 2}));
  image_FreeData(&two);

  LogCapture log;
  Image empty{};
  empty.format = 2;
  Image e{};
  e.ulWidth = 4;
  e.ulHeight = 4;
  EXPECT_EQ(image_ScaleCopy(&e, &empty), 0);

  // Crop from x = -5, width 32, on a 20-wide source: 20 columns copied,
  // the rest zero.
  Image src = make(9, 20, 2);
  for (uint32_t i = 0; i < src.pitch * 2; ++i) src.pixels[i] = 0xAB;
  Image c{};
  ASSERT_EQ(image_Crop(&c, &src, -5, 0, 32, 3), 1);
  EXPECT_EQ(c.ulWidth, 32u);
  EXPECT_EQ(c.pitch, 128u);
  // Twenty columns of 4 bytes end at byte 79. The negative start is clamped to 0: the pixels begin
  // at the left edge and aren't shifted right by 5.
  EXPECT_EQ(c.pixels[79], 0xAB);
  EXPECT_EQ(c.pixels[80], 0);
  EXPECT_EQ(c.pixels[2 * 128], 0);  // row 2 lies below the source
  image_FreeData(&c);
  Image untouched{};
  untouched.ulWidth = 99;
  // A start beyond the last column fails before the destination is changed, which the 99 shows.
  EXPECT_EQ(image_Crop(&untouched, &src, 21, 0, 4, 1), 0);
  EXPECT_EQ(untouched.ulWidth, 99u);

  // Padding copies only the pixels of each source row, never a wider pitch.
  Image narrow = make(2, 2, 2);
  narrow.pitch = 8;  // two padding bytes per row in a 16-byte block
  mem_Free(narrow.pixels);
  narrow.pixels = static_cast<uint8_t*>(mem_Alloc(nullptr, 16, 1));
  for (int i = 0; i < 16; ++i) narrow.pixels[i] = uint8_t(i + 1);
  Image p{};
  p.ulWidth = 3;
  p.ulHeight = 3;
  ASSERT_EQ(image_PadCopy(&p, &narrow), 1);
  EXPECT_EQ(p.pitch, 9u);
  EXPECT_EQ(p.pixels[5], 6);
  EXPECT_EQ(p.pixels[6], 0);
  // Output row 1 starts at source byte 8, whose value is 9; using the packed width of 6 would give
  // 7.
  EXPECT_EQ(p.pixels[9], 9);
  EXPECT_EQ(p.pixels[8 * 3], 0);
  image_FreeData(&p);
  Image smaller{};
  smaller.ulWidth = 1;
  smaller.ulHeight = 3;
  // Padding never crops: a destination narrower than the source is refused and logged.
  EXPECT_EQ(image_PadCopy(&smaller, &narrow), 0);
  EXPECT_TRUE(log.contains("image_PadCopy"));
  image_FreeData(&narrow);
  image_FreeData(&src);

  Image pot{};
  pot.ulWidth = 256;
  pot.ulHeight = 1;
  EXPECT_TRUE(image_IsPowerOfTwo(&pot));
  // A zero side passes as a power of two.
  pot.ulWidth = 0;
  pot.ulHeight = 64;
  EXPECT_TRUE(image_IsPowerOfTwo(&pot));
  pot.ulWidth = 96;
  EXPECT_FALSE(image_IsPowerOfTwo(&pot));
  EXPECT_FALSE(image_IsPowerOfTwo(nullptr));
}

TEST(ImageOps, HalveAndShrink) {
  struct Case {
    uint8_t alphas[4];
    uint8_t expected;
  };
  // Alpha is the truncated mean of four, 510 / 4 = 127 and 765 / 4 = 191, but a mean of 63 becomes
  // 0, so mostly clear blocks turn fully clear.
  for (const Case& k : {Case{{255, 255, 0, 0}, 127}, Case{{255, 0, 0, 0}, 0}, Case{{255, 255, 255, 0}, 191}}) {
    Image im = make(10, 3, 3);  // odd: last column and row dropped
    for (int i = 0; i < 4; ++i) {
      uint32_t x = i & 1, y = i >> 1;
      image_PutPixel(im.pixels + y * im.pitch + x * 4, 10, k.alphas[i], 100, 40, 8);
    }
    ASSERT_EQ(image_Halve(&im), 1);
    EXPECT_EQ(im.ulWidth, 1u);
    EXPECT_EQ(im.ulHeight, 1u);
    EXPECT_EQ(im.pixels[3], k.expected);
    EXPECT_EQ(im.pixels[2], 100);
    image_FreeData(&im);
  }
  Image im = make(2, 4, 4);
  // First channels run 0, 12, ... 180, with mean 90. Each 2 x 2 block also averages exactly, so
  // rounding between two halvings can't alter the result.
  for (uint32_t i = 0; i < 48; ++i) im.pixels[i] = uint8_t(i % 3 == 0 ? i * 4 : 0);
  Image s{};
  ASSERT_EQ(image_ShrinkCopy(&s, &im, 2), 1);
  ASSERT_EQ(s.ulWidth, 1u);
  uint32_t sum = 0;
  for (uint32_t i = 0; i < 48; i += 3) sum += im.pixels[i];
  EXPECT_EQ(s.pixels[0], sum / 16);
  image_FreeData(&s);
  image_FreeData(&im);

  // An indexed image keeps the top-left index of each block, and its palette.
  Image indexed = make(1, 4, 2, {9, 1, 7, 2, 3, 4, 5, 6});
  indexed.entries = 256;
  indexed.palette = static_cast<uint8_t*>(mem_Alloc(nullptr, 768, 1));
  for (int i = 0; i < 768; ++i) indexed.palette[i] = uint8_t(i);
  ASSERT_EQ(image_Halve(&indexed), 1);
  EXPECT_EQ(indexed.ulWidth, 2u);
  // The blocks are 9, 1, 3, 4 and 7, 2, 5, 6. Averaged indices would point at unrelated colours.
  EXPECT_EQ(std::vector<uint8_t>(indexed.pixels, indexed.pixels + 2), (std::vector<uint8_t>{9, 7}));
  EXPECT_EQ(indexed.palette[767], 255);
  image_FreeData(&indexed);
}

TEST(ImageOps, FailedAllocationsLeaveNoBlocks) {
  MemoryBudget memory;
  LogCapture log;
  using Op = std::function<int(Image*, const Image*)>;
  // Convert takes its target format, and scale and pad their target size, from the destination, so
  // those wrappers fill it in first.
  const std::pair<const char*, Op> ops[] = {
      {"copy", [](Image* d, const Image* s) { return image_Copy(d, s); }},
      {"convert",
       [](Image* d, const Image* s) {
         d->format = 10;
         return image_ConvertCopy(d, s);
       }},
      {"scale",
       [](Image* d, const Image* s) {
         d->ulWidth = 3, d->ulHeight = 5;
         return image_ScaleCopy(d, s);
       }},
      {"shrink", [](Image* d, const Image* s) { return image_ShrinkCopy(d, s, 1); }},
      {"crop", [](Image* d, const Image* s) { return image_Crop(d, s, 1, 1, 6, 6); }},
      {"pad",
       [](Image* d, const Image* s) {
         d->ulWidth = d->ulHeight = 8;
         return image_PadCopy(d, s);
       }},
      {"halve", [](Image* d, const Image* s) { return image_HalveCopy(d, s); }},
  };
  for (uint32_t mode : {1u, 10u}) {
    Image src = make(mode, 4, 4);
    if (mode == 1) {
      src.entries = 256;
      src.palette = static_cast<uint8_t*>(mem_Alloc(nullptr, 768, 1));
    }
    // Counts the source's own blocks, one or two, as the level to return to.
    const int before = memory.Live();
    for (const auto& [name, op] : ops)
      for (int allowed : {0, 1}) {
        SCOPED_TRACE(std::string(name) + " mode " + std::to_string(mode) + " allowed " + std::to_string(allowed));
        Image dest{};
        memory.Allow(allowed);
        const int result = op(&dest, &src);
        // The limit covers just the operation, so later allocations succeed again.
        memory.Allow(-1);
        // A direct-colour result needs one block, an indexed one two.
        const bool enough = allowed >= ((mode == 1 && std::string(name) != "convert") ? 2 : 1);
        EXPECT_EQ(result, enough ? 1 : 0);
        if (!result) {
          EXPECT_EQ(dest.pixels, nullptr);
        }
        image_FreeData(&dest);
        // With one block allowed, an indexed operation fails at its second, and the first must not
        // stay behind.
        EXPECT_EQ(memory.Live(), before);
      }
    image_FreeData(&src);
  }
  EXPECT_EQ(memory.Live(), 0);
}

}  // namespace
