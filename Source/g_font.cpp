// The game's font layer: checking and loading font files, glyph lookup,
// kerning, measuring, rendering and the character layout.
#include "Source/g_font.h"

#include <cstring>
#include <vector>

#include "PC/Source/Draw/Font.h"
#include "Source/g_Log.h"
#include "Source/g_prefs.h"
#include "Source/g_view.h"

// Turns checked bitmap font files into measured, rendered and laid-out text for four banks.
// font_Load reads a file through the platform layer, has font_Check validate it and only then
// publishes it in font_Banks; the lookups trust those checks and read the file's bytes in place.
// Whole strings are walked glyph by glyph, once to measure and once to render into a single text
// handle. Layout instead draws each character from a handle in font_Cache, so font_CachePrepare
// must have filled the bank's slots after font_Load for characters to appear.
FONT_IMAGE* font_Banks[FONT_BANKS];
FONT_HANDLE_PC* font_Cache[FONT_BANKS * FONT_CACHE_STRINGS];

namespace {

FONT_IMAGE g_bankImages[FONT_BANKS];
// Owns the file buffers. The image's bytes pointer and every FONT_METRICS pointer from font_Glyph
// lead into them, so they must live until font_Free.
void* g_bankBuffers[FONT_BANKS];

// Copies the bytes out because a table offset in the file need not suit the alignment of T.
template <typename T>
T readAt(const uint8_t* bytes, uint32_t offset) {
  T value;
  std::memcpy(&value, bytes + offset, sizeof value);
  return value;
}

const FONT_FILE_HEADER& header(const FONT_IMAGE* font) {
  return *reinterpret_cast<const FONT_FILE_HEADER*>(font->bytes);
}

int refuse(const char* why) {
  LOG_ERROR("Font file refused: ", why, nullptr);
  return 0;
}

// The glyph number of c, FONT_NO_GLYPH without one; *inRange false when no
// range holds c.
uint32_t glyphNumber(const FONT_IMAGE* font, uint16_t c, bool* inRange) {
  // Relies on the ranges ascending by their last character, as font_Check enforces: the first
  // range whose last reaches c decides, and if it starts after c the search ends.
  const FONT_FILE_HEADER& h = header(font);
  *inRange = false;
  for (uint32_t i = 0; i < h.rangeCount; ++i) {
    const auto r = readAt<FONT_RANGE>(font->bytes, h.rangesOffset + i * sizeof(FONT_RANGE));
    if (r.last < c) continue;
    if (r.first > c) return FONT_NO_GLYPH;
    *inRange = true;
    // The sum wraps at 16 bits, so a base can act as a negative offset: glyphBase 0xFFE0 with c
    // 0x41 gives glyph 0x21.
    if (r.mapStart == FONT_NO_MAP) return static_cast<uint16_t>(r.glyphBase + c);
    // With mapStart 10 and first 0x41, character 0x43 reads map entry 12.
    const int32_t position = static_cast<int16_t>(r.mapStart) - r.first + c;
    // Checked when loaded; a position outside the map has no glyph.
    if (position < 0 || static_cast<uint32_t>(position) >= font->mapEntries) return FONT_NO_GLYPH;
    return readAt<uint16_t>(font->bytes, h.mapOffset + 2u * static_cast<uint32_t>(position));
  }
  return FONT_NO_GLYPH;
}

// An 8-bit (Latin-1) text widened into a buffer sized to it: on the stack
// for the display texts of a frame (no allocation), on the heap beyond.
class WideText {
 public:
  explicit WideText(const char* text) {
    // A null text becomes an empty one. Up to 511 characters fit the local buffer with their
    // terminator.
    const size_t n = text ? std::strlen(text) : 0;
    uint16_t* out = local_;
    if (n + 1 > kLocal) {
      heap_.resize(n + 1);
      out = heap_.data();
    }
    // The cast to unsigned keeps codes above 0x7F from being sign-extended: 0xE9 must become
    // 0x00E9, not 0xFFE9.
    for (size_t i = 0; i < n; ++i) out[i] = static_cast<uint8_t>(text[i]);
    out[n] = 0;
    data_ = out;
  }
  const uint16_t* data() const { return data_; }

