// The rasteriser's pixel stages eight pixels at a time with AVX2, chosen at
// run time when the processor has it. Every stage computes exactly what its
// four-wide SSE2 twin in RasterStages.h computes, lane by lane: the same
// float operations in the same order (no fused multiply-add), the same
// integer arithmetic. AVX2's 256-bit byte and word operations work within
// each 128-bit half, so the four-wide packing and blending steps carry over
// to eight pixels unchanged, pixels 0-3 in the low half and 4-7 in the
// high one. Pixels that the wide path does not take (a group spread over
// several mip levels or filters, a wrapping side that is not a power of
// two, blended stores) go through the four-wide stages, half a group at a
// time.
//
// Only the functions marked RASTER_AVX2 use the wider instructions; the
// rest of this file, the library templates included, is built for the
// baseline, so nothing here can run AVX2 code on a processor without it.
#include <immintrin.h>

#include "Host/Display/Raster/RasterStages.h"

// The attribute enables AVX2 for one function while the file is built for the baseline. It names
// avx2 alone: adding fma would let the compiler fuse the separate multiplies and adds below, and a
// fused pair rounds once instead of twice, so results could differ from the SSE2 stages in the
// last bit.
#define RASTER_AVX2 __attribute__((target("avx2")))
// These helpers pass 256-bit values in and out, so they are forced inline. The caller must carry
// the avx2 target itself, as the compiler refuses to inline one of them into a baseline function.
#define RASTER_AVX2_INLINE inline __attribute__((always_inline, target("avx2")))

namespace raster {
namespace {

// The halves follow pixel order, pixels 0-3 low and 4-7 high, which is how a group is handed to
// the four-wide stages; join puts their two results back in the same order.
RASTER_AVX2_INLINE __m128i lowHalf(__m256i v) { return _mm256_castsi256_si128(v); }
RASTER_AVX2_INLINE __m128i highHalf(__m256i v) { return _mm256_extracti128_si256(v, 1); }
RASTER_AVX2_INLINE __m128 lowHalf(__m256 v) { return _mm256_castps256_ps128(v); }
RASTER_AVX2_INLINE __m128 highHalf(__m256 v) { return _mm256_extractf128_ps(v, 1); }
RASTER_AVX2_INLINE __m256i join(__m128i lo, __m128i hi) {
  // The cast leaves the upper 128 bits undefined and the insert then fills them, so no undefined
  // bits reach the result.
  return _mm256_inserti128_si256(_mm256_castsi128_si256(lo), hi, 1);
}

// Eight 0/1 mask bytes as eight all-ones (live) or zero int32 lanes.
RASTER_AVX2_INLINE __m256i liveLanes32(const uint8_t* mask) {
  // Eight bytes are read whatever the length of the chunk, so the mask array has to extend to mask
  // + 8.
  const __m256i bytes = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(mask)));
  return _mm256_cmpgt_epi32(bytes, _mm256_setzero_si256());
}

// ---------------------------------------------------------------- sampler

template <int F>
RASTER_AVX2_INLINE __m256i widen8(__m256i v) {
  const __m256i c31 = _mm256_set1_epi32(31);
  if constexpr (F == RASTER_FORMAT_RGB565) {
    const __m256i r = _mm256_and_si256(_mm256_srli_epi32(v, 11), c31);
    const __m256i g = _mm256_and_si256(_mm256_srli_epi32(v, 5), _mm256_set1_epi32(63));
    const __m256i b = _mm256_and_si256(v, c31);
    // A narrow channel is widened by repeating its top bits below it, so 0 stays 0 and the largest
    // value becomes 255: red 31 gives 248 | 7 = 255, red 16 gives 128 | 4 = 132.
    const __m256i r8 = _mm256_or_si256(_mm256_slli_epi32(r, 3), _mm256_srli_epi32(r, 2));
    const __m256i g8 = _mm256_or_si256(_mm256_slli_epi32(g, 2), _mm256_srli_epi32(g, 4));
    const __m256i b8 = _mm256_or_si256(_mm256_slli_epi32(b, 3), _mm256_srli_epi32(b, 2));
    return _mm256_or_si256(_mm256_or_si256(_mm256_set1_epi32(int32_t(0xFF000000u)), _mm256_slli_epi32(r8, 16)),
                           _mm256_or_si256(_mm256_slli_epi32(g8, 8), b8));
  } else if constexpr (F == RASTER_FORMAT_XRGB1555 || F == RASTER_FORMAT_ARGB1555) {
    const __m256i r = _mm256_and_si256(_mm256_srli_epi32(v, 10), c31);
    const __m256i g = _mm256_and_si256(_mm256_srli_epi32(v, 5), c31);
    const __m256i b = _mm256_and_si256(v, c31);
    const __m256i r8 = _mm256_or_si256(_mm256_slli_epi32(r, 3), _mm256_srli_epi32(r, 2));
    const __m256i g8 = _mm256_or_si256(_mm256_slli_epi32(g, 3), _mm256_srli_epi32(g, 2));
    const __m256i b8 = _mm256_or_si256(_mm256_slli_epi32(b, 3), _mm256_srli_epi32(b, 2));
    __m256i a = _mm256_set1_epi32(int32_t(0xFF000000u));
    // Bit 15 is moved to the sign position and smeared by the arithmetic shift, then cut to the
    // alpha byte: texel 0x8000 gets alpha 255, texel 0x7FFF alpha 0.
    if constexpr (F == RASTER_FORMAT_ARGB1555) a = _mm256_and_si256(_mm256_srai_epi32(_mm256_slli_epi32(v, 16), 31), a);
    return _mm256_or_si256(_mm256_or_si256(a, _mm256_slli_epi32(r8, 16)), _mm256_or_si256(_mm256_slli_epi32(g8, 8), b8));
  } else if constexpr (F == RASTER_FORMAT_ARGB4444) {
    const __m256i n = _mm256_set1_epi32(0x0F);
    const __m256i a = _mm256_and_si256(_mm256_srli_epi32(v, 12), n), r = _mm256_and_si256(_mm256_srli_epi32(v, 8), n);
    const __m256i g = _mm256_and_si256(_mm256_srli_epi32(v, 4), n), b = _mm256_and_si256(v, n);
    // Repeating the four bits is a multiplication by 17, so 0xA becomes 0xAA and 0xF becomes 0xFF.
    const __m256i a8 = _mm256_or_si256(_mm256_slli_epi32(a, 4), a), r8 = _mm256_or_si256(_mm256_slli_epi32(r, 4), r);
    const __m256i g8 = _mm256_or_si256(_mm256_slli_epi32(g, 4), g), b8 = _mm256_or_si256(_mm256_slli_epi32(b, 4), b);
    return _mm256_or_si256(_mm256_or_si256(_mm256_slli_epi32(a8, 24), _mm256_slli_epi32(r8, 16)),
                           _mm256_or_si256(_mm256_slli_epi32(g8, 8), b8));
  } else if constexpr (F == RASTER_FORMAT_XRGB8888) {
    // Full alpha is forced here, so whatever the texture holds in the top byte cannot reach the
    // blend.
    return _mm256_or_si256(v, _mm256_set1_epi32(int32_t(0xFF000000u)));
  } else {
    // The remaining formats pass through unchanged, so the raw fetch has to deliver them as
    // 0xAARRGGBB already.
    return v;
  }
}

