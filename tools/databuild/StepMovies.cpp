// Demo data: the movies beside the data. The publishers' and the makers'
// animated logos ("Data\Publishers\Primary.bik", "Secondary.bik",
// "Data\Movies\ULVO.bik", "KT.bik") and the closing movie
// ("Data\Movies\Extro.BIK", a drive along a winding road at dusk), each with
// a short synthesised tune. They keep the names the game asks for; the
// decoder finds the format from the content (MPEG-4 pictures and PCM sound
// in a NUT container).
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "Host/Movie/HostMovie.h"
#include "tools/databuild/DataBuild.h"

namespace {

constexpr uint32_t kWidth = 320, kHeight = 240, kRate = 20;
constexpr float kPi = 3.14159265f;

struct Rgb {
  float r, g, b;
};

uint32_t Pack(Rgb c) {
  auto ch = [](float v) { return uint32_t(v < 0 ? 0 : v > 255 ? 255 : v); };
  return (ch(c.r) << 16) | (ch(c.g) << 8) | ch(c.b);
}

Rgb Mix(Rgb a, Rgb b, float t) { return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t}; }

float Clamp01(float v) { return v < 0 ? 0 : v > 1 ? 1 : v; }

// A roundel logo: a disc with a ring and diagonal stripes, grown from the
// centre and turned, a glint sweeping across, fading in and out.
struct Logo {
  Rgb body, stripe, ring, background;
  float stripes;  // stripe count across the disc
};

void DrawLogo(const Logo& logo, uint32_t frame, uint32_t frames, uint32_t* rgb) {
  const float t = float(frame) / float(frames - 1);
  const float grow = 1.0f - std::pow(1.0f - Clamp01(t * 2.2f), 3.0f);
  const float fade = Clamp01(t * 6.0f) * Clamp01((1.0f - t) * 5.0f);
  const float turn = (1.0f - grow) * 1.6f;
  const float radius = 0.62f * grow + 0.001f;
  const float glint = -1.4f + 2.8f * Clamp01((t - 0.45f) * 2.5f);
  const float ct = std::cos(turn), st = std::sin(turn);
  for (uint32_t y = 0; y < kHeight; ++y)
    for (uint32_t x = 0; x < kWidth; ++x) {
      const float u = (x + 0.5f - kWidth * 0.5f) / (kHeight * 0.5f), v = (y + 0.5f - kHeight * 0.5f) / (kHeight * 0.5f);
      const float d = std::sqrt(u * u + v * v);
      // Background: a soft vignette.
      Rgb c = Mix(logo.background, Rgb{0, 0, 0}, Clamp01(d * 0.55f));
      if (d < radius) {
        const float ru = (u * ct - v * st) / radius, rv = (u * st + v * ct) / radius;
        const float rd = d / radius;
        Rgb disc = rd > 0.8f ? logo.ring : (std::fmod(std::fabs(ru - rv + 4.0f) * logo.stripes, 2.0f) < 1.0f ? logo.stripe : logo.body);
        const float shade = 1.0f - 0.3f * (rv + 1.0f) * 0.5f;
        disc = {disc.r * shade, disc.g * shade, disc.b * shade};
        const float edge = Clamp01((radius - d) * kHeight * 0.5f);
        c = Mix(c, disc, edge);
        const float g = std::exp(-std::pow((ru + rv * 0.4f - glint) * 5.0f, 2.0f));
        c = Mix(c, Rgb{255, 255, 255}, g * 0.6f);
      }
      rgb[y * kWidth + x] = Pack({c.r * fade, c.g * fade, c.b * fade});
    }
}

// The closing movie: the view from a car on a winding, rolling road toward
// the setting sun, the edge posts and centre stripes passing by.
void DrawDrive(uint32_t frame, uint32_t frames, uint32_t* rgb) {
  const float time = float(frame) / kRate;
  const float fade = Clamp01(float(frame) / 10.0f) * Clamp01(float(frames - 1 - frame) / 15.0f);
  const float horizon = kHeight * 0.45f;
  const float travel = time * 18.0f;
  for (uint32_t y = 0; y < kHeight; ++y) {
    for (uint32_t x = 0; x < kWidth; ++x) {
      const float fx = x + 0.5f, fy = y + 0.5f;
      Rgb c;
      if (fy < horizon) {
        const float h = fy / horizon;
        c = Mix(Rgb{40, 50, 110}, Rgb{250, 150, 80}, h * h);
        const float sx = fx - kWidth * 0.62f, sy = fy - horizon * 0.92f;
        const float sun = std::sqrt(sx * sx + sy * sy);
        if (sun < 16.0f) c = Mix(c, Rgb{255, 230, 160}, Clamp01((16.0f - sun) / 2.0f));
        // Hills against the sky.
        const float hill = horizon - 10.0f - 8.0f * std::sin(fx * 0.035f + 1.3f) - 5.0f * std::sin(fx * 0.09f);
        if (fy > hill) c = Mix(Rgb{70, 60, 80}, Rgb{90, 70, 70}, (fy - hill) / 20.0f);
      } else {
        // Ground: depth from the row, the road's centre bends with distance.
        const float depth = 40.0f / ((fy - horizon) / (kHeight - horizon) + 0.02f);
        const float ahead = travel + depth;
        const float bend = 0.9f * std::sin(ahead * 0.011f) + 0.4f * std::sin(ahead * 0.027f + 1.0f);
        const float here = 0.9f * std::sin(travel * 0.011f) + 0.4f * std::sin(travel * 0.027f + 1.0f);
        const float centre = kWidth * 0.5f + (bend - here) * (kWidth * 0.45f) * (1.0f - 40.0f / (depth + 40.0f)) * 2.0f;
        const float half = (kWidth * 0.9f) * 40.0f / (depth + 10.0f) * 0.5f;
        const float across = (fx - centre) / half;
        const bool light = std::fmod(ahead, 24.0f) < 12.0f;
        if (std::fabs(across) < 1.0f) {
          c = light ? Rgb{95, 92, 96} : Rgb{88, 85, 90};
          if (std::fabs(across) < 0.03f && std::fmod(ahead, 30.0f) < 15.0f) c = {220, 215, 200};
          if (std::fabs(across) > 0.92f) c = light ? Rgb{200, 60, 50} : Rgb{230, 230, 220};
        } else {
          c = light ? Rgb{70, 110, 50} : Rgb{60, 98, 44};
          if (std::fabs(across) < 1.25f && std::fmod(ahead, 60.0f) < 3.0f && std::fabs(across) > 1.15f) c = {240, 240, 230};
        }
        c = Mix(c, Rgb{200, 130, 90}, Clamp01(depth / 1200.0f));  // haze toward the sun
      }
      rgb[y * kWidth + x] = Pack({c.r * fade, c.g * fade, c.b * fade});
    }
  }
}

