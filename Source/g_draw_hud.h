// The race display's layout flags: which elements a race shows, set once
// per race after the grid.
#pragma once

#include <cstdint>

enum : uint32_t {
  HUD_LAYOUT_BASE = 0xE1,
  HUD_LAYOUT_DRIVING_AID = 0x02,  // fewer than two views, not a two-lane track
  HUD_LAYOUT_PROGRESS = 0x04,     // not a two-lane track
  HUD_LAYOUT_LAPS = 0x08,         // more than one lap
  HUD_LAYOUT_POSITION = 0x10      // not a two-lane track, two or more cars racing
};
enum : uint32_t { HUD_TWO_LANE_TRACK = 3 };  // the low 16 bits of the track id

extern uint32_t draw_HudLayout;

uint32_t draw_HudLayoutFlags(uint32_t views, bool twoLane, uint32_t laps, uint32_t racing);
// From the view count, the current track, the first car's laps and the
// cars racing (flags bit 0 clear).
void draw_HudFlagsInit();
