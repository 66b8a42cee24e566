// The loop of RGB555 words onto BGRX32 (span_alpha_across_depths.h)
// written once over a struct L of 128-bit operations: how L::WordsAndKeys
// takes eight source pixels' words and weight bytes into 16-bit lanes and
// how L::BgraBytes takes one colour byte of eight destination pixels.
// span_alpha_across_depths.h compiles it for SSE2,
// span_alpha_across_depths_ssse3.cpp with byte shuffles for SSSE3. The
// includer defines QELM_LANES_NS (the namespace of its instruction set)
// and QELM_LANES_TARGET (the function attribute that selects it). No
// include guard: each instruction set includes it once.

namespace qelm::kernels::QELM_LANES_NS {

// The 5-bit field at `shift` of eight words widened to 8 bits, as Channel555.
template <int shift>
[[gnu::always_inline]] QELM_LANES_TARGET inline __m128i Widened(__m128i words) {
  const __m128i c = _mm_and_si128(_mm_srli_epi16(words, shift), _mm_set1_epi16(31));
  return _mm_srli_epi16(_mm_mullo_epi16(c, _mm_set1_epi16(1053)), 7);
}

// M(e, s) + M(rest, d) of one channel in 16-bit lanes.
[[gnu::always_inline]] QELM_LANES_TARGET inline __m128i Mixed(__m128i e, __m128i rest, __m128i s, __m128i d) {
  return _mm_add_epi16(alpha_span::MulShift(e, s), alpha_span::MulShift(rest, d));
}

// Eight pixels a step: the destination's colour bytes and the source's
// widened fields as channels in 16-bit lanes, each M(e, s) + M(255 - e, d),
// unpacked back into pixels beside the fourth bytes as they were. A step
// whose weights are all 0 is skipped, one whose weights are all 255 takes
// the source's colours. Returns the pixels done.
template <class L, int SB>
QELM_LANES_TARGET inline int32_t WordsOntoBgrxLoop(uint8_t* d, const uint8_t* s, const uint8_t* m, int32_t n,
                                                   uint32_t alpha) {
  const __m128i a = _mm_set1_epi16(static_cast<short>(alpha)), full = _mm_set1_epi16(255);
  const __m128i zero = _mm_setzero_si128(), fourth = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  int32_t i = 0;
  for (; i + 8 <= n; i += 8) {
    __m128i words, keys;
    L::template WordsAndKeys<SB>(s + SB * i, SB == 2 ? m + i : m, words, keys);
    const __m128i e = alpha == 255 ? keys : alpha_span::MulShift(a, keys);  // M(255, v) = v
    if (_mm_movemask_epi8(_mm_cmpeq_epi16(e, zero)) == 0xFFFF) continue;
    uint8_t* p = d + 4 * i;
    const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
    __m128i b = Widened<0>(words), g = Widened<5>(words), r = Widened<10>(words);
    if (_mm_movemask_epi8(_mm_cmpeq_epi16(e, full)) != 0xFFFF) {
      const __m128i rest = _mm_sub_epi16(full, e);
      b = Mixed(e, rest, b, L::template BgraBytes<0>(lo, hi));
      g = Mixed(e, rest, g, L::template BgraBytes<1>(lo, hi));
      r = Mixed(e, rest, r, L::template BgraBytes<2>(lo, hi));
    }
    const __m128i bg = _mm_or_si128(b, _mm_slli_epi16(g, 8));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm_or_si128(_mm_unpacklo_epi16(bg, r), _mm_and_si128(lo, fourth)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 16),
                     _mm_or_si128(_mm_unpackhi_epi16(bg, r), _mm_and_si128(hi, fourth)));
  }
  return i;
}

}  // namespace qelm::kernels::QELM_LANES_NS
