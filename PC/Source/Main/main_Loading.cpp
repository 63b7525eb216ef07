/*
 * Takes start-up from the open configuration to loaded data in two stages. The first collects the
 * names of devices and languages and turns the stored names into positions in those lists; the
 * second loads the databases, settings, control layouts and engine tables. Both write into
 * game_Globals.prefs, and main_GlobalInit runs them in this order, ending the start-up when either
 * returns 0.
 */
#include "PC/Source/Main/main_Loading.h"

#include <cstdio>

#include "PC/Source/3DEngine/DRender/DRenderEnum.h"
#include "PC/Source/3DEngine/GeoEngine/GeoEngine.h"
#include "PC/Source/Input/_Input.h"
#include "PC/Source/Main/Config.h"
#include "PC/Source/Main/ControlLayout.h"
#include "PC/Source/Main/_Windows_Loader.h"
#include "PC/Source/Main/main_Databases.h"
#include "PC/Source/Main/main_Files.h"
#include "PC/Source/Main/main_Language.h"
#include "PC/Source/Main/main_Settings.h"
#include "PC/Source/Sound/sdr.h"
#include "Source/g_Log.h"
#include "Source/g_main.h"

namespace {

// The -1 for no match becomes 0xFFFFFFFF in the unsigned preference, which is no list position.
uint32_t Choice(const char* name, const char* list) {
  return static_cast<uint32_t>(config_GetEnum(name, list, -1));
}

}  // namespace

int main_EnumerateDevices() {
  PREFS& p = game_Globals.prefs;
  LOG_INFO("Enumerating 3D devices", nullptr, nullptr);
  char* devices = nullptr;
  if (!drender_GetDevices(&devices) || !devices) {
    LOG_CALLED_BY();
    return 0;
  }
  main_DeviceLists.devices3D = devices;
  LOG_INFO("Enumerating sound devices", nullptr, nullptr);
  char* drivers = nullptr;
  if (!sdr_EnumDrivers(&drivers) || !drivers) {
    LOG_CALLED_BY();
    return 0;
  }
  main_DeviceLists.soundDrivers = drivers;
  LOG_INFO("Enumerating installed languages", nullptr, nullptr);
  if (!lang_Enumerate()) {
    LOG_CALLED_BY();
    return 0;
  }
  // Shares the list instead of copying it, so the pointer must not be used after lang_Free.
  main_DeviceLists.languages = lang_NameList;
  p.gfxDevice = Choice("GfxDevice", main_DeviceLists.devices3D);
  p.soundDevice = Choice("SoundDevice", main_DeviceLists.soundDrivers);
  p.language = Choice("Language", main_DeviceLists.languages);
  main_ReadDisplaySettings();
  return 1;
}

int main_LoadDatabases() {
  if (!main_LoadGameDatabases()) {
    LOG_CALLED_BY();
    return 0;
  }
  loader_SetProgress(10);
  loader_SetProgress(20);
  loader_SetProgress(30);
  // Needs the databases, because the game preferences are loaded against their tracks and cars.
  main_LoadSettings();
  loader_SetProgress(40);
  if (!ctrl_LoadAll()) {
    LOG_CALLED_BY();
    return 0;
  }
  loader_SetProgress(60);
  input_ResetRecordingPlatform();
  loader_SetProgress(70);
  if (!ge_Init()) {
    LOG_CALLED_BY();
    return 0;
  }
  loader_SetProgress(95);
  PREFS& p = game_Globals.prefs;
  // Must follow both the settings, which supply the wanted name, and ctrl_LoadAll, which supplies
  // the layouts to search.
  if (!ctrl_Find(p.controlLayout)) {
    const char* name = ctrl_GetDefaultName();
    std::snprintf(p.controlLayout, sizeof p.controlLayout, "%s", name ? name : "");
  }
  loader_SetProgress(100);
  return 1;
}

int main_ApplyTrackGfxFlags() {
  const PREFS& p = game_Globals.prefs;
  const TRACK_INFO* track = main_TrackGet(p.trackIndex);
  // A missing track counts as one with no flags.
  const TRACK_GFX_SWITCHES on = main_TrackGfxSwitches(p.gfxFlags, track ? track->flags : 0, p.atmosphere);
  ge_SetRenderFlag2(on.renderFlag2 ? 1 : 0);
  ge_SetFadeEnable(on.fadeEnable ? 1 : 0);
  ge_SetFogMode(on.fogMode ? 1 : 0);
  return track ? 1 : 0;
}
