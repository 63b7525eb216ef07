// The platform sound front end: the game audio's calls to the current
// sound driver, the listener of each frame, and the loaders of the audio
// files (".aut") of a track, a car and the material set.
#pragma once

#include <cstdint>

#include "Host/Common/HostWinTypes.h"

struct AUDIO_NODE;
struct GE_MATRIX;

// Forwarders to pSounder: 1 when the driver returned a positive value, 0
// otherwise and, without a driver, after reporting "pSounder == NULL".  A
// voice count above 255 asks for 255 voices.
int audio_SampleLoadPlatform(AUDIO_NODE* node, uint32_t count, float minDistance, float maxDistance);
int audio_SampleUnloadPlatform(AUDIO_NODE* node);
int audio_PlayPlatform(AUDIO_NODE* node, const float* position);
int audio_StopPlatform(AUDIO_NODE* node);
int audio_IsPlayingPlatform(AUDIO_NODE* node);
int audio_SetPitchPlatform(AUDIO_NODE* node, float pitch);
int audio_SetVolumePlatform(AUDIO_NODE* node, float gain);

// Saves the mixer volumes and starts the driver with the main window.
int audio_InitPlatform();
// Puts the mixer volumes back and closes the driver ("Sound system not
// initiated" without one, still 1).
int audio_ExitPlatform();
// Hands the frame to the driver: the listener is the camera of the first
// game view while the race bit of the audio mode is set, else the identity.
int audio_UpdatePlatform(const float* carPosition, float frameTime, float stepValue, float engineSpeed);
// Distance from the point to the first game view's camera; 0 for none.
float audio_ListenerDistanceGet(const float* position);

// What this front end reads from its neighbours, set by the shell and the
// engine as they start: the main window and the camera frame of the first
// game view (1 when there is one).  Null members: no window, the listener
// at the origin.
struct AUDIO_PLATFORM_HOOKS {
  HWND (*mainWindow)();
  int (*viewCamera)(GE_MATRIX* frame);
};
void audio_SetPlatformHooks(const AUDIO_PLATFORM_HOOKS* hooks);

// Loaders: the whole file (file_Load) or null; a slot that holds an image
// is freed before it is loaded again.  Track identifier: location << 16 |
// track number (locations 1..6, tracks 0..14); car 0..99 into slot 0..7;
// script 1 "data\audio\materials\materials.aut", 2
// "data\audio\audioscripts.bin" (0 has no file).
void* audio_LoadTrackPlatform(uint32_t trackId);
int audio_FreeTrackPlatform();
void* audio_LoadCarPlatform(uint32_t car, uint32_t slot);
int audio_FreeCarPlatform(uint32_t car, uint32_t slot);
void* audio_LoadScriptPlatform(uint32_t script);
int audio_FreeScriptPlatform(uint32_t script);
// The byte count of an image from these loaders (0 for another pointer).
uint32_t audio_ImageSize(const void* image);

// The path of a track's audio file, or false for an unknown location or
// track (after the report).
bool audio_TrackFilePath(uint32_t trackId, char* path, uint32_t size);