 private:
  static constexpr size_t kLocal = 512;
  uint16_t local_[kLocal];
  std::vector<uint16_t> heap_;
  const uint16_t* data_;
};

// Falls back to 1 when the view has no positive scale, so that the layout never multiplies by zero
// or a negative value.
float sizeFactor() { return view_Main.scaleX > 0.0f ? view_Main.scaleX : 1.0f; }

}  // namespace

// Checks the table order first, then the ranges, the reachable glyphs, the sheet data and the
// kerning search, since each later step reads through what the earlier ones established. After a
// refusal *out may be partly filled, so only a result of 1 makes it usable.
int font_Check(const void* data, uint32_t size, FONT_IMAGE* out) {
  if (!data || !out) return refuse("no data");
  *out = FONT_IMAGE{};
  if (size < sizeof(FONT_FILE_HEADER)) return refuse("shorter than its header");
  const auto* bytes = static_cast<const uint8_t*>(data);
  const auto h = readAt<FONT_FILE_HEADER>(bytes, 0);
  // The tables follow one another in this order.
  const uint64_t rangesEnd = uint64_t(h.rangesOffset) + uint64_t(h.rangeCount) * sizeof(FONT_RANGE);
  if (h.rangesOffset != sizeof(FONT_FILE_HEADER) || h.rangeCount == 0 || rangesEnd > h.mapOffset ||
      h.mapOffset > h.pairsOffset || h.pairsOffset > h.metricsOffset || h.metricsOffset > h.dataOffset ||
      h.dataOffset > size)
    return refuse("tables out of order or past the end");
  out->bytes = bytes;
  out->size = size;
  // The counts come from the gaps between tables, not from the file's own fields, and a partial
  // entry at the end of a table is dropped.
  out->mapEntries = (h.pairsOffset - h.mapOffset) / 2;
  out->pairCount = (h.metricsOffset - h.pairsOffset) / sizeof(FONT_KERN_PAIR);
  out->metricsCount = (h.dataOffset - h.metricsOffset) / sizeof(FONT_METRICS);
  uint16_t previousLast = 0;
  for (uint32_t i = 0; i < h.rangeCount; ++i) {
    const auto r = readAt<FONT_RANGE>(bytes, h.rangesOffset + i * sizeof(FONT_RANGE));
    if (r.first > r.last || (i > 0 && r.last <= previousLast)) return refuse("ranges not sorted");
    previousLast = r.last;
    if (r.mapStart != FONT_NO_MAP) {
      const int32_t start = static_cast<int16_t>(r.mapStart);
      // Tests the map position of the range's last character: start 10 with 0x41..0x5A ends at
      // entry 35, so the map needs at least 36 entries.
      if (start < 0 || uint64_t(start) + (r.last - r.first) >= out->mapEntries)
        return refuse("character map position past the map");
    }
  }
  // Every glyph a character can reach must have metrics.
  for (uint32_t i = 0; i < h.rangeCount; ++i) {
    const auto r = readAt<FONT_RANGE>(bytes, h.rangesOffset + i * sizeof(FONT_RANGE));
    // c is 32 bits wide so that the loop ends for a range whose last is 0xFFFF; a 16-bit counter
    // would wrap to 0.
    for (uint32_t c = r.first; c <= r.last; ++c) {
      bool inRange = false;
      const uint32_t g = glyphNumber(out, static_cast<uint16_t>(c), &inRange);
      if (g != FONT_NO_GLYPH && g >= out->metricsCount) return refuse("glyph number past the metrics");
    }
  }
  const uint64_t sheet = size - h.dataOffset;
  for (uint32_t g = 0; g < out->metricsCount; ++g) {
    const auto m = readAt<FONT_METRICS>(bytes, h.metricsOffset + g * sizeof(FONT_METRICS));
    if (m.height == 0 || m.width == 0) continue;
    // Pixels are packed two to a byte, and the last row needs only its own bytes, not a full
    // pitch. A glyph 9 wide and 3 high ends 2 * 256 + 5 = 517 bytes after its start.
    const uint64_t end = uint64_t(m.dataOffset) + uint64_t(FONT_SHEET_PITCH) * (m.height - 1) + (m.width + 1u) / 2;
    if ((m.width + 1u) / 2 > FONT_SHEET_PITCH || end > sheet) return refuse("glyph data past the end");
  }
  // The kerning search compares positions up to its limit only.
  if (h.kernSteps > 16 || (h.kernLimit >= out->pairCount && out->pairCount > 0) ||
      (out->pairCount == 0 && h.kernSteps != 0))
    return refuse("kerning search outside the pairs");
  return 1;
}

