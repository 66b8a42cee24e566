// M(w, v) = (w x v + 128) / 255 truncated, the MulTable entry, on sixteen
// 16-bit lanes with AVX2 for the spans built for it. The division is done
// as (w x v + 129) x 257 >> 16, the high half of one product, which gives
// the same value for every w and v in 0..255 (an exhaustive test holds it).
#pragma once

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

namespace qelm::kernels {

[[gnu::always_inline]] __attribute__((target("avx2"))) inline __m256i MulLanesAvx2(__m256i w, __m256i v) {
  const __m256i t = _mm256_add_epi16(_mm256_mullo_epi16(w, v), _mm256_set1_epi16(129));
  return _mm256_mulhi_epu16(t, _mm256_set1_epi16(257));
}

}  // namespace qelm::kernels

#endif
