// The 3D device, the EAX reverb and the A3D emulation over one OpenAL Soft
// loopback device (HostDSound3D.h, HostA3D.h, HostAL.h).
#define AL_ALEXT_PROTOTYPES
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <AL/efx-presets.h>
#include <AL/efx.h>

#include <stdlib.h>

#include <cmath>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#include "Host/Audio/HostA3D.h"
#include "Host/Audio/HostAL.h"
#include "Host/Audio/HostAudioMixer.h"
#include "Host/Audio/HostDSound3D.h"

// Renders 3D sound through a single OpenAL Soft loopback device, whose output is added to the host
// mixer's. DirectSound and A3D 2.0 objects each hold a counted use of that device, kept in gStage;
// the first use opens it and the last closes it. Sample data is written through Lock, reaches
// OpenAL at Unlock, and must be there before Play succeeds. DirectSound 3D values either go out at
// once or wait in a list for the listener's commit, while A3D 2.0 values go straight to OpenAL.
// Buffers and sources keep their device alive, so OpenAL objects are deleted before the context
// closes.
const IID IID_IDirectSound3DListener = {0x279AFA84, 0x4981, 0x11CE, {0xA5, 0x21, 0x00, 0x20, 0xAF, 0x0B, 0xE5, 0x60}};
const IID IID_IDirectSound3DBuffer = {0x279AFA86, 0x4981, 0x11CE, {0xA5, 0x21, 0x00, 0x20, 0xAF, 0x0B, 0xE5, 0x60}};
const IID IID_IKsPropertySet = {0x31EFAC30, 0x515C, 0x11D0, {0xA9, 0xAA, 0x00, 0xAA, 0x00, 0x61, 0xBE, 0x93}};
const GUID DSPROPSETID_VoiceManager = {0x62A69BAE, 0xDF9D, 0x11D1, {0x99, 0xA6, 0x00, 0xC0, 0x4F, 0xC9, 0x9D, 0x46}};
const GUID DSPROPSETID_EAX_ReverbProperties = {
    0x4A4E6FC1, 0xC341, 0x11D1, {0xB7, 0x3A, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
const GUID DSPROPSETID_EAXBUFFER_ReverbProperties = {
    0x4A4E6FC0, 0xC341, 0x11D1, {0xB7, 0x3A, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
const CLSID CLSID_A3d = {0xD8F1EEE0, 0xF634, 0x11CF, {0x87, 0x00, 0x00, 0xA0, 0x24, 0x5D, 0x91, 0x8B}};
const IID IID_IA3d = {0xD8F1EEE1, 0xF634, 0x11CF, {0x87, 0x00, 0x00, 0xA0, 0x24, 0x5D, 0x91, 0x8B}};
const IID IID_IA3d2 = {0xFB80D1E0, 0x98D3, 0x11D1, {0x90, 0xFB, 0x00, 0x60, 0x08, 0xA1, 0xF4, 0x41}};
const CLSID CLSID_A3dApi = {0x92FA2C24, 0x253C, 0x11D2, {0x90, 0xFB, 0x00, 0x60, 0x08, 0xA1, 0xF4, 0x41}};
const IID IID_IA3d4 = {0xC398E560, 0xD90B, 0x11D1, {0x90, 0xFB, 0x00, 0x60, 0x08, 0xA1, 0xF4, 0x41}};
const IID IID_IA3dListener = {0xC398E563, 0xD90B, 0x11D1, {0x90, 0xFB, 0x00, 0x60, 0x08, 0xA1, 0xF4, 0x41}};
const IID IID_IDirectSound = {0x279AFA83, 0x4981, 0x11CE, {0xA5, 0x21, 0x00, 0x20, 0xAF, 0x0B, 0xE5, 0x60}};

namespace {

constexpr float kSpeedOfSound = 340.0f;
// Also sizes the scratch buffer, which holds two floats for every frame.
constexpr int kChunk = 1024;  // frames rendered per OpenAL call

// The machine as the tests describe it.
struct Machine {
  bool available = true;
  // 0 stands for a machine where the A3D 1.2 class is not registered; below 12 the A3D 2 interface
  // is refused.
  uint32_t a3dVersion = 12;
  bool a3d20 = true;
  // Negative reports both get and set for the EAX buffer property set; 0 or more is reported as
  // the support bits themselves.
  int eaxBufferSupport = -1;
  // False makes hosta3d_RuntimeStrings fail, whatever the two strings hold.
  bool dllPresent = true;
  char company[64] = "";
  char product[64] = "";
};
Machine gMachine;

// The one OpenAL device, its reverb and the counts.
struct Stage {
  ALCdevice* device = nullptr;
  ALCcontext* context = nullptr;
  // The device is open exactly while this is above 0.
  int users = 0;  // the DirectSound or A3D objects on it
  // What OpenAL Soft reports after opening, not what was asked for.
  bool hrtf = false;
  // True only when the extension is present and both the slot and the effect were made; the EAX
  // property sets are refused without it.
  bool efx = false;
  ALuint slot = 0, effect = 0;
  bool reverbOn = false;
  EAX_REVERBPROPERTIES reverb{0, 0.5f, 1.493f, 0.5f};
  float scratch[2 * kChunk];
  // The sources and samples counts go down again when their objects are destroyed; the other three
  // only grow, even across a close and a new opening.
  int sources = 0, samples = 0, commits = 0, failedSets = 0, reverbSets = 0;
  HOSTAL_PLACE listener{};  // the listener last handed over
};
Stage gStage;
// Held for a whole render call, so taking it to clear the device pointer also waits for a render
// in progress to end.
std::mutex gRenderLock;  // the device against the mixer's render

bool finite3(float x, float y, float z) { return std::isfinite(x) && std::isfinite(y) && std::isfinite(z); }

// Adds to what is already in the stereo buffer instead of replacing it. Work is cut to the size of
// the scratch buffer: 2500 frames are rendered as 1024, 1024 and 452. Without a device the buffer
// is left untouched.
void render(float* stereo, uint32_t frames, float gain) {
  std::lock_guard<std::mutex> guard(gRenderLock);
  if (!gStage.device) return;
  while (frames > 0) {
    const uint32_t n = frames > uint32_t(kChunk) ? uint32_t(kChunk) : frames;
    alcRenderSamplesSOFT(gStage.device, gStage.scratch, ALCsizei(n));
    // Samples are interleaved left and right, so n frames are 2 * n floats.
    for (uint32_t i = 0; i < 2 * n; ++i) stereo[i] += gain * gStage.scratch[i];
    stereo += 2 * n;
    frames -= n;
  }
}

// Opens the device at the mixer's rate (false when it cannot start).
bool stageOpen(bool hrtf) {
  // A later user joins the device as it is; its own hrtf wish has no effect.
  if (gStage.users > 0) {
    ++gStage.users;
    return true;
  }
  // From here on the mixer's output is held, and each failing path below has to release it.
  if (!gMachine.available || !hostaudio_OutputAcquire()) return false;
  // The library renders into our mixer through a loopback device and never
  // plays itself: its own output backends are not probed (probing one
  // connects to the desktop's sound server), unless the user chose some.
  setenv("ALSOFT_DRIVERS", "null", 0);
  ALCdevice* device = alcLoopbackOpenDeviceSOFT(nullptr);
  if (!device) {
    hostaudio_OutputRelease();
    return false;
  }
  // The format must be the interleaved stereo floats at the mixer's rate that render adds up. One
  // auxiliary send is enough, since a source feeds just the one reverb slot.
  const ALCint attributes[] = {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_FLOAT_SOFT,
                               ALC_FREQUENCY, ALCint(hostaudio_Rate()), ALC_HRTF_SOFT, hrtf ? ALC_TRUE : ALC_FALSE,
                               ALC_MONO_SOURCES, 1024, ALC_STEREO_SOURCES, 256, ALC_MAX_AUXILIARY_SENDS, 1, 0};
  ALCcontext* context = alcCreateContext(device, attributes);
  // A context that was created but could not be made current still has to be destroyed before its
  // device is closed.
  if (!context || !alcMakeContextCurrent(context)) {
    if (context) alcDestroyContext(context);
    alcCloseDevice(device);
    hostaudio_OutputRelease();
    return false;
  }
  ALCint hrtfOn = 0;
  // Read back because the request is only a hint: the user's settings may decide otherwise.
  alcGetIntegerv(device, ALC_HRTF_SOFT, 1, &hrtfOn);
  gStage.hrtf = hrtfOn != 0;
  alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
  alSpeedOfSound(kSpeedOfSound);
  gStage.efx = alcIsExtensionPresent(device, "ALC_EXT_EFX") == ALC_TRUE;
  if (gStage.efx) {
    // Clears any earlier error, so that the check below speaks only for the slot and effect calls.
    alGetError();
    alGenAuxiliaryEffectSlots(1, &gStage.slot);
    alGenEffects(1, &gStage.effect);
    alEffecti(gStage.effect, AL_EFFECT_TYPE, AL_EFFECT_EAXREVERB);
    if (alGetError() != AL_NO_ERROR) gStage.efx = false;
  }
  // EAX settings of a previous user do not carry over. These values are only stored: the slot has
  // no effect loaded, and so adds no reverb, until the first EAX set calls applyReverb.
  gStage.reverbOn = false;
  gStage.reverb = EAX_REVERBPROPERTIES{0, 0.5f, 1.493f, 0.5f};
  {
    // The device is published only when fully set up, and before the mixer is given the render
    // callback.
    std::lock_guard<std::mutex> guard(gRenderLock);
    gStage.device = device;
    gStage.context = context;
  }
  hostaudio_SetStage(render);
  gStage.users = 1;
  return true;
}

// Drops one use and closes the device with the last one. With no use left to drop it does nothing.
void stageClose() {
  if (gStage.users == 0 || --gStage.users > 0) return;
  // The teardown runs in reverse: the mixer lets go of the callback, the reverb objects go while
  // their context is still current, and the device pointer is cleared under the lock before the
  // device is destroyed. Closing it earlier could pull it away from under a running render.
  hostaudio_SetStage(nullptr);
  if (gStage.efx) {
    alDeleteAuxiliaryEffectSlots(1, &gStage.slot);
    alDeleteEffects(1, &gStage.effect);
  }
  gStage.slot = gStage.effect = 0;
  ALCdevice* device = gStage.device;
  ALCcontext* context = gStage.context;
  {
    std::lock_guard<std::mutex> guard(gRenderLock);
    gStage.device = nullptr;
    gStage.context = nullptr;
  }
  // OpenAL does not allow the current context to be destroyed, so it is released first.
  alcMakeContextCurrent(nullptr);
  alcDestroyContext(context);
  alcCloseDevice(device);
  gStage.hrtf = false;
  hostaudio_OutputRelease();
}

// The EAX 1.0 environments as EFX reverbs.
const EFXEAXREVERBPROPERTIES kEnvironments[EAX_ENVIRONMENT_COUNT] = {
    EFX_REVERB_PRESET_GENERIC,       EFX_REVERB_PRESET_PADDEDCELL,     EFX_REVERB_PRESET_ROOM,
    EFX_REVERB_PRESET_BATHROOM,      EFX_REVERB_PRESET_LIVINGROOM,     EFX_REVERB_PRESET_STONEROOM,
    EFX_REVERB_PRESET_AUDITORIUM,    EFX_REVERB_PRESET_CONCERTHALL,    EFX_REVERB_PRESET_CAVE,
    EFX_REVERB_PRESET_ARENA,         EFX_REVERB_PRESET_HANGAR,         EFX_REVERB_PRESET_CARPETEDHALLWAY,
    EFX_REVERB_PRESET_HALLWAY,       EFX_REVERB_PRESET_STONECORRIDOR,  EFX_REVERB_PRESET_ALLEY,
    EFX_REVERB_PRESET_FOREST,        EFX_REVERB_PRESET_CITY,           EFX_REVERB_PRESET_MOUNTAINS,
    EFX_REVERB_PRESET_QUARRY,        EFX_REVERB_PRESET_PLAIN,          EFX_REVERB_PRESET_PARKINGLOT,
    EFX_REVERB_PRESET_SEWERPIPE,     EFX_REVERB_PRESET_UNDERWATER,     EFX_REVERB_PRESET_DRUGGED,
    EFX_REVERB_PRESET_DIZZY,         EFX_REVERB_PRESET_PSYCHOTIC};

float clampf(float v, float lo, float hi) { return v < lo ? lo : v > hi ? hi : v; }

// The reverb as the listener's EAX values give it: the environment's
// reverb with the decay time and damping (the high-frequency decay ratio)
// set, at the reverb volume.
void applyReverb() {
  // The environment indexes the table unchecked here; PropertySet::Set has already refused numbers
  // outside it.
  if (!gStage.efx) return;
  const EAX_REVERBPROPERTIES& r = gStage.reverb;
  const EFXEAXREVERBPROPERTIES& e = kEnvironments[r.environment];
  const ALuint fx = gStage.effect;
  alEffectf(fx, AL_EAXREVERB_DENSITY, e.flDensity);
  alEffectf(fx, AL_EAXREVERB_DIFFUSION, e.flDiffusion);
  alEffectf(fx, AL_EAXREVERB_GAIN, e.flGain);
  alEffectf(fx, AL_EAXREVERB_GAINHF, e.flGainHF);
  alEffectf(fx, AL_EAXREVERB_GAINLF, e.flGainLF);
  // The decay time and damping are held to the ranges EFX accepts, since OpenAL would reject a
  // value outside them and keep the old one. The stored values stay as given: a decay time of 30
  // plays as 20 but is still read back as 30.
  alEffectf(fx, AL_EAXREVERB_DECAY_TIME, clampf(r.decayTime, 0.1f, 20.0f));
  alEffectf(fx, AL_EAXREVERB_DECAY_HFRATIO, clampf(r.damping, 0.1f, 2.0f));
  alEffectf(fx, AL_EAXREVERB_DECAY_LFRATIO, e.flDecayLFRatio);
  alEffectf(fx, AL_EAXREVERB_REFLECTIONS_GAIN, e.flReflectionsGain);
  alEffectf(fx, AL_EAXREVERB_REFLECTIONS_DELAY, e.flReflectionsDelay);
  alEffectf(fx, AL_EAXREVERB_LATE_REVERB_GAIN, e.flLateReverbGain);
  alEffectf(fx, AL_EAXREVERB_LATE_REVERB_DELAY, e.flLateReverbDelay);
  alEffectf(fx, AL_EAXREVERB_AIR_ABSORPTION_GAINHF, e.flAirAbsorptionGainHF);
  alEffectf(fx, AL_EAXREVERB_ROOM_ROLLOFF_FACTOR, e.flRoomRolloffFactor);
  alEffecti(fx, AL_EAXREVERB_DECAY_HFLIMIT, e.iDecayHFLimit);
  // A slot takes a copy of the effect's parameters when the effect is attached, so this has to
  // follow the settings above and be repeated after every change.
  alAuxiliaryEffectSloti(gStage.slot, AL_EFFECTSLOT_EFFECT, ALint(fx));
  alAuxiliaryEffectSlotf(gStage.slot, AL_EFFECTSLOT_GAIN, clampf(r.volume, 0.0f, 1.0f));
  gStage.reverbOn = true;
}

// Sample data shared by a buffer and its duplicates.
struct Pcm {
  Pcm() { ++gStage.samples; }
  ~Pcm() { --gStage.samples; }
  Pcm(const Pcm&) = delete;
  Pcm& operator=(const Pcm&) = delete;
  ALuint buffer = 0;
  // The copy that Lock hands out for writing. OpenAL has its own copy, which changes only at
  // upload.
  std::vector<uint8_t> bytes;
  WAVEFORMATEX format{};
  // True after an upload that OpenAL accepted; Play is refused while it is false.
  bool uploaded = false;
  int refs = 1;
  void release() {
    if (--refs > 0) return;
    if (buffer) alDeleteBuffers(1, &buffer);
    delete this;
  }
  // Copies the bytes into the OpenAL buffer, which is created on first use. The caller must have
  // detached the buffer from its source, because OpenAL refuses new data for a buffer that is in
  // use.
  bool upload() {
    if (bytes.empty()) return false;
    if (!buffer) alGenBuffers(1, &buffer);
    const ALenum fmt = format.nChannels == 2 ? (format.wBitsPerSample == 16 ? AL_FORMAT_STEREO16 : AL_FORMAT_STEREO8)
                                             : (format.wBitsPerSample == 16 ? AL_FORMAT_MONO16 : AL_FORMAT_MONO8);
    // Cut to whole frames, as OpenAL requires: 10 bytes of 16-bit stereo, at 4 bytes a frame,
    // upload as 8. The division relies on validPcmFormat having ruled out a block size of 0.
    const ALsizei size = ALsizei(bytes.size() / format.nBlockAlign * format.nBlockAlign);
    alGetError();
    alBufferData(buffer, fmt, bytes.data(), size, ALsizei(format.nSamplesPerSec));
    uploaded = alGetError() == AL_NO_ERROR;
    return uploaded;
  }
};

// Accepts mono or stereo PCM of 8 or 16 bits, the formats upload can name to OpenAL, and refuses
// null. The block size must agree with the rest: 16-bit stereo needs 2 * 16 / 8 = 4.
bool validPcmFormat(const WAVEFORMATEX* f) {
  return f && f->wFormatTag == WAVE_FORMAT_PCM && (f->nChannels == 1 || f->nChannels == 2) &&
         (f->wBitsPerSample == 8 || f->wBitsPerSample == 16) &&
         f->nBlockAlign == f->nChannels * f->wBitsPerSample / 8 && f->nSamplesPerSec >= DSBFREQUENCY_MIN &&
         f->nSamplesPerSec <= DSBFREQUENCY_MAX;
}

// Turns hundredths of a decibel into a linear gain: -600 gives 10 to the power -0.3, about 0.5.
// The minimum is made true silence instead of a very small gain, and values above 0 do not
// amplify.
float decibelGain(LONG hundredths) {
  if (hundredths <= DSBVOLUME_MIN) return 0.0f;
  if (hundredths >= 0) return 1.0f;
  return static_cast<float>(std::pow(10.0, hundredths / 2000.0));
}

// One OpenAL source with the 3D values it was last given and those waiting
// for the next commit.
struct Place {
  float position[3] = {0, 0, 0};
  float velocity[3] = {0, 0, 0};
  float minDistance = 1.0f, maxDistance = 1000000000.0f;
  DWORD mode = DS3DMODE_NORMAL;
};

// Takes over one reference to the sample data it is given, even when no OpenAL source could be
// made. A caller that sees ok() false therefore destroys this object and must not release the data
// itself.
class Source {
 public:
  explicit Source(Pcm* pcm, bool spatial) : pcm_(pcm) {
    alGetError();
    alGenSources(1, &id_);
    if (alGetError() != AL_NO_ERROR) {
      id_ = 0;  // every source in use
      return;
    }
    ++gStage.sources;
    // A duplicate arrives with uploaded data and can play at once; new data is attached after its
    // first Unlock.
    if (pcm_ && pcm_->uploaded) alSourcei(id_, AL_BUFFER, ALint(pcm_->buffer));
    // Connects the only send to the reverb slot for good. Later EAX sets change the slot and need
    // not touch the sources.
    if (gStage.efx) alSource3i(id_, AL_AUXILIARY_SEND_FILTER, ALint(gStage.slot), 0, AL_FILTER_NULL);
    // OpenAL normally plays stereo data without placing it, so a stereo 3D buffer has to ask for
    // it.
    if (spatial && pcm_ && pcm_->format.nChannels == 2) alSourcei(id_, AL_SOURCE_SPATIALIZE_SOFT, AL_TRUE);
    alSourcef(id_, AL_MAX_DISTANCE, 1000000000.0f);
  }
  ~Source() {
    if (id_) {
      // Stopped and deleted before the sample data is released, because a buffer still attached to
      // a source cannot be deleted.
      alSourceStop(id_);
      alDeleteSources(1, &id_);
      --gStage.sources;
    }
    if (pcm_) pcm_->release();
  }
  ALuint id() const { return id_; }
  bool ok() const { return id_ != 0; }
  Pcm* pcm() const { return pcm_; }
  // Replaces the data and takes over the caller's reference; null leaves the source empty. The old
  // buffer is detached before its release, which may delete it.
  void setPcm(Pcm* pcm) {
    alSourceStop(id_);
    alSourcei(id_, AL_BUFFER, 0);
    if (pcm_) pcm_->release();
    pcm_ = pcm;
  }
  void attach() {
    if (pcm_ && pcm_->uploaded) alSourcei(id_, AL_BUFFER, ALint(pcm_->buffer));
  }
  // A paused source counts as not playing. The starting value covers a query that fails.
  bool playing() const {
    ALint state = AL_INITIAL;
    alGetSourcei(id_, AL_SOURCE_STATE, &state);
    return state == AL_PLAYING;
  }
  // The game's axes to OpenAL's (zSign -1) or as they are (A3D 2.0).
  void place(const Place& p, float zSign) {
    alSource3f(id_, AL_POSITION, p.position[0], p.position[1], zSign * p.position[2]);
    alSource3f(id_, AL_VELOCITY, p.velocity[0], p.velocity[1], zSign * p.velocity[2]);
    alSourcef(id_, AL_REFERENCE_DISTANCE, p.minDistance);
    alSourcef(id_, AL_MAX_DISTANCE, p.maxDistance);
    // Both the head-relative and the disabled mode count positions from the listener.
    alSourcei(id_, AL_SOURCE_RELATIVE, p.mode == DS3DMODE_NORMAL ? AL_FALSE : AL_TRUE);
    // Disabled 3D means sounding at the listener itself. This overrides the position sent above
    // but leaves the stored one alone, so returning to normal mode restores it.
    if (p.mode == DS3DMODE_DISABLE) alSource3f(id_, AL_POSITION, 0.0f, 0.0f, 0.0f);
  }

 private:
  ALuint id_ = 0;
  Pcm* pcm_;
};

class Device3D;
class Buffer3D;

// The listener interface, a member of Buffer3D that is handed out only for a primary 3D buffer. It
// has no count of its own: its references are the buffer's, so holding the listener keeps buffer
// and device alive. Setters write to next_, and OpenAL sees the result on an immediate set or at
// the commit.
class Listener final : public IDirectSound3DListener {
 public:
  explicit Listener(IDirectSoundBuffer* owner) : owner_(owner) {}
  ULONG AddRef() override { return owner_->AddRef(); }
  ULONG Release() override { return owner_->Release(); }
  HRESULT SetDopplerFactor(float f, DWORD apply) override { return setFactor(&next_.doppler, f, apply); }
  HRESULT SetDistanceFactor(float f, DWORD apply) override { return setFactor(&next_.distance, f, apply); }
  HRESULT SetRolloffFactor(float f, DWORD apply) override { return setFactor(&next_.rolloff, f, apply); }
  HRESULT SetOrientation(float fx, float fy, float fz, float tx, float ty, float tz, DWORD apply) override {
    if (!finite3(fx, fy, fz) || !finite3(tx, ty, tz)) return held();
    const float o[6] = {fx, fy, fz, tx, ty, tz};
    std::memcpy(next_.orientation, o, sizeof o);
    return done(apply);
  }
  HRESULT SetPosition(float x, float y, float z, DWORD apply) override { return set3(next_.position, x, y, z, apply); }
  HRESULT SetVelocity(float x, float y, float z, DWORD apply) override { return set3(next_.velocity, x, y, z, apply); }
  HRESULT CommitDeferredSettings() override;

  void apply();

 private:
  struct Values {
    float doppler = 1.0f, distance = 1.0f, rolloff = 1.0f;
    // Front vector, then top vector, in the game's axes: looking along positive z with y up.
    float orientation[6] = {0, 0, 1, 0, 1, 0};
    float position[3] = {0, 0, 0};
    float velocity[3] = {0, 0, 0};
  };
  // The answer for a value that is not finite: it is counted and dropped, but the caller is told
  // it succeeded. setFactor treats negative factors the same way.
  HRESULT held() {
    ++gStage.failedSets;
    return DS_OK;
  }
  HRESULT done(DWORD apply) {
    // An immediate set sends the complete values, so listener changes deferred earlier go out with
    // it.
    if (apply == DS3D_IMMEDIATE) this->apply();
    return DS_OK;
  }
  HRESULT setFactor(float* slot, float f, DWORD apply) {
    if (!std::isfinite(f) || f < 0.0f) return held();
    *slot = f;
    return done(apply);
  }
  HRESULT set3(float* slot, float x, float y, float z, DWORD apply) {
    if (!finite3(x, y, z)) return held();
    slot[0] = x;
    slot[1] = y;
    slot[2] = z;
    return done(apply);
  }
  IDirectSoundBuffer* owner_;
  Values next_;
  float appliedRolloff_ = -1.0f;
};

// The property sets of a buffer, sharing its reference count. The EAX values live in gStage, so a
// set through one buffer changes the reverb for every source and can be read back through another.
class PropertySet final : public IKsPropertySet {
 public:
  explicit PropertySet(IDirectSoundBuffer* owner) : owner_(owner) {}
  ULONG AddRef() override { return owner_->AddRef(); }
  ULONG Release() override { return owner_->Release(); }
  HRESULT Get(REFGUID set, ULONG id, void*, ULONG, void* data, ULONG size, ULONG* returned) override {
    if (!IsEqualGUID(set, DSPROPSETID_EAX_ReverbProperties) || !gStage.efx || !data) return E_NOTIMPL;
    const EAX_REVERBPROPERTIES& r = gStage.reverb;
    // Holds the number of bytes copied; each branch also checks that the caller's block is large
    // enough for them.
    ULONG n = 0;
    if (id == DSPROPERTY_EAX_ALL && size >= sizeof r) {
      std::memcpy(data, &r, n = sizeof r);
    } else if (id == DSPROPERTY_EAX_ENVIRONMENT && size >= 4) {
      std::memcpy(data, &r.environment, n = 4);
    } else if (id >= DSPROPERTY_EAX_VOLUME && id <= DSPROPERTY_EAX_DAMPING && size >= 4) {
      const float v = id == DSPROPERTY_EAX_VOLUME ? r.volume : id == DSPROPERTY_EAX_DECAYTIME ? r.decayTime : r.damping;
      std::memcpy(data, &v, n = 4);
    } else {
      return E_INVALIDARG;
    }
    if (returned) *returned = n;
    return S_OK;
  }
  HRESULT Set(REFGUID set, ULONG id, void*, ULONG, void* data, ULONG size) override {
    // Voice manager sets are accepted when well formed, but the value is not kept.
    if (IsEqualGUID(set, DSPROPSETID_VoiceManager)) return id == 0 && data && size >= 4 ? S_OK : E_INVALIDARG;
    if (!IsEqualGUID(set, DSPROPSETID_EAX_ReverbProperties) || !gStage.efx) return E_NOTIMPL;
    if (!data) return E_INVALIDARG;
    // Works on a copy, so that a refused value leaves the current reverb untouched.
    EAX_REVERBPROPERTIES r = gStage.reverb;
    if (id == DSPROPERTY_EAX_ALL && size >= sizeof r) {
      std::memcpy(&r, data, sizeof r);
    } else if (id == DSPROPERTY_EAX_ENVIRONMENT && size >= 4) {
      std::memcpy(&r.environment, data, 4);
    } else if (id >= DSPROPERTY_EAX_VOLUME && id <= DSPROPERTY_EAX_DAMPING && size >= 4) {
      float v;
      std::memcpy(&v, data, 4);
      (id == DSPROPERTY_EAX_VOLUME ? r.volume : id == DSPROPERTY_EAX_DECAYTIME ? r.decayTime : r.damping) = v;
    } else {
      return E_INVALIDARG;
    }
    // Keeps the environment inside the table that applyReverb indexes, and keeps values that are
    // not finite away from OpenAL. Here the caller does get an error.
    if (r.environment >= EAX_ENVIRONMENT_COUNT || !std::isfinite(r.volume) || !std::isfinite(r.decayTime) ||
        !std::isfinite(r.damping)) {
      ++gStage.failedSets;
      return E_INVALIDARG;
    }
    gStage.reverb = r;
    ++gStage.reverbSets;
    applyReverb();
    return S_OK;
  }
  HRESULT QuerySupport(REFGUID set, ULONG, ULONG* support) override {
    if (!support) return E_INVALIDARG;
    const ULONG both = KSPROPERTY_SUPPORT_GET | KSPROPERTY_SUPPORT_SET;
    if (IsEqualGUID(set, DSPROPSETID_VoiceManager)) {
      *support = both;
    } else if (IsEqualGUID(set, DSPROPSETID_EAX_ReverbProperties) && gStage.efx) {
      *support = both;
    } else if (IsEqualGUID(set, DSPROPSETID_EAXBUFFER_ReverbProperties) && gStage.efx) {
      *support = gMachine.eaxBufferSupport >= 0 ? ULONG(gMachine.eaxBufferSupport) : both;
    } else {
      return E_NOTIMPL;
    }
    return S_OK;
  }

 private:
  IDirectSoundBuffer* owner_;
};

// The DirectSound device, made by createDevice, which has already taken the stage use that the
// last Release gives back. Buffers and A3dPart objects each hold a reference, so the stage
// outlives them even if the caller releases the device first.
class Device3D final : public IDirectSound {
 public:
  explicit Device3D(bool a3d) : a3d_(a3d) {}
  bool a3d() const { return a3d_; }
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    const ULONG left = --refs_;
    if (left == 0) {
      stageClose();
      delete this;
    }
    return left;
  }
  HRESULT CreateSoundBuffer(const DSBUFFERDESC* desc, IDirectSoundBuffer** buffer, void* outer) override;
  HRESULT GetCaps(DSCAPS* caps) override {
    // The caller has to fill in the structure size beforehand; a mismatch is refused before
    // anything is written.
    if (!caps || caps->dwSize != sizeof(DSCAPS)) return DSERR_INVALIDPARAM;
    std::memset(caps, 0, sizeof *caps);
    caps->dwSize = sizeof *caps;
    caps->dwMinSecondarySampleRate = DSBFREQUENCY_MIN;
    caps->dwMaxSecondarySampleRate = DSBFREQUENCY_MAX;
    caps->dwPrimaryBuffers = 1;
    // These limits are fixed and do not shrink as buffers are made. CreateSoundBuffer is where
    // running out of sources shows.
    caps->dwMaxHwMixingAllBuffers = caps->dwMaxHwMixingStaticBuffers = 1024;
    caps->dwMaxHw3DAllBuffers = caps->dwMaxHw3DStaticBuffers = 1024;
    caps->dwFreeHw3DAllBuffers = caps->dwFreeHw3DStaticBuffers = 1024;
    return DS_OK;
  }
  HRESULT DuplicateSoundBuffer(IDirectSoundBuffer* original, IDirectSoundBuffer** duplicate) override;
  HRESULT SetCooperativeLevel(HWND, DWORD level) override {
    if (level < DSSCL_NORMAL || level > DSSCL_EXCLUSIVE) return DSERR_INVALIDPARAM;
    level_ = level;
    return DS_OK;
  }
  // Buffer3D::SetFormat asks for this; it stays 0, below the priority level, until
  // SetCooperativeLevel succeeds.
  DWORD level() const { return level_; }

  // Buffers whose 3D values wait for the commit.
  Buffer3D* dirty = nullptr;
  // Written when the listener's values are applied and read by each buffer as it commits.
  float rolloff = 1.0f;

  // A3D 1.2 interface values.
  DWORD resourceMode = 0, registeredVersion = 0;

 private:
  ULONG refs_ = 1;
  DWORD level_ = 0;
  bool a3d_;
};

// A primary buffer has no source: it carries the listener, the format and a playing flag, and
// source_ stays null. Other buffers own one Source. The 3D, listener and property interfaces are
// members that pass their reference counting to the buffer, so they live exactly as long as it
// does.
class Buffer3D final : public IDirectSoundBuffer {
 public:
  Buffer3D(Device3D* device, DWORD flags, const WAVEFORMATEX& format, Pcm* pcm)
      : device_(device), flags_(flags), format_(format), listener_(this), props_(this), part3D_(this) {
    device_->AddRef();
    if (!primary()) {
      // The Source takes over the caller's reference to pcm. On failure the buffer still has to be
      // released, which the creator does after checking ok().
      source_ = new Source(pcm, flags & DSBCAPS_CTRL3D);
      if (!(flags & DSBCAPS_CTRL3D)) {
        // A plain buffer sounds at the listener, panned by its pan.
        alSourcei(source_->id(), AL_SOURCE_RELATIVE, AL_TRUE);
        alSourcef(source_->id(), AL_ROLLOFF_FACTOR, 0.0f);
      }
    }
  }
  bool primary() const { return flags_ & DSBCAPS_PRIMARYBUFFER; }
  bool ok() const { return primary() || source_->ok(); }
  bool is3D() const { return flags_ & DSBCAPS_CTRL3D; }
  DWORD flags() const { return flags_; }
  Source* source() const { return source_; }
  Device3D* device() const { return device_; }
  Listener* listener() { return &listener_; }
  const WAVEFORMATEX& format() const { return format_; }

  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    const ULONG left = --refs_;
    if (left == 0) {
      // The order matters: the list is reached through the device, and the source has to go while
      // the OpenAL context is still open. Releasing the device may close it, so that comes last,
      // through a copy of the pointer that survives the delete.
      unlinkDirty();
      delete source_;
      Device3D* device = device_;
      delete this;
      device->Release();
    }
    return left;
  }
  HRESULT GetCurrentPosition(DWORD* play, DWORD* write) override {
    ALint offset = 0;
    // Play and write cursor are reported as the same place, and a primary buffer reports 0.
    if (source_) alGetSourcei(source_->id(), AL_BYTE_OFFSET, &offset);
    if (play) *play = DWORD(offset);
    if (write) *write = DWORD(offset);
    return DS_OK;
  }
  HRESULT GetFormat(WAVEFORMATEX* format, DWORD size, DWORD* written) override {
    if (format && size >= sizeof format_) *format = format_;
    if (written) *written = sizeof format_;
    return DS_OK;
  }
  HRESULT GetVolume(LONG* v) override { return v ? (*v = volume_, DS_OK) : DSERR_INVALIDPARAM; }
  HRESULT GetPan(LONG* p) override { return p ? (*p = pan_, DS_OK) : DSERR_INVALIDPARAM; }
  HRESULT GetFrequency(DWORD* f) override { return f ? (*f = frequency_, DS_OK) : DSERR_INVALIDPARAM; }
  HRESULT GetStatus(DWORD* status) override {
    if (!status) return DSERR_INVALIDPARAM;
    *status = 0;
    if (primary()) {
      if (primaryPlaying_) *status = DSBSTATUS_PLAYING | DSBSTATUS_LOOPING;
    } else if (source_->playing()) {
      *status = DSBSTATUS_PLAYING | (looping_ ? DSBSTATUS_LOOPING : 0);
    }
    return DS_OK;
  }
  // Hands out the sample bytes in a single part that starts at the beginning; other offsets are
  // refused, so a lock never wraps and part2 comes back null. Duplicates share these bytes. What
  // is written is heard only after Unlock.
  HRESULT Lock(DWORD offset, DWORD bytes, void** part1, DWORD* bytes1, void** part2, DWORD* bytes2,
               DWORD flags) override {
    if (primary() || !source_->pcm() || !part1 || !bytes1) return DSERR_INVALIDCALL;
    std::vector<uint8_t>& data = source_->pcm()->bytes;
    if (flags & DSBLOCK_ENTIREBUFFER) {
      offset = 0;
      bytes = DWORD(data.size());
    }
    if (offset != 0 || bytes > data.size()) return DSERR_INVALIDPARAM;
    *part1 = data.data();
    *bytes1 = bytes;
    if (part2) *part2 = nullptr;
    if (bytes2) *bytes2 = 0;
    return DS_OK;
  }
  // Stops and detaches the source, since OpenAL takes no new data for a buffer in use, then
  // uploads and attaches again. A buffer that was playing stays stopped, and needs a new Play.
  HRESULT Unlock(void*, DWORD, void*, DWORD) override {
    if (primary() || !source_->pcm()) return DSERR_INVALIDCALL;
    alSourceStop(source_->id());
    alSourcei(source_->id(), AL_BUFFER, 0);
    if (!source_->pcm()->upload()) return DSERR_GENERIC;
    source_->attach();
    return DS_OK;
  }
  HRESULT Play(DWORD, DWORD, DWORD flags) override {
    if (primary()) {
      primaryPlaying_ = true;
      return DS_OK;
    }
    if (!source_->pcm() || !source_->pcm()->uploaded) return DSERR_INVALIDCALL;
    looping_ = (flags & DSBPLAY_LOOPING) != 0;
    alSourcei(source_->id(), AL_LOOPING, looping_ ? AL_TRUE : AL_FALSE);
    // alSourcePlay would restart a source that is already playing from the beginning. Skipping it
    // lets a repeated Play change just the looping, while a paused source resumes where it
    // stopped.
    if (!source_->playing()) alSourcePlay(source_->id());
    return DS_OK;
  }
  HRESULT SetCurrentPosition(DWORD position) override {
    if (primary()) return DSERR_INVALIDCALL;
    ALint state = AL_INITIAL;
    alGetSourcei(source_->id(), AL_SOURCE_STATE, &state);
    // Rewinding returns a paused or finished source to its initial state, so the next Play starts
    // at the first sample. Other positions are set as a byte offset.
    if (position == 0 && state != AL_PLAYING) {
      alSourceRewind(source_->id());
    } else {
      alSourcei(source_->id(), AL_BYTE_OFFSET, ALint(position));
    }
    return DS_OK;
  }
  HRESULT SetFormat(const WAVEFORMATEX* format) override {
    if (!primary()) return DSERR_INVALIDCALL;
    // The level comes from the device's SetCooperativeLevel, which has to be called first. The
    // format is only remembered; the rendering rate stays the mixer's.
    if (device_->level() < DSSCL_PRIORITY) return DSERR_PRIOLEVELNEEDED;
    if (!validPcmFormat(format)) return DSERR_BADFORMAT;
    format_ = *format;
    return DS_OK;
  }
  HRESULT SetVolume(LONG volume) override {
    if (!(flags_ & DSBCAPS_CTRLVOLUME) && !primary()) return DSERR_CONTROLUNAVAIL;
    if (volume < DSBVOLUME_MIN || volume > DSBVOLUME_MAX) return DSERR_INVALIDPARAM;
    volume_ = volume;
    applyGain();
    return DS_OK;
  }
  HRESULT SetPan(LONG pan) override {
    if (!(flags_ & DSBCAPS_CTRLPAN) || primary()) return DSERR_CONTROLUNAVAIL;
    if (pan < DSBPAN_LEFT || pan > DSBPAN_RIGHT) return DSERR_INVALIDPARAM;
    pan_ = pan;
    applyGain();
    return DS_OK;
  }
  HRESULT SetFrequency(DWORD frequency) override {
    if (!(flags_ & DSBCAPS_CTRLFREQUENCY) || primary()) return DSERR_CONTROLUNAVAIL;
    if (frequency != 0 && (frequency < DSBFREQUENCY_MIN || frequency > DSBFREQUENCY_MAX)) return DSERR_INVALIDPARAM;
    frequency_ = frequency;
    const float own = float(format_.nSamplesPerSec);
    // OpenAL takes a ratio rather than a rate: 44100 on data recorded at 22050 gives pitch 2. A
    // frequency of 0 means the recorded rate.
    alSourcef(source_->id(), AL_PITCH, frequency == 0 ? 1.0f : float(frequency) / own);
    return DS_OK;
  }
  HRESULT Stop() override {
    if (primary()) {
      primaryPlaying_ = false;
    } else if (source_->playing()) {
      // Paused, not stopped, so that the position survives and a later Play goes on from it.
      alSourcePause(source_->id());
    }
    return DS_OK;
  }

  // The 3D buffer interface.
  class Part3D final : public IDirectSound3DBuffer {
   public:
    explicit Part3D(Buffer3D* owner) : owner_(owner) {}
    Buffer3D* owner() const { return owner_; }
    ULONG AddRef() override { return owner_->AddRef(); }
    ULONG Release() override { return owner_->Release(); }
    HRESULT SetPosition(float x, float y, float z, DWORD apply) override {
      return owner_->set3(owner_->next_.position, x, y, z, apply);
    }
    HRESULT SetVelocity(float x, float y, float z, DWORD apply) override {
      return owner_->set3(owner_->next_.velocity, x, y, z, apply);
    }
    HRESULT SetMode(DWORD mode, DWORD apply) override {
      if (mode > DS3DMODE_DISABLE) return DSERR_INVALIDPARAM;
      owner_->next_.mode = mode;
      return owner_->changed(apply);
    }
    HRESULT SetMinDistance(float d, DWORD apply) override { return owner_->setDistance(&owner_->next_.minDistance, d, apply); }
    HRESULT SetMaxDistance(float d, DWORD apply) override { return owner_->setDistance(&owner_->next_.maxDistance, d, apply); }

   private:
    Buffer3D* owner_;
  };

  // The pointers handed out lead into this buffer and share its count, hence the AddRef. The
  // listener comes only from a primary 3D buffer and the 3D part only from a secondary one, so
  // Part3D can rely on its owner having a source. The caller must pass a valid out pointer.
  HRESULT query(REFIID iid, void** out) {
    if (IsEqualGUID(iid, IID_IDirectSound3DListener) && primary() && is3D()) {
      *out = static_cast<IDirectSound3DListener*>(&listener_);
    } else if (IsEqualGUID(iid, IID_IDirectSound3DBuffer) && !primary() && is3D()) {
      *out = static_cast<IDirectSound3DBuffer*>(&part3D_);
    } else if (IsEqualGUID(iid, IID_IKsPropertySet)) {
      *out = static_cast<IKsPropertySet*>(&props_);
    } else {
      *out = nullptr;
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }

  const Place& placed() const { return placed_; }

  // Hands the waiting 3D values to OpenAL.
  void commit(float rolloff) {
    placed_ = next_;
    source_->place(placed_, -1.0f);
    alSourcef(source_->id(), AL_ROLLOFF_FACTOR, rolloff);
  }
  Buffer3D* dirtyNext = nullptr;
  bool isDirty = false;
  void unlinkDirty() {
    if (!isDirty) return;
    // Walks the address of each link instead of the buffers, so that the head of the list needs no
    // special case.
    for (Buffer3D** at = &device_->dirty; *at; at = &(*at)->dirtyNext)
      if (*at == this) {
        *at = dirtyNext;
        break;
      }
    isDirty = false;
  }

 private:
  // Either sends the values at once or puts the buffer on the device's list. The isDirty flag
  // keeps it from being linked twice, which would break the chain; several deferred sets simply
  // overwrite next_.
  HRESULT changed(DWORD apply) {
    if (apply == DS3D_IMMEDIATE) {
      commit(device_->rolloff);
    } else if (!isDirty) {
      isDirty = true;
      dirtyNext = device_->dirty;
      device_->dirty = this;
    }
    return DS_OK;
  }
  HRESULT set3(float* slot, float x, float y, float z, DWORD apply) {
    if (!finite3(x, y, z)) {
      ++gStage.failedSets;
      return DS_OK;
    }
    slot[0] = x;
    slot[1] = y;
    slot[2] = z;
    return changed(apply);
  }
  HRESULT setDistance(float* slot, float d, DWORD apply) {
    if (!std::isfinite(d) || d <= 0.0f) {
      ++gStage.failedSets;
      // Zero and negative distances are reported as errors, whereas a value that is not finite is
      // dropped quietly. Both are counted.
      return std::isfinite(d) ? DSERR_INVALIDPARAM : DS_OK;
    }
    *slot = d;
    return changed(apply);
  }
  // Volume and pan: a plain buffer is placed on a half circle in front of
  // the listener so that the side the pan lowers is quieter.
  void applyGain() {
    if (primary()) return;
    float gain = decibelGain(volume_);
    if (!is3D()) {
      const float left = pan_ > 0 ? decibelGain(-pan_) : 1.0f, right = pan_ < 0 ? decibelGain(pan_) : 1.0f;
      const float x = (right * right - left * left) / (right * right + left * left);
      alSource3f(source_->id(), AL_POSITION, x, 0.0f, -std::sqrt(1.0f - x * x));
      gain *= left > right ? left : right;
    }
    alSourcef(source_->id(), AL_GAIN, gain);
  }

  ULONG refs_ = 1;
  Device3D* device_;
  DWORD flags_;
  WAVEFORMATEX format_;
  Source* source_ = nullptr;
  LONG volume_ = 0, pan_ = 0;
  DWORD frequency_ = 0;
  bool looping_ = false, primaryPlaying_ = false;
  // next_ gathers what the caller sets; placed_ is what OpenAL was last given.
  Place next_, placed_;
  Listener listener_;
  PropertySet props_;
  Part3D part3D_;
};

// Converts from the game's axes by negating z in positions, velocities and both orientation
// vectors: the default front (0, 0, 1) becomes (0, 0, -1), OpenAL's forward. The copy in
// gStage.listener keeps the game's sign.
void Listener::apply() {
  const Values& v = next_;
  std::memcpy(gStage.listener.position, v.position, sizeof v.position);
  std::memcpy(gStage.listener.velocity, v.velocity, sizeof v.velocity);
  alListener3f(AL_POSITION, v.position[0], v.position[1], -v.position[2]);
  alListener3f(AL_VELOCITY, v.velocity[0], v.velocity[1], -v.velocity[2]);
  const float o[6] = {v.orientation[0], v.orientation[1], -v.orientation[2],
                      v.orientation[3], v.orientation[4], -v.orientation[5]};
  alListenerfv(AL_ORIENTATION, o);
  alDopplerFactor(v.doppler);
  // The distance factor is metres per game unit, while OpenAL wants the speed in units: with feet,
  // 340 / 0.3048 is about 1115. A factor of 0 passes setFactor, so it is replaced by 1 here to
  // avoid dividing by it.
  alSpeedOfSound(kSpeedOfSound / (v.distance > 0.0f ? v.distance : 1.0f));
  static_cast<Buffer3D*>(owner_)->device()->rolloff = v.rolloff;
}

HRESULT Listener::CommitDeferredSettings() {
  Device3D* device = static_cast<Buffer3D*>(owner_)->device();
  // Holds the changes back until alProcessUpdatesSOFT, so that a render on the mixer's side does
  // not catch the listener moved and the sources not yet.
  alDeferUpdatesSOFT();
  // Has to come before the loop, because it stores the rolloff that the buffers are committed
  // with.
  apply();
  const bool rolloffChanged = appliedRolloff_ != next_.rolloff;
  appliedRolloff_ = next_.rolloff;
  for (Buffer3D* b = device->dirty; b;) {
    // Read before the link is cleared below. The whole list is emptied in one go, so unlinkDirty
    // is not needed for each buffer.
    Buffer3D* next = b->dirtyNext;
    b->commit(device->rolloff);
    b->isDirty = false;
    b->dirtyNext = nullptr;
    b = next;
  }
  device->dirty = nullptr;
  (void)rolloffChanged;
  alProcessUpdatesSOFT();
  ++gStage.commits;
  return DS_OK;
}

HRESULT Device3D::CreateSoundBuffer(const DSBUFFERDESC* desc, IDirectSoundBuffer** buffer, void* outer) {
  if (!buffer) return DSERR_INVALIDPARAM;
  *buffer = nullptr;
  if (!desc || desc->dwSize != sizeof(DSBUFFERDESC) || outer) return DSERR_INVALIDPARAM;
  if (desc->dwFlags & DSBCAPS_PRIMARYBUFFER) {
    // A primary buffer brings neither size nor format; it starts as 16-bit stereo at 22050 Hz, 4
    // bytes a frame and 88200 a second, until SetFormat changes it.
    if (desc->dwBufferBytes != 0 || desc->lpwfxFormat) return DSERR_INVALIDPARAM;
    const WAVEFORMATEX format{WAVE_FORMAT_PCM, 2, 22050, 88200, 4, 16, 0};
    *buffer = new (std::nothrow) Buffer3D(this, desc->dwFlags, format, nullptr);
    return *buffer ? DS_OK : DSERR_OUTOFMEMORY;
  }
  if (!validPcmFormat(desc->lpwfxFormat)) return DSERR_BADFORMAT;
  // At least one whole frame and at most 268435456 bytes.
  if (desc->dwBufferBytes < desc->lpwfxFormat->nBlockAlign || desc->dwBufferBytes > (1u << 28))
    return DSERR_INVALIDPARAM;
  Pcm* pcm = new (std::nothrow) Pcm();
  if (!pcm) return DSERR_OUTOFMEMORY;
  pcm->format = *desc->lpwfxFormat;
  pcm->format.cbSize = 0;
  // Filled with silence, which is the midpoint 0x80 for unsigned 8-bit samples and 0 for 16-bit
  // ones.
  pcm->bytes.assign(desc->dwBufferBytes, pcm->format.wBitsPerSample == 8 ? 0x80 : 0);
  Buffer3D* made = new (std::nothrow) Buffer3D(this, desc->dwFlags, pcm->format, pcm);
  if (!made) {
    // Released by hand only when no buffer exists to own the data. In the next failure the buffer
    // already owns it, and its Release drops the reference; doing both would release it twice.
    pcm->release();
    return DSERR_OUTOFMEMORY;
  }
  if (!made->ok()) {
    made->Release();
    return DSERR_OUTOFMEMORY;
  }
  *buffer = made;
  return DS_OK;
}

HRESULT Device3D::DuplicateSoundBuffer(IDirectSoundBuffer* original, IDirectSoundBuffer** duplicate) {
  if (!duplicate) return DSERR_INVALIDPARAM;
  *duplicate = nullptr;
  Buffer3D* from = dynamic_cast<Buffer3D*>(original);
  // The data can be shared only within this device, and a primary buffer has none to share.
  if (!from || from->primary() || from->device() != this || !from->source()->pcm()) return DSERR_INVALIDPARAM;
  Pcm* pcm = from->source()->pcm();
  // Counted before the copy is made, because the new buffer's Source takes over this reference.
  ++pcm->refs;
  Buffer3D* copy = new (std::nothrow) Buffer3D(this, from->flags(), from->format(), pcm);
  if (!copy) {
    pcm->release();
    return DSERR_OUTOFMEMORY;
  }
  if (!copy->ok()) {
    copy->Release();
    return DSERR_OUTOFMEMORY;
  }
  *duplicate = copy;
  return DS_OK;
}

// The A3D 1.2 and A3D 2 interfaces of a device made as the A3D class.
class A3dPart final : public IA3d {
 public:
  explicit A3dPart(Device3D* device) : device_(device) { device_->AddRef(); }
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    const ULONG left = --refs_;
    if (left == 0) {
      device_->Release();
      delete this;
    }
    return left;
  }
  HRESULT SetResourceManagerMode(DWORD mode) override {
    if (mode > 3) return E_INVALIDARG;
    device_->resourceMode = mode;
    return S_OK;
  }
  HRESULT GetSoftwareVersion(DWORD* version) override {
    if (!version) return E_INVALIDARG;
    *version = gMachine.a3dVersion;
    return S_OK;
  }
  HRESULT RegisterVersion(DWORD version) override {
    device_->registeredVersion = version;
    return S_OK;
  }

 private:
  ULONG refs_ = 1;
  Device3D* device_;
};

// ---- A3D 2.0 ----

class A3dObject;

// Sends each accepted change to OpenAL at once; between Clear and Flush it is OpenAL that holds
// the changes back. The usual order is SetWaveFormat, AllocateWaveData, Lock, Unlock, Play, and a
// step that lacks its predecessor's result fails.
class A3dSource final : public IA3dSource {
 public:
  A3dSource(A3dObject* owner, Pcm* pcm);
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override;
  HRESULT SetWaveFormat(const void* format) override {
    const WAVEFORMATEX* f = static_cast<const WAVEFORMATEX*>(format);
    if (!validPcmFormat(f)) return E_INVALIDARG;
    format_ = *f;
    format_.cbSize = 0;
    return S_OK;
  }
  HRESULT AllocateWaveData(int bytes) override {
    // The block size is 0 until SetWaveFormat has succeeded, which makes that call a precondition.
    // A format set later affects the next allocation, since the data keeps its own copy.
    if (bytes <= 0 || bytes > (1 << 28) || !format_.nBlockAlign) return E_INVALIDARG;
    Pcm* pcm = new (std::nothrow) Pcm();
    if (!pcm) return E_OUTOFMEMORY;
    pcm->format = format_;
    pcm->bytes.assign(size_t(bytes), format_.wBitsPerSample == 8 ? 0x80 : 0);
    // Frees this source's hold on the old data and stops it. The new data is not uploaded yet, so
    // Play fails until Unlock.
    source_.setPcm(pcm);
    return S_OK;
  }
  HRESULT FreeWaveData() override {
    source_.setPcm(nullptr);
    return S_OK;
  }
  HRESULT Lock(DWORD offset, DWORD bytes, void** part1, DWORD* bytes1, void** part2, DWORD* bytes2,
               DWORD) override {
    Pcm* pcm = source_.pcm();
    if (!pcm || !part1 || !bytes1 || offset != 0 || bytes > pcm->bytes.size()) return E_INVALIDARG;
    *part1 = pcm->bytes.data();
    *bytes1 = bytes;
    if (part2) *part2 = nullptr;
    if (bytes2) *bytes2 = 0;
    return S_OK;
  }
  HRESULT Unlock(void*, DWORD, void*, DWORD) override {
    Pcm* pcm = source_.pcm();
    if (!pcm) return E_FAIL;
    // Same order as in Buffer3D::Unlock: the buffer must be off the source before it can be
    // filled.
    alSourceStop(source_.id());
    alSourcei(source_.id(), AL_BUFFER, 0);
    if (!pcm->upload()) return E_FAIL;
    source_.attach();
    return S_OK;
  }
  HRESULT Play(int loop) override {
    if (!source_.pcm() || !source_.pcm()->uploaded) return E_FAIL;
    alSourcei(source_.id(), AL_LOOPING, loop ? AL_TRUE : AL_FALSE);
    // As for DirectSound buffers, a playing source is not restarted and a paused one resumes.
    if (!source_.playing()) alSourcePlay(source_.id());
    return S_OK;
  }
  HRESULT Stop() override {
    if (source_.playing()) alSourcePause(source_.id());
    return S_OK;
  }
  HRESULT SetWavePosition(DWORD offset) override {
    if (offset == 0 && !source_.playing())
      alSourceRewind(source_.id());
    else
      alSourcei(source_.id(), AL_BYTE_OFFSET, ALint(offset));
    return S_OK;
  }
  HRESULT SetPosition3f(float x, float y, float z) override { return set3(place_.position, x, y, z); }
  HRESULT SetVelocity3f(float x, float y, float z) override { return set3(place_.velocity, x, y, z); }
  HRESULT SetMinMaxDistance(float minimum, float maximum, DWORD) override {
    // The pair is checked as a whole before either value is stored, so a refused call changes
    // nothing. Here values that are not finite give an error, unlike in the setters that use
    // held().
    if (!std::isfinite(minimum) || !std::isfinite(maximum) || minimum <= 0.0f || maximum < minimum) {
      ++gStage.failedSets;
      return E_INVALIDARG;
    }
    place_.minDistance = minimum;
    place_.maxDistance = maximum;
    source_.place(place_, 1.0f);
    return S_OK;
  }
  HRESULT SetGain(float gain) override {
    if (!std::isfinite(gain)) return held();
    alSourcef(source_.id(), AL_GAIN, clampf(gain, 0.0f, 1.0f));
    return S_OK;
  }
  HRESULT SetPitch(float pitch) override {
    if (!std::isfinite(pitch)) return held();
    alSourcef(source_.id(), AL_PITCH, clampf(pitch, 1.0f / 64.0f, 64.0f));
    return S_OK;
  }
  HRESULT GetStatus(DWORD* status) override {
    if (!status) return E_INVALIDARG;
    *status = source_.playing() ? 1u : 0u;
    return S_OK;
  }
  Pcm* pcm() const { return source_.pcm(); }
  const WAVEFORMATEX& format() const { return format_; }
  const Place& placed() const { return place_; }
  ALuint id() const { return source_.id(); }
  bool ok() const { return source_.ok(); }

 private:
  HRESULT held() {
    ++gStage.failedSets;
    return S_OK;
  }
  HRESULT set3(float* slot, float x, float y, float z) {
    if (!finite3(x, y, z)) return held();
    slot[0] = x;
    slot[1] = y;
    slot[2] = z;
    source_.place(place_, 1.0f);
    return S_OK;
  }
  ULONG refs_ = 1;
  A3dObject* owner_;
  // Held by value, so its OpenAL source is deleted together with this object.
  Source source_;
  WAVEFORMATEX format_{};
  Place place_;
};

// A member of A3dObject that shares its reference count; it calls OpenAL directly, so it may be
// handed out only once the stage is open.
class A3dListenerPart final : public IA3dListener {
 public:
  explicit A3dListenerPart(IA3d4* owner) : owner_(owner) {}
  ULONG AddRef() override { return owner_->AddRef(); }
  ULONG Release() override { return owner_->Release(); }
  HRESULT SetOrientation6f(float fx, float fy, float fz, float tx, float ty, float tz) override {
    if (!finite3(fx, fy, fz) || !finite3(tx, ty, tz)) return held();
    const float o[6] = {fx, fy, fz, tx, ty, tz};
    alListenerfv(AL_ORIENTATION, o);
    return S_OK;
  }
  HRESULT SetPosition3f(float x, float y, float z) override {
    if (!finite3(x, y, z)) return held();
    // Recorded beside the OpenAL call for hostal_TestListenerPlace, which reads this copy.
    gStage.listener.position[0] = x;
    gStage.listener.position[1] = y;
    gStage.listener.position[2] = z;
    alListener3f(AL_POSITION, x, y, z);
    return S_OK;
  }
  HRESULT SetVelocity3f(float x, float y, float z) override {
    if (!finite3(x, y, z)) return held();
    gStage.listener.velocity[0] = x;
    gStage.listener.velocity[1] = y;
    gStage.listener.velocity[2] = z;
    alListener3f(AL_VELOCITY, x, y, z);
    return S_OK;
  }

 private:
  HRESULT held() {
    ++gStage.failedSets;
    return S_OK;
  }
  IA3d4* owner_;
};

// Creating the object opens nothing; Init does, and the calls that need OpenAL fail until then.
// Each source holds a reference to the object, so the stage stays open as long as a source exists.
class A3dObject final : public IA3d4 {
 public:
  A3dObject() : listener_(this) {}
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    const ULONG left = --refs_;
    if (left == 0) {
      // Gives back the one use taken by Init; an object that was never initialised has none.
      if (open_) stageClose();
      delete this;
    }
    return left;
  }
  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_INVALIDARG;
    *out = nullptr;
    if (IsEqualGUID(iid, IID_IA3dListener) && open_) {
      *out = static_cast<IA3dListener*>(&listener_);
    } else if (IsEqualGUID(iid, IID_IA3d4)) {
      *out = static_cast<IA3d4*>(this);
    } else {
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  HRESULT Init(const GUID*, DWORD, DWORD) override {
    // A repeated Init succeeds without taking a second use of the stage, which Release would not
    // give back.
    if (open_) return S_OK;
    if (!stageOpen(true)) return E_FAIL;
    open_ = true;
    alDopplerFactor(1.0f);
    return S_OK;
  }
  HRESULT SetCooperativeLevel(HWND, DWORD level) override { return open_ && level >= 1 && level <= 3 ? S_OK : E_FAIL; }
  HRESULT SetResourceManagerMode(DWORD mode) override { return open_ && mode <= 3 ? S_OK : E_FAIL; }
  HRESULT NewSource(DWORD, IA3dSource** source) override {
    if (!source) return E_INVALIDARG;
    *source = nullptr;
    if (!open_) return E_FAIL;
    A3dSource* made = new (std::nothrow) A3dSource(this, nullptr);
    if (made && !made->ok()) {
      // Also drops the reference to this object that the source's constructor took. Running out of
      // OpenAL sources is reported as lack of memory.
      made->Release();
      made = nullptr;
    }
    *source = made;
    return made ? S_OK : E_OUTOFMEMORY;
  }
  HRESULT DuplicateSource(IA3dSource* original, IA3dSource** duplicate) override {
    if (!duplicate) return E_INVALIDARG;
    *duplicate = nullptr;
    A3dSource* from = dynamic_cast<A3dSource*>(original);
    if (!open_ || !from || !from->pcm() || !from->pcm()->uploaded) return E_FAIL;
    // The reference is for the copy's Source. If the copy cannot be allocated it is undone below;
    // if it has no OpenAL source, its Release does that.
    ++from->pcm()->refs;
    A3dSource* copy = new (std::nothrow) A3dSource(this, from->pcm());
    if (!copy) {
      from->pcm()->release();
      return E_OUTOFMEMORY;
    }
    if (!copy->ok()) {
      copy->Release();
      return E_OUTOFMEMORY;
    }
    // Gives the copy the wave format too, which it needs for an AllocateWaveData of its own.
    copy->SetWaveFormat(&from->format());
    *duplicate = copy;
    return S_OK;
  }
  HRESULT Clear() override {
    if (!open_) return E_FAIL;
    alDeferUpdatesSOFT();
    return S_OK;
  }
  HRESULT Flush() override {
    if (!open_) return E_FAIL;
    alProcessUpdatesSOFT();
    ++gStage.commits;
    return S_OK;
  }

 private:
  ULONG refs_ = 1;
  bool open_ = false;
  A3dListenerPart listener_;
};

A3dSource::A3dSource(A3dObject* owner, Pcm* pcm) : owner_(owner), source_(pcm, true) { owner_->AddRef(); }
ULONG A3dSource::Release() {
  const ULONG left = --refs_;
  if (left == 0) {
    // The owner is saved first and released last: its Release may close the context, which the
    // source's destructor still needs.
    A3dObject* owner = owner_;
    delete this;
    owner->Release();
  }
  return left;
}

int gComUsers = 0;

// The use taken by stageOpen passes to the new device, whose last Release returns it; it is closed
// here only if no device could be allocated.
HRESULT createDevice(bool a3d, IDirectSound** device) {
  *device = nullptr;
  if (!stageOpen(a3d)) return gStage.users > 0 ? DSERR_ALLOCATED : DSERR_NODRIVER;
  Device3D* d = new (std::nothrow) Device3D(a3d);
  if (!d) {
    stageClose();
    return DSERR_OUTOFMEMORY;
  }
  alDopplerFactor(1.0f);
  *device = d;
  return DS_OK;
}

void copyString(char* out, uint32_t size, const char* text) {
  if (!out || size == 0) return;
  std::strncpy(out, text ? text : "", size - 1);
  // strncpy leaves no terminator when the text fills the space, so one is always set: "abcd" into
  // 4 bytes becomes "abc". Null text gives an empty string.
  out[size - 1] = 0;
}

}  // namespace

HRESULT DirectSound3DCreate(const GUID* guid, IDirectSound** device, void* outer) {
  if (!device) return DSERR_INVALIDPARAM;
  *device = nullptr;
  if (guid || outer) return DSERR_INVALIDPARAM;
  // Refused while the stage has any user, an initialised A3D 2.0 object included.
  if (gStage.users > 0) return DSERR_ALLOCATED;
  return createDevice(false, device);
}

HRESULT IDirectSoundBuffer_QueryInterface(IDirectSoundBuffer* buffer, REFIID iid, void** out) {
  if (!out) return E_INVALIDARG;
  *out = nullptr;
  // The cast yields null for a null pointer and for buffers of another class, and both answer that
  // the interface is not supported.
  Buffer3D* b = dynamic_cast<Buffer3D*>(buffer);
  return b ? b->query(iid, out) : E_NOINTERFACE;
}

HRESULT CoInitialize(void*) {
  ++gComUsers;
  return S_OK;
}
void CoUninitialize() {
  if (gComUsers > 0) --gComUsers;
}

HRESULT CoCreateInstance(REFCLSID clsid, void* outer, DWORD, REFIID iid, void** out) {
  if (!out) return E_INVALIDARG;
  *out = nullptr;
  if (outer) return E_NOINTERFACE;
  if (IsEqualGUID(clsid, CLSID_A3d)) {
    if (!IsEqualGUID(iid, IID_IDirectSound)) return E_NOINTERFACE;
    if (gMachine.a3dVersion == 0) return REGDB_E_CLASSNOTREG;
    // The A3D 1.2 device needs the stage to itself, whereas the A3D 2.0 class below can be created
    // at any time and joins an open stage at Init.
    if (gStage.users > 0) return DSERR_ALLOCATED;
    IDirectSound* device = nullptr;
    const HRESULT result = createDevice(true, &device);
    *out = device;
    return result;
  }
  if (IsEqualGUID(clsid, CLSID_A3dApi)) {
    if (!gMachine.a3d20) return REGDB_E_CLASSNOTREG;
    if (!IsEqualGUID(iid, IID_IA3d4)) return E_NOINTERFACE;
    A3dObject* object = new (std::nothrow) A3dObject();
    *out = static_cast<IA3d4*>(object);
    return object ? S_OK : E_OUTOFMEMORY;
  }
  return REGDB_E_CLASSNOTREG;
}

HRESULT IDirectSound_QueryInterface(IDirectSound* device, REFIID iid, void** out) {
  if (!out) return E_INVALIDARG;
  *out = nullptr;
  Device3D* d = dynamic_cast<Device3D*>(device);
  if (!d || !d->a3d()) return E_NOINTERFACE;
  // With version 11, for example, only the IA3d interface is given; with 12 both are.
  if (IsEqualGUID(iid, IID_IA3d2) && gMachine.a3dVersion < 12 && gMachine.a3dVersion != 0) return E_NOINTERFACE;
  if (!IsEqualGUID(iid, IID_IA3d) && !IsEqualGUID(iid, IID_IA3d2)) return E_NOINTERFACE;
  A3dPart* part = new (std::nothrow) A3dPart(d);
  *out = static_cast<IA3d*>(part);
  return part ? S_OK : E_OUTOFMEMORY;
}

bool hosta3d_RuntimeStrings(char* company, uint32_t companySize, char* product, uint32_t productSize) {
  if (!gMachine.dllPresent) return false;
  copyString(company, companySize, gMachine.company);
  copyString(product, productSize, gMachine.product);
  return true;
}

namespace {

void fill(const Place& p, ALuint source, HOSTAL_PLACE* out) {
  std::memcpy(out->position, p.position, sizeof p.position);
  std::memcpy(out->velocity, p.velocity, sizeof p.velocity);
  out->minDistance = p.minDistance;
  out->maxDistance = p.maxDistance;
  // Gain and pitch are not part of Place, so they are read back from OpenAL, after any clamping
  // done by the setters.
  alGetSourcef(source, AL_GAIN, &out->gain);
  alGetSourcef(source, AL_PITCH, &out->pitch);
}

}  // namespace

bool hostal_TestBufferPlace(const void* buffer3D, HOSTAL_PLACE* out) {
  // The pointer must be the 3D interface obtained from the query, not the buffer itself, because a
  // void pointer can only be cast back to the type it came from. The result shows committed
  // values; deferred ones appear after the commit.
  const IDirectSound3DBuffer* b = static_cast<const IDirectSound3DBuffer*>(buffer3D);
  const Buffer3D::Part3D* part = dynamic_cast<const Buffer3D::Part3D*>(b);
  if (!part || !out) return false;
  fill(part->owner()->placed(), part->owner()->source()->id(), out);
  return true;
}

bool hostal_TestSourcePlace(const void* source, HOSTAL_PLACE* out) {
  // Expects a pointer that was an IA3dSource. Its values are those last accepted, even between
  // Clear and Flush.
  const A3dSource* s = dynamic_cast<const A3dSource*>(static_cast<const IA3dSource*>(source));
  if (!s || !out) return false;
  fill(s->placed(), s->id(), out);
  return true;
}

void hostal_TestListenerPlace(HOSTAL_PLACE* out) { *out = gStage.listener; }

HOSTAL_COUNTS hostal_Counts() {
  HOSTAL_COUNTS c{};
  c.devices = gStage.device ? 1 : 0;
  c.sources = gStage.sources;
  c.samples = gStage.samples;
  c.commits = gStage.commits;
  c.failedSets = gStage.failedSets;
  c.hrtf = gStage.hrtf;
  c.reverbSets = gStage.reverbSets;
  // The volume as the caller set it, before applyReverb holds it to 0..1.
  c.reverbVolume = gStage.reverb.volume;
  return c;
}

// Only later calls see the change: a device that is already open stays open even when available
// becomes false.
void hostal_TestSetMachine(bool available, uint32_t a3dVersion, bool a3d20, int eaxBufferSupport) {
  gMachine.available = available;
  gMachine.a3dVersion = a3dVersion;
  gMachine.a3d20 = a3d20;
  gMachine.eaxBufferSupport = eaxBufferSupport;
}

void hostal_TestSetRuntimeStrings(const char* company, const char* product) {
  // A null company stands for a missing file; an empty one means the file is there without a
  // company name. Both strings are cut to 63 characters.
  gMachine.dllPresent = company != nullptr;
  copyString(gMachine.company, sizeof gMachine.company, company);
  copyString(gMachine.product, sizeof gMachine.product, product);
}