const FONT_METRICS* font_Glyph(const FONT_IMAGE* font, uint16_t c) {
  bool inRange = false;
  const uint32_t g = glyphNumber(font, c, &inRange);
  if (!inRange && g == FONT_NO_GLYPH) {
    // Only characters outside every range are reported.
    const FONT_FILE_HEADER& h = header(font);
    // glyphNumber stops at the first range that reaches c, so where ranges overlap a later one may
    // still hold it. That case gives no glyph but no warning either.
    bool held = false;
    for (uint32_t i = 0; i < h.rangeCount && !held; ++i) {
      const auto r = readAt<FONT_RANGE>(font->bytes, h.rangesOffset + i * sizeof(FONT_RANGE));
      held = r.first <= c && c <= r.last;
    }
    if (!held) LOG_WARNING("Glyph not found", nullptr, nullptr);
    return nullptr;
  }
  if (g == FONT_NO_GLYPH || g >= font->metricsCount) return nullptr;
  return reinterpret_cast<const FONT_METRICS*>(font->bytes + header(font).metricsOffset +
                                               g * sizeof(FONT_METRICS));
}

int32_t font_Kerning(const FONT_IMAGE* font, uint16_t previous, uint16_t c) {
  const FONT_FILE_HEADER& h = header(font);
  // The key has the second character in the high half: 'A' followed by 'V' is 0x00560041.
  const uint32_t key = uint32_t(c) << 16 | previous;
  int32_t probe = h.kernProbe;
  int32_t step = probe / 2;
  // A binary search with halving steps over pairs sorted by ascending key. From probe 8 the steps
  // are 4, 2, 1, so it may visit 8, 12, 10, 11.
  for (uint32_t i = 0; i < h.kernSteps; ++i) {
    // A probe beyond the last pair moves back without reading, which lets the table have a size
    // that is not a power of two.
    if (probe > h.kernLimit) {
      probe -= step;
    } else if (probe >= 0 && static_cast<uint32_t>(probe) < font->pairCount) {
      const auto pair = readAt<FONT_KERN_PAIR>(font->bytes, h.pairsOffset + probe * sizeof(FONT_KERN_PAIR));
      // Kept to what a glyph of at most 255 pixels can mean, so that no
      // file's value can overflow the sums that measure and place texts.
      if (pair.key == key) return pair.adjustment < -1024 ? -1024 : pair.adjustment > 1024 ? 1024 : pair.adjustment;
      probe += pair.key > key ? -step : step;
    } else {
      probe += step;
    }
    step /= 2;
  }
  return 0;
}

int font_Load(uint32_t bank) {
  if (bank >= FONT_BANKS) {
    LOG_ERROR("font_Load: invalid font bank", nullptr, nullptr);
    return 0;
  }
  // The old font goes before the new one is read, so a failed load leaves the bank empty rather
  // than with its former font.
  font_Free(bank);
  uint32_t size = 0;
  void* buffer = nullptr;
  // The platform numbers the banks from 1.
  if (!font_LoadPlatform(bank + 1, &buffer, &size)) {
    LOG_CALLED_BY();
    return 0;
  }
  if (!font_Check(buffer, size, &g_bankImages[bank])) {
    font_FreePlatform(buffer);
    LOG_CALLED_BY();
    return 0;
  }
  g_bankBuffers[bank] = buffer;
  font_Banks[bank] = &g_bankImages[bank];
  return 1;
}

int font_Free(uint32_t bank) {
  if (bank >= FONT_BANKS) return 0;
  if (g_bankBuffers[bank]) font_FreePlatform(g_bankBuffers[bank]);
  g_bankBuffers[bank] = nullptr;
  g_bankImages[bank] = FONT_IMAGE{};
  font_Banks[bank] = nullptr;
  // font_CachePrepare skips filled slots, so these must be emptied for the next font's characters
  // to be rendered.
  for (uint32_t s = 0; s < FONT_CACHE_STRINGS; ++s) font_Cache[bank * FONT_CACHE_STRINGS + s] = nullptr;
  return 1;
}

