// The sound preferences handed to the race's volume targets.
#include "Source/g_draw_volume.h"

#include "Source/g_main.h"
#include "Source/g_script.h"

void draw_VolumeTargetsSet() {
  const PREFS& p = game_Globals.prefs;
  float* t = event_State.volumeTargets;
  t[EVENT_VOLUME_MUSIC] = p.volumeMusic;
  t[EVENT_VOLUME_CARS] = p.volumeCars;
  t[EVENT_VOLUME_ENVIRONMENT] = p.volumeEnv;
  t[EVENT_VOLUME_SPEECH] = p.volumeSpeech;
}
