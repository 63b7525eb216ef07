// The OpenAL Soft stage under HostDSound3D.h and HostA3D.h: one loopback
// device whose mix the host mixer pulls and sums into its output, so the
// game, the tools and the tests hear it through the same path
// (hostaudio_Render with the null output).  Test hooks below.
#pragma once

#include <cstdint>

struct HOSTAL_COUNTS {
  int devices;    // open OpenAL devices (0 or 1)
  int sources;    // OpenAL sources alive
  int samples;    // sample data alive (shared by a buffer and its duplicates)
  int commits;    // deferred-settings commits and A3D flushes so far
  int failedSets; // settings refused for values that are not finite
  bool hrtf;      // the open device renders with HRTF
  int reverbSets;     // EAX reverb settings accepted so far
  float reverbVolume; // the reverb volume last set
};
HOSTAL_COUNTS hostal_Counts();

// What the stage was last given for a 3D buffer (an IDirectSound3DBuffer:
// the values of the last commit, in the game's axes), an A3D source (an
// IA3dSource, in A3D's axes) or the listener (the last commit or A3D
// setting); gain and pitch as OpenAL has them.  False for another object.
struct HOSTAL_PLACE {
  float position[3], velocity[3];
  float minDistance, maxDistance;
  float gain, pitch;
};
bool hostal_TestBufferPlace(const void* buffer3D, HOSTAL_PLACE* out);
bool hostal_TestSourcePlace(const void* source, HOSTAL_PLACE* out);
void hostal_TestListenerPlace(HOSTAL_PLACE* out);

// A machine without the 3D stage (false: every device creation fails with
// DSERR_NODRIVER); the A3D runtimes present (version 12 or more for 1.2; a
// missing one gives REGDB_E_CLASSNOTREG); the buffer reverb support flags
// the property set reports (-1: what OpenAL has).  Defaults: true, 12,
// true, -1.
void hostal_TestSetMachine(bool available, uint32_t a3dVersion, bool a3d20, int eaxBufferSupport);
// The A3D.DLL version strings (null company: no file).
void hostal_TestSetRuntimeStrings(const char* company, const char* product);
