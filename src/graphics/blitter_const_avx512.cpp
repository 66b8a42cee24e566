// The blitter's constant-alpha blends (keyed or not) and its fade toward a
// colour on RGB555 with AVX-512 (F and BW), thirty-two pixels at a time,
// the last pixels of a row by masked loads and stores: the same results as
// BlendRow16 and FadeRow16 (blitter_sse2.h). Built for AVX-512 function by
// function; called only where the processor has it.
#include "graphics/blitter_sse2.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

#include <type_traits>

#define QELM_AVX512 __attribute__((target("avx512f,avx512bw")))

namespace qelm::blt::sse2 {

namespace {

const bool kProcessorHasAvx512 = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
bool avx512_rows = kProcessorHasAvx512;

// The field c at bit kShift of 32 RGB555 words widened to 8 bits by bit
// replication, (c << 3) | (c >> 2) = floor(8.25 c): the field moved or
// masked in place as c x 2^k and multiplied by 540672 / 2^k, high half
// (the product 540672 c is 8.25 c x 2^16).
template <int kShift>
QELM_AVX512 inline __m512i Widened(__m512i p) {
  if constexpr (kShift == 0) return _mm512_mulhi_epu16(_mm512_slli_epi16(p, 11), _mm512_set1_epi16(264));
  else return _mm512_mulhi_epu16(_mm512_and_si512(p, _mm512_set1_epi16(int16_t(31 << kShift))),
                                 _mm512_set1_epi16(int16_t(540672 >> kShift)));
}

// A mix sum (256 - w) x x + w x y of two widened fields (below 2^16) mixed
// (>> 8) and narrowed by truncation (>> 3) in one shift, at the field's bits.
template <int kShift>
QELM_AVX512 inline __m512i Placed(__m512i sum) {
  if constexpr (kShift == 0) return _mm512_srli_epi16(sum, 11);
  else return _mm512_and_si512(_mm512_srli_epi16(sum, 11 - kShift), _mm512_set1_epi16(int16_t(31 << kShift)));
}

QELM_AVX512 inline __m512i Joined(__m512i blue, __m512i green, __m512i red) {
  return _mm512_ternarylogic_epi32(blue, green, red, 0xFE);
}

// The row in blocks of 32 words, then its last words under a mask; f maps
// the pixels of the sources at the word (a null second source unread).
template <class F>
QELM_AVX512 inline int32_t Words(uint8_t* d, const uint8_t* a, const uint8_t* b, int32_t pixels, F f) {
  int32_t x = 0;
  for (; x + 32 <= pixels; x += 32) {
    const __m512i va = _mm512_loadu_si512(a + 2 * x), vb = b ? _mm512_loadu_si512(b + 2 * x) : va;
    _mm512_storeu_si512(d + 2 * x, f(va, vb));
  }
  if (x < pixels) {
    const __mmask32 last = (1u << (pixels - x)) - 1;
    const __m512i va = _mm512_maskz_loadu_epi16(last, a + 2 * x), vb = b ? _mm512_maskz_loadu_epi16(last, b + 2 * x) : va;
    _mm512_mask_storeu_epi16(d + 2 * x, last, f(va, vb));
  }
  return pixels;
}

}  // namespace

bool HasAvx512BlitterRows() { return avx512_rows && kernels::HasAvx2Spans(); }
void UseAvx512BlitterRows(bool on) { avx512_rows = on && kProcessorHasAvx512; }

QELM_AVX512 int32_t BlendRow555Avx512(uint8_t* d, const uint8_t* a, const uint8_t* b, int32_t pixels, int w,
                                      bool keyed, uint32_t key) {
  const __m512i wv = _mm512_set1_epi16(int16_t(w));
  const __m512i low15 = _mm512_set1_epi16(0x7FFF), k = _mm512_set1_epi16(int16_t(key & 0x7FFF));
  auto field = [&](auto shift, __m512i va, __m512i vb) QELM_AVX512 {
    constexpr int s = decltype(shift)::value;
    // (256 - w) x + w y = 256 x + w (y - x), one multiply; the sum lies in
    // 0 .. 65280, so the lanes' wrapping arithmetic gives it exactly.
    const __m512i x = Widened<s>(va), y = Widened<s>(vb);
    return Placed<s>(_mm512_add_epi16(_mm512_slli_epi16(x, 8), _mm512_mullo_epi16(_mm512_sub_epi16(y, x), wv)));
  };
  return Words(d, a, b, pixels, [&](__m512i va, __m512i vb) QELM_AVX512 {
    const __m512i out = Joined(field(std::integral_constant<int, 0>{}, va, vb), field(std::integral_constant<int, 5>{}, va, vb),
                               field(std::integral_constant<int, 10>{}, va, vb));
    if (!keyed) return out;
    return _mm512_mask_blend_epi16(_mm512_cmpeq_epi16_mask(_mm512_and_si512(vb, low15), k), out, va);
  });
}

QELM_AVX512 int32_t FadeRow555Avx512(uint8_t* d, const uint8_t* s, int32_t pixels, int w, uint32_t color) {
  const __m512i inv = _mm512_set1_epi16(int16_t(256 - w));
  // w x each colour channel, the colour's part of the mix sums.
  const __m512i cb = _mm512_set1_epi16(int16_t(w * int(color & 255))), cg = _mm512_set1_epi16(int16_t(w * int(color >> 8 & 255))),
                cr = _mm512_set1_epi16(int16_t(w * int(color >> 16 & 255)));
  return Words(d, s, nullptr, pixels, [&](__m512i v, __m512i) QELM_AVX512 {
    return Joined(Placed<0>(_mm512_add_epi16(_mm512_mullo_epi16(Widened<0>(v), inv), cb)),
                  Placed<5>(_mm512_add_epi16(_mm512_mullo_epi16(Widened<5>(v), inv), cg)),
                  Placed<10>(_mm512_add_epi16(_mm512_mullo_epi16(Widened<10>(v), inv), cr)));
  });
}

}  // namespace qelm::blt::sse2

#undef QELM_AVX512

#else

namespace qelm::blt::sse2 {
bool HasAvx512BlitterRows() { return false; }
void UseAvx512BlitterRows(bool) {}
int32_t BlendRow555Avx512(uint8_t*, const uint8_t*, const uint8_t*, int32_t, int, bool, uint32_t) { return 0; }
int32_t FadeRow555Avx512(uint8_t*, const uint8_t*, int32_t, int, uint32_t) { return 0; }
}  // namespace qelm::blt::sse2

#endif
