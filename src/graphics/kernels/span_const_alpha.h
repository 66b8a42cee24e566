// Whole-run forms of the keyed constant-alpha and tint rows (4 and 6) on
// BGRX32 and RGB555: the unkeyed mix of every pixel, then the destination
// kept where the source pixel is the key. The same bytes as the per-pixel
// rows.
#pragma once

#include <cstdint>

#include "graphics/kernels/span_simd.h"

namespace qelm::kernels {

// The AVX2 forms (32-bit pixels; tint keeps the fourth byte, constant alpha
// mixes it). Return the pixels done, 0 without AVX2.
int32_t KeyedConstMix32Avx2(uint8_t* d, const uint8_t* s, int32_t n, uint32_t alpha, uint32_t key, bool keep_fourth);
int32_t KeyedTint32Avx2(uint8_t* d, const uint8_t* s, int32_t n, uint32_t tint, uint32_t rest_alpha, uint32_t key);

#if defined(__SSE2__)

// Four BGRX32 pixels whose colour bytes equal the key (0x00RRGGBB): all ones.
inline __m128i KeyHits32(__m128i sv, __m128i key) {
  return _mm_cmpeq_epi32(_mm_and_si128(sv, _mm_set1_epi32(0xFFFFFF)), key);
}

// out(source vector, destination vector) for every sixteen bytes of the
// run, the destination kept where hits(source vector) is set. Returns the
// pixels done (B bytes each), 0 when d is just ahead of s.
template <int B, class Out, class Hits>
inline int32_t KeyedLanes(uint8_t* d, const uint8_t* s, int32_t n, Out out, Hits hits) {
  if (JustAhead(d, s)) return 0;
  int32_t i = 0;
  for (; i + 16 / B <= n; i += 16 / B) {
    const __m128i sv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + B * i));
    const __m128i dv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + B * i));
    const __m128i hit = hits(sv);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + B * i),
                     _mm_or_si128(_mm_and_si128(hit, dv), _mm_andnot_si128(hit, out(sv, dv))));
  }
  return i;
}

// Sixteen bytes x = f(source lanes, destination lanes) widened to 16-bit
// lanes and packed back with saturation.
template <class F>
inline __m128i WidenedBytes(__m128i sv, __m128i dv, F f) {
  const __m128i zero = _mm_setzero_si128();
  return _mm_packus_epi16(f(_mm_unpacklo_epi8(sv, zero), _mm_unpacklo_epi8(dv, zero)),
                          f(_mm_unpackhi_epi8(sv, zero), _mm_unpackhi_epi8(dv, zero)));
}

// Eight RGB555 words from f(source channel, destination channel) of each
// 8-bit channel, packed by truncation with bit 15 clear.
template <class F>
inline __m128i Rgb555Fields(__m128i sv, __m128i dv, F f) {
  auto field = [&](int shift) {
    return _mm_slli_epi16(_mm_srli_epi16(f(Channel555(sv, shift), Channel555(dv, shift), shift), 3), shift);
  };
  return _mm_or_si128(_mm_or_si128(field(10), field(5)), field(0));
}

// Every byte M(a, s) + M(255 - a, d) over a run of bytes; returns the
// bytes done (the caller finishes the rest), 0 when d is just ahead of s.
inline int32_t ConstMixRun(uint8_t* d, const uint8_t* s, int32_t bytes, uint32_t alpha) {
  if (JustAhead(d, s)) return 0;
  const int32_t i = HasAvx2Spans() ? ConstMixBytesAvx2(d, s, bytes, alpha) : 0;
  const LaneWeight w(alpha);
  return i + ByteLanes(d + i, s + i, bytes - i, [&](__m128i x, __m128i y) { return w.Mix(x, y); }, _mm_setzero_si128());
}

