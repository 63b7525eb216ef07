/*
 * Answers the mixer calls from one in-memory layout of destinations, source lines and controls,
 * and turns control values into the sample and music bus gains of the host mixer. A caller opens
 * the device, asks for line info, uses the line id and control count from it to list the controls,
 * then reads or sets a value by control id. Every id is packed from layout indices, so nothing is
 * looked up in a table. Each change of a value or of the whole layout ends in applyGains, which
 * works out both gains afresh.
 */
#include "Host/Audio/HostMixerLines.h"

#include <cstdio>
#include <cstring>

#include "Host/Audio/HostAudioMixer.h"
#include "Host/Audio/HostAudioTest.h"

namespace {

// The arrays are held by value, so assigning a Layout copies the whole tree. A count of 0 is still
// a device, just one without destinations.
struct Layout {
  int count;  // -1: no device
  HOSTMIXER_TEST_DESTINATION destinations[HOSTMIXER_TEST_MAX];
};

Layout defaultLayout() {
  Layout l{};
  l.count = 1;
  HOSTMIXER_TEST_DESTINATION& d = l.destinations[0];
  d.type = MIXERLINE_COMPONENTTYPE_DST_SPEAKERS;
  d.sourceCount = 2;
  d.sources[0] = {MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT, 1, {{MIXERCONTROL_CONTROLTYPE_VOLUME, 65535, 65535, HOSTMIXER_BUS_SAMPLES}}};
  d.sources[1] = {MIXERLINE_COMPONENTTYPE_SRC_COMPACTDISC, 1, {{MIXERCONTROL_CONTROLTYPE_VOLUME, 65535, 65535, HOSTMIXER_BUS_MUSIC}}};
  return l;
}

// Built on first use and changed in place: controlById hands out pointers into it, and a write
// through them is what later reads see.
Layout& layout() {
  static Layout l = defaultLayout();
  return l;
}

bool gOpen = false;
// Only compared, never dereferenced. It has to be non-null so that a zeroed handle is refused.
HMIXER const kHandle = reinterpret_cast<HMIXER>(uintptr_t(0x4D49));

// Line ids: destination << 8 | (source + 1), 0 in the low byte for the
// destination itself.  Control ids add the control index in bits 16 up.
DWORD lineId(int d, int s) { return DWORD(d) << 8 | DWORD(s + 1); }
// With destination 0, source 1 and control 0 the id is 0x00000002; control 1 of source 0 gives
// 0x00010001.
DWORD controlId(int d, int s, int c) { return DWORD(c) << 16 | lineId(d, s); }

// Unpacks a control id and checks each index against the layout, giving null for one that does not
// exist. Id 0x00010002 splits into d 0, s 1, c 1. A low byte of 0 means the destination itself and
// gives s -1, which is refused because destinations have no controls.
HOSTMIXER_TEST_CONTROL* controlById(DWORD id) {
  Layout& l = layout();
  const int d = (id >> 8) & 0xFF, s = int(id & 0xFF) - 1, c = int(id >> 16);
  if (d >= l.count || s < 0 || s >= l.destinations[d].sourceCount) return nullptr;
  HOSTMIXER_TEST_SOURCE& src = l.destinations[d].sources[s];
  return c < src.controlCount ? &src.controls[c] : nullptr;
}

void applyGains() {
  // Indexed by bus number, so bus values have to stay within 0..2. A bus that no control names
  // keeps its starting gain.
  float gains[3] = {0, 1, 1};
  Layout& l = layout();
  for (int d = 0; d < l.count; ++d)
    for (int s = 0; s < l.destinations[d].sourceCount; ++s)
      for (int c = 0; c < l.destinations[d].sources[s].controlCount; ++c) {
        const HOSTMIXER_TEST_CONTROL& k = l.destinations[d].sources[s].controls[c];
        // A maximum of 0 would divide by zero, so such a control is passed over. When several
        // controls name the same bus, the last one in layout order decides: gains are not
        // multiplied.
        if (k.bus != HOSTMIXER_BUS_NONE && k.maximum)
          gains[k.bus] = static_cast<float>(k.value) / static_cast<float>(k.maximum);
      }
  hostaudio_SetBusGains(gains[HOSTMIXER_BUS_SAMPLES], gains[HOSTMIXER_BUS_MUSIC]);
}

// A negative s describes the destination, otherwise source s of it. The caller has to check both
// indices first, and cbStruct and dwUser are left as they were.
void fillLine(MIXERLINEA* line, int d, int s) {
  const HOSTMIXER_TEST_DESTINATION& dst = layout().destinations[d];
  line->dwDestination = DWORD(d);
  line->dwLineID = s < 0 ? lineId(d, -1) : lineId(d, s);
  line->fdwLine = 1;  // active
  line->cChannels = 2;
  if (s < 0) {
    line->dwSource = 0;
    line->dwComponentType = dst.type;
    line->cConnections = DWORD(dst.sourceCount);
    line->cControls = 0;
  } else {
    line->dwSource = DWORD(s);
    line->dwComponentType = dst.sources[s].type;
    line->cConnections = 0;
    line->cControls = DWORD(dst.sources[s].controlCount);
  }
  const char* name = line->dwComponentType == MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT       ? "Wave"
                     : line->dwComponentType == MIXERLINE_COMPONENTTYPE_SRC_COMPACTDISC ? "CD Audio"
                     : line->dwComponentType == MIXERLINE_COMPONENTTYPE_DST_SPEAKERS    ? "Speakers"
                                                                                        : "Line";
  std::snprintf(line->szShortName, sizeof line->szShortName, "%s", name);
  std::snprintf(line->szName, sizeof line->szName, "%s", name);
}

}  // namespace

