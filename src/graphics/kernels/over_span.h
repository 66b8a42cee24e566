// The over composite onto BGRA32 pixels, four at a time. For weight e and
// destination alpha dA the result channel is (D x wd + S x ws) / f with
// wd = (256 - e) x dA, ws = 256 x e and f = wd + ws; since wd + ws = f it
// equals min(S, D) + floor(diff x w / f), diff = |S - D| and w = ws where
// S >= D, else wd. f lies in [256, 65535] and diff x w <= 255 x f < 2^24,
// so diff, w and their product are exact in floats and one correctly
// rounded float division gives the quotient: a quotient that is not whole
// lies at least 1 / f > 2^-16 below the next whole number q + 1 <= 256,
// beyond the float just below it, so truncation is exact; a test checks
// every (e, dA, diff, side).
// Weights 255 and 0 take the composite's shortcuts without the divisions.
#pragma once

#include <cstdint>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "graphics/kernels/pixel_access.h"
#include "graphics/kernels/span_simd.h"

namespace qelm::kernels {

#if defined(__SSE2__)

// a where the 32-bit lanes of `mask` are set, else b.
inline __m128i Select32(__m128i mask, __m128i a, __m128i b) {
  return _mm_or_si128(_mm_and_si128(mask, a), _mm_andnot_si128(mask, b));
}
inline __m128 SelectPs(__m128i mask, __m128 a, __m128 b) {
  const __m128 m = _mm_castsi128_ps(mask);
  return _mm_or_ps(_mm_and_ps(m, a), _mm_andnot_ps(m, b));
}

// Four composites: d and s the pixels (the colour in s's low three bytes),
// e the weights in 32-bit lanes.
[[gnu::always_inline]] inline __m128i OverLanes(__m128i d, __m128i s, __m128i e) {
  const __m128i zero = _mm_setzero_si128(), byte = _mm_set1_epi32(255), k256 = _mm_set1_epi32(256);
  const __m128i da = _mm_srli_epi32(d, 24);
  const __m128i full = _mm_cmpeq_epi32(e, byte), none = _mm_cmpeq_epi32(e, zero);
  const __m128i opaque = _mm_or_si128(_mm_andnot_si128(_mm_set1_epi32(static_cast<int>(0xFF000000u)), s),
                                      _mm_set1_epi32(static_cast<int>(0xFF000000u)));
  const __m128i kept = _mm_andnot_si128(_mm_cmpeq_epi32(da, zero), d);  // weight 0: kept, or 0 where dA is 0
  if (_mm_movemask_epi8(_mm_or_si128(full, none)) == 0xFFFF) return Select32(full, opaque, kept);
  const __m128i wd = _mm_mullo_epi16(_mm_sub_epi32(k256, e), da);  // below 2^16: 16-bit products suffice
  const __m128i ws = _mm_slli_epi32(e, 8);
  const __m128i f = _mm_add_epi32(_mm_mullo_epi16(_mm_sub_epi32(k256, da), e), _mm_slli_epi32(da, 8));
  const __m128 wdf = _mm_cvtepi32_ps(wd), wsf = _mm_cvtepi32_ps(ws), ff = _mm_cvtepi32_ps(f);
  // S > D: from D by ws; otherwise from S by wd (S = D gives diff 0 either way).
  auto channel = [&](auto shift) {
    const __m128i dc = _mm_and_si128(_mm_srli_epi32(d, shift()), byte);
    const __m128i sc = _mm_and_si128(_mm_srli_epi32(s, shift()), byte);
    const __m128i src_above = _mm_cmpgt_epi32(sc, dc);
    const __m128i base = Select32(src_above, dc, sc);
    const __m128i diff = _mm_sub_epi32(Select32(src_above, sc, dc), base);
    const __m128 n = _mm_mul_ps(_mm_cvtepi32_ps(diff), SelectPs(src_above, wsf, wdf));
    const __m128i q = _mm_cvttps_epi32(_mm_div_ps(n, ff));
    return _mm_slli_epi32(_mm_add_epi32(base, q), shift());
  };
  __m128i out = _mm_slli_epi32(_mm_srli_epi32(f, 8), 24);
  out = _mm_or_si128(out, channel(std::integral_constant<int, 0>{}));
  out = _mm_or_si128(out, channel(std::integral_constant<int, 8>{}));
  out = _mm_or_si128(out, channel(std::integral_constant<int, 16>{}));
  return Select32(full, opaque, Select32(none, kept, out));
}

// The composite of n source pixels of 4 bytes onto n BGRA32 pixels, the
// weight of pixel i being ma[weight_bytes[i x stride]] (ma: the MulTable
// row of the alpha), four at a time with SSE2. Where ma is M(255, x) = x
// the weights are the source alpha bytes or a plane of bytes as they are,
// loaded as a vector. Returns the pixels done.
inline int32_t OverSpan32Sse2(uint8_t* d, const uint8_t* s, const uint8_t* weight_bytes, int stride, int32_t n,
                              const uint8_t* ma) {
  if (JustAhead(d, s)) return 0;
  const bool identity = ma == MulTable + 255 * 256;
  const bool source_alpha = identity && stride == 4 && weight_bytes == s + 3, plane = identity && stride == 1;
  int32_t i = 0;
  for (; i + 4 <= n; i += 4) {
    const uint8_t* w = weight_bytes + i * stride;
    const __m128i sv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 4 * i));
    const __m128i dv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + 4 * i));
    __m128i e;
    if (source_alpha) {
      e = _mm_srli_epi32(sv, 24);
    } else if (plane) {
      const __m128i bytes = _mm_cvtsi32_si128(int(Load32(w)));
      e = _mm_unpacklo_epi16(_mm_unpacklo_epi8(bytes, _mm_setzero_si128()), _mm_setzero_si128());
    } else {
      e = _mm_setr_epi32(ma[w[0]], ma[w[stride]], ma[w[2 * stride]], ma[w[3 * stride]]);
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 4 * i), OverLanes(dv, sv, e));
  }
  return i;
}

// The same eight at a time with AVX2, for processors that have it; the
// arithmetic is lane for lane that of OverLanes. Returns the pixels done
// (the caller finishes with OverSpan32Sse2).
int32_t OverSpan32Avx2(uint8_t* d, const uint8_t* s, const uint8_t* weight_bytes, int stride, int32_t n,
                       const uint8_t* ma);

inline int32_t OverSpan32(uint8_t* d, const uint8_t* s, const uint8_t* weight_bytes, int stride, int32_t n,
                          const uint8_t* ma) {
  if (JustAhead(d, s)) return 0;
  int32_t i = HasAvx2Spans() ? OverSpan32Avx2(d, s, weight_bytes, stride, n, ma) : 0;
  return i + OverSpan32Sse2(d + 4 * i, s + 4 * i, weight_bytes + i * stride, stride, n - i, ma);
}

#endif

}  // namespace qelm::kernels
