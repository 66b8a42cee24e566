// The blitter's mask blend with AVX2: 16-bit pixels sixteen at a time, lane
// for lane the arithmetic of BlendRow16's mask form (blitter_sse2.h), fields
// widened by bit replication, weight m + (m >> 7) out of 256, floor mix,
// truncated back; BGR24 pixels eight at a time, byte for byte MaskRow24's
// mix. Built for AVX2 on its own; called only where the processor has it.
#include <cstring>

#include "graphics/blitter_sse2.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

#include "graphics/kernels/avx2_lanes.h"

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

constexpr char z = -128;  // a shuffle index that gives 0

// ((256 - w) x a + w x b) >> 8 on 16-bit lanes.
[[gnu::always_inline]] QELM_AVX2 inline __m256i Mix16(__m256i a, __m256i b, __m256i w) {
  const __m256i inv = _mm256_sub_epi16(_mm256_set1_epi16(256), w);
  return _mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(a, inv), _mm256_mullo_epi16(b, w)), 8);
}

// The weights m + (m >> 7) of mask bytes in 16-bit lanes.
[[gnu::always_inline]] QELM_AVX2 inline __m256i Weights(__m256i m) { return _mm256_add_epi16(m, _mm256_srli_epi16(m, 7)); }

}  // namespace

QELM_AVX2 int32_t MaskRow24Avx2(uint8_t* d, const uint8_t* a, const uint8_t* b, const uint8_t* m, int32_t pixels) {
  // Each of the eight mask bytes three times, in the order of the pixels' bytes.
  const __m256i spread = _mm256_setr_epi8(0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5,  //
                                          5, 5, 6, 6, 6, 7, 7, 7, z, z, z, z, z, z, z, z);
  const __m256i zero = _mm256_setzero_si256();
  int32_t x = 0;
  for (; x + 8 <= pixels; x += 8) {
    uint64_t bytes;
    std::memcpy(&bytes, m + x, 8);
    const __m256i mv = _mm256_shuffle_epi8(_mm256_set1_epi64x(static_cast<long long>(bytes)), spread);
    const __m256i va = kernels::Load24BytesAvx2(a + 3 * x), vb = kernels::Load24BytesAvx2(b + 3 * x);
    const __m256i lo = Mix16(_mm256_unpacklo_epi8(va, zero), _mm256_unpacklo_epi8(vb, zero),
                             Weights(_mm256_unpacklo_epi8(mv, zero)));
    const __m256i hi = Mix16(_mm256_unpackhi_epi8(va, zero), _mm256_unpackhi_epi8(vb, zero),
                             Weights(_mm256_unpackhi_epi8(mv, zero)));
    kernels::Store24BytesAvx2(d + 3 * x, _mm256_packus_epi16(lo, hi));
  }
  return x;
}

int32_t MaskRow16Avx2(uint8_t* d, const uint8_t* a, const uint8_t* b, const uint8_t* m, int32_t pixels, bool k565) {
  return k565 ? MaskRows<true>(d, a, b, m, pixels) : MaskRows<false>(d, a, b, m, pixels);
}

}  // namespace qelm::blt::sse2

#else

namespace qelm::blt::sse2 {
int32_t MaskRow16Avx2(uint8_t*, const uint8_t*, const uint8_t*, const uint8_t*, int32_t, bool) { return 0; }
int32_t MaskRow24Avx2(uint8_t*, const uint8_t*, const uint8_t*, const uint8_t*, int32_t) { return 0; }
}  // namespace qelm::blt::sse2

#endif
