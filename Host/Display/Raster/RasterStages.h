// Pixel stages of the software rasteriser: texel formats, the sampler, the
// depth, colour and store stages, four pixels at a time. Included by the
// rasteriser's SSE2 build (RasterDraw.cpp) and by its AVX2 build
// (RasterDrawAvx2.cpp), which widens the common stages to eight pixels and
// falls back on these for the rest. Everything here has internal linkage,
// so each build keeps its own copy, compiled for its own instruction set.
#pragma once

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Host/Display/Raster/RasterInternal.h"

namespace raster {
namespace {

#define RASTER_INLINE inline __attribute__((always_inline))

// Clamp that maps NaN to lo; used before every float to int conversion.
inline float clampf(float x, float lo, float hi) { return x > lo ? (x < hi ? x : hi) : lo; }

inline int64_t floorDiv(int64_t a, int64_t b) {  // b > 0
  int64_t q = a / b;
  if ((a % b) != 0 && a < 0) --q;
  return q;
}
inline int64_t ceilDiv(int64_t a, int64_t b) { return -floorDiv(-a, b); }  // b > 0

// double to float without overflow (huge finite values become +-FLT_MAX).
inline float toFloat(double d) {
  constexpr double kMax = 3.4028234663852886e38;
  return float(d > kMax ? kMax : (d < -kMax ? -kMax : d));
}

inline uint32_t div255(uint32_t x) {  // round(x / 255) for x <= 255*255*2
  x += 128;
  return (x + (x >> 8)) >> 8;
}

inline uint32_t chan(uint32_t c, int shift) { return (c >> shift) & 0xFF; }
inline uint32_t argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) { return a << 24 | r << 16 | g << 8 | b; }

// ---------------------------------------------------------------- formats

template <int F>
struct Fmt;

template <>
struct Fmt<RASTER_FORMAT_RGB565> {
  static constexpr int kBytes = 2;
  static uint32_t load(const uint8_t* p, const uint32_t*) {
    uint32_t v;
    uint16_t s;
    std::memcpy(&s, p, 2);
    v = s;
    const uint32_t r = (v >> 11) & 31, g = (v >> 5) & 63, b = v & 31;
    return argb(255, r << 3 | r >> 2, g << 2 | g >> 4, b << 3 | b >> 2);
  }
  static void store(uint8_t* p, uint32_t c) { storeD(p, c, 127); }
  // With threshold t in 0..254 added before the division: 127 rounds to
  // the nearest step, the dither pattern's thresholds spread around it.
  static void storeD(uint8_t* p, uint32_t c, uint32_t t) {
    const uint16_t s = uint16_t((chan(c, 16) * 31 + t) / 255 << 11 | (chan(c, 8) * 63 + t) / 255 << 5 |
                                (chan(c, 0) * 31 + t) / 255);
    std::memcpy(p, &s, 2);
  }
};

template <bool Alpha>
struct Fmt1555 {
  static constexpr int kBytes = 2;
  static uint32_t load(const uint8_t* p, const uint32_t*) {
    uint16_t s;
    std::memcpy(&s, p, 2);
    const uint32_t v = s;
    const uint32_t r = (v >> 10) & 31, g = (v >> 5) & 31, b = v & 31;
    const uint32_t a = Alpha ? ((v & 0x8000) ? 255 : 0) : 255;
    return argb(a, r << 3 | r >> 2, g << 3 | g >> 2, b << 3 | b >> 2);
  }
  static void store(uint8_t* p, uint32_t c) { storeD(p, c, 127); }
  static void storeD(uint8_t* p, uint32_t c, uint32_t t) {
    const uint32_t a = Alpha ? (chan(c, 24) >= 128 ? 1u : 0u) : 1u;
    const uint16_t s = uint16_t(a << 15 | (chan(c, 16) * 31 + t) / 255 << 10 | (chan(c, 8) * 31 + t) / 255 << 5 |
                                (chan(c, 0) * 31 + t) / 255);
    std::memcpy(p, &s, 2);
  }
};
template <>
struct Fmt<RASTER_FORMAT_XRGB1555> : Fmt1555<false> {};
template <>
struct Fmt<RASTER_FORMAT_ARGB1555> : Fmt1555<true> {};

template <>
struct Fmt<RASTER_FORMAT_ARGB4444> {
  static constexpr int kBytes = 2;
  static uint32_t load(const uint8_t* p, const uint32_t*) {
    uint16_t s;
    std::memcpy(&s, p, 2);
    const uint32_t v = s;
    return argb(((v >> 12) & 15) * 17, ((v >> 8) & 15) * 17, ((v >> 4) & 15) * 17, (v & 15) * 17);
  }
  static void store(uint8_t* p, uint32_t c) { storeD(p, c, 127); }
  static void storeD(uint8_t* p, uint32_t c, uint32_t t) {
    const uint16_t s = uint16_t((chan(c, 24) * 15 + t) / 255 << 12 | (chan(c, 16) * 15 + t) / 255 << 8 |
                                (chan(c, 8) * 15 + t) / 255 << 4 | (chan(c, 0) * 15 + t) / 255);
    std::memcpy(p, &s, 2);
  }
};

template <>
struct Fmt<RASTER_FORMAT_XRGB8888> {
  static constexpr int kBytes = 4;
  static uint32_t load(const uint8_t* p, const uint32_t*) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v | 0xFF000000u;
  }
  static void store(uint8_t* p, uint32_t c) {
    c |= 0xFF000000u;
    std::memcpy(p, &c, 4);
  }
};

template <>
struct Fmt<RASTER_FORMAT_ARGB8888> {
  static constexpr int kBytes = 4;
  static uint32_t load(const uint8_t* p, const uint32_t*) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
  }
  static void store(uint8_t* p, uint32_t c) { std::memcpy(p, &c, 4); }
};

template <>
struct Fmt<RASTER_FORMAT_PAL8> {
  static constexpr int kBytes = 1;
  static uint32_t load(const uint8_t* p, const uint32_t* palette) { return palette[*p]; }
};

// ---------------------------------------------------------------- sampler

// The raw value of the texel at p: its 16 or 32 bits, or its palette entry.
template <int F>
RASTER_INLINE uint32_t rawFrom(const Level& l, const uint8_t* p) {
  if constexpr (F == RASTER_FORMAT_PAL8) {
    return l.palette[*p];
  } else if constexpr (Fmt<F>::kBytes == 2) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
  } else {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
  }
}

// The raw value of the texel at (x, y).
template <int F>
RASTER_INLINE uint32_t rawTexel(const Level& l, int32_t x, int32_t y) {
  return rawFrom<F>(l, l.pixels + int64_t(y) * l.pitch + int64_t(x) * Fmt<F>::kBytes);
}

