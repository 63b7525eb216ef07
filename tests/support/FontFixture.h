// A small font file made in code: glyphs with chosen metrics and solid
// coverage, ranges, a character map and kerning pairs, laid out as the
// font file format says.
#pragma once

#include <algorithm>
#include <cstring>
#include <vector>

#include "Source/g_font.h"

// Builds a complete font file image in memory from a short glyph list. font_MakeFixture packs the
// glyphs side by side into one sheet, enters their numbers in a character map, sorts the kerning
// pairs, then derives each table's offset from the sizes before it and copies the tables there.
// font_FixturePair makes the pairs it takes.
struct FontFixtureGlyph {
  uint16_t c;
  int8_t left;
  uint8_t width;
  int8_t right;
  uint8_t top;
  uint8_t height;
  uint8_t coverage;  // every pixel's nibble
};

// Characters ' '..'~' in one unmapped range, 0xC0..0xFF through the map;
// characters not listed have no glyph (0xFFFF). pairs: (first, second,
// adjustment).
inline std::vector<uint8_t> font_MakeFixture(const std::vector<FontFixtureGlyph>& glyphs,
                                             std::vector<FONT_KERN_PAIR> pairs) {
  std::vector<FONT_METRICS> metrics;
  std::vector<uint8_t> sheet;
  std::vector<uint16_t> ascii(0x7F - 0x20, FONT_NO_GLYPH), latin(0x100 - 0xC0, FONT_NO_GLYPH);
  uint32_t column = 0;
  for (const auto& g : glyphs) {
    FONT_METRICS m{};
    m.leftBearing = g.left;
    m.width = g.width;
    m.rightBearing = g.right;
    m.top = g.top;
    m.height = g.height;
    m.dataOffset = column;
    // Two pixels share a byte, so a width of 5 takes 3 bytes.
    const uint32_t rowBytes = (g.width + 1u) / 2;
    // The sheet grows to the tallest glyph so far. All glyphs share its rows, so their row bytes
    // together must fit in FONT_SHEET_PITCH.
    sheet.resize(std::max<size_t>(sheet.size(), size_t(FONT_SHEET_PITCH) * std::max<uint32_t>(g.height, 1)), 0);
    for (uint32_t y = 0; y < g.height; ++y)
      for (uint32_t b = 0; b < rowBytes; ++b)
        sheet[y * FONT_SHEET_PITCH + column + b] = uint8_t(g.coverage << 4 | g.coverage);
    column += rowBytes;
    const uint16_t number = static_cast<uint16_t>(metrics.size());
    metrics.push_back(m);
    // A character listed twice maps to its later glyph; one outside both ranges gets metrics but
    // no map entry.
    if (g.c >= 0x20 && g.c < 0x7F) ascii[g.c - 0x20] = number;
    if (g.c >= 0xC0 && g.c <= 0xFF) latin[g.c - 0xC0] = number;
  }
  std::vector<uint16_t> map(ascii);
  map.insert(map.end(), latin.begin(), latin.end());
  // The zero-key entry sorts to the front and keeps the table from being empty, so kernLimit
  // equals the number of pairs passed in.
  pairs.insert(pairs.begin(), FONT_KERN_PAIR{0, 0});
  std::sort(pairs.begin(), pairs.end(), [](auto& a, auto& b) { return a.key < b.key; });
  // Finds the largest power of two below the pair count, or 1 for a single entry. Six entries give
  // probe 4 and steps 3.
  uint32_t probe = 1, steps = 1;
  while (probe * 2 < pairs.size()) {
    probe *= 2;
    ++steps;
  }
  FONT_FILE_HEADER h{};
  h.rangeCount = 2;
  h.rangesOffset = 32;
  h.mapOffset = 32 + 16;
  // The map holds 95 + 64 entries, 318 bytes, so the pairs start at 48 + 318 = 366.
  h.pairsOffset = h.mapOffset + uint32_t(map.size() * 2);
  h.kernLimit = uint16_t(pairs.size() - 1);
  h.kernProbe = uint16_t(probe);
  h.kernSteps = uint16_t(steps);
  h.metricsOffset = h.pairsOffset + uint32_t(pairs.size() * 8);
  h.dataOffset = h.metricsOffset + uint32_t(metrics.size() * 12);
  std::vector<uint8_t> out(h.dataOffset + sheet.size());
  std::memcpy(out.data(), &h, sizeof h);
  const FONT_RANGE ranges[2] = {{0x7E, 0x20, 0, 0}, {0xFF, 0xC0, 0, uint16_t(ascii.size())}};
  std::memcpy(&out[32], ranges, sizeof ranges);
  std::memcpy(&out[h.mapOffset], map.data(), map.size() * 2);
  std::memcpy(&out[h.pairsOffset], pairs.data(), pairs.size() * 8);
  std::memcpy(&out[h.metricsOffset], metrics.data(), metrics.size() * 12);
  std::memcpy(&out[h.dataOffset], sheet.data(), sheet.size());
  return out;
}

// The second character fills the key's high half, so pairs sort by it first: 'A' then 'V' gives
// 0x00560041.
inline FONT_KERN_PAIR font_FixturePair(uint16_t first, uint16_t second, int32_t adjustment) {
  return FONT_KERN_PAIR{uint32_t(second) << 16 | first, adjustment};
}