// A null list with a count of 0 or more restores the default layout, a negative count removes the
// device, and a count above HOSTMIXER_TEST_MAX is cut to it. An open handle stays open across the
// change.
void hostmixer_TestSetLayout(const HOSTMIXER_TEST_DESTINATION* destinations, int count) {
  Layout l = defaultLayout();
  if (destinations || count < 0) {
    l = Layout{};
    l.count = count < 0 ? -1 : count > HOSTMIXER_TEST_MAX ? HOSTMIXER_TEST_MAX : count;
    for (int d = 0; d < l.count; ++d) l.destinations[d] = destinations[d];
  }
  layout() = l;
  applyGains();
}

// A control that does not exist gives 0, the same as one turned fully down.
DWORD hostmixer_TestControlValue(int destination, int source, int control) {
  const HOSTMIXER_TEST_CONTROL* c = controlById(controlId(destination, source, control));
  return c ? c->value : 0;
}

UINT mixerGetNumDevs() { return layout().count < 0 ? 0 : 1; }

MMRESULT mixerGetDevCapsA(UINT_PTR device, MIXERCAPSA* caps, UINT size) {
  if (device != 0 || mixerGetNumDevs() == 0) return MMSYSERR_BADDEVICEID;
  if (!caps || size < sizeof(MIXERCAPSA)) return MMSYSERR_INVALPARAM;
  *caps = MIXERCAPSA{};
  std::snprintf(caps->szPname, sizeof caps->szPname, "KvollTrenbok mixer");
  caps->cDestinations = DWORD(layout().count);
  return MMSYSERR_NOERROR;
}

// Opening again succeeds and returns the same handle. gOpen is a flag and not a count, so one
// mixerClose ends the use for all openers.
MMRESULT mixerOpen(LPHMIXER mixer, UINT device, DWORD_PTR, DWORD_PTR, DWORD flags) {
  if (!mixer) return MMSYSERR_INVALPARAM;
  if (flags != MIXER_OBJECTF_MIXER) return MMSYSERR_INVALFLAG;
  if (device != 0 || mixerGetNumDevs() == 0) return MMSYSERR_BADDEVICEID;
  gOpen = true;
  *mixer = kHandle;
  return MMSYSERR_NOERROR;
}

MMRESULT mixerClose(HMIXER mixer) {
  if (mixer != kHandle || !gOpen) return MMSYSERR_INVALHANDLE;
  gOpen = false;
  return MMSYSERR_NOERROR;
}

MMRESULT mixerGetLineInfoA(HMIXER mixer, MIXERLINEA* line, DWORD flags) {
  if (mixer != kHandle || !gOpen) return MMSYSERR_INVALHANDLE;
  if (!line || line->cbStruct < sizeof(MIXERLINEA)) return MMSYSERR_INVALPARAM;
  // A dwDestination too large for int turns negative here, so the lower bound check refuses it.
  // With no device the count is -1 and every index fails.
  const int d = int(line->dwDestination);
  if (d < 0 || d >= layout().count) return MIXERR_INVALLINE;
  if (flags == MIXER_GETLINEINFOF_DESTINATION) {
    fillLine(line, d, -1);
    return MMSYSERR_NOERROR;
  }
  if (flags != MIXER_GETLINEINFOF_SOURCE) return MMSYSERR_INVALFLAG;
  const int s = int(line->dwSource);
  if (s < 0 || s >= layout().destinations[d].sourceCount) return MIXERR_INVALLINE;
  fillLine(line, d, s);
  return MMSYSERR_NOERROR;
}

