// Pieces shared by the spans built for AVX2: the MulTable product on
// 16-bit lanes, and 24 bytes (eight BGR24 pixels) moved to and from the low
// 24 bytes of a register.
#pragma once

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

#include <cstdint>

namespace qelm::kernels {

// M(w, v) = (w x v + 128) / 255 truncated, the MulTable entry, on sixteen
// lanes. The division is done as (w x v + 129) x 257 >> 16, the high half
// of one product, which gives the same value for every w and v in 0..255
// (an exhaustive test holds it).
[[gnu::always_inline]] __attribute__((target("avx2"))) inline __m256i MulLanesAvx2(__m256i w, __m256i v) {
  const __m256i t = _mm256_add_epi16(_mm256_mullo_epi16(w, v), _mm256_set1_epi16(129));
  return _mm256_mulhi_epu16(t, _mm256_set1_epi16(257));
}

// 24 bytes at p in the low 24 bytes of a register (exactly those read), and back.
[[gnu::always_inline]] __attribute__((target("avx2"))) inline __m256i Load24BytesAvx2(const uint8_t* p) {
  const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i hi = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + 16));
  return _mm256_inserti128_si256(_mm256_castsi128_si256(lo), hi, 1);
}
[[gnu::always_inline]] __attribute__((target("avx2"))) inline void Store24BytesAvx2(uint8_t* p, __m256i v) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm256_castsi256_si128(v));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(p + 16), _mm256_extracti128_si256(v, 1));
}

}  // namespace qelm::kernels

#endif
