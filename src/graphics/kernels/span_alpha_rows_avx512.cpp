// The spans of span_alpha_rows.h with AVX-512 (F and BW): the loops of
// span_alpha_lanes.h on 512-bit registers, thirty-two pixels (thirty-two
// RGB555 words) a step, with lane masks for the choices and byte blends.
// Built for AVX-512 function by function; called only where the processor
// has it. The both-alpha forms are span_both_alpha_avx512.cpp's.
#include "graphics/kernels/span_alpha_rows.h"

#include "graphics/kernels/avx512_intrinsics.h"
#include "graphics/kernels/span_alpha_forms.h"

#if defined(__x86_64__) || defined(__i386__)

#include <array>

namespace qelm::kernels::avx512_alpha_span {

#define QELM_AVX512 __attribute__((target("avx512f,avx512bw")))

using V = __m512i;  // BasicLanes512::T

QELM_AVX512 inline V Same32(uint32_t v) { return _mm512_set1_epi32(static_cast<int>(v)); }
QELM_AVX512 inline V Same16(uint32_t v) { return _mm512_set1_epi16(static_cast<short>(v)); }

// A byte shuffle (pshufb) of each 128-bit lane; an index of -1 gives 0.
QELM_AVX512 inline V EachLane(__m128i order) { return _mm512_broadcast_i32x4(order); }

// M(w, v) on 16-bit lanes, as MulByMultiplyShift.
[[gnu::always_inline]] QELM_AVX512 inline V Mul(V w, V v) {
  return _mm512_mulhi_epu16(_mm512_add_epi16(_mm512_mullo_epi16(w, v), Same16(129)), Same16(257));
}

// Bytes of the 32-bit lanes: the fourth (a BGRA32 pixel's alpha), the
// third (an RGB555A8 pixel's alpha); 16-bit lanes: the high halves of the
// 32-bit lanes.
constexpr __mmask64 kFourthBytes = 0x8888888888888888ull, kThirdBytes = 0x4444444444444444ull;
constexpr __mmask32 kHighHalves = 0xAAAAAAAAu;

// 48 bytes at p in the low 48 bytes of a register (exactly those read),
// and back: a 32-byte and a 16-byte access, which cost less than masked
// ones.
QELM_AVX512 inline V Load48(const uint8_t* p) {
  const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  return _mm512_inserti32x4(_mm512_castsi256_si512(low), _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 32)), 2);
}
QELM_AVX512 inline void Store48(uint8_t* p, V v) {
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), _mm512_castsi512_si256(v));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 32), _mm512_extracti32x4_epi32(v, 2));
}

// Sixteen pixels of B bytes (3: packed, 4: whole) in 32-bit lanes; a
// 3-byte pixel's fourth byte is 0. Exactly 16 x B bytes are read: the
// 48 bytes, then twelve to each 128-bit lane and three bytes a pixel to
// four.
template <int B>
QELM_AVX512 inline V LoadSixteen(const uint8_t* p) {
  if constexpr (B == 4) {
    return _mm512_loadu_si512(p);
  } else {
    const V bytes = Load48(p);
    const V lanes = _mm512_permutexvar_epi32(_mm512_setr_epi32(0, 1, 2, 2, 3, 4, 5, 5, 6, 7, 8, 8, 9, 10, 11, 11), bytes);
    return _mm512_shuffle_epi8(lanes, EachLane(_mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1)));
  }
}
// Stores sixteen pixels from 32-bit lanes: all four bytes, or the three
// colour bytes packed (exactly 16 x B bytes written).
template <int B>
QELM_AVX512 inline void StoreSixteen(uint8_t* p, V v) {
  if constexpr (B == 4) {
    _mm512_storeu_si512(p, v);
  } else {
    const V packed = _mm512_shuffle_epi8(v, EachLane(_mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1)));
    const V bytes = _mm512_permutexvar_epi32(_mm512_setr_epi32(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, 0, 0, 0, 0), packed);
    Store48(p, bytes);
  }
}

// One byte of the pixels of two registers (pixels 0-15 and 16-31 in 32-bit
// lanes) in 16-bit lanes: the first register's in the low halves of the
// 32-bit lanes, the second's in the high halves (the loop's order of the
// weights). kByte 3 (BGRA32 alpha) or 2 (RGB555A8 alpha).
template <int kByte>
QELM_AVX512 inline V ByteOfBoth(V lo, V hi) {
  return _mm512_mask_blend_epi16(kHighHalves, _mm512_srli_epi32(lo, 8 * kByte), _mm512_srli_epi32(hi, 8 * kByte - 16));
}

