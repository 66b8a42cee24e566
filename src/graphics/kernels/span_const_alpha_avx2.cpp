// The constant-alpha and tint rows on runs with AVX2 (32 bytes or eight
// BGRX32 pixels at a time, keyed or not), their multiplies by the
// high-half pairs of mul_high.h; built for AVX2 on their own and run only
// where the processor has it.
#include "graphics/kernels/span_const_alpha.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

#include "graphics/kernels/aligned_runs_avx2.h"
#include "graphics/kernels/mul_high_avx2.h"

namespace qelm::kernels {

namespace {

#define QELM_AVX2 __attribute__((target("avx2"))) inline
#define QELM_AVX2_LAMBDA __attribute__((target("avx2")))

using avx2::HighMul;
using ConstMix = avx2::HighMix;

// Every colour byte tint + M(255 - a, s); the fourth byte from d.
struct Tint {
  HighMul rest;
  __m256i tint;  // the tint channels less the offset, in 16-bit lanes
  QELM_AVX2 Tint(uint32_t tint_bgr, uint32_t rest_alpha)
      : rest(rest_alpha),
        tint(_mm256_sub_epi16(_mm256_unpacklo_epi8(_mm256_set1_epi32(static_cast<int>(tint_bgr & 0xFFFFFF)), _mm256_setzero_si256()),
                              _mm256_set1_epi16(static_cast<short>(MulHighOffset(rest_alpha))))) {}
  QELM_AVX2 __m256i operator()(__m256i sv, __m256i dv) const {
    const __m256i colour = _mm256_set1_epi32(0xFFFFFF);
    const __m256i out = _mm256_packus_epi16(_mm256_add_epi16(tint, rest.Lo(sv)), _mm256_add_epi16(tint, rest.Hi(sv)));
    return _mm256_blendv_epi8(dv, out, colour);
  }
};

// out(s, d) for eight pixels at a time, d kept where the source's colour
// bytes equal the key; with keep_fourth every fourth byte is kept as well.
template <class Out>
__attribute__((target("avx2"))) int32_t KeyedRuns(uint8_t* d, const uint8_t* s, int32_t n, uint32_t key, const Out& out,
                                                  bool keep_fourth) {
  const __m256i colour = _mm256_set1_epi32(0xFFFFFF), k = _mm256_set1_epi32(static_cast<int>(key));
  const __m256i kept = keep_fourth ? _mm256_set1_epi32(static_cast<int>(0xFF000000u)) : _mm256_setzero_si256();
  return avx2::AlignedRuns<4>(d, s, 4 * n, [&](__m256i sv, __m256i dv) QELM_AVX2_LAMBDA {
           const __m256i hit = _mm256_or_si256(_mm256_cmpeq_epi32(_mm256_and_si256(sv, colour), k), kept);
           return _mm256_blendv_epi8(out(sv, dv), dv, hit);
         }) / 4;
}

__attribute__((target("avx2"))) int32_t ConstMixRuns(uint8_t* d, const uint8_t* s, int32_t bytes, uint32_t alpha) {
  return avx2::AlignedRuns<1>(d, s, bytes, ConstMix(alpha));
}

__attribute__((target("avx2"))) int32_t KeyedConstMixRuns(uint8_t* d, const uint8_t* s, int32_t n, uint32_t alpha,
                                                          uint32_t key, bool keep_fourth) {
  return KeyedRuns(d, s, n, key, ConstMix(alpha), keep_fourth);
}

__attribute__((target("avx2"))) int32_t TintRuns(uint8_t* d, const uint8_t* s, int32_t n, uint32_t tint,
                                                 uint32_t rest_alpha, uint32_t key) {
  return KeyedRuns(d, s, n, key, Tint(tint, rest_alpha), false);
}

#undef QELM_AVX2
#undef QELM_AVX2_LAMBDA

}  // namespace

int32_t ConstMixBytesAvx2(uint8_t* d, const uint8_t* s, int32_t bytes, uint32_t alpha) {
  return HasAvx2Spans() ? ConstMixRuns(d, s, bytes, alpha) : 0;
}

int32_t KeyedConstMix32Avx2(uint8_t* d, const uint8_t* s, int32_t n, uint32_t alpha, uint32_t key, bool keep_fourth) {
  return HasAvx2Spans() ? KeyedConstMixRuns(d, s, n, alpha, key, keep_fourth) : 0;
}

int32_t KeyedTint32Avx2(uint8_t* d, const uint8_t* s, int32_t n, uint32_t tint, uint32_t rest_alpha, uint32_t key) {
  return HasAvx2Spans() ? TintRuns(d, s, n, tint, rest_alpha, key) : 0;
}

}  // namespace qelm::kernels

#else

namespace qelm::kernels {
int32_t ConstMixBytesAvx2(uint8_t*, const uint8_t*, int32_t, uint32_t) { return 0; }
int32_t KeyedConstMix32Avx2(uint8_t*, const uint8_t*, int32_t, uint32_t, uint32_t, bool) { return 0; }
int32_t KeyedTint32Avx2(uint8_t*, const uint8_t*, int32_t, uint32_t, uint32_t, uint32_t) { return 0; }
}  // namespace qelm::kernels

#endif
