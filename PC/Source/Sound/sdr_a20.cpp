/*
 * Plays the game's voices and the stereo bed through A3D, with a voice's source held in its extra
 * pointer. SoundInit creates the A3D object and the listener; Load or Duplicate then gives a voice
 * its source, VoiceSetUp its distances, and SoundUpdate moves, tunes and starts the sources frame
 * by frame. A voice waits for its start with VOICE_PENDING set, and SoundUpdate clears the flag
 * once the source accepts. Close gives back what SoundInit acquired, and SoundClose also restores
 * the splash value.
 */
#include "PC/Source/Sound/sdr_a20.h"

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <new>

#include "Host/Audio/HostA3D.h"
#include "PC/Source/Sound/a3dutil.h"
#include "PC/Source/Sound/sdr_Sample.h"
#include "PC/Source/Sound/sdr_ds3d.h"
#include "PC/Source/Sound/sdr_ds_State.h"
#include "Source/g_Log.h"
#include "Source/g_String.h"
#include "Source/g_audio_node.h"

struct SDR_A20_STATE {
  IA3d4* a3d = nullptr;
  IA3dListener* listener = nullptr;
  SDR_DS_STATE bed;  // the previous listener frame and the stereo bed (sources in the voices' third interface)
  SDR_A3D_SPLASH splash;
  // True from CoInitialize until Close calls CoUninitialize, which keeps the two calls paired
  // however often Close runs.
  bool com = false;
};

namespace {

// The voice holds the reference to its source until VoiceRelease gives it back; null means that no
// sample is loaded.
IA3dSource* sourceOf(const VOICE* v) { return static_cast<IA3dSource*>(v->extra); }

bool isZero(const float* v) { return v[0] == 0.0f && v[1] == 0.0f && v[2] == 0.0f; }

// One component beyond 100 either way, or NaN, clears the whole vector instead of being cut to the
// limit: (20, 150, 0) becomes (0, 0, 0). A sudden jump in position therefore gives no Doppler
// shift.
void clampVelocity(float* v) {
  for (int i = 0; i < 3; ++i)
    if (!(std::fabs(v[i]) <= 100.0f)) {
      v[0] = v[1] = v[2] = 0.0f;
      return;
    }
}

// A pitch factor from the sound curves may reach 0 or below: held to a
// range the renderer plays.
float heldPitch(float pitch) {
  if (!(pitch >= 1.0f / 64.0f)) return 1.0f / 64.0f;  // NaN too
  return pitch > 64.0f ? 64.0f : pitch;
}

// A3D's axes: the game's z negated.
void place(IA3dSource* s, const float* p) { s->SetPosition3f(p[0], p[1], -p[2]); }
void move(IA3dSource* s, const float* v) { s->SetVelocity3f(v[0], v[1], -v[2]); }

}  // namespace

int sdr_ProbeA20() {
  CoInitialize(nullptr);
  IA3d4* a3d = nullptr;
  int ok = 0;
  if (CoCreateInstance(CLSID_A3dApi, nullptr, CLSCTX_INPROC_SERVER, IID_IA3d4, reinterpret_cast<void**>(&a3d)) ==
      S_OK) {
    ok = a3d->Init(nullptr, 0x42, 0) == S_OK && a3dutil_DetectHardware() != 0 ? 1 : 0;
  }
  // The interface has to go before CoUninitialize, which may unload the library behind it.
  if (a3d) a3d->Release();
  CoUninitialize();
  return ok;
}

SOUNDER* sdr_CreateA20() { return new (std::nothrow) SOUNDER_A20(); }

SOUNDER_A20::SOUNDER_A20() : state_(new SDR_A20_STATE()) {}
SOUNDER_A20::~SOUNDER_A20() {
  // Has to come before the delete, as closing reads the sources, the interfaces and the splash
  // record from state_.
  SoundClose();
  delete state_;
}

const VOICE* SOUNDER_A20::BedVoice(int side) const { return &state_->bed.bed[side ? 1 : 0]; }

