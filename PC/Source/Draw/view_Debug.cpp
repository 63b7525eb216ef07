// The debug-text queue and its flush.
#include "PC/Source/Draw/view_Debug.h"

#include <cstring>

// Turns the queued bytes into calls on the installed font callbacks. The flush puts the font into
// a fixed state, walks the commands with a bounds-checked word reader and then empties the queue.
// A command cut off by the fill count ends the walk, and what follows it is dropped with the rest.
GFX_DEBUG_QUEUE gfx_DebugQueue;

namespace {

GFX_DEBUG_FONT g_font{};

// On failure neither at nor out changes. The copy is needed because a text of odd length leaves
// the next word off a 4-byte boundary.
bool word(const uint8_t* bytes, uint32_t end, uint32_t* at, uint32_t* out) {
  if (end - *at < 4) return false;
  std::memcpy(out, bytes + *at, 4);
  *at += 4;
  return true;
}

}  // namespace

void gfx_SetDebugFont(const GFX_DEBUG_FONT* font) { g_font = font ? *font : GFX_DEBUG_FONT{}; }

int gfx_DebugTextFlushPlatform() {
  if (g_font.setProportional) g_font.setProportional(1);
  if (g_font.setSpacing) g_font.setSpacing(1.0f);
  if (g_font.setBlend) g_font.setBlend(2);
  if (g_font.setAlign) g_font.setAlign(1);
  if (g_font.setColourMode) g_font.setColourMode(1);
  if (g_font.setColourPair) g_font.setColourPair(0xFFFFFF, 0xFFFFFF);
  const uint8_t* bytes = gfx_DebugQueue.bytes;
  const uint32_t end = gfx_DebugQueue.fill < uint32_t(GFX_DEBUG_QUEUE_SIZE) ? gfx_DebugQueue.fill : uint32_t(GFX_DEBUG_QUEUE_SIZE);
  uint32_t at = 0, code = 0;
  while (word(bytes, end, &at, &code)) {
    uint32_t a = 0, b = 0;
    if (code == 0) {
      if (!word(bytes, end, &at, &a) || !word(bytes, end, &at, &b)) break;
      const void* terminator = std::memchr(bytes + at, 0, end - at);
      if (!terminator) break;  // the text must end inside the queue
      const char* text = reinterpret_cast<const char*>(bytes + at);
      if (g_font.print) g_font.print(static_cast<int32_t>(a), static_cast<int32_t>(b), text);
      // A print at offset 0 with the text "AB" has its text at 12 and its terminator at 14, so the
      // next code is read at 15.
      at = static_cast<uint32_t>(static_cast<const uint8_t*>(terminator) - bytes) + 1;
    } else if (code == 1) {
      if (!word(bytes, end, &at, &a)) break;
      if (g_font.setColour) g_font.setColour(a);
    } else if (code == 2) {
      if (!word(bytes, end, &at, &a)) break;
      if (g_font.setAlign) g_font.setAlign(a);
    }
  }
  gfx_DebugQueue.fill = 0;
  return 1;
}
