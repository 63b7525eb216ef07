#include "PC/Source/Sound/sdr_ds.h"

#include <cstring>
#include <new>

#include "PC/Source/Basic/ZPK310_PakFileHandler.h"
#include "PC/Source/Main/main_Files.h"
#include "PC/Source/Sound/adpcm.h"
#include "PC/Source/Sound/sdr_Wave.h"
#include "PC/Source/Sound/sdr_ds_State.h"
#include "Source/g_Log.h"
#include "Source/g_Memory.h"
#include "Source/g_String.h"

namespace {

constexpr DWORD kVoiceFlags = DSBCAPS_STATIC | DSBCAPS_CTRLFREQUENCY | DSBCAPS_CTRLPAN | DSBCAPS_CTRLVOLUME;  // 0xE2

// A sample image and how to give it back.
struct Image {
  void* bytes = nullptr;
  uint32_t size = 0;
  bool fromPack = false;
  void* decoded = nullptr;
  void release() {
    if (bytes) {
      if (fromPack && main_Files.languagePack)
        main_Files.languagePack->FreeFile(bytes);
      else if (!fromPack)
        file_Free(bytes);
    }
    if (decoded) mem_Free(decoded);
    bytes = decoded = nullptr;
  }
};

void* packLoad(const char* name, uint32_t* size) {
  *size = 0;
  return main_Files.languagePack ? main_Files.languagePack->LoadFile(name, size) : nullptr;
}

// The disk WAV of a voice: its image, with the format copied into the
// voice; null after a report.
void* LoadWaveFile(VOICE* voice, SDR_WAVE* wave, uint32_t* size) {
  void* image = file_Load(voice->fileName, size);
  if (!image) {
    LOG_ERROR("Can't read file: ", voice->fileName, nullptr);
    return nullptr;
  }
  if (!sdr_WaveParse(image, *size, wave)) {
    LOG_ERROR("No wave file, sample: ", voice->fileName, nullptr);
    file_Free(image);
    return nullptr;
  }
  voice->format = wave->format;
  return image;
}

}  // namespace

SOUNDER_DS::SOUNDER_DS() : state_(new SDR_DS_STATE()) {}
SOUNDER_DS::~SOUNDER_DS() {
  SoundClose();
  delete state_;
}

const VOICE* SOUNDER_DS::BedVoice(int side) const { return &state_->bed[side ? 1 : 0]; }
float SOUNDER_DS::DuckFactor() const { return state_->duck; }

int sdr_ProbeDS() {
  IDirectSound* ds = nullptr;
  if (DirectSoundCreate(nullptr, &ds, nullptr) != DS_OK) return 0;
  ds->Release();
  return 1;
}

SOUNDER* sdr_CreateDS() { return new (std::nothrow) SOUNDER_DS(); }

int SOUNDER_DS::SoundInit(HWND window) {
  FreeAllVoices();
  state_->previous = GE_MATRIX{};
  if (DirectSoundCreate(nullptr, &state_->device, nullptr) != DS_OK) {
    state_->device = nullptr;
    LOG_ERROR("DirectSoundCreate failed.", nullptr, nullptr);
    return 0;
  }
  const char* failure = nullptr;
  DSCAPS caps{};
  caps.dwSize = sizeof caps;
  DSBUFFERDESC primary{sizeof(DSBUFFERDESC), DSBCAPS_PRIMARYBUFFER, 0, 0, nullptr};
  WAVEFORMATEX format{WAVE_FORMAT_PCM, 2, 22050, 88200, 4, 16, 0};
  if (state_->device->SetCooperativeLevel(window, DSSCL_EXCLUSIVE) != DS_OK)
    failure = "DirectSound SetCooperativeLevel failed.";
  else if (state_->device->GetCaps(&caps) != DS_OK)
    failure = "DirectSound GetCaps failed.";
  else if (state_->device->CreateSoundBuffer(&primary, &state_->primary, nullptr) != DS_OK)
    failure = "Direct Sound Create Primary SoundBuffer failed.";
  else if (state_->primary->SetFormat(&format) != DS_OK)
    failure = "DirectSound SetFormat failed.";
  else if (state_->primary->Play(0, 0, DSBPLAY_LOOPING) != DS_OK)
    failure = "DirectSound Play failed.";
  if (failure) {
    LOG_ERROR(failure, nullptr, nullptr);
    SoundClose();
    return 0;
  }
  static const char* const kBed[2] = {"data\\audio\\L.wav", "data\\audio\\R.wav"};
  for (int side = 0; side < 2; ++side) {
    VOICE& bed = state_->bed[side];
    bed = VOICE{};
    string_CopyN(bed.fileName, kBed[side], SDR_PATH_SIZE);
    bed.volume = bed.pitch = 1.0f;
    Load(&bed);  // a missing bed keeps the bed silent
  }
  return 1;
}

