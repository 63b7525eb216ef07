// Painting of the builder's object textures: a canvas of float colours
// with soft-edged boxes and bands, hash noise, and the TGA file of it.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace texpaint {

struct COLOUR {
  float r, g, b;
};

inline COLOUR Of(const uint8_t c[3]) { return COLOUR{float(c[0]), float(c[1]), float(c[2])}; }
inline COLOUR Scaled(COLOUR c, float k) { return COLOUR{c.r * k, c.g * k, c.b * k}; }
inline float Brightness(COLOUR c) { return 0.3f * c.r + 0.59f * c.g + 0.11f * c.b; }

inline float Hash(uint32_t a, uint32_t b, uint32_t salt) {
  uint32_t h = a * 374761393u + b * 668265263u + salt * 2246822519u;
  h = (h ^ (h >> 13)) * 1274126177u;
  return float((h ^ (h >> 16)) & 0xFFFF) / 65536.0f;
}

// The TGA file of rows of BGR pixels (BGRA with alpha), bottom-up as the
// image module keeps them; empty when it cannot be made.
std::vector<uint8_t> EncodeTga(const uint8_t* pixels, uint32_t width, uint32_t height, bool alpha);

class CANVAS {
 public:
  CANVAS(uint32_t w, uint32_t h, COLOUR fill) : w_(w), h_(h), px_(size_t(w) * h, fill), alpha_(size_t(w) * h, 1.0f) {}
  uint32_t Width() const { return w_; }
  uint32_t Height() const { return h_; }
  COLOUR& At(uint32_t x, uint32_t y) { return px_[size_t(y) * w_ + x]; }
  void Blend(int x, int y, COLOUR c, float a) {
    if (x < 0 || y < 0 || x >= int(w_) || y >= int(h_) || a <= 0.0f) return;
    COLOUR& p = At(uint32_t(x), uint32_t(y));
    a = std::min(a, 1.0f);
    p = COLOUR{p.r + (c.r - p.r) * a, p.g + (c.g - p.g) * a, p.b + (c.b - p.b) * a};
  }
  // A rectangle with edges softened over a pixel and corners rounded by
  // radius pixels.
  void Box(float x0, float y0, float x1, float y1, COLOUR c, float radius = 0.0f) {
    if (x0 > x1) std::swap(x0, x1);
    if (y0 > y1) std::swap(y0, y1);
    for (int y = int(std::floor(y0)); y <= int(std::ceil(y1)); ++y)
      for (int x = int(std::floor(x0)); x <= int(std::ceil(x1)); ++x) {
        const float cx = float(x) + 0.5f, cy = float(y) + 0.5f;
        const float dx = std::max({x0 + radius - cx, cx - (x1 - radius), 0.0f});
        const float dy = std::max({y0 + radius - cy, cy - (y1 - radius), 0.0f});
        const float inside = radius - std::sqrt(dx * dx + dy * dy);
        const float edge = std::min({cx - x0, x1 - cx, cy - y0, y1 - cy}) + 0.5f;
        Blend(x, y, c, std::clamp(std::min(edge, radius > 0.0f ? inside + 0.5f : edge), 0.0f, 1.0f));
      }
  }
  // A band between two lines y = a(x) and y = b(x), x from x0 to x1.
  template <typename TOP, typename BOTTOM>
  void Band(float x0, float x1, TOP top, BOTTOM bottom, COLOUR c) {
    for (int x = int(std::floor(std::min(x0, x1))); x <= int(std::ceil(std::max(x0, x1))); ++x) {
      const float cx = float(x) + 0.5f, t = top(cx), b = bottom(cx);
      for (int y = int(std::floor(t)); y <= int(std::ceil(b)); ++y) {
        const float cy = float(y) + 0.5f;
        Blend(x, y, c, std::clamp(std::min(cy - t, b - cy) + 0.5f, 0.0f, 1.0f));
      }
    }
  }
  // Opacity of a pixel (1 unless set); the file has an alpha channel when
  // any pixel is less than opaque.
  float& Alpha(uint32_t x, uint32_t y) { return alpha_[size_t(y) * w_ + x]; }
  // The TGA file: 24-bit, or 32-bit with alpha; empty when encoding fails.
  std::vector<uint8_t> Tga() const;

 private:
  uint32_t w_, h_;
  std::vector<COLOUR> px_;
  std::vector<float> alpha_;
};

// Value noise in 0..1 on a lattice of the given period (it tiles every
// period cells), smoothed between lattice points.
inline float Noise(float x, float y, uint32_t seed, uint32_t period) {
  const float fx0 = std::floor(x), fy0 = std::floor(y);
  const float fx = x - fx0, fy = y - fy0;
  const uint32_t x0 = uint32_t(int64_t(fx0) % period + period) % period, y0 = uint32_t(int64_t(fy0) % period + period) % period;
  const uint32_t x1 = (x0 + 1) % period, y1 = (y0 + 1) % period;
  const float sx = fx * fx * (3.0f - 2.0f * fx), sy = fy * fy * (3.0f - 2.0f * fy);
  const float top = Hash(x0, y0, seed) + (Hash(x1, y0, seed) - Hash(x0, y0, seed)) * sx;
  const float bottom = Hash(x0, y1, seed) + (Hash(x1, y1, seed) - Hash(x0, y1, seed)) * sx;
  return top + (bottom - top) * sy;
}

}  // namespace texpaint
