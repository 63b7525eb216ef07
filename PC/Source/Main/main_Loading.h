// The start-up loading: the device lists with the stored choices, then the
// databases, settings, control layouts and engine tables, each step
// reporting its share to the launcher's percentage.
#pragma once

// 3D devices, sound drivers and installed languages, the stored
// "GfxDevice", "SoundDevice" and "Language" (-1 when missing or unknown:
// the device setup asks), then the display settings. 1, or 0 when a list
// cannot be had.
int main_EnumerateDevices();
// Cars, tracks and drivers (10, 20, 30 %), the settings (40), the control
// layouts (60), the input recorder (70), the engine tables (95) and the
// menu's control layout (100): the stored "GameControlLayout" when it
// exists, else the default layout, whose name becomes the setting. 0 with a
// trace line at the first step that fails.
int main_LoadDatabases();
// The graphics switches of the current track and light variant to the 3D
// engine: the render flag, distance fade and fog (main_TrackGfxSwitches).
// Without such a track (an empty track database) only the render flag is
// set and fade and fog stay off: 0. Else 1.
int main_ApplyTrackGfxFlags();
