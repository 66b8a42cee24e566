// The over composite onto BGRA32 pixels, four at a time. For weight e and
// destination alpha dA the result channel is floor(n / f) with
// n = D x wd + S x ws, wd = (256 - e) x dA, ws = 256 x e and f = wd + ws.
// f <= 65535 and n <= 255 x f < 2^24, so both are exact in floats and one
// correctly rounded division gives the quotient q: rounding never falls
// below q, a float, and where n / f is not whole it lies at least
// 1 / f > 2^-16 below q + 1 <= 256, beyond the float just below q + 1, so
// truncation is exact. Rounding is monotonic, so the one numerator to check
// below each q + 1 is (q + 1) x f - 1: a test checks it for every f and q.
// Weight 255 takes wd as 0, which gives S and alpha 255; weight 0 gives D,
// or all zero where dA is 0 (f is 0 there and is taken as 1). Vectors of
// weights 0 and 255 only take the shortcuts without the divisions.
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

// Weights 0 and 255 only: the source made opaque, or the pixel kept (all
// zero where its alpha is 0).
inline __m128i OverShortcuts(__m128i d, __m128i s, __m128i e) {
  const __m128i alpha = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  const __m128i full = _mm_cmpeq_epi32(e, _mm_set1_epi32(255));
  const __m128i kept = _mm_andnot_si128(_mm_cmpeq_epi32(_mm_srli_epi32(d, 24), _mm_setzero_si128()), d);
  return Select32(full, _mm_or_si128(s, alpha), kept);
}

// True where every weight (32-bit lanes) is 0 or 255.
inline bool OnlyShortcuts(__m128i e) {
  const __m128i odd = _mm_and_si128(_mm_add_epi32(e, _mm_set1_epi32(1)), _mm_set1_epi32(0xFE));
  return _mm_movemask_epi8(_mm_cmpeq_epi32(odd, _mm_setzero_si128())) == 0xFFFF;
}

// Four composites: d and s the pixels (the colour in s's low three bytes),
// e the weights in 32-bit lanes.
[[gnu::always_inline]] inline __m128i OverLanes(__m128i d, __m128i s, __m128i e) {
  if (OnlyShortcuts(e)) return OverShortcuts(d, s, e);
  const __m128i byte = _mm_set1_epi32(255);
  const __m128i da = _mm_srli_epi32(d, 24), full = _mm_cmpeq_epi32(e, byte);
  // (256 - e) x dA < 2^16: 16-bit products suffice.
  const __m128i wd = _mm_andnot_si128(full, _mm_mullo_epi16(_mm_sub_epi32(_mm_set1_epi32(256), e), da));
  const __m128i ws = _mm_slli_epi32(e, 8), f = _mm_add_epi32(wd, ws);
  const __m128 wdf = _mm_cvtepi32_ps(wd), wsf = _mm_cvtepi32_ps(ws);
  const __m128 ff = _mm_max_ps(_mm_cvtepi32_ps(f), _mm_set1_ps(1.0f));
  auto channel = [&](auto shift) {
    const __m128 dc = _mm_cvtepi32_ps(_mm_and_si128(_mm_srli_epi32(d, shift()), byte));
    const __m128 sc = _mm_cvtepi32_ps(_mm_and_si128(_mm_srli_epi32(s, shift()), byte));
    const __m128 n = _mm_add_ps(_mm_mul_ps(dc, wdf), _mm_mul_ps(sc, wsf));
    return _mm_slli_epi32(_mm_cvttps_epi32(_mm_div_ps(n, ff)), shift());
  };
  __m128i out = _mm_and_si128(_mm_slli_epi32(f, 16), _mm_set1_epi32(static_cast<int>(0xFF000000u)));
  out = _mm_or_si128(out, channel(std::integral_constant<int, 0>{}));
  out = _mm_or_si128(out, channel(std::integral_constant<int, 8>{}));
  return _mm_or_si128(out, channel(std::integral_constant<int, 16>{}));
}

