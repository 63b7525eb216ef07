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
  // Drivers with device 3D: whether a voice may share another's data (the
  // same 3D kind); the set-up of a voice once it has its buffer (false
  // after a report: the voice is released and freed); whether a further
  // voice belongs to the node from its allocation on; the report for a
  // voice without its device interface.
  virtual bool SameKind(const VOICE*, const VOICE*) { return true; }
  virtual bool VoiceSetUp(VOICE*, float, float) { return true; }
  virtual bool OwnerAtAllocation() { return false; }
  virtual const char* NoDeviceMessage() { return "pDSBuffer == NULL"; }

  // Frees every voice of every list through VoiceRelease and empties the
  // table.
  void FreeAllVoices();
  // A new voice record for the identifier (path, distances, 3D bit from the
  // node), or null after a report.
  static VOICE* NewVoice(const AUDIO_NODE* node, uint32_t id, float minDistance, float maxDistance);
  // The voice of the node's identifier that the node owns, or null.
  static VOICE* OwnedVoice(AUDIO_NODE* node);
};