// Two 5-6-5 texels in each 32-bit lane (the left one in the low half) as
// the eight left and the eight right texels in 0xAARRGGBB, each channel
// widened as widen8 widens it, both texels of a lane at once in 16-bit
// lanes.
RASTER_AVX2_INLINE void widenPairs565(__m256i v, __m256i& left, __m256i& right) {
  // The 16-bit shift brings zeros into each texel on its own, so red needs no mask; green and blue
  // still have other channels above them.
  const __m256i r = _mm256_srli_epi16(v, 11);
  const __m256i g = _mm256_and_si256(_mm256_srli_epi16(v, 5), _mm256_set1_epi16(63));
  const __m256i b = _mm256_and_si256(v, _mm256_set1_epi16(31));
  const __m256i r8 = _mm256_or_si256(_mm256_slli_epi16(r, 3), _mm256_srli_epi16(r, 2));
  const __m256i g8 = _mm256_or_si256(_mm256_slli_epi16(g, 2), _mm256_srli_epi16(g, 4));
  const __m256i b8 = _mm256_or_si256(_mm256_slli_epi16(b, 3), _mm256_srli_epi16(b, 2));
  const __m256i bg = _mm256_or_si256(b8, _mm256_slli_epi16(g8, 8));                    // B | G << 8
  const __m256i ra = _mm256_or_si256(r8, _mm256_set1_epi16(int16_t(0xFF00)));          // R | A << 8
  // The left pixel takes the low words of bg and ra, the right one the high words. A lane of
  // 0xF800001F holds blue on the left and red on the right, and gives left = 0xFF0000FF and right
  // = 0xFFFF0000.
  left = _mm256_or_si256(_mm256_and_si256(bg, _mm256_set1_epi32(0xFFFF)), _mm256_slli_epi32(ra, 16));
  right = _mm256_or_si256(_mm256_srli_epi32(bg, 16), _mm256_and_si256(ra, _mm256_set1_epi32(int32_t(0xFFFF0000u))));
}

// Eight pixels with each channel in a 16-bit lane: lo holds pixels 0-1 and
// 4-5 as unpacklo_epi8 against zero gives them, hi pixels 2-3 and 6-7. A
// chain of blends keeps its values (at most 255) in this form, so that
// each blend does not pack its result and unpack it again. lerpWide is
// lerp4 on eight pixels, the weights spread by spread8; its values stay
// below 256, so packing and unpacking them again changes nothing.
struct Wide16 {
  __m256i lo, hi;
};
RASTER_AVX2_INLINE Wide16 unpackWide(__m256i x) {
  return Wide16{_mm256_unpacklo_epi8(x, _mm256_setzero_si256()), _mm256_unpackhi_epi8(x, _mm256_setzero_si256())};
}
// The pack works within each 128-bit half just as the unpack does, so it restores pixel order 0-7
// without a permute across the halves.
RASTER_AVX2_INLINE __m256i packWide(const Wide16& w) { return _mm256_packus_epi16(w.lo, w.hi); }
RASTER_AVX2_INLINE Wide16 lerpWide(const Wide16& a, const Wide16& b, __m256i flo, __m256i fhi) {
  // Weights are out of 256, so the sum is at most 255 * 256 = 65280 and fits an unsigned word; the
  // shift must be the logical one because the top bit may be set. With a = 100, b = 200 and a
  // weight of 64: (100 * 192 + 200 * 64) >> 8 = 125.
  const __m256i w256 = _mm256_set1_epi16(256);
  return Wide16{_mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(a.lo, _mm256_sub_epi16(w256, flo)),
                                                   _mm256_mullo_epi16(b.lo, flo)),
                                  8),
                _mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(a.hi, _mm256_sub_epi16(w256, fhi)),
                                                   _mm256_mullo_epi16(b.hi, fhi)),
                                  8)};
}

// Repeats each of eight 32-bit weights over the four channels of its pixel, in the layout of
// Wide16: lo gets f0 and f1 four times each in the low half and f4 and f5 in the high half, hi
// gets f2, f3, f6 and f7. The pack saturates to signed words; the callers here pass 0 to 255.
RASTER_AVX2_INLINE void spread8(__m256i f, __m256i& lo, __m256i& hi) {
  const __m256i f16 = _mm256_packs_epi32(f, f);
  const __m256i pairs = _mm256_unpacklo_epi16(f16, f16);
  lo = _mm256_unpacklo_epi32(pairs, pairs);
  hi = _mm256_unpackhi_epi32(pairs, pairs);
}

// Turns texel coordinates into fixed point with eight fraction bits, rounded towards minus
// infinity, so that a later shift by 8 gives the texel and the low byte the blend weight.
RASTER_AVX2_INLINE __m256i fixed8(__m256 c) {
  // The limit keeps the scaled value within 2^30, inside int32; the conversion would otherwise
  // give 0x80000000 for a large coordinate. The operand order matters: max returns its second
  // operand for a NaN, so a NaN becomes the lower limit.
  c = _mm256_max_ps(c, _mm256_set1_ps(-4194304.0f));
  c = _mm256_min_ps(c, _mm256_set1_ps(4194304.0f));
  c = _mm256_mul_ps(c, _mm256_set1_ps(256.0f));
  const __m256i i = _mm256_cvttps_epi32(c);
  // The conversion truncates towards zero, so negative fractions need one taken off. The compare
  // yields -1 where that happened: -76.8 truncates to -76, is less than it, and ends as -77.
  return _mm256_add_epi32(i, _mm256_castps_si256(_mm256_cmp_ps(c, _mm256_cvtepi32_ps(i), _CMP_LT_OQ)));
}

// Brings texel indices into the level in place, by clamping or by a power-of-two mask. A false
// result means that a negative mask rules the wide path out and i is unchanged; the caller must
// then use the four-wide sampler.
RASTER_AVX2_INLINE bool wrap8(__m256i& i, int32_t size, int32_t mask, bool clamp) {
  if (clamp) {
    const __m256i hi = _mm256_set1_epi32(size - 1);
    i = _mm256_min_epi32(_mm256_max_epi32(i, _mm256_setzero_si256()), hi);
    return true;
  }
  if (mask < 0) return false;
  // The mask also wraps negative indices correctly in two's complement: with a side of 8, -1 & 7 =
  // 7.
  i = _mm256_and_si256(i, _mm256_set1_epi32(mask));
  return true;
}

template <int F>
RASTER_AVX2_INLINE __m256i offsets8(const Level& l, __m256i x, __m256i y) {
  // The pitch counts bytes, so the row needs no scaling while x is shifted by the texel size. The
  // indices must have been through wrap8 first, since nothing here checks them against the level.
  return _mm256_add_epi32(_mm256_mullo_epi32(y, _mm256_set1_epi32(l.pitch)),
                          _mm256_slli_epi32(x, Fmt<F>::kBytes == 4 ? 2 : Fmt<F>::kBytes == 2 ? 1 : 0));
}

// The raw texels at eight byte offsets of a level.
template <int F>
RASTER_AVX2_INLINE __m256i fetch8(const Level& l, __m256i offsets) {
  alignas(32) int32_t o[8];
  _mm256_store_si256(reinterpret_cast<__m256i*>(o), offsets);
  // Single reads rather than a gather: a gather would take four bytes at each offset, even for
  // one- and two-byte texels, and could run past the end of the level.
  return _mm256_setr_epi32(int32_t(rawAt<F>(l, o[0])), int32_t(rawAt<F>(l, o[1])), int32_t(rawAt<F>(l, o[2])),
                           int32_t(rawAt<F>(l, o[3])), int32_t(rawAt<F>(l, o[4])), int32_t(rawAt<F>(l, o[5])),
                           int32_t(rawAt<F>(l, o[6])), int32_t(rawAt<F>(l, o[7])));
}

// Four bytes at each of eight byte offsets of a level.
RASTER_AVX2_INLINE __m256i fetchPairs8(const Level& l, __m256i offsets) {
  alignas(32) int32_t o[8];
  _mm256_store_si256(reinterpret_cast<__m256i*>(o), offsets);
  uint32_t v[8];
  // The copy allows any alignment: a pair of 16-bit texels that starts at an odd x lies two bytes
  // off a four-byte boundary. The four bytes must all belong to the row, which linearWide8
  // establishes before it calls this.
  for (int k = 0; k < 8; ++k) std::memcpy(&v[k], l.pixels + o[k], 4);
  return _mm256_setr_epi32(int32_t(v[0]), int32_t(v[1]), int32_t(v[2]), int32_t(v[3]), int32_t(v[4]),
                           int32_t(v[5]), int32_t(v[6]), int32_t(v[7]));
}

