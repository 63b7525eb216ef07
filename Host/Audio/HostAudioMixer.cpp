#include "Host/Audio/HostAudioMixer.h"

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#include "Host/Audio/HostAudioOutput.h"

struct HOSTAUDIO_PCM {
  uint32_t refs;  // main thread only
  uint32_t channels;
  uint32_t bits;
  uint32_t rate;
  uint32_t frames;
  uint8_t* bytes;
};

namespace {

// The second stage (the 3D device) and the lock that keeps it from being
// removed while a render runs it.
HOSTAUDIO_STAGE gStage = nullptr;
std::mutex& stageLock() {
  static std::mutex lock;
  return lock;
}

constexpr uint64_t kOne = 1ull << 32;  // cursor unit: 32.32 frames

// A voice as the main thread sets it.
struct SharedVoice {
  HOSTAUDIO_PCM* pcm;  // null: slot free
  float gainLeft, gainRight;
  uint32_t rate;
  bool playing, looping;
  uint64_t cursor;
  uint32_t command;  // bumped by create, play, stop and cursor moves
};

// The renderer's own copy.
struct MixVoice {
  const HOSTAUDIO_PCM* pcm;
  float gainLeft, gainRight;
  uint64_t step;
  bool playing, looping;
  uint64_t cursor;
  uint32_t command;
};

struct Graveyard {
  HOSTAUDIO_PCM* pcm;
  uint64_t render;  // the render that may still read it
};

constexpr uint32_t kMusicFrames = 1u << 15;

struct Mixer {
  std::mutex lock;
  SharedVoice shared[HOSTAUDIO_VOICES_MAX];
  MixVoice mix[HOSTAUDIO_VOICES_MAX];
  int highWater = 0;  // slots below it may be in use
  std::atomic<uint64_t> rendersStarted{0};
  std::atomic<uint64_t> rendersDone{0};
  std::vector<Graveyard> graveyard;  // main thread

  std::atomic<float> sampleGain{1.0f};
  std::atomic<float> musicGain{1.0f};

  // Music ring: single producer, single consumer (the renderer).
  float music[kMusicFrames * 2];
  std::atomic<uint64_t> musicWrite{0};
  std::atomic<uint64_t> musicRead{0};
  std::atomic<uint64_t> musicDropTo{0};
  std::atomic<uint32_t> musicRate{44100};
  std::atomic<bool> musicPaused{false};
  uint64_t musicFraction = 0;  // renderer: 32.32 position between frames
  float musicPrev[2] = {0, 0};

  float limiterGain = 1.0f;  // renderer: the output limiter's gain now

