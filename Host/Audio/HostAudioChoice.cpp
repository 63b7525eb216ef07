// Both outputs in one program: their start and stop are built here under
// their own names (see cmake/areas/host_audio.cmake) and chosen at run time.
#include "Host/Audio/HostAudioChoice.h"

#include <cstdint>

#include "Host/Audio/HostAudioNull.h"

bool hostaudio_SdlOutputStart(uint32_t* rate);
void hostaudio_SdlOutputStop();
bool hostaudio_NullOutputStart(uint32_t* rate);
void hostaudio_NullOutputStop();
void hostaudio_NullChoiceSetDevice(bool present, uint32_t rate);

namespace {
bool gUseDevice = false;   // chosen
bool gSdlOpen = false;  // the SDL2 device is open
}  // namespace

void hostaudio_UseDevice(bool device) { gUseDevice = device; }

void hostaudio_NullSetDevice(bool present, uint32_t rate) {
  gUseDevice = false;
  hostaudio_NullChoiceSetDevice(present, rate);
}

bool hostaudio_OutputStart(uint32_t* rate) {
  if (!gUseDevice) return hostaudio_NullOutputStart(rate);
  gSdlOpen = hostaudio_SdlOutputStart(rate);
  return gSdlOpen;
}

void hostaudio_OutputStop() {
  if (gSdlOpen) hostaudio_SdlOutputStop();
  gSdlOpen = false;
  hostaudio_NullOutputStop();
}

// The two outputs under their own names.
#define hostaudio_OutputStart hostaudio_SdlOutputStart
#define hostaudio_OutputStop hostaudio_SdlOutputStop
#include "Host/Audio/HostAudioSdl.cpp"  // NOLINT(bugprone-suspicious-include)
#undef hostaudio_OutputStart
#undef hostaudio_OutputStop
#define hostaudio_OutputStart hostaudio_NullOutputStart
#define hostaudio_OutputStop hostaudio_NullOutputStop
#define hostaudio_NullSetDevice hostaudio_NullChoiceSetDevice
#include "Host/Audio/HostAudioNull.cpp"  // NOLINT(bugprone-suspicious-include)
