// CD audio: the "cdaudio" device, one track played from its start, and a
// loop thread that plays the track again once its length has passed.
//
// The loop thread polls every 100 ms on a condition variable, so a stop
// request wakes it at once; it measures the track with the game's timer,
// which stands still during the global pause.  A track whose length is not
// known (0) plays once.  Every function belongs to the main thread.
#pragma once

#include <cstdint>

int cd_Open();
int cd_Close();
// Plays the track from its start (to the end of the disc); loop 1 keeps it
// looping.  0 when the device is not open or the play fails.
int cd_PlayTrack(uint32_t track, uint32_t loop);
int cd_Stop();
int cd_IsPlaying();
// The current track while the device plays, else 0.
uint32_t cd_GetPlayingTrack();

// Whether a loop thread runs (for tests and the stop protocol).
bool cd_LoopThreadRunning();