int SOUNDER_A20::SoundInit(HWND window) {
  SDR_A20_STATE& s = *state_;
  // Close rather than SoundClose: the splash record survives a restart, and sdr_A3dSplashOff then
  // keeps the values it first found.
  Close();
  s.bed.previous = GE_MATRIX{};
  sdr_A3dSplashOff(&s.splash, false);
  CoInitialize(nullptr);
  s.com = true;
  // Each step runs only if those before it went through, so the first failure sets the message.
  // SoundClose can then undo a partial start, because Close tests each pointer before using it.
  const char* failure = nullptr;
  if (CoCreateInstance(CLSID_A3dApi, nullptr, CLSCTX_INPROC_SERVER, IID_IA3d4, reinterpret_cast<void**>(&s.a3d)) !=
      S_OK) {
    s.a3d = nullptr;
    failure = "SOUNDER_A20::SoundInit(): CoCreateInstance failed!";
  } else if (a3dutil_DetectHardware() == 0) {
    failure = "SOUNDER_A20::SoundInit(): This is a non-Aureal-certified A3D card!";
  } else if (s.a3d->Init(nullptr, 0x42, 0) != S_OK) {
    failure = "SOUNDER_A20::SoundInit(): Init failed!";
  } else if (s.a3d->SetCooperativeLevel(window, 3) != S_OK) {
    failure = "SOUNDER_A20::SoundInit(): SetCooperativeLevel failed!";
  } else if (s.a3d->QueryInterface(IID_IA3dListener, reinterpret_cast<void**>(&s.listener)) != S_OK) {
    s.listener = nullptr;
    failure = "SOUNDER_A20::SoundInit(): QueryInterface on Listener failed!";
  } else if (s.a3d->SetResourceManagerMode(3) != S_OK && s.a3d->SetResourceManagerMode(2) != S_OK) {
    // Reached only when mode 3 and then the fallback mode 2 are both refused.
    failure = "SOUNDER_A20::SetResourceManagerMode() failed";
  }
  if (failure) {
    LOG_ERROR(failure, nullptr, nullptr);
    SoundClose();
    return 0;
  }
  s.listener->SetOrientation6f(0.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f);
  s.listener->SetPosition3f(0.0f, 0.0f, 0.0f);
  s.listener->SetVelocity3f(0.0f, 0.0f, 0.0f);
  static const char* const kBed[2] = {"data\\audio\\L.wav", "data\\audio\\R.wav"};
  for (int side = 0; side < 2; ++side) {
    VOICE& bed = s.bed.bed[side];
    // Close has already released the old bed source, so overwriting the record loses no reference.
    bed = VOICE{};
    string_CopyN(bed.fileName, kBed[side], SDR_PATH_SIZE);
    bed.volume = bed.pitch = 1.0f;
    Load(&bed);  // a missing bed keeps the bed silent
  }
  return 1;
}

// Releases in the reverse order of creation: the sources, the listener, the A3D object, and COM
// last, since no interface may be used after it. Pointers and flags are reset on the way, so a
// further call finds nothing to do.
void SOUNDER_A20::Close() {
  SDR_A20_STATE& s = *state_;
  FreeAllVoices();
  for (VOICE& bed : s.bed.bed) VoiceRelease(&bed);
  s.bed.bedPlaying = false;
  if (s.listener) {
    s.listener->Release();
    s.listener = nullptr;
  }
  if (s.a3d) {
    s.a3d->Release();
    s.a3d = nullptr;
  }
  if (s.com) {
    CoUninitialize();
    s.com = false;
  }
}

int SOUNDER_A20::SoundClose() {
  Close();
  sdr_A3dSplashRestore(&state_->splash);
  return 1;
}

// Reads the sample, creates a source in the voice's format and copies the data into it. The voice
// receives the source only at the very end, so a failure leaves its extra pointer untouched.
int SOUNDER_A20::Load(VOICE* voice) {
  if (!voice) return 0;
  SDR_SAMPLE sample;
  if (!sdr_ReadSample(voice, &sample)) return 0;
  const uint32_t size = sample.wave.size;
  if (size == 0) {
    LOG_ERROR("No wave data in sample: ", voice->fileName, nullptr);
    sample.release();
    return 0;
  }
  IA3dSource* source = nullptr;
  const char* failure = nullptr;
  if (!state_->a3d || state_->a3d->NewSource(0, &source) != S_OK) {
    source = nullptr;
    failure = "SOUNDER_A20::Load(): Can't create sound source, sample: ";
  } else if (source->SetWaveFormat(&voice->format) != S_OK) {
    failure = "SOUNDER_A20::Load(): SetWaveFormat failed, sample: ";
  } else if (source->AllocateWaveData(int(size)) != S_OK) {
    failure = "SOUNDER_A20::Load(): AllocateWaveData failed, sample: ";
  }
  void* bytes = nullptr;
  DWORD count = 0;
  if (!failure) {
    if (source->Lock(0, size, &bytes, &count, nullptr, nullptr, 2) != S_OK || !bytes || count == 0) {
      failure = "Can't lock sound buffer to sample: ";
    } else {
      std::memcpy(bytes, sample.wave.data, count);
      if (source->Unlock(bytes, count, nullptr, 0) != S_OK) failure = "Can't unlock sound buffer to sample: ";
    }
  }
  // The source has its own copy of the data by now, or has failed, so the sample is not needed on
  // either path below.
  sample.release();
  if (failure) {
    LOG_ERROR(failure, voice->fileName, nullptr);
    // A source that could not take the sample is let go, not left in the voice.
    if (source) {
      source->FreeWaveData();
      source->Release();
    }
    return 0;
  }
  voice->extra = source;
  return 1;
}