// Four raw texels (one per 32-bit lane) as 0xAARRGGBB, as Fmt<F>::load
// gives them one at a time.
template <int F>
RASTER_INLINE __m128i widen4(__m128i v) {
  const __m128i c31 = _mm_set1_epi32(31);
  if constexpr (F == RASTER_FORMAT_RGB565) {
    const __m128i r = _mm_and_si128(_mm_srli_epi32(v, 11), c31), g = _mm_and_si128(_mm_srli_epi32(v, 5), _mm_set1_epi32(63));
    const __m128i b = _mm_and_si128(v, c31);
    const __m128i r8 = _mm_or_si128(_mm_slli_epi32(r, 3), _mm_srli_epi32(r, 2));
    const __m128i g8 = _mm_or_si128(_mm_slli_epi32(g, 2), _mm_srli_epi32(g, 4));
    const __m128i b8 = _mm_or_si128(_mm_slli_epi32(b, 3), _mm_srli_epi32(b, 2));
    return _mm_or_si128(_mm_or_si128(_mm_set1_epi32(int32_t(0xFF000000u)), _mm_slli_epi32(r8, 16)),
                        _mm_or_si128(_mm_slli_epi32(g8, 8), b8));
  } else if constexpr (F == RASTER_FORMAT_XRGB1555 || F == RASTER_FORMAT_ARGB1555) {
    const __m128i r = _mm_and_si128(_mm_srli_epi32(v, 10), c31), g = _mm_and_si128(_mm_srli_epi32(v, 5), c31);
    const __m128i b = _mm_and_si128(v, c31);
    const __m128i r8 = _mm_or_si128(_mm_slli_epi32(r, 3), _mm_srli_epi32(r, 2));
    const __m128i g8 = _mm_or_si128(_mm_slli_epi32(g, 3), _mm_srli_epi32(g, 2));
    const __m128i b8 = _mm_or_si128(_mm_slli_epi32(b, 3), _mm_srli_epi32(b, 2));
    __m128i a = _mm_set1_epi32(int32_t(0xFF000000u));
    if constexpr (F == RASTER_FORMAT_ARGB1555) a = _mm_and_si128(_mm_srai_epi32(_mm_slli_epi32(v, 16), 31), a);
    return _mm_or_si128(_mm_or_si128(a, _mm_slli_epi32(r8, 16)), _mm_or_si128(_mm_slli_epi32(g8, 8), b8));
  } else if constexpr (F == RASTER_FORMAT_ARGB4444) {
    // Each nibble n becomes n * 17 = n << 4 | n.
    const __m128i n = _mm_set1_epi32(0x0F);
    const __m128i a = _mm_and_si128(_mm_srli_epi32(v, 12), n), r = _mm_and_si128(_mm_srli_epi32(v, 8), n);
    const __m128i g = _mm_and_si128(_mm_srli_epi32(v, 4), n), b = _mm_and_si128(v, n);
    auto x17 = [](__m128i x) { return _mm_or_si128(_mm_slli_epi32(x, 4), x); };
    return _mm_or_si128(_mm_or_si128(_mm_slli_epi32(x17(a), 24), _mm_slli_epi32(x17(r), 16)),
                        _mm_or_si128(_mm_slli_epi32(x17(g), 8), x17(b)));
  } else if constexpr (F == RASTER_FORMAT_XRGB8888) {
    return _mm_or_si128(v, _mm_set1_epi32(int32_t(0xFF000000u)));
  } else {
    return v;  // 0xAARRGGBB already, or a palette entry
  }
}

// (a * (256 - f) + b * f) >> 8 per channel of four pixels, f per pixel in
// 0..256 (as 16-bit lanes, four per pixel: lo for pixels 0-1, hi for 2-3).
RASTER_INLINE __m128i lerp4(__m128i a, __m128i b, __m128i flo, __m128i fhi) {
  const __m128i zero = _mm_setzero_si128(), w256 = _mm_set1_epi16(256);
  const __m128i lo = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(a, zero), _mm_sub_epi16(w256, flo)),
                                                  _mm_mullo_epi16(_mm_unpacklo_epi8(b, zero), flo)),
                                    8);
  const __m128i hi = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(a, zero), _mm_sub_epi16(w256, fhi)),
                                                  _mm_mullo_epi16(_mm_unpackhi_epi8(b, zero), fhi)),
                                    8);
  return _mm_packus_epi16(lo, hi);
}

// Per-pixel weights (one int32 lane each) spread over each pixel's four
// 16-bit channel lanes.
RASTER_INLINE void spread4(__m128i f, __m128i& lo, __m128i& hi) {
  const __m128i f16 = _mm_packs_epi32(f, f);             // f0 f1 f2 f3 f0 f1 f2 f3
  const __m128i pairs = _mm_unpacklo_epi16(f16, f16);   // f0 f0 f1 f1 f2 f2 f3 f3
  lo = _mm_unpacklo_epi32(pairs, pairs);
  hi = _mm_unpackhi_epi32(pairs, pairs);
}


RASTER_INLINE int32_t wrapCoord(int32_t i, int32_t size, int32_t mask, bool clamp) {
  if (clamp) return i < 0 ? 0 : (i >= size ? size - 1 : i);
  if (mask >= 0) return i & mask;
  const int32_t m = i % size;
  return m < 0 ? m + size : m;
}

// Eight 16-bit lanes hold two pixels (B, G, R, A each) unpacked from bytes.
RASTER_INLINE __m128i unpack2(uint32_t lo, uint32_t hi) {
  return _mm_unpacklo_epi8(_mm_set_epi32(0, 0, int32_t(hi), int32_t(lo)), _mm_setzero_si128());
}
RASTER_INLINE uint32_t packLow(__m128i v) { return uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(v, v))); }

// (a * (256 - f) + b * f) >> 8 per 16-bit lane, f in 0..256.
RASTER_INLINE __m128i lerp16(__m128i a, __m128i b, uint32_t f) {
  const __m128i wf = _mm_set1_epi16(int16_t(f)), wg = _mm_set1_epi16(int16_t(256 - f));
  return _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(a, wg), _mm_mullo_epi16(b, wf)), 8);
}

// round(x / 255) per 16-bit lane for x <= 255 * 255.
RASTER_INLINE __m128i div255x(__m128i x) {
  const __m128i t = _mm_add_epi16(x, _mm_set1_epi16(128));
  return _mm_srli_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), 8);
}

template <int F>
RASTER_INLINE uint32_t fetch(const Level& l, int32_t x, int32_t y) {
  return Fmt<F>::load(l.pixels + int64_t(y) * l.pitch + int64_t(x) * Fmt<F>::kBytes, l.palette);
}

// floor(x * 256) of four texel-space coordinates, clamped first so that NaN
// and huge values convert safely.
RASTER_INLINE __m128i fixed4(__m128 c) {
  c = _mm_max_ps(c, _mm_set1_ps(-4194304.0f));  // NaN becomes the low bound
  c = _mm_min_ps(c, _mm_set1_ps(4194304.0f));
  c = _mm_mul_ps(c, _mm_set1_ps(256.0f));
  const __m128i i = _mm_cvttps_epi32(c);
  return _mm_add_epi32(i, _mm_castps_si128(_mm_cmplt_ps(c, _mm_cvtepi32_ps(i))));
}

// The texel at 24.8 fixed-point texel coordinates (sx, sy).
template <int F>
RASTER_INLINE uint32_t texelPoint(const Level& l, int32_t sx, int32_t sy, bool cu, bool cv) {
  return fetch<F>(l, wrapCoord(sx >> 8, l.width, l.wrapMaskU, cu), wrapCoord(sy >> 8, l.height, l.wrapMaskV, cv));
}

