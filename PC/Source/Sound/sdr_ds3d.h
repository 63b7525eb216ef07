// The drivers that hand their voices to DirectSound's 3D buffers: "Direct
// Sound 3D", "Creative Labs EAX" and "Aureal 3D 1.2" (whose runtime is a
// DirectSound device with A3D rendering).  They share the buffers, the
// voice set-up and the frame; a kind record says where they differ.
#pragma once

#include "PC/Source/Sound/sdr_Voices.h"

struct SDR_3D_STATE;

struct SDR_3D_KIND {
  bool bed;            // plays the stereo bed, which ducks the 3D voices
  bool listenerMoves;  // the listener has its velocity; still voices move with it
  bool panNarrows;     // a positional voice's pan scales its sideways offset
  bool eax;            // every voice a 3D buffer; the reverb follows the step value
  bool reportCommit;   // a refused commit is reported
};

class SOUNDER_DS3D_BASE : public SOUNDER_VOICES {
 public:
  explicit SOUNDER_DS3D_BASE(const SDR_3D_KIND& kind);
  ~SOUNDER_DS3D_BASE() override;
  int SoundUpdate(const GE_MATRIX* listener, float frameTime, float stepValue, float engineSpeed,
                  const float* carPosition) override;
  int Load(VOICE* voice) override;
  int Duplicate(VOICE* destination, VOICE* source) override;

  // The bed voices and the duck factor, for tests.
  const VOICE* BedVoice(int side) const;
  float DuckFactor() const;

 protected:
  bool VoiceHasDevice(const VOICE* voice) override;
  bool VoicePlaying(const VOICE* voice) override;
  bool VoiceStopDevice(VOICE* voice) override;
  void VoiceRelease(VOICE* voice) override;
  bool SameKind(const VOICE* a, const VOICE* b) override;
  bool VoiceSetUp(VOICE* voice, float minDistance, float maxDistance) override;
  bool OwnerAtAllocation() override { return true; }

  // The start-up steps the drivers share, each reporting its own failure:
  // the voice manager in automatic mode on a test buffer; the primary
  // buffer (flags 0x11, with the format given unless null) and its
  // listener with factors 1, orientation (0,0,1)/(0,1,0) at rest, deferred;
  // the primary buffer playing; the bed voices loaded.
  bool InitVoiceManager();
  bool InitPrimary(const WAVEFORMATEX* format);
  bool InitListener();
  bool InitPlay();
  void InitBed();
  // Releases the voices, the bed, the listener, the property set, the
  // primary buffer and the device.
  void CloseDevice();

  SDR_3D_STATE* state_;
  const SDR_3D_KIND& kind_;
};

class SOUNDER_DS3D final : public SOUNDER_DS3D_BASE {
 public:
  SOUNDER_DS3D();
  ~SOUNDER_DS3D() override;
  int SoundInit(HWND window) override;
  int SoundClose() override;
};

class SOUNDER_EAX final : public SOUNDER_DS3D_BASE {
 public:
  SOUNDER_EAX();
  ~SOUNDER_EAX() override;
  int SoundInit(HWND window) override;
  int SoundClose() override;
};

class SOUNDER_A12 final : public SOUNDER_DS3D_BASE {
 public:
  SOUNDER_A12();
  ~SOUNDER_A12() override;
  int SoundInit(HWND window) override;
  int SoundClose() override;
};

int sdr_ProbeDS3D();
SOUNDER* sdr_CreateDS3D();
int sdr_ProbeEAX();
SOUNDER* sdr_CreateEAX();
int sdr_ProbeA12();
SOUNDER* sdr_CreateA12();

// The splash values of the A3D runtimes ("SplashScreen", "SplashAudio"
// under HKEY_LOCAL_MACHINE "Software\Aureal\A3D"), switched off while an
// A3D driver runs and put back as they were (a value that did not exist is
// removed again) when it closes, whatever way its start-up ended.
struct SDR_A3D_SPLASH {
  bool saved = false;
  int count = 0;  // the values replaced: "SplashScreen" and, for A3D 1.2, "SplashAudio"
  bool present[2] = {false, false};
  uint32_t value[2] = {0, 0};
};
void sdr_A3dSplashOff(SDR_A3D_SPLASH* splash, bool withAudio);
void sdr_A3dSplashRestore(SDR_A3D_SPLASH* splash);
