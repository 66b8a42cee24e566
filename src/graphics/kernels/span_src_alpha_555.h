// Whole-run forms of source alpha onto RGB555 words: RGB555A8 sources
// (a word, then the alpha byte), BGRA32 sources, and RGB555 sources
// weighted by a mask plane. Two arithmetics share the loops: the blend rows mix the 8-bit
// channels of the words (Mix555Lanes), gcopy's routines mix the 5-bit
// fields themselves. SSE2 eight pixels at a time; AVX2 sixteen, chosen at
// start-up (HasAvx2Spans).
#pragma once

#include <cstdint>

#include "graphics/kernels/span_alpha_rows.h"
#include "graphics/kernels/span_simd.h"

namespace qelm::kernels {

// How two RGB555 words are mixed by a weight e, for 0 < e < 255:
//   kChannels: each field widened to 8 bits (c x 255 / 31), M(e, s) +
//              M(255 - e, d), the top five bits kept;
//   kFields:   each 5-bit field M(e, s) + M(255 - e, d).
// Both give the source word as stored at e = 255, the destination word at
// e = 0, and bit 15 clear otherwise.
enum class Mix555 { kChannels, kFields };

// The AVX2 loops: sixteen pixels at a time, returning the pixels done.
// Source alpha e = M(alpha, source alpha byte) from RGB555A8 onto RGB555.
int32_t SrcAlpha555Avx2(uint8_t* d, const uint8_t* s, int32_t n, uint32_t alpha, Mix555 how);
// Mask weight e = M(alpha, mask byte) from RGB555 onto RGB555.
int32_t MaskMix555Avx2(uint8_t* d, const uint8_t* s, const uint8_t* m, int32_t n, uint32_t alpha, Mix555 how);
// Source alpha e = M(alpha, alpha byte) from BGRA32 onto RGB555 (kChannels).
int32_t SrcAlphaBgraTo555Avx2(uint8_t* d, const uint8_t* s, int32_t n, uint32_t alpha);

#if defined(__SSE2__)
template <Mix555 kHow>
inline __m128i Mix555LanesOf(__m128i sv, __m128i dv, __m128i e) {
  if constexpr (kHow == Mix555::kChannels) return Mix555Lanes(sv, dv, e);
  else return alpha_span::Mix5BitFieldLanes(sv, dv, e);
}

// The words and alpha bytes (in 16-bit lanes) of eight RGB555A8 pixels
// (24 bytes): each pixel's three bytes are loaded as the low bytes of a
// 32-bit lane; the last pixel is loaded one byte early and shifted down, so
// that nothing past the eighth pixel is read.
inline void GatherRgb555A8(const uint8_t* s, __m128i& words, __m128i& alphas) {
  auto at = [s](int k) { return _mm_cvtsi32_si128(static_cast<int>(Load32(s + 3 * k))); };
  const __m128i last = _mm_srli_epi32(_mm_cvtsi32_si128(static_cast<int>(Load32(s + 20))), 8);
  const __m128i lo = _mm_unpacklo_epi64(_mm_unpacklo_epi32(at(0), at(1)), _mm_unpacklo_epi32(at(2), at(3)));
  const __m128i hi = _mm_unpacklo_epi64(_mm_unpacklo_epi32(at(4), at(5)), _mm_unpacklo_epi32(at(6), last));
  // The word sign-extended to 32 bits survives the signed pack unchanged.
  auto word = [](__m128i v) { return _mm_srai_epi32(_mm_slli_epi32(v, 16), 16); };
  const __m128i byte = _mm_set1_epi32(255);
  auto alpha = [&](__m128i v) { return _mm_and_si128(_mm_srli_epi32(v, 16), byte); };
  words = _mm_packs_epi32(word(lo), word(hi));
  alphas = _mm_packs_epi32(alpha(lo), alpha(hi));
}

// Source alpha from RGB555A8 onto RGB555, eight at a time (AVX2 sixteen
// first where it runs). Returns the pixels done.
template <Mix555 kHow>
inline int32_t SrcAlpha555Span(uint8_t* d, const uint8_t* s, int32_t n, uint32_t alpha) {
  if (JustAhead(d, s)) return 0;
  int32_t i = HasAvx2Spans() ? SrcAlpha555Avx2(d, s, n, alpha, kHow) : 0;
  const __m128i a = _mm_set1_epi16(static_cast<short>(alpha));
  for (; i + 8 <= n; i += 8) {
    __m128i sv, sa;
    GatherRgb555A8(s + 3 * i, sv, sa);
    const __m128i dv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + 2 * i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 2 * i), Mix555LanesOf<kHow>(sv, dv, MulLanes(a, sa)));
  }
  return i;
}