// Bilinear blend of the four texels around (sx, sy), given half a texel
// lower than the sample point.
template <int F>
RASTER_INLINE uint32_t texelLinear(const Level& l, int32_t sx, int32_t sy, bool cu, bool cv) {
  const int32_t ix = sx >> 8, iy = sy >> 8;
  const int32_t x0 = wrapCoord(ix, l.width, l.wrapMaskU, cu), x1 = wrapCoord(ix + 1, l.width, l.wrapMaskU, cu);
  const int32_t y0 = wrapCoord(iy, l.height, l.wrapMaskV, cv), y1 = wrapCoord(iy + 1, l.height, l.wrapMaskV, cv);
  // Lanes 0-3 the top row, 4-7 the bottom row; blend across, then down.
  const __m128i left = unpack2(fetch<F>(l, x0, y0), fetch<F>(l, x0, y1));
  const __m128i right = unpack2(fetch<F>(l, x1, y0), fetch<F>(l, x1, y1));
  const __m128i rows = lerp16(left, right, uint32_t(sx & 255));
  return packLow(lerp16(rows, _mm_srli_si128(rows, 8), uint32_t(sy & 255)));
}

// Four pixels sampled at 24.8 fixed-point texel coordinates (sx, sy) of
// their own levels: point-sampled where linear is false, else the bilinear
// blend of the four texels around (sx, sy), given half a texel lower than
// the sample point. Equal to texelPoint / texelLinear pixel by pixel.
template <int F>
RASTER_INLINE __m128i sample4(const Level* const* lv, const int32_t* sx, const int32_t* sy, const bool* linear,
                              bool cu, bool cv) {
  alignas(16) uint32_t t00[4], t10[4], t01[4], t11[4];
  alignas(16) int32_t fx[4], fy[4];
  bool any = false;
  for (int k = 0; k < 4; ++k) {
    const Level& l = *lv[k];
    const int32_t ix = sx[k] >> 8, iy = sy[k] >> 8;
    const int32_t x0 = wrapCoord(ix, l.width, l.wrapMaskU, cu), y0 = wrapCoord(iy, l.height, l.wrapMaskV, cv);
    t00[k] = rawTexel<F>(l, x0, y0);
    if (!linear[k]) {
      t10[k] = t01[k] = t11[k] = t00[k];
      fx[k] = fy[k] = 0;
      continue;
    }
    any = true;
    const int32_t x1 = wrapCoord(ix + 1, l.width, l.wrapMaskU, cu), y1 = wrapCoord(iy + 1, l.height, l.wrapMaskV, cv);
    t10[k] = rawTexel<F>(l, x1, y0);
    t01[k] = rawTexel<F>(l, x0, y1);
    t11[k] = rawTexel<F>(l, x1, y1);
    fx[k] = sx[k] & 255;
    fy[k] = sy[k] & 255;
  }
  const __m128i a = widen4<F>(_mm_load_si128(reinterpret_cast<const __m128i*>(t00)));
  if (!any) return a;
  const __m128i b = widen4<F>(_mm_load_si128(reinterpret_cast<const __m128i*>(t10)));
  const __m128i c = widen4<F>(_mm_load_si128(reinterpret_cast<const __m128i*>(t01)));
  const __m128i d = widen4<F>(_mm_load_si128(reinterpret_cast<const __m128i*>(t11)));
  __m128i xlo, xhi, ylo, yhi;
  spread4(_mm_load_si128(reinterpret_cast<const __m128i*>(fx)), xlo, xhi);
  spread4(_mm_load_si128(reinterpret_cast<const __m128i*>(fy)), ylo, yhi);
  return lerp4(lerp4(a, b, xlo, xhi), lerp4(c, d, xlo, xhi), ylo, yhi);
}

// SSE2 helpers for texel coordinates: clamp to [0, hi] and a lane-wise
// product with a per-level constant (below 2^31).
RASTER_INLINE __m128i clamp4(__m128i a, __m128i hi) {
  a = _mm_and_si128(a, _mm_cmpgt_epi32(a, _mm_setzero_si128()));
  const __m128i over = _mm_cmpgt_epi32(a, hi);
  return _mm_or_si128(_mm_and_si128(over, hi), _mm_andnot_si128(over, a));
}
RASTER_INLINE __m128i mul4(__m128i a, __m128i k) {
  const __m128i even = _mm_mul_epu32(a, k), odd = _mm_mul_epu32(_mm_srli_si128(a, 4), k);
  return _mm_unpacklo_epi32(_mm_shuffle_epi32(even, 0x08), _mm_shuffle_epi32(odd, 0x08));
}

// Wraps or clamps four texel coordinates of a level side in SIMD; false
// when the side wraps and is not a power of two (the scalar path does it).
RASTER_INLINE bool wrap4(__m128i& i, int32_t size, int32_t mask, bool clamp) {
  if (clamp) {
    i = clamp4(i, _mm_set1_epi32(size - 1));
    return true;
  }
  if (mask < 0) return false;
  i = _mm_and_si128(i, _mm_set1_epi32(mask));
  return true;
}

// Byte offsets of texels (x, y) of a level.
template <int F>
RASTER_INLINE __m128i offsets4(const Level& l, __m128i x, __m128i y) {
  return _mm_add_epi32(mul4(y, _mm_set1_epi32(l.pitch)), _mm_slli_epi32(x, Fmt<F>::kBytes == 4 ? 2 : Fmt<F>::kBytes == 2 ? 1 : 0));
}

template <int F>
RASTER_INLINE uint32_t rawAt(const Level& l, int32_t offset) {
  return rawFrom<F>(l, l.pixels + offset);
}

// Four bilinear samples of one level, the coordinates wrapped in SIMD.
// Equal to sample4 with every pixel linear on that level.
template <int F>
RASTER_INLINE __m128i linear4(const Level& l, __m128i sx, __m128i sy, bool cu, bool cv) {
  __m128i x0 = _mm_srai_epi32(sx, 8), y0 = _mm_srai_epi32(sy, 8);
  const __m128i one = _mm_set1_epi32(1);
  __m128i x1 = _mm_add_epi32(x0, one), y1 = _mm_add_epi32(y0, one);
  if (!wrap4(x0, l.width, l.wrapMaskU, cu) || !wrap4(x1, l.width, l.wrapMaskU, cu) ||
      !wrap4(y0, l.height, l.wrapMaskV, cv) || !wrap4(y1, l.height, l.wrapMaskV, cv)) {
    alignas(16) int32_t ax[4], ay[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(ax), sx);
    _mm_store_si128(reinterpret_cast<__m128i*>(ay), sy);
    const Level* lv[4] = {&l, &l, &l, &l};
    static constexpr bool kLinear[4] = {true, true, true, true};
    return sample4<F>(lv, ax, ay, kLinear, cu, cv);
  }
  alignas(16) int32_t o00[4], o10[4], o01[4], o11[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(o00), offsets4<F>(l, x0, y0));
  _mm_store_si128(reinterpret_cast<__m128i*>(o10), offsets4<F>(l, x1, y0));
  _mm_store_si128(reinterpret_cast<__m128i*>(o01), offsets4<F>(l, x0, y1));
  _mm_store_si128(reinterpret_cast<__m128i*>(o11), offsets4<F>(l, x1, y1));
  const __m128i a = widen4<F>(_mm_set_epi32(int32_t(rawAt<F>(l, o00[3])), int32_t(rawAt<F>(l, o00[2])),
                                            int32_t(rawAt<F>(l, o00[1])), int32_t(rawAt<F>(l, o00[0]))));
  const __m128i b = widen4<F>(_mm_set_epi32(int32_t(rawAt<F>(l, o10[3])), int32_t(rawAt<F>(l, o10[2])),
                                            int32_t(rawAt<F>(l, o10[1])), int32_t(rawAt<F>(l, o10[0]))));
  const __m128i c = widen4<F>(_mm_set_epi32(int32_t(rawAt<F>(l, o01[3])), int32_t(rawAt<F>(l, o01[2])),
                                            int32_t(rawAt<F>(l, o01[1])), int32_t(rawAt<F>(l, o01[0]))));
  const __m128i d = widen4<F>(_mm_set_epi32(int32_t(rawAt<F>(l, o11[3])), int32_t(rawAt<F>(l, o11[2])),
                                            int32_t(rawAt<F>(l, o11[1])), int32_t(rawAt<F>(l, o11[0]))));
  const __m128i m255 = _mm_set1_epi32(255);
  __m128i xlo, xhi, ylo, yhi;
  spread4(_mm_and_si128(sx, m255), xlo, xhi);
  spread4(_mm_and_si128(sy, m255), ylo, yhi);
  return lerp4(lerp4(a, b, xlo, xhi), lerp4(c, d, xlo, xhi), ylo, yhi);
}

