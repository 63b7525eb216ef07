/*
 * Holds what the DirectSound 3D drivers share, and the plain "Direct Sound 3D" driver built on it.
 * A driver's SoundInit creates the device and then runs the Init steps in order, since the
 * listener is queried from the primary buffer, and the bed is loaded last. The kind given to the
 * constructor decides which controls a buffer gets and whether unpositioned voices also need a 3D
 * interface. The device, listener, primary buffer and bed live in one state record, which
 * CloseDevice empties and the base destructor deletes.
 */
#include "PC/Source/Sound/sdr_ds3d.h"

#include <new>

#include "PC/Source/Sound/sdr_Sample.h"
#include "PC/Source/Sound/sdr_ds3d_State.h"
#include "Source/g_Log.h"
#include "Source/g_String.h"

namespace {

constexpr DWORD kTestFlags = DSBCAPS_STATIC | DSBCAPS_CTRL3D;                   // 0x12
constexpr DWORD kPrimaryFlags = DSBCAPS_PRIMARYBUFFER | DSBCAPS_CTRL3D;         // 0x11
constexpr DWORD k2DFlags = DSBCAPS_STATIC | DSBCAPS_CTRLFREQUENCY | DSBCAPS_CTRLPAN | DSBCAPS_CTRLVOLUME;  // 0xE2
constexpr DWORD k3DFlags = DSBCAPS_STATIC | DSBCAPS_CTRL3D | DSBCAPS_CTRLFREQUENCY | DSBCAPS_CTRLVOLUME;  // 0xB2
constexpr DWORD kAllFlags = k2DFlags | DSBCAPS_CTRL3D;                                                    // 0xF2

const SDR_3D_KIND kDs3d{true, false, false, false, true};

// The probe's and the voice manager's test buffer: stereo, 44100 Hz.
WAVEFORMATEX testFormat() { return WAVEFORMATEX{WAVE_FORMAT_PCM, 2, 44100, 176400, 4, 16, 0}; }

}  // namespace

// The voice manager in automatic mode, set through the property set of a
// stereo 3D test buffer; each refusal gives its message (null: all went).
const char* sdr_SetVoiceManager(IDirectSound* device) {
  WAVEFORMATEX format = testFormat();
  // The 1024 bytes are 256 stereo frames of 4 bytes.
  DSBUFFERDESC desc{sizeof(DSBUFFERDESC), kTestFlags, 1024, 0, &format};
  IDirectSoundBuffer* test = nullptr;
  if (device->CreateSoundBuffer(&desc, &test, nullptr) != DS_OK) return "CreateSoundBuffer failed.";
  IKsPropertySet* props = nullptr;
  const HRESULT query = IDirectSoundBuffer_QueryInterface(test, IID_IKsPropertySet, reinterpret_cast<void**>(&props));
  // A successful query holds its own reference, so the buffer lives on through props until that is
  // released too.
  test->Release();
  if (query != S_OK) return "QueryInterface IID_IKsPropertySet failed.";
  DWORD automatic = 1;
  const HRESULT set = props->Set(DSPROPSETID_VoiceManager, 0, nullptr, 0, &automatic, sizeof automatic);
  props->Release();
  return set == S_OK ? nullptr : "Set DSPROPSETID_VoiceManager failed.";
}

// The state is created here rather than in the drivers, so it exists before their constructors run
// and outlasts their destructors.
SOUNDER_DS3D_BASE::SOUNDER_DS3D_BASE(const SDR_3D_KIND& kind) : state_(new SDR_3D_STATE()), kind_(kind) {}
SOUNDER_DS3D_BASE::~SOUNDER_DS3D_BASE() {
  // By now the derived part is gone and virtual calls end in this class, so its own VoiceRelease
  // frees the buffers.
  CloseDevice();
  delete state_;
}

const VOICE* SOUNDER_DS3D_BASE::BedVoice(int side) const { return &state_->ds.bed[side ? 1 : 0]; }
float SOUNDER_DS3D_BASE::DuckFactor() const { return state_->ds.duck; }

