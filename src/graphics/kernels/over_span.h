// The over composite onto BGRA32 pixels, four at a time. For weight e and
// destination alpha dA the result channel is floor(n / f) with
// n = D x wd + S x ws, wd = (256 - e) x dA, ws = 256 x e and f = wd + ws.
// f <= 65536 and n <= 255 x f < 2^24, so both are exact in floats and one
// correctly rounded division gives the quotient q: rounding never falls
// below q, a float, and where n / f is not whole it lies at least
// 1 / f > 2^-16 below q + 1 <= 256, beyond the float just below q + 1, so
// truncation is exact. Rounding is monotonic, so the one numerator to check
// below each q + 1 is (q + 1) x f - 1: a test checks it for every f and q.
// Weight 255 is worked as 256, which makes wd 0 and gives S and alpha 255;
// weight 0 gives D, or all zero where dA is 0 (f is 0 there: the spans take
// it as 1 or let the division's invalid result saturate to 0). Vectors of
// weights 0 and 255 only take the shortcuts without the divisions.
#pragma once
#include "graphics/kernels/lane_basics.h"

#include <cstdint>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "graphics/kernels/pixel_access.h"
#include "graphics/kernels/span_simd.h"

namespace qelm::kernels {

#if defined(__SSE2__)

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

}  // namespace qelm::kernels

namespace qelm::kernels::sse2_over {

// The operations of the composite on four 32-bit lanes of SSE2 (the
// products of the numerator formed in floats, exact below 2^24).
struct Lanes : BasicLanes128 {
  using T = __m128i;
  using F = __m128;
  static constexpr int kPixels = 4;
  static constexpr bool kLooksUp = true;
  static T AlphaOf(T v) { return _mm_srli_epi32(v, 24); }
  static T Times256(T v) { return _mm_slli_epi32(v, 8); }
  static T Over256(T v) { return _mm_srli_epi32(v, 8); }
  static T Eq32(T a, T b) { return _mm_cmpeq_epi32(a, b); }
  static T Select(T m, T a, T b) { return _mm_or_si128(_mm_and_si128(m, a), _mm_andnot_si128(m, b)); }
  static T ClearWhere(T m, T v) { return _mm_andnot_si128(m, v); }
  // True where no lane of v has any of `bits`.
  static bool NoneSet(T v, T bits) {
    return _mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(v, bits), _mm_setzero_si128())) == 0xFFFF;
  }
  template <int c>
  static T Channel(T v) { return _mm_and_si128(_mm_srli_epi32(v, 8 * c), _mm_set1_epi32(255)); }
  // Blue, green, red and alpha values (0..255) of 32-bit lanes as pixels.
  static constexpr bool kSaturatingPack = false;
  static T Pack(T b, T g, T r, T a) {
    return _mm_or_si128(_mm_or_si128(b, _mm_slli_epi32(g, 8)), _mm_or_si128(_mm_slli_epi32(r, 16), _mm_slli_epi32(a, 24)));
  }
  static F ToFloat(T v) { return _mm_cvtepi32_ps(v); }
  static T Truncate(F v) { return _mm_cvttps_epi32(v); }
  // f as a float, 0 taken as 1.
  static F Divisor(T f) { return _mm_max_ps(ToFloat(f), _mm_set1_ps(1.0f)); }
  static F Div(F a, F b) { return _mm_div_ps(a, b); }
  static F Numerator(T dc, T sc, T wd, T ws) {
    return _mm_add_ps(_mm_mul_ps(ToFloat(dc), ToFloat(wd)), _mm_mul_ps(ToFloat(sc), ToFloat(ws)));
  }
  static T Bytes(const uint8_t* w) {
    const T bytes = _mm_cvtsi32_si128(static_cast<int>(Load32(w)));
    return _mm_unpacklo_epi16(_mm_unpacklo_epi8(bytes, _mm_setzero_si128()), _mm_setzero_si128());
  }
  static T LookUp(const uint8_t* ma, const uint8_t* w, int stride) {
    return _mm_setr_epi32(ma[w[0]], ma[w[stride]], ma[w[2 * stride]], ma[w[3 * stride]]);
  }
  static T MulBytes(T a, T e) { return MulLanes(a, e); }
  // The pixels of 4 bytes at row + c[0..4).
  static T Columns(const uint8_t* row, const int32_t* c) {
    return _mm_setr_epi32(int(Load32(row + c[0])), int(Load32(row + c[1])), int(Load32(row + c[2])),
                          int(Load32(row + c[3])));
  }
};

}  // namespace qelm::kernels::sse2_over

#define QELM_LANES_NS sse2_over
#define QELM_LANES_TARGET
#include "graphics/kernels/over_span_lanes.h"
#undef QELM_LANES_TARGET
#undef QELM_LANES_NS

namespace qelm::kernels {

// The composite of n source pixels of 4 bytes onto n BGRA32 pixels, the
// weight of pixel i being ma[weight_bytes[i x stride]] (ma: the MulTable
// row of the alpha), four at a time with SSE2. Returns the pixels done.
inline int32_t OverSpan32Sse2(uint8_t* d, const uint8_t* s, const uint8_t* weight_bytes, int stride, int32_t n,
                              const uint8_t* ma) {
  if (JustAhead(d, s)) return 0;
  return sse2_over::OverSpan<sse2_over::Lanes>(d, s, weight_bytes, stride, n, ma);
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
