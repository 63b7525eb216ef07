// Sky textures: the colour of each direction of the dome, from the horizon
// to the zenith, the glow and the disc of the sun, a layer of clouds lit
// from the sun's side, and stars at night.
#include "tools/databuild/SkyPaint.h"

#include <algorithm>
#include <cmath>

namespace {

const double kHalfPi = 1.5707963267948966;
// The texture's radius of the horizon; the rim beyond it holds the sky
// just below the horizon.
const double kHorizonRadius = 0.48;

uint32_t Hash(uint32_t x, uint32_t y, uint32_t seed) {
  uint32_t h = x * 374761393u + y * 668265263u + seed * 2246822519u;
  h = (h ^ (h >> 13)) * 1274126177u;
  return h ^ (h >> 16);
}

double Rand(int64_t x, int64_t y, uint32_t seed) {
  return double(Hash(uint32_t(x), uint32_t(y), seed) & 0xFFFF) / 65535.0;
}

double Value(double x, double y, uint32_t seed) {
  const double ix = std::floor(x), iy = std::floor(y);
  double tx = x - ix, ty = y - iy;
  tx = tx * tx * (3 - 2 * tx);
  ty = ty * ty * (3 - 2 * ty);
  const int64_t a = int64_t(ix), b = int64_t(iy);
  const double p = Rand(a, b, seed), q = Rand(a + 1, b, seed), r = Rand(a, b + 1, seed), s = Rand(a + 1, b + 1, seed);
  return (p + (q - p) * tx) + ((r + (s - r) * tx) - (p + (q - p) * tx)) * ty;
}

double Fbm(double x, double y, uint32_t seed) {
  double sum = 0.0, weight = 0.0, amplitude = 1.0;
  for (int o = 0; o < 5; ++o, x *= 2.03, y *= 2.03, amplitude *= 0.5) {
    sum += amplitude * Value(x + 17.1 * o, y - 9.3 * o, seed + uint32_t(o));
    weight += amplitude;
  }
  return sum / weight;
}

double Smooth(double a, double b, double t) {
  t = std::clamp((t - a) / (b - a), 0.0, 1.0);
  return t * t * (3 - 2 * t);
}

struct SKY_LOOK {
  double horizon[3], zenith[3];
  double cloudLit[3], cloudShade[3];
  double coverage;   // share of the sky under cloud, about
  double sun[3];     // the disc's colour; zero: no disc (behind cloud or night)
  double glow;       // strength of the light round the sun
  double dusk;       // the low sun's glow along the horizon
  bool stars;
};

const SKY_LOOK kLooks[4] = {
    // Day: blue with fair-weather clouds.
    {{0.80, 0.86, 0.93}, {0.24, 0.45, 0.80}, {1.0, 1.0, 1.0}, {0.66, 0.70, 0.77}, 0.56, {1.0, 0.98, 0.92}, 0.45, 0.0, false},
    // Weather: low grey overcast, the sun a brighter patch in it.
    {{0.72, 0.73, 0.75}, {0.60, 0.62, 0.66}, {0.70, 0.72, 0.75}, {0.50, 0.52, 0.56}, 0.85, {0, 0, 0}, 0.35, 0.0, false},
    // Special: dusk, the sun low and the clouds lit orange.
    {{0.98, 0.62, 0.36}, {0.22, 0.26, 0.52}, {1.0, 0.72, 0.52}, {0.42, 0.34, 0.42}, 0.35, {1.0, 0.86, 0.62}, 0.6, 0.45, false},
    // Night: dark, thin clouds, stars.
    {{0.08, 0.09, 0.16}, {0.01, 0.01, 0.04}, {0.11, 0.12, 0.17}, {0.04, 0.045, 0.07}, 0.30, {0, 0, 0}, 0.0, 0.0, true},
};

// A slight tint by location (hazy England, humid Indonesia, warm Italy,
// dusty USA, clear cold Sweden, Atlantic Gran Canaria).
const double kTint[7][3] = {{1, 1, 1},          {0.97, 0.98, 1.0}, {1.0, 1.02, 0.96}, {1.03, 1.0, 0.95},
                            {1.05, 1.0, 0.92}, {0.95, 1.0, 1.05}, {0.96, 1.0, 1.04}};

}  // namespace

void skypaint_UV(const float direction[3], float uv[2]) {
  const double y = std::clamp(double(direction[1]), -1.0, 1.0);
  const double elevation = std::asin(y);
  const double r = kHorizonRadius * (1.0 - elevation / kHalfPi);
  const double a = std::atan2(double(direction[2]), double(direction[0]));
  uv[0] = float(0.5 + r * std::cos(a));
  uv[1] = float(0.5 + r * std::sin(a));
}

