// Small drawings the menu screens share: a driver's and a car's name, plain
// and gradient numbers (with or without a "%"), and a time in the menus'
// fixed cells. All draw through a text draw record the caller filled and
// take their colours from the menu tables by its colour index.
#pragma once

#include <cstdint>

#include "Source/g_menu.h"

enum : uint32_t {
  DRAW_STRING_DIGIT0 = 1,   // strings 1..10: "0".."9"
  DRAW_STRING_COLON = 11,
  DRAW_STRING_DASH = 12,
  DRAW_STRING_PERCENT = 13,
  DRAW_DRIVER_HUMAN = 230,  // driver ids from here name the players
  DRAW_NUMBER_PLACES = 10,
};

// The name of a driver id: 230 + k is player k's name, smaller ids the
// roster's; other ids draw nothing.
int draw_DriverName(MENU_TEXT_RECORD* record, uint8_t driverId, int highlighted);
// The name of a catalogue byte: catalogue id in the low 6 bits, colour
// variant in the top 2 (variants past the car's count draw nothing).
int draw_CarName(MENU_TEXT_RECORD* record, uint8_t carByte, int highlighted);
// The text of the colour variant of a car byte; none when no record has it.
const char* draw_CarNameText(uint8_t carByte);

// Unsigned numbers from the digit strings of the record's bank; right
// alignment ends the number at x, others start it there. The record's x is
// kept.
int draw_Number(MENU_TEXT_RECORD* record, uint32_t value, int highlighted);
int draw_NumberWithText(MENU_TEXT_RECORD* record, uint32_t value, int highlighted);
int draw_NumberGradient(MENU_TEXT_RECORD* record, uint32_t value, int highlighted);
int draw_NumberGradientWithText(MENU_TEXT_RECORD* record, uint32_t value, int highlighted);
// The digits of a value, most significant first; returns their count.
uint32_t draw_NumberDigitsOf(uint32_t value, uint8_t digits[DRAW_NUMBER_PLACES]);

// MM:SS:HH in fixed cells from x rightwards, always in the highlighted
// colour; 240000 shows dashes. Minutes above 60 are taken modulo 60.
// 1, or 0 after a report when a character fails.
int draw_RaceTimeText(MENU_TEXT_RECORD* record, uint32_t time);
// The eight cells' string ids of a time (digit, digit, colon, ...).
void draw_RaceTimeStrings(uint32_t time, uint32_t ids[8]);

// A rectangle in pixels.
struct DRAW_GRAPH_RECT {
  int16_t x, y;
  uint16_t width, height;
};
// The response curve of an analog control: 101 points of the curve of the
// four curve bytes over the rectangle (full deflection at the right, full
// response at the top) in the strip colour, and with a cross-hair colour
// two lines through the point of the present value (packed input: the
// value, 2^20 = full deflection, shifted left by 10, bit 0 the curve flag).
void draw_AxisCurveGraph(const DRAW_GRAPH_RECT* rect, uint32_t stripColour, const uint32_t* crossColour,
                         uint32_t packedInput, uint8_t a, uint8_t b, uint8_t c, uint8_t d);