// Eight bytes at each of eight byte offsets of a level, split into the
// first four bytes of each (lo) and the second four (hi), lane by lane.
RASTER_AVX2_INLINE void fetchQuads8(const Level& l, __m256i offsets, __m256i& lo, __m256i& hi) {
  alignas(32) int32_t o[8];
  _mm256_store_si256(reinterpret_cast<__m256i*>(o), offsets);
  int64_t v[8];
  for (int k = 0; k < 8; ++k) std::memcpy(&v[k], l.pixels + o[k], 8);
  // Each 64-bit value fills two neighbouring lanes, its first four bytes in the even one. The
  // permute gathers the even lanes in the low half and the odd ones in the high half; 0x20 then
  // joins the two low halves and 0x31 the two high ones, which keeps pixel order.
  const __m256i even = _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7);
  const __m256i p0 = _mm256_permutevar8x32_epi32(_mm256_setr_epi64x(v[0], v[1], v[2], v[3]), even);
  const __m256i p1 = _mm256_permutevar8x32_epi32(_mm256_setr_epi64x(v[4], v[5], v[6], v[7]), even);
  lo = _mm256_permute2x128_si256(p0, p1, 0x20);
  hi = _mm256_permute2x128_si256(p0, p1, 0x31);
}

// linear4 on eight pixels of one level, in 16-bit lanes.
template <int F>
RASTER_AVX2_INLINE Wide16 linearWide8(const Level& l, __m256i sx, __m256i sy, bool cu, bool cv) {
  // The arithmetic shift rounds down, which agrees with the low byte used as the weight: sx = -77
  // gives texel -1 and weight 179, and -256 + 179 = -77.
  __m256i x0 = _mm256_srai_epi32(sx, 8), y0 = _mm256_srai_epi32(sy, 8);
  const __m256i one = _mm256_set1_epi32(1);
  __m256i x1 = _mm256_add_epi32(x0, one), y1 = _mm256_add_epi32(y0, one);
  // The chain stops at the first side that cannot be masked, when some of the indices may already
  // have been wrapped. The fallback therefore starts again from sx and sy, which are untouched.
  if (!wrap8(x0, l.width, l.wrapMaskU, cu) || !wrap8(x1, l.width, l.wrapMaskU, cu) ||
      !wrap8(y0, l.height, l.wrapMaskV, cv) || !wrap8(y1, l.height, l.wrapMaskV, cv))
    return unpackWide(
        join(linear4<F>(l, lowHalf(sx), lowHalf(sy), cu, cv), linear4<F>(l, highHalf(sx), highHalf(sy), cu, cv)));
  // The four neighbours: a and b are left and right in the upper row, c and d left and right in
  // the lower one.
  __m256i a, b, c, d;
  // Texels whose right neighbour is the next texel of the row (no wrap or
  // clamp between them): one read takes both, four bytes for 16-bit ones.
  if (Fmt<F>::kBytes == 2 &&
      _mm256_movemask_epi8(_mm256_cmpeq_epi32(x1, _mm256_add_epi32(x0, one))) == -1) {
    const __m256i top = fetchPairs8(l, offsets8<F>(l, x0, y0)), bottom = fetchPairs8(l, offsets8<F>(l, x0, y1));
    if constexpr (F == RASTER_FORMAT_RGB565) {
      widenPairs565(top, a, b);
      widenPairs565(bottom, c, d);
    } else {
      // The texel at the lower address is the low word of the little-endian read, so the low word
      // is the left texel and the high word the right one.
      const __m256i low = _mm256_set1_epi32(0xFFFF);
      a = widen8<F>(_mm256_and_si256(top, low));
      b = widen8<F>(_mm256_srli_epi32(top, 16));
      c = widen8<F>(_mm256_and_si256(bottom, low));
      d = widen8<F>(_mm256_srli_epi32(bottom, 16));
    }
  } else if (Fmt<F>::kBytes == 4 &&
             _mm256_movemask_epi8(_mm256_cmpeq_epi32(x1, _mm256_add_epi32(x0, one))) == -1) {
    // The same for 32-bit texels, eight bytes at a time.
    fetchQuads8(l, offsets8<F>(l, x0, y0), a, b);
    fetchQuads8(l, offsets8<F>(l, x0, y1), c, d);
    a = widen8<F>(a), b = widen8<F>(b), c = widen8<F>(c), d = widen8<F>(d);
  } else {
    // One lane at an edge sends all eight through this path. With a side of 8, x0 = 7 has x1 = 0
    // when wrapping and x1 = 7 when clamping, so the right texel is not the next one in memory.
    // One-byte texels also come here.
    a = widen8<F>(fetch8<F>(l, offsets8<F>(l, x0, y0)));
    b = widen8<F>(fetch8<F>(l, offsets8<F>(l, x1, y0)));
    c = widen8<F>(fetch8<F>(l, offsets8<F>(l, x0, y1)));
    d = widen8<F>(fetch8<F>(l, offsets8<F>(l, x1, y1)));
  }
  const __m256i m255 = _mm256_set1_epi32(255);
  __m256i xlo, xhi, ylo, yhi;
  spread8(_mm256_and_si256(sx, m255), xlo, xhi);
  spread8(_mm256_and_si256(sy, m255), ylo, yhi);
  // Rows are blended across first and then with each other. Each blend drops its fraction, so
  // another order could give values one off from the four-wide sampler.
  return lerpWide(lerpWide(unpackWide(a), unpackWide(b), xlo, xhi), lerpWide(unpackWide(c), unpackWide(d), xlo, xhi),
                  ylo, yhi);
}

// linear4 on eight pixels of one level.
template <int F>
RASTER_AVX2_INLINE __m256i linear8(const Level& l, __m256i sx, __m256i sy, bool cu, bool cv) {
  return packWide(linearWide8<F>(l, sx, sy, cu, cv));
}

// nearest4 on eight pixels of one level.
template <int F>
RASTER_AVX2_INLINE __m256i nearest8(const Level& l, __m256i sx, __m256i sy, bool cu, bool cv) {
  // Dropping the fraction picks the texel that contains the coordinate: 3.99 still takes texel 3.
  __m256i x = _mm256_srai_epi32(sx, 8), y = _mm256_srai_epi32(sy, 8);
  if (!wrap8(x, l.width, l.wrapMaskU, cu) || !wrap8(y, l.height, l.wrapMaskV, cv))
    return join(nearest4<F>(l, lowHalf(sx), lowHalf(sy), cu, cv), nearest4<F>(l, highHalf(sx), highHalf(sy), cu, cv));
  return widen8<F>(fetch8<F>(l, offsets8<F>(l, x, y)));
}

// Approximates log2 from the bits of the float: the exponent, plus the mantissa fraction taken as
// a straight line between powers of two. It is exact at powers of two; 6 = 4 * 1.5 gives 2 + 0.5 =
// 2.5 where the true value is about 2.585. Zero gives -127 instead of minus infinity, and the sign
// bit is ignored.
RASTER_AVX2_INLINE __m256 fastLog2x8(__m256 x) {
  const __m256i bits = _mm256_castps_si256(x);
  const __m256 e = _mm256_cvtepi32_ps(_mm256_sub_epi32(
      _mm256_and_si256(_mm256_srli_epi32(bits, 23), _mm256_set1_epi32(255)), _mm256_set1_epi32(127)));
  const __m256 m = _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_and_si256(bits, _mm256_set1_epi32(0x7FFFFF))),
                                 _mm256_set1_ps(1.0f / 8388608.0f));
  return _mm256_add_ps(e, m);
}

// One level's eight samples for sampleLod8, half a texel lower when linear.
template <int F>
RASTER_AVX2_INLINE Wide16 sampleLevel8(const Level& l, __m256 u, __m256 v, __m256 b, bool linear, bool cu, bool cv) {
  // Texel centres lie at half coordinates. With b = 0.5 a sample at 3.5, the centre of texel 3,
  // becomes 3.0 and takes that texel alone; without the shift it would be an even mix of texels 3
  // and 4.
  const __m256 ub = _mm256_sub_ps(_mm256_mul_ps(u, _mm256_set1_ps(l.fwidth)), b);
  const __m256 vb = _mm256_sub_ps(_mm256_mul_ps(v, _mm256_set1_ps(l.fheight)), b);
  return linear ? linearWide8<F>(l, fixed8(ub), fixed8(vb), cu, cv)
                : unpackWide(nearest8<F>(l, fixed8(ub), fixed8(vb), cu, cv));
}

