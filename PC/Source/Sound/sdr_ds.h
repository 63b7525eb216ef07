// The "Direct Sound" driver: every voice an ordinary sound buffer with
// volume, pan and frequency, the 3D effects worked out here once per frame
// (distance, side, front and below shading, Doppler), and the stereo bed
// of the race.
#pragma once

#include "PC/Source/Sound/sdr_Voices.h"

struct SDR_DS_STATE;

class SOUNDER_DS final : public SOUNDER_VOICES {
 public:
  SOUNDER_DS();
  ~SOUNDER_DS() override;
  int SoundInit(HWND window) override;
  int SoundClose() override;
  int SoundUpdate(const GE_MATRIX* listener, float frameTime, float stepValue, float engineSpeed,
                  const float* carPosition) override;
  int Load(VOICE* voice) override;
  int Duplicate(VOICE* destination, VOICE* source) override;

  // The bed voices and the duck factor, for tests and the tool.
  const VOICE* BedVoice(int side) const;
  float DuckFactor() const;

 protected:
  bool VoiceHasDevice(const VOICE* voice) override;
  bool VoicePlaying(const VOICE* voice) override;
  bool VoiceStopDevice(VOICE* voice) override;
  void VoiceRelease(VOICE* voice) override;

 private:
  SDR_DS_STATE* state_;
};

int sdr_ProbeDS();
SOUNDER* sdr_CreateDS();

// The buffer values of one voice: volume in hundredths of a decibel
// (1000·log2 gain, -10000..0), pan (sign(P)·-1000·log2(1 - |P|),
// -10000..10000, |P| held to 1) and frequency (100..100000 Hz); a gain,
// pan or frequency that is not a finite number gives silence, centre and
// 100 Hz.
struct SDR_DS_OUTPUT {
  int32_t volume;
  int32_t pan;
  uint32_t frequency;
};
SDR_DS_OUTPUT sdr_DsOutput(float gain, float pan, float frequency);
