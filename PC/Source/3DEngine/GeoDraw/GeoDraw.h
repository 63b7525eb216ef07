// Frame drawing: the only module that draws through the Direct3D device.
// A frame runs gd_Flip (shows the previous frame), gd_BeginDraw, the 3D
// pass (gd_Draw3D in a race, gd_Draw3DFrontEnd elsewhere), the 2D lists,
// gd_DrawDebug and gd_EndDraw. Every state the passes set goes through one
// render-state cache and one bound-texture cache, so only changes reach
// the device. Main thread only.
//
// Split screen: gd_SetViews gives the views of a race frame (1, 2 or 4),
// each with its camera and screen rectangle; gd_Draw3D then draws, per
// view, the view's projection (ge_SetViewRect), camera, scissor rectangle,
// frame set-up and 3D pass, and leaves the whole screen as the drawing
// rectangle and the projection for the 2D layer, which is drawn once over
// all views.
#pragma once

#include <cstdint>

#include "PC/Source/3DEngine/GeoEngine/GE_Types.h"

// Frame counters (vertices drawn per group; odd entries the triangles).
enum : uint32_t {
  GD_COUNT_N = 0,      // untextured
  GD_COUNT_A = 2,      // translucent
  GD_COUNT_SKY = 4,
  GD_COUNT_T = 6,      // opaque textured
  GD_COUNT_Z = 8,      // alpha-tested
  GD_COUNT_E = 10,     // shadows, layers, effect quads
  GD_COUNT_W = 12,     // weather sheets
  GD_COUNT_TC = 15,    // texture changes
  GD_COUNTERS = 16,
};

enum : uint32_t { GD_PASS_SWITCHES = 12, GD_MAX_VIEWS = 4 };

void gd_SetFilterMode(uint32_t mode);
uint32_t gd_Get2DFilterMode();
uint32_t gd_Get3DFilterMode();
uint32_t gd_GetFxFilterMode();
// Invalidates every cached state and bound texture (changes nothing on the
// device); the first run also turns every pass switch on.
void gd_ResetRenderStates();
void gd_SetHiddenMode(uint32_t flag);
// The race pass's debug drawing (0 off, the default; nothing in the game
// turns it on): 1 every triangle, effect quad, the rain and the shadows
// outlined over the scene, with the frame counters in a panel at the
// bottom right; 2 the outlines over a grey screen against the z-buffer;
// other values the outlines only.
void gd_SetDebugMode(uint32_t mode);
uint32_t gd_GetDebugMode();

uint32_t gd_BeginDraw();
uint32_t gd_EndDraw();
uint32_t gd_Flip();
uint32_t gd_DrawDebug();

// Inside a scene begun by gd_BeginDraw; 0 refused (no scene, no device).
// The whole screen filled with the colour (alpha 0) by a quad at the far
// depth; with clear z the z-buffer takes that depth too, else depth
// testing and writing are turned off. 0 also when the screen size is not
// known.
uint32_t gd_ClearBack(uint8_t red, uint8_t green, uint8_t blue, uint32_t clearZ);
// The loading bar along the bottom of the screen, filled from the left by
// the fraction (held within 0 to 1); 1 without drawing when the screen
// size is not known.
uint32_t gd_DrawLoadingIndicator(float fraction);

// The 3D passes: 1 drawn (or nothing to draw), 0 refused.
uint32_t gd_Draw3D();
uint32_t gd_Draw3DFrontEnd();
uint32_t gd_DrawHidden();

// One view of a split screen: its camera and its rectangle in pixels.
struct GD_VIEW {
  GE_HANDLE camera;
  uint32_t x, y, width, height;
};
// The views of the race frames from now on; a count of 0 (the default)
// draws the current camera over the whole screen. Counts above 4 and views
// of width or height 0 are refused (0).
uint32_t gd_SetViews(uint32_t count, const GD_VIEW* views);
// The views laid out over a screen: 1 whole, 2 one above the other, 4 in
// quarters; 0 for any other count.
uint32_t gd_LayoutViews(GD_VIEW* out, uint32_t count, uint32_t width, uint32_t height,
                        const GE_HANDLE* cameras);

// Read access for the frame's statistics and the switches.
const uint32_t* gd_GetFrameCounters();
uint32_t* gd_PassSwitches();