// Row 4: M(a, s) + M(255 - a, d), all four bytes of BGRX32 (with
// keep_fourth the colour bytes only) or the channels of RGB555, skipping
// key-coloured sources (BGRX32: the colour bytes, against a key above
// 0x00FFFFFF none; RGB555: the whole word against the key's word).
inline int32_t KeyedConstMixSpan32(uint8_t* d, const uint8_t* s, int32_t n, uint32_t alpha, uint32_t key,
                                   bool keep_fourth = false) {
  int32_t i = JustAhead(d, s) ? 0 : KeyedConstMix32Avx2(d, s, n, alpha, key, keep_fourth);
  const LaneWeight w(alpha);
  const __m128i k = _mm_set1_epi32(static_cast<int>(key));
  const __m128i kept = keep_fourth ? FourthBytes() : _mm_setzero_si128();
  return i + KeyedLanes<4>(
                 d + 4 * i, s + 4 * i, n - i,
                 [&](__m128i sv, __m128i dv) { return WidenedBytes(sv, dv, [&](__m128i x, __m128i y) { return w.Mix(x, y); }); },
                 [&](__m128i sv) { return _mm_or_si128(KeyHits32(sv, k), kept); });
}

inline int32_t KeyedConstMixSpan555(uint8_t* d, const uint8_t* s, int32_t n, uint32_t alpha, uint32_t key) {
  const LaneWeight w(alpha);
  const __m128i k = _mm_set1_epi16(static_cast<short>(key));
  const __m128i full = _mm_set1_epi16(255);
  return KeyedLanes<2>(
      d, s, n,
      [&](__m128i sv, __m128i dv) {
        return Rgb555Fields(sv, dv, [&](__m128i x, __m128i y, int) { return _mm_min_epi16(w.Mix(x, y), full); });
      },
      [&](__m128i sv) { return _mm_cmpeq_epi16(sv, k); });
}

// Row 6: tint + M(255 - a, s) of each colour channel (tint = M(a, colour
// channel)); BGRX32 keeps the fourth byte.
inline int32_t KeyedTintSpan32(uint8_t* d, const uint8_t* s, int32_t n, uint32_t tint, uint32_t rest_alpha,
                               uint32_t key) {
  int32_t i = JustAhead(d, s) ? 0 : KeyedTint32Avx2(d, s, n, tint, rest_alpha, key);
  const __m128i rest = _mm_set1_epi16(static_cast<short>(rest_alpha));
  const __m128i t = _mm_unpacklo_epi8(_mm_set1_epi32(static_cast<int>(tint & 0xFFFFFF)), _mm_setzero_si128());
  const __m128i k = _mm_set1_epi32(static_cast<int>(key)), colour = _mm_set1_epi32(0xFFFFFF);
  return i + KeyedLanes<4>(
                 d + 4 * i, s + 4 * i, n - i,
                 [&](__m128i sv, __m128i dv) {
                   const __m128i tinted = WidenedBytes(sv, dv, [&](__m128i x, __m128i) { return _mm_add_epi16(t, MulLanes(rest, x)); });
                   return _mm_or_si128(_mm_and_si128(colour, tinted), _mm_andnot_si128(colour, dv));
                 },
                 [&](__m128i sv) { return KeyHits32(sv, k); });
}

inline int32_t KeyedTintSpan555(uint8_t* d, const uint8_t* s, int32_t n, uint32_t tint, uint32_t rest_alpha,
                                uint32_t key) {
  const __m128i rest = _mm_set1_epi16(static_cast<short>(rest_alpha));
  const __m128i k = _mm_set1_epi16(static_cast<short>(key));
  return KeyedLanes<2>(
      d, s, n,
      [&](__m128i sv, __m128i dv) {
        return Rgb555Fields(sv, dv, [&](__m128i x, __m128i, int shift) {
          const __m128i c = _mm_set1_epi16(static_cast<short>(tint >> (shift == 10 ? 16 : shift == 5 ? 8 : 0) & 255));
          return _mm_add_epi16(c, MulLanes(rest, x));
        });
      },
      [&](__m128i sv) { return _mm_cmpeq_epi16(sv, k); });
}

#endif

}  // namespace qelm::kernels
