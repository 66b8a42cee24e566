// The blitter's mask blend on 16-bit pixels with AVX2, sixteen at a time:
// lane for lane the arithmetic of BlendRow16's mask form (blitter_sse2.h),
// fields widened by bit replication, weight m + (m >> 7) out of 256, floor
// mix, truncated back. Built for AVX2 on its own; called only where the
// processor has it.
#include "graphics/blitter_sse2.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

namespace qelm::blt::sse2 {

namespace {

#define QELM_AVX2 __attribute__((target("avx2")))

// The field of `bits` bits at `shift`, widened to 8 bits by repeating its top bits.
template <int shift, int bits>
[[gnu::always_inline]] QELM_AVX2 inline __m256i Widened(__m256i p) {
  const __m256i c = _mm256_and_si256(_mm256_srli_epi16(p, shift), _mm256_set1_epi16((1 << bits) - 1));
  return _mm256_or_si256(_mm256_slli_epi16(c, 8 - bits), _mm256_srli_epi16(c, 2 * bits - 8));
}

// One field of a and b mixed, ((256 - w) x a + w x b) >> 8, narrowed back to
// its bits and put in place.
template <int shift, int bits>
[[gnu::always_inline]] QELM_AVX2 inline __m256i MixedField(__m256i a, __m256i b, __m256i w, __m256i inv) {
  const __m256i v = _mm256_add_epi16(_mm256_mullo_epi16(Widened<shift, bits>(a), inv),
                                     _mm256_mullo_epi16(Widened<shift, bits>(b), w));
  return _mm256_slli_epi16(_mm256_srli_epi16(v, 16 - bits), shift);
}

template <bool k565>
QELM_AVX2 int32_t MaskRows(uint8_t* d, const uint8_t* a, const uint8_t* b, const uint8_t* m, int32_t pixels) {
  constexpr int kGreenBits = k565 ? 6 : 5, kRedShift = k565 ? 11 : 10;
  const __m256i k256 = _mm256_set1_epi16(256);
  int32_t x = 0;
  for (; x + 16 <= pixels; x += 16) {
    const __m256i va = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + 2 * x));
    const __m256i vb = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + 2 * x));
    const __m256i mv = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(m + x)));
    const __m256i w = _mm256_add_epi16(mv, _mm256_srli_epi16(mv, 7)), inv = _mm256_sub_epi16(k256, w);
    const __m256i out = _mm256_or_si256(_mm256_or_si256(MixedField<0, 5>(va, vb, w, inv), MixedField<5, kGreenBits>(va, vb, w, inv)),
                                        MixedField<kRedShift, 5>(va, vb, w, inv));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + 2 * x), out);
  }
  return x;
}

}  // namespace

int32_t MaskRow16Avx2(uint8_t* d, const uint8_t* a, const uint8_t* b, const uint8_t* m, int32_t pixels, bool k565) {
  return k565 ? MaskRows<true>(d, a, b, m, pixels) : MaskRows<false>(d, a, b, m, pixels);
}

}  // namespace qelm::blt::sse2

#else

namespace qelm::blt::sse2 {
int32_t MaskRow16Avx2(uint8_t*, const uint8_t*, const uint8_t*, const uint8_t*, int32_t, bool) { return 0; }
}  // namespace qelm::blt::sse2

#endif