// sampleLod4 on eight pixels: when all eight take one level and one filter,
// eight at a time; else each half through sampleLod4.
template <int F>
RASTER_AVX2_INLINE __m256i sampleLod8(const DrawCommand& c, __m256 u, __m256 v, __m256 lod) {
  const RASTER_STATE& s = c.state;
  const bool cu = s.addressU == RASTER_ADDRESS_CLAMP, cv = s.addressV == RASTER_ADDRESS_CLAMP;
  const bool mips = s.mipFilter != RASTER_MIPFILTER_NONE && c.levelCount > 1;
  const int32_t lastLevel = int32_t(c.levelCount) - 1;
  const __m256 zero = _mm256_setzero_ps(), last = _mm256_set1_ps(float(lastLevel));
  // The compare is false for zero and for NaN, so such pixels count as magnified and use level 0
  // with the magnification filter.
  const __m256 minifies = _mm256_cmp_ps(lod, zero, _CMP_GT_OQ);
  __m256i lv8 = _mm256_setzero_si256(), f8 = _mm256_setzero_si256();
  if (mips && s.mipFilter == RASTER_MIPFILTER_POINT) {
    // Adding a half before truncation rounds to the nearest level: lod 1.4 takes level 1 and 1.6
    // level 2. The limits keep the index within the levels of the draw.
    lv8 = _mm256_cvttps_epi32(_mm256_min_ps(_mm256_max_ps(_mm256_add_ps(lod, _mm256_set1_ps(0.5f)), zero), last));
  } else if (mips) {
    const __m256 lc = _mm256_min_ps(_mm256_max_ps(lod, zero), last);
    lv8 = _mm256_cvttps_epi32(lc);
    // The part of the lod beyond its level becomes a weight out of 256 for the next level: lod
    // 2.25 gives level 2 and weight 64.
    f8 = _mm256_cvttps_epi32(_mm256_mul_ps(_mm256_sub_ps(lc, _mm256_cvtepi32_ps(lv8)), _mm256_set1_ps(256.0f)));
    // The last level has nothing below it to blend with, so its weight is cleared.
    f8 = _mm256_andnot_si256(_mm256_cmpeq_epi32(lv8, _mm256_set1_epi32(lastLevel)), f8);
  }
  const __m256i minI = _mm256_castps_si256(minifies);
  // Magnified pixels are forced to level 0 with no blend, whatever the mip code above gave them.
  lv8 = _mm256_and_si256(lv8, minI);
  f8 = _mm256_and_si256(f8, minI);
  const bool minLinear = s.minFilter == RASTER_FILTER_LINEAR, magLinear = s.magFilter == RASTER_FILTER_LINEAR;
  const int minBits = _mm256_movemask_ps(minifies);
  // One bit per pixel that wants the linear filter: minified pixels follow minFilter, the others
  // magFilter. Only 0 and 255 mean that the group agrees. With minBits = 0x0F, a linear minFilter
  // and a point magFilter the result is 0x0F, a mixed group.
  const int linearBits = (minLinear ? minBits : 0) | (magLinear ? ~minBits & 255 : 0);
  // Lane 0 stands for the group; the compare below confirms that the other seven lanes have the
  // same level.
  const int32_t level = _mm256_cvtsi256_si32(lv8);
  const bool oneLevel =
      _mm256_movemask_epi8(_mm256_cmpeq_epi32(lv8, _mm256_set1_epi32(level))) == -1;
  if (!oneLevel || (linearBits != 0 && linearBits != 255)) {
    alignas(32) uint32_t out[8];
    sampleLod4<F>(c, lowHalf(u), lowHalf(v), lowHalf(lod), out);
    sampleLod4<F>(c, highHalf(u), highHalf(v), highHalf(lod), out + 4);
    return _mm256_load_si256(reinterpret_cast<const __m256i*>(out));
  }
  const bool linear = linearBits != 0;
  const __m256 b = linear ? _mm256_set1_ps(0.5f) : zero;
  Wide16 result = sampleLevel8<F>(c.levels[level], u, v, b, linear, cu, cv);
  // The second level is sampled when at least one pixel has a weight. Pixels of weight 0 in such a
  // group are unharmed, since lerpWide gives them a * 256 >> 8 = a.
  if (!_mm256_testz_si256(f8, f8)) {
    __m256i flo, fhi;
    spread8(f8, flo, fhi);
    result = lerpWide(result, sampleLevel8<F>(c.levels[std::min(level + 1, lastLevel)], u, v, b, linear, cu, cv),
                      flo, fhi);
  }
  return packWide(result);
}

// ---------------------------------------------------------------- stages

template <int Cmp>
RASTER_AVX2_INLINE __m256 compare8(__m256 a, __m256 b) {
  // The predicates of the SSE compares: false for NaN except not-equal.
  if constexpr (Cmp == RASTER_CMP_NEVER) return _mm256_setzero_ps();
  if constexpr (Cmp == RASTER_CMP_LESS) return _mm256_cmp_ps(a, b, _CMP_LT_OQ);
  if constexpr (Cmp == RASTER_CMP_EQUAL) return _mm256_cmp_ps(a, b, _CMP_EQ_OQ);
  if constexpr (Cmp == RASTER_CMP_LESSEQUAL) return _mm256_cmp_ps(a, b, _CMP_LE_OQ);
  if constexpr (Cmp == RASTER_CMP_GREATER) return _mm256_cmp_ps(a, b, _CMP_GT_OQ);
  if constexpr (Cmp == RASTER_CMP_NOTEQUAL) return _mm256_cmp_ps(a, b, _CMP_NEQ_UQ);
  if constexpr (Cmp == RASTER_CMP_GREATEREQUAL) return _mm256_cmp_ps(a, b, _CMP_GE_OQ);
  // What is left is the always case: all bits set in each lane, for NaN too.
  return _mm256_castsi256_ps(_mm256_set1_epi32(-1));
}

// The depth of eight pixels of a span from pixel first on, as every depth
// stage takes it: z0 + first * dz, clipped (ok cleared where the clip drops
// a pixel) or clamped by the mode, then the bias taken off.
template <int ZM>
RASTER_AVX2_INLINE __m256 depthAt8(__m256 z0, __m256 dz, __m256 bias, int32_t first, __m256& ok) {
  const __m256 zero = _mm256_setzero_ps(), one = _mm256_set1_ps(1.0f);
  const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  // The pixel number is converted afresh for each group and multiplied by the step, not
  // accumulated, so rounding errors do not build up along the span and the depth of a pixel does
  // not depend on where its chunk began.
  const __m256 fi = _mm256_cvtepi32_ps(_mm256_add_epi32(_mm256_set1_epi32(first), lanes));
  __m256 z = _mm256_add_ps(z0, _mm256_mul_ps(fi, dz));
  ok = _mm256_castsi256_ps(_mm256_set1_epi32(-1));
  // Both compares are false for a NaN, so clipping drops such a pixel. The bounds themselves, 0
  // and 1, are kept.
  if constexpr (ZM == ZMODE_CLIP) ok = _mm256_and_ps(_mm256_cmp_ps(z, zero, _CMP_GE_OQ), _mm256_cmp_ps(z, one, _CMP_LE_OQ));
  // max returns its second operand for a NaN, so a NaN depth is clamped to 0.
  if constexpr (ZM == ZMODE_CLAMP) z = _mm256_min_ps(_mm256_max_ps(z, zero), one);
  // The bias comes off after the clip or clamp, so the result may lie slightly outside 0 to 1 and
  // is not limited again.
  return _mm256_sub_ps(z, bias);
}