// Four point samples of one level, the coordinates wrapped in SIMD.
template <int F>
RASTER_INLINE __m128i nearest4(const Level& l, __m128i sx, __m128i sy, bool cu, bool cv) {
  __m128i x = _mm_srai_epi32(sx, 8), y = _mm_srai_epi32(sy, 8);
  alignas(16) int32_t o[4];
  if (!wrap4(x, l.width, l.wrapMaskU, cu) || !wrap4(y, l.height, l.wrapMaskV, cv)) {
    alignas(16) int32_t ax[4], ay[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(ax), sx);
    _mm_store_si128(reinterpret_cast<__m128i*>(ay), sy);
    alignas(16) uint32_t t[4];
    for (int k = 0; k < 4; ++k)
      t[k] = rawTexel<F>(l, wrapCoord(ax[k] >> 8, l.width, l.wrapMaskU, cu), wrapCoord(ay[k] >> 8, l.height, l.wrapMaskV, cv));
    return widen4<F>(_mm_load_si128(reinterpret_cast<const __m128i*>(t)));
  }
  _mm_store_si128(reinterpret_cast<__m128i*>(o), offsets4<F>(l, x, y));
  return widen4<F>(_mm_set_epi32(int32_t(rawAt<F>(l, o[3])), int32_t(rawAt<F>(l, o[2])), int32_t(rawAt<F>(l, o[1])),
                                 int32_t(rawAt<F>(l, o[0]))));
}

// Blend of two ARGB values, f in 0..256.
RASTER_INLINE uint32_t lerpARGB(uint32_t a, uint32_t b, uint32_t f) {
  const __m128i ab = unpack2(a, b);
  return packLow(lerp16(ab, _mm_srli_si128(ab, 8), f));
}

// log2 from the float's exponent with a linear mantissa, for four values:
// monotonic and continuous, which is all the level choice needs.
RASTER_INLINE __m128 fastLog2x4(__m128 x) {
  const __m128i bits = _mm_castps_si128(x);
  const __m128 e = _mm_cvtepi32_ps(_mm_sub_epi32(_mm_and_si128(_mm_srli_epi32(bits, 23), _mm_set1_epi32(255)),
                                                 _mm_set1_epi32(127)));
  const __m128 m = _mm_mul_ps(_mm_cvtepi32_ps(_mm_and_si128(bits, _mm_set1_epi32(0x7FFFFF))),
                              _mm_set1_ps(1.0f / 8388608.0f));
  return _mm_add_ps(e, m);
}

enum SampleMode : int32_t { SAMPLE_POINT = 0, SAMPLE_LINEAR, SAMPLE_LOD };

// Samples four pixels, each with the level and filter its level of detail
// (log2 of level-0 texels per pixel) and the state choose: magnification
// filter at or below 0, else the minification filter on the nearest level
// (mip point) or a blend of the two nearest (mip linear).
template <int F>
RASTER_INLINE void sampleLod4(const DrawCommand& c, __m128 u, __m128 v, __m128 lod, uint32_t* out) {
  const RASTER_STATE& s = c.state;
  const bool cu = s.addressU == RASTER_ADDRESS_CLAMP, cv = s.addressV == RASTER_ADDRESS_CLAMP;
  const bool mips = s.mipFilter != RASTER_MIPFILTER_NONE && c.levelCount > 1;
  const int32_t lastLevel = int32_t(c.levelCount) - 1;
  // Level and blend fraction per pixel, four at a time: at or below 0 the
  // magnification filter on level 0; mip point the nearest level; mip
  // linear the level below and the fraction (in 1/256) toward the next.
  const __m128 zero = _mm_setzero_ps(), last = _mm_set1_ps(float(lastLevel));
  const __m128 minifies = _mm_cmpgt_ps(lod, zero);  // false for NaN
  __m128i lv4 = _mm_setzero_si128(), f4 = _mm_setzero_si128();
  if (mips && s.mipFilter == RASTER_MIPFILTER_POINT) {
    lv4 = _mm_cvttps_epi32(_mm_min_ps(_mm_max_ps(_mm_add_ps(lod, _mm_set1_ps(0.5f)), zero), last));
  } else if (mips) {
    const __m128 lc = _mm_min_ps(_mm_max_ps(lod, zero), last);
    lv4 = _mm_cvttps_epi32(lc);
    f4 = _mm_cvttps_epi32(_mm_mul_ps(_mm_sub_ps(lc, _mm_cvtepi32_ps(lv4)), _mm_set1_ps(256.0f)));
    f4 = _mm_andnot_si128(_mm_cmpeq_epi32(lv4, _mm_set1_epi32(lastLevel)), f4);
  }
  const __m128i minI = _mm_castps_si128(minifies);
  lv4 = _mm_and_si128(lv4, minI);
  f4 = _mm_and_si128(f4, minI);
  const bool minLinear = s.minFilter == RASTER_FILTER_LINEAR, magLinear = s.magFilter == RASTER_FILTER_LINEAR;
  const int minBits = _mm_movemask_ps(minifies);
  const int linearBits = (minLinear ? minBits : 0) | (magLinear ? ~minBits & 15 : 0);
  alignas(16) int32_t level[4];
  alignas(16) int32_t frac[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(level), lv4);
  _mm_store_si128(reinterpret_cast<__m128i*>(frac), f4);
  const bool blendLevels = _mm_movemask_epi8(_mm_cmpeq_epi32(f4, _mm_setzero_si128())) != 0xFFFF;
  // Linear pixels sample half a texel lower (built as a vector: a store of
  // four floats read back as one would stall).
  const __m128 linearMask = _mm_or_ps(minLinear ? minifies : zero, magLinear ? _mm_andnot_ps(minifies, _mm_castsi128_ps(_mm_set1_epi32(-1))) : zero);
  const __m128 b = _mm_and_ps(linearMask, _mm_set1_ps(0.5f));
  alignas(16) int32_t sx[4], sy[4];
  if (level[0] == level[1] && level[0] == level[2] && level[0] == level[3] && (linearBits == 0 || linearBits == 15)) {
    // The usual case: the four pixels on one level with one filter, whose
    // coordinates wrap four at a time.
    auto one = [&](const Level& l) {
      const __m128 ub = _mm_sub_ps(_mm_mul_ps(u, _mm_set1_ps(l.fwidth)), b);
      const __m128 vb = _mm_sub_ps(_mm_mul_ps(v, _mm_set1_ps(l.fheight)), b);
      return linearBits ? linear4<F>(l, fixed4(ub), fixed4(vb), cu, cv) : nearest4<F>(l, fixed4(ub), fixed4(vb), cu, cv);
    };
    __m128i result = one(c.levels[level[0]]);
    if (blendLevels) {
      __m128i flo, fhi;
      spread4(_mm_loadu_si128(reinterpret_cast<const __m128i*>(frac)), flo, fhi);
      result = lerp4(result, one(c.levels[std::min(level[0] + 1, lastLevel)]), flo, fhi);
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), result);
    return;
  }
  // Pixels on different levels or with different filters, one by one.
  bool linear[4];
  alignas(16) float sw[4], sh[4];
  for (int k = 0; k < 4; ++k) {
    linear[k] = (linearBits >> k) & 1;
    sw[k] = c.levels[level[k]].fwidth;
    sh[k] = c.levels[level[k]].fheight;
  }
  _mm_store_si128(reinterpret_cast<__m128i*>(sx), fixed4(_mm_sub_ps(_mm_mul_ps(u, _mm_load_ps(sw)), b)));
  _mm_store_si128(reinterpret_cast<__m128i*>(sy), fixed4(_mm_sub_ps(_mm_mul_ps(v, _mm_load_ps(sh)), b)));
  const Level* lv[4] = {&c.levels[level[0]], &c.levels[level[1]], &c.levels[level[2]], &c.levels[level[3]]};
  __m128i result = sample4<F>(lv, sx, sy, linear, cu, cv);
  if (blendLevels) {
    // Pixels between two levels: the next level, blended in by the fraction.
    for (int k = 0; k < 4; ++k) {
      const int32_t next = std::min(level[k] + 1, lastLevel);
      sw[k] = c.levels[next].fwidth;
      sh[k] = c.levels[next].fheight;
      lv[k] = &c.levels[next];
    }
    _mm_store_si128(reinterpret_cast<__m128i*>(sx), fixed4(_mm_sub_ps(_mm_mul_ps(u, _mm_load_ps(sw)), b)));
    _mm_store_si128(reinterpret_cast<__m128i*>(sy), fixed4(_mm_sub_ps(_mm_mul_ps(v, _mm_load_ps(sh)), b)));
    const __m128i next = sample4<F>(lv, sx, sy, linear, cu, cv);
    __m128i flo, fhi;
    spread4(_mm_loadu_si128(reinterpret_cast<const __m128i*>(frac)), flo, fhi);
    result = lerp4(result, next, flo, fhi);
  }
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), result);
}

