// Whole-run forms of source alpha and mask alpha between depths whose
// colours are held differently on the two sides: RGB555 words onto BGR24
// or BGRX32 (a plain RGB555 source weighted by the mask bytes, an RGB555A8
// source by its own alpha bytes), and BGR24 or BGRX32 weighted by the mask
// bytes onto RGB555. The bytes are those of the per-pixel rows: each 8-bit
// channel M(e, s) + M(255 - e, d) with e = M(alpha, weight byte), a 5-bit
// field widened to 8 bits as c x 255 / 31 truncated; BGR results keep a
// BGRX32 pixel's fourth byte, RGB555 results are the top five bits with
// bit 15 clear, or the word as it was where e = 0. SSE2 eight pixels at a
// time (RGB555 words onto BGRX32 with SSSE3 where the processor has it);
// AVX2 (chosen at start-up) draws sixteen at a time first.
#pragma once

#include <cstdint>

#include "graphics/kernels/span_alpha_rows.h"
#include "graphics/kernels/span_simd.h"
#include "graphics/kernels/span_src_alpha_555.h"

namespace qelm::kernels {

// The cells: source bytes SB onto destination bytes DB, one side RGB555.
// A 24-bit source onto 24 or 32 bits is RGB555A8 and carries its weight
// bytes; every other source is weighted by a mask plane.
template <int SB, int DB>
inline constexpr bool kMaskAcrossDepths = (SB == 2 && DB >= 3) || (SB >= 3 && DB == 2);
template <int SB, int DB>
inline constexpr bool kAlphaAcrossDepths = SB == 3 && DB >= 3;

// The AVX2 loops, sixteen pixels at a time; each returns the pixels done.
int32_t AcrossDepthsAvx2(uint8_t* d, const uint8_t* s, const uint8_t* m, int32_t n, uint32_t alpha, int sb, int db);
// The SSSE3 loop of RGB555 words (sb = 2 or 3) onto BGRX32, eight pixels
// at a time, where HasSsse3Spans; returns the pixels done.
int32_t AcrossDepthsSsse3(uint8_t* d, const uint8_t* s, const uint8_t* m, int32_t n, uint32_t alpha, int sb);

#if defined(__SSE2__)
namespace across_depths {

// Eight source pixels' RGB555 words and weight bytes in 16-bit lanes.
template <int SB>
inline void WordsAndKeys(const uint8_t* s, const uint8_t* m, __m128i& words, __m128i& keys) {
  if constexpr (SB == 3) {
    GatherRgb555A8(s, words, keys);
  } else {
    words = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
    keys = MaskLanes8(m);
  }
}

// RGB555 words onto BGR24, eight at a time: the words widened to colour
// bytes in 32-bit lanes, four pixels a group.
template <int SB>
inline int32_t WordsOntoBgr(uint8_t* d, const uint8_t* s, const uint8_t* m, int32_t n, uint32_t alpha) {
  using namespace alpha_span;
  const TintLanes untinted(AlphaSpanArgs{});
  const __m128i zero = _mm_setzero_si128(), full = _mm_set1_epi16(255), a = _mm_set1_epi16(static_cast<short>(alpha));
  int32_t i = 0;
  for (; i + 8 <= n; i += 8) {
    __m128i words, keys;
    WordsAndKeys<SB>(s + SB * i, m + (SB == 2 ? i : 0), words, keys);
    const __m128i e = alpha == 255 ? keys : MulLanes(a, keys);
    if (_mm_movemask_epi8(_mm_cmpeq_epi16(e, zero)) == 0xFFFF) continue;
    const bool whole = _mm_movemask_epi8(_mm_cmpeq_epi16(e, full)) == 0xFFFF;
    const __m128i bg = _mm_or_si128(Channel555(words, 0), _mm_slli_epi16(Channel555(words, 5), 8));
    const __m128i r = Channel555(words, 10);
    const __m128i colour[2] = {_mm_unpacklo_epi16(bg, r), _mm_unpackhi_epi16(bg, r)};
    const __m128i weight[2] = {_mm_unpacklo_epi16(e, zero), _mm_unpackhi_epi16(e, zero)};
    for (int q = 0; q < 2; ++q) {
      uint8_t* dp = d + 3 * (i + 4 * q);
      const __m128i dv = LoadQuad<3>(dp);
      StoreQuad<3>(dp, whole ? colour[q] : MixQuad<false>(colour[q], dv, weight[q], untinted));
    }
  }
  return i;
}

// BGR24 or BGRX32 (SB = 3 or 4) weighted by the mask onto RGB555, eight at a time.
template <int SB>
inline int32_t BgrOntoWords(uint8_t* d, const uint8_t* s, const uint8_t* m, int32_t n, uint32_t alpha) {
  const __m128i zero = _mm_setzero_si128(), a = _mm_set1_epi16(static_cast<short>(alpha));
  int32_t i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m128i keys = MaskLanes8(m + i);
    const __m128i e = alpha == 255 ? keys : MulLanes(a, keys);
    if (_mm_movemask_epi8(_mm_cmpeq_epi16(e, zero)) == 0xFFFF) continue;
    const __m128i lo = alpha_span::LoadQuad<SB>(s + SB * i), hi = alpha_span::LoadQuad<SB>(s + SB * i + 4 * SB);
    const __m128i dv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + 2 * i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 2 * i), MixBgraOnto555Lanes(lo, hi, dv, e));
  }
  return i;
}

