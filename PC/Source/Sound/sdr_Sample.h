// A voice's sample read by the sample-source rule (a WAV of the language
// package, its raw speech, or a WAV file through file_Load), and the
// DirectSound buffer made from it; every driver reads its samples here.
#pragma once

#include "PC/Source/Sound/sdr.h"
#include "PC/Source/Sound/sdr_Wave.h"

// A sample image and how to give it back.
struct SDR_SAMPLE {
  void* bytes = nullptr;
  uint32_t size = 0;
  bool fromPack = false;
  void* decoded = nullptr;
  SDR_WAVE wave{};  // the format and the data to play
  void release();
};

// Reads the voice's sample and copies its format into the voice; false
// after a report ("Can't read file: ", "No wave file, sample: ", "Can't
// alloc memory for file: "), with nothing left to free.  A sample without
// data is read (wave.size 0); the caller reports it.
bool sdr_ReadSample(VOICE* voice, SDR_SAMPLE* sample);

// Load of the DirectSound drivers: reads the sample into a new static
// buffer of the device with the flags given; 1, or 0 after a report.
int sdr_LoadBuffer(IDirectSound* device, VOICE* voice, DWORD flags);
// Duplicate of the DirectSound drivers: the destination a second buffer on
// the source's data, with its file name and format; 1 or 0.
int sdr_DuplicateBuffer(IDirectSound* device, VOICE* destination, VOICE* source);
