// The DirectSound driver's frame: the stereo bed, then every voice's
// volume, pan and frequency worked out in software from the listener.
#include <cmath>
#include <initializer_list>

#include "PC/Source/Sound/sdr_ds.h"
#include "PC/Source/Sound/sdr_ds_State.h"
#include "Source/g_audio_node.h"
#include "Source/g_main.h"

namespace {

// Each frame first settles the stereo bed, then turns every voice into a volume, pan and frequency
// for its DirectSound buffer. sdr_BedStep works out the bed's level and rate without touching a
// buffer, and sdr_DsUpdateBed applies them. The bed stage leaves a duck factor in the shared state
// that sdr_DsUpdateVoices multiplies into the 3D voices, so it has to run first for the factor to
// belong to the same frame. Gains and rates stay linear until decibels and sdr_DsOutput convert
// and clamp them to DirectSound's units.
constexpr uint32_t kRaceMode = 0x2;  // audio-mode bit 1

float dot(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// DirectSound counts hundredths of a decibel, so each halving of the gain costs 10 dB: 0.5 gives
// -1000, and 1/1024 reaches the floor of -10000. Gains above 1 give 0, since a buffer can only be
// attenuated.
int32_t decibels(float gain) {
  if (!(gain > 0.0f) || !std::isfinite(gain)) return DSBVOLUME_MIN;
  const float v = 1000.0f * std::log2(gain);
  return v < -10000.0f ? DSBVOLUME_MIN : v > 0.0f ? 0 : static_cast<int32_t>(v);
}

// A velocity component above 100 units per second is a jump (a teleport,
// a camera cut): the whole velocity counts as zero.
void clampVelocity(float* v) {
  for (int i = 0; i < 3; ++i)
    if (!(std::fabs(v[i]) <= 100.0f)) {
      v[0] = v[1] = v[2] = 0.0f;
      return;
    }
}

}  // namespace

// Pan uses the same logarithmic scale, as attenuation of the far side: 0.5 gives 1000, 0.9 gives
// 3321. A magnitude of 1 is handled apart because log2(0) is infinite.
SDR_DS_OUTPUT sdr_DsOutput(float gain, float pan, float frequency) {
  SDR_DS_OUTPUT out{};
  out.volume = decibels(gain);
  if (!std::isfinite(pan)) pan = 0.0f;
  const float magnitude = std::fabs(pan) > 1.0f ? 1.0f : std::fabs(pan);
  float p = magnitude >= 1.0f ? 10000.0f : -1000.0f * std::log2(1.0f - magnitude);
  if (p > 10000.0f) p = 10000.0f;
  out.pan = static_cast<int32_t>(pan < 0.0f ? -p : p);
  if (!(frequency >= float(DSBFREQUENCY_MIN))) frequency = DSBFREQUENCY_MIN;  // NaN too
  if (frequency > float(DSBFREQUENCY_MAX)) frequency = DSBFREQUENCY_MAX;
  out.frequency = static_cast<uint32_t>(frequency);
  return out;
}

// level and rate are written only when SDR_BED_SOUND is returned; the caller's values stand
// otherwise.
SDR_BED_STEP sdr_BedStep(SDR_DS_STATE* s, bool haveVoices, const GE_MATRIX* listener, float frameTime,
                         float stepValue, float engineSpeed, const float* carPosition, float* level, float* rate) {
  if (!(game_Globals.audioMode & kRaceMode)) {
    if (haveVoices) {
      s->rampStart = s->rampTarget = s->rampCurrent = 0.0f;
      s->bedPlaying = false;
    }
    return SDR_BED_OUTSIDE;
  }
  const float v = stepValue * sdr_CarVolumeLevel;
  s->delayTime += static_cast<float>(game_Globals.frameStep);
  // At most one speed is stored per call, and only after more than 25 ms have built up.
  if (s->delayTime > 0.025f) {
    for (int i = SDR_BED_DELAY - 1; i > 0; --i) s->delay[i] = s->delay[i - 1];
    s->delay[0] = engineSpeed;
    s->delayTime = 0.0f;
  }
  if (!haveVoices) return SDR_BED_SKIP;

  // The sixth entry is five shifts old, so the bed follows the engine at least an eighth of a
  // second late.
  const float r = s->delay[5];
  *rate = r < 1000.0f ? 0.55f : r > 8000.0f ? 1.4f : 0.55f + 0.85f * (r - 1000.0f) / 7000.0f;
  // A new target restarts a half-second linear ramp from the level reached so far, which avoids a
  // step in loudness. From 0 to 0.8, a rampTime of 0.25 gives 0.4.
  if (v != s->rampTarget) {
    s->rampStart = s->rampCurrent;
    s->rampTarget = v;
    s->rampTime = 0.0f;
  } else if (s->rampTime < 0.5f) {
    s->rampCurrent = s->rampStart + 2.0f * s->rampTime * (s->rampTarget - s->rampStart);
  } else {
    s->rampCurrent = s->rampTarget;
  }
  s->rampTime += frameTime;

  // The pieces meet at their ends: 0.21 at 1000 and 0.7 at 4500. A speed of 2750 gives 0.7 * 0.65
  // = 0.455 of the ramp.
  float l = r < 1000.0f   ? 0.21f * s->rampCurrent
            : r > 4500.0f ? 0.7f * s->rampCurrent
                          : 0.7f * s->rampCurrent * (0.3f + 0.7f * (r - 1000.0f) / 3500.0f);
  if (carPosition) {
    float d[3];
    for (int i = 0; i < 3; ++i) d[i] = carPosition[i] - listener->position[i];
    const float distance = std::sqrt(dot(d, d));
    // Inverse distance beyond 15 units: a car 30 units away has half the level.
    if (distance >= 15.0f) l = l * 15.0f / distance;
  }
  *level = l;
  return SDR_BED_SOUND;
}

void sdr_DsUpdateBed(SDR_DS_STATE* s, const GE_MATRIX* listener, float frameTime, float stepValue,
                     float engineSpeed, const float* carPosition) {
  VOICE& left = s->bed[SDR_BED_LEFT];
  VOICE& right = s->bed[SDR_BED_RIGHT];
  const bool voices = left.buffer && right.buffer;
  float l = 0.0f, k = 1.0f;
  switch (sdr_BedStep(s, voices, listener, frameTime, stepValue, engineSpeed, carPosition, &l, &k)) {
    case SDR_BED_OUTSIDE:
      if (voices) {
        left.buffer->Stop();
        right.buffer->Stop();
      }
      return;
    case SDR_BED_SKIP:
      return;
    case SDR_BED_SOUND:
      break;
  }
  // Silence also lifts the ducking, and clearing bedPlaying makes the next audible frame rewind
  // and restart both buffers together.
  if (!(l > 0.0f)) {
    s->duck = 1.0f;
    left.buffer->Stop();
    right.buffer->Stop();
    s->bedPlaying = false;
    return;
  }
  // A bed level of 0.7 scales the 3D voices by 0.825.
  s->duck = 1.0f - 0.25f * l;
  const int32_t volume = decibels(l);
  for (VOICE* bed : {&left, &right}) {
    bed->buffer->SetVolume(volume);
    bed->buffer->SetFrequency(sdr_DsOutput(1.0f, 0.0f, bed->format.nSamplesPerSec * k).frequency);
  }
  if (!s->bedPlaying) {
    // The bed starts silent and takes its level from the next frame.
    left.buffer->SetVolume(DSBVOLUME_MIN);
    left.buffer->SetPan(DSBPAN_LEFT);
    left.buffer->SetCurrentPosition(0);
    left.buffer->Play(0, 0, DSBPLAY_LOOPING);
    right.buffer->SetVolume(DSBVOLUME_MIN);
    right.buffer->SetPan(DSBPAN_RIGHT);
    right.buffer->SetCurrentPosition(0);
    right.buffer->Play(0, 0, DSBPLAY_LOOPING);
    s->bedPlaying = true;
  }
}

void sdr_DsUpdateVoices(SDR_DS_STATE* s, const GE_MATRIX* F, float dt) {
  const float* L = F->position;
  // An all-zero position means no earlier frame, so the listener starts with zero velocity.
  if (s->previous.position[0] == 0.0f && s->previous.position[1] == 0.0f && s->previous.position[2] == 0.0f)
    s->previous = *F;
  float vL[3];
  for (int i = 0; i < 3; ++i) vL[i] = (L[i] - s->previous.position[i]) / dt;
  clampVelocity(vL);
  s->previous = *F;

  for (uint32_t id = 1; id <= SDR_SAMPLE_IDS; ++id)
    for (VOICE* v = sdr_VoiceTable[id]; v; v = v->next) {
      if (!v->buffer) continue;
      DWORD status = 0;
      v->buffer->GetStatus(&status);
      // A pending voice has not been started yet, so its idle buffer must not be taken for a
      // finished one.
      const bool pending = (v->flags & VOICE_PENDING) != 0;
      if (!pending && !(status & DSBSTATUS_PLAYING)) {
        // Finished: its point may be gone with its owner; it needs no values.
        v->position = nullptr;
        continue;
      }
      if (v->volume > 1.0f) v->volume = 1.0f;
      const float rate = static_cast<float>(v->format.nSamplesPerSec);
      float gain, pan, frequency;
      if (!(v->flags & VOICE_3D)) {
        gain = v->volume;
        pan = v->pan;
        frequency = rate * v->pitch;
      } else {
        // p stays the true point, for Doppler and the stored position; source is the point after
        // pan narrowing, for gain and direction. Without a position both sit at the listener,
        // giving distance 0 and no attenuation.
        float p[3] = {L[0], L[1], L[2]}, source[3] = {L[0], L[1], L[2]};
        if (v->position) {
          for (int i = 0; i < 3; ++i) p[i] = v->position[i];
          const float d[3] = {p[0] - L[0], p[1] - L[1], p[2] - L[2]};
          float x = dot(d, F->right);
          const float y = dot(d, F->up), z = dot(d, F->forward);
          if (v->pan != 0.0f) x *= v->pan;
          for (int i = 0; i < 3; ++i) source[i] = L[i] + x * F->right[i] + y * F->up[i] + z * F->forward[i];
        }
        const float rel[3] = {source[0] - L[0], source[1] - L[1], source[2] - L[2]};
        const float dist = std::sqrt(dot(rel, rel));
        // At or inside the minimum distance (a source at the listener
        // included) the voice has its full gain.
        gain = v->volume * s->duck;
        // With a minimum distance of 5, a source 20 units away keeps a quarter of its gain.
        if (!(dist < v->minDistance) && dist > 0.0f) gain = gain * v->minDistance / dist;
        float nx = 0, ny = 0, nz = 0;
        if (dist > 0.0001f) {
          nx = dot(rel, F->right) / dist;
          ny = dot(rel, F->up) / dist;
          nz = dot(rel, F->forward) / dist;
        }
        // A source straight behind loses 20% of its gain, one straight below 10%, with a smooth
        // change between.
        if (nz < 0.0f) gain *= 1.0f + 0.2f * nz;
        if (ny < 0.0f) gain *= 1.0f + 0.1f * ny;
        // The factor 0.9 keeps a source directly to one side faintly audible on the other.
        pan = v->position ? 0.9f * nx : v->pan;
        float doppler = 1.0f;
        if (!(v->flags & VOICE_NO_DOPPLER)) {
          if (v->previous[0] == 0.0f && v->previous[1] == 0.0f && v->previous[2] == 0.0f)
            for (int i = 0; i < 3; ++i) v->previous[i] = p[i];
          float vS[3];
          for (int i = 0; i < 3; ++i) vS[i] = (p[i] - v->previous[i]) / dt;
          clampVelocity(vS);
          doppler = sdr_DopplerFactor(L, vL, p, vS);
        }
        // Stored for voices without Doppler too, so the previous point stays current if the flag
        // is later cleared.
        for (int i = 0; i < 3; ++i) v->previous[i] = p[i];
        frequency = doppler * v->pitch * rate;
      }
      const SDR_DS_OUTPUT out = sdr_DsOutput(gain, pan, frequency);
      v->buffer->SetVolume(out.volume);
      v->buffer->SetFrequency(out.frequency);
      v->buffer->SetPan(out.pan);
      // Starting comes after the settings above, so the first samples already play at this frame's
      // values. The minimum distance read here enters the gain from the next frame.
      if (pending) {
        if ((v->flags & VOICE_3D) && v->owner) {
          float values[5];
          if (const AUDIO_PARAM* vector = audio_ParamFind(v->owner, AUDIO_PARAM_VECTOR)) {
            audio_ParamValues(vector, values);
            v->minDistance = values[3];
          }
        }
        v->buffer->SetCurrentPosition(0);
        // The flag is cleared only when Play succeeds, so a refused start is tried again next
        // frame.
        if (v->buffer->Play(0, 0, (v->flags & VOICE_LOOP) ? DSBPLAY_LOOPING : 0) == DS_OK)
          v->flags &= ~VOICE_PENDING;
      }
    }
}