// The fill colour's terms of a tinted span: blue and red of a pixel in
// its two 16-bit halves, green in both.
struct TintTerms {
  V even, green, rest;
  QELM_AVX512 explicit TintTerms(const AlphaSpanArgs& a)
      : even(Same32((a.tint_terms & 255) | (a.tint_terms >> 16 & 255) << 16)),
        green(Same16(a.tint_terms >> 8 & 255)),
        rest(Same16(a.tint_rest)) {}
};

// Thirty-two pixels (two registers of sixteen in 32-bit lanes) mixed colour
// byte by colour byte, M(w, x) + M(255 - w, y), x tinted first where Tint;
// w per pixel in 16-bit lanes, in the order of ByteOfBoth. Blue and red of
// a register sit in the 16-bit halves of its pixels' lanes; the green of
// both shares one register, so three registers of products cover the
// ninety-six colour bytes, which for BGR24 destinations (no fourth byte
// to mix) costs fewer products than the split lanes of MixSplit, the
// masked shuffles moving the greens. The results have a fourth byte of 0.
template <bool Tint>
QELM_AVX512 inline void MixThirtyTwo(V x0, V x1, V y0, V y1, V w, const TintTerms& t, V& out0, V& out1) {
  const V even = Same32(0x00FF00FF), full = Same16(255);
  // The greens: the first register's byte 1 to byte 0 of each lane, the second's to byte 2.
  const V green_low = EachLane(_mm_setr_epi8(1, -1, -1, -1, 5, -1, -1, -1, 9, -1, -1, -1, 13, -1, -1, -1));
  const V green_high = EachLane(_mm_setr_epi8(-1, -1, 1, -1, -1, -1, 5, -1, -1, -1, 9, -1, -1, -1, 13, -1));
  auto green = [&](V p0, V p1) QELM_AVX512 {
    return _mm512_mask_shuffle_epi8(_mm512_shuffle_epi8(p0, green_low), kThirdBytes | kFourthBytes, p1, green_high);
  };
  V xe0 = _mm512_and_si512(x0, even), xe1 = _mm512_and_si512(x1, even), xg = green(x0, x1);
  if constexpr (Tint) {
    xe0 = _mm512_add_epi16(t.even, Mul(t.rest, xe0));
    xe1 = _mm512_add_epi16(t.even, Mul(t.rest, xe1));
    xg = _mm512_add_epi16(t.green, Mul(t.rest, xg));
  }
  // Each pixel's weight in both halves of its lane.
  const V we0 = _mm512_shuffle_epi8(w, EachLane(_mm_setr_epi8(0, -1, 0, -1, 4, -1, 4, -1, 8, -1, 8, -1, 12, -1, 12, -1)));
  const V we1 = _mm512_shuffle_epi8(w, EachLane(_mm_setr_epi8(2, -1, 2, -1, 6, -1, 6, -1, 10, -1, 10, -1, 14, -1, 14, -1)));
  auto mix = [&](V wx, V x, V y) QELM_AVX512 { return _mm512_add_epi16(Mul(wx, x), Mul(_mm512_sub_epi16(full, wx), y)); };
  const V re0 = mix(we0, xe0, _mm512_and_si512(y0, even)), re1 = mix(we1, xe1, _mm512_and_si512(y1, even));
  const V rg = mix(w, xg, green(y0, y1));
  const __mmask64 second_bytes = 0x2222222222222222ull;
  out0 = _mm512_mask_shuffle_epi8(re0, second_bytes, rg, EachLane(_mm_setr_epi8(-1, 0, -1, -1, -1, 4, -1, -1, -1, 8, -1, -1, -1, 12, -1, -1)));
  out1 = _mm512_mask_shuffle_epi8(re1, second_bytes, rg, EachLane(_mm_setr_epi8(-1, 2, -1, -1, -1, 6, -1, -1, -1, 10, -1, -1, -1, 14, -1, -1)));
}

// Thirty-two pixels as two registers of sixteen in 32-bit lanes.
struct ThirtyTwo {
  V lo, hi;
};

// 16-bit lanes 0-15 from the low (kHalf 0) or high (1) halves of the first
// register's 32-bit lanes, 16-31 from the second's.
constexpr std::array<uint16_t, 32> HalvesInOrder(int half) {
  std::array<uint16_t, 32> v{};
  for (int k = 0; k < 32; ++k) v[size_t(k)] = uint16_t(2 * k + half);
  return v;
}
constexpr std::array<uint16_t, 32> kLowHalves = HalvesInOrder(0), kHighHalvesInOrder = HalvesInOrder(1);
// Lane 2j takes mask byte j, lane 2j + 1 mask byte 16 + j.
constexpr std::array<uint16_t, 32> MaskOrder() {
  std::array<uint16_t, 32> v{};
  for (int k = 0; k < 32; ++k) v[size_t(k)] = uint16_t(k / 2 + 16 * (k % 2));
  return v;
}
constexpr std::array<uint16_t, 32> kMaskOrder = MaskOrder();

