// Text rendering, the platform side of the font layer: font files of the
// current language, text handles that each own a small ARGB4444 image,
// glyph coverage ORed into that image (clipped to it), completing a text
// into a texture and displaying it as one 2D primitive.
#pragma once

#include <cstdint>

struct Image;
struct FONT_COLOUR;

struct FONT_HANDLE_PC {
  uint16_t uwTextLength;  // image width in pixels
  uint16_t uwTextHeight;  // image height in rows
  uint16_t padX, padY;    // added to reach the texture size (0 when scaled)
  Image* pImage;
  uint32_t texture;
};

enum { FONT_RENDERED_TEXTS = 16, FONT_PRERENDERED_TEXTS = 300, FONT_MAX_TEXT_PIXELS = 1 << 22 };

// Where a text is displayed: screen pixels; alignment 1 right edge, 2
// centre, anything else left edge.
struct FONT_DISPLAY_PLACEMENT {
  uint32_t layer;
  int16_t x, y;
  uint16_t alignment;
};

// Font number 1..4 of the current language through file_Load.
int font_LoadPlatform(uint32_t number, void** buffer, uint32_t* size);
int font_FreePlatform(void* buffer);
int font_InitPlatform();
int font_ExitPlatform();
int font_ClearPlatform();
// Frees one text handle of the layer and clears *handle; 1 (nothing to do
// for none or a handle the layer does not hold).
int font_TextFreePlatform(FONT_HANDLE_PC** handle);
int font_TextNewPlatform(FONT_HANDLE_PC** out, uint32_t width, uint32_t height, uint32_t pool);
// placement: the glyph's metrics (byte 1 width, byte 3 top row, byte 4
// height); bitmap: its coverage rows, 256 bytes apart.
int font_TextRenderPlatform(FONT_HANDLE_PC* handle, uint32_t x, const uint8_t* placement,
                            const uint8_t* bitmap);
int font_TextCompletePlatform(FONT_HANDLE_PC* handle);
int font_TextDisplayPlatform(FONT_HANDLE_PC* handle, const FONT_DISPLAY_PLACEMENT* place,
                             const FONT_COLOUR* colour);
int font_TextDisplayGouraudPlatform(FONT_HANDLE_PC* handle, const FONT_DISPLAY_PLACEMENT* place,
                                    const FONT_COLOUR* colours);
// The text scale of the active view (1.0 without one).
void font_TextScale(float* x, float* y);
