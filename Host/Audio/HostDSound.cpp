/*
 * Implements the DirectSound device and buffer interfaces on top of the host mixer. A secondary
 * buffer pairs sample data with one mixer voice and turns volume, pan and frequency into the
 * voice's gains and rate; a primary buffer has neither and only remembers its settings. The device
 * lists its live buffers without owning references to them, so a buffer removes itself on its last
 * release, and a device that goes first marks the remaining buffers lost. A cooperative level must
 * be set before buffers can be created.
 */
#include "Host/Audio/HostDSound.h"

#include <cmath>
#include <new>
#include <vector>

#include "Host/Audio/HostAudioMixer.h"

namespace {

class Device;

// Converts hundredths of a decibel to a linear factor: -2000 is -20 dB and gives 10^-1 = 0.1. The
// minimum gives true silence instead of a tiny gain, and positive values never amplify.
float decibelGain(LONG hundredths) {
  if (hundredths <= DSBVOLUME_MIN) return 0.0f;
  if (hundredths >= 0) return 1.0f;
  return static_cast<float>(std::pow(10.0, hundredths / 2000.0));
}

// Null is accepted and counts as invalid. The block size must agree with the other fields, for
// example 2 channels of 16 bits need 4, because byte offsets are later divided by it.
bool validPcmFormat(const WAVEFORMATEX* f) {
  return f && f->wFormatTag == WAVE_FORMAT_PCM && (f->nChannels == 1 || f->nChannels == 2) &&
         (f->wBitsPerSample == 8 || f->wBitsPerSample == 16) &&
         f->nBlockAlign == f->nChannels * f->wBitsPerSample / 8 &&
         f->nSamplesPerSec >= DSBFREQUENCY_MIN && f->nSamplesPerSec <= DSBFREQUENCY_MAX;
}

// A buffer is lost once device_ is null. It stays a valid object until its own last release, but
// the calls that need the device or voice then return DSERR_BUFFERLOST.
class Buffer final : public IDirectSoundBuffer {
 public:
  // Takes over the caller's reference to pcm; the voice retains its own. If no voice is free, ok()
  // is false and the creator must release the buffer, which also lets the data go.
  Buffer(Device* device, DWORD flags, const WAVEFORMATEX& format, HOSTAUDIO_PCM* pcm)
      : device_(device), flags_(flags), format_(format), pcm_(pcm) {
    if (pcm_) voice_ = hostaudio_VoiceCreate(pcm_);
  }

  bool ok() const { return primary() || voice_ >= 0; }
  bool primary() const { return flags_ & DSBCAPS_PRIMARYBUFFER; }
  Device* device() const { return device_; }
  DWORD flags() const { return flags_; }
  HOSTAUDIO_PCM* pcm() const { return pcm_; }
  const WAVEFORMATEX& format() const { return format_; }
  // The setters are bypassed, so values carry over whatever the control flags say, and both are
  // pushed to the new voice at once.
  void copyControls(const Buffer& from) {
    volume_ = from.volume_;
    pan_ = from.pan_;
    frequency_ = from.frequency_;
    applyGains();
    applyRate();
  }

  // The device is gone: stop and let the data go.
  void lose() {
    if (voice_ >= 0) hostaudio_VoiceDestroy(voice_);
    voice_ = -1;
    if (pcm_) hostaudio_PcmRelease(pcm_);
    pcm_ = nullptr;
    device_ = nullptr;
  }

  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override;

