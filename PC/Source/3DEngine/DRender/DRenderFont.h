// The debug text console: a font of 16 x 16 glyph cells in one texture,
// style setters, a printf-style print at a screen position and the font's
// destroy. Nothing creates a font, so in the running game every setter and
// print returns 0 and draws nothing.
#pragma once

#include <cstdarg>
#include <cstdint>

class IDirectDrawSurface4;
class IDirect3DTexture2;

struct DRenderFont {
  uint32_t alignment;        // 1 left, 2 right, 3 centre
  uint32_t proportional;     // 0 fixed cells, 1 glyph widths
  float spacing;             // glyph pitch factor, 1.0 = cells touch
  uint32_t colourMode;       // 0, 1 one colour; 2 top to bottom; 3 left to right
  uint32_t colour1, colour2; // 0xRRGGBB
  uint32_t blend;            // 0 opaque, 1 additive, 2 alpha
  uint32_t penX, penY;
  float xScale, yScale;
  uint32_t cellWidth, cellHeight;
  uint32_t textureWidth, textureHeight;
  uint8_t glyphWidth[256];
  IDirectDrawSurface4* systemSurface;
  IDirectDrawSurface4* videoSurface;
  IDirect3DTexture2* texture;
};

uint32_t drender_DebugFontSetAlign(uint32_t alignment);
uint32_t drender_DebugFontSetProportional(uint32_t proportional);
uint32_t drender_DebugFontSetSpacing(float spacing);
uint32_t drender_DebugFontSetBlend(uint32_t blend);
uint32_t drender_DebugFontSetColourMode(uint32_t mode);
uint32_t drender_DebugFontSetColour(uint32_t colour);
uint32_t drender_DebugFontSetColourPair(uint32_t colour1, uint32_t colour2);
uint32_t drender_DebugFontSetColourRGB(uint32_t r1, uint32_t g1, uint32_t b1, uint32_t r2,
                                       uint32_t g2, uint32_t b2);
uint32_t drender_DebugPrint(uint32_t x, uint32_t y, const char* format, ...);
uint32_t drender_DebugFormat(const char* format, va_list args);
uint32_t drender_DebugDrawText(const char* text);
void drender_DebugFontDestroy();

// The formatter on a font with its segment drawer: "%s %c %d %f" and
// "%.Nf" / "%.Nd" (one digit N); anything else after "%" gives 0. A
// newline or tab draws the text so far and moves the pen; a segment longer
// than the 1,023 characters of the line buffer is cut.
typedef uint32_t (*DRENDER_TEXT_DRAWER)(DRenderFont* font, const char* text);
uint32_t drender_DebugFormatWith(DRenderFont* font, DRENDER_TEXT_DRAWER draw, const char* format,
                                 va_list args);