// ---------------------------------------------------------------- stages

inline bool compareRuntime(RASTER_CMP cmp, uint32_t a, uint32_t b) {
  switch (cmp) {
    case RASTER_CMP_NEVER: return false;
    case RASTER_CMP_LESS: return a < b;
    case RASTER_CMP_EQUAL: return a == b;
    case RASTER_CMP_LESSEQUAL: return a <= b;
    case RASTER_CMP_GREATER: return a > b;
    case RASTER_CMP_NOTEQUAL: return a != b;
    case RASTER_CMP_GREATEREQUAL: return a >= b;
    default: return true;
  }
}

template <int Cmp>
RASTER_INLINE __m128 compare4(__m128 a, __m128 b) {
  if constexpr (Cmp == RASTER_CMP_NEVER) return _mm_setzero_ps();
  if constexpr (Cmp == RASTER_CMP_LESS) return _mm_cmplt_ps(a, b);
  if constexpr (Cmp == RASTER_CMP_EQUAL) return _mm_cmpeq_ps(a, b);
  if constexpr (Cmp == RASTER_CMP_LESSEQUAL) return _mm_cmple_ps(a, b);
  if constexpr (Cmp == RASTER_CMP_GREATER) return _mm_cmpgt_ps(a, b);
  if constexpr (Cmp == RASTER_CMP_NOTEQUAL) return _mm_cmpneq_ps(a, b);
  if constexpr (Cmp == RASTER_CMP_GREATEREQUAL) return _mm_cmpge_ps(a, b);
  return _mm_castsi128_ps(_mm_set1_epi32(-1));
}

// Mask bits of four pixels as four 0/1 bytes.
constexpr uint32_t kMaskBytes[16] = {
    0x00000000, 0x00000001, 0x00000100, 0x00000101, 0x00010000, 0x00010001, 0x00010100, 0x00010101,
    0x01000000, 0x01000001, 0x01000100, 0x01000101, 0x01010000, 0x01010001, 0x01010100, 0x01010101};

// The depth of four pixels of a span from pixel first on, as every depth
// stage takes it: z0 + first * dz, clipped (ok cleared where the clip drops
// a pixel) or clamped by the mode, then the bias taken off.
template <int ZM>
RASTER_INLINE __m128 depthAt4(__m128 z0, __m128 dz, __m128 bias, int32_t first, __m128& ok) {
  const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f);
  const __m128 fi = _mm_cvtepi32_ps(_mm_add_epi32(_mm_set1_epi32(first), _mm_set_epi32(3, 2, 1, 0)));
  __m128 z = _mm_add_ps(z0, _mm_mul_ps(fi, dz));
  ok = _mm_castsi128_ps(_mm_set1_epi32(-1));
  if constexpr (ZM == ZMODE_CLIP) ok = _mm_and_ps(_mm_cmpge_ps(z, zero), _mm_cmple_ps(z, one));
  if constexpr (ZM == ZMODE_CLAMP) z = _mm_min_ps(_mm_max_ps(z, zero), one);
  return _mm_sub_ps(z, bias);
}

// Four pixels at a time; z of pixel i is v + float(off + i) * dx as in
// every other stage.
template <int Cmp, int ZM, bool Read>
int32_t depthStage(const DrawCommand& c, const float* drow, const SpanAttrs& at, int32_t off, Chunk& ch) {
  const __m128 z0 = _mm_set1_ps(at.v[A_Z]), dz = _mm_set1_ps(at.dx[A_Z]), bias = _mm_set1_ps(c.zBias);
  int32_t pass = 0;
  for (int32_t i = 0; i < ch.n; i += 4) {
    __m128 ok;
    const __m128 z = depthAt4<ZM>(z0, dz, bias, off + i, ok);
    const int32_t left = ch.n - i;
    if constexpr (Read) {
      __m128 d;
      if (left >= 4) {
        d = _mm_loadu_ps(drow + off + i);
      } else {
        alignas(16) float tmp[4] = {0, 0, 0, 0};
        for (int32_t k = 0; k < left; ++k) tmp[k] = drow[off + i + k];
        d = _mm_load_ps(tmp);
      }
      ok = _mm_and_ps(ok, compare4<Cmp>(z, d));
    }
    _mm_storeu_ps(ch.z + i, z);
    const int bits = _mm_movemask_ps(ok) & (left >= 4 ? 15 : (1 << left) - 1);
    std::memcpy(ch.mask + i, &kMaskBytes[bits], 4);
    pass += bits;
  }
  return pass;
}