int font_Fixup(uint32_t bank) { return bank < FONT_BANKS && font_Banks[bank] ? 1 : 0; }

namespace {

// One walk over the characters with a glyph, shared by measuring and
// rendering: visit(metrics, c, column) with the glyph's left column, never
// below 0. Measuring makes room for a first glyph that reaches left of the
// text (its negative left bearing); rendering places it at column 0.
// Returns the end of the advance.
template <typename Visit>
int32_t walkGlyphs(const FONT_IMAGE* font, const uint16_t* text, bool measure, Visit visit) {
  int32_t x = 0;
  uint16_t previous = 0;
  bool hasPrevious = false;
  const FONT_METRICS* last = nullptr;
  for (const uint16_t* p = text; *p; ++p) {
    const FONT_METRICS* m = font_Glyph(font, *p);
    // A character without a glyph leaves previous alone, so its neighbours are kerned as if they
    // were adjacent.
    if (!m) continue;
    if (hasPrevious) x += font_Kerning(font, previous, *p);
    // With a left bearing of -3, width 10 and right bearing 1, a lone glyph measures 3 + 11 = 14,
    // while rendering puts it at column 0 and ends at 11.
    if (measure && x == 0 && m->leftBearing < 0) {
      x = -m->leftBearing;
    } else {
      x += m->leftBearing;
      if (x < 0) x = 0;
    }
    visit(m, *p, x);
    x += m->rightBearing + m->width;
    previous = *p;
    hasPrevious = true;
    last = m;
  }
  // Undoes a negative right bearing and adds as much again: a lone glyph of width 10 with bearing
  // -2 advances 8 and returns 12, so its last columns are not cut off.
  if (last && last->rightBearing < 0) x -= 2 * last->rightBearing;
  return x;
}

}  // namespace

int font_TextExtent(uint32_t bank, const uint16_t* text, uint16_t* width, uint16_t* height,
                    uint16_t* top) {
  // These values stay for a missing font, a null text or blanks alone: height 0 and top 0xFFFF,
  // still with result 1. Height counts from row 0, so a glyph with top 5 and height 12 gives 17.
  uint32_t bottom = 0, highest = 0xFFFF;
  int32_t x = 0;
  if (bank < FONT_BANKS && font_Banks[bank] && text) {
    x = walkGlyphs(font_Banks[bank], text, true, [&](const FONT_METRICS* m, uint16_t c, int32_t) {
      if (c == ' ') return;
      if (m->top < highest) highest = m->top;
      if (uint32_t(m->top) + m->height > bottom) bottom = uint32_t(m->top) + m->height;
    });
  }
  if (x < 0) x = 0;
  if (x > 0xFFFF) x = 0xFFFF;
  if (width) *width = static_cast<uint16_t>(x);
  if (height) *height = static_cast<uint16_t>(bottom);
  if (top) *top = static_cast<uint16_t>(highest);
  return 1;
}

int font_TextExtent8(uint32_t bank, const char* text, uint16_t* width, uint16_t* height, uint16_t* top) {
  const WideText wide(text);
  return font_TextExtent(bank, wide.data(), width, height, top);
}

int font_StringExtent(uint32_t bank, uint32_t id, uint16_t* width, uint16_t* height, uint16_t* top) {
  // An id out of range returns 0 and leaves the outputs untouched.
  if (id < 1 || id > PREFS_STRING_COUNT) return 0;
  return font_TextExtent(bank, prefs_StringGet(id), width, height, top);
}

