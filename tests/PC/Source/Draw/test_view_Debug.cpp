// The debug-text queue's flush: the font state it sets, the commands it
// runs in order, a last text without its terminator, and the emptying.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "PC/Source/Draw/view_Debug.h"

namespace {

std::vector<std::string> g_calls;

void put(uint32_t value) {
  std::memcpy(gfx_DebugQueue.bytes + gfx_DebugQueue.fill, &value, 4);
  gfx_DebugQueue.fill += 4;
}
void putText(const char* text, bool terminated) {
  const size_t n = std::strlen(text) + (terminated ? 1 : 0);
  std::memcpy(gfx_DebugQueue.bytes + gfx_DebugQueue.fill, text, n);
  gfx_DebugQueue.fill += static_cast<uint32_t>(n);
}

TEST(DebugText, FlushRunsTheQueueWithinItsFillAndEmptiesIt) {
  GFX_DEBUG_FONT font{};
  font.setAlign = [](uint32_t a) { g_calls.push_back("align " + std::to_string(a)); };
  font.setColour = [](uint32_t c) { g_calls.push_back("colour " + std::to_string(c)); };
  font.print = [](int32_t x, int32_t y, const char* t) {
    g_calls.push_back("print " + std::to_string(x) + "," + std::to_string(y) + " " + t);
  };
  gfx_SetDebugFont(&font);
  gfx_DebugQueue.fill = 0;
  put(0), put(10), put(20), putText("fps 60", true);
  put(1), put(0xFF0000);
  put(7);  // unknown: skipped
  put(2), put(3);
  // The byte after the fill is not a terminator; the text must not run on.
  put(0), put(1), put(2), putText("cut", false);
  gfx_DebugQueue.bytes[gfx_DebugQueue.fill] = 'X';
  ASSERT_EQ(gfx_DebugTextFlushPlatform(), 1);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"align 1", "print 10,20 fps 60", "colour 16711680", "align 3"}));
  EXPECT_EQ(gfx_DebugQueue.fill, 0u);
  gfx_SetDebugFont(nullptr);
  EXPECT_EQ(gfx_DebugTextFlushPlatform(), 1);  // no font: nothing to call
}

}  // namespace