// depthStage with the depth of the passing pixels written at once, four
// pixels at a time: the same test, and the values writeDepth would store.
template <int Cmp, int ZM>
int32_t depthWriteStage(const DrawCommand& c, float* drow, const SpanAttrs& at, int32_t off, Chunk& ch) {
  const __m128 z0 = _mm_set1_ps(at.v[A_Z]), dz = _mm_set1_ps(at.dx[A_Z]), bias = _mm_set1_ps(c.zBias);
  int32_t pass = 0;
  for (int32_t i = 0; i < ch.n; i += 4) {
    __m128 ok;
    const __m128 z = depthAt4<ZM>(z0, dz, bias, off + i, ok);
    const int32_t left = ch.n - i;
    alignas(16) float tmp[4] = {0, 0, 0, 0};
    float* d = left >= 4 ? drow + off + i : tmp;
    if (left < 4)
      for (int32_t k = 0; k < left; ++k) tmp[k] = drow[off + i + k];
    const __m128 old = _mm_loadu_ps(d);
    ok = _mm_and_ps(ok, compare4<Cmp>(z, old));
    const int bits = _mm_movemask_ps(ok) & (left >= 4 ? 15 : (1 << left) - 1);
    if (bits) {
      _mm_storeu_ps(d, _mm_or_ps(_mm_and_ps(ok, z), _mm_andnot_ps(ok, old)));
      if (left < 4)
        for (int32_t k = 0; k < left; ++k) drow[off + i + k] = tmp[k];
    }
    std::memcpy(ch.mask + i, &kMaskBytes[bits], 4);
    pass += bits;
  }
  return pass;
}

// The depth pass of a two-pass strip over a whole span: the less-or-equal
// test and the depth write of depthStage and writeDepth, four pixels at a
// time with the same operations, without the chunk's mask and colours.
template <int ZM>
void depthOnlyStage(const DrawCommand& c, float* drow, const SpanAttrs& at, int32_t count, int32_t& begin,
                    int32_t& end) {
  int32_t first = -1, last = -1;
  const __m128 z0 = _mm_set1_ps(at.v[A_Z]), dz = _mm_set1_ps(at.dx[A_Z]), bias = _mm_set1_ps(c.zBias);
  for (int32_t i = 0; i < count; i += 4) {
    __m128 ok;
    const __m128 z = depthAt4<ZM>(z0, dz, bias, i, ok);
    const int32_t left = count - i;
    alignas(16) float tmp[4] = {0, 0, 0, 0};
    float* d = left >= 4 ? drow + i : tmp;
    if (left < 4)
      for (int32_t k = 0; k < left; ++k) tmp[k] = drow[i + k];
    const __m128 old = _mm_loadu_ps(d);
    ok = _mm_and_ps(ok, _mm_cmple_ps(z, old));
    _mm_storeu_ps(d, _mm_or_ps(_mm_and_ps(ok, z), _mm_andnot_ps(ok, old)));
    if (left < 4)
      for (int32_t k = 0; k < left; ++k) drow[i + k] = tmp[k];
    const int bits = _mm_movemask_ps(ok) & (left >= 4 ? 15 : (1 << left) - 1);
    if (bits) {
      if (first < 0) first = i + __builtin_ctz(unsigned(bits));
      last = i + 31 - __builtin_clz(unsigned(bits));
    }
  }
  begin = first < 0 ? 0 : first;
  end = first < 0 ? 0 : last + 1;
}

// round(clamp(x, 0, 255)) of four values; NaN becomes 0.
RASTER_INLINE __m128i channel4(__m128 x) {
  x = _mm_min_ps(_mm_max_ps(x, _mm_setzero_ps()), _mm_set1_ps(255.0f));
  return _mm_cvttps_epi32(_mm_add_ps(x, _mm_set1_ps(0.5f)));
}

// Four pixels from their B, G, R, A channels (one int32 lane per pixel).
RASTER_INLINE __m128i packPixels(__m128i b, __m128i g, __m128i r, __m128i a) {
  const __m128i x = _mm_packus_epi16(_mm_packs_epi32(b, r), _mm_packs_epi32(g, a));  // b0-3 r0-3 g0-3 a0-3
  const __m128i y = _mm_unpacklo_epi8(x, _mm_srli_si128(x, 8));                      // b g pairs, r a pairs
  return _mm_unpacklo_epi16(y, _mm_srli_si128(y, 8));
}

// round(a * b / 255) per channel of four pixels.
RASTER_INLINE __m128i modulate4(__m128i a, __m128i b) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i lo = div255x(_mm_mullo_epi16(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero)));
  const __m128i hi = div255x(_mm_mullo_epi16(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero)));
  return _mm_packus_epi16(lo, hi);
}

// lerp(fog, c, f / 255) on the colour channels of two pixels (16-bit lanes);
// f holds each pixel's factor in its four lanes. Alpha is kept.
RASTER_INLINE __m128i fog2(__m128i c, __m128i fog, __m128i f) {
  const __m128i nf = _mm_sub_epi16(_mm_set1_epi16(255), f);
  const __m128i lerped = div255x(_mm_add_epi16(_mm_mullo_epi16(c, f), _mm_mullo_epi16(fog, nf)));
  const __m128i alpha = _mm_set_epi16(-1, 0, 0, 0, -1, 0, 0, 0);
  return _mm_or_si128(_mm_andnot_si128(alpha, lerped), _mm_and_si128(alpha, c));
}

