// The both-alpha spans with AVX2: the destination keeps weight
// AlphaOverTable[dA][255 - sA] of each pixel, gathered eight pixels to a
// register from the table by source alpha (both_alpha_weight.h), and the
// colour becomes M(that, D) + M(255 - that, S) channel by channel. Sixteen
// opaque sources take their colour without a gather (weight 0, but 255
// onto a clear destination); sixteen pixels of weight 255 are left as they
// are. Built for AVX2 function by function;
// called only where the processor has it.
#include "graphics/kernels/both_alpha_weight.h"

#include "graphics/kernels/lane_basics.h"
#include "graphics/kernels/span_simd.h"

#if defined(__x86_64__) || defined(__i386__)

#include <immintrin.h>

#include <array>

namespace qelm::kernels {

namespace {

#define QELM_AVX2 __attribute__((target("avx2")))

QELM_AVX2 inline __m256i Same32(uint32_t v) { return _mm256_set1_epi32(static_cast<int>(v)); }
QELM_AVX2 inline __m256i Same16(uint32_t v) { return _mm256_set1_epi16(static_cast<short>(v)); }

// M(w, v) on 16-bit lanes as MulByMultiplyShift.
[[gnu::always_inline]] QELM_AVX2 inline __m256i Mul(__m256i w, __m256i v) {
  return _mm256_mulhi_epu16(_mm256_add_epi16(_mm256_mullo_epi16(w, v), Same16(129)), Same16(257));
}

// Eight BGRA32 pixels mixed by the destination's weights wd, each in both
// 16-bit halves of its pixel's lane: blue and red in the 16-bit halves of
// each lane, then green and alpha; the fourth byte of the result is to be
// replaced.
[[gnu::always_inline]] QELM_AVX2 inline __m256i MixEight(__m256i sv, __m256i dv, __m256i wd) {
  const __m256i even = Same32(0x00FF00FF);  // also 255 in every 16-bit lane
  const __m256i ws = _mm256_sub_epi16(even, wd);
  const __m256i br = _mm256_add_epi16(Mul(wd, _mm256_and_si256(dv, even)), Mul(ws, _mm256_and_si256(sv, even)));
  const __m256i ga = _mm256_add_epi16(Mul(wd, _mm256_srli_epi16(dv, 8)), Mul(ws, _mm256_srli_epi16(sv, 8)));
  return _mm256_or_si256(br, _mm256_slli_epi16(ga, 8));
}

// Eight pixels' lanes of 32 bits as indices of BothAlphaWeightsBySourceAlpha:
// the destination's alpha byte above the source's.
[[gnu::always_inline]] QELM_AVX2 inline __m256i WeightIndices(__m256i sv, __m256i dv) {
  return _mm256_srli_epi32(_mm256_blendv_epi8(_mm256_srli_epi32(sv, 8), dv, Same32(0xFF000000)), 16);
}

// The weights of eight pixels gathered from BothAlphaWeightsBySourceAlpha
// into byte 0 of their lanes (the other bytes hold the next cells).
[[gnu::always_inline]] QELM_AVX2 inline __m256i GatherWeights(const uint8_t* weights, __m256i indices) {
  return _mm256_i32gather_epi32(reinterpret_cast<const int*>(weights), indices, 1);
}

QELM_AVX2 int32_t BytesLoop(uint8_t* d, const uint8_t* s, int32_t n, const uint8_t* weights) {
  const __m256i alpha = Same32(0xFF000000), low = Same32(0xFF);
  // Byte 0 of each lane into both its 16-bit halves.
  const __m256i doubled = _mm256_setr_epi8(0, -1, 0, -1, 4, -1, 4, -1, 8, -1, 8, -1, 12, -1, 12, -1, 0, -1, 0, -1, 4, -1,
                                           4, -1, 8, -1, 8, -1, 12, -1, 12, -1);
  int32_t i = 0;
  for (; i + 16 <= n; i += 16) {
    const uint8_t* sp = s + 4 * i;
    uint8_t* dp = d + 4 * i;
    PrefetchAhead(sp);
    PrefetchAhead<true>(dp);
    const __m256i s0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(sp));
    const __m256i s1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(sp + 32));
    const __m256i d0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dp));
    const __m256i d1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dp + 32));
    // Every source opaque: weight 0 (the source colour), or 255 where the
    // destination is clear.
    __m256i out0 = _mm256_blendv_epi8(s0, d0, _mm256_cmpeq_epi32(_mm256_and_si256(d0, alpha), _mm256_setzero_si256()));
    __m256i out1 = _mm256_blendv_epi8(s1, d1, _mm256_cmpeq_epi32(_mm256_and_si256(d1, alpha), _mm256_setzero_si256()));
    if (!_mm256_testc_si256(_mm256_and_si256(s0, s1), alpha)) {
      const __m256i w0 = GatherWeights(weights, WeightIndices(s0, d0));
      const __m256i w1 = GatherWeights(weights, WeightIndices(s1, d1));
      if (_mm256_testc_si256(_mm256_and_si256(w0, w1), low)) continue;  // every pixel left
      out0 = s0;  // every weight 0: the source colour
      out1 = s1;
      if (!_mm256_testz_si256(_mm256_or_si256(w0, w1), low)) {
        out0 = MixEight(s0, d0, _mm256_shuffle_epi8(w0, doubled));
        out1 = MixEight(s1, d1, _mm256_shuffle_epi8(w1, doubled));
      }
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dp), _mm256_blendv_epi8(out0, d0, alpha));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dp + 32), _mm256_blendv_epi8(out1, d1, alpha));
  }
  return i;
}