  HRESULT GetCurrentPosition(DWORD* play, DWORD* write) override {
    if (lost()) return DSERR_BUFFERLOST;
    uint32_t frame = 0;
    if (voice_ >= 0) hostaudio_VoiceStatus(voice_, nullptr, nullptr, &frame);
    // The mixer counts frames and callers count bytes: frame 100 of 16-bit stereo is byte 400.
    // Play and write positions are reported as equal, and a primary buffer reports 0.
    const DWORD bytes = frame * format_.nBlockAlign;
    if (play) *play = bytes;
    if (write) *write = bytes;
    return DS_OK;
  }
  HRESULT GetFormat(WAVEFORMATEX* format, DWORD size, DWORD* written) override {
    // A null format is a query for the size needed; otherwise at most size bytes are copied, so a
    // short structure gets a truncated format.
    if (!format) {
      if (!written) return DSERR_INVALIDPARAM;
      *written = sizeof(WAVEFORMATEX);
      return DS_OK;
    }
    const DWORD n = size < sizeof(WAVEFORMATEX) ? size : sizeof(WAVEFORMATEX);
    for (DWORD i = 0; i < n; ++i) reinterpret_cast<uint8_t*>(format)[i] = reinterpret_cast<const uint8_t*>(&format_)[i];
    if (written) *written = n;
    return DS_OK;
  }
  HRESULT GetVolume(LONG* volume) override {
    if (!volume) return DSERR_INVALIDPARAM;
    *volume = volume_;
    return DS_OK;
  }
  HRESULT GetPan(LONG* pan) override {
    if (!pan) return DSERR_INVALIDPARAM;
    *pan = pan_;
    return DS_OK;
  }
  HRESULT GetFrequency(DWORD* frequency) override {
    if (!frequency) return DSERR_INVALIDPARAM;
    *frequency = frequency_ ? frequency_ : format_.nSamplesPerSec;
    return DS_OK;
  }
  HRESULT GetStatus(DWORD* status) override {
    if (!status) return DSERR_INVALIDPARAM;
    *status = 0;
    if (lost()) return DSERR_BUFFERLOST;
    if (primary()) {
      *status = primaryPlaying_ ? DSBSTATUS_PLAYING | DSBSTATUS_LOOPING : 0;
      return DS_OK;
    }
    bool playing = false, looping = false;
    hostaudio_VoiceStatus(voice_, &playing, &looping, nullptr);
    if (playing) *status = DSBSTATUS_PLAYING | (looping ? DSBSTATUS_LOOPING : 0);
    return DS_OK;
  }
  HRESULT Lock(DWORD offset, DWORD bytes, void** part1, DWORD* bytes1, void** part2, DWORD* bytes2,
               DWORD flags) override {
    if (lost()) return DSERR_BUFFERLOST;
    if (primary() || !part1 || !bytes1) return DSERR_INVALIDCALL;
    const DWORD size = hostaudio_PcmByteCount(pcm_);
    if (flags & DSBLOCK_ENTIREBUFFER) {
      offset = 0;
      bytes = size;
    }
    if (offset >= size || bytes > size || bytes == 0) return DSERR_INVALIDPARAM;
    // A range past the end wraps to the start. With 1000 bytes of data, offset 800 and length 300,
    // the first part is 200 bytes and the second is 100 bytes from byte 0.
    const DWORD first = bytes < size - offset ? bytes : size - offset;
    *part1 = hostaudio_PcmBytes(pcm_) + offset;
    *bytes1 = first;
    if (part2) *part2 = first < bytes ? hostaudio_PcmBytes(pcm_) : nullptr;
    if (bytes2) *bytes2 = bytes - first;
    return DS_OK;
  }
  // Lock hands out pointers into the sample data itself, so there is nothing to copy back here.
  HRESULT Unlock(void*, DWORD, void*, DWORD) override { return lost() ? DSERR_BUFFERLOST : DS_OK; }
  HRESULT Play(DWORD, DWORD, DWORD flags) override {
    if (lost()) return DSERR_BUFFERLOST;
    if (primary()) {
      primaryPlaying_ = true;
      return DS_OK;
    }
    hostaudio_VoicePlay(voice_, (flags & DSBPLAY_LOOPING) != 0);
    return DS_OK;
  }
  HRESULT SetCurrentPosition(DWORD position) override {
    if (lost()) return DSERR_BUFFERLOST;
    if (primary()) return DSERR_INVALIDCALL;
    if (position >= hostaudio_PcmByteCount(pcm_)) return DSERR_INVALIDPARAM;
    // A position inside a frame rounds down: byte 10 with 4-byte frames becomes frame 2.
    hostaudio_VoiceSetCursor(voice_, position / format_.nBlockAlign);
    return DS_OK;
  }
  HRESULT SetFormat(const WAVEFORMATEX* format) override;
  HRESULT SetVolume(LONG volume) override {
    // There is no check for a lost buffer: the value is still stored, and applyGains does nothing
    // without a voice.
    if (!(flags_ & DSBCAPS_CTRLVOLUME)) return DSERR_CONTROLUNAVAIL;
    if (volume < DSBVOLUME_MIN || volume > DSBVOLUME_MAX) return DSERR_INVALIDPARAM;
    volume_ = volume;
    applyGains();
    return DS_OK;
  }
  HRESULT SetPan(LONG pan) override {
    if (!(flags_ & DSBCAPS_CTRLPAN)) return DSERR_CONTROLUNAVAIL;
    if (pan < DSBPAN_LEFT || pan > DSBPAN_RIGHT) return DSERR_INVALIDPARAM;
    pan_ = pan;
    applyGains();
    return DS_OK;
  }
  HRESULT SetFrequency(DWORD frequency) override {
    if (!(flags_ & DSBCAPS_CTRLFREQUENCY) || primary()) return DSERR_CONTROLUNAVAIL;
    if (frequency != DSBFREQUENCY_ORIGINAL && (frequency < DSBFREQUENCY_MIN || frequency > DSBFREQUENCY_MAX))
      return DSERR_INVALIDPARAM;
    // DSBFREQUENCY_ORIGINAL is stored like any other value; a stored 0 makes applyRate and
    // GetFrequency use the format's own rate.
    frequency_ = frequency;
    applyRate();
    return DS_OK;
  }
  HRESULT Stop() override {
    if (lost()) return DSERR_BUFFERLOST;
    if (primary())
      primaryPlaying_ = false;
    else
      hostaudio_VoiceStop(voice_);
    return DS_OK;
  }