// Four pixels at a time: perspective divide, diffuse, texture, stage-0
// operations and fog. Lanes past the run or masked out are computed too
// (their texel addresses are wrapped or clamped like any other) and left
// unused by the store.
template <int F, int Mode>
void shadeStage(const DrawCommand& c, const SpanAttrs& at, int32_t off, uint32_t flat, Chunk& ch) {
  const RASTER_STATE& s = c.state;
  const bool cu = s.addressU == RASTER_ADDRESS_CLAMP, cv = s.addressV == RASTER_ADDRESS_CLAMP;
  const bool gouraud = c.gouraud, fog = s.fogEnable;
  const __m128i zero = _mm_setzero_si128();
  const __m128i fog16 = _mm_unpacklo_epi8(_mm_set1_epi32(int32_t(s.fogColour)), zero);
  const __m128i white = _mm_set1_epi32(-1), flat4 = _mm_set1_epi32(int32_t(flat));
  const __m128i rgbMask = _mm_set1_epi32(0x00FFFFFF), alphaMask = _mm_set1_epi32(int32_t(0xFF000000u));
  const __m128i lanes = _mm_set_epi32(3, 2, 1, 0);
  // The channels each argument takes from the texel, the diffuse colour
  // and white, as masks kept in registers.
  auto from = [&](uint8_t colour, uint8_t alpha, uint8_t src) {
    return _mm_or_si128(colour == src ? rgbMask : zero, alpha == src ? alphaMask : zero);
  };
  const __m128i texA = from(c.colourSrcA, c.alphaSrcA, 0), difA = from(c.colourSrcA, c.alphaSrcA, 1);
  const __m128i whiteA = from(c.colourSrcA, c.alphaSrcA, 2);
  const __m128i texB = from(c.colourSrcB, c.alphaSrcB, 0), difB = from(c.colourSrcB, c.alphaSrcB, 1);
  const __m128i whiteB = from(c.colourSrcB, c.alphaSrcB, 2);
  const Level& l0 = c.levels[0];
  const float w0 = F >= 0 ? l0.fwidth : 0.0f, h0 = F >= 0 ? l0.fheight : 0.0f;
  const float texelBias = Mode == SAMPLE_LINEAR ? 0.5f : 0.0f;
  for (int32_t i = 0; i < ch.n; i += 4) {
    uint32_t live;
    std::memcpy(&live, ch.mask + i, 4);
    if (!live) continue;
    const __m128 fi = _mm_cvtepi32_ps(_mm_add_epi32(_mm_set1_epi32(off + i), lanes));
    const __m128 q = _mm_add_ps(_mm_set1_ps(at.v[A_Q]), _mm_mul_ps(fi, _mm_set1_ps(at.dx[A_Q])));
    const __m128 w = _mm_div_ps(_mm_set1_ps(1.0f), q);
    auto plane = [&](int k) { return _mm_add_ps(_mm_set1_ps(at.v[k]), _mm_mul_ps(fi, _mm_set1_ps(at.dx[k]))); };
    __m128i diffuse = flat4;
    if (gouraud)
      diffuse = packPixels(channel4(_mm_mul_ps(plane(A_BQ), w)), channel4(_mm_mul_ps(plane(A_GQ), w)),
                           channel4(_mm_mul_ps(plane(A_RQ), w)), channel4(_mm_mul_ps(plane(A_AQ), w)));
    __m128i texel = white;
    if constexpr (F >= 0) {
      const __m128 u = _mm_mul_ps(plane(A_UQ), w), v = _mm_mul_ps(plane(A_VQ), w);
      alignas(16) uint32_t t[4];
      if constexpr (Mode == SAMPLE_LOD) {
        // Level of detail from d(uq/q)/dx = (duq/dx - u dq/dx) / q, in
        // level-0 texels: half the log2 of the larger squared footprint.
        const __m128 dxQ = _mm_set1_ps(at.dx[A_Q]), dyQ = _mm_set1_ps(at.dy[A_Q]);
        const __m128 ws = _mm_mul_ps(w, _mm_set1_ps(w0)), hs = _mm_mul_ps(w, _mm_set1_ps(h0));
        const __m128 dudx = _mm_mul_ps(_mm_sub_ps(_mm_set1_ps(at.dx[A_UQ]), _mm_mul_ps(u, dxQ)), ws);
        const __m128 dvdx = _mm_mul_ps(_mm_sub_ps(_mm_set1_ps(at.dx[A_VQ]), _mm_mul_ps(v, dxQ)), hs);
        const __m128 dudy = _mm_mul_ps(_mm_sub_ps(_mm_set1_ps(at.dy[A_UQ]), _mm_mul_ps(u, dyQ)), ws);
        const __m128 dvdy = _mm_mul_ps(_mm_sub_ps(_mm_set1_ps(at.dy[A_VQ]), _mm_mul_ps(v, dyQ)), hs);
        const __m128 rho2 = _mm_max_ps(_mm_add_ps(_mm_mul_ps(dudx, dudx), _mm_mul_ps(dvdx, dvdx)),
                                       _mm_add_ps(_mm_mul_ps(dudy, dudy), _mm_mul_ps(dvdy, dvdy)));
        sampleLod4<F>(c, u, v, _mm_mul_ps(_mm_set1_ps(0.5f), fastLog2x4(rho2)), t);
      } else {
        const __m128i sx = fixed4(_mm_sub_ps(_mm_mul_ps(u, _mm_set1_ps(l0.fwidth)), _mm_set1_ps(texelBias)));
        const __m128i sy = fixed4(_mm_sub_ps(_mm_mul_ps(v, _mm_set1_ps(l0.fheight)), _mm_set1_ps(texelBias)));
        if constexpr (Mode == SAMPLE_POINT)
          _mm_store_si128(reinterpret_cast<__m128i*>(t), nearest4<F>(l0, sx, sy, cu, cv));
        else
          _mm_store_si128(reinterpret_cast<__m128i*>(t), linear4<F>(l0, sx, sy, cu, cv));
      }
      texel = _mm_load_si128(reinterpret_cast<const __m128i*>(t));
    }
    // Stage 0: colour channels from one pair of arguments, alpha from another.
    const __m128i argA = _mm_or_si128(_mm_or_si128(_mm_and_si128(texel, texA), _mm_and_si128(diffuse, difA)), whiteA);
    const __m128i argB = _mm_or_si128(_mm_or_si128(_mm_and_si128(texel, texB), _mm_and_si128(diffuse, difB)), whiteB);
    // Modulating by white is exact: round(a * 255 / 255) = a.
    __m128i out = c.argBWhite ? argA : c.argAWhite ? argB : modulate4(argA, argB);
    if (fog) {
      const __m128i f32 = channel4(_mm_mul_ps(plane(A_FQ), w));
      const __m128i f16 = _mm_packs_epi32(f32, f32);
      const __m128i pairs = _mm_unpacklo_epi16(f16, f16);  // f0 f0 f1 f1 f2 f2 f3 f3
      const __m128i lo = fog2(_mm_unpacklo_epi8(out, zero), fog16, _mm_unpacklo_epi32(pairs, pairs));
      const __m128i hi = fog2(_mm_unpackhi_epi8(out, zero), fog16, _mm_unpackhi_epi32(pairs, pairs));
      out = _mm_packus_epi16(lo, hi);
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(ch.colour + i), out);
  }
}

enum BlendKind : int32_t { BLEND_NONE = 0, BLEND_ADD, BLEND_ALPHA, BLEND_GENERIC };

inline uint32_t replicate(uint32_t x) { return x * 0x01010101u; }

inline uint32_t blendFactor(RASTER_BLEND f, uint32_t s, uint32_t d) {
  switch (f) {
    case RASTER_BLEND_ZERO: return 0;
    case RASTER_BLEND_ONE: return 0xFFFFFFFFu;
    case RASTER_BLEND_SRCCOLOR: return s;
    case RASTER_BLEND_INVSRCCOLOR: return ~s;
    case RASTER_BLEND_SRCALPHA: return replicate(s >> 24);
    case RASTER_BLEND_INVSRCALPHA: return replicate(255 - (s >> 24));
    case RASTER_BLEND_DESTALPHA: return replicate(d >> 24);
    case RASTER_BLEND_INVDESTALPHA: return replicate(255 - (d >> 24));
    case RASTER_BLEND_DESTCOLOR: return d;
    case RASTER_BLEND_INVDESTCOLOR: return ~d;
  }
  return 0;
}

inline uint32_t blendGeneric(uint32_t s, uint32_t d, uint32_t sf, uint32_t df) {
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const uint32_t v = div255(chan(s, shift) * chan(sf, shift) + chan(d, shift) * chan(df, shift));
    out |= std::min(v, 255u) << shift;
  }
  return out;
}

