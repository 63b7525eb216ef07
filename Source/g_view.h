// Views: the screen shows one, two or four race views, each following one
// player's car through its own camera, and the whole-screen main view
// carries what belongs to no single player. The active view's display frame
// is where the display and the menus place their elements: a rectangle of
// the 320 x 240 virtual screen whose margins come from the "HudBorder*"
// preferences and depend on where the view lies in the split screen.
#pragma once

#include <cstdint>

struct CAR;

enum {
  VIEW_RACE_VIEWS = 4,
  VIEW_VIRTUAL_WIDTH = 320,
  VIEW_VIRTUAL_HEIGHT = 240,
  VIEW_PACE_ARROWS = 3
};

// The camera block of a view.
struct CAMERA_STATE {
  uint32_t camera;         // the view's camera handle
  float fieldOfView;       // degrees in use
  CAR* followed;           // the view's player; its watched car is shown
  uint32_t mode;           // the mode the player chose
  uint32_t effectiveMode;  // the mode this tick's update uses
  uint32_t subMode;        // "Spectate": the current view's type, or 11
  uint32_t time;           // clock of the last update (0.1 ms)
  float sway[3];           // smoothed head offset (chase modes: speed blend in [2])
  float previousVelocity[3];
  float wheelAngle;        // smoothed steering-wheel angle
  uint32_t reset;          // 1 when the effective mode or the watched car changed
  uint16_t spectatorView;  // index of the current camera view of the track
};

// One pace-note arrow on display.
struct PACE_NOTE_ARROW {
  int32_t arrow;     // arrow type - 1
  uint32_t expiry;   // 0.1 ms; 0 = free
  float offset;      // virtual units below the frame top
};

struct PACE_NOTE_RING {
  PACE_NOTE_ARROW arrows[VIEW_PACE_ARROWS];
  uint32_t head;
};

struct GAME_VIEW {
  uint32_t number;               // 0 full screen; 1, 2 (two views) or 1..4 (four)
  uint32_t x, y;                 // top-left corner in screen pixels
  uint32_t width, height;        // in screen pixels
  uint32_t targetChangeTick;     // race tick of the last change of the followed car
  CAMERA_STATE camera;
  PACE_NOTE_RING paceNotes;
  float scaleX, scaleY;          // pixels per virtual unit of this view
  float screenScaleX, screenScaleY;  // the whole screen's, in the two-view layout
  // The same rectangle on the display, in device pixels: the 2D rectangle
  // above scaled by the display's size over the "SystemScreen" size. The 3D
  // pass draws the view here.
  uint32_t pixelX, pixelY, pixelWidth, pixelHeight;
};

// The active view's display frame, in virtual units.
struct VIEW_FRAME {
  int32_t left, top, right, bottom;
  int32_t width, height;
};

// The main view, the race views, the active view and its frame. The view
// count is game_Globals.viewCount.
extern GAME_VIEW view_Main;
extern GAME_VIEW view_Race[VIEW_RACE_VIEWS];
extern GAME_VIEW* view_Active;
extern VIEW_FRAME view_Frame;

// Clears the record, sets the scales to 1.0 and lays it out as one full
// screen; the platform layout's result.
int view_Init(GAME_VIEW* view);
// Releases the view on the platform side and clears it. Returns 1.
int view_Clear(GAME_VIEW* view);
// Makes the view active (ending the one active before) and computes its
// display frame. Returns 1.
int view_Activate(GAME_VIEW* view);
// Ends the active view (a warning when there is none). Returns 1.
int view_Deactivate();
// The active view, or none.
GAME_VIEW* view_ActiveGet();
