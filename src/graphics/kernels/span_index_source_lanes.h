// The palette look-ups of the 8-bit source spans built for AVX2: eight
// table entries read into one register, and BGR24 pixels moved between
// three bytes and four. For the translation units built for AVX2 (each
// function carries the target).
#pragma once

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

#include <cstdint>

#include "graphics/kernels/span_index_source.h"

namespace qelm::kernels::avx2 {

// The three low bytes of each 32-bit lane of v packed into the low 24 bytes.
[[gnu::always_inline]] __attribute__((target("avx2"))) inline __m256i PackThree(__m256i v) {
  constexpr char z = -128;
  const __m256i pack = _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, z, z, z, z,  //
                                        0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, z, z, z, z);
  return _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(v, pack), _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 7, 7));
}

// The table entries of the eight indices at s.
[[gnu::always_inline]] __attribute__((target("avx2"))) inline __m256i LookUp8(const uint32_t* table, const uint8_t* s) {
  return _mm256_inserti128_si256(_mm256_castsi128_si256(LookUp4(table, Load32(s))), LookUp4(table, Load32(s + 4)), 1);
}

// The eight three-byte pixels in the low 24 bytes of v, one a 32-bit lane
// with its top byte 0.
[[gnu::always_inline]] __attribute__((target("avx2"))) inline __m256i SpreadThree(__m256i v) {
  constexpr char z = -128;
  const __m256i spread = _mm256_setr_epi8(0, 1, 2, z, 3, 4, 5, z, 6, 7, 8, z, 9, 10, 11, z,  //
                                          0, 1, 2, z, 3, 4, 5, z, 6, 7, 8, z, 9, 10, 11, z);
  return _mm256_shuffle_epi8(_mm256_permutevar8x32_epi32(v, _mm256_setr_epi32(0, 1, 2, 0, 3, 4, 5, 0)), spread);
}

}  // namespace qelm::kernels::avx2

#endif