int SOUNDER_DS3D_BASE::Load(VOICE* voice) {
  if (!voice) return 0;
  // An eax kind gives all its buffers both pan and 3D control. Otherwise the voice's 3D flag
  // chooses: a 3D buffer goes without pan control, and a 2D buffer has pan but no 3D.
  const DWORD flags = kind_.eax ? kAllFlags : (voice->flags & VOICE_3D) ? k3DFlags : k2DFlags;
  return sdr_LoadBuffer(state_->ds.device, voice, flags);
}

int SOUNDER_DS3D_BASE::Duplicate(VOICE* destination, VOICE* source) {
  return sdr_DuplicateBuffer(state_->ds.device, destination, source);
}

bool SOUNDER_DS3D_BASE::VoiceHasDevice(const VOICE* voice) { return voice->buffer != nullptr; }

bool SOUNDER_DS3D_BASE::VoicePlaying(const VOICE* voice) {
  DWORD status = 0;
  return voice->buffer && voice->buffer->GetStatus(&status) == DS_OK && (status & DSBSTATUS_PLAYING);
}

bool SOUNDER_DS3D_BASE::VoiceStopDevice(VOICE* voice) { return voice->buffer->Stop() == DS_OK; }

// Gives back the 3D interface first and then the buffer it was queried from. Cleared pointers make
// a second call do nothing.
void SOUNDER_DS3D_BASE::VoiceRelease(VOICE* voice) {
  if (voice->buffer3D) {
    static_cast<IDirectSound3DBuffer*>(voice->buffer3D)->Release();
    voice->buffer3D = nullptr;
  }
  if (voice->buffer) {
    voice->buffer->Stop();
    voice->buffer->Release();
    voice->buffer = nullptr;
  }
}

// Buffers of the other 3D kind were made with other controls: never shared.
bool SOUNDER_DS3D_BASE::SameKind(const VOICE* a, const VOICE* b) {
  return (a->flags & VOICE_3D) == (b->flags & VOICE_3D);
}

// Queries the 3D interface and sets its starting values. A 2D voice outside an eax kind was made
// without 3D control, so it has nothing to set up and succeeds at once.
bool SOUNDER_DS3D_BASE::VoiceSetUp(VOICE* voice, float minDistance, float maxDistance) {
  const bool positional = (voice->flags & VOICE_3D) != 0;
  if (!positional && !kind_.eax) return true;
  IDirectSound3DBuffer* b = nullptr;
  if (IDirectSoundBuffer_QueryInterface(voice->buffer, IID_IDirectSound3DBuffer, reinterpret_cast<void**>(&b)) !=
      S_OK) {
    LOG_ERROR("Can't create 3D sound, sample: ", voice->fileName, nullptr);
    return false;
  }
  // Stored before the settings are tried, so that VoiceRelease also frees the interface if one of
  // them fails.
  voice->buffer3D = b;
  if (positional) {
    // DirectSound takes no distance below 1.
    if (!(minDistance >= 1.0f)) minDistance = 1.0f;
    if (!(maxDistance >= 1.0f)) maxDistance = 1.0f;
  } else {
    // An unpositioned voice ignores the distances passed in and takes this fixed, very wide range.
    minDistance = 1.0f;
    maxDistance = 1000000000.0f;
  }
  // The settings are deferred, so DirectSound holds them until the listener commits them. The
  // first refusal ends the chain and names the sample in the log.
  const char* failure = nullptr;
  if (!sdr_Ok(b->SetPosition(0.0f, 0.0f, 0.0f, DS3D_DEFERRED)))
    failure = "SetPosition failed, sample: ";
  else if (!sdr_Ok(b->SetVelocity(0.0f, 0.0f, 0.0f, DS3D_DEFERRED)))
    failure = "SetVelocity failed, sample: ";
  else if (!sdr_Ok(b->SetMode(DS3DMODE_NORMAL, DS3D_DEFERRED)))
    failure = "SetMode failed, sample: ";
  else if (!sdr_Ok(b->SetMinDistance(minDistance, DS3D_DEFERRED)))
    failure = "SetMinDistance failed, sample: ";
  else if (!sdr_Ok(b->SetMaxDistance(maxDistance, DS3D_DEFERRED)))
    failure = "SetMaxDistance failed, sample: ";
  if (failure) {
    LOG_ERROR(failure, voice->fileName, nullptr);
    return false;
  }
  return true;
}

