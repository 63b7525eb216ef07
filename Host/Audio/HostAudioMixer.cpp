#include "Host/Audio/HostAudioMixer.h"

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#include "Host/Audio/HostAudioOutput.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
  int16_t gather[48];  // the taps near a sound's ends (kTaps frames of two channels)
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

// Band-limited resampling: a Kaiser-windowed sinc of kTaps source frames
// (kHalf on each side of the cursor), cut off at the source's Nyquist
// frequency, which keeps images and aliases below -70 dB.  At unit stretch
// the weights come from a polyphase table (kPhases rows of kTaps, linearly
// interpolated between neighbouring rows); when the voice steps faster than
// one source frame per output frame the kernel is widened by the step, so
// that its cut-off falls to the output's Nyquist frequency (up to
// kMaxStretch; faster voices keep that widest kernel).
constexpr int kHalf = 12, kTaps = 2 * kHalf, kPhaseBits = 7, kPhases = 1 << kPhaseBits;
static_assert(sizeof(MixVoice::gather) >= sizeof(int16_t) * 2 * kTaps, "room for the taps of both channels");
constexpr float kKaiserBeta = 7.0f;
constexpr uint32_t kMaxStretch = 4;

double besselI0(double x) {
  double sum = 1, term = 1;
  for (int k = 1; k < 40; ++k) {
    term *= (x / (2 * k)) * (x / (2 * k));
    sum += term;
  }
  return sum;
}

// The kernel at x source frames from the output instant (0 outside +-kHalf).
double kernelAt(double x) {
  if (x <= -kHalf || x >= kHalf) return 0.0;
  if (x == 0.0) return 1.0;
  const double r = x / kHalf;
  const double w = besselI0(kKaiserBeta * std::sqrt(1.0 - r * r)) / besselI0(kKaiserBeta);
  if (x == std::floor(x)) return 0.0;  // the sinc's zeros, exact
  const double px = 3.14159265358979323846 * x;
  return std::sin(px) / px * w;
}

struct Kernel {
  // poly[p]: the weights of source frames frame - kHalf + 1 .. frame + kHalf
  // at the fraction p / kPhases past frame (each row sums to 1), in groups
  // of four followed by the four differences to the next row's weights.
  float poly[kPhases][2 * kTaps];
  // flat[i]: the kernel at i / kPhases - kHalf, for the widened kernel.
  float flat[2 * kHalf * kPhases + 2];
  Kernel() {
    float rows[kPhases + 1][kTaps];
    for (int p = 0; p <= kPhases; ++p) {
      double row[kTaps], sum = 0;
      for (int j = 0; j < kTaps; ++j) sum += row[j] = kernelAt(double(j - kHalf + 1) - double(p) / kPhases);
      for (int j = 0; j < kTaps; ++j) rows[p][j] = static_cast<float>(row[j] / sum);
    }
    for (int p = 0; p < kPhases; ++p)
      for (int j = 0; j < kTaps; ++j) {
        poly[p][(j / 4) * 8 + j % 4] = rows[p][j];
        poly[p][(j / 4) * 8 + 4 + j % 4] = rows[p + 1][j] - rows[p][j];
      }
    for (int i = 0; i < 2 * kHalf * kPhases + 2; ++i) flat[i] = static_cast<float>(kernelAt(double(i) / kPhases - kHalf));
  }
};

const Kernel& kernel() {
  static const Kernel* k = new Kernel();  // built by the first voice created, on the main thread
  return *k;
}

template <typename Sample>
float sampleValue(Sample v) {
  if constexpr (sizeof(Sample) == 2)
    return static_cast<float>(v) * (1.0f / 32768.0f);
  else
    return (static_cast<float>(v) - 128.0f) * (1.0f / 128.0f);
}

// Source frame index of a tap: wrapped into the data when looping, -1 when
// it falls outside a one-shot sound.
inline int64_t tapIndex(int64_t i, int64_t count, bool looping) {
  if (i >= 0 && i < count) return i;
  if (!looping) return -1;
  i %= count;
  return i < 0 ? i + count : i;
}

template <typename Sample>
constexpr Sample kSilence = sizeof(Sample) == 2 ? Sample(0) : Sample(128);