// The file name is copied before anything can fail and stays set on failure; the source and the
// format are handed over only once the duplicate exists.
int SOUNDER_A20::Duplicate(VOICE* destination, VOICE* source) {
  if (!destination || !source) return 0;
  string_CopyN(destination->fileName, source->fileName, SDR_PATH_SIZE);
  IA3dSource* copy = nullptr;
  if (!state_->a3d || !sourceOf(source) || state_->a3d->DuplicateSource(sourceOf(source), &copy) != S_OK) return 0;
  destination->extra = copy;
  destination->format = source->format;
  return 1;
}

bool SOUNDER_A20::VoiceHasDevice(const VOICE* voice) { return voice->extra != nullptr; }

// A voice without a source and a failed status query both count as not playing.
bool SOUNDER_A20::VoicePlaying(const VOICE* voice) {
  DWORD status = 0;
  return sourceOf(voice) && sourceOf(voice)->GetStatus(&status) == S_OK && (status & 1);
}

// Needs a voice that has a source, since the pointer is not tested here; VoiceHasDevice answers
// that.
bool SOUNDER_A20::VoiceStopDevice(VOICE* voice) { return sourceOf(voice)->Stop() == S_OK; }

void SOUNDER_A20::VoiceRelease(VOICE* voice) {
  if (IA3dSource* s = sourceOf(voice)) {
    s->Stop();
    s->FreeWaveData();
    s->Release();
    voice->extra = nullptr;
  }
}

bool SOUNDER_A20::SameKind(const VOICE* a, const VOICE* b) { return (a->flags & VOICE_3D) == (b->flags & VOICE_3D); }

// Gives a new source a resting position and its distances. The comparisons are negated so that NaN
// is raised to the lower limit too: distances of 0.2 and 0 become 1.0 and 1.1. A voice counts as a
// further one when it has an owner and is not the head of the list for that owner's sample.
bool SOUNDER_A20::VoiceSetUp(VOICE* voice, float minDistance, float maxDistance) {
  IA3dSource* s = sourceOf(voice);
  // The list head takes mode 0, the voices after it mode 1.
  const bool further = voice->owner && sdr_VoiceTable[audio_NodeSampleId(voice->owner)] != voice;
  if (!(minDistance >= 1.0f)) minDistance = 1.0f;
  if (!(maxDistance >= 1.1f)) maxDistance = 1.1f;
  s->SetPosition3f(0.0f, 0.0f, 0.0f);
  s->SetVelocity3f(0.0f, 0.0f, 0.0f);
  s->SetMinMaxDistance(minDistance, maxDistance, further ? 1 : 0);
  return true;
}