bool SOUNDER_DS3D_BASE::InitVoiceManager() {
  if (const char* failure = sdr_SetVoiceManager(state_->ds.device)) {
    LOG_ERROR(failure, nullptr, nullptr);
    return false;
  }
  return true;
}

// Fills the device capabilities in the state and creates the primary buffer, with 3D control so
// that InitListener can query it. A null format leaves the buffer's format as it is.
bool SOUNDER_DS3D_BASE::InitPrimary(const WAVEFORMATEX* format) {
  SDR_3D_STATE& s = *state_;
  s.caps = DSCAPS{};
  // DirectSound requires the structure's size to be set before GetCaps.
  s.caps.dwSize = sizeof s.caps;
  if (s.ds.device->GetCaps(&s.caps) != DS_OK) {
    LOG_ERROR("DirectSound GetCaps failed.", nullptr, nullptr);
    return false;
  }
  DSBUFFERDESC primary{sizeof(DSBUFFERDESC), kPrimaryFlags, 0, 0, nullptr};
  if (s.ds.device->CreateSoundBuffer(&primary, &s.ds.primary, nullptr) != DS_OK) {
    s.ds.primary = nullptr;
    LOG_ERROR("Direct Sound Create Primary SoundBuffer failed.", nullptr, nullptr);
    return false;
  }
  if (format) {
    WAVEFORMATEX f = *format;
    if (s.ds.primary->SetFormat(&f) != DS_OK) {
      LOG_ERROR("DirectSound SetFormat failed.", nullptr, nullptr);
      return false;
    }
  }
  return true;
}

// Needs the primary buffer from InitPrimary. The listener starts at rest at the origin with
// Doppler, distance and rolloff factors of 1; a failure leaves the interface in the state for
// CloseDevice to release.
bool SOUNDER_DS3D_BASE::InitListener() {
  SDR_3D_STATE& s = *state_;
  if (IDirectSoundBuffer_QueryInterface(s.ds.primary, IID_IDirectSound3DListener,
                                        reinterpret_cast<void**>(&s.listener)) != S_OK) {
    s.listener = nullptr;
    LOG_ERROR("Unable to get DS3D Listener for primary buffer.", nullptr, nullptr);
    return false;
  }
  IDirectSound3DListener* l = s.listener;
  const char* failure = nullptr;
  if (!sdr_Ok(l->SetDopplerFactor(1.0f, DS3D_DEFERRED)))
    failure = "SetDopplerFactor failed.";
  else if (!sdr_Ok(l->SetDistanceFactor(1.0f, DS3D_DEFERRED)))
    failure = "SetDistanceFactor failed.";
  else if (!sdr_Ok(l->SetRolloffFactor(1.0f, DS3D_DEFERRED)))
    failure = "SetRolloffFactor failed.";
  else if (!sdr_Ok(l->SetOrientation(0.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f, DS3D_DEFERRED)))
    failure = "SetOrientation failed.";
  else if (!sdr_Ok(l->SetPosition(0.0f, 0.0f, 0.0f, DS3D_DEFERRED)))
    failure = "SetPosition failed.";
  else if (!sdr_Ok(l->SetVelocity(0.0f, 0.0f, 0.0f, DS3D_DEFERRED)))
    failure = "SetVelocity failed.";
  if (failure) {
    LOG_ERROR(failure, nullptr, nullptr);
    return false;
  }
  return true;
}

// DirectSound accepts only looping playback for a primary buffer.
bool SOUNDER_DS3D_BASE::InitPlay() {
  if (state_->ds.primary->Play(0, 0, DSBPLAY_LOOPING) != DS_OK) {
    LOG_ERROR("DirectSound Play failed.", nullptr, nullptr);
    return false;
  }
  return true;
}

