// Whole-run forms of the keyed constant-alpha and tint rows (4 and 6) on
// BGRX32 and RGB555: the unkeyed mix of every pixel, then the destination
// kept where the source pixel is the key. The same bytes as the per-pixel
// rows.
#pragma once

#include <cstdint>

#include "graphics/kernels/mul_high.h"
#include "graphics/kernels/span_simd.h"

namespace qelm::kernels {

// The AVX2 forms: every byte M(alpha, s) + M(255 - alpha, d), 32 at a time
// (returns the bytes done); the keyed 32-bit pixels (tint keeps the fourth
// byte, constant alpha mixes it unless keep_fourth), returning the pixels
// done. All return 0 without AVX2.
int32_t ConstMixBytesAvx2(uint8_t* d, const uint8_t* s, int32_t bytes, uint32_t alpha);
int32_t KeyedConstMix32Avx2(uint8_t* d, const uint8_t* s, int32_t n, uint32_t alpha, uint32_t key, bool keep_fourth);
int32_t KeyedTint32Avx2(uint8_t* d, const uint8_t* s, int32_t n, uint32_t tint, uint32_t rest_alpha, uint32_t key);

// A key that no colour equals.
inline constexpr uint32_t kNoSourceKey = 0xFFFFFFFFu;

#if defined(__SSE2__)

// M(a, x) of eight bytes widened to 16-bit lanes by one high-half multiply
// (mul_high.h), before the offset is taken off.
struct HighMul {
  __m128i c, k;
  explicit HighMul(uint32_t a)
      : c(_mm_set1_epi8(static_cast<char>(kMulHigh[a].c))), k(_mm_set1_epi16(static_cast<short>(kMulHigh[a].k))) {}
  __m128i Lo(__m128i v) const { return _mm_mulhi_epu16(_mm_unpacklo_epi8(v, c), k); }
  __m128i Hi(__m128i v) const { return _mm_mulhi_epu16(_mm_unpackhi_epi8(v, c), k); }
};

// Every byte M(a, s) + M(255 - a, d) of sixteen. The lane sums wrap; the
// offsets taken off bring them back to the result.
struct HighMix {
  HighMul mine, theirs;
  __m128i offset;
  explicit HighMix(uint32_t a)
      : mine(a), theirs(255 - a), offset(_mm_set1_epi16(static_cast<short>(MulHighOffset(a) + MulHighOffset(255 - a)))) {}
  __m128i operator()(__m128i sv, __m128i dv) const {
    return _mm_packus_epi16(_mm_sub_epi16(_mm_add_epi16(mine.Lo(sv), theirs.Lo(dv)), offset),
                            _mm_sub_epi16(_mm_add_epi16(mine.Hi(sv), theirs.Hi(dv)), offset));
  }
};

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
  const int32_t i = ConstMixBytesAvx2(d, s, bytes, alpha);
  const HighMix mix(alpha);
  int32_t j = i;
  for (; j + 16 <= bytes; j += 16) {
    const __m128i sv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + j));
    const __m128i dv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + j));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + j), mix(sv, dv));
  }
  return j;
}

// Row 4: M(a, s) + M(255 - a, d), all four bytes of BGRX32 (with
// keep_fourth the colour bytes only) or the channels of RGB555, skipping
// key-coloured sources (BGRX32: the colour bytes, against a key above
// 0x00FFFFFF none; RGB555: the whole word against the key's word).
inline int32_t KeyedConstMixSpan32(uint8_t* d, const uint8_t* s, int32_t n, uint32_t alpha, uint32_t key,
                                   bool keep_fourth = false) {
  int32_t i = JustAhead(d, s) ? 0 : KeyedConstMix32Avx2(d, s, n, alpha, key, keep_fourth);
  const HighMix mix(alpha);
  const __m128i k = _mm_set1_epi32(static_cast<int>(key));
  const __m128i kept = keep_fourth ? FourthBytes() : _mm_setzero_si128();
  return i + KeyedLanes<4>(d + 4 * i, s + 4 * i, n - i, mix, [&](__m128i sv) { return _mm_or_si128(KeyHits32(sv, k), kept); });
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
  const HighMul rest(rest_alpha);
  // The tint channels in 16-bit lanes, less the multiply's offset.
  const __m128i t = _mm_sub_epi16(_mm_unpacklo_epi8(_mm_set1_epi32(static_cast<int>(tint & 0xFFFFFF)), _mm_setzero_si128()),
                                  _mm_set1_epi16(static_cast<short>(MulHighOffset(rest_alpha))));
  const __m128i k = _mm_set1_epi32(static_cast<int>(key)), colour = _mm_set1_epi32(0xFFFFFF);
  return i + KeyedLanes<4>(
                 d + 4 * i, s + 4 * i, n - i,
                 [&](__m128i sv, __m128i dv) {
                   const __m128i tinted = _mm_packus_epi16(_mm_add_epi16(t, rest.Lo(sv)), _mm_add_epi16(t, rest.Hi(sv)));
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