// Four lanes at a time: the weights interpolated between two table rows
// and the taps summed in four independent partial sums (the adds of one
// long chain would wait on each other).
typedef float Lanes __attribute__((vector_size(16)));

// What lanesOf's values are to be multiplied by.
template <typename Sample>
constexpr float kLaneScale =
#if defined(__SSE2__)
    sizeof(Sample) == 2 ? 1.0f / 65536.0f / 32768.0f : 1.0f;
#else
    1.0f;
#endif

// Four taps of each channel as floats (the first at p), times 1 / kLaneScale.
template <typename Sample, uint32_t Channels>
inline void lanesOf(const Sample* p, Lanes* left, Lanes* right) {
#if defined(__SSE2__)
  if constexpr (sizeof(Sample) == 2) {
    // Each sample lands in the high half of its 32-bit lane: kLaneScale.
    if constexpr (Channels == 1) {
      const __m128i x = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
      *left = Lanes(_mm_cvtepi32_ps(_mm_unpacklo_epi16(_mm_setzero_si128(), x)));
    } else {
      const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      *left = Lanes(_mm_cvtepi32_ps(_mm_slli_epi32(x, 16)));
      *right = Lanes(_mm_cvtepi32_ps(_mm_andnot_si128(_mm_set1_epi32(0xFFFF), x)));
    }
    return;
  }
#endif
  *left = Lanes{sampleValue(p[0]), sampleValue(p[Channels]), sampleValue(p[2 * Channels]), sampleValue(p[3 * Channels])};
  if constexpr (Channels == 2)
    *right = Lanes{sampleValue(p[1]), sampleValue(p[3]), sampleValue(p[5]), sampleValue(p[7])};
}

template <typename Sample, uint32_t Channels>
inline void dotTaps(const float* row, float t, const Sample* p, float* left, float* right) {
  Lanes l = {0, 0, 0, 0}, r = {0, 0, 0, 0};
  const Lanes tt = {t, t, t, t};
  for (int j = 0; j < kTaps; j += 4, row += 8) {
    Lanes a, d;
    std::memcpy(&a, row, sizeof a);
    std::memcpy(&d, row + 4, sizeof d);
    const Lanes w = a + d * tt;
    Lanes xl, xr = {0, 0, 0, 0};
    lanesOf<Sample, Channels>(p + j * Channels, &xl, &xr);
    l += w * xl;
    if constexpr (Channels == 2) r += w * xr;
  }
  *left = ((l[0] + l[1]) + (l[2] + l[3])) * kLaneScale<Sample>;
  if constexpr (Channels == 2) *right = ((r[0] + r[1]) + (r[2] + r[3])) * kLaneScale<Sample>;
}

