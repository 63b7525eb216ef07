// The debug text console: without a font everything refuses; the
// formatter's segments, line advances, tabs and refusals with a fake
// drawer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PC/Source/3DEngine/DRender/DRenderFont.h"

namespace {

struct Segment {
  std::string text;
  uint32_t x, y;
};
std::vector<Segment> drawn;

uint32_t fakeDraw(DRenderFont* f, const char* text) {
  drawn.push_back({text, f->penX, f->penY});
  f->penX += 8 * static_cast<uint32_t>(std::string(text).size());
  return 1;
}

uint32_t format(DRenderFont* f, const char* fmt, ...) {
  va_list a;
  va_start(a, fmt);
  const uint32_t r = drender_DebugFormatWith(f, fakeDraw, fmt, a);
  va_end(a);
  return r;
}

TEST(DRenderFont, NoFontRefusesEverything) {
  EXPECT_EQ(drender_DebugFontSetAlign(1), 0u);
  EXPECT_EQ(drender_DebugFontSetProportional(0), 0u);
  EXPECT_EQ(drender_DebugFontSetSpacing(1.0f), 0u);
  EXPECT_EQ(drender_DebugFontSetBlend(0), 0u);
  EXPECT_EQ(drender_DebugFontSetColourMode(0), 0u);
  EXPECT_EQ(drender_DebugFontSetColour(0xFFFFFF), 0u);
  EXPECT_EQ(drender_DebugFontSetColourPair(1, 2), 0u);
  EXPECT_EQ(drender_DebugFontSetColourRGB(1, 2, 3, 4, 5, 6), 0u);
  EXPECT_EQ(drender_DebugPrint(10, 10, "N  %d", 5), 0u);
  EXPECT_EQ(drender_DebugDrawText("a"), 0u);
  drender_DebugFontDestroy();
}

TEST(DRenderFont, Formatter) {
  DRenderFont f{};
  f.cellWidth = 8;
  f.cellHeight = 10;
  f.yScale = 1.0f;
  struct Row {
    const char* fmt;
    uint32_t result;
    std::vector<std::string> segments;
  } rows[] = {{"a\n\nb", 1, {"a", "b"}}, {"%x", 0, {}}, {"%%", 0, {}}, {"x%", 0, {}},
              {"%.10f", 0, {}},          {"", 1, {}}};
  for (const Row& r : rows) {
    drawn.clear();
    f.penX = 0, f.penY = 0;
    EXPECT_EQ(format(&f, r.fmt, 3.14159), r.result) << r.fmt;
    std::vector<std::string> got;
    for (const Segment& s : drawn) got.push_back(s.text);
    EXPECT_EQ(got, r.segments) << r.fmt;
  }
  // One line advance of cell height + 2 for "a\n\nb".
  drawn.clear();
  f.penX = 5, f.penY = 0;
  format(&f, "a\n\nb");
  ASSERT_EQ(drawn.size(), 2u);
  EXPECT_EQ(drawn[1].x, 5u);
  EXPECT_EQ(drawn[1].y, 12u);
  // Conversions.
  drawn.clear();
  format(&f, "%.2f|%d|%s|%c|%.3d", 3.14159, -7, "go", 'z', 5);
  ASSERT_EQ(drawn.size(), 1u);
  EXPECT_EQ(drawn[0].text, "3.14|-7|go|z|005");
  // A tab after text ending at x = 37 moves to the next stop of 4 cells.
  drawn.clear();
  f.penX = 29;  // "a" takes 8
  format(&f, "a\tb");
  ASSERT_EQ(drawn.size(), 2u);
  EXPECT_EQ(drawn[1].x, 64u);
  // A string longer than the line buffer is cut, not overflowed.
  drawn.clear();
  const std::string longText(2000, 'q');
  EXPECT_EQ(format(&f, "%s!", longText.c_str()), 1u);
  ASSERT_EQ(drawn.size(), 1u);
  EXPECT_EQ(drawn[0].text, std::string(1023, 'q'));
}

}  // namespace
