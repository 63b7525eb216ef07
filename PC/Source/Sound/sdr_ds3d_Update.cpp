// The frame of the DirectSound 3D, EAX and A3D 1.2 drivers: the stereo
// bed, the listener, every voice's 3D buffer and its volume and frequency,
// the pending starts, and one commit of all deferred settings.
#include <cmath>

#include "PC/Source/Sound/sdr_ds.h"
#include "PC/Source/Sound/sdr_ds3d_State.h"
#include "Source/g_Log.h"
#include "Source/g_audio_node.h"

namespace {

float dot(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

bool isZero(const float* v) { return v[0] == 0.0f && v[1] == 0.0f && v[2] == 0.0f; }

// A velocity component above 100 units per second is a jump (a teleport, a
// camera cut, a voice reused elsewhere): the whole velocity counts as zero.
void clampVelocity(float* v) {
  for (int i = 0; i < 3; ++i)
    if (!(std::fabs(v[i]) <= 100.0f)) {
      v[0] = v[1] = v[2] = 0.0f;
      return;
    }
}

// The pending start of a voice: a positional voice takes its node's vector
// record minimum distance first.  A refused start is tried again next
// frame, so that no sound is lost.
void start(VOICE* v, bool setDistance) {
  if (setDistance) {
    if (v->owner) {
      float values[5];
      if (const AUDIO_PARAM* vector = audio_ParamFind(v->owner, AUDIO_PARAM_VECTOR)) {
        audio_ParamValues(vector, values);
        v->minDistance = values[3];
      }
    }
    const float minimum = v->minDistance >= 1.0f ? v->minDistance : 1.0f;
    static_cast<IDirectSound3DBuffer*>(v->buffer3D)->SetMinDistance(minimum, DS3D_DEFERRED);
  }
  v->buffer->SetCurrentPosition(0);
  if (v->buffer->Play(0, 0, (v->flags & VOICE_LOOP) ? DSBPLAY_LOOPING : 0) == DS_OK) v->flags &= ~VOICE_PENDING;
}

}  // namespace

int SOUNDER_DS3D_BASE::SoundUpdate(const GE_MATRIX* F, float t, float stepValue, float engineSpeed,
                                   const float* carPosition) {
  SDR_3D_STATE& s = *state_;
  if (!F || !s.listener) return 0;
  if (kind_.bed) sdr_DsUpdateBed(&s.ds, F, t, stepValue, engineSpeed, carPosition);
  if (t == 0.0f) return 0;
  if (kind_.eax && stepValue != s.lastStep && std::isfinite(stepValue)) {
    float volume = 0.35f * stepValue;
    if (s.eax) s.eax->Set(DSPROPSETID_EAX_ReverbProperties, DSPROPERTY_EAX_VOLUME, nullptr, 0, &volume, sizeof volume);
    s.lastStep = stepValue;
  }

  const float* L = F->position;
  if (isZero(s.ds.previous.position)) s.ds.previous = *F;
  float vL[3];
  for (int i = 0; i < 3; ++i) vL[i] = (L[i] - s.ds.previous.position[i]) / t;
  clampVelocity(vL);
  s.ds.previous = *F;
  const float still[3] = {0.0f, 0.0f, 0.0f};
  const float* listenerVelocity = kind_.listenerMoves ? vL : still;

  IDirectSound3DListener* l = s.listener;
  if (!sdr_Ok(l->SetOrientation(F->forward[0], F->forward[1], F->forward[2], F->up[0], F->up[1], F->up[2],
                                DS3D_DEFERRED)) ||
      !sdr_Ok(l->SetPosition(L[0], L[1], L[2], DS3D_DEFERRED)) ||
      !sdr_Ok(l->SetVelocity(listenerVelocity[0], listenerVelocity[1], listenerVelocity[2], DS3D_DEFERRED)))
    return 0;

  const float duck = kind_.bed ? s.ds.duck : 1.0f;
  for (uint32_t id = 1; id <= SDR_SAMPLE_IDS; ++id)
    for (VOICE* v = sdr_VoiceTable[id]; v; v = v->next) {
      if (!v->buffer) continue;
      const bool pending = (v->flags & VOICE_PENDING) != 0;
      if (!pending && !VoicePlaying(v)) {
        // Finished: its point may be gone with its owner; it needs no values.
        v->position = nullptr;
        continue;
      }
      if (v->volume > 1.0f) v->volume = 1.0f;
      const float rate = static_cast<float>(v->format.nSamplesPerSec);
      IDirectSound3DBuffer* b = static_cast<IDirectSound3DBuffer*>(v->buffer3D);
      // One unit ahead of the listener, moved sideways by the pan.
      float ahead[3];
      for (int i = 0; i < 3; ++i) ahead[i] = L[i] + F->forward[i] + v->pan * F->right[i];

      if (!(v->flags & VOICE_3D)) {
        if (!kind_.eax) {
          const SDR_DS_OUTPUT out = sdr_DsOutput(v->volume, v->pan, rate * v->pitch);
          v->buffer->SetVolume(out.volume);
          v->buffer->SetFrequency(out.frequency);
          v->buffer->SetPan(out.pan);
        } else {
          if (!b) continue;
          const SDR_DS_OUTPUT out = sdr_DsOutput(v->volume, 0.0f, rate * v->pitch);
          b->SetPosition(ahead[0], ahead[1], ahead[2], DS3D_DEFERRED);
          b->SetVelocity(vL[0], vL[1], vL[2], DS3D_DEFERRED);
          v->buffer->SetVolume(out.volume);
          v->buffer->SetFrequency(out.frequency);
        }
        if (pending) start(v, false);
        continue;
      }

      if (!b) continue;
      float p[3], w[3];
      if (!v->position) {
        for (int i = 0; i < 3; ++i) p[i] = w[i] = ahead[i];
      } else {
        for (int i = 0; i < 3; ++i) p[i] = w[i] = v->position[i];
        if (kind_.panNarrows && v->pan != 0.0f) {
          const float d[3] = {w[0] - L[0], w[1] - L[1], w[2] - L[2]};
          const float x = dot(d, F->right) * v->pan, y = dot(d, F->up), z = dot(d, F->forward);
          for (int i = 0; i < 3; ++i) p[i] = L[i] + x * F->right[i] + y * F->up[i] + z * F->forward[i];
        }
      }
      if (isZero(v->previous)) {
        for (int i = 0; i < 3; ++i) v->previous[i] = w[i];
      }
      float vS[3];
      for (int i = 0; i < 3; ++i) vS[i] = (w[i] - v->previous[i]) / t;
      clampVelocity(vS);
      for (int i = 0; i < 3; ++i) v->previous[i] = w[i];
      b->SetPosition(p[0], p[1], p[2], DS3D_DEFERRED);
      // The listener of the DirectSound 3D driver is at rest: its motion
      // goes into the sources' velocities.
      float velocity[3];
      const bool doppler = v->position && !(v->flags & VOICE_NO_DOPPLER);
      for (int i = 0; i < 3; ++i)
        velocity[i] = doppler ? (kind_.listenerMoves ? vS[i] : vS[i] - vL[i]) : listenerVelocity[i];
      b->SetVelocity(velocity[0], velocity[1], velocity[2], DS3D_DEFERRED);
      const SDR_DS_OUTPUT out = sdr_DsOutput(duck * v->volume, 0.0f, rate * v->pitch);
      v->buffer->SetVolume(out.volume);
      v->buffer->SetFrequency(out.frequency);
      if (pending) start(v, true);
    }

  if (!sdr_Ok(l->CommitDeferredSettings())) {
    if (kind_.reportCommit) LOG_ERROR("SOUNDER_DS3D: CommitDeferredSettings FAILED!", nullptr, nullptr);
    return 0;
  }
  return 1;
}
