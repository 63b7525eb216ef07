// The cut-scene services of the event logic, over the platform's cut-scene
// data and player.
#include "Source/g_Log.h"
#include "Source/g_eventlogic.h"
#include "Source/g_main.h"

int game_CutSceneDataLoad() {
  const EVENT_PLATFORM& p = event_Platform();
  if (p.cutSceneDataLoad && !p.cutSceneDataLoad()) {
    LOG_CALLED_BY();
    return 0;
  }
  return 1;
}

int game_CutSceneDataFree() {
  const EVENT_PLATFORM& p = event_Platform();
  if (p.cutSceneDataFree && !p.cutSceneDataFree()) {
    LOG_CALLED_BY();
    return 0;
  }
  return 1;
}

int game_CutScenePlay(uint32_t scene, uint32_t mode) {
  const EVENT_PLATFORM& p = event_Platform();
  if (p.cutScenePlay && p.cutScenePlay(scene, mode) < 0) {
    LOG_CALLED_BY();
    return 0;
  }
  return 1;
}