MMRESULT mixerGetLineControlsA(HMIXER mixer, MIXERLINECONTROLSA* controls, DWORD flags) {
  if (mixer != kHandle || !gOpen) return MMSYSERR_INVALHANDLE;
  if (flags != MIXER_GETLINECONTROLSF_ALL) return MMSYSERR_INVALFLAG;
  if (!controls || controls->cbStruct < sizeof(MIXERLINECONTROLSA) || !controls->pamxctrl ||
      controls->cbmxctrl < sizeof(MIXERCONTROLA))
    return MMSYSERR_INVALPARAM;
  const int d = (controls->dwLineID >> 8) & 0xFF, s = int(controls->dwLineID & 0xFF) - 1;
  if (d >= layout().count || s < 0 || s >= layout().destinations[d].sourceCount) return MIXERR_INVALLINE;
  const HOSTMIXER_TEST_SOURCE& src = layout().destinations[d].sources[s];
  // The count must match exactly what mixerGetLineInfoA reported, since the loop below writes that
  // many entries to the caller's array.
  if (controls->cControls != DWORD(src.controlCount)) return MMSYSERR_INVALPARAM;
  for (int c = 0; c < src.controlCount; ++c) {
    MIXERCONTROLA& out = controls->pamxctrl[c];
    out = MIXERCONTROLA{};
    out.cbStruct = sizeof(MIXERCONTROLA);
    out.dwControlID = controlId(d, s, c);
    out.dwControlType = src.controls[c].type;
    out.Bounds.dwMaximum = src.controls[c].maximum;
    // Both ends of the range count as steps: a maximum of 65535 gives 65536. The minimum stays 0
    // from the clearing above.
    out.cSteps = src.controls[c].maximum + 1;
    std::snprintf(out.szShortName, sizeof out.szShortName, "Volume");
    std::snprintf(out.szName, sizeof out.szName, "Volume");
  }
  return MMSYSERR_NOERROR;
}

namespace {
// Shared checks of the get and set calls: handle first, then the shape of the request, then the
// control id. On MMSYSERR_NOERROR, *control is non-null and points into the live layout.
MMRESULT checkDetails(HMIXER mixer, MIXERCONTROLDETAILS* details, HOSTMIXER_TEST_CONTROL** control) {
  if (mixer != kHandle || !gOpen) return MMSYSERR_INVALHANDLE;
  if (!details || details->cbStruct < sizeof(MIXERCONTROLDETAILS) || details->cChannels != 1 ||
      details->cbDetails < sizeof(MIXERCONTROLDETAILS_UNSIGNED) || !details->paDetails)
    return MMSYSERR_INVALPARAM;
  *control = controlById(details->dwControlID);
  return *control ? MMSYSERR_NOERROR : MIXERR_INVALCONTROL;
}
}  // namespace

MMRESULT mixerGetControlDetailsA(HMIXER mixer, MIXERCONTROLDETAILS* details, DWORD flags) {
  HOSTMIXER_TEST_CONTROL* control = nullptr;
  if (flags != MIXER_GETCONTROLDETAILSF_VALUE) return MMSYSERR_INVALFLAG;
  if (MMRESULT r = checkDetails(mixer, details, &control)) return r;
  static_cast<MIXERCONTROLDETAILS_UNSIGNED*>(details->paDetails)->dwValue = control->value;
  return MMSYSERR_NOERROR;
}

MMRESULT mixerSetControlDetails(HMIXER mixer, MIXERCONTROLDETAILS* details, DWORD flags) {
  HOSTMIXER_TEST_CONTROL* control = nullptr;
  if (flags != MIXER_SETCONTROLDETAILSF_VALUE) return MMSYSERR_INVALFLAG;
  if (MMRESULT r = checkDetails(mixer, details, &control)) return r;
  const DWORD v = static_cast<MIXERCONTROLDETAILS_UNSIGNED*>(details->paDetails)->dwValue;
  // A value above the maximum is refused, not clamped, so the old value and gain stay and no gain
  // can exceed 1.
  if (v > control->maximum) return MMSYSERR_INVALPARAM;
  control->value = v;
  applyGains();
  return MMSYSERR_NOERROR;
}
