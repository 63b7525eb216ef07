// Race display layout flags.
#include "Source/g_draw_hud.h"

#include "PC/Source/Main/main_Databases.h"
#include "Source/g_gamelogic.h"
#include "Source/g_main.h"

// Works out once per race which elements the display shows. draw_HudFlagsInit gathers the facts
// from the game's globals and stores the result here; draw_HudLayoutFlags only combines them and
// touches no globals.
uint32_t draw_HudLayout = HUD_LAYOUT_BASE;

uint32_t draw_HudLayoutFlags(uint32_t views, bool twoLane, uint32_t laps, uint32_t racing) {
  uint32_t f = HUD_LAYOUT_BASE;
  if (views < 2 && !twoLane) f |= HUD_LAYOUT_DRIVING_AID;
  if (!twoLane) f |= HUD_LAYOUT_PROGRESS;
  if (laps > 1) f |= HUD_LAYOUT_LAPS;
  if (!twoLane && racing >= 2) f |= HUD_LAYOUT_POSITION;
  return f;
}

void draw_HudFlagsInit() {
  const uint32_t index = game_Globals.prefs.trackIndex;
  // The index is checked first, so an out-of-range track counts as not two-lane instead of reading
  // past the array.
  const bool twoLane = index < main_Databases.trackCount &&
                       track_Number(&main_Databases.tracks[index]) == HUD_TWO_LANE_TRACK;
  uint32_t racing = 0;
  for (uint32_t i = 0; i < game_CarCount && game_Globals.players; ++i)
    if (!(game_Globals.players[i].flags & 1u)) ++racing;
  // Without cars one lap is assumed, which leaves the lap element off.
  const uint32_t laps = game_CarCount && game_Globals.players ? game_Globals.players[0].progress.laps : 1;
  draw_HudLayout = draw_HudLayoutFlags(game_Globals.viewCount, twoLane, laps, racing);
}