// The operations of the loop of span_alpha_across_depths_lanes.h (RGB555
// words onto BGRX32) with SSE2.
struct Lanes {
  template <int SB>
  static void WordsAndKeys(const uint8_t* s, const uint8_t* m, __m128i& words, __m128i& keys) {
    across_depths::WordsAndKeys<SB>(s, m, words, keys);
  }
  // Byte c of each of eight BGRX32 pixels (four in lo, four in hi) in 16-bit lanes.
  template <int c>
  static __m128i BgraBytes(__m128i lo, __m128i hi) {
    const __m128i byte = _mm_set1_epi32(255);
    return _mm_packs_epi32(_mm_and_si128(_mm_srli_epi32(lo, 8 * c), byte),
                           _mm_and_si128(_mm_srli_epi32(hi, 8 * c), byte));
  }
};

}  // namespace across_depths
}  // namespace qelm::kernels

#define QELM_LANES_NS across_depths
#define QELM_LANES_TARGET
#include "graphics/kernels/span_alpha_across_depths_lanes.h"
#undef QELM_LANES_TARGET
#undef QELM_LANES_NS

namespace qelm::kernels {

// A whole run of a cell (m: the mask bytes, unused for an RGB555A8
// source); returns the pixels done, the row finishing the rest. A
// destination just ahead of its source in the same plane is left to the
// pixel-by-pixel walk.
template <int SB, int DB>
inline int32_t AcrossDepthsSpan(uint8_t* d, const uint8_t* s, const uint8_t* m, int32_t n, uint32_t alpha) {
  static_assert(kMaskAcrossDepths<SB, DB> || kAlphaAcrossDepths<SB, DB>);
  if (JustAhead(d, s)) return 0;
  const int32_t i = HasAvx2Spans() ? AcrossDepthsAvx2(d, s, m, n, alpha, SB, DB) : 0;
  const uint8_t* mi = kAlphaAcrossDepths<SB, DB> ? m : m + i;
  if constexpr (DB == 4) {
    if (HasSsse3Spans()) return i + AcrossDepthsSsse3(d + DB * i, s + SB * i, mi, n - i, alpha, SB);
    return i + across_depths::WordsOntoBgrxLoop<across_depths::Lanes, SB>(d + DB * i, s + SB * i, mi, n - i, alpha);
  } else if constexpr (DB == 3) {
    return i + across_depths::WordsOntoBgr<SB>(d + DB * i, s + SB * i, mi, n - i, alpha);
  } else {
    return i + across_depths::BgrOntoWords<SB>(d + DB * i, s + SB * i, mi, n - i, alpha);
  }
}
#endif

}  // namespace qelm::kernels