// Sixteen RGB555A8 pixels (48 bytes) as two registers of overlapping
// 16-byte pieces: X holds bytes 0-15 and 24-39, Y bytes 8-23 and 32-47, so
// that each 128-bit half of the pair holds eight whole pixels (0-7 in the
// low halves, 8-15 in the high ones) and byte shuffles reach them.
struct Halves {
  __m256i x, y;
};

QELM_AVX2 inline __m256i LoadTwo(const uint8_t* low, const uint8_t* high) {
  const __m128i l = _mm_loadu_si128(reinterpret_cast<const __m128i*>(low));
  return _mm256_inserti128_si256(_mm256_castsi128_si256(l), _mm_loadu_si128(reinterpret_cast<const __m128i*>(high)), 1);
}
QELM_AVX2 inline Halves LoadHalves(const uint8_t* p) { return {LoadTwo(p, p + 24), LoadTwo(p + 8, p + 32)}; }

// The byte indices of the shuffles, the same in both 128-bit halves (-1:
// a zero byte). what: 0 / 1 the words of pixels 0-4 from X / 5-7 from Y;
// 2 / 3 the alpha bytes of pixels 0-3 from X / 4-7 from Y, each to byte 0
// of a 32-bit lane, 6 / 7 the same to byte 1; 4 / 5 the output bytes of X
// / Y from the words.
constexpr std::array<int8_t, 32> ShuffleOf(int what) {
  std::array<int8_t, 32> v{};
  for (int j = 0; j < 32; ++j) {
    const int b = j % 16;
    int8_t at = -1;
    if (what == 0 && b < 10) at = int8_t(3 * (b / 2) + b % 2);
    if (what == 1 && b >= 10) at = int8_t(3 * (b / 2) + b % 2 - 8);
    if (what == 2 && b % 4 == 0) at = int8_t(3 * (b / 4) + 2);
    if (what == 3 && b % 4 == 0) at = int8_t(3 * (b / 4 + 4) + 2 - 8);
    if (what == 6 && b % 4 == 1) at = int8_t(3 * (b / 4) + 2);
    if (what == 7 && b % 4 == 1) at = int8_t(3 * (b / 4 + 4) + 2 - 8);
    const int x_byte = b, y_byte = b + 8;  // bytes of the pixels in the half
    if (what == 4 && x_byte % 3 != 2) at = int8_t(2 * (x_byte / 3) + x_byte % 3);
    if (what == 5 && y_byte % 3 != 2) at = int8_t(2 * (y_byte / 3) + y_byte % 3);
    v[size_t(j)] = at;
  }
  return v;
}
// Bytes of X / Y that are alpha bytes (kept from the destination).
constexpr std::array<int8_t, 32> AlphaBytesOf(int first) {
  std::array<int8_t, 32> v{};
  for (int j = 0; j < 32; ++j) v[size_t(j)] = int8_t((first + j % 16) % 3 == 2 ? -1 : 0);
  return v;
}
constexpr std::array<int8_t, 32> kWordsX = ShuffleOf(0), kWordsY = ShuffleOf(1), kAlphasX = ShuffleOf(2),
                                 kAlphasY = ShuffleOf(3), kOutX = ShuffleOf(4), kOutY = ShuffleOf(5),
                                 kAlphaBytesX = AlphaBytesOf(0), kAlphaBytesY = AlphaBytesOf(8),
                                 kDestAlphasX = ShuffleOf(6), kDestAlphasY = ShuffleOf(7);

