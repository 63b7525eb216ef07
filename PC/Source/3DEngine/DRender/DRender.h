// The render device: DirectDraw on the chosen device, the display mode with
// its flip chain and z-buffer, the Direct3D device and viewport, the video
// memory left for textures, and presentation by flipping.
//
// One set of state for the process, no locks: every call comes from the
// game's main thread. Not initiated -> drender_Init -> initiated ->
// drender_InitDisplayMode -> display mode active -> drender_ExitDisplayMode
// -> initiated -> drender_Exit -> not initiated. A failed Init or
// InitDisplayMode keeps what it created; ExitDisplayMode and Exit release
// whatever exists, and a new attempt releases the leftovers of a failed one
// first.
//
// All operations return 1 for success and 0 for failure unless noted.
// Failures are reported with "Error!!", the operation's message and the name
// of the result code. Where the player must be told why the display could
// not be set up, the message for the error box is handed to the exit-message
// hook (the platform shell installs it).
#pragma once

#include <cstdint>

#include "Host/Display/HostDisplay.h"

// A screen or a locked surface. In-memory record: pixels is a real pointer.
struct DRENDER_SCREEN {
  uint8_t* pixels;  // first pixel; set only by drender_LockFrontBuffer
  uint32_t width;
  uint32_t height;
  uint32_t pitch;  // bytes from one row to the next
  uint32_t bitsPerPixel;
  uint32_t redBits;  // set bits of each colour mask
  uint32_t greenBits;
  uint32_t blueBits;
  uint32_t alphaBits;
  uint32_t redShift;  // lowest set bit of each mask, 0 for an empty mask
  uint32_t greenShift;
  uint32_t blueShift;
  uint32_t alphaShift;
};

// Display flags of drender_InitDisplayMode.
enum : uint32_t {
  DRENDER_FLAG_ONE_BACKBUFFER = 0x1,
  DRENDER_FLAG_TWO_BACKBUFFERS = 0x2,  // wins over 0x1; neither: no back buffer
  DRENDER_FLAG_16BIT = 0x4,            // exactly 16 bits per pixel; tested before 0x8
  DRENDER_FLAG_TRUECOLOUR = 0x8,       // 24 or more bits per pixel
  DRENDER_FLAG_ZBUFFER = 0x10,
  DRENDER_FLAG_REQUIRE_ZBUFFER = 0x20,     // without 0x10 the call fails at the z-buffer step
  DRENDER_FLAG_DEEP_ZBUFFER = 0x40,        // deeper than 16 bits
  DRENDER_FLAG_STENCIL = 0x80,             // with stencil bits
  DRENDER_FLAG_NONLOCAL_TEXTURES = 0x100,  // texture figure counts all video memory
  DRENDER_DEFAULT_FLAGS = 0x16,
};

// The exit messages handed to the hook (texts stay valid for the program).
extern const char* const DRENDER_EXIT_OUT_OF_VIDEOMEMORY;
extern const char* const DRENDER_EXIT_ZBUFFER;
extern const char* const DRENDER_EXIT_DEFAULT_SETTINGS;
extern const char* const DRENDER_EXIT_DISPLAY_MODE;

// Receives the message for the error box shown after the game ends; none
// installed (the default): the failure is only logged.
void drender_SetExitMessageHook(void (*hook)(const char* message));
// Runs inside drender_Exit before the DirectDraw objects go, for the modules
// that keep device objects of their own (textures, the debug font); none by
// default.
void drender_SetExitHook(void (*hook)());

// 1 when initiated and a display mode is active.
uint32_t drender_Initiated();
// Opens DirectDraw on the hardware device of that index (enumerating first
// when needed). `unused` is not read. Refused while initiated.
uint32_t drender_Init(HWND window, uint32_t deviceIndex, uint32_t unused = 0);
// Sets the mode and builds the display objects. Width or height 0 take the
// device's default mode, flags 0 the default flags 0x16. Refused before
// drender_Init (silently) and while a display mode is active.
uint32_t drender_InitDisplayMode(uint32_t width, uint32_t height, uint32_t flags);
// Releases the display objects and restores the desktop mode; 0 (mode still
// active) when the desktop mode cannot be restored.
uint32_t drender_ExitDisplayMode();
// Releases everything; returns 1.
uint32_t drender_Exit();

// Width, height and flags of the mode set (zeros before the first mode).
uint32_t drender_GetCurrentDisplayMode(uint32_t* modeOut);
// The current mode's screen description, pixels null; 0 for a null out
// pointer or when no mode was set.
uint32_t drender_GetScreen(DRENDER_SCREEN* out);
// The objects, not AddRef'd; 0 with out untouched when the object does not
// exist or out is null.
uint32_t drender_Get3DDevice(IDirect3DDevice3** out);
uint32_t drender_GetDirectDraw(IDirectDraw4** out);
uint32_t drender_GetBackBuffer(IDirectDrawSurface4** out);
// The texture memory figure measured when the mode was set; without a
// display mode out becomes 0 and the result is 0.
uint32_t drender_GetTextureMemory(uint32_t* out);

// Locks the primary surface (restoring it once when lost) and describes it,
// pixels included; it stays locked until drender_UnlockFrontBuffer.
uint32_t drender_LockFrontBuffer(DRENDER_SCREEN* out);
// Unlocks the primary; a surface that was not locked counts as success.
uint32_t drender_UnlockFrontBuffer();
// Colour fill of the front or back buffer: rect (null: whole surface) and a
// raw pixel value in the mode's format.
uint32_t drender_ClearFrontBuffer(RECT* rect, uint32_t colour);
uint32_t drender_ClearBackBuffer(RECT* rect, uint32_t colour);
// Limits drawing to one rectangle of the screen (one view of a split
// screen); a width or height of 0 gives the whole screen. The rectangle is
// cut to the screen; 0 without a display mode or for a rectangle off screen.
uint32_t drender_SetViewRect(uint32_t x, uint32_t y, uint32_t width, uint32_t height);
// Clears the current view rectangle: colour (0xRRGGBB) over the back
// buffer and depth to z (0 nearest, 1 farthest) over the z-buffer, each when
// asked and present. 0 without a display mode or when the device refuses.
uint32_t drender_ClearView(bool target, uint32_t colour, bool depth, float z);
// Shows the back buffer; a lost primary is restored and flipped once more.
uint32_t drender_Flip();
// Free bytes of video memory for textures: local only, or all.
//
// The front-buffer, clear, flip and memory operations used before the
// device is set up log "<operation>: DRender not initiated" and return 0.
uint32_t drender_AvailableLocalTextureMemory(uint32_t* out);
uint32_t drender_AvailableTextureMemory(uint32_t* out);
// Free bytes of local video memory (all surfaces).
uint32_t drender_AvailableLocalVideoMemory(uint32_t* out);
