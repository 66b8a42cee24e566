// MulTable products on 32-byte vectors (the high-half multiplies of
// mul_high.h for one weight, and per-lane weights), for the translation
// units built for AVX2 (each function carries the target).
#pragma once

#include <immintrin.h>

#include <cstdint>

#include "graphics/kernels/mul_high.h"

namespace qelm::kernels::avx2 {

#define QELM_AVX2_INLINE __attribute__((target("avx2"))) inline

// M(w, v) of per-lane weights on sixteen 16-bit lanes: (w x v + 128) / 255
// as (t x 0x8081) >> 23.
QELM_AVX2_INLINE __m256i Mul16(__m256i w, __m256i v) {
  const __m256i t = _mm256_add_epi16(_mm256_mullo_epi16(w, v), _mm256_set1_epi16(128));
  return _mm256_srli_epi16(_mm256_mulhi_epu16(t, _mm256_set1_epi16(static_cast<short>(0x8081))), 7);
}

// M(a, x) of sixteen bytes widened to 16-bit lanes, before the offset is
// taken off: the lanes x + 256 c times k.
struct HighMul {
  __m256i c, k;
  QELM_AVX2_INLINE explicit HighMul(uint32_t a)
      : c(_mm256_set1_epi8(static_cast<char>(kMulHigh[a].c))), k(_mm256_set1_epi16(static_cast<short>(kMulHigh[a].k))) {}
  QELM_AVX2_INLINE __m256i Lo(__m256i v) const { return _mm256_mulhi_epu16(_mm256_unpacklo_epi8(v, c), k); }
  QELM_AVX2_INLINE __m256i Hi(__m256i v) const { return _mm256_mulhi_epu16(_mm256_unpackhi_epi8(v, c), k); }
};

// Every byte M(a, x) of 32.
struct HighBytes {
  HighMul mul;
  __m256i offset;
  QELM_AVX2_INLINE explicit HighBytes(uint32_t a) : mul(a), offset(_mm256_set1_epi16(static_cast<short>(MulHighOffset(a)))) {}
  QELM_AVX2_INLINE __m256i operator()(__m256i x) const {
    return _mm256_packus_epi16(_mm256_sub_epi16(mul.Lo(x), offset), _mm256_sub_epi16(mul.Hi(x), offset));
  }
};

// Every byte M(a, x) + M(255 - a, y) of 32. The lane sums wrap; the
// offsets taken off bring them back to the result.
struct HighMix {
  HighMul mine, theirs;
  __m256i offset;
  QELM_AVX2_INLINE explicit HighMix(uint32_t a)
      : mine(a), theirs(255 - a), offset(_mm256_set1_epi16(static_cast<short>(MulHighOffset(a) + MulHighOffset(255 - a)))) {}
  QELM_AVX2_INLINE __m256i operator()(__m256i x, __m256i y) const {
    const __m256i lo = _mm256_sub_epi16(_mm256_add_epi16(mine.Lo(x), theirs.Lo(y)), offset);
    const __m256i hi = _mm256_sub_epi16(_mm256_add_epi16(mine.Hi(x), theirs.Hi(y)), offset);
    return _mm256_packus_epi16(lo, hi);
  }
};

#undef QELM_AVX2_INLINE

}  // namespace qelm::kernels::avx2