// The operations of the alpha-row loops (span_alpha_lanes.h) on AVX-512
// registers. The colour-byte loop takes thirty-two pixels a step, two
// registers of sixteen in 32-bit lanes, with their weights in the 16-bit
// lanes of one register (ByteOfBoth's order); the word loop thirty-two
// RGB555 words. Comparisons that choose whole pixels or words give lane
// masks. Both alphas are left to span_both_alpha_avx512.cpp.
struct Lanes : BasicLanes512 {
  using Pixels = ThirtyTwo;
  static constexpr int kPixels = 32, kWords = 32;
  static constexpr bool kPixelWeights16 = true;
  static constexpr bool kPrefetches = true;

  // All ones in the lanes where a > b (signed).
  template <bool Lanes16>
  QELM_AVX512 static V Greater(V a, V b) {
    if constexpr (Lanes16) return _mm512_movm_epi16(_mm512_cmpgt_epi16_mask(a, b));
    else return _mm512_maskz_mov_epi32(_mm512_cmpgt_epi32_mask(a, b), Same32(0xFFFFFFFFu));
  }
  QELM_AVX512 static V Mul(V w, V v) { return avx512_alpha_span::Mul(w, v); }
  QELM_AVX512 static __mmask32 Eq16(V a, V b) { return _mm512_cmpeq_epi16_mask(a, b); }
  QELM_AVX512 static V Select(__mmask32 m, V a, V b) { return _mm512_mask_mov_epi16(b, m, a); }
  // The 8-bit value of the 5-bit field at kShift of RGB555 words, as Channel555.
  template <int kShift>
  QELM_AVX512 static V Channel(V words) {
    const V c = _mm512_and_si512(_mm512_srli_epi16(words, kShift), Same16(31));
    return _mm512_srli_epi16(_mm512_mullo_epi16(c, Same16(1053)), 7);
  }
  QELM_AVX512 static bool AllZero(V w) { return _mm512_test_epi32_mask(w, w) == 0; }
  QELM_AVX512 static bool AllSet(__mmask32 m) { return m == 0xFFFFFFFFu; }