// The mask weight M(alpha, m) on RGB555 words, eight at a time (AVX2
// sixteen first where it runs). Returns the pixels done.
template <Mix555 kHow>
inline int32_t MaskMix555Span(uint8_t* d, const uint8_t* s, const uint8_t* m, int32_t n, uint32_t alpha) {
  if (JustAhead(d, s)) return 0;
  int32_t i = HasAvx2Spans() ? MaskMix555Avx2(d, s, m, n, alpha, kHow) : 0;
  const __m128i a = _mm_set1_epi16(static_cast<short>(alpha));
  for (; i + 8 <= n; i += 8) {
    const __m128i sv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 2 * i));
    const __m128i dv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + 2 * i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 2 * i), Mix555LanesOf<kHow>(sv, dv, MulLanes(a, MaskLanes8(m + i))));
  }
  return i;
}
// The colour channel at byte `shift / 8` (or the alpha byte) of eight
// BGRA32 pixels (two registers of four) in 16-bit lanes.
inline __m128i BgraByteLanes(__m128i lo, __m128i hi, int shift) {
  const __m128i byte = _mm_set1_epi32(255), count = _mm_cvtsi32_si128(shift);
  return _mm_packs_epi32(_mm_and_si128(_mm_srl_epi32(lo, count), byte), _mm_and_si128(_mm_srl_epi32(hi, count), byte));
}

// The colour bytes of eight BGRA32 pixels (two registers of four) mixed
// onto eight RGB555 words by the weights e (16-bit lanes): each 8-bit
// channel M(e, s) + M(255 - e, d) with d widened from the word, stored as
// its top five bits with bit 15 clear; e = 0 leaves the word.
inline __m128i MixBgraOnto555Lanes(__m128i lo, __m128i hi, __m128i dv, __m128i e) {
  const __m128i rest = _mm_sub_epi16(_mm_set1_epi16(255), e);
  __m128i out = _mm_setzero_si128();
  for (int c = 0; c < 3; ++c) {
    const __m128i v = _mm_add_epi16(MulLanes(e, BgraByteLanes(lo, hi, 8 * c)), MulLanes(rest, Channel555(dv, 5 * c)));
    out = _mm_or_si128(out, _mm_slli_epi16(_mm_srli_epi16(v, 3), 5 * c));
  }
  const __m128i none = _mm_cmpeq_epi16(e, _mm_setzero_si128());
  return _mm_or_si128(_mm_and_si128(none, dv), _mm_andnot_si128(none, out));
}

// Source alpha from BGRA32 onto RGB555, eight at a time (AVX2 sixteen
// first where it runs): each 8-bit channel M(e, s) + M(255 - e, d) with d
// widened from the destination word, stored as its top five bits with bit
// 15 clear; e = 0 leaves the word. Returns the pixels done.
inline int32_t SrcAlphaBgraTo555Span(uint8_t* d, const uint8_t* s, int32_t n, uint32_t alpha) {
  if (JustAhead(d, s)) return 0;
  int32_t i = HasAvx2Spans() ? SrcAlphaBgraTo555Avx2(d, s, n, alpha) : 0;
  const __m128i a = _mm_set1_epi16(static_cast<short>(alpha));
  for (; i + 8 <= n; i += 8) {
    const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 4 * i));
    const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 4 * i + 16));
    const __m128i dv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + 2 * i));
    const __m128i e = MulLanes(a, BgraByteLanes(lo, hi, 24));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 2 * i), MixBgraOnto555Lanes(lo, hi, dv, e));
  }
  return i;
}
#endif

}  // namespace qelm::kernels
