// Frequency measurement for sound tests: the level of a signal's strongest
// component inside and outside frequency bands, from a Blackman-Harris
// windowed FFT.
#pragma once

#include <cmath>
#include <complex>
#include <cstddef>
#include <vector>

namespace tone {

// Magnitudes of the positive-frequency bins of x (its length a power of two),
// scaled so that a full-scale sine reads 1.0 at its bin.
inline std::vector<double> Magnitudes(const std::vector<float>& x) {
  const size_t n = x.size();
  std::vector<std::complex<double>> a(n);
  double windowSum = 0;
  for (size_t i = 0; i < n; ++i) {
    const double u = 2 * M_PI * double(i) / double(n);
    const double w = 0.35875 - 0.48829 * std::cos(u) + 0.14128 * std::cos(2 * u) - 0.01168 * std::cos(3 * u);
    windowSum += w;
    a[i] = x[i] * w;
  }
  for (size_t i = 1, j = 0; i < n; ++i) {
    size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(a[i], a[j]);
  }
  for (size_t len = 2; len <= n; len <<= 1) {
    const std::complex<double> step = std::polar(1.0, -2 * M_PI / double(len));
    for (size_t i = 0; i < n; i += len) {
      std::complex<double> w = 1;
      for (size_t k = 0; k < len / 2; ++k, w *= step) {
        const std::complex<double> u = a[i + k], v = a[i + k + len / 2] * w;
        a[i + k] = u + v;
        a[i + k + len / 2] = u - v;
      }
    }
  }
  std::vector<double> m(n / 2);
  for (size_t i = 0; i < n / 2; ++i) m[i] = 2 * std::abs(a[i]) / windowSum;
  return m;
}

inline double Db(double v) { return 20 * std::log10(v > 1e-12 ? v : 1e-12); }

// The strongest bin between lo and hi Hz (inclusive), in dB full scale.
inline double PeakDb(const std::vector<double>& m, double rate, double lo, double hi) {
  const double binHz = rate / double(2 * m.size());
  double top = 0;
  for (size_t i = 0; i < m.size(); ++i) {
    const double hz = double(i) * binHz;
    if (hz >= lo && hz <= hi && m[i] > top) top = m[i];
  }
  return Db(top);
}

}  // namespace tone