// The alpha a where ma is the MulTable row M(a, .), else -1.
inline int32_t MulRowAlpha(const uint8_t* ma) {
  const uintptr_t at = reinterpret_cast<uintptr_t>(ma) - reinterpret_cast<uintptr_t>(MulTable);
  return at < 256 * 256 && at % 256 == 0 ? int32_t(at / 256) : -1;
}

// Where the weights of a span come from: the alpha bytes of the source
// pixels or a plane of bytes, each byte b weighing M(a, b) (b itself where a
// is 255), or any bytes looked up in ma.
enum class OverWeights { kSourceAlpha, kPlane, kLookedUp };
inline OverWeights OverWeightsOf(const uint8_t* s, const uint8_t* weight_bytes, int stride, const uint8_t* ma) {
  if (MulRowAlpha(ma) < 0) return OverWeights::kLookedUp;
  if (stride == 4 && weight_bytes == s + 3) return OverWeights::kSourceAlpha;
  return stride == 1 ? OverWeights::kPlane : OverWeights::kLookedUp;
}

// The composite of n source pixels of 4 bytes onto n BGRA32 pixels, the
// weight of pixel i being ma[weight_bytes[i x stride]] (ma: the MulTable
// row of the alpha), four at a time with SSE2. The weights of source alpha
// bytes and of a plane are worked out in lanes (M(a, b) as MulLanes on
// 32-bit lanes, whose upper 16 bits stay 0). Returns the pixels done.
inline int32_t OverSpan32Sse2(uint8_t* d, const uint8_t* s, const uint8_t* weight_bytes, int stride, int32_t n,
                              const uint8_t* ma) {
  if (JustAhead(d, s)) return 0;
  const OverWeights kind = OverWeightsOf(s, weight_bytes, stride, ma);
  const int32_t alpha = MulRowAlpha(ma);
  const __m128i av = _mm_set1_epi16(static_cast<short>(alpha));
  int32_t i = 0;
  for (; i + 4 <= n; i += 4) {
    const uint8_t* w = weight_bytes + i * stride;
    const __m128i sv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 4 * i));
    const __m128i dv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + 4 * i));
    __m128i e;
    if (kind == OverWeights::kLookedUp) {
      e = _mm_setr_epi32(ma[w[0]], ma[w[stride]], ma[w[2 * stride]], ma[w[3 * stride]]);
    } else {
      if (kind == OverWeights::kSourceAlpha) {
        e = _mm_srli_epi32(sv, 24);
      } else {
        const __m128i bytes = _mm_cvtsi32_si128(int(Load32(w)));
        e = _mm_unpacklo_epi16(_mm_unpacklo_epi8(bytes, _mm_setzero_si128()), _mm_setzero_si128());
      }
      if (alpha != 255) e = MulLanes(av, e);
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

// Sixteen at a time with AVX-512 (F and BW), where the processor has it and
// the AVX2 spans run, for the weights of source alpha bytes and of a plane;
// returns the pixels done (the caller finishes with the AVX2 and SSE2
// forms). UseAvx512Over(false) keeps to those (tests run each).
int32_t OverSpan32Avx512(uint8_t* d, const uint8_t* s, const uint8_t* weight_bytes, int stride, int32_t n,
                         const uint8_t* ma);
bool HasAvx512Over();
void UseAvx512Over(bool on);

inline int32_t OverSpan32(uint8_t* d, const uint8_t* s, const uint8_t* weight_bytes, int stride, int32_t n,
                          const uint8_t* ma) {
  if (JustAhead(d, s)) return 0;
  int32_t i = HasAvx512Over() ? OverSpan32Avx512(d, s, weight_bytes, stride, n, ma) : 0;
  if (HasAvx2Spans()) i += OverSpan32Avx2(d + 4 * i, s + 4 * i, weight_bytes + i * stride, stride, n - i, ma);
  return i + OverSpan32Sse2(d + 4 * i, s + 4 * i, weight_bytes + i * stride, stride, n - i, ma);
}

#endif

}  // namespace qelm::kernels