int font_TextRenderWide(uint32_t bank, const uint16_t* text, FONT_HANDLE_PC** handle) {
  if (!handle) return 0;
  *handle = nullptr;
  if (bank >= FONT_BANKS || !font_Banks[bank]) {
    LOG_ERROR("font_TextRender: font not loaded", nullptr, nullptr);
    return 0;
  }
  uint16_t width = 0, height = 0;
  font_TextExtent(bank, text, &width, &height);
  // Blanks alone have a width but no height, so they too succeed without a handle.
  if (width == 0 || height == 0) return 1;
  if (!font_TextNewPlatform(handle, width, height, 0xFFFF)) {
    LOG_CALLED_BY();
    return 0;
  }
  const FONT_IMAGE* font = font_Banks[bank];
  const uint8_t* sheet = font->bytes + header(font).dataOffset;
  bool ok = true;
  walkGlyphs(font, text, false, [&](const FONT_METRICS* m, uint16_t c, int32_t x) {
    // The walk cannot be stopped from here, so after a failure the remaining glyphs are passed
    // over.
    if (c == ' ' || !ok) return;
    if (!font_TextRenderPlatform(*handle, static_cast<uint32_t>(x), reinterpret_cast<const uint8_t*>(m),
                                 sheet + m->dataOffset))
      ok = false;
  });
  if (!ok || !font_TextCompletePlatform(*handle)) {
    LOG_CALLED_BY();
    return 0;
  }
  return 1;
}

int font_TextRender(uint32_t bank, uint32_t id, FONT_HANDLE_PC** handle) {
  if (id < 1 || id > PREFS_STRING_COUNT) {
    if (handle) *handle = nullptr;
    return 0;
  }
  return font_TextRenderWide(bank, prefs_StringGet(id), handle);
}

int font_TextDisplay(FONT_HANDLE_PC** handle, const FONT_DRAW* draw, const FONT_COLOUR* colour) {
  // An empty slot counts as drawn, so a character without a prepared handle does not make
  // font_TextLayout stop.
  if (!handle || !*handle) return 1;
  FONT_DISPLAY_PLACEMENT place{draw->layer, draw->x, draw->y, draw->alignment};
  return font_TextDisplayPlatform(*handle, &place, colour);
}

int font_TextDisplayGouraud(FONT_HANDLE_PC** handle, const FONT_DRAW* draw, const FONT_COLOUR* colours) {
  if (!handle || !*handle) return 1;
  FONT_DISPLAY_PLACEMENT place{draw->layer, draw->x, draw->y, draw->alignment};
  return font_TextDisplayGouraudPlatform(*handle, &place, colours);
}

// Ids run in blocks that follow the character codes: 'C' is 21 + 2 = 23 and 0xE9 is 104 + 9 = 113.
// The single cases must come before the wide punctuation test near the end, which also covers ':'
// and '_' and would turn them into 139.
uint32_t font_CharacterId(uint16_t c, uint32_t previousId) {
  if (c == ' ') return 0;
  if (c >= '0' && c <= '9') return 1u + (c - '0');
  if (c >= 'A' && c <= 'Z') return 21u + (c - 'A');
  if (c >= 'a' && c <= 'z') return 78u + (c - 'a');
  switch (c) {
    case ':': return 11;
    case '-': return 12;
    case '%': return 13;
    case '.': return 14;
    case ',': return 15;
    case '\'': return 16;
    case '!': return 17;
    case '?': return 18;
    case '+': return 19;
    case '/': return 20;
    case '_': return 136;
    case 0xD7: case 0xF7: return 139;
    default: break;
  }
  if (c >= 0xC0 && c <= 0xD6) return 47u + (c - 0xC0);
  if (c >= 0xD8 && c <= 0xDE) return 70u + (c - 0xD8);
  if (c == 0xDF) return 77;
  if (c >= 0xE0 && c <= 0xF6) return 104u + (c - 0xE0);
  if (c >= 0xF8 && c <= 0xFE) return 127u + (c - 0xF8);
  if (c == 0xFF) return 134;
  if ((c >= 0x21 && c <= 0x40) || (c >= 0x5B && c <= 0x60)) return 139;
  return previousId;
}

int font_CachePrepare(uint32_t bank) {
  if (bank >= FONT_BANKS || !font_Banks[bank]) return 0;
  for (uint32_t id = 1; id <= PREFS_BUILTIN_STRINGS + 1 && id < FONT_CACHE_STRINGS; ++id) {
    FONT_HANDLE_PC** slot = &font_Cache[bank * FONT_CACHE_STRINGS + id];
    // Slots already filled are kept, so a call after a failure carries on where the last one
    // stopped.
    if (*slot) continue;
    if (!font_TextRender(bank, id, slot)) {
      LOG_CALLED_BY();
      return 0;
    }
  }
  return 1;
}