// The ordered dither of 16-bit stores: a 4 x 4 Bayer pattern, each entry
// b as the threshold (2b + 1) * 255 / 32 added before the division by 255
// (the plain store adds 127, rounding to the nearest step). The pattern
// averages to that rounding, so a smooth ramp keeps its mean level while
// its steps break into a fine even texture.
constexpr uint8_t kBayer[16] = {0, 8, 2, 10, 12, 4, 14, 6, 3, 11, 1, 9, 15, 7, 13, 5};
constexpr uint32_t ditherThreshold(int32_t x, int32_t y) {
  return (2u * kBayer[(y & 3) * 4 + (x & 3)] + 1u) * 255u / 32u;
}

// Stores the chunk's pixels from index `first` on (a multiple of 4), which
// keeps each lane on its column of the dither pattern.
template <int F, int B, bool D>
RASTER_INLINE void storeFrom(const DrawCommand& c, uint8_t* row, const Chunk& ch, int32_t x, int32_t y,
                             int32_t first) {
  const RASTER_STATE& s = c.state;
  int32_t i = first;
  if constexpr (!D || Fmt<F>::kBytes != 2) {
    (void)x;
    (void)y;
  }
  if constexpr (B == BLEND_NONE && Fmt<F>::kBytes == 4) {
    // Opaque 32-bit stores, four pixels at a time.
    const __m128i fill = _mm_set1_epi32(F == RASTER_FORMAT_XRGB8888 ? int32_t(0xFF000000u) : 0);
    for (; i + 4 <= ch.n; i += 4) {
      uint32_t m;
      std::memcpy(&m, ch.mask + i, 4);
      if (m == 0) continue;
      __m128i* p = reinterpret_cast<__m128i*>(row + i * 4);
      const __m128i src = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(ch.colour + i)), fill);
      if (m == 0x01010101u) {
        _mm_storeu_si128(p, src);
        continue;
      }
      const __m128i wide = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(int32_t(m)), _mm_setzero_si128()),
                                              _mm_setzero_si128());
      const __m128i keep = _mm_cmpeq_epi32(wide, _mm_setzero_si128());
      _mm_storeu_si128(p, _mm_or_si128(_mm_and_si128(keep, _mm_loadu_si128(p)), _mm_andnot_si128(keep, src)));
    }
  }
  if constexpr (B == BLEND_NONE && F == RASTER_FORMAT_RGB565) {
    // Opaque 5-6-5 stores, four pixels at a time: round(c * 31 / 255) and
    // round(c * 63 / 255) as the scalar store computes them, with
    // x / 255 = (x + 1 + (x >> 8)) >> 8, exact below 65535.
    const __m128i c255 = _mm_set1_epi32(255), one = _mm_set1_epi32(1);
    // The threshold of each lane: 127, or the dither pattern's of the four
    // columns (i steps by 4, so the lanes keep their columns).
    __m128i c127 = _mm_set1_epi32(127);
    if constexpr (D)
      c127 = _mm_setr_epi32(int32_t(ditherThreshold(x, y)), int32_t(ditherThreshold(x + 1, y)),
                            int32_t(ditherThreshold(x + 2, y)), int32_t(ditherThreshold(x + 3, y)));
    auto div255i = [&](__m128i x) {
      return _mm_srli_epi32(_mm_add_epi32(_mm_add_epi32(x, one), _mm_srli_epi32(x, 8)), 8);
    };
    auto times = [](__m128i x, int k) {  // x * 31 or x * 63
      return _mm_sub_epi32(_mm_slli_epi32(x, k), x);
    };
    for (; i + 4 <= ch.n; i += 4) {
      uint32_t m;
      std::memcpy(&m, ch.mask + i, 4);
      if (m == 0) continue;
      const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(ch.colour + i));
      const __m128i r = _mm_and_si128(_mm_srli_epi32(c, 16), c255), g = _mm_and_si128(_mm_srli_epi32(c, 8), c255);
      const __m128i b = _mm_and_si128(c, c255);
      const __m128i r5 = div255i(_mm_add_epi32(times(r, 5), c127)), g6 = div255i(_mm_add_epi32(times(g, 6), c127));
      const __m128i b5 = div255i(_mm_add_epi32(times(b, 5), c127));
      const __m128i px = _mm_or_si128(_mm_or_si128(_mm_slli_epi32(r5, 11), _mm_slli_epi32(g6, 5)), b5);
      // To four u16 (signed pack of the values moved into the signed range).
      const __m128i bias = _mm_set1_epi32(0x8000);
      const __m128i packed =
          _mm_xor_si128(_mm_packs_epi32(_mm_sub_epi32(px, bias), _mm_setzero_si128()), _mm_set1_epi16(int16_t(0x8000)));
      uint8_t* p = row + i * 2;
      if (m == 0x01010101u) {
        _mm_storel_epi64(reinterpret_cast<__m128i*>(p), packed);
        continue;
      }
      const __m128i keep = _mm_cmpeq_epi16(
          _mm_unpacklo_epi8(_mm_cvtsi32_si128(int32_t(m)), _mm_setzero_si128()), _mm_setzero_si128());
      const __m128i old = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
      _mm_storel_epi64(reinterpret_cast<__m128i*>(p),
                       _mm_or_si128(_mm_and_si128(keep, old), _mm_andnot_si128(keep, packed)));
    }
  }
  for (; i < ch.n; ++i) {
    if (!ch.mask[i]) continue;
    uint8_t* p = row + i * Fmt<F>::kBytes;
    const uint32_t src = ch.colour[i];
    uint32_t out = src;
    if constexpr (B == BLEND_ADD) {
      const uint32_t d = Fmt<F>::load(p, nullptr);
      const uint32_t rb = (src & 0x00FF00FFu) + (d & 0x00FF00FFu);
      const uint32_t ag = ((src >> 8) & 0x00FF00FFu) + ((d >> 8) & 0x00FF00FFu);
      // Saturate each 9-bit sum to 255.
      const uint32_t rbs = (rb | ((rb & 0x01000100u) - ((rb & 0x01000100u) >> 8))) & 0x00FF00FFu;
      const uint32_t ags = (ag | ((ag & 0x01000100u) - ((ag & 0x01000100u) >> 8))) & 0x00FF00FFu;
      out = rbs | ags << 8;
    } else if constexpr (B == BLEND_ALPHA) {
      const uint32_t d = Fmt<F>::load(p, nullptr);
      const uint32_t a = src >> 24, na = 255 - a;
      out = argb(div255(chan(src, 24) * a + chan(d, 24) * na), div255(chan(src, 16) * a + chan(d, 16) * na),
                 div255(chan(src, 8) * a + chan(d, 8) * na), div255(chan(src, 0) * a + chan(d, 0) * na));
    } else if constexpr (B == BLEND_GENERIC) {
      const uint32_t d = Fmt<F>::load(p, nullptr);
      out = blendGeneric(src, d, blendFactor(s.srcBlend, src, d), blendFactor(s.destBlend, src, d));
    }
    if constexpr (D && Fmt<F>::kBytes == 2)
      Fmt<F>::storeD(p, out, ditherThreshold(x + i, y));
    else
      Fmt<F>::store(p, out);
  }
}

template <int F, int B, bool D>
void storeStage(const DrawCommand& c, uint8_t* row, const Chunk& ch, int32_t x, int32_t y) {
  storeFrom<F, B, D>(c, row, ch, x, y, 0);
}

}  // namespace
}  // namespace raster