 private:
  // Private, so that a buffer can end only through Release.
  ~Buffer() override { lose(); }
  bool lost() const { return !device_; }
  void applyGains() {
    if (voice_ < 0) return;
    const float gain = decibelGain(volume_);
    // Pan only attenuates the opposite side. Volume -2000 with pan 2000 gives left 0.1 × 0.1 =
    // 0.01 and right 0.1.
    const float left = pan_ > 0 ? decibelGain(-pan_) : 1.0f;
    const float right = pan_ < 0 ? decibelGain(pan_) : 1.0f;
    hostaudio_VoiceSetGains(voice_, gain * left, gain * right);
  }
  void applyRate() {
    if (voice_ >= 0) hostaudio_VoiceSetRate(voice_, frequency_ ? frequency_ : format_.nSamplesPerSec);
  }

  // Not a counted reference; lose() clears it when the device ends.
  Device* device_;
  DWORD flags_;
  WAVEFORMATEX format_;
  // Shared with duplicates, so a write through one buffer's Lock is heard in all of them. Null for
  // a primary buffer.
  HOSTAUDIO_PCM* pcm_;
  int voice_ = -1;
  ULONG refs_ = 1;
  LONG volume_ = 0;
  LONG pan_ = 0;
  DWORD frequency_ = 0;
  bool primaryPlaying_ = false;
};

// The single live device; DirectSoundCreate refuses another until Device::Release clears this.
Device* gDevice = nullptr;

class Device final : public IDirectSound {
 public:
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    if (--refs_) return refs_;
    // Buffers that callers still hold lose their voices and data before the output is released.
    // With device_ cleared, their later Release does not reach back into this deleted object.
    for (Buffer* b : buffers_) b->lose();
    buffers_.clear();
    hostaudio_OutputRelease();
    gDevice = nullptr;
    delete this;
    return 0;
  }
  HRESULT CreateSoundBuffer(const DSBUFFERDESC* desc, IDirectSoundBuffer** out, void* outer) override {
    if (!out || outer || !desc || desc->dwSize < sizeof(DSBUFFERDESC)) return DSERR_INVALIDPARAM;
    *out = nullptr;
    // Zero means SetCooperativeLevel has not succeeded yet.
    if (!level_) return DSERR_INVALIDCALL;
    Buffer* buffer = nullptr;
    if (desc->dwFlags & DSBCAPS_PRIMARYBUFFER) {
      if (desc->dwBufferBytes || desc->lpwfxFormat) return DSERR_INVALIDPARAM;
      // Volume and pan control are added whatever the caller asked for. With no data there is no
      // voice, so these settings are kept but change no gain.
      buffer = new (std::nothrow) Buffer(this, desc->dwFlags | DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLPAN,
                                         primaryFormat_, nullptr);
    } else {
      const WAVEFORMATEX* f = desc->lpwfxFormat;
      // The format is checked first, which guards the remainder against a null pointer and a zero
      // block size. A bad format reports DSERR_BADFORMAT; a good one with an empty or
      // partial-frame size reports DSERR_INVALIDPARAM.
      if (!validPcmFormat(f) || desc->dwBufferBytes == 0 || desc->dwBufferBytes % f->nBlockAlign)
        return f && validPcmFormat(f) ? DSERR_INVALIDPARAM : DSERR_BADFORMAT;
      HOSTAUDIO_PCM* pcm = hostaudio_PcmCreate(f->nChannels, f->wBitsPerSample, f->nSamplesPerSec,
                                               desc->dwBufferBytes / f->nBlockAlign);
      if (!pcm) return DSERR_OUTOFMEMORY;
      buffer = new (std::nothrow) Buffer(this, desc->dwFlags, *f, pcm);
      if (!buffer) hostaudio_PcmRelease(pcm);
    }
    if (!buffer) return DSERR_OUTOFMEMORY;
    if (!buffer->ok()) {
      // Not in buffers_ yet, so forget() finds nothing, and the destructor drops the data
      // reference.
      buffer->Release();
      return DSERR_OUTOFMEMORY;
    }
    buffers_.push_back(buffer);
    *out = buffer;
    return DS_OK;
  }
  HRESULT GetCaps(DSCAPS* caps) override {
    if (!caps || caps->dwSize != sizeof(DSCAPS)) return DSERR_INVALIDPARAM;
    *caps = DSCAPS{};
    caps->dwSize = sizeof(DSCAPS);
    caps->dwMinSecondarySampleRate = DSBFREQUENCY_MIN;
    caps->dwMaxSecondarySampleRate = DSBFREQUENCY_MAX;
    caps->dwPrimaryBuffers = 1;
    return DS_OK;
  }
  HRESULT DuplicateSoundBuffer(IDirectSoundBuffer* original, IDirectSoundBuffer** out) override {
    if (!out || !original) return DSERR_INVALIDPARAM;
    *out = nullptr;
    Buffer* source = static_cast<Buffer*>(original);
    // A lost buffer fails here too, because its device is null.
    if (source->device() != this || source->primary() || !source->pcm()) return DSERR_INVALIDCALL;
    hostaudio_PcmRetain(source->pcm());  // the copy's own reference
    Buffer* copy = new (std::nothrow) Buffer(this, source->flags(), source->format(), source->pcm());
    if (!copy) {
      hostaudio_PcmRelease(source->pcm());
      return DSERR_OUTOFMEMORY;
    }
    if (!copy->ok()) {
      copy->Release();
      return DSERR_OUTOFMEMORY;
    }
    // Volume, pan and frequency carry over, but not the cursor or playing state: the copy has its
    // own voice.
    copy->copyControls(*source);
    buffers_.push_back(copy);
    *out = copy;
    return DS_OK;
  }
  HRESULT SetCooperativeLevel(HWND, DWORD level) override {
    if (level < DSSCL_NORMAL || level > DSSCL_EXCLUSIVE) return DSERR_INVALIDPARAM;
    level_ = level;
    return DS_OK;
  }

