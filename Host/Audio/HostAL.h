// The OpenAL Soft stage under HostDSound3D.h and HostA3D.h: one loopback
// device whose mix the host mixer pulls and sums into its output, so the
// game, the tools and the tests hear it through the same path
// (hostaudio_Render with the null output).  Test hooks below.
#pragma once

#include <cstdint>

struct HOSTAL_COUNTS {
  int devices;    // open OpenAL devices (0 or 1)
  int sources;    // OpenAL sources alive
  int commits;    // deferred-settings commits and A3D flushes so far
  int failedSets; // settings refused for values that are not finite
  bool hrtf;      // the open device renders with HRTF
};
HOSTAL_COUNTS hostal_Counts();

// A machine without the 3D stage (false: every device creation fails with
// DSERR_NODRIVER); the A3D runtimes present (version 12 or more for 1.2; a
// missing one gives REGDB_E_CLASSNOTREG); the buffer reverb support flags
// the property set reports (-1: what OpenAL has).  Defaults: true, 12,
// true, -1.
void hostal_TestSetMachine(bool available, uint32_t a3dVersion, bool a3d20, int eaxBufferSupport);
// The A3D.DLL version strings (null company: no file).
void hostal_TestSetRuntimeStrings(const char* company, const char* product);