QELM_AVX2 inline __m256i Bytes(const std::array<int8_t, 32>& v) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(v.data()));
}

// The 8-bit value of the 5-bit field at kShift (as Rgb555ToRgbTable),
// (c x 1053) >> 7 of the field c, or the field itself where Fields5. A
// field at bits 5-9 (or moved to bits 9-13) gives it as one high product:
// (c x 2^5 x 16848) >> 16 and (c x 2^9 x 1053) >> 16 are (c x 1053) >> 7
// exactly.
template <int kShift, bool Fields5>
[[gnu::always_inline]] QELM_AVX2 inline __m256i FieldOf(__m256i words) {
  if constexpr (Fields5) {
    return _mm256_and_si256(kShift == 0 ? words : _mm256_srli_epi16(words, kShift), Same16(31));
  } else if constexpr (kShift == 0) {
    return _mm256_srli_epi16(_mm256_mullo_epi16(_mm256_and_si256(words, Same16(31)), Same16(1053)), 7);
  } else if constexpr (kShift == 5) {
    return _mm256_mulhi_epu16(_mm256_and_si256(words, Same16(31 << 5)), Same16(16848));
  } else {
    return _mm256_mulhi_epu16(_mm256_and_si256(_mm256_srli_epi16(words, 1), Same16(31 << 9)), Same16(1053));
  }
}
constexpr bool HighProductsExpandEveryField() {
  for (uint32_t c = 0; c < 32; ++c)
    if ((c << 5) * 16848u >> 16 != c * 1053u >> 7 || (c << 9) * 1053u >> 16 != c * 1053u >> 7) return false;
  return true;
}
static_assert(HighProductsExpandEveryField());

template <int kShift, bool Fields5>
[[gnu::always_inline]] QELM_AVX2 inline __m256i MixedField(__m256i sw, __m256i dw, __m256i ws, __m256i wd) {
  const __m256i v = _mm256_add_epi16(Mul(ws, FieldOf<kShift, Fields5>(sw)), Mul(wd, FieldOf<kShift, Fields5>(dw)));
  return _mm256_slli_epi16(Fields5 ? v : _mm256_srli_epi16(v, 3), kShift);
}

