/*
 * Moves settings between the configuration store and game_Globals.prefs. Each read marks its group
 * in main_SettingsLoaded, and main_SaveSettings writes marked groups only, so a start-up that
 * fails early does not overwrite stored values with preferences that were never filled. The game
 * group is read and written against main_Databases, so saving has to come before
 * main_FreeDatabases.
 */
#include "PC/Source/Main/main_Settings.h"

#include "PC/Source/Main/Config.h"
#include "PC/Source/Main/main_Databases.h"
#include "PC/Source/Main/main_Files.h"
#include "Source/g_Log.h"
#include "Source/g_main.h"
#include "Source/g_prefs.h"

uint32_t main_SettingsLoaded = 0;
// A name's position is the preference value: 0 for HighColour, 1 for TrueColour. The literal's own
// terminator supplies the empty name that closes the list.
const char main_RenderDepthNames[] = "HighColour\0TrueColour\0";

namespace {

// The range is checked before narrowing: a stored 70000 would otherwise wrap to 4464.
uint16_t Dimension(const char* name, int32_t def) {
  const int32_t v = config_GetInt(name, def);
  // A stored size outside the 16-bit field is no display size: the default.
  return static_cast<uint16_t>(v > 0 && v <= 0xFFFF ? v : def);
}

}  // namespace

float main_FromPercent(int32_t value) { return static_cast<float>(value) * 0.01f; }
// The small addend outweighs float rounding: 29 percent is held as about 0.28999999, which times
// 100 falls just below 29 and would truncate to 28.
int32_t main_ToPercent(float value) { return static_cast<int32_t>(double(value) * 100.0 + 0.00001); }

void main_ReadDisplaySettings() {
  PREFS& p = game_Globals.prefs;
  p.gfxFlags = static_cast<uint32_t>(config_GetInt("GfxFlags", MAIN_GFX_FLAGS_DEFAULT));
  p.displayWidth = Dimension("GfxDisplayWidth", 640);
  p.displayHeight = Dimension("GfxDisplayHeight", 480);
  p.renderDepth = static_cast<uint32_t>(config_GetEnum("GfxRenderDepth", main_RenderDepthNames, 0));
  p.textureScaleObject = main_FromPercent(config_GetInt("GfxTextureScaleObject", 100));
  p.textureScaleWorld = main_FromPercent(config_GetInt("GfxTextureScaleWorld", 100));
  main_SettingsLoaded |= MAIN_GROUP_DISPLAY;
}

int main_LoadSettings() {
  const GAME_DATABASES& db = main_Databases;
  // The code defaults first: a value missing from the store takes the one
  // already set and is stored, so a first start stores the defaults (not
  // zero volumes).
  prefs_Defaults();
  prefs_RegistryLoad(db.tracks, db.trackCount, db.cars, db.carCount);
  PREFS& p = game_Globals.prefs;
  if (main_Files.disk) progress_Load(main_Files.disk, p.fileSavedProgress);
  main_SettingsLoaded |= MAIN_GROUP_GAME;
  return 1;
}

int main_SaveSettings() {
  int ok = 1;
  config_BeginBatch();
  if (main_SettingsLoaded & MAIN_GROUP_DISPLAY) {
    const PREFS& p = game_Globals.prefs;
    ok &= config_SetInt("GfxFlags", static_cast<int32_t>(p.gfxFlags));
    ok &= config_SetInt("GfxDisplayWidth", p.displayWidth);
    ok &= config_SetInt("GfxDisplayHeight", p.displayHeight);
    ok &= config_SetEnum("GfxRenderDepth", main_RenderDepthNames, static_cast<int32_t>(p.renderDepth));
    ok &= config_SetInt("GfxTextureScaleObject", main_ToPercent(p.textureScaleObject));
    ok &= config_SetInt("GfxTextureScaleWorld", main_ToPercent(p.textureScaleWorld));
    // Cleared even when a write failed, so a second save skips the group until it is read again.
    main_SettingsLoaded &= ~MAIN_GROUP_DISPLAY;
  }
  if (main_SettingsLoaded & MAIN_GROUP_GAME) {
    const GAME_DATABASES& db = main_Databases;
    ok &= prefs_RegistrySave(db.tracks, db.trackCount, db.cars, db.carCount);
    main_SettingsLoaded &= ~MAIN_GROUP_GAME;
  }
  if (!config_EndBatch()) ok = 0;
  return ok ? 1 : 0;
}