// Tests one chunk of a span against the depth row without writing to it, leaving the depths in
// ch.z and one live byte per pixel in ch.mask. Without Read the row is not touched and the clip
// alone decides. off is the chunk's place in the span and indexes the row as well.
template <int Cmp, int ZM, bool Read>
RASTER_AVX2 int32_t depthStage8(const DrawCommand& c, const float* drow, const SpanAttrs& at, int32_t off, Chunk& ch) {
  const __m256 z0 = _mm256_set1_ps(at.v[A_Z]), dz = _mm256_set1_ps(at.dx[A_Z]), bias = _mm256_set1_ps(c.zBias);
  int32_t pass = 0;
  for (int32_t i = 0; i < ch.n; i += 8) {
    __m256 ok;
    const __m256 z = depthAt8<ZM>(z0, dz, bias, off + i, ok);
    const int32_t left = ch.n - i;
    if constexpr (Read) {
      __m256 d;
      if (left >= 8) {
        d = _mm256_loadu_ps(drow + off + i);
      } else {
        // A short last group is copied pixel by pixel so that nothing beyond the chunk is read
        // from the row. The zeros that fill the other lanes may pass the compare, but those lanes
        // are cut from bits below.
        alignas(32) float tmp[8] = {0, 0, 0, 0, 0, 0, 0, 0};
        for (int32_t k = 0; k < left; ++k) tmp[k] = drow[off + i + k];
        d = _mm256_load_ps(tmp);
      }
      ok = _mm256_and_ps(ok, compare8<Cmp>(z, d));
    }
    // Eight depths, and below eight mask bytes, are stored even when fewer pixels are left, so the
    // chunk's arrays need room for ch.n rounded up to a multiple of eight.
    _mm256_storeu_ps(ch.z + i, z);
    // Lanes past the end of the chunk are cleared: with three pixels left the limit is (1 << 3) -
    // 1 = 7. Their mask bytes then come out dead, and later stages can look at whole groups.
    const int bits = _mm256_movemask_ps(ok) & (left >= 8 ? 255 : (1 << left) - 1);
    std::memcpy(ch.mask + i, &kMaskBytes[bits & 15], 4);
    std::memcpy(ch.mask + i + 4, &kMaskBytes[bits >> 4], 4);
    // This adds up bit patterns, not pixels. The sum is zero exactly when no pixel passed, which
    // is all it can be used for: a single pass in lane 3 adds 8.
    pass += bits;
  }
  return pass;
}

// depthWriteStage on eight pixels: depthStage8's test, and the depth of
// the passing pixels written at once.
template <int Cmp, int ZM>
RASTER_AVX2 int32_t depthWriteStage8(const DrawCommand& c, float* drow, const SpanAttrs& at, int32_t off, Chunk& ch) {
  // Unlike depthStage8 this leaves ch.z unset, because the depths go straight to the row.
  const __m256 z0 = _mm256_set1_ps(at.v[A_Z]), dz = _mm256_set1_ps(at.dx[A_Z]), bias = _mm256_set1_ps(c.zBias);
  const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  int32_t pass = 0;
  for (int32_t i = 0; i < ch.n; i += 8) {
    __m256 ok;
    const __m256 z = depthAt8<ZM>(z0, dz, bias, off + i, ok);
    const int32_t left = ch.n - i;
    float* d = drow + off + i;
    int bits;
    if (left >= 8) {
      const __m256 old = _mm256_loadu_ps(d);
      ok = _mm256_and_ps(ok, compare8<Cmp>(z, old));
      bits = _mm256_movemask_ps(ok);
      // Failing lanes get back the value just loaded, so the whole group can be stored at once; a
      // group with no pass is left unwritten.
      if (bits) _mm256_storeu_ps(d, _mm256_blendv_ps(old, z, ok));
    } else {
      // Lane k is inside when left > k, so three remaining pixels select lanes 0-2. The masked
      // load and store do not touch memory outside those lanes, which may belong to pixels beyond
      // the span.
      const __m256i inside = _mm256_cmpgt_epi32(_mm256_set1_epi32(left), lanes);
      const __m256 old = _mm256_maskload_ps(d, inside);
      // The lanes outside load as zero and might pass the compare, so they are removed here; bits
      // gets no other trimming on this path.
      ok = _mm256_and_ps(ok, _mm256_and_ps(_mm256_castsi256_ps(inside), compare8<Cmp>(z, old)));
      bits = _mm256_movemask_ps(ok);
      if (bits) _mm256_maskstore_ps(d, inside, _mm256_blendv_ps(old, z, ok));
    }
    std::memcpy(ch.mask + i, &kMaskBytes[bits & 15], 4);
    std::memcpy(ch.mask + i + 4, &kMaskBytes[bits >> 4], 4);
    pass += bits;
  }
  return pass;
}

// Tests and writes depth for a whole span with no chunk, mask or colour, and reports the half-open
// range from the first to the last pixel that passed. Pixels inside the range may have failed. The
// compare is fixed at less-or-equal whatever zFunc says, and drow points at the span's first
// pixel, as there is no offset.
template <int ZM>
RASTER_AVX2 void depthOnlyStage8(const DrawCommand& c, float* drow, const SpanAttrs& at, int32_t count,
                                 int32_t& begin, int32_t& end) {
  int32_t first = -1, last = -1;
  const __m256 z0 = _mm256_set1_ps(at.v[A_Z]), dz = _mm256_set1_ps(at.dx[A_Z]), bias = _mm256_set1_ps(c.zBias);
  const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  for (int32_t i = 0; i < count; i += 8) {
    __m256 ok;
    const __m256 z = depthAt8<ZM>(z0, dz, bias, i, ok);
    const int32_t left = count - i;
    if (left >= 8) {
      const __m256 old = _mm256_loadu_ps(drow + i);
      ok = _mm256_and_ps(ok, _mm256_cmp_ps(z, old, _CMP_LE_OQ));
      _mm256_storeu_ps(drow + i, _mm256_blendv_ps(old, z, ok));
    } else {
      const __m256i inside = _mm256_cmpgt_epi32(_mm256_set1_epi32(left), lanes);
      const __m256 old = _mm256_maskload_ps(drow + i, inside);
      ok = _mm256_and_ps(ok, _mm256_and_ps(_mm256_castsi256_ps(inside), _mm256_cmp_ps(z, old, _CMP_LE_OQ)));
      _mm256_maskstore_ps(drow + i, inside, _mm256_blendv_ps(old, z, ok));
    }
    const int bits = _mm256_movemask_ps(ok);
    if (bits) {
      // The lowest set bit gives the first pass and the highest the last. For the group at i = 8
      // with bits 00101100, first is 8 + 2 = 10 and last 8 + 5 = 13, so end becomes 14. first is
      // set once, while last moves on with each group that passes.
      if (first < 0) first = i + __builtin_ctz(unsigned(bits));
      last = i + 31 - __builtin_clz(unsigned(bits));
    }
  }
  // With no pass both ends are 0, an empty range.
  begin = first < 0 ? 0 : first;
  end = first < 0 ? 0 : last + 1;
}

// Limits a channel to 0-255 and rounds it to the nearest integer; the limits come first so that
// adding the half cannot carry past 255. A NaN becomes 0 through the operand order of max.
RASTER_AVX2_INLINE __m256i channel8(__m256 x) {
  x = _mm256_min_ps(_mm256_max_ps(x, _mm256_setzero_ps()), _mm256_set1_ps(255.0f));
  return _mm256_cvttps_epi32(_mm256_add_ps(x, _mm256_set1_ps(0.5f)));
}

// Interleaves four sets of 32-bit channels into pixels. Within each half the packs give the bytes
// bbbb rrrr gggg aaaa; the first unpack pairs them as bgbgbgbg rararara and the second as bgra
// four times, which is 0xAARRGGBB in memory order.
RASTER_AVX2_INLINE __m256i packPixels8(__m256i b, __m256i g, __m256i r, __m256i a) {
  const __m256i x = _mm256_packus_epi16(_mm256_packs_epi32(b, r), _mm256_packs_epi32(g, a));
  const __m256i y = _mm256_unpacklo_epi8(x, _mm256_srli_si256(x, 8));
  return _mm256_unpacklo_epi16(y, _mm256_srli_si256(y, 8));
}

