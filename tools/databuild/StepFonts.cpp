// The four font files of the language packs' "Font1".."Font4" keys, in
// "Data\Fonts\": glyphs rasterised from a free font through FreeType into
// 4-bit coverage, for the blank to "~" (an unmapped range) and U+00A0 to
// U+00FF (a range through the character map), with the font's kerning
// pairs. Font 4 (bank 3, the race's) is the large one with the big digits.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstring>
#include <vector>

#include "PC/Source/Basic/ZPK310_FileHandler.h"
#include "Source/g_Log.h"
#include "Source/g_font.h"
#include "tools/databuild/DataBuild.h"

namespace {

const char* const kFontFiles[] = {
    "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
};

struct FONT_SPEC {
  const char* name;
  uint32_t pixels;  // em size in font pixels (twice the virtual units)
};
const FONT_SPEC kFonts[] = {
    {"Data\\Fonts\\small.fnt", 20},
    {"Data\\Fonts\\medium.fnt", 28},
    {"Data\\Fonts\\large.fnt", 22},
    {"Data\\Fonts\\digits.fnt", 26},
};

struct GLYPH {
  FONT_METRICS metrics;
  std::vector<uint8_t> coverage;  // rows of (width + 1) / 2 bytes
};

template <typename T>
void put(std::vector<uint8_t>& out, const T& value) {
  const auto* p = reinterpret_cast<const uint8_t*>(&value);
  out.insert(out.end(), p, p + sizeof value);
}

int8_t clampI8(long v) { return static_cast<int8_t>(std::clamp<long>(v, -128, 127)); }

// Rasterises one character; a glyph without pixels (the blank) keeps its
// advance as the right bearing.
bool rasterise(FT_Face face, uint32_t c, long ascender, GLYPH* glyph) {
  if (FT_Load_Char(face, c, FT_LOAD_RENDER | FT_LOAD_TARGET_NORMAL)) return false;
  const FT_GlyphSlot slot = face->glyph;
  const FT_Bitmap& bitmap = slot->bitmap;
  const uint32_t width = std::min<uint32_t>(bitmap.width, 255);
  const uint32_t height = std::min<uint32_t>(bitmap.rows, 255);
  const long advance = (slot->advance.x + 32) >> 6;
  glyph->metrics = FONT_METRICS{};
  glyph->metrics.leftBearing = clampI8(width ? slot->bitmap_left : 0);
  glyph->metrics.width = static_cast<uint8_t>(width);
  glyph->metrics.rightBearing = clampI8(advance - (width ? slot->bitmap_left : 0) - long(width));
  glyph->metrics.top = static_cast<uint8_t>(std::clamp<long>(ascender - slot->bitmap_top, 0, 255));
  glyph->metrics.height = static_cast<uint8_t>(height);
  const uint32_t rowBytes = (width + 1) / 2;
  glyph->coverage.assign(size_t(rowBytes) * height, 0);
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x) {
      const uint8_t level = bitmap.buffer[y * bitmap.pitch + x] >> 4;
      glyph->coverage[y * rowBytes + x / 2] |= (x & 1) ? level : uint8_t(level << 4);
    }
  return true;
}