  // Colour bytes.
  template <int B>
  QELM_AVX512 static Pixels LoadPixels(const uint8_t* p) { return {LoadSixteen<B>(p), LoadSixteen<B>(p + 16 * B)}; }
  template <int B>
  QELM_AVX512 static void StorePixels(uint8_t* p, Pixels v) {
    StoreSixteen<B>(p, v.lo);
    StoreSixteen<B>(p + 16 * B, v.hi);
  }
  template <KeyAt K>
  QELM_AVX512 static V PixelKeys(const Pixels& sv, const Pixels& dv, const uint8_t* mp) {
    if constexpr (K == KeyAt::kMask) {
      const V bytes = _mm512_cvtepu8_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(mp)));
      return _mm512_permutexvar_epi16(_mm512_loadu_si512(kMaskOrder.data()), bytes);
    } else {
      const Pixels& p = K == KeyAt::kSource ? sv : dv;
      return ByteOfBoth<3>(p.lo, p.hi);
    }
  }
  QELM_AVX512 static __mmask32 FullPixelWeights(V w) { return _mm512_cmpeq_epi16_mask(w, Same16(255)); }
  QELM_AVX512 static Pixels Choose(__mmask32 chosen, const Pixels& sv, const Pixels& dv) {
    const V lanes = _mm512_movm_epi16(chosen);
    const __mmask16 chosen0 = _mm512_test_epi32_mask(lanes, Same32(0xFFFF));
    const __mmask16 chosen1 = _mm512_test_epi32_mask(lanes, Same32(0xFFFF0000u));
    return {_mm512_mask_mov_epi32(dv.lo, chosen0, sv.lo), _mm512_mask_mov_epi32(dv.hi, chosen1, sv.hi)};
  }
  QELM_AVX512 static V HighHalvesOf(V a, V b) { return _mm512_mask_blend_epi16(kHighHalves, a, b); }
  // The colour bytes alone mixed in three registers of products, for
  // BGR24 destinations (MixThirtyTwo).
  using ColourTint = TintTerms;
  template <bool kTint>
  QELM_AVX512 static Pixels MixColourBytes(const Pixels& sv, const Pixels& dv, V w, const ColourTint& t) {
    Pixels out;
    MixThirtyTwo<kTint>(sv.lo, sv.hi, dv.lo, dv.hi, w, t, out.lo, out.hi);
    return out;
  }
  // A group's weights in both halves of their pixels' lanes or the low
  // half, by one shuffle (GroupWeightOrder).
  template <int kGroup, bool kBoth>
  QELM_AVX512 static V GroupWeights(V w) {
    return _mm512_shuffle_epi8(w, EachLane(alpha_span::GroupWeightOrder<kGroup, kBoth>()));
  }
  template <Fourth F>
  QELM_AVX512 static Pixels WithFourthOf(const Pixels& out, const Pixels& dv, V w) {
    if constexpr (F == Fourth::kWhole) {
      return out;
    } else if constexpr (F == Fourth::kKeep) {
      return {_mm512_mask_blend_epi8(kFourthBytes, out.lo, dv.lo), _mm512_mask_blend_epi8(kFourthBytes, out.hi, dv.hi)};
    } else {
      // The alpha union dA + M(255 - dA, w) of both registers in 16-bit lanes.
      const V da = ByteOfBoth<3>(dv.lo, dv.hi);
      const V grown = _mm512_add_epi16(da, Mul(_mm512_sub_epi16(Same16(255), da), w));
      const V to_lo = EachLane(_mm_setr_epi8(-1, -1, -1, 0, -1, -1, -1, 4, -1, -1, -1, 8, -1, -1, -1, 12));
      const V to_hi = EachLane(_mm_setr_epi8(-1, -1, -1, 2, -1, -1, -1, 6, -1, -1, -1, 10, -1, -1, -1, 14));
      return {_mm512_mask_shuffle_epi8(out.lo, kFourthBytes, grown, to_lo),
              _mm512_mask_shuffle_epi8(out.hi, kFourthBytes, grown, to_hi)};
    }
  }

  // RGB555A8 pixels: sixteen in 32-bit lanes, thirty-two words and alpha
  // bytes in 16-bit lanes.
  template <int B>
  QELM_AVX512 static V LoadPacked(const uint8_t* p) { return LoadSixteen<B>(p); }
  template <int B>
  QELM_AVX512 static void StorePacked(uint8_t* p, V v) { StoreSixteen<B>(p, v); }
  QELM_AVX512 static V WordsOf(V lo, V hi) {
    return _mm512_permutex2var_epi16(lo, _mm512_loadu_si512(kLowHalves.data()), hi);
  }
  QELM_AVX512 static V Low16Of(V lo, V hi) { return WordsOf(lo, hi); }
  QELM_AVX512 static V AlphasOf(V lo, V hi) {
    return _mm512_permutex2var_epi16(lo, _mm512_loadu_si512(kHighHalvesInOrder.data()), hi);
  }
  // Sixteen words into 3-byte pixels whose alpha bytes stay those of `pixels`.
  QELM_AVX512 static V WithWords(__m256i words, V pixels) {
    return _mm512_mask_blend_epi8(kThirdBytes, _mm512_cvtepu16_epi32(words), pixels);
  }
  QELM_AVX512 static V LowWordsWith(V words, V pixels) { return WithWords(_mm512_castsi512_si256(words), pixels); }
  QELM_AVX512 static V HighWordsWith(V words, V pixels) { return WithWords(_mm512_extracti64x4_epi64(words, 1), pixels); }
  QELM_AVX512 static V MaskWords(const uint8_t* mp) {
    return _mm512_cvtepu8_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(mp)));
  }
};

}  // namespace qelm::kernels::avx512_alpha_span

#define QELM_LANES_NS avx512_alpha_span
#define QELM_LANES_TARGET QELM_AVX512
#include "graphics/kernels/span_alpha_lanes.h"
#undef QELM_LANES_TARGET
#undef QELM_LANES_NS

namespace qelm::kernels {

namespace {

const bool kProcessorHasAvx512 = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
bool avx512_chosen = kProcessorHasAvx512;

}  // namespace

bool HasAvx512AlphaSpans() { return avx512_chosen && HasAvx2Spans(); }
void UseAvx512AlphaSpans(bool on) { avx512_chosen = on && kProcessorHasAvx512; }

// The loops for the forms the rows and the copy routines use (both alphas apart).
#define QELM_ALPHA_BYTES_FN AlphaBytesAvx512
#define QELM_ALPHA_WORDS_FN AlphaWordsAvx512
QELM_ALPHA_SPAN_ENTRIES(avx512_alpha_span, QELM_ALPHA_NO_FORM, QELM_ALPHA_NO_FORM)
#undef QELM_ALPHA_BYTES_FN
#undef QELM_ALPHA_WORDS_FN

}  // namespace qelm::kernels

#else

namespace qelm::kernels {
bool HasAvx512AlphaSpans() { return false; }
void UseAvx512AlphaSpans(bool) {}
}  // namespace qelm::kernels

#endif
