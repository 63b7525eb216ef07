/*
 * Plays each voice through an ordinary DirectSound buffer. SoundInit opens the device, sets the
 * primary buffer's format and keeps it looping, then loads the two bed voices. Load and Duplicate
 * pass the device to the shared buffer helpers, and SoundUpdate passes the state to the shared bed
 * and voice steps, which need the listener frame. SoundClose releases the buffers before the
 * device that made them.
 */
#include "PC/Source/Sound/sdr_ds.h"

#include <cstring>
#include <new>

#include "PC/Source/Sound/sdr_Sample.h"
#include "PC/Source/Sound/sdr_ds_State.h"
#include "Source/g_Log.h"
#include "Source/g_String.h"

namespace {

constexpr DWORD kVoiceFlags = DSBCAPS_STATIC | DSBCAPS_CTRLFREQUENCY | DSBCAPS_CTRLPAN | DSBCAPS_CTRLVOLUME;  // 0xE2

}  // namespace

SOUNDER_DS::SOUNDER_DS() : state_(new SDR_DS_STATE()) {}
SOUNDER_DS::~SOUNDER_DS() {
  // Closing uses state_, so it has to come before the delete.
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
  // Voices from an earlier start hold buffers of the earlier device, so they go before a new
  // device is created.
  FreeAllVoices();
  state_->previous = GE_MATRIX{};
  if (DirectSoundCreate(nullptr, &state_->device, nullptr) != DS_OK) {
    state_->device = nullptr;
    LOG_ERROR("DirectSoundCreate failed.", nullptr, nullptr);
    return 0;
  }
  // The chain keeps the message of the first step that fails and skips the rest; SoundClose then
  // releases whatever had been created.
  const char* failure = nullptr;
  DSCAPS caps{};
  caps.dwSize = sizeof caps;
  DSBUFFERDESC primary{sizeof(DSBUFFERDESC), DSBCAPS_PRIMARYBUFFER, 0, 0, nullptr};
  // 16-bit stereo makes 4 bytes a frame, and 22050 frames a second make 88200 bytes.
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
  // Stays null when the start failed before the primary buffer was made, hence the test.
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

int SOUNDER_DS::Load(VOICE* voice) { return sdr_LoadBuffer(state_->device, voice, kVoiceFlags); }

int SOUNDER_DS::Duplicate(VOICE* destination, VOICE* source) {
  return sdr_DuplicateBuffer(state_->device, destination, source);
}

bool SOUNDER_DS::VoiceHasDevice(const VOICE* voice) { return voice->buffer != nullptr; }

// A missing buffer or a failed status query counts as not playing.
bool SOUNDER_DS::VoicePlaying(const VOICE* voice) {
  DWORD status = 0;
  return voice->buffer && voice->buffer->GetStatus(&status) == DS_OK && (status & DSBSTATUS_PLAYING);
}

// Needs a voice with a buffer, since the pointer is not tested here.
bool SOUNDER_DS::VoiceStopDevice(VOICE* voice) { return voice->buffer->Stop() == DS_OK; }

// Clears the pointer after the release, so a second call on the same voice does nothing.
void SOUNDER_DS::VoiceRelease(VOICE* voice) {
  if (!voice->buffer) return;
  voice->buffer->Stop();
  voice->buffer->Release();
  voice->buffer = nullptr;
}

// The bed step runs even when no time has passed, but the voices are then left as they are.
// Without a listener nothing is updated and the result is 0.
int SOUNDER_DS::SoundUpdate(const GE_MATRIX* listener, float frameTime, float stepValue, float engineSpeed,
                            const float* carPosition) {
  if (!listener) return 0;
  sdr_DsUpdateBed(state_, listener, frameTime, stepValue, engineSpeed, carPosition);
  if (frameTime != 0.0f) sdr_DsUpdateVoices(state_, listener, frameTime);
  return 1;
}
