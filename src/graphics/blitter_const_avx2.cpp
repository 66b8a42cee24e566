// The blitter's keyed constant-alpha row and its fade toward a colour on
// BGRX32 (eight pixels at a time), and its alpha blends and fade on RGB555
// (sixteen at a time), with AVX2 for processors that have it: the same
// results as KeyedRow32, MixRowPattern, BlendRow16 and FadeRow16
// (blitter_sse2.h).
#include "graphics/blitter_sse2.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

#include "graphics/blitter_avx2_mix.h"

namespace qelm::blt::sse2 {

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

namespace {

// The field c at bit kShift of sixteen RGB555 words widened to 8 bits by
// bit replication, (c << 3) | (c >> 2) = floor(8.25 c): the field moved or
// masked in place as c x 2^k and multiplied by 540672 / 2^k, high half
// (the product 540672 c is 8.25 c x 2^16).
template <int kShift>
__attribute__((target("avx2"))) inline __m256i Widened(__m256i p) {
  if constexpr (kShift == 0) return _mm256_mulhi_epu16(_mm256_slli_epi16(p, 11), _mm256_set1_epi16(264));
  else return _mm256_mulhi_epu16(_mm256_and_si256(p, _mm256_set1_epi16(int16_t(31 << kShift))),
                                 _mm256_set1_epi16(int16_t(540672 >> kShift)));
}

// A mix sum (256 - w) x x + w x y of two widened fields (below 2^16) mixed
// (>> 8) and narrowed by truncation (>> 3) in one shift, at the field's bits.
template <int kShift>
__attribute__((target("avx2"))) inline __m256i Placed(__m256i sum) {
  if constexpr (kShift == 0) return _mm256_srli_epi16(sum, 11);
  else return _mm256_and_si256(_mm256_srli_epi16(sum, 11 - kShift), _mm256_set1_epi16(int16_t(31 << kShift)));
}

template <int kShift>
__attribute__((target("avx2"))) inline __m256i MixedField(__m256i a, __m256i b, __m256i wv) {
  // (256 - w) x x + w x y = 256 x + w (y - x), one multiply; the sum lies
  // in 0 .. 65280, so the lanes' wrapping arithmetic gives it exactly.
  const __m256i x = Widened<kShift>(a), y = Widened<kShift>(b);
  return Placed<kShift>(_mm256_add_epi16(_mm256_slli_epi16(x, 8), _mm256_mullo_epi16(_mm256_sub_epi16(y, x), wv)));
}

template <bool kKeyed>
__attribute__((target("avx2"))) int32_t BlendRuns555(uint8_t* d, const uint8_t* a, const uint8_t* b, int32_t pixels,
                                                     int w, uint32_t key) {
  const __m256i wv = _mm256_set1_epi16(int16_t(w));
  const __m256i low15 = _mm256_set1_epi16(0x7FFF), k = _mm256_set1_epi16(int16_t(key & 0x7FFF));
  int32_t x = 0;
  for (; x + 16 <= pixels; x += 16) {
    const __m256i va = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + 2 * x));
    const __m256i vb = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + 2 * x));
    __m256i out = _mm256_or_si256(_mm256_or_si256(MixedField<0>(va, vb, wv), MixedField<5>(va, vb, wv)),
                                  MixedField<10>(va, vb, wv));
    if constexpr (kKeyed) out = _mm256_blendv_epi8(out, va, _mm256_cmpeq_epi16(_mm256_and_si256(vb, low15), k));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + 2 * x), out);
  }
  return x;
}

}  // namespace

int32_t BlendRow555Avx2(uint8_t* d, const uint8_t* a, const uint8_t* b, int32_t pixels, int w, bool keyed, uint32_t key) {
  return keyed ? BlendRuns555<true>(d, a, b, pixels, w, key) : BlendRuns555<false>(d, a, b, pixels, w, key);
}

__attribute__((target("avx2"))) int32_t FadeRow555Avx2(uint8_t* d, const uint8_t* s, int32_t pixels, int w,
                                                       uint32_t color) {
  const __m256i inv = _mm256_set1_epi16(int16_t(256 - w));
  // w x each colour channel, the colour's part of the mix sums.
  const __m256i cb = _mm256_set1_epi16(int16_t(w * (color & 255))), cg = _mm256_set1_epi16(int16_t(w * (color >> 8 & 255))),
                cr = _mm256_set1_epi16(int16_t(w * (color >> 16 & 255)));
  int32_t x = 0;
  for (; x + 16 <= pixels; x += 16) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + 2 * x));
    const __m256i blue = Placed<0>(_mm256_add_epi16(_mm256_mullo_epi16(Widened<0>(v), inv), cb));
    const __m256i green = Placed<5>(_mm256_add_epi16(_mm256_mullo_epi16(Widened<5>(v), inv), cg));
    const __m256i red = Placed<10>(_mm256_add_epi16(_mm256_mullo_epi16(Widened<10>(v), inv), cr));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + 2 * x), _mm256_or_si256(_mm256_or_si256(blue, green), red));
  }
  return x;
}

}  // namespace qelm::blt::sse2

#else

namespace qelm::blt::sse2 {
int32_t KeyedRow32Avx2(uint8_t*, const uint8_t*, const uint8_t*, int32_t, int, uint32_t) { return 0; }
int32_t FadeRow32Avx2(uint8_t*, const uint8_t*, int32_t, int, uint32_t) { return 0; }
int32_t BlendRow555Avx2(uint8_t*, const uint8_t*, const uint8_t*, int32_t, int, bool, uint32_t) { return 0; }
int32_t FadeRow555Avx2(uint8_t*, const uint8_t*, int32_t, int, uint32_t) { return 0; }
}  // namespace qelm::blt::sse2

#endif
