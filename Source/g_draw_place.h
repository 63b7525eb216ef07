// Where the race display's elements go: each element is given in virtual
// units (320 x 240 of the view) as a point of the active view's display
// frame plus an offset, the point of the element that sits there, its size
// and the direction it slides out in as the display slide goes to 1. The
// table also says in which race modes and view layouts an element shows.
#pragma once

#include <cstdint>

struct GAME_VIEW;
struct VIEW_FRAME;

enum : uint32_t {
  DRAW_ELEMENT_ANALOG_METER = 0,
  DRAW_ELEMENT_DIGITAL_METER,
  DRAW_ELEMENT_TIMES_PANEL,
  DRAW_ELEMENT_WRONG_WAY,
  DRAW_ELEMENT_DRIVING_AID,
  DRAW_ELEMENT_LAP_BOX,
  DRAW_ELEMENT_POSITION_BOX,
  DRAW_ELEMENT_DEADLINE_BOX,
  DRAW_ELEMENT_START_LIGHT,
  DRAW_ELEMENT_FINISH_BANNER,
  DRAW_ELEMENT_DEMO_CAPTION,
  DRAW_ELEMENT_CAMERA_ICON,
  DRAW_ELEMENT_COUNT
};

// Race modes (RACE_MODE_*) and view counts as bits of the masks.
enum : uint32_t {
  DRAW_IN_NORMAL = 1u << 0,
  DRAW_IN_PLAYBACK = 1u << 1,
  DRAW_IN_DEMO = 1u << 2,
  DRAW_WITH_1_VIEW = 1u << 1,
  DRAW_WITH_2_VIEWS = 1u << 2,
  DRAW_WITH_4_VIEWS = 1u << 4,
  DRAW_WITH_ANY_VIEWS = DRAW_WITH_1_VIEW | DRAW_WITH_2_VIEWS | DRAW_WITH_4_VIEWS
};

struct DRAW_ELEMENT_PLACE {
  const char* name;
  float anchorX, anchorY;  // point of the frame: fractions of its width and height from left, top
  float offsetX, offsetY;  // virtual units from that point
  float originX, originY;  // point of the element placed there: 0 left/top, 0.5 centre, 1 right/bottom
  float slideX, slideY;    // virtual units moved at slide level 1
  float width, height;     // virtual units; 0 takes the content size the drawer passes
  uint32_t layer;
  uint32_t modes;  // DRAW_IN_*
  uint32_t views;  // DRAW_WITH_*
};
extern const DRAW_ELEMENT_PLACE draw_Elements[DRAW_ELEMENT_COUNT];

// An element's rectangle in screen pixels: top-left corner and size.
struct DRAW_RECT {
  int32_t x, y, width, height;
};

// Places e in view and frame at slide level slide: the corner through the
// view's position scales (x + trunc(v * scale)), the size through its size
// scales (trunc(w * screen scale)). content sizes stand for a zero width or
// height of the record. 0 with a report, out untouched, for a missing
// argument, a slide outside 0..1, a frame point outside the frame, a
// negative or not finite size or offset.
int draw_Place(const GAME_VIEW* view, const VIEW_FRAME* frame, const DRAW_ELEMENT_PLACE* e, float slide,
               float contentWidth, float contentHeight, DRAW_RECT* out);
// The element of the table in the active view's frame at the display's
// slide level; 0 with a report for an unknown element or no active view.
int draw_ElementPlace(uint32_t element, float contentWidth, float contentHeight, DRAW_RECT* out);
// Whether the element shows in a race mode with a view count (1, 2 or 4).
bool draw_ElementShown(uint32_t element, uint32_t raceMode, uint32_t viewCount);
