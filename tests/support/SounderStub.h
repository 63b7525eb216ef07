// A sound driver for tests to override: every operation does nothing and
// succeeds.
#pragma once

#include "PC/Source/Sound/sdr.h"

// Each override ignores its arguments and returns 1, so a test derives from this class and
// replaces just the calls it wants to observe. No state is kept: IsPlaying answers 1 before any
// Play and after Stop, so a test that waits for a sound to end must override it.
class SOUNDER_STUB : public SOUNDER {
 public:
  int SoundInit(HWND) override { return 1; }
  int SoundClose() override { return 1; }
  int SoundUpdate(const GE_MATRIX*, float, float, float, const float*) override { return 1; }
  int Load(VOICE*) override { return 1; }
  int Duplicate(VOICE*, VOICE*) override { return 1; }
  int SampleLoad(AUDIO_NODE*, uint8_t, float, float) override { return 1; }
  int SampleUnload(AUDIO_NODE*) override { return 1; }
  int Play(AUDIO_NODE*, const float*) override { return 1; }
  int Stop(AUDIO_NODE*) override { return 1; }
  int IsPlaying(AUDIO_NODE*) override { return 1; }
  int SetVolume(AUDIO_NODE*, float) override { return 1; }
  int SetPitch(AUDIO_NODE*, float) override { return 1; }
  int SetPan(AUDIO_NODE*, float) override { return 1; }
};