// Rounded division by 255 for products of two bytes, with no divide. 255 * 128 = 32640 gives t =
// 32768, and (32768 + 128) >> 8 = 128. The largest input, 65025, reaches 65407 on the way, which
// still fits an unsigned word.
RASTER_AVX2_INLINE __m256i div255x8(__m256i x) {
  const __m256i t = _mm256_add_epi16(x, _mm256_set1_epi16(128));
  return _mm256_srli_epi16(_mm256_add_epi16(t, _mm256_srli_epi16(t, 8)), 8);
}

// modulate4 on eight pixels, in 16-bit lanes.
RASTER_AVX2_INLINE Wide16 modulateWide8(__m256i a, __m256i b) {
  const Wide16 wa = unpackWide(a), wb = unpackWide(b);
  return Wide16{div255x8(_mm256_mullo_epi16(wa.lo, wb.lo)), div255x8(_mm256_mullo_epi16(wa.hi, wb.hi))};
}

// Mixes the colour with the fog by f: 255 leaves the colour as it is and 0 gives pure fog. The two
// weights add up to 255, so the sum stays within what div255x8 takes.
RASTER_AVX2_INLINE __m256i fog8(__m256i c, __m256i fog, __m256i f) {
  const __m256i nf = _mm256_sub_epi16(_mm256_set1_epi16(255), f);
  const __m256i lerped = div255x8(_mm256_add_epi16(_mm256_mullo_epi16(c, f), _mm256_mullo_epi16(fog, nf)));
  // Alpha is word 3 of each pixel, and fog must not change it, so it is taken from the unfogged
  // colour.
  const __m256i alpha = _mm256_set_epi16(-1, 0, 0, 0, -1, 0, 0, 0, -1, 0, 0, 0, -1, 0, 0, 0);
  return _mm256_or_si256(_mm256_andnot_si256(alpha, lerped), _mm256_and_si256(alpha, c));
}

// An attribute's value at the given pixels of the span, from its start value and its step per
// pixel. Multiply and add stay separate to match the four-wide arithmetic.
RASTER_AVX2_INLINE __m256 plane8(const SpanAttrs& at, int k, __m256 fi) {
  return _mm256_add_ps(_mm256_set1_ps(at.v[k]), _mm256_mul_ps(fi, _mm256_set1_ps(at.dx[k])));
}

// The channels an argument takes from the texel, the diffuse colour and
// white (source 0, 1, 2), as a mask.
RASTER_AVX2_INLINE __m256i argMask8(uint8_t colour, uint8_t alpha, uint8_t src) {
  // Colour and alpha choose their sources separately. With colour from source 0 and alpha from
  // source 1, the mask for 0 is 0x00FFFFFF and for 1 is 0xFF000000, so ORing the masked sources
  // assembles the argument without a branch per pixel.
  return _mm256_set1_epi32(int32_t((colour == src ? 0x00FFFFFFu : 0u) | (alpha == src ? 0xFF000000u : 0u)));
}

// Computes the colours of a chunk from the mask that the depth stage left: interpolate, sample the
// texture, combine two arguments, then fog. F is -1 for an untextured draw, where the texel counts
// as white. Dead pixels in a group with a live one are shaded too, so the mask still has to be
// applied when storing.
template <int F, int Mode>
RASTER_AVX2 void shadeStage8(const DrawCommand& c, const SpanAttrs& at, int32_t off, uint32_t flat, Chunk& ch) {
  const RASTER_STATE& s = c.state;
  const bool cu = s.addressU == RASTER_ADDRESS_CLAMP, cv = s.addressV == RASTER_ADDRESS_CLAMP;
  const bool gouraud = c.gouraud, fog = s.fogEnable;
  const __m256i zero = _mm256_setzero_si256();
  const __m256i fog16 = _mm256_unpacklo_epi8(_mm256_set1_epi32(int32_t(s.fogColour)), zero);
  const __m256i white = _mm256_set1_epi32(-1), flat8 = _mm256_set1_epi32(int32_t(flat));
  const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  const __m256i texA = argMask8(c.colourSrcA, c.alphaSrcA, 0), difA = argMask8(c.colourSrcA, c.alphaSrcA, 1);
  const __m256i whiteA = argMask8(c.colourSrcA, c.alphaSrcA, 2);
  const __m256i texB = argMask8(c.colourSrcB, c.alphaSrcB, 0), difB = argMask8(c.colourSrcB, c.alphaSrcB, 1);
  const __m256i whiteB = argMask8(c.colourSrcB, c.alphaSrcB, 2);
  const Level& l0 = c.levels[0];
  // The sizes of level 0 are looked at just for textured draws; an untextured one uses zeros.
  const float w0 = F >= 0 ? l0.fwidth : 0.0f, h0 = F >= 0 ? l0.fheight : 0.0f;
  const float texelBias = Mode == SAMPLE_LINEAR ? 0.5f : 0.0f;
  (void)cu, (void)cv, (void)w0, (void)h0, (void)texelBias;
  for (int32_t i = 0; i < ch.n; i += 8) {
    uint64_t live;
    std::memcpy(&live, ch.mask + i, 8);
    // The eight mask bytes are read as one number, so a group with no live pixel costs a single
    // test.
    if (!live) continue;
    const __m256 fi = _mm256_cvtepi32_ps(_mm256_add_epi32(_mm256_set1_epi32(off + i), lanes));
    const __m256 q = _mm256_add_ps(_mm256_set1_ps(at.v[A_Q]), _mm256_mul_ps(fi, _mm256_set1_ps(at.dx[A_Q])));
    // The attributes are interpolated already multiplied by q, which is linear across the screen;
    // multiplying by 1 / q recovers the perspective-correct value for each pixel.
    const __m256 w = _mm256_div_ps(_mm256_set1_ps(1.0f), q);
    __m256i diffuse = flat8;
    if (gouraud)
      diffuse = packPixels8(channel8(_mm256_mul_ps(plane8(at, A_BQ, fi), w)),
                            channel8(_mm256_mul_ps(plane8(at, A_GQ, fi), w)),
                            channel8(_mm256_mul_ps(plane8(at, A_RQ, fi), w)),
                            channel8(_mm256_mul_ps(plane8(at, A_AQ, fi), w)));
    __m256i texel = white;
    if constexpr (F >= 0) {
      const __m256 u = _mm256_mul_ps(plane8(at, A_UQ, fi), w), v = _mm256_mul_ps(plane8(at, A_VQ, fi), w);
      if constexpr (Mode == SAMPLE_LOD) {
        const __m256 dxQ = _mm256_set1_ps(at.dx[A_Q]), dyQ = _mm256_set1_ps(at.dy[A_Q]);
        const __m256 ws = _mm256_mul_ps(w, _mm256_set1_ps(w0)), hs = _mm256_mul_ps(w, _mm256_set1_ps(h0));
        // The quotient rule: with u = U / Q, du/dx = (dU/dx - u * dQ/dx) / Q. Scaling by the size
        // of level 0 turns the result into texels per pixel.
        const __m256 dudx = _mm256_mul_ps(_mm256_sub_ps(_mm256_set1_ps(at.dx[A_UQ]), _mm256_mul_ps(u, dxQ)), ws);
        const __m256 dvdx = _mm256_mul_ps(_mm256_sub_ps(_mm256_set1_ps(at.dx[A_VQ]), _mm256_mul_ps(v, dxQ)), hs);
        const __m256 dudy = _mm256_mul_ps(_mm256_sub_ps(_mm256_set1_ps(at.dy[A_UQ]), _mm256_mul_ps(u, dyQ)), ws);
        const __m256 dvdy = _mm256_mul_ps(_mm256_sub_ps(_mm256_set1_ps(at.dy[A_VQ]), _mm256_mul_ps(v, dyQ)), hs);
        // The larger squared length of the two screen directions decides, so the level suits the
        // direction in which the texture is squeezed most.
        const __m256 rho2 = _mm256_max_ps(_mm256_add_ps(_mm256_mul_ps(dudx, dudx), _mm256_mul_ps(dvdx, dvdx)),
                                          _mm256_add_ps(_mm256_mul_ps(dudy, dudy), _mm256_mul_ps(dvdy, dvdy)));
        // Halving the logarithm of the squared length replaces a square root: 4 texels per pixel
        // give rho2 = 16, log2 = 4 and lod 2.
        texel = sampleLod8<F>(c, u, v, _mm256_mul_ps(_mm256_set1_ps(0.5f), fastLog2x8(rho2)));
      } else {
        // These modes sample level 0 alone, so no derivatives are needed. The bias is half a texel
        // for linear and zero for point sampling.
        const __m256i sx = fixed8(_mm256_sub_ps(_mm256_mul_ps(u, _mm256_set1_ps(l0.fwidth)), _mm256_set1_ps(texelBias)));
        const __m256i sy = fixed8(_mm256_sub_ps(_mm256_mul_ps(v, _mm256_set1_ps(l0.fheight)), _mm256_set1_ps(texelBias)));
        if constexpr (Mode == SAMPLE_POINT)
          texel = nearest8<F>(l0, sx, sy, cu, cv);
        else
          texel = linear8<F>(l0, sx, sy, cu, cv);
      }
    }
    // White is all ones, so its mask can be ORed in directly with no colour to mask.
    const __m256i argA =
        _mm256_or_si256(_mm256_or_si256(_mm256_and_si256(texel, texA), _mm256_and_si256(diffuse, difA)), whiteA);
    const __m256i argB =
        _mm256_or_si256(_mm256_or_si256(_mm256_and_si256(texel, texB), _mm256_and_si256(diffuse, difB)), whiteB);
    // Multiplying by white changes nothing, so the product is formed just when both arguments are
    // something else; otherwise the other argument is taken as it is.
    const bool modulate = !c.argBWhite && !c.argAWhite;
    __m256i out = c.argBWhite ? argA : argB;
    if (fog) {
      // The fog blend takes the modulated channels before they are packed.
      const Wide16 lit = modulate ? modulateWide8(argA, argB) : unpackWide(out);
      // The fog factor is interpolated and divided like a colour channel, then repeated over the
      // four channels of its pixel as spread8 does it.
      const __m256i f32 = channel8(_mm256_mul_ps(plane8(at, A_FQ, fi), w));
      const __m256i f16 = _mm256_packs_epi32(f32, f32);
      const __m256i pairs = _mm256_unpacklo_epi16(f16, f16);
      out = packWide(Wide16{fog8(lit.lo, fog16, _mm256_unpacklo_epi32(pairs, pairs)),
                            fog8(lit.hi, fog16, _mm256_unpackhi_epi32(pairs, pairs))});
    } else if (modulate) {
      out = packWide(modulateWide8(argA, argB));
    }
    // Eight colours are stored even for a short last group, so ch.colour needs the same rounded-up
    // room as the mask.
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(ch.colour + i), out);
  }
}

