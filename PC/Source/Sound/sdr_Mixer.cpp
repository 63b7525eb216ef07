/*
 * Reads and sets the Windows mixer volume of the wave-out and CD lines as percentages.
 * walkVolumeControls opens the first mixer device, finds the matching controls and calls a visitor
 * for each; setting, saving and restoring are visitors on that walk. A save has to come before a
 * restore, which writes back only what gSaved holds. The two percentage conversions round in
 * opposite directions, so a percentage that was set reads back unchanged when the control's
 * maximum is at least 100.
 */
#include "PC/Source/Sound/sdr_Mixer.h"

#include <functional>
#include <initializer_list>

#include "Host/Audio/HostMixerLines.h"

// The header spells these values as plain numbers and does not include the mixer API; the build
// stops here if the two ever differ.
static_assert(SDR_LINE_WAVEOUT == MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT, "wave-out line kind");
static_assert(SDR_LINE_CD == MIXERLINE_COMPONENTTYPE_SRC_COMPACTDISC, "CD line kind");

namespace {

enum { kControlsMax = 16, kSavedMax = 32 };

// The level of one control when the audio started.
struct SavedControl {
  // Restoring matches on the line kind and the control identifier together.
  uint32_t lineKind;
  DWORD controlId;
  uint32_t percent;
};
SavedControl gSaved[kSavedMax];
uint32_t gSavedCount = 0;

// Calls visit for every volume control (maximum above 0) of every source
// line of the kind on every speakers destination of device 0; stops with 0
// when visit or a mixer call fails.
int walkVolumeControls(uint32_t lineKind, const std::function<bool(HMIXER, const MIXERCONTROLA&)>& visit) {
  if (mixerGetNumDevs() == 0) return 0;
  MIXERCAPSA caps{};
  if (mixerGetDevCapsA(0, &caps, sizeof caps) != MMSYSERR_NOERROR) return 0;
  HMIXER mixer = nullptr;
  if (mixerOpen(&mixer, 0, 0, 0, MIXER_OBJECTF_MIXER) != MMSYSERR_NOERROR) return 0;
  // Stays 1 when no control matches: finding nothing is a success, and the visitor never runs.
  int ok = 1;
  // A break leaves only the innermost loop, so each loop also tests ok. That way every failure
  // after the open still reaches mixerClose.
  for (DWORD d = 0; d < caps.cDestinations && ok; ++d) {
    MIXERLINEA destination{};
    // The mixer call needs the structure size and the index filled in beforehand; they tell it
    // which line to describe.
    destination.cbStruct = sizeof destination;
    destination.dwDestination = d;
    if (mixerGetLineInfoA(mixer, &destination, MIXER_GETLINEINFOF_DESTINATION) != MMSYSERR_NOERROR) {
      ok = 0;
      break;
    }
    if (destination.dwComponentType != MIXERLINE_COMPONENTTYPE_DST_SPEAKERS) continue;
    for (DWORD s = 0; s < destination.cConnections && ok; ++s) {
      MIXERLINEA source{};
      source.cbStruct = sizeof source;
      source.dwDestination = d;
      source.dwSource = s;
      if (mixerGetLineInfoA(mixer, &source, MIXER_GETLINEINFOF_SOURCE) != MMSYSERR_NOERROR) {
        ok = 0;
        break;
      }
      if (source.dwComponentType != lineKind || source.cControls == 0) continue;
      // The controls go into a fixed array, so a line with more than 16 fails the walk before
      // anything is written.
      if (source.cControls > kControlsMax) {
        ok = 0;
        break;
      }
      MIXERCONTROLA controls[kControlsMax]{};
      MIXERLINECONTROLSA list{sizeof list, source.dwLineID, 0, source.cControls, sizeof(MIXERCONTROLA), controls};
      if (mixerGetLineControlsA(mixer, &list, MIXER_GETLINECONTROLSF_ALL) != MMSYSERR_NOERROR) {
        ok = 0;
        break;
      }
      for (DWORD c = 0; c < source.cControls && ok; ++c) {
        // A control without a range cannot be read as a percentage.
        if (controls[c].dwControlType != MIXERCONTROL_CONTROLTYPE_VOLUME || controls[c].Bounds.dwMaximum == 0)
          continue;
        ok = visit(mixer, controls[c]) ? 1 : 0;
      }
    }
  }
  mixerClose(mixer);
  return ok;
}

bool readControl(HMIXER mixer, const MIXERCONTROLA& control, uint32_t* percent) {
  MIXERCONTROLDETAILS_UNSIGNED value{};
  // A channel count of 1 handles the control as uniform, with one value for all its channels.
  MIXERCONTROLDETAILS details{sizeof details, control.dwControlID, 1, 0, sizeof value, &value};
  if (mixerGetControlDetailsA(mixer, &details, MIXER_GETCONTROLDETAILSF_VALUE) != MMSYSERR_NOERROR) return false;
  *percent = sdr_MixerValueToPercent(value.dwValue, control.Bounds.dwMaximum);
  return true;
}

bool writeControl(HMIXER mixer, const MIXERCONTROLA& control, uint32_t percent) {
  // The percentage is scaled to this control's own maximum, so one percentage suits controls of
  // different ranges.
  MIXERCONTROLDETAILS_UNSIGNED value{sdr_MixerPercentToValue(percent, control.Bounds.dwMaximum)};
  MIXERCONTROLDETAILS details{sizeof details, control.dwControlID, 1, 0, sizeof value, &value};
  return mixerSetControlDetails(mixer, &details, MIXER_SETCONTROLDETAILSF_VALUE) == MMSYSERR_NOERROR;
}

}  // namespace