int SOUNDER_DS::SoundClose() {
  FreeAllVoices();  // every voice record and its buffer, not only the device
  for (VOICE& bed : state_->bed) VoiceRelease(&bed);
  state_->bedPlaying = false;
  if (state_->primary) {
    state_->primary->Stop();
    state_->primary->Release();
    state_->primary = nullptr;
  }
  if (state_->device) {
    state_->device->Release();
    state_->device = nullptr;
  }
  return 1;
}

int SOUNDER_DS::Load(VOICE* voice) {
  if (!voice) return 0;
  Image image;
  SDR_WAVE wave{};
  switch (sdr_SampleSource(voice)) {
    case SDR_SOURCE_PACK_WAV:
      image.fromPack = true;
      image.bytes = packLoad(voice->fileName, &image.size);
      if (!image.bytes) {
        LOG_ERROR("Can't read file: ", voice->fileName, nullptr);
        return 0;
      }
      if (!sdr_WaveParse(image.bytes, image.size, &wave)) {
        LOG_ERROR("No wave file, sample: ", voice->fileName, nullptr);
        image.release();
        return 0;
      }
      voice->format = wave.format;
      break;
    case SDR_SOURCE_PACK_SPEECH: {
      image.fromPack = true;
      image.bytes = packLoad(voice->fileName, &image.size);
      if (!image.bytes) {
        LOG_ERROR("Can't read file: ", voice->fileName, nullptr);
        return 0;
      }
      if (image.size > ADPCM_SOURCE_MAX ||
          !(image.decoded = mem_Alloc(nullptr, image.size * 4u + 1u, 16))) {
        LOG_ERROR("Can't alloc memory for file: ", voice->fileName, nullptr);
        image.release();
        return 0;
      }
      wave.data = static_cast<const uint8_t*>(image.decoded);
      wave.size = adpcm_Decode(static_cast<const uint8_t*>(image.bytes), image.size,
                               static_cast<uint8_t*>(image.decoded));
      voice->format = WAVEFORMATEX{WAVE_FORMAT_PCM, 1, ADPCM_RATE, ADPCM_RATE * 2, 2, 16, 0};
      break;
    }
    case SDR_SOURCE_DISK_WAV:
      image.bytes = LoadWaveFile(voice, &wave, &image.size);
      if (!image.bytes) return 0;
      break;
  }
  if (wave.size == 0) {
    LOG_ERROR("No wave data in sample: ", voice->fileName, nullptr);
    image.release();
    return 0;
  }
  DSBUFFERDESC desc{sizeof(DSBUFFERDESC), kVoiceFlags, wave.size, 0, &voice->format};
  IDirectSoundBuffer* buffer = nullptr;
  if (!state_->device || state_->device->CreateSoundBuffer(&desc, &buffer, nullptr) != DS_OK) {
    LOG_ERROR("Can't create sound buffer, sample: ", voice->fileName, nullptr);
    image.release();
    return 0;
  }
  void* bytes = nullptr;
  DWORD count = 0;
  if (buffer->Lock(0, wave.size, &bytes, &count, nullptr, nullptr, 0) != DS_OK || !bytes) {
    LOG_ERROR("Can't lock sound buffer to sample: ", voice->fileName, nullptr);
    buffer->Release();
    image.release();
    return 0;
  }
  std::memcpy(bytes, wave.data, count);
  if (buffer->Unlock(bytes, count, nullptr, 0) != DS_OK) {
    LOG_ERROR("Can't unlock sound buffer to sample: ", voice->fileName, nullptr);
    buffer->Release();
    image.release();
    return 0;
  }
  image.release();
  voice->buffer = buffer;
  return 1;
}

int SOUNDER_DS::Duplicate(VOICE* destination, VOICE* source) {
  if (!destination || !source) return 0;
  string_CopyN(destination->fileName, source->fileName, SDR_PATH_SIZE);
  if (!state_->device || !source->buffer ||
      state_->device->DuplicateSoundBuffer(source->buffer, &destination->buffer) != DS_OK) {
    destination->buffer = nullptr;
    return 0;
  }
  destination->format = source->format;
  return 1;
}

bool SOUNDER_DS::VoiceHasDevice(const VOICE* voice) { return voice->buffer != nullptr; }

bool SOUNDER_DS::VoicePlaying(const VOICE* voice) {
  DWORD status = 0;
  return voice->buffer && voice->buffer->GetStatus(&status) == DS_OK && (status & DSBSTATUS_PLAYING);
}

bool SOUNDER_DS::VoiceStopDevice(VOICE* voice) { return voice->buffer->Stop() == DS_OK; }

void SOUNDER_DS::VoiceRelease(VOICE* voice) {
  if (!voice->buffer) return;
  voice->buffer->Stop();
  voice->buffer->Release();
  voice->buffer = nullptr;
}

int SOUNDER_DS::SoundUpdate(const GE_MATRIX* listener, float frameTime, float stepValue, float engineSpeed,
                            const float* carPosition) {
  if (!listener) return 0;
  sdr_DsUpdateBed(state_, listener, frameTime, stepValue, engineSpeed, carPosition);
  if (frameTime != 0.0f) sdr_DsUpdateVoices(state_, listener, frameTime);
  return 1;
}
