// The null output of the host mixer (library host_audio_null): no device
// and no thread.  Tests pull the mix with hostaudio_Render
// (HostAudioMixer.h) and check the samples.
#pragma once

#include <cstdint>

// Whether the output "starts" (default true) and the mix rate it reports
// (default 44100); a test of a machine without sound sets present false.
void hostaudio_NullSetDevice(bool present, uint32_t rate);
