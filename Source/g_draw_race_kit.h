// What the race display's drawers share: the active view's placement
// (virtual units of the display frame to pixels), boxes with corner
// colours, the prepared strings of the entered screen, single characters
// and the screen's pictures. Drawn on the 2D layer; a string or picture
// the screen lacks draws nothing (it was reported when the screen was
// entered).
#pragma once

#include <cstdint>

#include "PC/Source/Draw/gfx.h"
#include "Source/g_font.h"

namespace hudkit {

// Fixed colours and corner sets (top-left, top-right, bottom-right, bottom-left).
extern const FONT_COLOUR kWhite, kGreen, kRed, kOrange, kGold, kBlue, kGrey;
extern const GFX_COLOUR kDarkLeft[4], kDarkRight[4], kMeterBox[4], kMenuBox[4];

// The active view's frame: left, top, width, height (virtual units).
float Left();
float Top();
float Width();
float Height();
// Virtual position to pixels (the view's position scales) and virtual
// sizes to pixels (its size scales).
float PX(float vx);
float PY(float vy);
float SW(float w);
float SH(float h);
// The display's slide level, and its hiding rule (the network menu, the
// hide key, the display slid out).
float Slide();
bool Hidden();

// A rectangle in pixels; the translucent one unless the first corner is opaque.
int Box(float x, float y, float w, float h, const GFX_COLOUR corners[4], uint32_t layer);
int Fill(float x, float y, float w, float h, GFX_COLOUR c, uint32_t layer);
// A prepared string of the entered screen at a pixel position; 0 for a
// failed draw, 1 also when the screen lacks it.
int String(uint32_t bank, uint32_t id, float x, float y, uint32_t alignment, const FONT_COLOUR& c, uint32_t layer);
// Its width in virtual units (half the font's double-resolution extent).
float StringWidth(uint32_t bank, uint32_t id);
// An 8-bit text laid out at x, aligned.
int Text(float x, float y, uint32_t alignment, uint32_t bank, const char* s, const FONT_COLOUR& c, uint32_t layer);
// A time (1/100 s) in the fixed cells, mode 0 time or 1 difference; the blank time for 240000 in mode 0.
int Time(float x, float y, uint32_t alignment, uint32_t bank, int32_t value, uint32_t mode, const FONT_COLOUR& c,
         uint32_t layer);
// A picture of the entered screen (texture id), flags GFX_TEX_*; false when the screen lacks it.
bool Picture(uint32_t id, float x, float y, float w, float h, uint32_t layer, GFX_COLOUR tint, uint16_t flags = 0);
bool HasPicture(uint32_t id);
// The half width of a character of a bank in virtual units.
float Cell(uint32_t bank, char c);

}  // namespace hudkit
