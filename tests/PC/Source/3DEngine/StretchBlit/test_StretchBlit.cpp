// The 16-bit bilinear stretch: copies, blends, refusals and edges.
#include <gtest/gtest.h>

#include <vector>

#include "PC/Source/3DEngine/StretchBlit/StretchBlit.h"
#include "PC/Source/Draw/Image.h"

namespace {

// An image over a vector that holds exactly its rows (reads past it are
// caught by the address sanitizer).
struct Picture {
  std::vector<uint16_t> px;
  Image image{};
  Picture(uint32_t format, uint32_t w, uint32_t h, std::vector<uint16_t> p = {})
      : px(p.empty() ? std::vector<uint16_t>(w * h, 0xAAAA) : p) {
    image = Image{format, w, 2 * w, h, reinterpret_cast<uint8_t*>(px.data()), nullptr, 0};
  }
  uint16_t at(uint32_t x, uint32_t y) const { return px[y * image.ulWidth + x]; }
};

uint16_t rgb565(uint32_t r, uint32_t g, uint32_t b) { return uint16_t(r << 11 | g << 5 | b); }

TEST(StretchBlit, CopiesBlendsAndRefuses) {
  // Same size: an exact copy, in both formats.
  for (uint32_t format : {3u, 4u}) {
    std::vector<uint16_t> p;
    for (uint32_t i = 0; i < 12; ++i) p.push_back(uint16_t(i * 0x0841 & 0x7FFF));
    Picture src(format, 4, 3, p), dst(format, 4, 3);
    EXPECT_EQ(blit_Stretch16Bilinear(&src.image, &dst.image), -1);
    EXPECT_EQ(dst.px, src.px) << format;
  }
  // 2 x 2 to 3 x 3: corners kept, the centre the average of the four.
  Picture src(3, 2, 2, {rgb565(0, 0, 0), rgb565(16, 32, 16), rgb565(16, 32, 16), rgb565(0, 0, 0)});
  Picture dst(3, 3, 3);
  ASSERT_EQ(blit_Stretch16Bilinear(&src.image, &dst.image), -1);
  EXPECT_EQ(dst.at(0, 0), src.at(0, 0));
  EXPECT_EQ(dst.at(2, 2), src.at(1, 1));
  const uint16_t c = dst.at(1, 1);
  EXPECT_NEAR(c >> 11, 8, 1);
  EXPECT_NEAR((c >> 5) & 63, 16, 1);
  EXPECT_NEAR(c & 31, 8, 1);
  // Other formats and empty images: nothing written.
  Picture argb(5, 2, 2), untouched(5, 3, 3);
  EXPECT_EQ(blit_Stretch16Bilinear(&argb.image, &untouched.image), 0);
  EXPECT_EQ(untouched.px, std::vector<uint16_t>(9, 0xAAAA));
  Picture empty(3, 0, 2);
  EXPECT_EQ(blit_Stretch16Bilinear(&empty.image, &untouched.image), 0);
  EXPECT_EQ(blit_Stretch16Bilinear(&src.image, &empty.image), 0);
  EXPECT_EQ(blit_Stretch16Bilinear(nullptr, &untouched.image), 0);
}

TEST(StretchBlit, OnePixelSidesAndEdges) {
  // A destination one pixel wide or high samples the first column or row.
  Picture src(3, 3, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9});
  Picture column(3, 1, 3), row(3, 3, 1);
  ASSERT_EQ(blit_Stretch16Bilinear(&src.image, &column.image), -1);
  EXPECT_EQ(column.px, (std::vector<uint16_t>{1, 4, 7}));
  ASSERT_EQ(blit_Stretch16Bilinear(&src.image, &row.image), -1);
  EXPECT_EQ(row.px, (std::vector<uint16_t>{1, 2, 3}));
  // Growing a 1 x 1 source, and a large stretch whose last column and row
  // sit on the source's edge: every read stays inside the source.
  Picture dot(4, 1, 1, {0x1234 & 0x7FFF});
  Picture big(4, 7, 5);
  ASSERT_EQ(blit_Stretch16Bilinear(&dot.image, &big.image), -1);
  EXPECT_EQ(big.px, std::vector<uint16_t>(35, 0x1234 & 0x7FFF));
  Picture wide(3, 5, 4), stretched(3, 333, 97);
  EXPECT_EQ(blit_Stretch16Bilinear(&wide.image, &stretched.image), -1);
}

}  // namespace
