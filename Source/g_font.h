// The game's bitmap fonts: the font file, the four font banks, measuring a
// text, rendering a whole string into one text handle, and the layout that
// draws a text from prepared single-character text handles.
//
// Font files (little-endian) are checked whole when loaded: every table,
// map position, glyph number and glyph sheet row lies inside the file, so
// the lookups that follow need no further checks. The offsets stay offsets.
#pragma once

#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)
struct FONT_FILE_HEADER {
  uint16_t rangeCount;
  uint16_t reserved0;
  uint32_t rangesOffset;   // 0x20 in a file
  uint32_t mapOffset;
  uint16_t kernLimit;      // highest pair position the search compares
  uint16_t kernProbe;      // first probe position (a power of two)
  uint16_t kernSteps;      // number of search steps
  uint16_t reserved1;
  uint32_t pairsOffset;
  uint32_t metricsOffset;
  uint32_t dataOffset;
};
struct FONT_RANGE {
  uint16_t last;
  uint16_t first;
  uint16_t glyphBase;
  uint16_t mapStart;  // 0xFFFF: no map; else read as signed
};
struct FONT_KERN_PAIR {
  uint32_t key;  // second << 16 | first
  int32_t adjustment;
};
struct FONT_METRICS {
  int8_t leftBearing;
  uint8_t width;
  int8_t rightBearing;
  uint8_t top;
  uint8_t height;
  uint8_t reserved[3];
  uint32_t dataOffset;  // from the start of the glyph data
};
#pragma pack(pop)
static_assert(sizeof(FONT_FILE_HEADER) == 32);
static_assert(offsetof(FONT_FILE_HEADER, kernLimit) == 0x0C);
static_assert(offsetof(FONT_FILE_HEADER, pairsOffset) == 0x14);
static_assert(offsetof(FONT_FILE_HEADER, dataOffset) == 0x1C);
static_assert(sizeof(FONT_RANGE) == 8);
static_assert(sizeof(FONT_KERN_PAIR) == 8);
static_assert(sizeof(FONT_METRICS) == 12);

enum {
  FONT_BANKS = 4,
  FONT_CACHE_STRINGS = 582,
  FONT_SHEET_PITCH = 256,  // bytes from one glyph sheet row to the next
  FONT_NO_GLYPH = 0xFFFF,
  FONT_NO_MAP = 0xFFFF,
};

// A checked font file: the bytes and the counts the checks established.
struct FONT_IMAGE {
  const uint8_t* bytes;
  uint32_t size;
  uint32_t mapEntries;     // u16 entries from mapOffset to the next table
  uint32_t pairCount;      // pairs from pairsOffset to the next table
  uint32_t metricsCount;   // metrics from metricsOffset to dataOffset
};

// Checks a font file image and describes it; 0 with a report naming what is
// wrong. The bytes are not copied.
int font_Check(const void* bytes, uint32_t size, FONT_IMAGE* out);

// The glyph metrics of a character, none when the font has no glyph for it
// ("Glyph not found" is reported when no range holds it).
const FONT_METRICS* font_Glyph(const FONT_IMAGE* font, uint16_t c);
// The kerning adjustment of the pair (previous, c), within -1024..1024;
// 0 when none.
int32_t font_Kerning(const FONT_IMAGE* font, uint16_t previous, uint16_t c);

// The loaded banks (none = not loaded).
extern FONT_IMAGE* font_Banks[FONT_BANKS];
// The prepared text handle of string id s in bank b: font_Cache[b * 582 + s].
struct FONT_HANDLE_PC;
extern FONT_HANDLE_PC* font_Cache[FONT_BANKS * FONT_CACHE_STRINGS];

int font_Load(uint32_t bank);
int font_Free(uint32_t bank);
// The offsets stay offsets; the check in font_Load stands in for the
// fix-up, so this only confirms a loaded bank.
int font_Fixup(uint32_t bank);

// Measures a text (zero-terminated UTF-16, at most maxLength units).
int font_TextExtent(uint32_t bank, const uint16_t* text, uint16_t* width, uint16_t* height,
                    uint16_t* top = nullptr);
int font_TextExtent8(uint32_t bank, const char* text, uint16_t* width, uint16_t* height,
                     uint16_t* top = nullptr);
int font_StringExtent(uint32_t bank, uint32_t id, uint16_t* width, uint16_t* height,
                      uint16_t* top = nullptr);
// Renders a text into one new text handle; *handle none for an empty text.
int font_TextRenderWide(uint32_t bank, const uint16_t* text, FONT_HANDLE_PC** handle);
int font_TextRender(uint32_t bank, uint32_t id, FONT_HANDLE_PC** handle);

// The text draw record shared with the menus' text elements (16 bytes);
// the layout reads x, the alignment (0 left, 1 right, 2 centre) and the bank.
struct FONT_DRAW {
  uint32_t layer;
  int16_t x;
  int16_t y;
  uint16_t alignment;
  uint16_t bank;
  uint32_t reserved;
};
static_assert(sizeof(FONT_DRAW) == 16);

struct FONT_COLOUR {
  uint8_t r, g, b, a;
};
int font_TextDisplay(FONT_HANDLE_PC** handle, const FONT_DRAW* draw, const FONT_COLOUR* colour);
int font_TextDisplayGouraud(FONT_HANDLE_PC** handle, const FONT_DRAW* draw, const FONT_COLOUR* colours);

typedef int (*FONT_DISPLAY_FN)(FONT_HANDLE_PC** handle, const FONT_DRAW* draw, const FONT_COLOUR* colour);
// Prepares the single-character texts of a bank (ids 1..138) for the layout.
int font_CachePrepare(uint32_t bank);
// The string id whose prepared text draws character c; 0 for the blank and
// for characters without one (previousId stands for those, as the layout's
// map says).
uint32_t font_CharacterId(uint16_t c, uint32_t previousId);
int font_TextLayout(FONT_DRAW* draw, const uint16_t* text, const FONT_COLOUR* colour,
                    FONT_DISPLAY_FN display);
int font_StringDraw8(FONT_DRAW* draw, const char* text, const FONT_COLOUR* colour);
int font_StringDraw8Gouraud(FONT_DRAW* draw, const char* text, const FONT_COLOUR* colours);
int font_StringDrawWide(FONT_DRAW* draw, const uint16_t* text, const FONT_COLOUR* colour);