  int outputUsers = 0;
  std::atomic<uint32_t> rate{0};
  bool offline = false;
  uint32_t offlineRate = 44100;
};

Mixer& mixer() {
  static Mixer* m = new Mixer();  // lives for the program: the output thread may outlast statics
  return *m;
}

void freePcm(HOSTAUDIO_PCM* pcm) {
  std::free(pcm->bytes);
  delete pcm;
}

// Frees the data no render can still be reading.  Main thread.
void collect(Mixer& m) {
  const uint64_t done = m.rendersDone.load(std::memory_order_acquire);
  size_t kept = 0;
  for (Graveyard& g : m.graveyard) {
    if (g.render <= done)
      freePcm(g.pcm);
    else
      m.graveyard[kept++] = g;
  }
  m.graveyard.resize(kept);
}

bool validVoice(const Mixer& m, int voice) {
  return voice >= 0 && voice < HOSTAUDIO_VOICES_MAX && m.shared[voice].pcm;
}

// Adds the voice into out: linear interpolation between neighbouring
// frames, the next frame after the last being the first again (looping) or
// silence (one-shot).
template <typename Sample, uint32_t Channels>
void mixVoiceOf(MixVoice& v, float* out, uint32_t frames) {
  const HOSTAUDIO_PCM* pcm = v.pcm;
  const Sample* data = reinterpret_cast<const Sample*>(pcm->bytes);
  const uint32_t count = pcm->frames;
  const uint64_t end = uint64_t(count) * kOne;
  auto value = [data](uint32_t index) {
    if constexpr (sizeof(Sample) == 2)
      return static_cast<float>(data[index]) * (1.0f / 32768.0f);
    else
      return (static_cast<float>(data[index]) - 128.0f) * (1.0f / 128.0f);
  };
  for (uint32_t i = 0; i < frames; ++i) {
    if (v.cursor >= end) {
      if (!v.looping) {
        v.playing = false;
        v.cursor = 0;
        return;
      }
      v.cursor %= end;
    }
    const uint32_t frame = static_cast<uint32_t>(v.cursor >> 32);
    const float t = static_cast<float>(v.cursor & 0xFFFFFFFFu) * (1.0f / 4294967296.0f);
    const uint32_t next = frame + 1 < count ? frame + 1 : 0;
    const bool hasNext = frame + 1 < count || v.looping;
    const float a0 = value(frame * Channels), b0 = hasNext ? value(next * Channels) : 0.0f;
    const float left = a0 + (b0 - a0) * t;
    float right = left;
    if constexpr (Channels == 2) {
      const float a1 = value(frame * 2 + 1), b1 = hasNext ? value(next * 2 + 1) : 0.0f;
      right = a1 + (b1 - a1) * t;
    }
    out[i * 2] += left * v.gainLeft;
    out[i * 2 + 1] += right * v.gainRight;
    v.cursor += v.step;
  }
}

void mixVoice(MixVoice& v, float* out, uint32_t frames) {
  if (v.pcm->frames == 0 || v.step == 0) {
    v.playing = false;
    return;
  }
  const bool stereo = v.pcm->channels == 2;
  if (v.pcm->bits == 16)
    stereo ? mixVoiceOf<int16_t, 2>(v, out, frames) : mixVoiceOf<int16_t, 1>(v, out, frames);
  else
    stereo ? mixVoiceOf<uint8_t, 2>(v, out, frames) : mixVoiceOf<uint8_t, 1>(v, out, frames);
}

void mixMusic(Mixer& m, float* out, uint32_t frames, uint32_t outRate) {
  uint64_t read = m.musicRead.load(std::memory_order_relaxed);
  const uint64_t dropTo = m.musicDropTo.load(std::memory_order_acquire);
  if (read < dropTo) {
    read = dropTo;
    m.musicFraction = 0;
    m.musicPrev[0] = m.musicPrev[1] = 0;
  }
  if (m.musicPaused.load(std::memory_order_relaxed)) {
    m.musicRead.store(read, std::memory_order_release);
    return;
  }
  const uint64_t write = m.musicWrite.load(std::memory_order_acquire);
  const float gain = m.musicGain.load(std::memory_order_relaxed);
  const uint64_t step = (uint64_t(m.musicRate.load(std::memory_order_relaxed)) << 32) / outRate;
  for (uint32_t i = 0; i < frames && read < write; ++i) {
    const float* cur = &m.music[(read % kMusicFrames) * 2];
    const float t = static_cast<float>(m.musicFraction & 0xFFFFFFFFu) * (1.0f / 4294967296.0f);
    for (int c = 0; c < 2; ++c) out[i * 2 + c] += (m.musicPrev[c] + (cur[c] - m.musicPrev[c]) * t) * gain;
    m.musicFraction += step;
    while (m.musicFraction >= kOne && read < write) {
      m.musicFraction -= kOne;
      const float* f = &m.music[(read % kMusicFrames) * 2];
      m.musicPrev[0] = f[0];
      m.musicPrev[1] = f[1];
      ++read;
    }
  }
  m.musicRead.store(read, std::memory_order_release);
}

}  // namespace

HOSTAUDIO_PCM* hostaudio_PcmCreate(uint32_t channels, uint32_t bits, uint32_t rate, uint32_t frames) {
  if (channels < 1 || channels > 2 || (bits != 8 && bits != 16) || rate == 0) return nullptr;
  const uint64_t bytes = uint64_t(frames) * channels * (bits / 8);
  if (bytes > 0x7FFFFFFFu) return nullptr;
  HOSTAUDIO_PCM* pcm = new (std::nothrow) HOSTAUDIO_PCM{1, channels, bits, rate, frames, nullptr};
  if (!pcm) return nullptr;
  pcm->bytes = static_cast<uint8_t*>(std::calloc(bytes ? bytes : 1, 1));
  if (!pcm->bytes) {
    delete pcm;
    return nullptr;
  }
  if (bits == 8) std::memset(pcm->bytes, 0x80, bytes);  // 8-bit silence
  return pcm;
}

void hostaudio_PcmRetain(HOSTAUDIO_PCM* pcm) {
  if (pcm) ++pcm->refs;
}

void hostaudio_PcmRelease(HOSTAUDIO_PCM* pcm) {
  if (!pcm || --pcm->refs) return;
  Mixer& m = mixer();
  collect(m);
  const uint64_t started = m.rendersStarted.load(std::memory_order_acquire);
  if (started == m.rendersDone.load(std::memory_order_acquire))
    freePcm(pcm);
  else
    m.graveyard.push_back({pcm, started});
}

uint8_t* hostaudio_PcmBytes(HOSTAUDIO_PCM* pcm) { return pcm ? pcm->bytes : nullptr; }
uint32_t hostaudio_PcmByteCount(const HOSTAUDIO_PCM* pcm) {
  return pcm ? pcm->frames * pcm->channels * (pcm->bits / 8) : 0;
}
uint32_t hostaudio_PcmFrameBytes(const HOSTAUDIO_PCM* pcm) {
  return pcm ? pcm->channels * (pcm->bits / 8) : 0;
}
uint32_t hostaudio_PcmRate(const HOSTAUDIO_PCM* pcm) { return pcm ? pcm->rate : 0; }

