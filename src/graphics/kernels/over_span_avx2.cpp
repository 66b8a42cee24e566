// The over composite eight pixels at a time with AVX2: lane for lane the
// arithmetic of OverLanes (over_span.h), with eight floats to a register.
// Built for AVX2 function by function; called only where the processor has
// it.
#include "graphics/kernels/over_span.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

namespace qelm::kernels {

namespace {

#define QELM_AVX2 __attribute__((target("avx2")))

QELM_AVX2 inline __m256i Select(__m256i mask, __m256i a, __m256i b) { return _mm256_blendv_epi8(b, a, mask); }

// One colour channel of the composite, at bit `shift` of each pixel.
// S > D: from D by ws; otherwise from S by wd (S = D gives diff 0 either way).
template <int shift>
[[gnu::always_inline]] QELM_AVX2 inline __m256i Channel(__m256i d, __m256i s, __m256 wdf, __m256 wsf, __m256 ff) {
  const __m256i byte = _mm256_set1_epi32(255);
  const __m256i dc = _mm256_and_si256(_mm256_srli_epi32(d, shift), byte);
  const __m256i sc = _mm256_and_si256(_mm256_srli_epi32(s, shift), byte);
  const __m256i src_above = _mm256_cmpgt_epi32(sc, dc);
  const __m256i base = _mm256_min_epi32(sc, dc);
  const __m256i diff = _mm256_sub_epi32(_mm256_max_epi32(sc, dc), base);
  const __m256 w = _mm256_blendv_ps(wdf, wsf, _mm256_castsi256_ps(src_above));
  const __m256i quotient = _mm256_cvttps_epi32(_mm256_div_ps(_mm256_mul_ps(_mm256_cvtepi32_ps(diff), w), ff));
  return _mm256_slli_epi32(_mm256_add_epi32(base, quotient), shift);
}

[[gnu::always_inline]] QELM_AVX2 inline __m256i Lanes(__m256i d, __m256i s, __m256i e) {
  const __m256i zero = _mm256_setzero_si256(), byte = _mm256_set1_epi32(255), k256 = _mm256_set1_epi32(256);
  const __m256i alpha = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
  const __m256i da = _mm256_srli_epi32(d, 24);
  const __m256i full = _mm256_cmpeq_epi32(e, byte), none = _mm256_cmpeq_epi32(e, zero);
  const __m256i opaque = _mm256_or_si256(_mm256_andnot_si256(alpha, s), alpha);
  const __m256i kept = _mm256_andnot_si256(_mm256_cmpeq_epi32(da, zero), d);
  if (_mm256_movemask_epi8(_mm256_or_si256(full, none)) == -1) return Select(full, opaque, kept);
  const __m256i wd = _mm256_mullo_epi32(_mm256_sub_epi32(k256, e), da);
  const __m256i ws = _mm256_slli_epi32(e, 8);
  const __m256i f = _mm256_add_epi32(_mm256_mullo_epi32(_mm256_sub_epi32(k256, da), e), _mm256_slli_epi32(da, 8));
  const __m256 wdf = _mm256_cvtepi32_ps(wd), wsf = _mm256_cvtepi32_ps(ws), ff = _mm256_cvtepi32_ps(f);
  __m256i out = _mm256_slli_epi32(_mm256_srli_epi32(f, 8), 24);
  out = _mm256_or_si256(out, Channel<0>(d, s, wdf, wsf, ff));
  out = _mm256_or_si256(out, Channel<8>(d, s, wdf, wsf, ff));
  out = _mm256_or_si256(out, Channel<16>(d, s, wdf, wsf, ff));
  return Select(full, opaque, Select(none, kept, out));
}

// Where the weights come from: the alpha byte of the source pixels or a
// plane of bytes, each being its own weight, or any bytes looked up in ma.
enum class Weights { kSourceAlpha, kPlane, kLookedUp };

template <Weights kind>
[[gnu::always_inline]] QELM_AVX2 inline __m256i WeightLanes(__m256i sv, const uint8_t* w, int stride, const uint8_t* ma) {
  if constexpr (kind == Weights::kSourceAlpha) return _mm256_srli_epi32(sv, 24);
  if constexpr (kind == Weights::kPlane) return _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(w)));
  return _mm256_setr_epi32(ma[w[0]], ma[w[stride]], ma[w[2 * stride]], ma[w[3 * stride]], ma[w[4 * stride]],
                           ma[w[5 * stride]], ma[w[6 * stride]], ma[w[7 * stride]]);
}

template <Weights kind>
QELM_AVX2 int32_t OverLoop(uint8_t* d, const uint8_t* s, const uint8_t* weight_bytes, int stride, int32_t n,
                           const uint8_t* ma) {
  int32_t i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m256i sv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + 4 * i));
    const __m256i dv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d + 4 * i));
    const __m256i e = WeightLanes<kind>(sv, weight_bytes + i * stride, stride, ma);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + 4 * i), Lanes(dv, sv, e));
  }
  return i;
}

}  // namespace

// Where ma is M(255, x) = x the weights are the bytes themselves, loaded as
// a vector.
QELM_AVX2 int32_t OverSpan32Avx2(uint8_t* d, const uint8_t* s, const uint8_t* weight_bytes, int stride, int32_t n,
                                 const uint8_t* ma) {
  const bool identity = ma == MulTable + 255 * 256;
  if (identity && stride == 4 && weight_bytes == s + 3)
    return OverLoop<Weights::kSourceAlpha>(d, s, weight_bytes, stride, n, ma);
  if (identity && stride == 1) return OverLoop<Weights::kPlane>(d, s, weight_bytes, stride, n, ma);
  return OverLoop<Weights::kLookedUp>(d, s, weight_bytes, stride, n, ma);
}

}  // namespace qelm::kernels

#else

namespace qelm::kernels {
int32_t OverSpan32Avx2(uint8_t*, const uint8_t*, const uint8_t*, int, int32_t, const uint8_t*) { return 0; }
}  // namespace qelm::kernels

#endif