// A tune of chords over a bass, with a soft attack and release per chord.
std::vector<int16_t> Tune(float seconds, const float* roots, uint32_t chords, float tempo) {
  const uint32_t frames = uint32_t(seconds * HOSTMOVIE_AUDIO_RATE);
  std::vector<int16_t> out(size_t(frames) * 2);
  const float chordLength = 60.0f / tempo * 4.0f;
  for (uint32_t i = 0; i < frames; ++i) {
    const float t = float(i) / HOSTMOVIE_AUDIO_RATE;
    const uint32_t chord = uint32_t(t / chordLength) % chords;
    const float in = std::fmod(t, chordLength);
    const float env = Clamp01(in * 8.0f) * Clamp01((chordLength - in) * 4.0f);
    const float f = roots[chord];
    float s = 0.0f;
    for (float ratio : {1.0f, 1.25992f, 1.49831f, 2.0f}) s += std::sin(2 * kPi * f * ratio * t) * 0.12f;
    const float beat = std::fmod(t, 60.0f / tempo);
    s += std::sin(2 * kPi * f * 0.5f * t) * 0.25f * std::exp(-beat * 6.0f);
    const float master = Clamp01(t * 2.0f) * Clamp01((seconds - t) * 1.5f);
    const float left = s * env * master * (1.0f + 0.15f * std::sin(t * 1.3f));
    const float right = s * env * master * (1.0f - 0.15f * std::sin(t * 1.3f));
    out[2 * i] = int16_t(std::lround(Clamp01(left * 0.5f + 0.5f) * 65534.0f - 32767.0f));
    out[2 * i + 1] = int16_t(std::lround(Clamp01(right * 0.5f + 0.5f) * 65534.0f - 32767.0f));
  }
  return out;
}

bool Write(DATABUILD_CONTEXT* ctx, const char* folder, const char* file, uint32_t frames,
           const std::function<void(uint32_t, uint32_t*)>& picture, const std::vector<int16_t>& sound) {
  const std::filesystem::path dir = std::filesystem::path(ctx->dataRoot) / "Data" / folder;
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  std::string why;
  if (!hostmovie_Write((dir / file).c_str(), kWidth, kHeight, frames, kRate, picture, sound, false, &why)) {
    std::fprintf(stderr, "movies: %s: %s\n", file, why.c_str());
    return false;
  }
  return true;
}

}  // namespace

int databuild_StepMovies(DATABUILD_CONTEXT* ctx) {
  struct Movie {
    const char* folder;
    const char* file;
    Logo logo;
    float roots[4];
  };
  const Movie logos[] = {
      {"Publishers", "Primary.bik", {{40, 140, 60}, {230, 190, 40}, {30, 100, 45}, {20, 30, 25}, 1.0f},
       {196.0f, 246.9f, 220.0f, 174.6f}},
      {"Publishers", "Secondary.bik", {{50, 55, 70}, {235, 235, 240}, {30, 32, 40}, {25, 25, 30}, 1.5f},
       {164.8f, 196.0f, 146.8f, 174.6f}},
      {"Movies", "ULVO.bik", {{200, 40, 40}, {240, 120, 110}, {250, 250, 250}, {30, 15, 15}, 3.0f},
       {220.0f, 174.6f, 196.0f, 164.8f}},
      {"Movies", "KT.bik", {{40, 60, 160}, {70, 100, 200}, {240, 200, 40}, {10, 15, 35}, 4.0f},
       {146.8f, 196.0f, 174.6f, 220.0f}},
  };
  const uint32_t logoFrames = 3 * kRate;
  for (const Movie& m : logos) {
    const Logo logo = m.logo;
    if (!Write(ctx, m.folder, m.file, logoFrames,
               [&logo](uint32_t f, uint32_t* rgb) { DrawLogo(logo, f, logoFrames, rgb); },
               Tune(3.0f, m.roots, 4, 160.0f)))
      return 0;
  }
  const float extroRoots[] = {174.6f, 220.0f, 196.0f, 146.8f};
  const uint32_t extroFrames = 8 * kRate;
  return Write(ctx, "Movies", "Extro.BIK", extroFrames,
               [](uint32_t f, uint32_t* rgb) { DrawDrive(f, extroFrames, rgb); }, Tune(8.0f, extroRoots, 4, 96.0f))
             ? 1
             : 0;
}