template <bool Fields5>
QELM_AVX2 int32_t WordsLoop(uint8_t* d, const uint8_t* s, int32_t n, const uint8_t* weights) {
  const __m256i full = Same16(255), low = Same32(0xFF);
  int32_t i = 0;
  for (; i + 16 <= n; i += 16) {
    const uint8_t* sp = s + 3 * i;
    uint8_t* dp = d + 3 * i;
    PrefetchAhead(sp);
    PrefetchAhead<true>(dp);
    const Halves sh = LoadHalves(sp), dh = LoadHalves(dp);
    const __m256i sw = _mm256_or_si256(_mm256_shuffle_epi8(sh.x, Bytes(kWordsX)), _mm256_shuffle_epi8(sh.y, Bytes(kWordsY)));
    // The alpha bytes as indices of the weights, the destination's above
    // the source's: pixels 0-3 and 8-11 from X, 4-7 and 12-15 from Y.
    const __m256i sa_x = _mm256_shuffle_epi8(sh.x, Bytes(kAlphasX)), sa_y = _mm256_shuffle_epi8(sh.y, Bytes(kAlphasY));
    const __m256i da_x = _mm256_shuffle_epi8(dh.x, Bytes(kDestAlphasX)), da_y = _mm256_shuffle_epi8(dh.y, Bytes(kDestAlphasY));
    const __m256i zero = _mm256_setzero_si256();
    const __m256i clear = _mm256_or_si256(_mm256_cmpeq_epi32(da_x, zero), _mm256_cmpeq_epi32(da_y, zero));
    // Every source opaque onto no clear destination: every weight 0, the
    // source word as stored.
    __m256i out = sw;
    if (!_mm256_testc_si256(_mm256_and_si256(sa_x, sa_y), low) || !_mm256_testz_si256(clear, clear)) {
      const __m256i w_x = GatherWeights(weights, _mm256_or_si256(sa_x, da_x));
      const __m256i w_y = GatherWeights(weights, _mm256_or_si256(sa_y, da_y));
      // Pixels 0-3 and 4-7 in the low half, 8-11 and 12-15 in the high one: in order.
      const __m256i wd = _mm256_packus_epi32(_mm256_and_si256(w_x, low), _mm256_and_si256(w_y, low));
      if (_mm256_testc_si256(wd, full)) continue;  // every pixel left
      if (!_mm256_testz_si256(wd, wd)) {
        const __m256i dw = _mm256_or_si256(_mm256_shuffle_epi8(dh.x, Bytes(kWordsX)), _mm256_shuffle_epi8(dh.y, Bytes(kWordsY)));
        const __m256i ws = _mm256_sub_epi16(full, wd);
        out = _mm256_or_si256(MixedField<0, Fields5>(sw, dw, ws, wd), MixedField<5, Fields5>(sw, dw, ws, wd));
        out = _mm256_or_si256(out, MixedField<10, Fields5>(sw, dw, ws, wd));
        // Weight 0 gives the source word as stored, 255 the destination's.
        out = _mm256_blendv_epi8(out, sw, _mm256_cmpeq_epi16(wd, _mm256_setzero_si256()));
        out = _mm256_blendv_epi8(out, dw, _mm256_cmpeq_epi16(wd, full));
      }
    }
    const __m256i x = _mm256_blendv_epi8(_mm256_shuffle_epi8(out, Bytes(kOutX)), dh.x, Bytes(kAlphaBytesX));
    const __m256i y = _mm256_blendv_epi8(_mm256_shuffle_epi8(out, Bytes(kOutY)), dh.y, Bytes(kAlphaBytesY));
    // Y's pieces overlap X's by eight bytes, which both hold alike.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dp), _mm256_castsi256_si128(x));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dp + 8), _mm256_castsi256_si128(y));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dp + 24), _mm256_extracti128_si256(x, 1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dp + 32), _mm256_extracti128_si256(y, 1));
  }
  return i;
}

const bool kProcessorHasAvx2 = __builtin_cpu_supports("avx2");
bool avx2_both_alpha = kProcessorHasAvx2;

}  // namespace

bool HasAvx2BothAlpha() { return avx2_both_alpha && HasAvx2Spans(); }
void UseAvx2BothAlpha(bool on) { avx2_both_alpha = on && kProcessorHasAvx2; }

int32_t BothAlphaBytesAvx2(uint8_t* d, const uint8_t* s, int32_t n) {
  return BytesLoop(d, s, n, BothAlphaWeightsBySourceAlpha());
}
template <bool Fields5>
int32_t BothAlphaWordsAvx2(uint8_t* d, const uint8_t* s, int32_t n) {
  return WordsLoop<Fields5>(d, s, n, BothAlphaWeightsBySourceAlpha());
}
template int32_t BothAlphaWordsAvx2<false>(uint8_t*, const uint8_t*, int32_t);
template int32_t BothAlphaWordsAvx2<true>(uint8_t*, const uint8_t*, int32_t);

}  // namespace qelm::kernels

#else

namespace qelm::kernels {
bool HasAvx2BothAlpha() { return false; }
void UseAvx2BothAlpha(bool) {}
int32_t BothAlphaBytesAvx2(uint8_t*, const uint8_t*, int32_t) { return 0; }
template <bool Fields5>
int32_t BothAlphaWordsAvx2(uint8_t*, const uint8_t*, int32_t) {
  return 0;
}
template int32_t BothAlphaWordsAvx2<false>(uint8_t*, const uint8_t*, int32_t);
template int32_t BothAlphaWordsAvx2<true>(uint8_t*, const uint8_t*, int32_t);
}  // namespace qelm::kernels

#endif
