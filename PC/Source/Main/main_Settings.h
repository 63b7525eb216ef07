// The settings of the platform shell: the display group, read with the
// device lists and written at shut-down, and the game group of the
// preferences, each written back only when it was read.
#pragma once

#include <cstdint>

// Groups read so far (MAIN_GROUP_*); a save writes and clears each one set.
enum : uint32_t { MAIN_GROUP_DISPLAY = 0x1, MAIN_GROUP_GAME = 0x2 };
extern uint32_t main_SettingsLoaded;

// "GfxFlags" 0x53FF, "GfxDisplayWidth" 640, "GfxDisplayHeight" 480,
// "GfxRenderDepth" "HighColour", "GfxTextureScaleObject" and
// "GfxTextureScaleWorld" 100 (percent) into the preferences; sets the
// display group bit.
void main_ReadDisplaySettings();
// The game group (against the loaded databases), then the progress file.
// Sets the game group bit. 1.
int main_LoadSettings();
// Writes the groups that were read. 1, or 0 when a write failed (the other
// values are still written).
int main_SaveSettings();

// Default "GfxFlags": fade, fog, scene, render flag 2, low-depth textures,
// palettised textures, mipmaps, triple buffering off, movies on.
enum : uint32_t { MAIN_GFX_FLAGS_DEFAULT = 0x53FF };
// The list of "GfxRenderDepth" names.
extern const char main_RenderDepthNames[];
// Percent integer to a factor and back: v × 0.01; f × 100 + 0.00001
// truncated toward zero.
float main_FromPercent(int32_t value);
int32_t main_ToPercent(float value);