std::vector<uint8_t> buildFont(FT_Face face, uint32_t pixels) {
  FT_Set_Pixel_Sizes(face, 0, pixels);
  const long ascender = (face->size->metrics.ascender + 63) >> 6;
  std::vector<uint32_t> characters;
  for (uint32_t c = 0x20; c <= 0x7E; ++c) characters.push_back(c);
  for (uint32_t c = 0xA0; c <= 0xFF; ++c) characters.push_back(c);
  std::vector<GLYPH> glyphs(characters.size());
  for (size_t i = 0; i < characters.size(); ++i) rasterise(face, characters[i], ascender, &glyphs[i]);

  // Glyph sheet: glyphs side by side in bands, rows 256 bytes apart.
  uint32_t bandHeight = 1;
  for (const GLYPH& g : glyphs) bandHeight = std::max<uint32_t>(bandHeight, g.metrics.height);
  std::vector<uint8_t> sheet;
  uint32_t band = 0, column = 0;
  for (GLYPH& g : glyphs) {
    const uint32_t rowBytes = (g.metrics.width + 1u) / 2;
    if (column + rowBytes > FONT_SHEET_PITCH) {
      ++band;
      column = 0;
    }
    const uint32_t offset = band * bandHeight * FONT_SHEET_PITCH + column;
    sheet.resize(std::max<size_t>(sheet.size(), size_t(band + 1) * bandHeight * FONT_SHEET_PITCH), 0);
    for (uint32_t y = 0; y < g.metrics.height; ++y)
      std::memcpy(&sheet[offset + y * FONT_SHEET_PITCH], &g.coverage[y * rowBytes], rowBytes);
    g.metrics.dataOffset = offset;
    column += rowBytes;
  }

  // Kerning pairs of the letters and digits, sorted by key, behind a key-0
  // entry at position 0 that the binary search never needs to find.
  std::vector<FONT_KERN_PAIR> pairs{{0, 0}};
  if (FT_HAS_KERNING(face)) {
    std::vector<FONT_KERN_PAIR> found;
    for (uint32_t second = 0x21; second <= 0x7E; ++second)
      for (uint32_t first = 0x21; first <= 0x7E; ++first) {
        FT_Vector k{};
        FT_Get_Kerning(face, FT_Get_Char_Index(face, first), FT_Get_Char_Index(face, second),
                       FT_KERNING_DEFAULT, &k);
        const long adjustment = (k.x + 32) >> 6;
        if (adjustment) found.push_back({second << 16 | first, static_cast<int32_t>(adjustment)});
      }
    std::sort(found.begin(), found.end(), [](auto& a, auto& b) { return a.key < b.key; });
    pairs.insert(pairs.end(), found.begin(), found.end());
  }
  if (pairs.size() == 1) {
    // A font without a kerning table: the classic tight pairs.
    const char* const tight[] = {"AV", "AW", "AY", "LT", "LV", "PA", "TA", "Ta", "Te", "To", "VA", "Va", "WA", "YA", "Yo"};
    std::vector<FONT_KERN_PAIR> made;
    for (const char* p : tight)
      made.push_back({uint32_t(uint8_t(p[1])) << 16 | uint8_t(p[0]), -static_cast<int32_t>(pixels / 12 + 1)});
    std::sort(made.begin(), made.end(), [](auto& a, auto& b) { return a.key < b.key; });
    pairs.insert(pairs.end(), made.begin(), made.end());
  }
  uint32_t probe = 1, steps = 1;
  while (probe * 2 < pairs.size()) {
    probe *= 2;
    ++steps;
  }

  // Ranges: the blank to "~" without a map (glyph = base + c), U+00A0 to
  // U+00FF through the map.
  const uint16_t asciiCount = 0x7E - 0x20 + 1;
  const uint16_t latinCount = 0xFF - 0xA0 + 1;
  FONT_FILE_HEADER header{};
  header.rangeCount = 2;
  header.rangesOffset = sizeof header;
  header.mapOffset = header.rangesOffset + 2 * sizeof(FONT_RANGE);
  header.pairsOffset = header.mapOffset + 2u * latinCount;
  header.kernLimit = static_cast<uint16_t>(pairs.size() - 1);
  header.kernProbe = static_cast<uint16_t>(probe);
  header.kernSteps = static_cast<uint16_t>(steps);
  header.metricsOffset = header.pairsOffset + static_cast<uint32_t>(pairs.size() * sizeof(FONT_KERN_PAIR));
  header.dataOffset = header.metricsOffset + static_cast<uint32_t>(glyphs.size() * sizeof(FONT_METRICS));
  std::vector<uint8_t> out;
  put(out, header);
  put(out, FONT_RANGE{0x7E, 0x20, static_cast<uint16_t>(0x10000 - 0x20), FONT_NO_MAP});
  put(out, FONT_RANGE{0xFF, 0xA0, 0, 0});
  for (uint16_t i = 0; i < latinCount; ++i) put(out, static_cast<uint16_t>(asciiCount + i));
  for (const FONT_KERN_PAIR& p : pairs) put(out, p);
  for (const GLYPH& g : glyphs) put(out, g.metrics);
  out.insert(out.end(), sheet.begin(), sheet.end());
  return out;
}

}  // namespace

int databuild_StepFonts(DATABUILD_CONTEXT* ctx) {
  FT_Library library = nullptr;
  if (FT_Init_FreeType(&library)) {
    LOG_ERROR("databuild: FreeType could not be started", nullptr, nullptr);
    return 0;
  }
  int ok = 1;
  for (size_t i = 0; i < sizeof kFonts / sizeof kFonts[0] && ok; ++i) {
    FT_Face face = nullptr;
    const char* file = kFontFiles[i == 1 ? 1 : 0];
    if (FT_New_Face(library, file, 0, &face)) {
      LOG_ERROR("databuild: couldn't open the font ", file, " (Debian package fonts-dejavu-core)");
      ok = 0;
      break;
    }
    const std::vector<uint8_t> bytes = buildFont(face, kFonts[i].pixels);
    FONT_IMAGE check{};
    ok = font_Check(bytes.data(), static_cast<uint32_t>(bytes.size()), &check) &&
         databuild_AddFile(ctx, kFonts[i].name, bytes, ZPK_WRITE_COMPRESS);
    FT_Done_Face(face);
  }
  FT_Done_FreeType(library);
  return ok;
}