std::vector<uint8_t> skypaint_Pixels(uint32_t location, uint32_t variant, const float sunIn[3]) {
  const SKY_LOOK& look = kLooks[variant < 4 ? variant : 0];
  const double* tint = kTint[location < 7 ? location : 0];
  double sun[3] = {sunIn[0], sunIn[1], sunIn[2]};
  const double sl = std::sqrt(sun[0] * sun[0] + sun[1] * sun[1] + sun[2] * sun[2]);
  for (double& s : sun) s /= sl > 1e-9 ? sl : 1.0;
  const uint32_t seed = location * 31u + variant * 7u + 5u;
  // The clouds' threshold on the noise for their coverage, and their
  // shading towards the sun across the cloud layer.
  const double threshold = 0.5 + (0.5 - look.coverage) * 0.35;
  const double sunFlat = std::hypot(sun[0], sun[2]);
  const double toward[2] = {sunFlat > 1e-6 ? sun[0] / sunFlat : 0.0, sunFlat > 1e-6 ? sun[2] / sunFlat : 0.0};
  const int size = SKYPAINT_SIZE;
  std::vector<uint8_t> out(size_t(size) * size * 3);
  for (int row = 0; row < size; ++row)
    for (int col = 0; col < size; ++col) {
      // The direction of this texel.
      const double u = (col + 0.5) / size - 0.5, v = (row + 0.5) / size - 0.5;
      const double r = std::hypot(u, v);
      const double elevation = std::max(-0.2, kHalfPi * (1.0 - r / kHorizonRadius));
      const double a = std::atan2(v, u);
      const double d[3] = {std::cos(elevation) * std::cos(a), std::sin(elevation), std::cos(elevation) * std::sin(a)};
      const double up = std::max(0.0, d[1]);
      // The sky from the horizon up, brighter round the sun.
      const double m = std::pow(up, 0.6);
      double c[3];
      for (int k = 0; k < 3; ++k) c[k] = look.horizon[k] + (look.zenith[k] - look.horizon[k]) * m;
      const double cosSun = std::clamp(d[0] * sun[0] + d[1] * sun[1] + d[2] * sun[2], -1.0, 1.0);
      const double theta = std::acos(cosSun);
      const double glow = look.glow * (0.35 * std::exp(-theta / 0.35) + 0.5 * std::exp(-theta / 0.06));
      const double dusk = look.dusk * std::exp(-theta / 0.7) * (1.0 - m);
      const double duskColour[3] = {1.0, 0.55, 0.25};
      for (int k = 0; k < 3; ++k) c[k] += glow * (look.sun[k] > 0 ? look.sun[k] : 0.8) + dusk * duskColour[k];
      // The disc, a little larger than the real sun so that it reads at
      // the screen's resolution, with a soft edge.
      const double disc = 1.0 - Smooth(0.022, 0.030, theta);
      for (int k = 0; k < 3; ++k) c[k] += disc * look.sun[k] * 1.5;
      // Stars.
      if (look.stars) {
        const double star = Rand(col, row, seed + 101);
        if (star > 0.9986) {
          const double b = (0.25 + 0.6 * Rand(col, row, seed + 103)) * Smooth(0.03, 0.25, up);
          for (int k = 0; k < 3; ++k) c[k] += b * (k == 2 ? 1.0 : 0.92);
        }
      }
      // The clouds: a layer overhead, seen flatter and hazier towards the
      // horizon, their sides towards the sun lit and the far sides shaded.
      if (d[1] > 0.01) {
        const double t = 1.0 / d[1];
        const double px = d[0] * t * 1.3, pz = d[2] * t * 1.3;
        const double n = Fbm(px, pz, seed);
        double density = Smooth(threshold, threshold + 0.16, n) * Smooth(0.015, 0.22, d[1]);
        if (density > 0.0) {
          const double towardSun = Fbm(px + toward[0] * 0.12, pz + toward[1] * 0.12, seed);
          const double lit = std::clamp(0.6 - 4.0 * (towardSun - n), 0.0, 1.0);
          double cloud[3];
          for (int k = 0; k < 3; ++k) {
            cloud[k] = look.cloudShade[k] + (look.cloudLit[k] - look.cloudShade[k]) * lit;
            // Thin edges near the sun shine.
            cloud[k] += glow * 0.8 * (1.0 - density) + 0.15 * glow + look.glow * 0.8 * std::exp(-theta / 0.6);
          }
          // Far clouds melt into the haze of the horizon.
          const double haze = 1.0 - Smooth(0.02, 0.3, d[1]);
          for (int k = 0; k < 3; ++k) cloud[k] += (look.horizon[k] - cloud[k]) * haze * 0.6;
          density = std::min(1.0, density * 1.1);
          for (int k = 0; k < 3; ++k) c[k] += (cloud[k] - c[k]) * density;
        }
      }
      // Below the horizon: the horizon's haze, a shade darker.
      if (d[1] < 0.0)
        for (int k = 0; k < 3; ++k) c[k] = look.horizon[k] * 0.92;
      // Out to bytes with a little noise, so that a 16-bit texture shows no
      // bands in the smooth gradients.
      const double dither = (Rand(col, row, 977) + Rand(col, row, 979) - 1.0) * 4.0;
      uint8_t* p = &out[(size_t(row) * size + size_t(col)) * 3];
      for (int k = 0; k < 3; ++k) p[2 - k] = uint8_t(std::clamp(255.0 * c[k] * tint[k] + dither, 0.0, 255.0));
    }
  return out;
}