uint32_t sdr_MixerPercentToValue(uint32_t percent, uint32_t maximum) {
  if (percent > 100) percent = 100;
  // The product is formed in 64 bits because a maximum above 42949672 times 100 would overflow 32.
  // Example: 50 percent of 65535 gives 32767.
  return static_cast<uint32_t>(uint64_t(maximum) * percent / 100);
}

uint32_t sdr_MixerValueToPercent(uint32_t value, uint32_t maximum) {
  if (maximum == 0) return 0;
  // Adding maximum - 1 rounds the division up: 32767 of 65535 is just under 50 and reads as 50. A
  // value above the maximum is held to 100.
  const uint64_t p = (uint64_t(value) * 100 + maximum - 1) / maximum;
  return p > 100 ? 100 : static_cast<uint32_t>(p);
}

int sdr_MixerLineVolume(uint32_t lineKind, uint32_t newPercent, uint32_t* oldPercent) {
  if (newPercent > 100) newPercent = 100;
  return walkVolumeControls(lineKind, [&](HMIXER mixer, const MIXERCONTROLA& control) {
    uint32_t old = 0;
    // The old level is read before the write. A failed read leaves this control alone and ends the
    // walk, while controls already visited keep the new level.
    if (!readControl(mixer, control, &old)) return false;
    if (oldPercent) *oldPercent = old;
    return writeControl(mixer, control, newPercent);
  });
}

int sdr_MixerVolumesSave() {
  // Each save replaces the one before it, so a save made after the volumes were changed would
  // remember the changed levels.
  gSavedCount = 0;
  int ok = 1;
  for (uint32_t kind : {uint32_t(SDR_LINE_WAVEOUT), uint32_t(SDR_LINE_CD)}) {
    // The walk stands on the right of &=, so the CD line is still visited when the wave-out line
    // failed.
    ok &= walkVolumeControls(kind, [&](HMIXER mixer, const MIXERCONTROLA& control) {
      uint32_t percent = 0;
      if (!readControl(mixer, control, &percent)) return false;
      // Once the table is full, further controls are not remembered and the save still counts as
      // good.
      if (gSavedCount < kSavedMax) gSaved[gSavedCount++] = {kind, control.dwControlID, percent};
      return true;
    });
  }
  return ok;
}

int sdr_MixerVolumesRestore() {
  int ok = 1;
  for (uint32_t kind : {uint32_t(SDR_LINE_WAVEOUT), uint32_t(SDR_LINE_CD)}) {
    ok &= walkVolumeControls(kind, [&](HMIXER mixer, const MIXERCONTROLA& control) {
      // A control without a saved entry is left as it is and counts as a success.
      for (uint32_t i = 0; i < gSavedCount; ++i)
        if (gSaved[i].lineKind == kind && gSaved[i].controlId == control.dwControlID)
          return writeControl(mixer, control, gSaved[i].percent);
      return true;
    });
  }
  return ok;
}

float sdr_CDVolumeSet(float volume) {
  // Clamping comes before the cast, since converting NaN or a negative number to an unsigned
  // integer is undefined.
  if (!(volume > 0.0f)) volume = 0.0f;  // NaN too
  if (volume > 1.0f) volume = 1.0f;
  // Keeps its 0 when no CD control is reached, and the function then returns 0.
  uint32_t old = 0;
  sdr_MixerLineVolume(SDR_LINE_CD, static_cast<uint32_t>(volume * 100.0f), &old);
  return static_cast<float>(old) * 0.01f;
}
