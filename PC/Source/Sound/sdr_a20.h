// "Aureal 3D 2.0": every voice an A3D source with a position, a velocity,
// a linear gain and a pitch factor; the frame is gathered between the A3D
// object's Clear and Flush; A3D's z axis is the game's negated.
#pragma once

#include "PC/Source/Sound/sdr_Voices.h"

struct SDR_A20_STATE;

class SOUNDER_A20 final : public SOUNDER_VOICES {
 public:
  SOUNDER_A20();
  ~SOUNDER_A20() override;
  int SoundInit(HWND window) override;
  int SoundClose() override;
  int SoundUpdate(const GE_MATRIX* listener, float frameTime, float stepValue, float engineSpeed,
                  const float* carPosition) override;
  int Load(VOICE* voice) override;
  int Duplicate(VOICE* destination, VOICE* source) override;

  // The bed voices, for tests.
  const VOICE* BedVoice(int side) const;

 protected:
  bool VoiceHasDevice(const VOICE* voice) override;
  bool VoicePlaying(const VOICE* voice) override;
  bool VoiceStopDevice(VOICE* voice) override;
  void VoiceRelease(VOICE* voice) override;
  bool SameKind(const VOICE* a, const VOICE* b) override;
  bool VoiceSetUp(VOICE* voice, float minDistance, float maxDistance) override;
  bool OwnerAtAllocation() override { return true; }
  const char* NoDeviceMessage() override { return "pA20Buffer == NULL"; }

 private:
  void Close();
  SDR_A20_STATE* state_;
};

int sdr_ProbeA20();
SOUNDER* sdr_CreateA20();
