/*
 * Turns a voice's sample file into a DirectSound buffer. sdr_ReadSample chooses the source, loads
 * the whole file and leaves the format and the playable data in an SDR_SAMPLE; sdr_LoadBuffer
 * copies that data into a new buffer and then releases the image. The SDR_SAMPLE owns its memory
 * until release(), so the copy has to come first. sdr_DuplicateBuffer reads no file and makes a
 * second buffer from one already loaded.
 */
#include "PC/Source/Sound/sdr_Sample.h"

#include <cstring>

#include "PC/Source/Basic/ZPK310_PakFileHandler.h"
#include "PC/Source/Main/main_Files.h"
#include "PC/Source/Sound/adpcm.h"
#include "Source/g_Log.h"
#include "Source/g_Memory.h"
#include "Source/g_String.h"

namespace {

// Has the same shape as file_Load, so either can serve as the SAMPLE_LOADER. Without a language
// package it returns null, which loadImage reports as a file that can't be read.
void* packLoad(const char* name, uint32_t* size) {
  *size = 0;
  return main_Files.languagePack ? main_Files.languagePack->LoadFile(name, size) : nullptr;
}

}  // namespace

void SDR_SAMPLE::release() {
  // The image must go back to whichever side allocated it, and fromPack records which. The
  // pointers are cleared at the end, so a second call does nothing.
  if (bytes) {
    if (fromPack && main_Files.languagePack)
      main_Files.languagePack->FreeFile(bytes);
    else if (!fromPack)
      file_Free(bytes);
  }
  if (decoded) mem_Free(decoded);
  bytes = decoded = nullptr;
}

namespace {

typedef void* (*SAMPLE_LOADER)(const char* name, uint32_t* size);

// Reads the voice's file whole through the loader.
bool loadImage(VOICE* voice, SDR_SAMPLE* sample, SAMPLE_LOADER load, bool fromPack) {
  // Set together with the load so that release() picks the matching way to free the bytes.
  sample->fromPack = fromPack;
  sample->bytes = load(voice->fileName, &sample->size);
  if (sample->bytes) return true;
  LOG_ERROR("Can't read file: ", voice->fileName, nullptr);
  return false;
}

// A WAV image read through the loader (the language package's or the
// disk's) and parsed.
bool readWave(VOICE* voice, SDR_SAMPLE* sample, SAMPLE_LOADER load, bool fromPack) {
  if (!loadImage(voice, sample, load, fromPack)) return false;
  if (!sdr_WaveParse(sample->bytes, sample->size, &sample->wave)) {
    LOG_ERROR("No wave file, sample: ", voice->fileName, nullptr);
    sample->release();
    return false;
  }
  // The voice keeps its own copy, because sdr_LoadBuffer describes the buffer through
  // voice->format.
  voice->format = sample->wave.format;
  return true;
}

// Raw IMA ADPCM speech of the language package, decoded to 16-bit PCM.
bool readSpeech(VOICE* voice, SDR_SAMPLE* sample) {
  if (!loadImage(voice, sample, packLoad, true)) return false;
  // Each source byte holds two 4-bit codes, and each code becomes a 16-bit sample, hence four
  // bytes for one: 1000 bytes need 4000. The one byte more keeps the request above zero for an
  // empty file.
  if (sample->size > ADPCM_SOURCE_MAX || !(sample->decoded = mem_Alloc(nullptr, sample->size * 4u + 1u, 16))) {
    LOG_ERROR("Can't alloc memory for file: ", voice->fileName, nullptr);
    sample->release();
    return false;
  }
  sample->wave.data = static_cast<const uint8_t*>(sample->decoded);
  sample->wave.size = adpcm_Decode(static_cast<const uint8_t*>(sample->bytes), sample->size,
                                   static_cast<uint8_t*>(sample->decoded));
  // Raw speech carries no header, so the format is stated here: one channel of 16 bits, 2 bytes
  // per sample frame and so ADPCM_RATE * 2 bytes per second.
  sample->wave.format = WAVEFORMATEX{WAVE_FORMAT_PCM, 1, ADPCM_RATE, ADPCM_RATE * 2, 2, 16, 0};
  voice->format = sample->wave.format;
  return true;
}

}  // namespace

bool sdr_ReadSample(VOICE* voice, SDR_SAMPLE* sample) {
  *sample = SDR_SAMPLE{};
  // The sample was just overwritten without freeing, so a caller reusing one must release it
  // first.
  switch (sdr_SampleSource(voice)) {
    case SDR_SOURCE_PACK_WAV:
      return readWave(voice, sample, packLoad, true);
    case SDR_SOURCE_PACK_SPEECH:
      return readSpeech(voice, sample);
    case SDR_SOURCE_DISK_WAV:
      break;
  }
  return readWave(voice, sample, file_Load, false);
}

int sdr_LoadBuffer(IDirectSound* device, VOICE* voice, DWORD flags) {
  if (!voice) return 0;
  SDR_SAMPLE sample;
  if (!sdr_ReadSample(voice, &sample)) return 0;
  const SDR_WAVE& wave = sample.wave;
  // Tested before the buffer is created, so that the report names the empty sample and not a
  // failed creation.
  if (wave.size == 0) {
    LOG_ERROR("No wave data in sample: ", voice->fileName, nullptr);
    sample.release();
    return 0;
  }
  DSBUFFERDESC desc{sizeof(DSBUFFERDESC), flags, wave.size, 0, &voice->format};
  IDirectSoundBuffer* buffer = nullptr;
  // A null device takes the same path as a failed creation. From here on each failure releases
  // what has been made so far, and voice->buffer is set only at the very end.
  if (!device || device->CreateSoundBuffer(&desc, &buffer, nullptr) != DS_OK) {
    LOG_ERROR("Can't create sound buffer, sample: ", voice->fileName, nullptr);
    sample.release();
    return 0;
  }
  void* bytes = nullptr;
  DWORD count = 0;
  // The lock starts at 0 and covers the whole buffer, so it cannot wrap and needs no second
  // region.
  if (buffer->Lock(0, wave.size, &bytes, &count, nullptr, nullptr, 0) != DS_OK || !bytes) {
    LOG_ERROR("Can't lock sound buffer to sample: ", voice->fileName, nullptr);
    buffer->Release();
    sample.release();
    return 0;
  }
  std::memcpy(bytes, wave.data, count);
  if (buffer->Unlock(bytes, count, nullptr, 0) != DS_OK) {
    LOG_ERROR("Can't unlock sound buffer to sample: ", voice->fileName, nullptr);
    buffer->Release();
    sample.release();
    return 0;
  }
  sample.release();
  voice->buffer = buffer;
  return 1;
}

int sdr_DuplicateBuffer(IDirectSound* device, VOICE* destination, VOICE* source) {
  if (!destination || !source) return 0;
  // The name is copied before anything can fail, so a caller can still fall back to loading the
  // destination from its file.
  string_CopyN(destination->fileName, source->fileName, SDR_PATH_SIZE);
  // DirectSound duplicates share the sample memory, but each has its own play position and
  // settings.
  if (!device || !source->buffer || device->DuplicateSoundBuffer(source->buffer, &destination->buffer) != DS_OK) {
    // Leaves null, not a stale pointer, for whoever releases the voice later.
    destination->buffer = nullptr;
    return 0;
  }
  destination->format = source->format;
  return 1;
}
