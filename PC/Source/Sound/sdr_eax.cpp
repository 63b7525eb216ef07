// "Creative Labs EAX": the DirectSound 3D driver with every voice a 3D
// buffer, a listener that moves, and the listener's EAX reverb, whose
// volume follows the track's step value.  No stereo bed.
#include <new>

#include "PC/Source/Sound/sdr_ds3d.h"
#include "PC/Source/Sound/sdr_ds3d_State.h"
#include "Source/g_Log.h"

namespace {

const SDR_3D_KIND kEax{false, true, true, true, false};

// The property buffer and the probe's first test buffer: mono, 11025 Hz.
WAVEFORMATEX monoFormat() { return WAVEFORMATEX{WAVE_FORMAT_PCM, 1, 11025, 22050, 2, 16, 0}; }

// The property set of a new mono 3D buffer (the buffer lives as long as
// the interface), or null.
IKsPropertySet* propertySet(IDirectSound* device, bool* created) {
  WAVEFORMATEX format = monoFormat();
  DSBUFFERDESC desc{sizeof(DSBUFFERDESC), DSBCAPS_STATIC | DSBCAPS_CTRL3D, 1024, 0, &format};
  IDirectSoundBuffer* buffer = nullptr;
  *created = device->CreateSoundBuffer(&desc, &buffer, nullptr) == DS_OK;
  if (!*created) return nullptr;
  IKsPropertySet* props = nullptr;
  if (IDirectSoundBuffer_QueryInterface(buffer, IID_IKsPropertySet, reinterpret_cast<void**>(&props)) != S_OK)
    props = nullptr;
  buffer->Release();
  return props;
}

}  // namespace

int sdr_ProbeEAX() {
  IDirectSound* ds = nullptr;
  if (DirectSound3DCreate(nullptr, &ds, nullptr) != DS_OK) return 0;
  DSCAPS caps{};
  caps.dwSize = sizeof caps;
  bool ok = ds->GetCaps(&caps) == DS_OK && caps.dwMaxHw3DStaticBuffers > 0;
  if (ok) {
    bool created = false;
    IKsPropertySet* props = propertySet(ds, &created);
    ULONG support = 0;
    ok = props && props->QuerySupport(DSPROPSETID_EAXBUFFER_ReverbProperties, 0, &support) == S_OK &&
         (support & KSPROPERTY_SUPPORT_GET) && (support & KSPROPERTY_SUPPORT_SET);
    if (props) props->Release();
  }
  ok = ok && !sdr_SetVoiceManager(ds);
  ds->Release();
  return ok ? 1 : 0;
}

SOUNDER* sdr_CreateEAX() { return new (std::nothrow) SOUNDER_EAX(); }

SOUNDER_EAX::SOUNDER_EAX() : SOUNDER_DS3D_BASE(kEax) {}
SOUNDER_EAX::~SOUNDER_EAX() = default;

int SOUNDER_EAX::SoundInit(HWND window) {
  CloseDevice();
  state_->ds.previous = GE_MATRIX{};
  state_->lastStep = 0.0f;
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
  const WAVEFORMATEX format{WAVE_FORMAT_PCM, 2, 22050, 88200, 4, 16, 0};
  ok = ok && InitVoiceManager() && InitPrimary(&format);
  if (ok) {
    bool created = false;
    state_->eax = propertySet(state_->ds.device, &created);
    if (!state_->eax) {
      LOG_ERROR("Property init failed.", nullptr, nullptr);
      ok = false;
    }
  }
  if (ok) {
    // The reverb starts silent, with a one-second decay and half damping.
    float volume = 0.0f, decay = 1.0f, damping = 0.5f;
    state_->eax->Set(DSPROPSETID_EAX_ReverbProperties, DSPROPERTY_EAX_VOLUME, nullptr, 0, &volume, 4);
    state_->eax->Set(DSPROPSETID_EAX_ReverbProperties, DSPROPERTY_EAX_DECAYTIME, nullptr, 0, &decay, 4);
    state_->eax->Set(DSPROPSETID_EAX_ReverbProperties, DSPROPERTY_EAX_DAMPING, nullptr, 0, &damping, 4);
  }
  ok = ok && InitListener() && InitPlay();
  if (!ok) {
    SoundClose();
    return 0;
  }
  return 1;
}

int SOUNDER_EAX::SoundClose() {
  CloseDevice();
  return 1;
}
