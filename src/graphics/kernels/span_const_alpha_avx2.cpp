// The keyed constant-alpha and tint rows on BGRX32 runs with AVX2, eight
// pixels at a time; built for AVX2 on their own and run only where the
// processor has it.
#include "graphics/kernels/span_const_alpha.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

namespace qelm::kernels {

namespace {

#define QELM_AVX2 __attribute__((target("avx2"))) inline

// M(w, v) on sixteen 16-bit lanes: (w x v + 128) / 255 as (t x 0x8081) >> 23.
QELM_AVX2 __m256i Mul16(__m256i w, __m256i v) {
  const __m256i t = _mm256_add_epi16(_mm256_mullo_epi16(w, v), _mm256_set1_epi16(128));
  return _mm256_srli_epi16(_mm256_mulhi_epu16(t, _mm256_set1_epi16(static_cast<short>(0x8081))), 7);
}

// Every byte M(a, s) + M(255 - a, d).
struct ConstMix {
  __m256i w, rest;
  QELM_AVX2 __m256i operator()(__m256i sv, __m256i dv) const {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i lo = _mm256_add_epi16(Mul16(w, _mm256_unpacklo_epi8(sv, zero)), Mul16(rest, _mm256_unpacklo_epi8(dv, zero)));
    const __m256i hi = _mm256_add_epi16(Mul16(w, _mm256_unpackhi_epi8(sv, zero)), Mul16(rest, _mm256_unpackhi_epi8(dv, zero)));
    return _mm256_packus_epi16(lo, hi);
  }
};

// Every colour byte tint + M(255 - a, s); the fourth byte from d.
struct Tint {
  __m256i tint, rest;
  QELM_AVX2 __m256i operator()(__m256i sv, __m256i dv) const {
    const __m256i zero = _mm256_setzero_si256(), colour = _mm256_set1_epi32(0xFFFFFF);
    const __m256i lo = _mm256_add_epi16(tint, Mul16(rest, _mm256_unpacklo_epi8(sv, zero)));
    const __m256i hi = _mm256_add_epi16(tint, Mul16(rest, _mm256_unpackhi_epi8(sv, zero)));
    return _mm256_blendv_epi8(dv, _mm256_packus_epi16(lo, hi), colour);
  }
};

// out(s, d) for eight pixels at a time, d kept where the source's colour
// bytes equal the key.
// With keep_fourth every fourth byte is kept as well.
template <class Out>
__attribute__((target("avx2"))) int32_t KeyedRuns(uint8_t* d, const uint8_t* s, int32_t n, uint32_t key, Out out,
                                                  bool keep_fourth = false) {
  const __m256i colour = _mm256_set1_epi32(0xFFFFFF), k = _mm256_set1_epi32(static_cast<int>(key));
  const __m256i kept = keep_fourth ? _mm256_set1_epi32(static_cast<int>(0xFF000000u)) : _mm256_setzero_si256();
  int32_t i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m256i sv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + 4 * i));
    const __m256i dv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d + 4 * i));
    const __m256i hit = _mm256_or_si256(_mm256_cmpeq_epi32(_mm256_and_si256(sv, colour), k), kept);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + 4 * i), _mm256_blendv_epi8(out(sv, dv), dv, hit));
  }
  return i;
}

__attribute__((target("avx2"))) int32_t ConstMixRuns(uint8_t* d, const uint8_t* s, int32_t n, uint32_t alpha,
                                                     uint32_t key, bool keep_fourth) {
  return KeyedRuns(d, s, n, key,
                   ConstMix{_mm256_set1_epi16(static_cast<short>(alpha)), _mm256_set1_epi16(static_cast<short>(255 - alpha))},
                   keep_fourth);
}

__attribute__((target("avx2"))) int32_t TintRuns(uint8_t* d, const uint8_t* s, int32_t n, uint32_t tint,
                                                 uint32_t rest_alpha, uint32_t key) {
  const __m256i t = _mm256_unpacklo_epi8(_mm256_set1_epi32(static_cast<int>(tint & 0xFFFFFF)), _mm256_setzero_si256());
  return KeyedRuns(d, s, n, key, Tint{t, _mm256_set1_epi16(static_cast<short>(rest_alpha))});
}

#undef QELM_AVX2

}  // namespace

int32_t KeyedConstMix32Avx2(uint8_t* d, const uint8_t* s, int32_t n, uint32_t alpha, uint32_t key, bool keep_fourth) {
  return HasAvx2Spans() ? ConstMixRuns(d, s, n, alpha, key, keep_fourth) : 0;
}

int32_t KeyedTint32Avx2(uint8_t* d, const uint8_t* s, int32_t n, uint32_t tint, uint32_t rest_alpha, uint32_t key) {
  return HasAvx2Spans() ? TintRuns(d, s, n, tint, rest_alpha, key) : 0;
}

}  // namespace qelm::kernels

#else

namespace qelm::kernels {
int32_t KeyedConstMix32Avx2(uint8_t*, const uint8_t*, int32_t, uint32_t, uint32_t, bool) { return 0; }
int32_t KeyedTint32Avx2(uint8_t*, const uint8_t*, int32_t, uint32_t, uint32_t, uint32_t) { return 0; }
}  // namespace qelm::kernels

#endif
