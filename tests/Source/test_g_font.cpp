// The font layer: font file checks, measuring with bearings and kerning,
// the glyph coverage written into text images (clipped to them) and the
// layout's character map.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "PC/Source/Draw/Font.h"
#include "PC/Source/Draw/Image.h"
#include "Source/g_font.h"
#include "Source/g_view.h"
#include "tests/support/FontFixture.h"
#include "tests/support/LogCapture.h"

namespace {

std::u16string u(const char* s) {
  std::u16string out;
  for (; *s; ++s) out += char16_t(static_cast<unsigned char>(*s));
  return out;
}

class FontTest : public ::testing::Test {
 protected:
  void use(const std::vector<uint8_t>& file) {
    bytes = file;
    ASSERT_EQ(font_Check(bytes.data(), static_cast<uint32_t>(bytes.size()), &image), 1);
    font_Banks[0] = &image;
  }
  void TearDown() override {
    font_Banks[0] = nullptr;
    font_ClearPlatform();
    font_ExitPlatform();
  }
  void extent(const char* text, uint16_t* w, uint16_t* h, uint16_t* top = nullptr) {
    const std::u16string t = u(text);
    font_TextExtent(0, reinterpret_cast<const uint16_t*>(t.c_str()), w, h, top);
  }
  std::vector<uint8_t> bytes;
  FONT_IMAGE image{};
  LogCapture log;
};

TEST_F(FontTest, ExtentTable) {
  use(font_MakeFixture({{'A', -2, 10, 1, 2, 12, 15},
                        {'V', 0, 8, 0, 2, 12, 15},
                        {'B', 0, 6, -3, 4, 8, 15},
                        {' ', 0, 0, 5, 0, 30, 0},
                        {0xC4, 1, 4, 1, 0, 14, 15}},
                       {font_FixturePair('A', 'V', -3)}));
  struct Row {
    const char* text;
    uint16_t width, height, top;
  } rows[] = {
      {"A", 13, 14, 2},            // a first glyph reaching left gets room: 2 + 10 + 1
      {"B", 6 - 3 + 6, 12, 4},     // a last right bearing of -3 adds 6
      {"", 0, 0, 0xFFFF},
      {"AV", 13 + 8 - 3, 14, 2},   // the kerned pair is 3 closer
      {"A#V", 13 + 8 - 3, 14, 2},  // '#' has no glyph and leaves A and V a pair
      {"A V", 13 + 5 + 8, 14, 2},  // the blank advances but adds no height
      {"\xc4", 6, 14, 0},          // through the character map
  };
  for (const Row& r : rows) {
    uint16_t w = 1, h = 1, top = 1;
    extent(r.text, &w, &h, &top);
    EXPECT_EQ(w, r.width) << r.text;
    EXPECT_EQ(h, r.height) << r.text;
    EXPECT_EQ(top, r.top) << r.text;
  }
  uint16_t w = 0, h = 0;
  extent("\x01", &w, &h);
  EXPECT_TRUE(log.contains("Glyph not found"));
  // 8-bit texts, short and longer than any fixed buffer.
  ASSERT_EQ(font_TextExtent8(0, "AV", &w, &h), 1);
  EXPECT_EQ(w, 18);
  const std::string many(3000, 'V');
  ASSERT_EQ(font_TextExtent8(0, many.c_str(), &w, &h), 1);
  EXPECT_EQ(w, 3000 * 8);
}

TEST_F(FontTest, KerningFindsEveryPairOfALargerTable) {
  std::vector<FONT_KERN_PAIR> pairs;
  for (uint16_t a = 'A'; a <= 'Z'; ++a) pairs.push_back(font_FixturePair(a, 'o', -(a - 'A' + 1)));
  use(font_MakeFixture({{'A', 0, 4, 0, 0, 4, 15}}, pairs));
  for (uint16_t a = 'A'; a <= 'Z'; ++a) EXPECT_EQ(font_Kerning(&image, a, 'o'), -(a - 'A' + 1)) << char(a);
  EXPECT_EQ(font_Kerning(&image, 'o', 'A'), 0);
  EXPECT_EQ(font_Kerning(&image, 0, 0), 0);
}

TEST_F(FontTest, TruncatedAndHostileFilesAreRefused) {
  const std::vector<uint8_t> good =
      font_MakeFixture({{'A', 0, 5, 0, 0, 3, 15}, {'B', 0, 3, 0, 1, 2, 15}}, {font_FixturePair('A', 'B', -1)});
  FONT_IMAGE out{};
  ASSERT_EQ(font_Check(good.data(), uint32_t(good.size()), &out), 1);
  // Every cut is refused until the last glyph row ('A': 3 rows, 3 bytes
  // each, at column 0) is whole.
  FONT_FILE_HEADER head;
  std::memcpy(&head, good.data(), sizeof head);
  const uint32_t needed = head.dataOffset + 2 * FONT_SHEET_PITCH + 3;
  for (uint32_t n = 0; n <= good.size(); ++n) {
    std::vector<uint8_t> cut(good.begin(), good.begin() + n);
    EXPECT_EQ(font_Check(cut.data(), n, &out), n >= needed ? 1 : 0) << n;
  }
  struct Patch {
    const char* what;
    uint32_t offset;
    uint32_t value;
    uint32_t bytes;
  } patches[] = {
      {"range count past the map", 0, 500, 2},
      {"ranges not at 0x20", 4, 0x10, 4},
      {"data offset past the end", 0x1C, 0xFFFFFFF0u, 4},
      {"map start past the map", 32 + 8 + 6, 0x7000, 2},
      {"kerning limit past the pairs", 0x0C, 0x4000, 2},
  };
  for (const Patch& p : patches) {
    std::vector<uint8_t> bad = good;
    std::memcpy(&bad[p.offset], &p.value, p.bytes);
    EXPECT_EQ(font_Check(bad.data(), uint32_t(bad.size()), &out), 0) << p.what;
  }
  // A glyph number in the map beyond the metrics.
  std::vector<uint8_t> bad = good;
  FONT_FILE_HEADER h;
  std::memcpy(&h, bad.data(), sizeof h);
  const uint16_t glyph = 99;
  std::memcpy(&bad[h.mapOffset + 2 * ('A' - 0x20)], &glyph, 2);
  EXPECT_EQ(font_Check(bad.data(), uint32_t(bad.size()), &out), 0);
  // A glyph whose last row runs past the sheet.
  bad = good;
  const uint32_t far = uint32_t(bad.size());
  std::memcpy(&bad[h.metricsOffset + 8], &far, 4);
  EXPECT_EQ(font_Check(bad.data(), uint32_t(bad.size()), &out), 0);
}

TEST_F(FontTest, CoverageIsOredIntoTheImageAndClippedToIt) {
  FONT_HANDLE_PC* text = nullptr;
  ASSERT_EQ(font_TextNewPlatform(&text, 6, 3, 0xFFFF), 1);
  const uint16_t* px = reinterpret_cast<const uint16_t*>(text->pImage->pixels);
  // A 5-wide glyph of one row: bytes F0 0F A5; the fifth pixel takes the
  // high nibble of the third byte.
  std::vector<uint8_t> sheet(FONT_SHEET_PITCH * 2, 0);
  sheet[0] = 0xF0;
  sheet[1] = 0x0F;
  sheet[2] = 0xA5;
  const uint8_t placement[5] = {0, 5, 0, 1, 1};  // width 5, top row 1, height 1
  ASSERT_EQ(font_TextRenderPlatform(text, 0, placement, sheet.data()), 1);
  const uint16_t want[5] = {0xFFFF, 0x0FFF, 0x0FFF, 0xFFFF, 0xAFFF};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(px[6 + i], want[i]) << i;
  EXPECT_EQ(px[6 + 5], 0);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(px[i], 0);  // row 0 untouched
  std::vector<uint16_t> once(px, px + 18);
  ASSERT_EQ(font_TextRenderPlatform(text, 0, placement, sheet.data()), 1);
  EXPECT_EQ(std::vector<uint16_t>(px, px + 18), once);
  // Sticking out right and below: only the part inside is written.
  const uint8_t big[5] = {0, 5, 0, 2, 2};
  ASSERT_EQ(font_TextRenderPlatform(text, 4, big, sheet.data()), 1);
  EXPECT_EQ(px[2 * 6 + 4], 0xFFFF);
  EXPECT_EQ(px[2 * 6 + 5], 0x0FFF);
  // A handle the pools do not hold is refused.
  FONT_HANDLE_PC stranger = *text;
  EXPECT_EQ(font_TextRenderPlatform(&stranger, 0, placement, sheet.data()), 0);
  EXPECT_TRUE(log.contains("font_TextRenderPlatform: Handle is invalid"));
}

TEST_F(FontTest, PoolOf300PreRenderedTexts) {
  std::vector<FONT_HANDLE_PC*> made(300, nullptr);
  for (auto& h : made) ASSERT_EQ(font_TextNewPlatform(&h, 4, 4, 0xFFFF), 1);
  FONT_HANDLE_PC* extra = nullptr;
  EXPECT_EQ(font_TextNewPlatform(&extra, 4, 4, 0xFFFF), 0);
  EXPECT_TRUE(log.contains("font_TextNewPlatform: Maximum PreRendered Texts reached"));
  EXPECT_EQ(made[299]->uwTextLength, 4);
  EXPECT_EQ(font_TextNewPlatform(&extra, 0, 4, 0xFFFF), 0);
  EXPECT_EQ(font_TextNewPlatform(&extra, 60000, 60000, 0xFFFF), 0);  // never a wrapped size
  font_InitPlatform();  // no device: refused, but clearing below still frees
  font_ExitPlatform();
  EXPECT_EQ(font_TextNewPlatform(&extra, 4, 4, 0xFFFF), 1);
}

TEST(FontMap, CharacterIds) {
  struct Row {
    uint16_t c;
    uint32_t id;
  } rows[] = {{'0', 1}, {'9', 10}, {':', 11}, {'/', 20}, {'A', 21}, {'Z', 46}, {0xC0, 47}, {0xD6, 69},
              {0xD8, 70}, {0xDF, 77}, {'a', 78}, {'z', 103}, {0xE0, 104}, {0xFF, 134}, {'_', 136},
              {'#', 139}, {0xD7, 139}, {' ', 0}, {0x7B, 55}, {0x100, 55}};
  for (const Row& r : rows) EXPECT_EQ(font_CharacterId(r.c, 55), r.id) << r.c;
}

}  // namespace