  DWORD level() const { return level_; }
  void setPrimaryFormat(const WAVEFORMATEX& f) { primaryFormat_ = f; }
  void forget(Buffer* buffer) {
    for (size_t i = 0; i < buffers_.size(); ++i)
      if (buffers_[i] == buffer) {
        // The order of the list has no meaning, so the last entry fills the gap instead of
        // shifting the rest.
        buffers_[i] = buffers_.back();
        buffers_.pop_back();
        return;
      }
  }

 private:
  ~Device() override = default;
  ULONG refs_ = 1;
  DWORD level_ = 0;
  // 16-bit stereo at 22050 Hz: 4 bytes per frame, 88200 per second. Primary buffers created later
  // start with whatever SetFormat last stored here.
  WAVEFORMATEX primaryFormat_{WAVE_FORMAT_PCM, 2, 22050, 88200, 4, 16, 0};
  std::vector<Buffer*> buffers_;
};

// Defined after Device because it calls into it. Leaving the list before deletion keeps the device
// from calling lose() on a freed buffer.
ULONG Buffer::Release() {
  if (--refs_) return refs_;
  if (device_) device_->forget(this);
  delete this;
  return 0;
}

HRESULT Buffer::SetFormat(const WAVEFORMATEX* format) {
  if (lost()) return DSERR_BUFFERLOST;
  if (!primary()) return DSERR_INVALIDCALL;
  if (device_->level() < DSSCL_PRIORITY) return DSERR_PRIOLEVELNEEDED;
  // The byte rate must match as well, for example 44100 × 4 = 176400.
  if (!validPcmFormat(format) || format->nAvgBytesPerSec != format->nSamplesPerSec * format->nBlockAlign)
    return DSERR_BADFORMAT;
  // Only the reported format changes; the mixer is not told, and its rate stays as the output
  // fixed it.
  format_ = *format;
  format_.cbSize = 0;
  device_->setPrimaryFormat(format_);
  return DS_OK;
}

}  // namespace

HRESULT DirectSoundCreate(const GUID* guid, IDirectSound** device, void* outer) {
  if (!device || outer || guid) return DSERR_INVALIDPARAM;
  *device = nullptr;
  if (gDevice) return DSERR_ALLOCATED;
  // Acquired once per device and matched in Device::Release, or just below when allocation fails.
  if (!hostaudio_OutputAcquire()) return DSERR_NODRIVER;
  gDevice = new (std::nothrow) Device();
  if (!gDevice) {
    hostaudio_OutputRelease();
    return DSERR_OUTOFMEMORY;
  }
  *device = gDevice;
  return DS_OK;
}
