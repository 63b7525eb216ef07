/*
 * Stands in for a sound device by reporting a settable presence and rate; a rate of 0 becomes
 * 44100.
 */
#include "Host/Audio/HostAudioNull.h"

#include "Host/Audio/HostAudioOutput.h"

namespace {
bool gPresent = true;
uint32_t gRate = 44100;
}  // namespace

void hostaudio_NullSetDevice(bool present, uint32_t rate) {
  gPresent = present;
  gRate = rate ? rate : 44100;
}

bool hostaudio_OutputStart(uint32_t* rate) {
  if (!gPresent) return false;
  *rate = gRate;
  return true;
}

void hostaudio_OutputStop() {}
