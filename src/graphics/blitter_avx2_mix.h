// The blitter's mix on 32-byte vectors, for the translation units built for
// AVX2 (the function carries the target).
#pragma once

#include <immintrin.h>

namespace qelm::blt::sse2 {

// ((256 - w) x x + w x y) >> 8 on 16-bit lanes (inv = 256 - w).
__attribute__((target("avx2"))) inline __m256i Mix16(__m256i x, __m256i y, __m256i wv, __m256i inv) {
  return _mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(x, inv), _mm256_mullo_epi16(y, wv)), 8);
}

}  // namespace qelm::blt::sse2
