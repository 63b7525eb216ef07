// Test hooks of the host mixer lines: a layout other than the one speakers
// destination with its wave-out and CD lines (several destinations, more
// controls, a control of maximum 0, no device at all), read back.
#pragma once

#include <cstdint>

#include "Host/Audio/HostMixerLines.h"

enum { HOSTMIXER_TEST_MAX = 4 };
enum HOSTMIXER_BUS { HOSTMIXER_BUS_NONE, HOSTMIXER_BUS_SAMPLES, HOSTMIXER_BUS_MUSIC };

struct HOSTMIXER_TEST_CONTROL {
  DWORD type;
  DWORD maximum;
  DWORD value;
  HOSTMIXER_BUS bus;  // the gain this control drives
};
struct HOSTMIXER_TEST_SOURCE {
  DWORD type;
  int controlCount;
  HOSTMIXER_TEST_CONTROL controls[HOSTMIXER_TEST_MAX];
};
struct HOSTMIXER_TEST_DESTINATION {
  DWORD type;
  int sourceCount;
  HOSTMIXER_TEST_SOURCE sources[HOSTMIXER_TEST_MAX];
};

// Replaces the layout (count destinations, up to HOSTMIXER_TEST_MAX; a
// count of -1 means no mixer device).  Null restores the default layout
// with both lines at full volume.
void hostmixer_TestSetLayout(const HOSTMIXER_TEST_DESTINATION* destinations, int count);
// The value of a control of the current layout (0 for none).
DWORD hostmixer_TestControlValue(int destination, int source, int control);