// Comes last in a start, as Load needs the device. The cleared record has no 3D flag, so the bed
// gets 2D buffers unless the kind is eax.
void SOUNDER_DS3D_BASE::InitBed() {
  static const char* const kBed[2] = {"data\\audio\\L.wav", "data\\audio\\R.wav"};
  for (int side = 0; side < 2; ++side) {
    VOICE& bed = state_->ds.bed[side];
    bed = VOICE{};
    string_CopyN(bed.fileName, kBed[side], SDR_PATH_SIZE);
    bed.volume = bed.pitch = 1.0f;
    Load(&bed);  // a missing bed keeps the bed silent
  }
}

// Releases the voices and the bed before the interfaces, and the device last, because the rest was
// made from it. Each pointer is tested and cleared, so this also serves after a partial start,
// before a new one and on a second close.
void SOUNDER_DS3D_BASE::CloseDevice() {
  SDR_3D_STATE& s = *state_;
  FreeAllVoices();  // every voice record and its buffers, not only the device
  for (VOICE& bed : s.ds.bed) VoiceRelease(&bed);
  s.ds.bedPlaying = false;
  if (s.listener) {
    s.listener->Release();
    s.listener = nullptr;
  }
  if (s.eax) {
    s.eax->Release();
    s.eax = nullptr;
  }
  if (s.ds.primary) {
    s.ds.primary->Stop();
    s.ds.primary->Release();
    s.ds.primary = nullptr;
  }
  if (s.a3d) {
    s.a3d->Release();
    s.a3d = nullptr;
  }
  if (s.ds.device) {
    s.ds.device->Release();
    s.ds.device = nullptr;
  }
}

// ---- "Direct Sound 3D" ----

SOUNDER_DS3D::SOUNDER_DS3D() : SOUNDER_DS3D_BASE(kDs3d) {}
SOUNDER_DS3D::~SOUNDER_DS3D() = default;

// Asks for more than a device: it must report 3D static buffers in hardware and accept the voice
// manager setting, whose null result means success. The test device is released whatever the
// outcome.
int sdr_ProbeDS3D() {
  IDirectSound* ds = nullptr;
  if (DirectSound3DCreate(nullptr, &ds, nullptr) != DS_OK) return 0;
  DSCAPS caps{};
  caps.dwSize = sizeof caps;
  const bool ok = ds->GetCaps(&caps) == DS_OK && caps.dwMaxHw3DStaticBuffers > 0 && !sdr_SetVoiceManager(ds);
  ds->Release();
  return ok ? 1 : 0;
}

SOUNDER* sdr_CreateDS3D() { return new (std::nothrow) SOUNDER_DS3D(); }

int SOUNDER_DS3D::SoundInit(HWND window) {
  // A repeated start first drops the voices and interfaces of the one before, and the cleared
  // listener frame keeps it from carrying an old position over.
  CloseDevice();
  state_->ds.previous = GE_MATRIX{};
  if (DirectSound3DCreate(nullptr, &state_->ds.device, nullptr) != DS_OK) {
    state_->ds.device = nullptr;
    LOG_ERROR("DirectSoundCreate failed.", nullptr, nullptr);
    return 0;
  }
  bool ok = true;
  if (state_->ds.device->SetCooperativeLevel(window, DSSCL_PRIORITY) != DS_OK) {
    LOG_ERROR("DirectSound SetCooperativeLevel failed.", nullptr, nullptr);
    ok = false;
  }
  const WAVEFORMATEX format{WAVE_FORMAT_PCM, 2, 44100, 176400, 4, 16, 0};
  // The order matters: the chain stops at the first false, and the later steps use the primary
  // buffer that InitPrimary makes. The steps log their own failures, so none is reported here.
  ok = ok && InitVoiceManager() && InitPrimary(&format) && InitListener() && InitPlay();
  if (!ok) {
    // Releases what the earlier steps had already created.
    SoundClose();
    return 0;
  }
  InitBed();
  return 1;
}

int SOUNDER_DS3D::SoundClose() {
  CloseDevice();
  return 1;
}