// Adds the voice into out, band-limited (above); the frames after the last
// are the first ones again (looping) or silence (one-shot), as are the
// frames before the first.
template <typename Sample, uint32_t Channels>
void mixVoiceOf(MixVoice& v, float* out, uint32_t frames) {
  const HOSTAUDIO_PCM* pcm = v.pcm;
  const Sample* data = reinterpret_cast<const Sample*>(pcm->bytes);
  const uint32_t count = pcm->frames;
  const uint64_t end = uint64_t(count) * kOne;
  const Kernel& k = kernel();
  // Widening for voices faster than the output.
  const uint64_t stretchFixed = v.step > kOne ? (v.step < kMaxStretch * kOne ? v.step : kMaxStretch * kOne) : kOne;
  const float stretch = static_cast<float>(double(stretchFixed) / double(kOne));
  const int reach = static_cast<int>(std::ceil(kHalf * stretch));
  const float phasesPerFrame = float(kPhases) / stretch;
  const bool polyphase = stretchFixed == kOne && v.step != kOne;
  // Interior frames: every tap inside the data.
  const uint64_t interiorFrom = uint64_t(kHalf - 1) << 32;
  const uint64_t interiorTo = count > kTaps ? uint64_t(count - kHalf) << 32 : 0;
  uint32_t i = 0;
  while (i < frames) {
    if (polyphase && v.cursor >= interiorFrom && v.cursor < interiorTo) {
      // A run of frames without any check of the ends.
      uint64_t n = (interiorTo - v.cursor + v.step - 1) / v.step;
      if (n > frames - i) n = frames - i;
      for (; n; --n, ++i) {
        const uint32_t frame = static_cast<uint32_t>(v.cursor >> 32);
        const uint32_t fraction = static_cast<uint32_t>(v.cursor & 0xFFFFFFFFu);
        const float t = static_cast<float>(fraction & (0xFFFFFFFFu >> kPhaseBits)) *
                        (1.0f / static_cast<float>(1u << (32 - kPhaseBits)));
        float left = 0.0f, right = 0.0f;
        dotTaps<Sample, Channels>(k.poly[fraction >> (32 - kPhaseBits)], t,
                                  data + size_t(frame - (kHalf - 1)) * Channels, &left, &right);
        if constexpr (Channels == 1) right = left;
        out[i * 2] += left * v.gainLeft;
        out[i * 2 + 1] += right * v.gainRight;
        v.cursor += v.step;
      }
      continue;
    }
    if (v.cursor >= end) {
      if (!v.looping) {
        v.playing = false;
        v.cursor = 0;
        return;
      }
      v.cursor %= end;
    }
    const uint32_t frame = static_cast<uint32_t>(v.cursor >> 32);
    const uint32_t fraction = static_cast<uint32_t>(v.cursor & 0xFFFFFFFFu);
    float left = 0.0f, right = 0.0f;
    if (fraction == 0 && v.step == kOne) {
      // On a source frame at the source's own rate: the frame itself.
      left = sampleValue(data[size_t(frame) * Channels]);
      right = Channels == 2 ? sampleValue(data[size_t(frame) * Channels + Channels - 1]) : left;
    } else if (polyphase) {
      const uint32_t phase = fraction >> (32 - kPhaseBits);
      const float t = static_cast<float>(fraction & (0xFFFFFFFFu >> kPhaseBits)) *
                      (1.0f / static_cast<float>(1u << (32 - kPhaseBits)));
      const int64_t first = int64_t(frame) - (kHalf - 1);
      const Sample* p = data + size_t(first) * Channels;
      if (first < 0 || first + kTaps > int64_t(count)) {
        // Near the ends: the taps gathered (wrapped or silent) first.
        Sample* g = reinterpret_cast<Sample*>(v.gather);
        for (int j = 0; j < kTaps; ++j) {
          const int64_t at = tapIndex(first + j, count, v.looping);
          for (uint32_t c = 0; c < Channels; ++c)
            g[j * Channels + c] = at < 0 ? kSilence<Sample> : data[size_t(at) * Channels + c];
        }
        p = g;
      }
      dotTaps<Sample, Channels>(k.poly[phase], t, p, &left, &right);
      if constexpr (Channels == 1) right = left;
    } else {
      // The widened kernel, read from the flat table; the weights are
      // normalised by their sum so that the level stays at any stretch.
      const float f = static_cast<float>(fraction) * (1.0f / 4294967296.0f);
      float sum = 0.0f;
      for (int j = 1 - reach; j <= reach; ++j) {
        const float pos = (static_cast<float>(j) - f) * phasesPerFrame + float(kHalf * kPhases);
        if (pos <= 0.0f || pos >= float(2 * kHalf * kPhases)) continue;
        const int at = static_cast<int>(pos);
        const float t = pos - static_cast<float>(at);
        const float weight = k.flat[at] + (k.flat[at + 1] - k.flat[at]) * t;
        sum += weight;
        const int64_t index = tapIndex(int64_t(frame) + j, count, v.looping);
        if (index < 0) continue;
        left += weight * sampleValue(data[size_t(index) * Channels]);
        if constexpr (Channels == 2) right += weight * sampleValue(data[size_t(index) * 2 + 1]);
      }
      if (sum > 0.0f) {
        left /= sum;
        right /= sum;
      }
      if constexpr (Channels == 1) right = left;
    }
    out[i * 2] += left * v.gainLeft;
    out[i * 2 + 1] += right * v.gainRight;
    v.cursor += v.step;
    ++i;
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
  kernel();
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