// Opaque stores eight pixels at a time (32-bit and 5-6-5 targets); the
// rest of the chunk, and every other format or blend, as the four-wide
// stage stores it.
template <int F, bool D>
RASTER_AVX2 void storeOpaque8(const DrawCommand& c, uint8_t* row, const Chunk& ch, int32_t x, int32_t y) {
  int32_t i = 0;
  if constexpr (Fmt<F>::kBytes == 4) {
    // An XRGB target gets its unused byte set to 0xFF; for ARGB the fill is zero and the shaded
    // alpha is stored.
    const __m256i fill = _mm256_set1_epi32(F == RASTER_FORMAT_XRGB8888 ? int32_t(0xFF000000u) : 0);
    // Only full groups are taken, because the stores below write eight pixels and would otherwise
    // touch the row beyond the chunk.
    for (; i + 8 <= ch.n; i += 8) {
      uint64_t m;
      std::memcpy(&m, ch.mask + i, 8);
      if (m == 0) continue;
      __m256i* p = reinterpret_cast<__m256i*>(row + i * 4);
      const __m256i src = _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(ch.colour + i)), fill);
      // All eight mask bytes are 1, so the old pixels need not be read and blended.
      if (m == 0x0101010101010101ull) {
        _mm256_storeu_si256(p, src);
        continue;
      }
      // Dead pixels are written back with the value just read.
      _mm256_storeu_si256(p, _mm256_blendv_epi8(_mm256_loadu_si256(p), src, liveLanes32(ch.mask + i)));
    }
  } else {
    const __m256i c255 = _mm256_set1_epi32(255), one = _mm256_set1_epi32(1);
    // Adding 127 before dividing by 255 rounds to nearest; dithering puts a threshold that varies
    // by pixel in its place.
    __m256i c127 = _mm256_set1_epi32(127);
    if constexpr (D) {
      // Pixels 4-7 reuse the thresholds of 0-3, and later groups reuse them all, which relies on
      // the dither pattern repeating every four pixels along the row.
      const int32_t t0 = int32_t(ditherThreshold(x, y)), t1 = int32_t(ditherThreshold(x + 1, y));
      const int32_t t2 = int32_t(ditherThreshold(x + 2, y)), t3 = int32_t(ditherThreshold(x + 3, y));
      c127 = _mm256_setr_epi32(t0, t1, t2, t3, t0, t1, t2, t3);
    }
    for (; i + 8 <= ch.n; i += 8) {
      uint64_t m;
      std::memcpy(&m, ch.mask + i, 8);
      if (m == 0) continue;
      const __m256i col = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(ch.colour + i));
      const __m256i r = _mm256_and_si256(_mm256_srli_epi32(col, 16), c255);
      const __m256i g = _mm256_and_si256(_mm256_srli_epi32(col, 8), c255);
      const __m256i b = _mm256_and_si256(col, c255);
      // round(c * 31 / 255) and round(c * 63 / 255) with the threshold, as
      // the four-wide store: x / 255 = (x + 1 + (x >> 8)) >> 8.
      const __m256i r5v = _mm256_add_epi32(_mm256_sub_epi32(_mm256_slli_epi32(r, 5), r), c127);
      const __m256i g6v = _mm256_add_epi32(_mm256_sub_epi32(_mm256_slli_epi32(g, 6), g), c127);
      const __m256i b5v = _mm256_add_epi32(_mm256_sub_epi32(_mm256_slli_epi32(b, 5), b), c127);
      // For red 128 without dither, r5v = 128 * 31 + 127 = 4095 and (4095 + 1 + 15) >> 8 = 16, the
      // rounded value of 15.56.
      const __m256i r5 = _mm256_srli_epi32(_mm256_add_epi32(_mm256_add_epi32(r5v, one), _mm256_srli_epi32(r5v, 8)), 8);
      const __m256i g6 = _mm256_srli_epi32(_mm256_add_epi32(_mm256_add_epi32(g6v, one), _mm256_srli_epi32(g6v, 8)), 8);
      const __m256i b5 = _mm256_srli_epi32(_mm256_add_epi32(_mm256_add_epi32(b5v, one), _mm256_srli_epi32(b5v, 8)), 8);
      const __m256i px = _mm256_or_si256(_mm256_or_si256(_mm256_slli_epi32(r5, 11), _mm256_slli_epi32(g6, 5)), b5);
      // Packing the two halves with the 128-bit instruction gives the eight pixels in order; the
      // 256-bit pack would work within halves and need a permute afterwards.
      const __m128i packed = _mm_packus_epi32(lowHalf(px), highHalf(px));  // values below 65536
      uint8_t* p = row + i * 2;
      if (m == 0x0101010101010101ull) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p), packed);
        continue;
      }
      // The mask is widened to 16-bit lanes here, since each pixel is two bytes wide.
      const __m128i live16 = _mm_cmpgt_epi16(
          _mm_cvtepu8_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(ch.mask + i))), _mm_setzero_si128());
      const __m128i old = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm_blendv_epi8(old, packed, live16));
    }
  }
  // i is the first pixel not yet handled, so the four-wide store finishes the remaining pixels, at
  // most seven, and does nothing new to the groups before it.
  storeFrom<F, BLEND_NONE, D>(c, row, ch, x, y, i);
}

// ---------------------------------------------------------------- tables

