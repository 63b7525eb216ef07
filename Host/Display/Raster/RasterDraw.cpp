// Triangle and line set-up, the pixel stages and the band walker of the
// software rasteriser.
//
// Triangles are walked as half-space edge functions on vertices snapped to
// 1/256 pixel, with the top-left fill rule, so that triangles sharing an edge
// cover each pixel once. Attributes other than depth are interpolated as
// value*rhw planes and divided per pixel (perspective correct). Depth is
// linear in screen space, so clipping to 0..1 is done per pixel, which gives
// exactly the pixels a geometric clip would.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "Host/Display/Raster/RasterInternal.h"

namespace raster {
namespace {

// Vertices beyond this distance (pixels) from the origin are clipped to the
// scissor first, which keeps the fixed-point edge functions in range.
constexpr double kGuard = 32768.0;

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
inline uint32_t mul8(uint32_t a, uint32_t b) { return div255(a * b); }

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
  static void store(uint8_t* p, uint32_t c) {
    const uint16_t s = uint16_t((chan(c, 16) * 31 + 127) / 255 << 11 | (chan(c, 8) * 63 + 127) / 255 << 5 |
                                (chan(c, 0) * 31 + 127) / 255);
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
  static void store(uint8_t* p, uint32_t c) {
    const uint32_t a = Alpha ? (chan(c, 24) >= 128 ? 1u : 0u) : 1u;
    const uint16_t s = uint16_t(a << 15 | (chan(c, 16) * 31 + 127) / 255 << 10 | (chan(c, 8) * 31 + 127) / 255 << 5 |
                                (chan(c, 0) * 31 + 127) / 255);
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
  static void store(uint8_t* p, uint32_t c) {
    const uint16_t s = uint16_t((chan(c, 24) * 15 + 127) / 255 << 12 | (chan(c, 16) * 15 + 127) / 255 << 8 |
                                (chan(c, 8) * 15 + 127) / 255 << 4 | (chan(c, 0) * 15 + 127) / 255);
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

inline int32_t wrapCoord(int32_t i, int32_t size, int32_t mask, bool clamp) {
  if (clamp) return i < 0 ? 0 : (i >= size ? size - 1 : i);
  if (mask >= 0) return i & mask;
  const int32_t m = i % size;
  return m < 0 ? m + size : m;
}

// Splits a texel-space coordinate into integer part and 8-bit fraction.
inline void splitCoord(float s, int32_t& i, int32_t& frac) {
  const float sc = clampf(s, -4194304.0f, 4194304.0f) * 256.0f;
  int32_t t = int32_t(sc);
  t -= (sc < float(t)) ? 1 : 0;  // floor
  i = t >> 8;
  frac = t & 255;
}

// Bilinear blend of two ARGB values, f in 0..256.
inline uint32_t lerpARGB(uint32_t a, uint32_t b, uint32_t f) {
  const uint32_t g = 256 - f;
  const uint32_t rb = (((a & 0x00FF00FFu) * g + (b & 0x00FF00FFu) * f) >> 8) & 0x00FF00FFu;
  const uint32_t ag = (((a >> 8) & 0x00FF00FFu) * g + ((b >> 8) & 0x00FF00FFu) * f) & 0xFF00FF00u;
  return rb | ag;
}

template <int F>
inline uint32_t fetch(const Level& l, int32_t x, int32_t y) {
  return Fmt<F>::load(l.pixels + int64_t(y) * l.pitch + int64_t(x) * Fmt<F>::kBytes, l.palette);
}

template <int F>
inline uint32_t samplePoint(const Level& l, float u, float v, bool clampU, bool clampV) {
  int32_t ix, fx, iy, fy;
  splitCoord(u * l.fwidth, ix, fx);
  splitCoord(v * l.fheight, iy, fy);
  return fetch<F>(l, wrapCoord(ix, l.width, l.wrapMaskU, clampU), wrapCoord(iy, l.height, l.wrapMaskV, clampV));
}

template <int F>
inline uint32_t sampleLinear(const Level& l, float u, float v, bool clampU, bool clampV) {
  int32_t ix, fx, iy, fy;
  splitCoord(u * l.fwidth - 0.5f, ix, fx);
  splitCoord(v * l.fheight - 0.5f, iy, fy);
  const int32_t x0 = wrapCoord(ix, l.width, l.wrapMaskU, clampU), x1 = wrapCoord(ix + 1, l.width, l.wrapMaskU, clampU);
  const int32_t y0 = wrapCoord(iy, l.height, l.wrapMaskV, clampV), y1 = wrapCoord(iy + 1, l.height, l.wrapMaskV, clampV);
  const uint32_t top = lerpARGB(fetch<F>(l, x0, y0), fetch<F>(l, x1, y0), uint32_t(fx));
  const uint32_t bottom = lerpARGB(fetch<F>(l, x0, y1), fetch<F>(l, x1, y1), uint32_t(fx));
  return lerpARGB(top, bottom, uint32_t(fy));
}

// log2 from the float's exponent with a linear mantissa: monotonic and
// continuous, which is all the level choice needs.
inline float fastLog2(float x) {
  uint32_t bits;
  std::memcpy(&bits, &x, 4);
  return float(int32_t(bits >> 23 & 255) - 127) + float(bits & 0x7FFFFF) * (1.0f / 8388608.0f);
}

enum SampleMode : int32_t { SAMPLE_POINT = 0, SAMPLE_LINEAR, SAMPLE_LOD };

template <int F>
inline uint32_t sampleFiltered(const Level& l, float u, float v, RASTER_FILTER filter, bool cu, bool cv) {
  return filter == RASTER_FILTER_LINEAR ? sampleLinear<F>(l, u, v, cu, cv) : samplePoint<F>(l, u, v, cu, cv);
}

// Level of detail from the screen-space derivatives of u and v (level-0
// texels per pixel) and the filters of the state.
template <int F>
uint32_t sampleLod(const DrawCommand& c, float u, float v, float lod) {
  const RASTER_STATE& s = c.state;
  const bool cu = s.addressU == RASTER_ADDRESS_CLAMP, cv = s.addressV == RASTER_ADDRESS_CLAMP;
  if (!(lod > 0.0f)) return sampleFiltered<F>(c.levels[0], u, v, s.magFilter, cu, cv);
  if (s.mipFilter == RASTER_MIPFILTER_NONE || c.levelCount == 1)
    return sampleFiltered<F>(c.levels[0], u, v, s.minFilter, cu, cv);
  const float maxLevel = float(c.levelCount - 1);
  if (s.mipFilter == RASTER_MIPFILTER_POINT) {
    const int32_t level = int32_t(clampf(lod + 0.5f, 0.0f, maxLevel));
    return sampleFiltered<F>(c.levels[level], u, v, s.minFilter, cu, cv);
  }
  const float lc = clampf(lod, 0.0f, maxLevel);
  const int32_t level = int32_t(lc);
  if (level >= int32_t(c.levelCount) - 1) return sampleFiltered<F>(c.levels[level], u, v, s.minFilter, cu, cv);
  const uint32_t f = uint32_t((lc - float(level)) * 256.0f);
  return lerpARGB(sampleFiltered<F>(c.levels[level], u, v, s.minFilter, cu, cv),
                  sampleFiltered<F>(c.levels[level + 1], u, v, s.minFilter, cu, cv), f);
}

// ---------------------------------------------------------------- stages

template <int Cmp>
inline bool compare(float a, float b) {
  if constexpr (Cmp == RASTER_CMP_NEVER) return false;
  if constexpr (Cmp == RASTER_CMP_LESS) return a < b;
  if constexpr (Cmp == RASTER_CMP_EQUAL) return a == b;
  if constexpr (Cmp == RASTER_CMP_LESSEQUAL) return a <= b;
  if constexpr (Cmp == RASTER_CMP_GREATER) return a > b;
  if constexpr (Cmp == RASTER_CMP_NOTEQUAL) return a != b;
  if constexpr (Cmp == RASTER_CMP_GREATEREQUAL) return a >= b;
  return true;
}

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

template <int Cmp, int ZM, bool Read>
int32_t depthStage(const DrawCommand& c, const float* drow, const SpanAttrs& at, int32_t off, Chunk& ch) {
  int32_t pass = 0;
  const float z0 = at.v[A_Z], dz = at.dx[A_Z], bias = c.zBias;
  for (int32_t i = 0; i < ch.n; ++i) {
    float z = z0 + float(off + i) * dz;
    bool ok = true;
    if constexpr (ZM == ZMODE_CLIP) ok = z >= 0.0f && z <= 1.0f;
    if constexpr (ZM == ZMODE_CLAMP) z = clampf(z, 0.0f, 1.0f);
    z -= bias;
    if constexpr (Read) ok = ok && compare<Cmp>(z, drow[off + i]);
    ch.mask[i] = ok ? 1 : 0;
    ch.z[i] = z;
    pass += ok ? 1 : 0;
  }
  return pass;
}

inline uint32_t colourChannel(float cq, float w) { return uint32_t(clampf(cq * w, 0.0f, 255.0f) + 0.5f); }

template <int F, int Mode>
void shadeStage(const DrawCommand& c, const SpanAttrs& at, int32_t off, uint32_t flat, Chunk& ch) {
  const RASTER_STATE& s = c.state;
  const bool cu = s.addressU == RASTER_ADDRESS_CLAMP, cv = s.addressV == RASTER_ADDRESS_CLAMP;
  const bool gouraud = c.gouraud, fog = s.fogEnable;
  const uint32_t fogColour = s.fogColour;
  const float w0 = F >= 0 ? c.levels[0].fwidth : 0.0f, h0 = F >= 0 ? c.levels[0].fheight : 0.0f;
  for (int32_t i = 0; i < ch.n; ++i) {
    if (!ch.mask[i]) continue;
    const float fi = float(off + i);
    const float q = at.v[A_Q] + fi * at.dx[A_Q];
    const float w = 1.0f / q;
    uint32_t src[3];
    src[1] = gouraud ? argb(colourChannel(at.v[A_AQ] + fi * at.dx[A_AQ], w),
                            colourChannel(at.v[A_RQ] + fi * at.dx[A_RQ], w),
                            colourChannel(at.v[A_GQ] + fi * at.dx[A_GQ], w),
                            colourChannel(at.v[A_BQ] + fi * at.dx[A_BQ], w))
                     : flat;
    src[2] = 0xFFFFFFFFu;
    src[0] = 0xFFFFFFFFu;
    if constexpr (F >= 0) {
      const float uq = at.v[A_UQ] + fi * at.dx[A_UQ], vq = at.v[A_VQ] + fi * at.dx[A_VQ];
      const float u = uq * w, v = vq * w;
      if constexpr (Mode == SAMPLE_POINT) {
        src[0] = samplePoint<F>(c.levels[0], u, v, cu, cv);
      } else if constexpr (Mode == SAMPLE_LINEAR) {
        src[0] = sampleLinear<F>(c.levels[0], u, v, cu, cv);
      } else {
        // d(uq/q)/dx = (duq/dx - u dq/dx) / q, in level-0 texels.
        const float dudx = (at.dx[A_UQ] - u * at.dx[A_Q]) * w * w0, dvdx = (at.dx[A_VQ] - v * at.dx[A_Q]) * w * h0;
        const float dudy = (at.dy[A_UQ] - u * at.dy[A_Q]) * w * w0, dvdy = (at.dy[A_VQ] - v * at.dy[A_Q]) * w * h0;
        const float rho2 = std::max(dudx * dudx + dvdx * dvdx, dudy * dudy + dvdy * dvdy);
        src[0] = sampleLod<F>(c, u, v, 0.5f * fastLog2(rho2));
      }
    }
    const uint32_t ca = src[c.colourSrcA], cb = src[c.colourSrcB];
    const uint32_t aa = src[c.alphaSrcA], ab = src[c.alphaSrcB];
    uint32_t r = mul8(chan(ca, 16), chan(cb, 16)), g = mul8(chan(ca, 8), chan(cb, 8)), b = mul8(chan(ca, 0), chan(cb, 0));
    const uint32_t a = mul8(chan(aa, 24), chan(ab, 24));
    if (fog) {
      const uint32_t f = colourChannel(at.v[A_FQ] + fi * at.dx[A_FQ], w), nf = 255 - f;
      r = div255(r * f + chan(fogColour, 16) * nf);
      g = div255(g * f + chan(fogColour, 8) * nf);
      b = div255(b * f + chan(fogColour, 0) * nf);
    }
    ch.colour[i] = argb(a, r, g, b);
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

template <int F, int B>
void storeStage(const DrawCommand& c, uint8_t* row, const Chunk& ch) {
  const RASTER_STATE& s = c.state;
  for (int32_t i = 0; i < ch.n; ++i) {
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
    Fmt<F>::store(p, out);
  }
}

// ---------------------------------------------------------------- tables

template <int ZM, bool Read>
DepthFn depthFor(RASTER_CMP cmp) {
  if constexpr (!Read) {
    (void)cmp;
    return &depthStage<RASTER_CMP_ALWAYS, ZM, false>;
  } else {
    switch (cmp) {
      case RASTER_CMP_NEVER: return &depthStage<RASTER_CMP_NEVER, ZM, true>;
      case RASTER_CMP_LESS: return &depthStage<RASTER_CMP_LESS, ZM, true>;
      case RASTER_CMP_EQUAL: return &depthStage<RASTER_CMP_EQUAL, ZM, true>;
      case RASTER_CMP_LESSEQUAL: return &depthStage<RASTER_CMP_LESSEQUAL, ZM, true>;
      case RASTER_CMP_GREATER: return &depthStage<RASTER_CMP_GREATER, ZM, true>;
      case RASTER_CMP_NOTEQUAL: return &depthStage<RASTER_CMP_NOTEQUAL, ZM, true>;
      case RASTER_CMP_GREATEREQUAL: return &depthStage<RASTER_CMP_GREATEREQUAL, ZM, true>;
      default: return &depthStage<RASTER_CMP_ALWAYS, ZM, true>;
    }
  }
}

template <int F>
ShadeFn shadeForMode(int32_t mode) {
  switch (mode) {
    case SAMPLE_POINT: return &shadeStage<F, SAMPLE_POINT>;
    case SAMPLE_LINEAR: return &shadeStage<F, SAMPLE_LINEAR>;
    default: return &shadeStage<F, SAMPLE_LOD>;
  }
}

ShadeFn shadeFor(bool textured, RASTER_FORMAT f, int32_t mode) {
  if (!textured) return &shadeStage<-1, SAMPLE_POINT>;
  switch (f) {
    case RASTER_FORMAT_RGB565: return shadeForMode<RASTER_FORMAT_RGB565>(mode);
    case RASTER_FORMAT_XRGB1555: return shadeForMode<RASTER_FORMAT_XRGB1555>(mode);
    case RASTER_FORMAT_ARGB1555: return shadeForMode<RASTER_FORMAT_ARGB1555>(mode);
    case RASTER_FORMAT_ARGB4444: return shadeForMode<RASTER_FORMAT_ARGB4444>(mode);
    case RASTER_FORMAT_XRGB8888: return shadeForMode<RASTER_FORMAT_XRGB8888>(mode);
    case RASTER_FORMAT_ARGB8888: return shadeForMode<RASTER_FORMAT_ARGB8888>(mode);
    default: return shadeForMode<RASTER_FORMAT_PAL8>(mode);
  }
}

template <int F>
StoreFn storeForBlend(int32_t kind) {
  switch (kind) {
    case BLEND_NONE: return &storeStage<F, BLEND_NONE>;
    case BLEND_ADD: return &storeStage<F, BLEND_ADD>;
    case BLEND_ALPHA: return &storeStage<F, BLEND_ALPHA>;
    default: return &storeStage<F, BLEND_GENERIC>;
  }
}

StoreFn storeFor(RASTER_FORMAT f, int32_t kind) {
  switch (f) {
    case RASTER_FORMAT_RGB565: return storeForBlend<RASTER_FORMAT_RGB565>(kind);
    case RASTER_FORMAT_XRGB1555: return storeForBlend<RASTER_FORMAT_XRGB1555>(kind);
    case RASTER_FORMAT_ARGB1555: return storeForBlend<RASTER_FORMAT_ARGB1555>(kind);
    case RASTER_FORMAT_ARGB4444: return storeForBlend<RASTER_FORMAT_ARGB4444>(kind);
    case RASTER_FORMAT_XRGB8888: return storeForBlend<RASTER_FORMAT_XRGB8888>(kind);
    default: return storeForBlend<RASTER_FORMAT_ARGB8888>(kind);
  }
}

uint8_t argSource(RASTER_TEXARG arg, bool textured) {
  if (arg == RASTER_TEXARG_TEXTURE) return textured ? 0 : 2;
  return 1;  // diffuse; "current" on stage 0 is the diffuse colour
}

void opSources(RASTER_TEXOP op, RASTER_TEXARG a1, RASTER_TEXARG a2, bool textured, uint8_t& sa, uint8_t& sb) {
  switch (op) {
    case RASTER_TEXOP_SELECTARG1: sa = argSource(a1, textured); sb = 2; return;
    case RASTER_TEXOP_SELECTARG2: sa = argSource(a2, textured); sb = 2; return;
    case RASTER_TEXOP_MODULATE: sa = argSource(a1, textured); sb = argSource(a2, textured); return;
    default: sa = 1; sb = 2; return;  // disabled: the diffuse value passes through
  }
}

bool readsTexture(RASTER_TEXOP op, RASTER_TEXARG a1, RASTER_TEXARG a2) {
  switch (op) {
    case RASTER_TEXOP_SELECTARG1: return a1 == RASTER_TEXARG_TEXTURE;
    case RASTER_TEXOP_SELECTARG2: return a2 == RASTER_TEXARG_TEXTURE;
    case RASTER_TEXOP_MODULATE: return a1 == RASTER_TEXARG_TEXTURE || a2 == RASTER_TEXARG_TEXTURE;
    default: return false;
  }
}

// ---------------------------------------------------------------- set-up

struct ClipVertex {
  double x, y;
  double a[A_COUNT];
};

ClipVertex toClipVertex(const RASTER_VERTEX& v) {
  ClipVertex c;
  c.x = v.x;
  c.y = v.y;
  const double q = v.rhw;
  c.a[A_Z] = v.z;
  c.a[A_Q] = q;
  c.a[A_UQ] = double(v.u) * q;
  c.a[A_VQ] = double(v.v) * q;
  c.a[A_AQ] = double(v.diffuse >> 24) * q;
  c.a[A_RQ] = double((v.diffuse >> 16) & 255) * q;
  c.a[A_GQ] = double((v.diffuse >> 8) & 255) * q;
  c.a[A_BQ] = double(v.diffuse & 255) * q;
  c.a[A_FQ] = double(v.specular >> 24) * q;
  return c;
}

bool finiteVertex(const RASTER_VERTEX& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z) && std::isfinite(v.rhw);
}

// Lexicographic order of positions, so that an edge shared by two triangles
// is cut at the same point whichever triangle cuts it.
bool before(const ClipVertex& a, const ClipVertex& b) { return a.x < b.x || (a.x == b.x && a.y < b.y); }

ClipVertex cut(const ClipVertex& p, const ClipVertex& q, double dp, double dq) {
  const bool swap = before(q, p);
  const ClipVertex& a = swap ? q : p;
  const ClipVertex& b = swap ? p : q;
  const double da = swap ? dq : dp, db = swap ? dp : dq;
  const double t = da / (da - db);
  ClipVertex r;
  r.x = a.x + (b.x - a.x) * t;
  r.y = a.y + (b.y - a.y) * t;
  for (int k = 0; k < A_COUNT; ++k) r.a[k] = a.a[k] + (b.a[k] - a.a[k]) * t;
  return r;
}

// Clips a convex polygon to the half-plane sign*(coord - limit) >= 0.
int clipPolygon(const ClipVertex* in, int n, ClipVertex* out, bool useX, double limit, double sign) {
  int m = 0;
  for (int i = 0; i < n; ++i) {
    const ClipVertex& p = in[i];
    const ClipVertex& q = in[(i + 1) % n];
    const double dp = sign * ((useX ? p.x : p.y) - limit), dq = sign * ((useX ? q.x : q.y) - limit);
    if (dp >= 0) out[m++] = p;
    if ((dp >= 0) != (dq >= 0)) out[m++] = cut(p, q, dp, dq);
  }
  return m;
}

int32_t zModeOf(const double* zs, int n, bool noClip) {
  bool inside = true;
  for (int i = 0; i < n; ++i) inside = inside && zs[i] >= 0.0 && zs[i] <= 1.0;
  if (inside) return ZMODE_INSIDE;
  return noClip ? ZMODE_CLAMP : ZMODE_CLIP;
}

void emitTriangle(const DrawCommand& cmd, uint32_t cmdIndex, const ClipVertex& a, const ClipVertex& b0,
                  const ClipVertex& c0, uint32_t flat, int32_t zMode, std::vector<TriSetup>& out) {
  const ClipVertex* p[3] = {&a, &b0, &c0};
  int64_t X[3], Y[3];
  for (int i = 0; i < 3; ++i) {
    X[i] = std::llround(p[i]->x * kSubOne);
    Y[i] = std::llround(p[i]->y * kSubOne);
  }
  int64_t area2 = (X[1] - X[0]) * (Y[2] - Y[0]) - (Y[1] - Y[0]) * (X[2] - X[0]);
  if (area2 == 0) return;
  if (area2 < 0) {
    std::swap(p[1], p[2]);
    std::swap(X[1], X[2]);
    std::swap(Y[1], Y[2]);
    area2 = -area2;
  }
  const int64_t minX = std::min({X[0], X[1], X[2]}), maxX = std::max({X[0], X[1], X[2]});
  const int64_t minY = std::min({Y[0], Y[1], Y[2]}), maxY = std::max({Y[0], Y[1], Y[2]});
  const int64_t half = kSubOne / 2;
  TriSetup t;
  t.xmin = int32_t(std::max<int64_t>(cmd.scissor.left, ceilDiv(minX - half, kSubOne)));
  t.xmax = int32_t(std::min<int64_t>(cmd.scissor.right, floorDiv(maxX - half, kSubOne) + 1));
  t.ymin = int32_t(std::max<int64_t>(cmd.scissor.top, ceilDiv(minY - half, kSubOne)));
  t.ymax = int32_t(std::min<int64_t>(cmd.scissor.bottom, floorDiv(maxY - half, kSubOne) + 1));
  if (t.xmin >= t.xmax || t.ymin >= t.ymax) return;
  for (int e = 0; e < 3; ++e) {
    const int i = e, j = (e + 1) % 3;
    const int64_t dx = X[j] - X[i], dy = Y[j] - Y[i];
    // E(P) = dx*(Py - Yi) - dy*(Px - Xi): >= 0 inside for this winding.
    t.edgeA[e] = -dy;
    t.edgeB[e] = dx;
    t.edgeC[e] = dy * X[i] - dx * Y[i];
    const bool topLeft = (dy == 0 && dx > 0) || dy < 0;
    if (!topLeft) t.edgeC[e] -= 1;  // pixels exactly on right/bottom edges belong to the neighbour
  }
  const double x0 = double(X[0]) / kSubOne, y0 = double(Y[0]) / kSubOne;
  const double dx1 = double(X[1] - X[0]) / kSubOne, dy1 = double(Y[1] - Y[0]) / kSubOne;
  const double dx2 = double(X[2] - X[0]) / kSubOne, dy2 = double(Y[2] - Y[0]) / kSubOne;
  const double area = double(area2) / (double(kSubOne) * kSubOne);
  t.refX = x0;
  t.refY = y0;
  for (int k = 0; k < A_COUNT; ++k) {
    const double d1 = p[1]->a[k] - p[0]->a[k], d2 = p[2]->a[k] - p[0]->a[k];
    t.base[k] = toFloat(p[0]->a[k]);
    t.ddx[k] = toFloat((d1 * dy2 - d2 * dy1) / area);
    t.ddy[k] = toFloat((d2 * dx1 - d1 * dx2) / area);
  }
  t.flatColour = flat;
  t.zMode = zMode;
  t.cmd = cmdIndex;
  out.push_back(t);
}

}  // namespace

void prepareDraw(DrawCommand& c) {
  const RASTER_STATE& s = c.state;
  const bool wantsTexture = readsTexture(s.colourOp, s.colourArg1, s.colourArg2) ||
                            readsTexture(s.alphaOp, s.alphaArg1, s.alphaArg2);
  c.textured = wantsTexture && c.levelCount > 0;
  c.gouraud = s.shade != RASTER_SHADE_FLAT;
  c.alphaTestOn = s.alphaTestEnable;
  c.zWriteOn = c.hasDepth && s.zWrite;
  c.zBias = float(s.zBias) * (1.0f / 65536.0f);
  opSources(s.colourOp, s.colourArg1, s.colourArg2, c.textured, c.colourSrcA, c.colourSrcB);
  opSources(s.alphaOp, s.alphaArg1, s.alphaArg2, c.textured, c.alphaSrcA, c.alphaSrcB);

  if (c.hasDepth) {
    c.depthStage[ZMODE_INSIDE] = depthFor<ZMODE_INSIDE, true>(s.zFunc);
    c.depthStage[ZMODE_CLIP] = depthFor<ZMODE_CLIP, true>(s.zFunc);
    c.depthStage[ZMODE_CLAMP] = depthFor<ZMODE_CLAMP, true>(s.zFunc);
  } else {
    c.depthStage[ZMODE_INSIDE] = depthFor<ZMODE_INSIDE, false>(s.zFunc);
    c.depthStage[ZMODE_CLIP] = depthFor<ZMODE_CLIP, false>(s.zFunc);
    c.depthStage[ZMODE_CLAMP] = depthFor<ZMODE_CLAMP, false>(s.zFunc);
  }

  int32_t mode = SAMPLE_LOD;
  if (c.textured) {
    const bool mips = s.mipFilter != RASTER_MIPFILTER_NONE && c.levelCount > 1;
    if (!mips && s.minFilter == s.magFilter) mode = s.minFilter == RASTER_FILTER_LINEAR ? SAMPLE_LINEAR : SAMPLE_POINT;
  }
  c.shadeStage = shadeFor(c.textured, c.texFormat, mode);

  int32_t blend = BLEND_NONE;
  if (s.blendEnable) {
    if (s.srcBlend == RASTER_BLEND_ONE && s.destBlend == RASTER_BLEND_ZERO) blend = BLEND_NONE;
    else if (s.srcBlend == RASTER_BLEND_ONE && s.destBlend == RASTER_BLEND_ONE) blend = BLEND_ADD;
    else if (s.srcBlend == RASTER_BLEND_SRCALPHA && s.destBlend == RASTER_BLEND_INVSRCALPHA) blend = BLEND_ALPHA;
    else blend = BLEND_GENERIC;
  }
  c.storeStage = storeFor(c.target.format, blend);
}

void setupTriangle(const DrawCommand& cmd, uint32_t cmdIndex, const RASTER_VERTEX& v0, const RASTER_VERTEX& v1,
                   const RASTER_VERTEX& v2, uint32_t flatColour, bool noClip, std::vector<TriSetup>& out) {
  if (!finiteVertex(v0) || !finiteVertex(v1) || !finiteVertex(v2)) return;
  const Rect& sc = cmd.scissor;
  const double minX = std::min({v0.x, v1.x, v2.x}), maxX = std::max({v0.x, v1.x, v2.x});
  const double minY = std::min({v0.y, v1.y, v2.y}), maxY = std::max({v0.y, v1.y, v2.y});
  if (maxX < sc.left - 1 || minX > sc.right + 1 || maxY < sc.top - 1 || minY > sc.bottom + 1) return;
  const double zs[3] = {v0.z, v1.z, v2.z};
  if (!noClip && ((zs[0] < 0 && zs[1] < 0 && zs[2] < 0) || (zs[0] > 1 && zs[1] > 1 && zs[2] > 1))) return;
  const int32_t zMode = zModeOf(zs, 3, noClip);

  ClipVertex poly[2][9];
  poly[0][0] = toClipVertex(v0);
  poly[0][1] = toClipVertex(v1);
  poly[0][2] = toClipVertex(v2);
  int n = 3, cur = 0;
  if (minX < -kGuard || maxX > kGuard || minY < -kGuard || maxY > kGuard) {
    // Clip to the scissor widened by a pixel: the new edges lie outside it.
    const double l = sc.left - 1.0, r = sc.right + 1.0, t = sc.top - 1.0, b = sc.bottom + 1.0;
    n = clipPolygon(poly[cur], n, poly[cur ^ 1], true, l, 1.0), cur ^= 1;
    if (n >= 3) n = clipPolygon(poly[cur], n, poly[cur ^ 1], true, r, -1.0), cur ^= 1;
    if (n >= 3) n = clipPolygon(poly[cur], n, poly[cur ^ 1], false, t, 1.0), cur ^= 1;
    if (n >= 3) n = clipPolygon(poly[cur], n, poly[cur ^ 1], false, b, -1.0), cur ^= 1;
  }
  for (int i = 1; i + 1 < n; ++i)
    emitTriangle(cmd, cmdIndex, poly[cur][0], poly[cur][i], poly[cur][i + 1], flatColour, zMode, out);
}

void setupLine(const DrawCommand& cmd, uint32_t cmdIndex, const RASTER_VERTEX& v0, const RASTER_VERTEX& v1,
               uint32_t flatColour, bool noClip, std::vector<LineSetup>& out) {
  if (!finiteVertex(v0) || !finiteVertex(v1)) return;
  if (v0.x == v1.x && v0.y == v1.y) return;
  const double zs[2] = {v0.z, v1.z};
  if (!noClip && ((zs[0] < 0 && zs[1] < 0) || (zs[0] > 1 && zs[1] > 1))) return;
  LineSetup l;
  l.x0 = v0.x;
  l.y0 = v0.y;
  l.x1 = v1.x;
  l.y1 = v1.y;
  const ClipVertex a = toClipVertex(v0), b = toClipVertex(v1);
  for (int k = 0; k < A_COUNT; ++k) {
    l.a0[k] = toFloat(a.a[k]);
    l.a1[k] = toFloat(b.a[k]);
  }
  l.flatColour = flatColour;
  l.zMode = zModeOf(zs, 2, noClip);
  l.cmd = cmdIndex;
  (void)cmd;
  out.push_back(l);
}

// ---------------------------------------------------------------- walker

namespace {

void drawSpan(const DrawCommand& c, int32_t zMode, int32_t y, int32_t x0, int32_t count, const SpanAttrs& at,
              uint32_t flat) {
  const int32_t bpp = raster_BytesPerPixel(c.target.format);
  uint8_t* row = c.target.pixels + int64_t(y) * c.target.pitch + int64_t(x0) * bpp;
  float* drow = c.hasDepth ? c.depth.values + int64_t(y) * c.depth.pitch + x0 : nullptr;
  const DepthFn depth = c.depthStage[zMode];
  Chunk ch;
  for (int32_t off = 0; off < count; off += kChunk) {
    ch.n = std::min(kChunk, count - off);
    if (depth(c, drow, at, off, ch) == 0) continue;
    c.shadeStage(c, at, off, flat, ch);
    if (c.alphaTestOn) {
      for (int32_t i = 0; i < ch.n; ++i)
        if (ch.mask[i] && !compareRuntime(c.state.alphaFunc, ch.colour[i] >> 24, c.state.alphaRef)) ch.mask[i] = 0;
    }
    if (c.zWriteOn) {
      for (int32_t i = 0; i < ch.n; ++i)
        if (ch.mask[i]) drow[off + i] = ch.z[i];
    }
    c.storeStage(c, row + int64_t(off) * bpp, ch);
  }
}

void drawTriangleRow(const DrawCommand& c, const TriSetup& t, int32_t y) {
  const int64_t Yc = int64_t(y) * kSubOne + kSubOne / 2;
  int64_t lo = t.xmin, hi = t.xmax;
  for (int e = 0; e < 3; ++e) {
    const int64_t A = t.edgeA[e];
    const int64_t K = A * (kSubOne / 2) + t.edgeB[e] * Yc + t.edgeC[e];
    const int64_t S = A * kSubOne;
    if (S > 0) lo = std::max(lo, ceilDiv(-K, S));
    else if (S < 0) hi = std::min(hi, floorDiv(K, -S) + 1);
    else if (K < 0) return;
  }
  if (lo >= hi) return;
  SpanAttrs at;
  const double fx = double(lo) + 0.5 - t.refX, fy = double(y) + 0.5 - t.refY;
  for (int k = 0; k < A_COUNT; ++k) {
    at.v[k] = toFloat(double(t.base[k]) + double(t.ddx[k]) * fx + double(t.ddy[k]) * fy);
    at.dx[k] = t.ddx[k];
    at.dy[k] = t.ddy[k];
  }
  drawSpan(c, t.zMode, y, int32_t(lo), int32_t(hi - lo), at, t.flatColour);
}

void drawLine(const DrawCommand& c, const LineSetup& l, uint32_t threadIndex, uint32_t threadCount) {
  const double dx = l.x1 - l.x0, dy = l.y1 - l.y0;
  const bool xMajor = std::fabs(dx) >= std::fabs(dy);
  const double m0 = xMajor ? l.x0 : l.y0, m1 = xMajor ? l.x1 : l.y1;
  const double n0 = xMajor ? l.y0 : l.x0, n1 = xMajor ? l.y1 : l.x1;
  // Pixel centres k + 0.5 from the first end up to, not including, the last.
  double kA, kB;
  if (m1 > m0) {
    kA = std::ceil(m0 - 0.5);
    kB = std::ceil(m1 - 0.5);
  } else {
    kA = std::floor(m1 - 0.5) + 1.0;
    kB = std::floor(m0 - 0.5) + 1.0;
  }
  const Rect& sc = c.scissor;
  const double lo = xMajor ? sc.left : sc.top, hi = xMajor ? sc.right : sc.bottom;
  kA = std::max(kA, lo);
  kB = std::min(kB, hi);
  if (!(kA < kB)) return;
  SpanAttrs at;
  for (int k = 0; k < A_COUNT; ++k) at.dx[k] = at.dy[k] = 0.0f;
  for (int32_t k = int32_t(kA); k < int32_t(kB); ++k) {
    const double t = (double(k) + 0.5 - m0) / (m1 - m0);
    const double minor = std::floor(n0 + t * (n1 - n0));
    if (!(minor >= (xMajor ? sc.top : sc.left)) || !(minor < (xMajor ? sc.bottom : sc.right))) continue;
    const int32_t px = xMajor ? k : int32_t(minor), py = xMajor ? int32_t(minor) : k;
    if (!rowInBand(py, threadIndex, threadCount)) continue;
    for (int a = 0; a < A_COUNT; ++a) at.v[a] = toFloat(double(l.a0[a]) + t * (double(l.a1[a]) - double(l.a0[a])));
    drawSpan(c, l.zMode, py, px, 1, at, l.flatColour);
  }
}

void fillRows(const DrawCommand& c, uint32_t threadIndex, uint32_t threadCount) {
  const Rect& r = c.scissor;
  for (int32_t y = r.top; y < r.bottom; ++y) {
    if (!rowInBand(y, threadIndex, threadCount)) continue;
    if (c.kind == CMD_CLEARDEPTH) {
      float* d = c.depth.values + int64_t(y) * c.depth.pitch;
      std::fill(d + r.left, d + r.right, c.clearValue);
      continue;
    }
    uint8_t* p = c.target.pixels + int64_t(y) * c.target.pitch;
    switch (raster_BytesPerPixel(c.target.format)) {
      case 1: std::memset(p + r.left, int(c.fillValue & 0xFF), size_t(r.right - r.left)); break;
      case 2: {
        const uint16_t v = uint16_t(c.fillValue);
        for (int32_t x = r.left; x < r.right; ++x) std::memcpy(p + int64_t(x) * 2, &v, 2);
        break;
      }
      default:
        for (int32_t x = r.left; x < r.right; ++x) std::memcpy(p + int64_t(x) * 4, &c.fillValue, 4);
        break;
    }
  }
}

}  // namespace

void runBand(const std::vector<DrawCommand>& cmds, const std::vector<TriSetup>& tris,
             const std::vector<LineSetup>& lines, uint32_t threadIndex, uint32_t threadCount) {
  const int32_t n = int32_t(threadCount), idx = int32_t(threadIndex);
  for (const DrawCommand& c : cmds) {
    if (c.kind != CMD_DRAW) {
      fillRows(c, threadIndex, threadCount);
      continue;
    }
    for (uint32_t i = c.firstTri; i < c.endTri; ++i) {
      const TriSetup& t = tris[i];
      // First row chunk of this thread at or after the triangle's top.
      int32_t chunk = t.ymin / kBandRows;
      chunk += (idx - chunk % n + n) % n;
      for (int32_t y0 = chunk * kBandRows; y0 < t.ymax; y0 += n * kBandRows) {
        const int32_t yEnd = std::min(y0 + kBandRows, t.ymax);
        for (int32_t y = std::max(y0, t.ymin); y < yEnd; ++y) drawTriangleRow(c, t, y);
      }
    }
    for (uint32_t i = c.firstLine; i < c.endLine; ++i) drawLine(c, lines[i], threadIndex, threadCount);
  }
}

}  // namespace raster

uint32_t raster_PackColour(RASTER_FORMAT format, uint32_t c) {
  uint8_t b[4] = {0, 0, 0, 0};
  switch (format) {
    case RASTER_FORMAT_RGB565: raster::Fmt<RASTER_FORMAT_RGB565>::store(b, c); break;
    case RASTER_FORMAT_XRGB1555: raster::Fmt<RASTER_FORMAT_XRGB1555>::store(b, c); break;
    case RASTER_FORMAT_ARGB1555: raster::Fmt<RASTER_FORMAT_ARGB1555>::store(b, c); break;
    case RASTER_FORMAT_ARGB4444: raster::Fmt<RASTER_FORMAT_ARGB4444>::store(b, c); break;
    case RASTER_FORMAT_XRGB8888: raster::Fmt<RASTER_FORMAT_XRGB8888>::store(b, c); break;
    case RASTER_FORMAT_ARGB8888: raster::Fmt<RASTER_FORMAT_ARGB8888>::store(b, c); break;
    default: return 0;
  }
  return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}

uint32_t raster_UnpackColour(RASTER_FORMAT format, uint32_t raw, const uint32_t* palette) {
  const uint8_t b[4] = {uint8_t(raw), uint8_t(raw >> 8), uint8_t(raw >> 16), uint8_t(raw >> 24)};
  switch (format) {
    case RASTER_FORMAT_RGB565: return raster::Fmt<RASTER_FORMAT_RGB565>::load(b, nullptr);
    case RASTER_FORMAT_XRGB1555: return raster::Fmt<RASTER_FORMAT_XRGB1555>::load(b, nullptr);
    case RASTER_FORMAT_ARGB1555: return raster::Fmt<RASTER_FORMAT_ARGB1555>::load(b, nullptr);
    case RASTER_FORMAT_ARGB4444: return raster::Fmt<RASTER_FORMAT_ARGB4444>::load(b, nullptr);
    case RASTER_FORMAT_XRGB8888: return raster::Fmt<RASTER_FORMAT_XRGB8888>::load(b, nullptr);
    case RASTER_FORMAT_ARGB8888: return raster::Fmt<RASTER_FORMAT_ARGB8888>::load(b, nullptr);
    case RASTER_FORMAT_PAL8: return palette ? palette[b[0]] : 0;
    default: return 0;
  }
}
