// The mask row's weight on BGR24 pixels eight at a time with AVX2: byte
// for byte the arithmetic of MixBgrQuad (span_simd.h), every colour byte
// M(e, s) + M(255 - e, d) with e = M(alpha, mask byte). The eight pixels'
// 24 bytes sit in the low 24 bytes of a register, and exactly those bytes
// are read and written. Built for AVX2 function by function; called only
// where the processor has it.
#include "graphics/kernels/span_simd.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

#include "graphics/kernels/avx2_lanes.h"

namespace qelm::kernels {

namespace {

#define QELM_AVX2 __attribute__((target("avx2")))

constexpr char z = -128;  // a shuffle index that gives 0

// M(e, s) + M(255 - e, d) on 16-bit lanes, e = M(alpha, w).
[[gnu::always_inline]] QELM_AVX2 inline __m256i MixLanes(__m256i s, __m256i d, __m256i w, uint32_t alpha) {
  const __m256i e = alpha == 255 ? w : MulLanesAvx2(_mm256_set1_epi16(static_cast<short>(alpha)), w);
  return _mm256_add_epi16(MulLanesAvx2(e, s), MulLanesAvx2(_mm256_sub_epi16(_mm256_set1_epi16(255), e), d));
}

// The 24 bytes of d mixed with the bytes s by the weight bytes w, each
// first looked up as M(alpha, w) unless alpha is 255 (M(255, v) = v).
// Weights that are all 0 leave d; all 255 (with alpha 255) copy s.
[[gnu::always_inline]] QELM_AVX2 inline void MixBytes24(uint8_t* d, __m256i s, __m256i w, uint32_t alpha) {
  const __m256i zero = _mm256_setzero_si256();
  const uint32_t none = uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(w, zero))) & 0xFFFFFFu;
  if (none == 0xFFFFFFu) return;
  if (alpha == 255) {
    const uint32_t whole = uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(w, _mm256_set1_epi8(-1)))) & 0xFFFFFFu;
    if (whole == 0xFFFFFFu) return Store24BytesAvx2(d, s);
  }
  const __m256i dv = Load24BytesAvx2(d);
  const __m256i lo = MixLanes(_mm256_unpacklo_epi8(s, zero), _mm256_unpacklo_epi8(dv, zero), _mm256_unpacklo_epi8(w, zero), alpha);
  const __m256i hi = MixLanes(_mm256_unpackhi_epi8(s, zero), _mm256_unpackhi_epi8(dv, zero), _mm256_unpackhi_epi8(w, zero), alpha);
  Store24BytesAvx2(d, _mm256_packus_epi16(lo, hi));
}

}  // namespace

QELM_AVX2 int32_t MaskMix24Avx2(uint8_t* d, const uint8_t* s, const uint8_t* m, int32_t n, uint32_t alpha) {
  // Each of the eight mask bytes three times, in the order of the pixels' bytes.
  const __m256i spread = _mm256_setr_epi8(0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5,  //
                                          5, 5, 6, 6, 6, 7, 7, 7, z, z, z, z, z, z, z, z);
  int32_t i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m256i mv = _mm256_set1_epi64x(static_cast<long long>(Load32(m + i) | uint64_t{Load32(m + i + 4)} << 32));
    MixBytes24(d + 3 * i, Load24BytesAvx2(s + 3 * i), _mm256_shuffle_epi8(mv, spread), alpha);
  }
  return i;
}

}  // namespace qelm::kernels

#else

namespace qelm::kernels {
int32_t MaskMix24Avx2(uint8_t*, const uint8_t*, const uint8_t*, int32_t, uint32_t) { return 0; }
}  // namespace qelm::kernels

#endif