template <int ZM, bool Read>
DepthFn depthFor8(RASTER_CMP cmp) {
  if constexpr (!Read) {
    (void)cmp;
    // With no depth buffer to read there is nothing to compare, so a single stage serves whatever
    // cmp says.
    return &depthStage8<RASTER_CMP_ALWAYS, ZM, false>;
  } else {
    switch (cmp) {
      case RASTER_CMP_NEVER: return &depthStage8<RASTER_CMP_NEVER, ZM, true>;
      case RASTER_CMP_LESS: return &depthStage8<RASTER_CMP_LESS, ZM, true>;
      case RASTER_CMP_EQUAL: return &depthStage8<RASTER_CMP_EQUAL, ZM, true>;
      case RASTER_CMP_LESSEQUAL: return &depthStage8<RASTER_CMP_LESSEQUAL, ZM, true>;
      case RASTER_CMP_GREATER: return &depthStage8<RASTER_CMP_GREATER, ZM, true>;
      case RASTER_CMP_NOTEQUAL: return &depthStage8<RASTER_CMP_NOTEQUAL, ZM, true>;
      case RASTER_CMP_GREATEREQUAL: return &depthStage8<RASTER_CMP_GREATEREQUAL, ZM, true>;
      // The always compare, and any value not listed, end here.
      default: return &depthStage8<RASTER_CMP_ALWAYS, ZM, true>;
    }
  }
}

// Maps the run-time compare to a stage compiled for it, so that the pixel loop has no branch on
// the function.
template <int ZM>
DepthWriteFn depthWriteFor8(RASTER_CMP cmp) {
  switch (cmp) {
    case RASTER_CMP_NEVER: return &depthWriteStage8<RASTER_CMP_NEVER, ZM>;
    case RASTER_CMP_LESS: return &depthWriteStage8<RASTER_CMP_LESS, ZM>;
    case RASTER_CMP_EQUAL: return &depthWriteStage8<RASTER_CMP_EQUAL, ZM>;
    case RASTER_CMP_LESSEQUAL: return &depthWriteStage8<RASTER_CMP_LESSEQUAL, ZM>;
    case RASTER_CMP_GREATER: return &depthWriteStage8<RASTER_CMP_GREATER, ZM>;
    case RASTER_CMP_NOTEQUAL: return &depthWriteStage8<RASTER_CMP_NOTEQUAL, ZM>;
    case RASTER_CMP_GREATEREQUAL: return &depthWriteStage8<RASTER_CMP_GREATEREQUAL, ZM>;
    default: return &depthWriteStage8<RASTER_CMP_ALWAYS, ZM>;
  }
}

template <int F>
ShadeFn shadeForMode8(int32_t mode) {
  switch (mode) {
    case SAMPLE_POINT: return &shadeStage8<F, SAMPLE_POINT>;
    case SAMPLE_LINEAR: return &shadeStage8<F, SAMPLE_LINEAR>;
    default: return &shadeStage8<F, SAMPLE_LOD>;
  }
}

ShadeFn shadeFor8(bool textured, RASTER_FORMAT f, int32_t mode) {
  // Without a texture the stage does not sample, so one instance serves whatever mode is asked
  // for.
  if (!textured) return &shadeStage8<-1, SAMPLE_POINT>;
  switch (f) {
    case RASTER_FORMAT_RGB565: return shadeForMode8<RASTER_FORMAT_RGB565>(mode);
    case RASTER_FORMAT_XRGB1555: return shadeForMode8<RASTER_FORMAT_XRGB1555>(mode);
    case RASTER_FORMAT_ARGB1555: return shadeForMode8<RASTER_FORMAT_ARGB1555>(mode);
    case RASTER_FORMAT_ARGB4444: return shadeForMode8<RASTER_FORMAT_ARGB4444>(mode);
    case RASTER_FORMAT_XRGB8888: return shadeForMode8<RASTER_FORMAT_XRGB8888>(mode);
    case RASTER_FORMAT_ARGB8888: return shadeForMode8<RASTER_FORMAT_ARGB8888>(mode);
    // Any format not listed is read as PAL8.
    default: return shadeForMode8<RASTER_FORMAT_PAL8>(mode);
  }
}

}  // namespace

// This has to be true before chooseStagesAvx2 is used for a draw, because the stages it installs
// execute AVX2 instructions without testing again.
bool avx2Supported() { return __builtin_cpu_supports("avx2"); }

// Replaces the stage pointers of a draw with the eight-wide ones. It reads hasDepth, zWriteOn,
// alphaTestOn, textured, texFormat and the target format from c, so these must be settled first.
// It just takes the addresses of AVX2 functions and needs no AVX2 itself.
void chooseStagesAvx2(DrawCommand& c, int32_t sampleMode, int32_t blend) {
  const RASTER_STATE& s = c.state;
  const bool read = c.hasDepth;
  // All three depth modes are filled in, so the choice between them can be left until the spans
  // are drawn.
  c.depthStage[ZMODE_INSIDE] = read ? depthFor8<ZMODE_INSIDE, true>(s.zFunc) : depthFor8<ZMODE_INSIDE, false>(s.zFunc);
  c.depthStage[ZMODE_CLIP] = read ? depthFor8<ZMODE_CLIP, true>(s.zFunc) : depthFor8<ZMODE_CLIP, false>(s.zFunc);
  c.depthStage[ZMODE_CLAMP] = read ? depthFor8<ZMODE_CLAMP, true>(s.zFunc) : depthFor8<ZMODE_CLAMP, false>(s.zFunc);
  // Without a depth buffer the equal, write and depth-only pointers keep what they held.
  if (read) {
    c.depthEqualStage[ZMODE_INSIDE] = depthFor8<ZMODE_INSIDE, true>(RASTER_CMP_EQUAL);
    c.depthEqualStage[ZMODE_CLIP] = depthFor8<ZMODE_CLIP, true>(RASTER_CMP_EQUAL);
    c.depthEqualStage[ZMODE_CLAMP] = depthFor8<ZMODE_CLAMP, true>(RASTER_CMP_EQUAL);
    // The combined stage writes depth before the pixel is shaded. With an alpha test, a pixel
    // could still be dropped after that and would leave its depth behind, so those draws keep test
    // and write apart.
    if (c.zWriteOn && !c.alphaTestOn) {
      c.depthWriteStage[ZMODE_INSIDE] = depthWriteFor8<ZMODE_INSIDE>(s.zFunc);
      c.depthWriteStage[ZMODE_CLIP] = depthWriteFor8<ZMODE_CLIP>(s.zFunc);
      c.depthWriteStage[ZMODE_CLAMP] = depthWriteFor8<ZMODE_CLAMP>(s.zFunc);
    }
    // These test less-or-equal whatever zFunc is, so the code that picks them has to make sure
    // that this compare is the one wanted.
    c.depthOnlyStage[ZMODE_INSIDE] = &depthOnlyStage8<ZMODE_INSIDE>;
    c.depthOnlyStage[ZMODE_CLIP] = &depthOnlyStage8<ZMODE_CLIP>;
    c.depthOnlyStage[ZMODE_CLAMP] = &depthOnlyStage8<ZMODE_CLAMP>;
  }
  c.shadeStage = shadeFor8(c.textured, c.texFormat, sampleMode);
  if (blend == BLEND_NONE) {
    switch (c.target.format) {
      case RASTER_FORMAT_RGB565:
        // Dithering is compiled in as a separate instance; the 32-bit targets below keep all eight
        // bits of a channel and have no use for it.
        c.storeStage = s.dither ? &storeOpaque8<RASTER_FORMAT_RGB565, true> : &storeOpaque8<RASTER_FORMAT_RGB565, false>;
        return;
      case RASTER_FORMAT_XRGB8888: c.storeStage = &storeOpaque8<RASTER_FORMAT_XRGB8888, false>; return;
      case RASTER_FORMAT_ARGB8888: c.storeStage = &storeOpaque8<RASTER_FORMAT_ARGB8888, false>; return;
      default: break;
    }
  }
  // Blended stores and the 1555/4444 targets keep the four-wide stage that
  // prepareDraw chose.
}

}  // namespace raster
