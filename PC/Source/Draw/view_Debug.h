// The per-frame debug-text queue: commands back to back, each a u32 code
// then its arguments: 0 print (i32 x, i32 y, zero-terminated text),
// 1 colour (u32 0xRRGGBB), 2 alignment (u32 1..3). The flush hands them to
// the render device's debug font.
#pragma once

#include <cstdint>

enum { GFX_DEBUG_QUEUE_SIZE = 32768 };

struct GFX_DEBUG_QUEUE {
  uint8_t bytes[GFX_DEBUG_QUEUE_SIZE];
  uint32_t fill;  // bytes in use
};
extern GFX_DEBUG_QUEUE gfx_DebugQueue;

// The debug font's operations; the render device installs them with its
// debug console. Without them (or any one of them) the flush still walks
// and empties the queue.
struct GFX_DEBUG_FONT {
  void (*setProportional)(uint32_t on);
  void (*setSpacing)(float spacing);
  void (*setBlend)(uint32_t blend);
  void (*setAlign)(uint32_t align);
  void (*setColourMode)(uint32_t mode);
  void (*setColourPair)(uint32_t first, uint32_t second);
  void (*setColour)(uint32_t colour);
  void (*print)(int32_t x, int32_t y, const char* text);
};
void gfx_SetDebugFont(const GFX_DEBUG_FONT* font);

// Sets the font's state (proportional, spacing 1.0, blend 2, alignment 1,
// colour mode 1, both colours white), runs the queued commands in order
// within the fill count (a text without its terminator inside the queue
// ends the walk), skips unknown codes' words, and empties the queue.
int gfx_DebugTextFlushPlatform();
