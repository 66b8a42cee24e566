// The blitter's keyed constant-alpha row and its fade toward a colour on
// BGRX32 with AVX2, for processors that have it: byte for byte the mixes of
// KeyedRow32 and MixRowPattern (blitter_sse2.h), eight pixels at a time.
#include "graphics/blitter_sse2.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

namespace qelm::blt::sse2 {

namespace {

// ((256 - w) x x + w x y) >> 8 on 16-bit lanes.
__attribute__((target("avx2"))) inline __m256i Mix16(__m256i x, __m256i y, __m256i wv, __m256i inv) {
  return _mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(x, inv), _mm256_mullo_epi16(y, wv)), 8);
}

}  // namespace

__attribute__((target("avx2"))) int32_t KeyedRow32Avx2(uint8_t* d, const uint8_t* a, const uint8_t* b,
                                                       int32_t pixels, int w, uint32_t key) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i wv = _mm256_set1_epi16(int16_t(w)), inv = _mm256_set1_epi16(int16_t(256 - w));
  const __m256i colour = _mm256_set1_epi32(0x00FFFFFF), k = _mm256_set1_epi32(int32_t(key & 0xFFFFFFu));
  int32_t x = 0;
  for (; x + 8 <= pixels; x += 8) {
    const __m256i va = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + 4 * x));
    const __m256i vb = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + 4 * x));
    const __m256i lo = Mix16(_mm256_unpacklo_epi8(va, zero), _mm256_unpacklo_epi8(vb, zero), wv, inv);
    const __m256i hi = Mix16(_mm256_unpackhi_epi8(va, zero), _mm256_unpackhi_epi8(vb, zero), wv, inv);
    const __m256i keyed = _mm256_cmpeq_epi32(_mm256_and_si256(vb, colour), k);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + 4 * x), _mm256_blendv_epi8(_mm256_packus_epi16(lo, hi), va, keyed));
  }
  return x;
}

__attribute__((target("avx2"))) int32_t FadeRow32Avx2(uint8_t* d, const uint8_t* s, int32_t n, int w, uint32_t color) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i inv = _mm256_set1_epi16(int16_t(256 - w));
  // w x each colour byte, in the 16-bit lanes of a pixel's four bytes.
  const __m256i toward = _mm256_mullo_epi16(_mm256_unpacklo_epi8(_mm256_set1_epi32(int32_t(color)), zero), _mm256_set1_epi16(int16_t(w)));
  int32_t i = 0;
  for (; i + 32 <= n; i += 32) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i));
    const __m256i lo = _mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpacklo_epi8(v, zero), inv), toward), 8);
    const __m256i hi = _mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpackhi_epi8(v, zero), inv), toward), 8);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + i), _mm256_packus_epi16(lo, hi));
  }
  return i;
}

}  // namespace qelm::blt::sse2

#else

namespace qelm::blt::sse2 {
int32_t KeyedRow32Avx2(uint8_t*, const uint8_t*, const uint8_t*, int32_t, int, uint32_t) { return 0; }
int32_t FadeRow32Avx2(uint8_t*, const uint8_t*, int32_t, int, uint32_t) { return 0; }
}  // namespace qelm::blt::sse2

#endif