int font_TextLayout(FONT_DRAW* draw, const uint16_t* text, const FONT_COLOUR* colour,
                    FONT_DISPLAY_FN display) {
  if (!draw || !text || !display) return 0;
  const uint32_t bank = draw->bank;
  if (bank >= FONT_BANKS || !font_Banks[bank]) return 0;
  const FONT_IMAGE* font = font_Banks[bank];
  const float s = sizeFactor();
  const int16_t savedX = draw->x;
  const uint16_t savedAlignment = draw->alignment;
  int32_t x0 = draw->x;
  if (draw->alignment != 0) {
    uint16_t width = 0, height = 0;
    font_TextExtent(bank, text, &width, &height);
    // Layout units are half the scaled font pixels. A text 100 wide at scale 1 has w = 50, so at x
    // 320 it starts at 270 when right-aligned and at 295 when centred.
    const int32_t w = static_cast<int32_t>(width * s) / 2;
    const int32_t h = static_cast<int32_t>(height * s) / 2;
    if (w == 0 && h == 0) return 1;
    if (draw->alignment == 1) x0 = draw->x - w;
    else if (draw->alignment == 2) x0 = draw->x - w / 2;
  }
  // x0 already includes the alignment, so each character must be drawn left-aligned or it would be
  // shifted a second time.
  draw->alignment = 0;
  int32_t offset = 0;
  uint32_t id = 21;
  uint16_t previous = 0;
  bool hasPrevious = false;
  int result = 1;
  for (const uint16_t* p = text; *p; ++p) {
    const FONT_METRICS* m = font_Glyph(font, *p);
    if (!m) continue;
    // Each part is cut to whole units by itself, so the sum can fall short of the measured width:
    // two advances of 9 at scale 1 give 4 + 4, not 9.
    if (hasPrevious) offset += static_cast<int32_t>(font_Kerning(font, previous, *p) * s) / 2;
    // The character's own text handle already holds a positive left bearing
    // (its glyph starts that far into the handle), so the handle goes at the
    // pen; a glyph reaching left sits at column 0 of its handle, which goes
    // that far left of the pen.
    const int32_t bearing = static_cast<int32_t>(m->leftBearing * s) / 2;
    int32_t at = offset + (bearing < 0 ? bearing : 0);
    if (at < 0) at = 0;
    // The pen takes the whole bearing whatever its sign. From pen 20, a scaled bearing of -3 puts
    // both handle and pen at 17; one of 2 leaves the handle at 20 and moves the pen to 22.
    offset += bearing;
    if (offset < 0) offset = 0;
    const uint32_t mapped = font_CharacterId(*p, id);
    // A blank maps to 0: it only moves the pen and leaves id as it was.
    if (mapped) {
      id = mapped;
      draw->x = static_cast<int16_t>(x0 + at);
      if (!display(&font_Cache[bank * FONT_CACHE_STRINGS + id], draw, colour)) {
        LOG_CALLED_BY();
        result = 0;
        // Leaves the loop instead of returning, so that the caller's x and alignment are restored
        // below.
        break;
      }
    }
    offset += static_cast<int32_t>((m->rightBearing + m->width) * s) / 2;
    previous = *p;
    hasPrevious = true;
  }
  draw->x = savedX;
  draw->alignment = savedAlignment;
  return result;
}

int font_StringDraw8(FONT_DRAW* draw, const char* text, const FONT_COLOUR* colour) {
  const WideText wide(text);
  return font_TextLayout(draw, wide.data(), colour, font_TextDisplay);
}

int font_StringDraw8Gouraud(FONT_DRAW* draw, const char* text, const FONT_COLOUR* colours) {
  const WideText wide(text);
  // Each character receives the same colours, not its share of a gradient across the text.
  return font_TextLayout(draw, wide.data(), colours, font_TextDisplayGouraud);
}

int font_StringDrawWide(FONT_DRAW* draw, const uint16_t* text, const FONT_COLOUR* colour) {
  // A null text returns 0 here, whereas the 8-bit versions widen it to an empty text and succeed
  // on a loaded bank.
  return font_TextLayout(draw, text, colour, font_TextDisplay);
}
