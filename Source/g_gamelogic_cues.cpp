// The finishing comments of the watched cars.
#include "Source/g_gamelogic_cues.h"

#include "Source/g_draw_volume.h"
#include "Source/g_gamelogic.h"
#include "Source/g_gamelogic_services.h"
#include "Source/g_gamelogic_sound.h"
#include "Source/g_main.h"
#include "Source/g_script.h"
#include "Source/g_view.h"

namespace {
// Goes through the cars each frame, asks game_RaceCue for a due comment and plays any sample other
// than 0. Unwatched cars are passed on too, marked as such. Several views on one car still lead to
// a single query and at most one sound.
bool Watched(uint32_t car) {
  const uint32_t views = game_Globals.viewCount < GAME_VIEW_COUNT ? game_Globals.viewCount : uint32_t(GAME_VIEW_COUNT);
  for (uint32_t v = 0; v < views; ++v) {
    const GAME_VIEW* view = game_Globals.views[v];
    if (view && view->camera.followed && view->camera.followed->watchedCar == car) return true;
  }
  return false;
}
}  // namespace

int game_RaceCues() {
  for (uint32_t i = 0; i < game_CarCount && game_Globals.players; ++i) {
    const uint32_t sample = game_RaceCue(&game_Globals.players[i], Watched(i));
    if (sample) game_SfxPlay(0, sample, event_State.volumeTargets[EVENT_VOLUME_SPEECH]);
  }
  return 1;
}