// Gathers one frame: first the bed, then the listener, then the voices. Both exits after Clear go
// through Flush, which hands the gathered settings to the renderer.
int SOUNDER_A20::SoundUpdate(const GE_MATRIX* F, float t, float stepValue, float engineSpeed,
                             const float* carPosition) {
  SDR_A20_STATE& st = *state_;
  if (!F || !st.a3d || !st.listener) return 0;
  st.a3d->Clear();
  const float* L = F->position;

  VOICE& left = st.bed.bed[SDR_BED_LEFT];
  VOICE& right = st.bed.bed[SDR_BED_RIGHT];
  // The bed needs both sides; if either file failed to load, neither side is touched.
  const bool bedVoices = sourceOf(&left) && sourceOf(&right);
  float l = 0.0f, k = 1.0f;
  const SDR_BED_STEP step = sdr_BedStep(&st.bed, bedVoices, F, t, stepValue, engineSpeed, carPosition, &l, &k);
  if (step == SDR_BED_OUTSIDE && bedVoices) {
    sourceOf(&left)->Stop();
    sourceOf(&right)->Stop();
  } else if (step == SDR_BED_SOUND && !(l > 0.0f)) {
    sourceOf(&left)->Stop();
    sourceOf(&right)->Stop();
    st.bed.bedPlaying = false;
  } else if (step == SDR_BED_SOUND) {
    // Beside the listener, the left one on the left.
    float at[2][3];
    // With the listener at the origin, right (1, 0, 0) and forward (0, 0, 1), the left voice goes
    // to (-1, 0, -1) and the right one to (1, 0, 1).
    for (int i = 0; i < 3; ++i) {
      at[SDR_BED_LEFT][i] = L[i] - F->right[i] - F->forward[i];
      at[SDR_BED_RIGHT][i] = L[i] + F->right[i] + F->forward[i];
    }
    const float rest[3] = {0.0f, 0.0f, 0.0f};
    for (int side = 0; side < 2; ++side) {
      IA3dSource* s = sourceOf(&st.bed.bed[side]);
      place(s, at[side]);
      move(s, rest);
      s->SetGain(l);
      s->SetPitch(heldPitch(k));
    }
    if (!st.bed.bedPlaying) {
      // The bed starts silent and takes its level from the next frame.
      for (VOICE* bed : {&left, &right}) {
        IA3dSource* s = sourceOf(bed);
        s->SetGain(0.0f);
        s->SetMinMaxDistance(10.0f, 150.0f, 0);
        s->SetWavePosition(0);
        s->Play(1);
      }
      st.bed.bedPlaying = true;
    }
  }

  // With no time passed there is no velocity to work out, and the divisions by t below would fail.
  // The bed settings made above are still flushed.
  if (t == 0.0f) {
    st.a3d->Flush();
    return 1;
  }
  // SoundInit clears the previous frame, so a zero position stands for none yet. Starting from the
  // current frame gives a first velocity of zero instead of a leap from the origin.
  if (isZero(st.bed.previous.position)) st.bed.previous = *F;
  float vL[3];
  for (int i = 0; i < 3; ++i) vL[i] = (L[i] - st.bed.previous.position[i]) / t;
  clampVelocity(vL);
  st.bed.previous = *F;
  st.listener->SetOrientation6f(F->forward[0], F->forward[1], -F->forward[2], F->up[0], F->up[1], -F->up[2]);
  st.listener->SetPosition3f(L[0], L[1], -L[2]);
  // The listener stays at rest for the renderer; its motion is instead subtracted from the
  // velocity of the positioned voices below.
  st.listener->SetVelocity3f(0.0f, 0.0f, 0.0f);

  for (uint32_t id = 1; id <= SDR_SAMPLE_IDS; ++id)
    for (VOICE* v = sdr_VoiceTable[id]; v; v = v->next) {
      IA3dSource* s = sourceOf(v);
      if (!s) continue;
      // A pending voice has not been started yet, so it would fail the playing test and be dropped
      // as finished.
      const bool pending = (v->flags & VOICE_PENDING) != 0;
      if (!pending && !VoicePlaying(v)) {
        // Finished: its point may be gone with its owner; it needs no values.
        v->position = nullptr;
        continue;
      }
      float p[3];
      // A voice without a point is placed one forward step ahead of the listener and shifted
      // sideways by its pan: a pan of -1 puts it one right vector to the left.
      for (int i = 0; i < 3; ++i) p[i] = v->position ? v->position[i] : L[i] + F->forward[i] + v->pan * F->right[i];
      if (isZero(v->previous)) {
        for (int i = 0; i < 3; ++i) v->previous[i] = p[i];
      }
      float vS[3];
      for (int i = 0; i < 3; ++i) vS[i] = (p[i] - v->previous[i]) / t;
      clampVelocity(vS);
      for (int i = 0; i < 3; ++i) v->previous[i] = p[i];
      place(s, p);
      float velocity[3] = {0.0f, 0.0f, 0.0f};
      // Relative motion: a voice at (30, 0, 0) and a listener at (20, 0, 0) give (10, 0, 0).
      // Voices without a point keep zero, so the listener's own speed does not bend their pitch.
      if (v->position && !(v->flags & VOICE_NO_DOPPLER))
        for (int i = 0; i < 3; ++i) velocity[i] = vS[i] - vL[i];
      move(s, velocity);
      if (v->volume > 1.0f) v->volume = 1.0f;
      s->SetGain(v->volume);
      s->SetPitch(heldPitch(v->pitch));
      if (pending) {
        if (v->owner) {
          float values[5];
          if (const AUDIO_PARAM* vector = audio_ParamFind(v->owner, AUDIO_PARAM_VECTOR)) {
            audio_ParamValues(vector, values);
            // The voice keeps the value as given, while the source gets at least 1, and 1 for NaN
            // too.
            v->minDistance = values[3];
            s->SetMinMaxDistance(values[3] >= 1.0f ? values[3] : 1.0f, 150.0f, 0);
          }
        }
        s->SetWavePosition(0);
        // A refused start is tried again next frame, so that no sound is lost.
        if (s->Play((v->flags & VOICE_LOOP) ? 1 : 0) == S_OK) v->flags &= ~VOICE_PENDING;
      }
    }
  st.a3d->Flush();
  return 1;
}