namespace {

TEST(FontLoad, WithoutALanguageOrWithABadBankNothingIsLoaded) {
  LogCapture log;
  EXPECT_EQ(font_Load(0), 0);
  EXPECT_TRUE(log.contains("font_LoadPlatform: no such font in the current language"));
  EXPECT_EQ(font_Banks[0], nullptr);
  EXPECT_EQ(font_Load(4), 0);
  EXPECT_EQ(font_Fixup(0), 0);
  uint16_t w = 1, h = 1, top = 1;
  const uint16_t text[] = {'A', 0};
  EXPECT_EQ(font_TextExtent(0, text, &w, &h, &top), 1);  // an empty bank measures nothing
  EXPECT_EQ(w, 0);
  FONT_HANDLE_PC* handle = nullptr;
  EXPECT_EQ(font_TextRenderWide(0, text, &handle), 0);
}

}  // namespace

namespace {
std::vector<int16_t> g_drawnAt;
int RecordDraw(FONT_HANDLE_PC**, const FONT_DRAW* draw, const FONT_COLOUR*) {
  g_drawnAt.push_back(draw->x);
  return 1;
}
}  // namespace

// Text drawn character by character from the single-character handles
// lands where the whole-string rendering puts each glyph: a handle holds its
// glyph's positive left bearing itself, and right-aligned text ends at its
// right edge.
TEST_F(FontTest, TheLayoutCountsEachLeftBearingOnce) {
  use(font_MakeFixture({{'A', 3, 10, 1, 0, 12, 15}, {'B', -2, 8, 0, 0, 12, 15}}, {}));
  const float savedScale = view_Main.scaleX;
  view_Main.scaleX = 2.0f;  // virtual units are pixels
  const std::u16string text = u("AAB");
  struct Case {
    uint16_t alignment;
    int16_t x;
    std::vector<int16_t> at;
  } cases[] = {
      // Glyph columns of the whole string: 3, 17, 26; the handles of A hold
      // their bearing of 3, B's glyph is at its handle's column 0.
      {0, 100, {100, 114, 126}},
      {1, 200, {166, 180, 192}},  // 34 wide: B's last column is 199
  };
  for (const Case& c : cases) {
    g_drawnAt.clear();
    FONT_DRAW draw{};
    draw.x = c.x;
    draw.alignment = c.alignment;
    ASSERT_EQ(font_TextLayout(&draw, reinterpret_cast<const uint16_t*>(text.c_str()), nullptr, RecordDraw), 1);
    EXPECT_EQ(g_drawnAt, c.at) << c.alignment;
    EXPECT_EQ(draw.x, c.x);
  }
  uint16_t w = 0, h = 0;
  extent("AAB", &w, &h);
  EXPECT_EQ(w, 34);
  view_Main.scaleX = savedScale;
}
