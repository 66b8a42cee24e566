// RGB555 words onto BGRX32 (span_alpha_across_depths.h) eight pixels at a
// time with SSSE3, for processors that have it but not AVX2: the words and
// weight bytes of packed RGB555A8 pixels, and the destination's colour
// bytes, moved into 16-bit lanes by byte shuffles, each channel mixed as
// M(e, s) + M(255 - e, d) by the multiply-shift product, and unpacked back
// beside the fourth bytes as they were. Built for SSSE3 function by
// function; called only where the processor has it.
#include "graphics/kernels/span_alpha_across_depths.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

namespace qelm::kernels {

namespace {

#define QELM_SSSE3 __attribute__((target("ssse3")))

constexpr char z = -1;  // a pshufb index that clears its byte

// The 5-bit field at `shift` of eight words widened to 8 bits, as Channel555.
template <int shift>
[[gnu::always_inline]] QELM_SSSE3 inline __m128i Widened(__m128i words) {
  const __m128i c = _mm_and_si128(_mm_srli_epi16(words, shift), _mm_set1_epi16(31));
  return _mm_srli_epi16(_mm_mullo_epi16(c, _mm_set1_epi16(1053)), 7);
}

// The words and alpha bytes (16-bit lanes) of eight RGB555A8 pixels:
// exactly their 24 bytes are read, as sixteen and eight. Pixels 0-2 come
// from the first sixteen bytes, 3-7 from bytes 8-23.
[[gnu::always_inline]] QELM_SSSE3 inline void GatherRgb555A8Ssse3(const uint8_t* s, __m128i& words, __m128i& keys) {
  const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
  const __m128i last = _mm_alignr_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(s + 16)), first, 8);
  words = _mm_or_si128(_mm_shuffle_epi8(first, _mm_setr_epi8(0, 1, 3, 4, 6, 7, z, z, z, z, z, z, z, z, z, z)),
                       _mm_shuffle_epi8(last, _mm_setr_epi8(z, z, z, z, z, z, 1, 2, 4, 5, 7, 8, 10, 11, 13, 14)));
  keys = _mm_or_si128(_mm_shuffle_epi8(first, _mm_setr_epi8(2, z, 5, z, 8, z, z, z, z, z, z, z, z, z, z, z)),
                      _mm_shuffle_epi8(last, _mm_setr_epi8(z, z, z, z, z, z, 3, z, 6, z, 9, z, 12, z, 15, z)));
}

template <int SB>
[[gnu::always_inline]] QELM_SSSE3 inline void WordsAndKeys(const uint8_t* p, const uint8_t* m, __m128i& words,
                                                           __m128i& keys) {
  if constexpr (SB == 3) {
    GatherRgb555A8Ssse3(p, words, keys);
  } else {
    words = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    keys = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(m)), _mm_setzero_si128());
  }
}

// Byte c of each of eight BGRX32 pixels (four in lo, four in hi) in 16-bit lanes.
template <int c>
[[gnu::always_inline]] QELM_SSSE3 inline __m128i BgraBytes(__m128i lo, __m128i hi) {
  return _mm_or_si128(_mm_shuffle_epi8(lo, _mm_setr_epi8(c, z, c + 4, z, c + 8, z, c + 12, z, z, z, z, z, z, z, z, z)),
                      _mm_shuffle_epi8(hi, _mm_setr_epi8(z, z, z, z, z, z, z, z, c, z, c + 4, z, c + 8, z, c + 12, z)));
}

// M(e, s) + M(rest, d) of one channel in 16-bit lanes.
[[gnu::always_inline]] QELM_SSSE3 inline __m128i Mixed(__m128i e, __m128i rest, __m128i s, __m128i d) {
  return _mm_add_epi16(alpha_span::MulShift(e, s), alpha_span::MulShift(rest, d));
}

template <int SB>
QELM_SSSE3 int32_t WordsOntoBgrx(uint8_t* d, const uint8_t* s, const uint8_t* m, int32_t n, uint32_t alpha) {
  const __m128i a = _mm_set1_epi16(static_cast<short>(alpha)), full = _mm_set1_epi16(255);
  const __m128i zero = _mm_setzero_si128(), fourth = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  int32_t i = 0;
  for (; i + 8 <= n; i += 8) {
    __m128i words, keys;
    WordsAndKeys<SB>(s + SB * i, SB == 2 ? m + i : m, words, keys);
    const __m128i e = alpha == 255 ? keys : alpha_span::MulShift(a, keys);  // M(255, v) = v
    if (_mm_movemask_epi8(_mm_cmpeq_epi16(e, zero)) == 0xFFFF) continue;
    uint8_t* p = d + 4 * i;
    const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
    __m128i b = Widened<0>(words), g = Widened<5>(words), r = Widened<10>(words);
    if (_mm_movemask_epi8(_mm_cmpeq_epi16(e, full)) != 0xFFFF) {
      const __m128i rest = _mm_sub_epi16(full, e);
      b = Mixed(e, rest, b, BgraBytes<0>(lo, hi));
      g = Mixed(e, rest, g, BgraBytes<1>(lo, hi));
      r = Mixed(e, rest, r, BgraBytes<2>(lo, hi));
    }
    const __m128i bg = _mm_or_si128(b, _mm_slli_epi16(g, 8));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm_or_si128(_mm_unpacklo_epi16(bg, r), _mm_and_si128(lo, fourth)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 16),
                     _mm_or_si128(_mm_unpackhi_epi16(bg, r), _mm_and_si128(hi, fourth)));
  }
  return i;
}

}  // namespace

int32_t AcrossDepthsSsse3(uint8_t* d, const uint8_t* s, const uint8_t* m, int32_t n, uint32_t alpha, int sb) {
  return sb == 3 ? WordsOntoBgrx<3>(d, s, m, n, alpha) : WordsOntoBgrx<2>(d, s, m, n, alpha);
}

}  // namespace qelm::kernels

#else

namespace qelm::kernels {
int32_t AcrossDepthsSsse3(uint8_t*, const uint8_t*, const uint8_t*, int32_t, uint32_t, int) { return 0; }
}  // namespace qelm::kernels

#endif
