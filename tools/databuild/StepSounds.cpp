// Build step "sounds": the menu, collision, surface and ambience samples
// and the stereo bed as WAV files, and the "CD": a folder "Music" beside the data with synthesised tunes as Ogg Vorbis tracks (Track02 on:
// track 1 is the data track).  Everything is synthesised here.
#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "Host/Cd/HostCdWrite.h"
#include "Source/g_Log.h"
#include "tools/databuild/DataBuild.h"
#include "tools/databuild/WaveWrite.h"

namespace {

constexpr float kPi = 3.14159265f;
constexpr uint32_t kRate = 22050;

// A mono sound under construction, samples in -1..1.
struct Sound {
  std::vector<float> s;
  explicit Sound(float seconds) : s(static_cast<size_t>(seconds * kRate), 0.0f) {}
  float t(size_t i) const { return static_cast<float>(i) / kRate; }
};

float envelope(float t, float attack, float decay) {
  return t < attack ? t / attack : std::exp(-(t - attack) / decay);
}

// White noise through a one-pole low-pass of cutoff hz.
struct Noise {
  DATABUILD_RANDOM* random;
  float y = 0;
  float next(float hz) {
    const float a = 1.0f - std::exp(-2 * kPi * hz / kRate);
    y += a * (random->Range(-1.0f, 1.0f) - y);
    return y;
  }
};

void tone(Sound& out, float from, float to, float f0, float f1, float level, float attack, float decay,
          float harmonics = 0.3f) {
  float phase = 0;
  for (size_t i = size_t(from * kRate); i < out.s.size() && i < size_t(to * kRate); ++i) {
    const float u = (out.t(i) - from) / (to - from);
    phase += 2 * kPi * (f0 + (f1 - f0) * u) / kRate;
    const float e = envelope(out.t(i) - from, attack, decay);
    out.s[i] += level * e * (std::sin(phase) + harmonics * std::sin(2 * phase) + 0.5f * harmonics * std::sin(3 * phase));
  }
}

void noise(Sound& out, DATABUILD_RANDOM* r, float from, float to, float hz0, float hz1, float level, float attack,
           float decay) {
  Noise n{r};
  for (size_t i = size_t(from * kRate); i < out.s.size() && i < size_t(to * kRate); ++i) {
    const float u = (out.t(i) - from) / (to - from);
    out.s[i] += level * envelope(out.t(i) - from, attack, decay) * n.next(hz0 + (hz1 - hz0) * u) * 3.0f;
  }
}

// A loop: the end fades into the start so that it repeats without a click.
void makeLoop(Sound& out, float overlap) {
  const size_t n = size_t(overlap * kRate);
  if (n * 2 >= out.s.size()) return;
  const size_t keep = out.s.size() - n;
  for (size_t i = 0; i < n; ++i) {
    const float w = float(i) / float(n);
    out.s[i] = out.s[i] * w + out.s[keep + i] * (1 - w);
  }
  out.s.resize(keep);
}

std::vector<int16_t> pcm(const Sound& in, float peak = 0.8f) {
  float top = 1e-6f;
  for (float v : in.s) top = std::fmax(top, std::fabs(v));
  std::vector<int16_t> out(in.s.size());
  for (size_t i = 0; i < in.s.size(); ++i) out[i] = static_cast<int16_t>(std::lrint(in.s[i] / top * peak * 32767));
  return out;
}

int addWave(DATABUILD_CONTEXT* ctx, const std::string& name, const Sound& s, float peak = 0.8f) {
  const std::vector<int16_t> p = pcm(s, peak);
  return databuild_AddFile(ctx, name.c_str(), databuild_WaveFile(p.data(), uint32_t(p.size()), 1, kRate));
}

int menuSounds(DATABUILD_CONTEXT* ctx) {
  DATABUILD_RANDOM* r = &ctx->random;
  for (int n = 1; n <= 12; ++n) {
    Sound s(n >= 4 && n <= 6 ? 0.35f : n == 12 ? 0.5f : 0.25f);
    switch (n) {
      case 1: case 2:  // clicks
        noise(s, r, 0, 0.03f, 6000, 2000, 1, 0.001f, 0.006f);
        tone(s, 0, 0.05f, n == 1 ? 1800.0f : 1400.0f, 900, 0.6f, 0.001f, 0.01f);
        break;
      case 3:  // select chime
        tone(s, 0, 0.25f, 880, 880, 0.6f, 0.003f, 0.08f);
        tone(s, 0.04f, 0.25f, 1320, 1320, 0.5f, 0.003f, 0.07f);
        break;
      case 4: case 5: case 6:  // swooshes
        noise(s, r, 0, 0.35f, 300.0f * n, 4000.0f + 500.0f * n, 1, 0.15f, 0.08f);
        break;
      case 7: tone(s, 0, 0.25f, 660, 990, 0.7f, 0.005f, 0.08f); break;  // up
      case 8: tone(s, 0, 0.25f, 990, 660, 0.7f, 0.005f, 0.08f); break;  // down
      case 9:  // back
        tone(s, 0, 0.12f, 700, 500, 0.7f, 0.003f, 0.05f);
        tone(s, 0.1f, 0.25f, 500, 400, 0.6f, 0.003f, 0.05f);
        break;
      case 10: tone(s, 0, 0.25f, 140, 140, 0.6f, 0.005f, 0.2f, 0.9f); break;  // refused
      case 11: tone(s, 0, 0.2f, 1000, 1000, 0.8f, 0.002f, 0.5f, 0.1f); break;  // start beep
      case 12: tone(s, 0, 0.5f, 1500, 1500, 0.8f, 0.002f, 0.6f, 0.1f); break;  // go
    }
    if (!addWave(ctx, "data\\audio\\menu\\" + std::to_string(n) + ".wav", s)) return 0;
  }
  return 1;
}

int collisionSounds(DATABUILD_CONTEXT* ctx) {
  for (int n = 1; n <= 14; ++n) {
    Sound s(0.25f + 0.04f * n);
    const float heavy = float(n) / 14.0f;
    tone(s, 0, 0.2f, 90 - 40 * heavy, 40, 0.9f, 0.002f, 0.05f + 0.05f * heavy, 0.5f);  // thump
    noise(s, &ctx->random, 0, float(s.s.size()) / kRate, 5000 - 3000 * heavy, 800, 0.7f, 0.001f, 0.03f + 0.08f * heavy);
    if (n > 8) noise(s, &ctx->random, 0.05f, 0.3f, 7000, 3000, 0.3f, 0.01f, 0.06f);  // glass and metal
    if (!addWave(ctx, "data\\audio\\collision\\" + std::to_string(n) + ".wav", s, 0.9f)) return 0;
  }
  return 1;
}

// Surfaces and ambience: filtered noise loops with slow movement.
int loops(DATABUILD_CONTEXT* ctx, const char* folder, int count, float seconds, float baseHz, float spreadHz,
          bool birds, std::initializer_list<int> skip = {}) {
  for (int n = 1; n <= count; ++n) {
    if (std::find(skip.begin(), skip.end(), n) != skip.end()) continue;
    Sound s(seconds + 0.2f);
    Noise a{&ctx->random};
    const float hz = baseHz + spreadHz * float(n) / float(count);
    for (size_t i = 0; i < s.s.size(); ++i) {
      const float wobble = 0.75f + 0.25f * std::sin(2 * kPi * s.t(i) * (0.5f + 0.1f * n));
      s.s[i] = a.next(hz) * wobble;
    }
    if (birds && n % 3 == 0)
      for (float at = 0.2f; at < seconds; at += 0.7f) tone(s, at, at + 0.12f, 3200, 4200, 0.15f, 0.01f, 0.03f, 0.0f);
    makeLoop(s, 0.2f);
    if (!addWave(ctx, std::string(folder) + "\\" + std::to_string(n) + ".wav", s, 0.6f)) return 0;
  }
  return 1;
}

// A two-pole band-pass (a resonator of centre hz and quality q) on a
// running signal.
struct Resonator {
  float b1 = 0, b2 = 0;
  float next(float x, float hz, float q) {
    const float w = 2 * kPi * hz / kRate, r = std::exp(-w / (2 * q));
    const float y = (1 - r) * x + 2 * r * std::cos(w) * b1 - r * r * b2;
    b2 = b1;
    b1 = y;
    return y;
  }
};

// Rain (the weather loop, environment samples 9 and 10): a bed of hiss and
// a dense patter of single drops, each a short decaying ping of its own
// pitch.  Outside the drops are bright and the hiss wide; inside the car
// they drum on the roof: lower, duller and closer together.
int rain(DATABUILD_CONTEXT* ctx, int number, bool inside) {
  DATABUILD_RANDOM* r = &ctx->random;
  const float seconds = 4.0f;
  Sound s(seconds + 0.3f);
  Noise hiss{r}, low{r};
  for (size_t i = 0; i < s.s.size(); ++i) {
    const float swell = 0.85f + 0.15f * std::sin(2 * kPi * s.t(i) * 0.25f);
    s.s[i] = inside ? 0.5f * low.next(900) * swell + 0.15f * hiss.next(2500)
                    : 0.35f * (hiss.next(7000) - 0.6f * low.next(400)) * swell;
  }
  const int drops = inside ? 1400 : 2200;
  for (int k = 0; k < drops; ++k) {
    const float at = r->Range(0.0f, seconds + 0.2f);
    const float hz = inside ? r->Range(250.0f, 1200.0f) : r->Range(1800.0f, 6500.0f);
    const float level = r->Range(0.05f, 0.35f) * (r->Next() % 23 == 0 ? 2.5f : 1.0f);
    const float decay = inside ? r->Range(0.006f, 0.02f) : r->Range(0.002f, 0.006f);
    Resonator ping;
    Noise click{r};
    for (size_t i = size_t(at * kRate); i < s.s.size() && i < size_t((at + 8 * decay) * kRate); ++i) {
      const float t = s.t(i) - at;
      const float strike = t < 0.0015f ? click.next(9000) : 0.0f;
      s.s[i] += level * std::exp(-t / decay) * ping.next(strike * 40.0f, hz, 4.0f);
    }
  }
  makeLoop(s, 0.3f);
  return addWave(ctx, "data\\audio\\envsounds\\" + std::to_string(number) + ".wav", s, 0.7f);
}

// A crowd cheering (environment sample 1, the spectators' loop along the
// roads and the fans at the podium): many voices as noise through moving
// vowel resonances that swell and fall, claps and a whistle now and then.
int crowd(DATABUILD_CONTEXT* ctx) {
  DATABUILD_RANDOM* r = &ctx->random;
  const float seconds = 5.0f;
  Sound s(seconds + 0.4f);
  for (int v = 0; v < 24; ++v) {
    Noise breath{r};
    Resonator f1, f2;
    const float base1 = r->Range(400.0f, 800.0f), base2 = r->Range(1100.0f, 2200.0f);
    const float rate = r->Range(0.6f, 2.2f), phase = r->Range(0.0f, 6.28f), level = r->Range(0.5f, 1.0f);
    for (size_t i = 0; i < s.s.size(); ++i) {
      const float t = s.t(i);
      const float shout = std::max(0.0f, std::sin(2 * kPi * rate * t + phase));
      const float x = breath.next(6000) * shout * shout;
      const float wobble = 1.0f + 0.15f * std::sin(2 * kPi * 0.7f * rate * t + phase);
      s.s[i] += level * (f1.next(x, base1 * wobble, 6.0f) + 0.6f * f2.next(x, base2 * wobble, 8.0f));
    }
  }
  for (int k = 0; k < 160; ++k) {  // claps
    const float at = r->Range(0.0f, seconds);
    noise(s, r, at, at + 0.03f, 2500, 1500, r->Range(0.2f, 0.5f), 0.0005f, 0.006f);
  }
  for (float at = 0.6f; at < seconds - 0.6f; at += r->Range(1.2f, 2.2f)) {  // whistles
    const float f = r->Range(2200.0f, 2900.0f);
    tone(s, at, at + 0.25f, f, f * 1.15f, 0.25f, 0.02f, 0.2f, 0.05f);
    tone(s, at + 0.3f, at + 0.5f, f * 1.15f, f * 0.9f, 0.2f, 0.02f, 0.15f, 0.05f);
  }
  makeLoop(s, 0.4f);
  return addWave(ctx, "data\\audio\\envsounds\\1.wav", s, 0.75f);
}

// Champagne on the podium (environment sample 2): the cork pops at 0.8 s,
// the bottle sprays with a fizzing hiss and crackle that fades out by
// 14 s, the length of the spray; then quiet to the scene's end at 16 s.
int champagne(DATABUILD_CONTEXT* ctx) {
  DATABUILD_RANDOM* r = &ctx->random;
  Sound s(16.0f);
  const float pop = 0.8f;
  noise(s, r, pop, pop + 0.05f, 9000, 3000, 1.0f, 0.0003f, 0.004f);  // the crack
  tone(s, pop, pop + 0.12f, 320, 140, 0.9f, 0.0005f, 0.025f, 0.4f);   // the hollow thump
  Noise foam{r}, spray{r};
  for (size_t i = size_t((pop + 0.05f) * kRate); i < s.s.size(); ++i) {
    const float t = s.t(i) - pop;
    const float f = std::min(1.0f, t / 13.0f);
    const float level = (1 - f) * (1 - f) * std::min(1.0f, t / 0.15f);
    const float hiss = spray.next(9000) - 0.7f * foam.next(2500);
    const float crackle = r->Next() % 40 == 0 ? r->Range(-1.0f, 1.0f) : 0.0f;
    s.s[i] += level * (0.45f * hiss + 0.6f * crackle);
  }
  return addWave(ctx, "data\\audio\\envsounds\\2.wav", s, 0.8f);
}

// The bed: a low road rumble with tyre hiss, one file per side.
int bed(DATABUILD_CONTEXT* ctx) {
  for (const char* side : {"L", "R"}) {
    Sound s(2.2f);
    Noise low{&ctx->random}, hiss{&ctx->random};
    for (size_t i = 0; i < s.s.size(); ++i) s.s[i] = 1.5f * low.next(180) + 0.4f * hiss.next(2500);
    makeLoop(s, 0.2f);
    if (!addWave(ctx, std::string("data\\audio\\") + side + ".wav", s, 0.7f)) return 0;
  }
  return 1;
}

constexpr uint32_t kTuneRate = 22050;

// A tune: a chord progression with bass, pad, an arpeggio and a beat, as
// interleaved stereo samples at kTuneRate.
std::vector<float> tune(int variant, float seconds, DATABUILD_RANDOM* random) {
  static const int kProgressions[3][4] = {{0, 5, 3, 4}, {0, 3, 5, 4}, {0, 4, 5, 3}};
  static const int kScale[7] = {0, 2, 4, 5, 7, 9, 11};
  const uint32_t rate = kTuneRate;
  const float bpm = 112.0f + 12.0f * variant, beat = 60.0f / bpm;
  const float root = 110.0f * std::pow(2.0f, float(variant * 2) / 12.0f);
  const size_t frames = size_t(seconds * rate);
  std::vector<float> st(frames * 2, 0.0f);
  auto note = [&](int degree) {
    const int octave = degree / 7, d = degree % 7;
    return root * std::pow(2.0f, float(octave) + float(kScale[d]) / 12.0f);
  };
  Noise hat{random};
  float phases[8] = {};
  for (size_t i = 0; i < frames; ++i) {
    const float t = float(i) / rate;
    const int bar = int(t / (4 * beat));
    const int chord = kProgressions[variant % 3][bar % 4];
    const float inBeat = std::fmod(t, beat) / beat;
    const int beatNo = int(t / beat);
    float l = 0, r = 0;
    // Pad: the triad, soft.
    for (int k = 0; k < 3; ++k) {
      phases[k] += note(chord + 2 * k + 7) / rate;
      const float v = 0.08f * std::sin(2 * kPi * phases[k]);
      l += v * (k == 0 ? 1.0f : 0.7f);
      r += v * (k == 2 ? 1.0f : 0.7f);
    }
    // Bass on every beat.
    phases[3] += note(chord) / 2 / rate;
    const float bass = 0.25f * std::exp(-inBeat * 3) * std::sin(2 * kPi * phases[3]);
    l += bass;
    r += bass;
    // Arpeggio in eighths.
    const int step = int(t / (beat / 2));
    const float inStep = std::fmod(t, beat / 2) / (beat / 2);
    phases[4] += note(chord + 14 + 2 * (step % 3)) / rate;
    const float arp = 0.1f * std::exp(-inStep * 4) * (std::sin(2 * kPi * phases[4]) > 0 ? 1.0f : -1.0f) * 0.5f;
    l += arp * 0.6f;
    r += arp;
    // Kick on 1 and 3, hat on the off-beats.
    if (beatNo % 2 == 0) l += 0.35f * std::exp(-inBeat * 12) * std::sin(2 * kPi * 55 * inBeat * beat * (1 + 2 * std::exp(-inBeat * 20)));
    r = r + (beatNo % 2 == 0 ? 0.35f * std::exp(-inBeat * 12) * std::sin(2 * kPi * 55 * inBeat * beat) : 0.0f);
    const float h = std::fmod(t + beat / 2, beat) / beat;
    const float hh = 0.05f * std::exp(-h * 30) * hat.next(8000);
    l += hh;
    r += hh;
    // Fade in and out.
    const float fade = std::fmin(1.0f, std::fmin(t / 2.0f, (seconds - t) / 3.0f));
    st[i * 2] = l * fade;
    st[i * 2 + 1] = r * fade;
  }
  return st;
}

int music(DATABUILD_CONTEXT* ctx) {
  namespace fs = std::filesystem;
  const fs::path folder = fs::path(ctx->dataRoot) / "Music";
  std::error_code ec;
  fs::create_directories(folder, ec);
  // Game tracks 0-2 for the front end and the introductions, 3 for the
  // playbacks.
  const float lengths[4] = {80.0f, 70.0f, 62.0f, 75.0f};
  // The tunes draw from the step's generator one after the other; their
  // files are encoded side by side.
  std::vector<std::vector<float>> tunes;
  for (int k = 0; k < 4; ++k) tunes.push_back(tune(k, lengths[k], &ctx->random));
  std::vector<uint8_t> written(tunes.size(), 0);
  databuild_ForEachParallel(tunes.size(), [&](size_t k) {
    char name[32];
    std::snprintf(name, sizeof name, "Track%02zu.ogg", k + 2);
    const fs::path path = folder / name;
    std::string why;
    written[k] = hostcd_WriteTrack(path.c_str(), tunes[k].data(), tunes[k].size() / 2, kTuneRate, &why);
    if (!written[k]) LOG_ERROR("databuild: couldn't write the music track '", path.c_str(), why.c_str());
  });
  return std::find(written.begin(), written.end(), 0) == written.end();
}

}  // namespace

int databuild_StepSounds(DATABUILD_CONTEXT* ctx) {
  return menuSounds(ctx) && collisionSounds(ctx) && loops(ctx, "data\\audio\\materials", 20, 1.0f, 400, 3000, false) &&
         loops(ctx, "data\\audio\\envsounds", 15, 2.0f, 150, 1200, true, {1, 2, 9, 10}) && crowd(ctx) &&
         champagne(ctx) && rain(ctx, 9, true) && rain(ctx, 10, false) && bed(ctx) && music(ctx);
}
