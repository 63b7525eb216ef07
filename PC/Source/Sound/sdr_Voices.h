// The voice algorithms every driver shares (SampleLoad, SampleUnload, Play,
// Stop, IsPlaying and the setters) over the voice table, with the device
// steps left to the driver.
#pragma once

#include "PC/Source/Sound/sdr.h"

class SOUNDER_VOICES : public SOUNDER {
 public:
  int SampleLoad(AUDIO_NODE* node, uint8_t count, float minDistance, float maxDistance) override;
  int SampleUnload(AUDIO_NODE* node) override;
  int Play(AUDIO_NODE* node, const float* position) override;
  int Stop(AUDIO_NODE* node) override;
  int IsPlaying(AUDIO_NODE* node) override;
  int SetVolume(AUDIO_NODE* node, float gain) override;
  int SetPitch(AUDIO_NODE* node, float pitch) override;
  int SetPan(AUDIO_NODE* node, float pan) override;

 protected:
  // The device steps.
  virtual bool VoiceHasDevice(const VOICE* voice) = 0;
  virtual bool VoicePlaying(const VOICE* voice) = 0;
  virtual bool VoiceStopDevice(VOICE* voice) = 0;
  virtual void VoiceRelease(VOICE* voice) = 0;  // stops and releases the device interfaces

  // Frees every voice of every list through VoiceRelease and empties the
  // table.
  void FreeAllVoices();
  // A new voice record for the identifier (path, distances, 3D bit from the
  // node), or null after a report.
  static VOICE* NewVoice(const AUDIO_NODE* node, uint32_t id, float minDistance, float maxDistance);
  // The voice of the node's identifier that the node owns, or null.
  static VOICE* OwnedVoice(AUDIO_NODE* node);
};