int hostaudio_VoiceCreate(HOSTAUDIO_PCM* pcm) {
  if (!pcm) return -1;
  Mixer& m = mixer();
  collect(m);
  std::lock_guard<std::mutex> guard(m.lock);
  for (int i = 0; i < HOSTAUDIO_VOICES_MAX; ++i) {
    SharedVoice& s = m.shared[i];
    if (s.pcm) continue;
    hostaudio_PcmRetain(pcm);
    const uint32_t command = s.command + 1;
    s = SharedVoice{pcm, 1.0f, 1.0f, pcm->rate, false, false, 0, command};
    if (i + 1 > m.highWater) m.highWater = i + 1;
    return i;
  }
  return -1;
}

void hostaudio_VoiceDestroy(int voice) {
  Mixer& m = mixer();
  HOSTAUDIO_PCM* pcm = nullptr;
  {
    std::lock_guard<std::mutex> guard(m.lock);
    if (!validVoice(m, voice)) return;
    pcm = m.shared[voice].pcm;
    m.shared[voice].pcm = nullptr;
    m.shared[voice].playing = false;
    ++m.shared[voice].command;
  }
  hostaudio_PcmRelease(pcm);
}

void hostaudio_VoiceSetGains(int voice, float left, float right) {
  Mixer& m = mixer();
  std::lock_guard<std::mutex> guard(m.lock);
  if (!validVoice(m, voice)) return;
  m.shared[voice].gainLeft = left;
  m.shared[voice].gainRight = right;
}

void hostaudio_VoiceSetRate(int voice, uint32_t hz) {
  Mixer& m = mixer();
  std::lock_guard<std::mutex> guard(m.lock);
  if (validVoice(m, voice)) m.shared[voice].rate = hz;
}

void hostaudio_VoicePlay(int voice, bool loop) {
  Mixer& m = mixer();
  std::lock_guard<std::mutex> guard(m.lock);
  if (!validVoice(m, voice)) return;
  m.shared[voice].playing = true;
  m.shared[voice].looping = loop;
  ++m.shared[voice].command;
}

void hostaudio_VoiceStop(int voice) {
  Mixer& m = mixer();
  std::lock_guard<std::mutex> guard(m.lock);
  if (!validVoice(m, voice)) return;
  m.shared[voice].playing = false;
  ++m.shared[voice].command;
}

void hostaudio_VoiceSetCursor(int voice, uint32_t frame) {
  Mixer& m = mixer();
  std::lock_guard<std::mutex> guard(m.lock);
  if (!validVoice(m, voice)) return;
  SharedVoice& s = m.shared[voice];
  s.cursor = frame < s.pcm->frames ? uint64_t(frame) * kOne : 0;
  ++s.command;
}

bool hostaudio_VoiceStatus(int voice, bool* playing, bool* looping, uint32_t* frame) {
  Mixer& m = mixer();
  std::lock_guard<std::mutex> guard(m.lock);
  if (!validVoice(m, voice)) return false;
  const SharedVoice& s = m.shared[voice];
  if (playing) *playing = s.playing;
  if (looping) *looping = s.looping;
  if (frame) *frame = static_cast<uint32_t>(s.cursor >> 32);
  return true;
}

uint32_t hostaudio_MusicWrite(const float* stereo, uint32_t frames, uint32_t rate) {
  Mixer& m = mixer();
  if (rate) m.musicRate.store(rate, std::memory_order_relaxed);
  const uint64_t write = m.musicWrite.load(std::memory_order_relaxed);
  uint64_t read = m.musicRead.load(std::memory_order_acquire);
  const uint64_t dropTo = m.musicDropTo.load(std::memory_order_relaxed);
  if (read < dropTo) read = dropTo;
  const uint64_t room = kMusicFrames - (write - read);
  const uint32_t n = frames < room ? frames : static_cast<uint32_t>(room);
  for (uint32_t i = 0; i < n; ++i) {
    float* f = &m.music[((write + i) % kMusicFrames) * 2];
    f[0] = stereo[i * 2];
    f[1] = stereo[i * 2 + 1];
  }
  m.musicWrite.store(write + n, std::memory_order_release);
  return n;
}

uint32_t hostaudio_MusicQueued() {
  Mixer& m = mixer();
  uint64_t read = m.musicRead.load(std::memory_order_acquire);
  const uint64_t dropTo = m.musicDropTo.load(std::memory_order_acquire);
  if (read < dropTo) read = dropTo;
  return static_cast<uint32_t>(m.musicWrite.load(std::memory_order_acquire) - read);
}

