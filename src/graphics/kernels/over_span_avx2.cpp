// The over composite eight pixels at a time with AVX2: lane for lane the
// arithmetic of OverLanes (over_span.h), with four doubles to a register.
// Built for AVX2 function by function; called only where the processor has
// it.
#include "graphics/kernels/over_span.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

namespace qelm::kernels {

namespace {

#define QELM_AVX2 __attribute__((target("avx2")))

QELM_AVX2 inline __m256i Select(__m256i mask, __m256i a, __m256i b) { return _mm256_blendv_epi8(b, a, mask); }

// The 64-bit masks of lanes 0-3 (half 0) or 4-7 (half 1) of a 32-bit mask.
QELM_AVX2 inline __m256d HalfMask(__m256i mask32, int half) {
  const __m128i m = half == 0 ? _mm256_castsi256_si128(mask32) : _mm256_extracti128_si256(mask32, 1);
  return _mm256_castsi256_pd(_mm256_cvtepi32_epi64(m));
}

QELM_AVX2 inline __m256d HalfPd(__m256i v, int half) {
  return _mm256_cvtepi32_pd(half == 0 ? _mm256_castsi256_si128(v) : _mm256_extracti128_si256(v, 1));
}

QELM_AVX2 inline __m256i Lanes(__m256i d, __m256i s, __m256i e) {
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
  const __m256d one = _mm256_set1_pd(1.0), bias = _mm256_set1_pd(1.0 / (1 << 20));
  const __m256d r[2] = {_mm256_div_pd(one, HalfPd(f, 0)), _mm256_div_pd(one, HalfPd(f, 1))};
  const __m256d kd[2] = {_mm256_mul_pd(HalfPd(wd, 0), r[0]), _mm256_mul_pd(HalfPd(wd, 1), r[1])};
  const __m256d ks[2] = {_mm256_mul_pd(HalfPd(ws, 0), r[0]), _mm256_mul_pd(HalfPd(ws, 1), r[1])};
  __m256i out = _mm256_slli_epi32(_mm256_srli_epi32(f, 8), 24);
  for (int shift = 0; shift <= 16; shift += 8) {
    const __m128i count = _mm_cvtsi32_si128(shift);
    const __m256i dc = _mm256_and_si256(_mm256_srl_epi32(d, count), byte);
    const __m256i sc = _mm256_and_si256(_mm256_srl_epi32(s, count), byte);
    const __m256i src_above = _mm256_cmpgt_epi32(sc, dc);
    const __m256i base = Select(src_above, dc, sc);
    const __m256i diff = _mm256_sub_epi32(Select(src_above, sc, dc), base);
    __m128i q[2];
    for (int h = 0; h < 2; ++h) {
      const __m256d k = _mm256_blendv_pd(kd[h], ks[h], HalfMask(src_above, h));
      q[h] = _mm256_cvttpd_epi32(_mm256_add_pd(_mm256_mul_pd(HalfPd(diff, h), k), bias));
    }
    const __m256i quotient = _mm256_inserti128_si256(_mm256_castsi128_si256(q[0]), q[1], 1);
    out = _mm256_or_si256(out, _mm256_sll_epi32(_mm256_add_epi32(base, quotient), count));
  }
  return Select(full, opaque, Select(none, kept, out));
}

}  // namespace

QELM_AVX2 int32_t OverSpan32Avx2(uint8_t* d, const uint8_t* s, const uint8_t* weight_bytes, int stride, int32_t n,
                                 const uint8_t* ma) {
  int32_t i = 0;
  for (; i + 8 <= n; i += 8) {
    const uint8_t* w = weight_bytes + i * stride;
    const __m256i e = _mm256_setr_epi32(ma[w[0]], ma[w[stride]], ma[w[2 * stride]], ma[w[3 * stride]],
                                        ma[w[4 * stride]], ma[w[5 * stride]], ma[w[6 * stride]], ma[w[7 * stride]]);
    const __m256i sv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + 4 * i));
    const __m256i dv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d + 4 * i));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + 4 * i), Lanes(dv, sv, e));
  }
  return i;
}

}  // namespace qelm::kernels

#else

namespace qelm::kernels {
int32_t OverSpan32Avx2(uint8_t*, const uint8_t*, const uint8_t*, int, int32_t, const uint8_t*) { return 0; }
}  // namespace qelm::kernels

#endif
