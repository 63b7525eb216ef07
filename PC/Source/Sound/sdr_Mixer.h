// The mixer volumes of the wave-out and CD lines: set, saved when the audio
// starts and put back when it stops, and the CD line as the music volume.
#pragma once

#include <cstdint>

// Line kinds: the mixer's source-line component types.
enum : uint32_t {
  SDR_LINE_WAVEOUT = 0x1008,
  SDR_LINE_CD = 0x1005,
};

// Sets every volume control of every source line of the kind on every
// speakers destination of the first mixer device to newPercent (above 100
// counts as 100); *oldPercent gets the percentage the last control had.
// Controls of maximum 0 are skipped.  1, or 0 when there is no device or a
// mixer call (a set included) failed.
int sdr_MixerLineVolume(uint32_t lineKind, uint32_t newPercent, uint32_t* oldPercent);
// Remembers the level of each wave-out and CD control (read without
// changing it); 1, or 0 when a read failed.
int sdr_MixerVolumesSave();
// Puts every remembered control back to its own remembered level.
int sdr_MixerVolumesRestore();
// Sets the CD line to volume × 100 percent (volume clamped to 0..1) and
// returns the previous CD level as 0..1.
float sdr_CDVolumeSet(float volume);

// The percentage rules: a percentage p is the control value max × p / 100
// (rounded down); a value v reads as v × 100 / max rounded up.
uint32_t sdr_MixerPercentToValue(uint32_t percent, uint32_t maximum);
uint32_t sdr_MixerValueToPercent(uint32_t value, uint32_t maximum);
