// The blitter's constant-alpha row loop with AVX2, for processors that have
// it: byte for byte the mix of MixRowConst (blitter_sse2.h).
#include "graphics/blitter_sse2.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

#include "graphics/blitter_avx2_mix.h"

namespace qelm::blt::sse2 {

// n counts bytes. The result is how many were mixed, in whole blocks of 32, and the tail stays
// unwritten: n = 70 returns 64.
__attribute__((target("avx2"))) int32_t MixRowConstAvx2(uint8_t* d, const uint8_t* a, const uint8_t* b, int32_t n,
                                                        int w) {
  const __m256i zero = _mm256_setzero_si256();
  // The weights sum to 256, so for w in 0..256 a lane peaks at 255 x 256 = 65280 and fits 16 bits.
  const __m256i wv = _mm256_set1_epi16(int16_t(w)), inv = _mm256_set1_epi16(int16_t(256 - w));
  int32_t i = 0;
  for (; i + 32 <= n; i += 32) {
    const __m256i va = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + i));
    const __m256i vb = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + i));
    // Unpacking and packing both work within 128-bit halves, so bytes return to their places
    // without a permute.
    const __m256i lo = Mix16(_mm256_unpacklo_epi8(va, zero), _mm256_unpacklo_epi8(vb, zero), wv, inv);
    const __m256i hi = Mix16(_mm256_unpackhi_epi8(va, zero), _mm256_unpackhi_epi8(vb, zero), wv, inv);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + i), _mm256_packus_epi16(lo, hi));
  }
  return i;
}

}  // namespace qelm::blt::sse2

#else

namespace qelm::blt::sse2 {
// The 0 reports that no byte was written.
int32_t MixRowConstAvx2(uint8_t*, const uint8_t*, const uint8_t*, int32_t, int) { return 0; }
}  // namespace qelm::blt::sse2

#endif
