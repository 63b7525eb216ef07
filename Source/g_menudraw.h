// Menu drawing: the colour tables that elements name their colours by, the
// text, string and picture operations every menu handler shares, and the
// drawing of an element list and of the item panel in screen pixels.
//
// The operations reach the 2D layer through MENUDRAW_HOOKS, so that a test
// can record what a screen draws; the game installs the font and gfx layer.
#pragma once

#include <cstdint>

#include "Source/g_menu.h"

enum : uint32_t {
  MENU_COLOURS = 20,      // single colours 0..19
  MENU_COLOUR_SETS = 9,   // highlighted sets 0..8
  MENU_NORMAL_SETS = 7,   // normal sets 0..6 (7 and 8 have none)
  MENU_COLOUR_DUMMY = 0xFF000064u,
  MENU_LAYERS = 8
};

// The tables (0xAARRGGBB). Indexes outside them fall back to entry 0.
uint32_t menu_ColourNormal(uint32_t index);
uint32_t menu_ColourHighlighted(uint32_t index);
const uint32_t* menu_ColourSetNormal(uint32_t index);       // four corners
const uint32_t* menu_ColourSetHighlighted(uint32_t index);
const uint32_t* menu_ColourSetDummy();
// The shadow colour: highlighted single colour 0.
uint32_t menu_ColourShadow();

// The 2D layer as the menus use it. Positions are screen pixels; colours
// are 0xAARRGGBB; count is 1 (one colour) or 4 (corners).
struct MENUDRAW_HOOKS {
  // The prepared text handle of (record bank, record id) at the record's
  // x, y and alignment on its layer.
  int (*text)(const MENU_TEXT_RECORD* record, const uint32_t* colours, uint32_t count);
  // An 8-bit string laid out from the bank's single-character texts.
  int (*string)(const MENU_TEXT_RECORD* record, const char* text, const uint32_t* colours, uint32_t count);
  int (*stringWide)(const MENU_TEXT_RECORD* record, const uint16_t* text, uint32_t colour);
  // A rectangle of four corner colours; translucent or plain.
  int (*rectangle)(uint32_t layer, int32_t x, int32_t y, int32_t width, int32_t height, const uint32_t colours[4],
                   bool translucent);
  // A textured quad of an image id centred on (x, y), tinted, with the
  // 2D layer's quad flags (mirroring).
  int (*image)(uint32_t id, uint32_t layer, int32_t x, int32_t y, uint32_t width, uint32_t height, uint32_t tint,
               uint32_t quadFlags);
  // A Gouraud line strip of n points (x, y pairs).
  int (*lineStrip)(const float* points, const uint32_t* colours, uint32_t n);
};
void menudraw_HooksSet(const MENUDRAW_HOOKS* hooks);
const MENUDRAW_HOOKS& menudraw_HooksGet();

// The text operations: the record's position, a selected lift of one
// pixel up and left (flag 0x2; none for wide strings), and a shadow (flag
// 0x8) drawn after the text one layer lower at +1, +1 (+2, +2 for wide
// strings) from the record's own position in the shadow colour. The record
// is left as it was found. 1, or 0 after a report.
int menudraw_String(MENU_TEXT_RECORD* record, const char* text, uint32_t colour);
int menudraw_StringWide(MENU_TEXT_RECORD* record, const uint16_t* text, uint32_t colour);
int menudraw_StringGradient(MENU_TEXT_RECORD* record, const char* text, const uint32_t colours[4]);
int menudraw_Text(MENU_TEXT_RECORD* record, uint32_t colour);
int menudraw_TextGradient(MENU_TEXT_RECORD* record, const uint32_t colours[4]);
// A textured quad of the record's size centred on its position.
int menudraw_Image(const MENU_IMAGE_RECORD* record, uint32_t tint, uint32_t quadFlags = 0);

// One element list in screen pixels, slid right by f x 320 x sx with the
// fade level. 1, or 0 after "Unhandled data type found while processing menu".
int menudraw_Elements(const MENU_ELEMENT* list);
// A translucent rectangle in highlighted set 1 on layer 2.
int menudraw_Panel(uint32_t layer, int32_t x, int32_t y, int32_t width, int32_t height);
// Installs menudraw_Elements and the panel rectangle into the menu hooks.
void menudraw_InstallInto(MENU_HOOKS* hooks);