void hostaudio_MusicFlush() {
  Mixer& m = mixer();
  m.musicDropTo.store(m.musicWrite.load(std::memory_order_acquire), std::memory_order_release);
}

void hostaudio_MusicPause(bool paused) { mixer().musicPaused.store(paused, std::memory_order_relaxed); }

void hostaudio_SetBusGains(float samples, float music) {
  mixer().sampleGain.store(samples, std::memory_order_relaxed);
  mixer().musicGain.store(music, std::memory_order_relaxed);
}

bool hostaudio_OutputAcquire() {
  Mixer& m = mixer();
  if (m.outputUsers > 0) {
    ++m.outputUsers;
    return true;
  }
  uint32_t rate = m.offlineRate;
  if (!m.offline && !hostaudio_OutputStart(&rate)) return false;
  if (rate == 0) rate = 44100;
  m.limiterGain = 1.0f;  // no render runs before the rate is stored
  m.rate.store(rate, std::memory_order_release);
  m.outputUsers = 1;
  return true;
}

void hostaudio_OutputRelease() {
  Mixer& m = mixer();
  if (m.outputUsers == 0 || --m.outputUsers > 0) return;
  if (!m.offline) hostaudio_OutputStop();
  // No render runs any more: everything waiting can go.
  m.rendersDone.store(m.rendersStarted.load());
  collect(m);
}

void hostaudio_SetOffline(bool offline, uint32_t rate) {
  Mixer& m = mixer();
  m.offline = offline;
  m.offlineRate = rate ? rate : 44100;
}

void hostaudio_SetStage(HOSTAUDIO_STAGE stage) {
  std::lock_guard<std::mutex> guard(stageLock());
  gStage = stage;
}

uint32_t hostaudio_Rate() { return mixer().rate.load(std::memory_order_acquire); }

namespace {

// The output's peak limiter: a sum louder than the ceiling (-1 dBFS) is
// turned down at once to the ceiling, and the gain comes back over about
// 150 ms; quieter sums pass untouched. Nothing the mix adds up ever clips.
constexpr float kCeiling = 0.891f;
constexpr float kReleaseSeconds = 0.15f;

void limit(Mixer& m, float* stereo, uint32_t frames, uint32_t rate) {
  const float release = 1.0f / (kReleaseSeconds * float(rate));
  float g = m.limiterGain;
  for (uint32_t i = 0; i < frames; ++i) {
    float* f = &stereo[2 * i];
    const float peak = std::fmax(std::fabs(f[0]), std::fabs(f[1]));
    const float wanted = peak > kCeiling ? kCeiling / peak : 1.0f;
    if (wanted < g) g = wanted;
    else g = std::fmin(wanted, g + release * (1.0f - g));
    if (g < 1.0f) {
      f[0] *= g;
      f[1] *= g;
    }
  }
  m.limiterGain = g;
}

}  // namespace

void hostaudio_Render(float* stereo, uint32_t frames) {
  Mixer& m = mixer();
  std::memset(stereo, 0, sizeof(float) * 2 * frames);
  const uint32_t outRate = m.rate.load(std::memory_order_acquire);
  if (outRate == 0) return;  // the output is still starting
  int count;
  {
    std::lock_guard<std::mutex> guard(m.lock);
    m.rendersStarted.fetch_add(1, std::memory_order_acq_rel);
    count = m.highWater;
    for (int i = 0; i < count; ++i) {
      const SharedVoice& s = m.shared[i];
      MixVoice& v = m.mix[i];
      if (s.command != v.command) {
        v.command = s.command;
        v.playing = s.playing;
        v.looping = s.looping;
        v.cursor = s.cursor;
      }
      v.pcm = s.pcm;
      if (!v.pcm) v.playing = false;
      v.gainLeft = s.gainLeft;
      v.gainRight = s.gainRight;
      v.step = (uint64_t(s.rate) << 32) / outRate;
    }
  }
  const float sampleGain = m.sampleGain.load(std::memory_order_relaxed);
  for (int i = 0; i < count; ++i) {
    MixVoice& v = m.mix[i];
    if (!v.playing) continue;
    v.gainLeft *= sampleGain;
    v.gainRight *= sampleGain;
    mixVoice(v, stereo, frames);
  }
  {
    std::lock_guard<std::mutex> guard(stageLock());
    if (gStage) gStage(stereo, frames, sampleGain);
  }
  mixMusic(m, stereo, frames, outRate);
  limit(m, stereo, frames, outRate);
  {
    std::lock_guard<std::mutex> guard(m.lock);
    for (int i = 0; i < count; ++i) {
      SharedVoice& s = m.shared[i];
      const MixVoice& v = m.mix[i];
      if (s.pcm && s.command == v.command) {
        s.playing = v.playing;
        s.cursor = v.cursor;
      }
    }
    m.rendersDone.fetch_add(1, std::memory_order_acq_rel);
  }
}
